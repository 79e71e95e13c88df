// The parts of the server that other libraries provide later: the report handler, the engine
// driver, the file intake thread and the SQL Server job source. Each comes through a factory
// installed here; a factory left empty means the part is absent, and the server
// goes its way without it: the worker and the orchestrator test each pointer and log what they
// skip. The renderer (IGFX) and the top view (ITopView) are the graphics library's: the
// orchestrator makes the one renderer unless a test installs a substitute, and a worker has a top
// view only when a test installs one.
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
#include "graphics/top_view.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "model/xml_load.hpp"
#include "server/update_intake.hpp"

namespace trv {

// The process-wide report handler; taken after the renderer's lock where both are needed.
class IReportHandler {
public:
    virtual ~IReportHandler() = default;
    virtual void Lock(TVolatileData& VolatileData) = 0;
    virtual void Unlock() = 0;
    virtual void SaveLoadPlanReport(const std::string& fileName, bool show, int32_t stageIndex, int32_t containerIndex) = 0;
    virtual void SaveDiagramDetailsReport(const std::string& fileName, bool show, int32_t stageIndex,
                                          int32_t containerIndex) = 0;
    virtual void SaveBrennPickReport(const std::string& fileName) = 0;
    virtual void SaveBrennLoadDiagram(const std::string& fileName) = 0;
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
    // The next job document made from CSV rows; false when none waits.
    virtual bool getXML(std::string& xml) = 0;
};

// The SQL Server job source.
class ISQLServer {
public:
    virtual ~ISQLServer() = default;
    // Above 0 when connecting failed.
    virtual int32_t getErrorCondition() = 0;
    virtual void LoadStaticData(bool all) = 0;
    virtual bool isStaticDataChanged() = 0;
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
    std::function<std::unique_ptr<IFileThread>()> FileThread;
    std::function<std::unique_ptr<ISQLServer>(TJobList& asyncList, TJobList& incomingList)> SQLServer;
};

// Replaces the installed parts as a whole.
void SetServerParts(TServerParts parts);
// A copy of the installed parts.
TServerParts GetServerParts();

}  // namespace trv
