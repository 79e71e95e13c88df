// The process's XML job parser: loads master-data files and the Brenn side files into the store,
// parses a job document into a worker's job state, and prepares each job stage for an engine
// (the preparation lives in stage_preparation*.cpp).
//
// Threads: one instance serves every worker. Workers bracket ParseVolatileData and every
// prepareData call with Lock/Unlock (the parser lock), so the shared reader and the preparation
// run one at a time; the file operations take that lock themselves. Lock order: the parser lock,
// then the store mutex, then the facade lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/document_fault.hpp"
#include "formats/xml_reader.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/cle_data.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

class ITRV5Parser {
public:
    virtual ~ITRV5Parser() = default;
    // Loads a master-data file into the store; failures are logged, never thrown.
    virtual void GetStaticXMLFromFile(const std::string& filename) = 0;
    // Loads the plant-pallet side file.
    virtual void GetBrennPlantPallets(const std::string& filename) = 0;
    // Loads the exception-table side file.
    virtual void GetBrennExceptions(const std::string& filename) = 0;
    // The document's master data goes into the job's own facade (VolatileData.lh), its job into
    // VolatileData. False when the document has no load (also when it is not well-formed): the
    // job state then has no load, and fault (when given) says why. The caller holds the parser lock.
    virtual bool ParseVolatileData(std::string_view XMLBuffer, TVolatileData& VolatileData,
                                   std::string* fault = nullptr) = 0;
    // Fills CLEData for stage stageIndex (from 1) of the job. False when a box has an invalid
    // size or weight (CLEData is still complete) or when an error ended the preparation early.
    // The caller holds the parser lock.
    virtual bool prepareData(TVolatileData& VolatileData, int32_t stageIndex, TCLEData& CLEData) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class TTRV5Parser final : public ITRV5Parser {
public:
    // Takes the process's logger, facade, store and file access.
    TTRV5Parser();
    // Takes the given services; io may be null (a job's products then always replace stored ones).
    TTRV5Parser(std::shared_ptr<IBufferedLogger> logger, std::shared_ptr<IListHandler> listHandler,
                std::shared_ptr<IStaticData> staticData, std::shared_ptr<IIO> io);
    TTRV5Parser(const TTRV5Parser&) = delete;
    TTRV5Parser& operator=(const TTRV5Parser&) = delete;

    void GetStaticXMLFromFile(const std::string& filename) override;
    void GetBrennPlantPallets(const std::string& filename) override;
    void GetBrennExceptions(const std::string& filename) override;
    bool ParseVolatileData(std::string_view XMLBuffer, TVolatileData& VolatileData,
                           std::string* fault = nullptr) override;
    bool prepareData(TVolatileData& VolatileData, int32_t stageIndex, TCLEData& CLEData) override;
    void Lock() override { Critical.Acquire(); }
    void Unlock() override { Critical.Release(); }

    // Parses the document and loads every master-data section into the store, one facade lock
    // per section. fromLoad: the document is a job (stored products may then take precedence).
    void ParseStaticData(std::string_view XMLBuffer, bool fromLoad);
    // The same into the given facade (a job's own, for a job).
    void ParseStaticData(std::string_view XMLBuffer, bool fromLoad, IListHandler& lh);

private:
    // The reader's first automatic number for every document the parser reads.
    static constexpr int32_t kAutoIncStart = 2504;

    // Reads a file for the file operations; false (logged) when it cannot be read.
    bool ReadDocument(const std::string& filename, std::string& text, TJoinedLineEnds& ends);
    // Parses a file's text under the parser lock; false (logged) when it is not well-formed.
    bool ParseFileText(const std::string& filename, std::string_view text, const TJoinedLineEnds& ends);
    // Logs a document that is not well-formed, naming where it came from; ends tells the offset as
    // the file's own.
    void LogParseFailure(std::string_view source, const TJoinedLineEnds* ends = nullptr);
    void SetBrennShipDate(TXMLLoad& load);

    TOpportunisticMutex Critical;  // the parser lock
    std::shared_ptr<IBufferedLogger> logger;
    std::shared_ptr<IListHandler> listHandler;
    std::shared_ptr<IStaticData> StaticData;
    std::shared_ptr<IIO> IO;
    TOXMLParser Parser;  // reused for every document; a parse replaces the previous one
};

// The process's one job parser, created on first use.
std::shared_ptr<ITRV5Parser> GetJobParser();
// Test-only: drops the process's parser so that the next GetJobParser creates a fresh one.
void ResetJobParserForTesting();

// Reads a text file as one string: a UTF-8 byte-order mark is dropped, a UTF-16 text (with its
// mark) becomes UTF-8, and the lines are joined with nothing between them; ends, when given,
// learns where. False when the file cannot be read (message in error).
bool ReadJoinedLines(const std::string& filename, std::string& text, std::string& error,
                     TJoinedLineEnds* ends = nullptr);

// Whether a box of L x W x H fits within the limits A x B x C: its longest side within the
// longest limit, the larger of its shorter base side and its height within the larger of the
// shorter base limit and the height limit, and its shortest side within the shortest limit.
bool FitsWithinLimits(double L, double W, double H, double A, double B, double C) noexcept;
// True when the product has configurations and every one of 1..n is pass-through only.
bool AllConfigsPassThrough(IListHandler& listHandler, std::string_view productId);

}  // namespace trv
