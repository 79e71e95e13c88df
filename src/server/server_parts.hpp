// The parts of the server that other libraries provide later: the engine
// driver and the SQL Server job source (the file intake thread is always there; a test may
// substitute it). Each comes through a factory
// installed here; a factory left empty means the part is absent, and the server
// goes its way without it: the worker and the orchestrator test each pointer and log what they
// skip. The renderer (IGFX), the report handler (IReportHandler) and the top view (ITopView) are
// the graphics library's: the orchestrator makes the one renderer and the one report handler
// unless a test installs a substitute, and a worker has a top view only when a test installs one.
//
// Factories are installed before the orchestrator starts (by the program or a test) and only read
// afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/json_handler.hpp"
#include "graphics/gfx.hpp"
#include "graphics/report_handler.hpp"
#include "graphics/top_view.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "model/xml_load.hpp"
#include "server/update_intake.hpp"

namespace trv {

class TInputClaim;

// A job document made from CSV rows as the orchestrator takes it.
struct TCSVJob {
    std::string xml;      // the document; empty for a file refused unread
    std::string file;     // the CSV file's path
    std::string refusal;  // why the file was refused unread; empty when it was read
    std::string source;   // whom its result file belongs to (TJob::putResultSource)
    // The load's part of its file's claim: released when the job is delivered, so the file's lock
    // file goes once every load of it is.
    std::shared_ptr<TInputClaim> claim;
};

// The file intake thread: besides UPDATE documents it merges master-data updates and turns CSV
// rows into job documents.
class IFileThread : public IUpdateIntake {
public:
    virtual void Start() = 0;
    virtual void Terminate() = 0;
    virtual void WaitFor() = 0;
    // True while master-data updates are being merged into the static-data files.
    virtual bool isMerging() = 0;
    // How many bursts of updates have ended (written or given up) since the start: a burst that
    // begins and ends between two looks of the orchestrator still changes this count.
    virtual uint64_t MergedBursts() = 0;
    // The next job document made from CSV rows; false when none waits.
    virtual bool getXML(TCSVJob& job) = 0;
};

// The SQL Server job source (server/sql_server.hpp). Master data is loaded on the orchestrator's
// thread; workers read a claimed load into their job state and write its result back on theirs.
class ISQLServer {
public:
    virtual ~ISQLServer() = default;
    // Above 0 when connecting failed (1 connection, 2 connection set-up, 3 a table missing).
    virtual int32_t getErrorCondition() = 0;
    // All master data (alldata) or what changed since the last load; database errors reach the
    // caller.
    virtual bool LoadStaticData(bool alldata) = 0;
    // True when products changed in the database since the last master-data load.
    virtual bool isStaticDataChanged() = 0;
    // Fills a worker's job state from the input rows of the load; false when the load or its
    // containers cannot be read. Errors reading its products or fixed boxes reach the caller.
    virtual bool LoadVolatileData(const std::string& LoadId, const std::string& FeatureCode,
                                  TVolatileData& VolatileData) = 0;
    // Writes the result of the job state into the result tables in one transaction; false (and
    // nothing written) when any of it failed.
    virtual bool WriteResultsToTables(TVolatileData& VolatileData) = 0;
    // True while the polling thread has work or jobs of its own are not completed.
    virtual bool isBusy() = 0;
    virtual void Start() = 0;
    virtual void Terminate() = 0;
    virtual void WaitFor() = 0;
};

// What the worker runs a prepared stage with: the engine driver over the worker's own engine,
// per-job state and hand-over record. The driver is also what an interrupt of the job reaches.
class IOptimizerDriver : public IJobInterruptTarget {
public:
    // Runs the prepared stage; returns when the engine has finished or was interrupted.
    virtual void Optimize(TJob& job, int32_t tryCount, int32_t stageIndex) = 0;
    // Reads the engine's loaded containers back into the job state and adds the stage record;
    // gripperSolution receives the gripper plan of each loaded container.
    virtual void GetResults(TXMLLoad& Solution, std::vector<std::unique_ptr<TXMLStage>>& StageList,
                            std::vector<std::shared_ptr<tGripperFunctions>>& gripperSolution,
                            int32_t stageIndex) = 0;
    // Releases the engine's run data of the stage.
    virtual void Finalize() = 0;
    // Frees the stage's containers after a failed preparation.
    virtual void CleanUpBadJob(TCLEData& CLEData) = 0;
};

struct TServerParts {
    // Test substitute for the JSON job handler; empty: each user makes its own TJsonHandler.
    std::function<std::unique_ptr<IJsonHandler>()> JsonHandler;
    std::function<std::unique_ptr<IGFX>()> Graphics;
    std::function<std::unique_ptr<IReportHandler>(IGFX& graphics)> ReportHandler;
    std::function<std::unique_ptr<ITopView>()> TopView;
    // The driver of a worker's engine; asMPE asks for the pallet building engine.
    std::function<std::unique_ptr<IOptimizerDriver>(bool asMPE, TVolatileData& VolatileData, TCLEData& CLEData)>
        OptimizerDriver;
    // Test substitute for the file intake thread; empty (or null): the orchestrator makes its own.
    std::function<std::unique_ptr<IFileThread>()> FileThread;
    std::function<std::unique_ptr<ISQLServer>(TJobList& asyncList, TJobList& incomingList)> SQLServer;
};

// Replaces the installed parts as a whole.
void SetServerParts(TServerParts parts);
// A copy of the installed parts.
TServerParts GetServerParts();

}  // namespace trv
