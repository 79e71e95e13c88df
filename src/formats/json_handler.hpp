// TJsonHandler: the JSON counterpart of the XML job parser. It loads master-data JSON files into
// the store, reads a JSON job or a Locus order job into a worker's job state, and writes a
// finished stage back as JSON. What is done with a job after reading (stages, container lines,
// fixed boxes, the reset of results) is the XML parser's own code (formats/job_reading.hpp), and
// the job goes through the same stage preparation.
//
// Threads: one handler per worker (and one per reload in the orchestrator); a handler is used by
// one thread at a time. Master data changes only under the facade lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "formats/json_parser.hpp"
#include "formats/json_value.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

// The worker's JSON reader and writer of jobs, results and master-data files (tests may put a
// substitute in its place).
class IJsonHandler {
public:
    virtual ~IJsonHandler() = default;
    // False when the document gives no load; fault (when given) then says why.
    virtual bool ParseVolatileData(const std::string& payload, TVolatileData& VolatileData,
                                   std::string* fault = nullptr) = 0;
    virtual bool ParseVolatileDataLocus(const std::string& payload, TVolatileData& VolatileData) = 0;
    // The result of the job's current state as UTF-8 text; WhatToEcho: 1 the containers to load,
    // 2 the products. PayloadIn is the job's document (the worker holds it while it runs).
    virtual std::string BuildCaseIntoJsonString(TJob& job, int32_t WhatToEcho, TVolatileData& VolatileData,
                                                int32_t stageIndex, std::string_view PayloadIn) = 0;
    virtual void GetStaticJsonFromFile(const std::string& filename) = 0;
};

// What a Locus answer puts after each container's order job.
inline constexpr std::string_view kLocusOrderJobSeparator = "-==XYZZY==-";

class TJsonHandler final : public IJsonHandler {
public:
    // Takes the process's logger, facade, store and settings.
    TJsonHandler();
    TJsonHandler(std::shared_ptr<IBufferedLogger> logger, std::shared_ptr<IListHandler> listHandler,
                 std::shared_ptr<IStaticData> staticData, std::shared_ptr<IIO> io);
    TJsonHandler(const TJsonHandler&) = delete;
    TJsonHandler& operator=(const TJsonHandler&) = delete;
    ~TJsonHandler() override;

    static std::unique_ptr<TJsonHandler> Create();

    // Loads a master-data JSON file; every failure is logged, what was stored before it stays.
    void GetStaticJsonFromFile(const std::string& filename) override;
    // The master-data collections of a parsed document into the store, one facade lock each.
    // fromLoad: the document is a job (stored products may then take precedence).
    void ParseStaticData(const TJsonDocument& Json, bool fromLoad);
    // The same into the given facade (a job's own, for a job).
    void ParseStaticData(const TJsonDocument& Json, bool fromLoad, IListHandler& lh);
    // False for a text that is no JSON and for a document without a load (fault, when given, says
    // which and where); structural faults of the document raise.
    bool ParseVolatileData(const std::string& JsonString, TVolatileData& VolatileData,
                           std::string* fault = nullptr) override;
    // A Locus order job as a one-stage job whose products are made on the fly.
    bool ParseVolatileDataLocus(const std::string& JsonString, TVolatileData& VolatileData) override;
    // Lowers the lines by the loaded blocks, then the result (with Data.OutputFormat=locus one
    // order job per loaded container, each followed by the separator). stageIndex is not used.
    std::string BuildCaseIntoJsonString(TJob& Job, int32_t WhatToEcho, TVolatileData& VolatileData,
                                        int32_t stageIndex, std::string_view PayloadIn) override;
    void Lock() { Critical.lock(); }
    void Unlock() { Critical.unlock(); }

private:
    void StoreBrennProducts(const TJsonDocument& doc);

    std::mutex Critical;
    std::shared_ptr<IBufferedLogger> logger;
    std::shared_ptr<IListHandler> listHandler;
    std::shared_ptr<IStaticData> StaticData;
    std::shared_ptr<IIO> IO;
    TJsonParser Parser;
};

}  // namespace trv
