// Fresh process services over scratch folders for the worker and the orchestrator, a scripted
// engine driver, and small self-contained XML jobs (their master data travels with them).
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "formats/csv_export.hpp"
#include "formats/job_parser.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "server/optimizer_thread.hpp"
#include "server/server_parts.hpp"
#include "server/stats.hpp"
#include "tcp_fixture.hpp"

namespace trv::test {

// The process services a worker takes when it is created, fresh for one test.
class TWorkerEnv {
public:
    explicit TWorkerEnv(const std::string& extraIni = "", const std::string& features = "", int32_t threads = 1)
        : folders(extraIni) {
        ResetAll();
        GetIO(folders.Ini());
        ResetStatsForTests(std::make_shared<TStats>(threads));
        GetStaticData()->SetFeatureCode(features);
    }
    ~TWorkerEnv() { ResetAll(); }
    TWorkerEnv(const TWorkerEnv&) = delete;
    TWorkerEnv& operator=(const TWorkerEnv&) = delete;

    TLogCapture log;  // first, so that everything logs into it
    TServerFolders folders;

private:
    static void ResetAll() {
        SetServerParts({});
        ResetJobParserForTesting();
        ResetCSVExporterForTests();
        ResetStatsForTests();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        ResetIOForTests();
    }
};

// An engine driver whose run and result fetching are given by the test.
class TScriptedDriver final : public IOptimizerDriver {
public:
    struct TScript {
        std::function<void(TJob&, int32_t round, int32_t stage)> optimize;
        std::function<void(TVolatileData&, int32_t stage)> results;
    };
    TScriptedDriver(TScript script, TVolatileData& vd) : FScript(std::move(script)), FVd(vd) {}
    void InterruptOptimizer() override {}
    void Optimize(TJob& job, int32_t round, int32_t stage) override {
        if (FScript.optimize) FScript.optimize(job, round, stage);
    }
    void GetResults(TXMLLoad&, std::vector<std::unique_ptr<TXMLStage>>&, std::vector<std::shared_ptr<tGripperFunctions>>&,
                    int32_t stage) override {
        if (FScript.results) FScript.results(FVd, stage);
    }
    void Finalize() override {}
    void CleanUpBadJob(TCLEData& CLEData) override { CLEData.FreeContainers(); }

private:
    TScript FScript;
    TVolatileData& FVd;
};

// Installs the scripted driver for every worker created afterwards.
inline void InstallDriver(TScriptedDriver::TScript script) {
    TServerParts parts;
    parts.OptimizerDriver = [script](bool, TVolatileData& vd, TCLEData&) {
        return std::make_unique<TScriptedDriver>(script, vd);
    };
    SetServerParts(std::move(parts));
}

// Marks every line of the stage loaded and adds `containers` loaded containers of that stage.
inline void LoadEverything(TVolatileData& vd, int32_t stage, int containers) {
    for (auto& line : vd.productsToLoadList)
        if (line->stage == stage) line->numloaded = line->quantity;
    for (int i = 0; i < containers; ++i) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = vd.Solution->loadid;
        lc->stage = stage;
        lc->seqno = i + 1;
        lc->containerid = "T1";
        vd.loadedContainersList.push_back(std::move(lc));
    }
}

struct TLine {
    int32_t stage;
    int32_t autoid;
    std::string product;
    int32_t quantity;
};

// A job document with its own master data: container T1 (1360 x 245 x 270), products BOX
// (40 x 30 x 25) and LONG (1500 long, longer than T1), and the given product lines. Container lines
// for every stage up to numstages.
inline std::string JobXml(const std::string& loadId, const std::vector<TLine>& lines, int32_t numstages = 1) {
    std::string x =
        "<vexlo><containers><container containerid=\"T1\" type=\"Truck\" settingsid=\"STD\" depth=\"1360\" "
        "width=\"245\" height=\"270\" maxweight=\"24000\"/></containers>"
        "<settings><setting settingsid=\"STD\" maxruntime=\"10\"/></settings>"
        "<products><product productid=\"BOX\" length=\"40\" width=\"30\" height=\"25\" weight=\"6\"/>"
        "<product productid=\"LONG\" length=\"1500\" width=\"30\" height=\"30\" weight=\"900\"/></products>"
        "<loads><load loadid=\"" +
        loadId + "\" numstages=\"" + std::to_string(numstages) +
        "\" threadmask=\"1\"/></loads><stages>";
    for (int32_t s = 1; s <= numstages; ++s)
        x += "<stage loadid=\"" + loadId + "\" stage=\"" + std::to_string(s) + "\"/>";
    x += "</stages><containerstoload>";
    for (int32_t s = 1; s <= numstages; ++s)
        x += "<containertoload loadid=\"" + loadId + "\" stage=\"" + std::to_string(s) +
             "\" containerid=\"T1\" containernum=\"1\" sequence=\"1\"/>";
    x += "</containerstoload><productstoload>";
    for (const TLine& l : lines)
        x += "<producttoload loadid=\"" + loadId + "\" stage=\"" + std::to_string(l.stage) + "\" autoid=\"" +
             std::to_string(l.autoid) + "\" productid=\"" + l.product + "\" quantity=\"" + std::to_string(l.quantity) +
             "\"/>";
    return x + "</productstoload></vexlo>";
}

// Everything logged so far, kept across reads.
class TLogLines {
public:
    explicit TLogLines(TLogCapture& capture) : FCapture(capture) {}
    bool Has(const std::string& line) {
        Pull();
        return std::find(FLines.begin(), FLines.end(), line) != FLines.end();
    }
    // A line that holds part (lines of a TCP command carry their connection first).
    bool HasPart(const std::string& part) {
        Pull();
        return std::any_of(FLines.begin(), FLines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    const std::vector<std::string>& All() {
        Pull();
        return FLines;
    }

private:
    void Pull() {
        for (std::string& t : FCapture.Texts()) FLines.push_back(std::move(t));
    }
    TLogCapture& FCapture;
    std::vector<std::string> FLines;
};

inline std::shared_ptr<TJob> MakeJob(const std::string& payload, TPayloadType type = JP_XML,
                                     TJobCaller caller = CALLER_TCP) {
    static std::atomic<int> counter{0};
    auto job = std::make_shared<TJob>(caller, JIF_SHORT);
    job->putId("2026010100000000000" + std::to_string(10000 + counter++), "127.0.0.1", 10101);
    job->putPayloadIn(payload, type);
    job->putStatus(jsQueued);
    return job;
}

inline bool IsDone(const TJob& job) { return (job.Status.load() & jsCompleted) != 0; }

}  // namespace trv::test
