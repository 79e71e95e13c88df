// The CSV exports of a finished job: the rule-based custom export (output format "customcsv"),
// whose rules in the settings' CustomOutput section turn the result document into lines, and
// the fixed export of the feature code "FREXO" (one line per loaded container and product).
//
// One exporter serves the whole process. Callers hold its lock around putFilename and the
// export, so the exports of different workers run one after another.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/volatile_data.hpp"

namespace trv {

class IExportCSV {
public:
    virtual ~IExportCSV() = default;
    // Index of the first product line of the exporter's job state with that product id and,
    // unless auto_ is 0, that autoid; -1 when there is none (the exporter is never given one).
    virtual int32_t FindPackageToLoad(std::string_view id, int32_t auto_) = 0;
    virtual void putSolution(const TXMLLoad& solution) = 0;
    virtual void putFilename(const std::string& filename) = 0;
    // The exports: true when the file was written. A failure is logged as an error naming the
    // file; the custom export then leaves the target as it was, the fixed one writes nothing.
    virtual bool ExportCaseAsCustomCSV(TVolatileData& VolatileData, const std::string& xmlString) = 0;
    virtual bool ExportCaseAsCSVFREXO(TVolatileData& VolatileData) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class TExportCSV final : public IExportCSV {
public:
    // Takes the process's settings, query facade and logger.
    TExportCSV();
    TExportCSV(std::shared_ptr<IIO> io, std::shared_ptr<IListHandler> listHandler,
               std::shared_ptr<IBufferedLogger> logger);

    int32_t FindPackageToLoad(std::string_view id, int32_t auto_) override;
    void putSolution(const TXMLLoad& solution) override;
    void putFilename(const std::string& filename) override { this->filename = filename; }
    bool ExportCaseAsCustomCSV(TVolatileData& VolatileData, const std::string& xmlString) override;
    bool ExportCaseAsCSVFREXO(TVolatileData& VolatileData) override;
    void Lock() override { Critical.Acquire(); }
    void Unlock() override { Critical.Release(); }

private:
    void LogStart(const TVolatileData& vd) const;
    // The lines of the custom rules applied to xmlString.
    std::string CustomLines(const std::string& xmlString) const;
    std::string FrexoLines(TVolatileData& vd) const;

    TOpportunisticMutex Critical;
    std::shared_ptr<IIO> IO;
    std::shared_ptr<IListHandler> ListHandler;
    std::shared_ptr<IBufferedLogger> Logger;
    std::string filename;                        // target of the next export
    const TVolatileData* VolatileData = nullptr;  // read by FindPackageToLoad only; never set
    std::optional<TXMLLoad> solution;             // kept for callers; no export reads it
};

// The process's one exporter, created on first use.
std::shared_ptr<IExportCSV> GetCSVExporter();
// Test-only: the next GetCSVExporter creates a new exporter.
void ResetCSVExporterForTests();

// Splits a custom rule's text at "!": a piece that starts with a double quote runs to the next
// lone double quote (a doubled one stands for one) and loses its quotes, and text right after
// the closing quote starts a new piece; a "!" at the very end adds an empty piece.
std::vector<std::string> SplitCustomPieces(std::string_view text);

// The header of the fixed export.
inline constexpr std::string_view kFrexoHeader =
    "LoadId, Sequence, ContainerId, ProductId, Quantity, Length, Width, Height, Weight, MaxLength, MaxWidth, "
    "MaxHeight";

}  // namespace trv
