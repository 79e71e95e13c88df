// A job parser over a fresh master-data store with its own logger, and a fresh job state and
// hand-over record per job (preparation changes the lines and the load).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "formats/cle_data_dump.hpp"
#include "formats/job_parser.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv::testing_job {

struct TJobRun {
    std::unique_ptr<TVolatileData> vd;
    std::unique_ptr<TCLEData> cle = std::make_unique<TCLEData>();
    bool parsed = false;
};

class JobParserTest : public ::testing::Test {
protected:
    void SetUp() override { NewParser(nullptr); }
    void TearDown() override {
        parser.reset();
        lh.reset();
        store.reset();
        ResetStaticDataForTesting();
    }

    // A new store, facade and parser (the store is the process's, so the reader sees its codes).
    void NewParser(std::shared_ptr<IIO> io, const std::string& featureCode = {}) {
        parser.reset();
        ResetStaticDataForTesting();
        store = GetStaticData();
        store->SetFeatureCode(featureCode);
        lh = CreateListHandler(store);
        parser = std::make_shared<TTRV5Parser>(logger, lh, store, std::move(io));
    }
    void Features(const std::string& codes) { store->SetFeatureCode(codes); }

    TJobRun Parse(std::string_view xml) {
        TJobRun run;
        run.vd = std::make_unique<TVolatileData>(logger, lh, store);
        parser->Lock();
        run.parsed = parser->ParseVolatileData(xml, *run.vd);
        parser->Unlock();
        return run;
    }
    // The worker empties the boxes before every stage.
    bool Prepare(TJobRun& run, int32_t stage = 1) {
        run.cle->Clear();
        parser->Lock();
        const bool ok = parser->prepareData(*run.vd, stage, *run.cle);
        parser->Unlock();
        return ok;
    }
    // Master data from a document, as a static file would give it.
    void Master(std::string_view xml) {
        parser->Lock();
        parser->ParseStaticData(xml, false);
        parser->Unlock();
    }

    std::vector<TLogMessage> Drain() {
        std::vector<TLogMessage> all;
        while (auto m = logger->Dequeue()) all.push_back(std::move(*m));
        return all;
    }
    // Messages containing text at that level (LL_INFO lines of verbosity above 4 included).
    static int Count(const std::vector<TLogMessage>& log, const std::string& text, TLogLevel level) {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const TLogMessage& m) {
            return !m.isEvent && m.level == level && m.msg.find(text) != std::string::npos;
        }));
    }
    static bool HasEvent(const std::vector<TLogMessage>& log, uint32_t id) {
        return std::any_of(log.begin(), log.end(), [&](const TLogMessage& m) { return m.isEvent && m.id == id; });
    }

    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::shared_ptr<TTRV5Parser> parser;
};

// A job document: one load with the given attributes, the container lines and product lines as
// given (element bodies), an optional extra section text.
inline std::string JobXml(const std::string& loadAttrs, const std::string& ctls, const std::string& ptls,
                          const std::string& extra = {}) {
    return "<vexlo><loads><load loadid=\"L1\" " + loadAttrs + "/></loads><containerstoload>" + ctls +
           "</containerstoload><productstoload>" + ptls + "</productstoload>" + extra + "</vexlo>";
}

inline std::string Ctl(const std::string& id, const std::string& attrs = {}) {
    return "<containertoload containerid=\"" + id + "\" " + attrs + "/>";
}
inline std::string Ptl(const std::string& product, const std::string& attrs = {}) {
    return "<producttoload productid=\"" + product + "\" " + attrs + "/>";
}

}  // namespace trv::testing_job
