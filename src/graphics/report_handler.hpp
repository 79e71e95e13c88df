// The process-wide report handler: fills the report tables from the job of the worker that holds
// its lock, lets a layout pull pictures from the shared renderer, and writes the PDF reports.
//
// Made by the orchestrator right after the renderer and handed to every worker. One report at a
// time in the whole process: callers take the renderer's lock first (for the reports with
// pictures), then this handler's Lock, call one save operation, and unlock in reverse order.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/payload.hpp"
#include "foundation/thread_sync.hpp"
#include "graphics/gfx.hpp"
#include "graphics/report_data.hpp"
#include "model/list_handler.hpp"
#include "model/volatile_data.hpp"

namespace trv {

// What the worker's stage finishing asks of the report handler.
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

enum class TPageOrientation : uint8_t { poPortrait, poLandscape };

// Company name, logo and footer lines printed by the standard layouts.
class TReportMetaData {
public:
    std::string CompanyName = "Company Name";
    TReportImage::TSurface Logo;  // empty until one is given
    bool ShowFooter = false;
    std::string Footer1, Footer2, Footer3, Footer4, Footer5;
};

// The PDF file name of a report: the folder of fileName, its file-name part and ".pdf" (always
// appended). A name without a folder stays in the working folder.
std::string ReportPdfName(const std::string& fileName);

class TReportHandler final : public IReportHandler {
public:
    explicit TReportHandler(IGFX& Gfx);
    ~TReportHandler() override;
    TReportHandler(const TReportHandler&) = delete;
    TReportHandler& operator=(const TReportHandler&) = delete;

    void Lock(TVolatileData& VolatileData) override;
    void Unlock() override;

    void FillDataSets(const TDataRequiredSet& DataRequired);
    TReportImageList FillImageList(int32_t width, int32_t height, TLoadPlanView View, int32_t stageIndex,
                                   int32_t lcIndex, std::vector<TReportImageKey>* keys = nullptr);
    TReportImageList FillImageListInSteps(int32_t width, int32_t height, int32_t stageIndex, int32_t lcIndex,
                                          std::vector<TReportImageKey>* keys = nullptr);
    bool isTRV() const { return true; }
    void Reset() { offsets.clear(); }

    void SaveLoadPlanReport(const std::string& Filename, bool ShowDialog, int32_t stageIndex, int32_t lcIndex) override;
    void SaveDiagramDetailsReport(const std::string& Filename, bool ShowDialog, int32_t stageIndex,
                                  int32_t lcindex) override;
    void SaveLoadedProductsReport(const std::string& Filename, bool ShowDialog);
    void SaveBrennPickReport(const std::string& filename) override;
    void SaveBrennLoadDiagram(const std::string& filename) override;
    // No printer on a server: these reset Sorted, make and drop the layout, and print nothing.
    void PrintLoadPlanReport(const std::string& Printer);
    void PrintDiagramDetailsReport(const std::string& Printer);

    TDataReports& Data() { return *DataReports; }

    IGFX* Gfx;                                 // the shared renderer; not owned
    std::unique_ptr<TDataReports> DataReports;
    std::shared_ptr<IListHandler> ListHandler;
    TVolatileData* VolatileData = nullptr;     // the job reported on; set by Lock, not owned
    TOpportunisticMutex CriticalSection;       // serialises all report work of the process
    std::string FeatureCode;                   // never set or read
    int32_t ReportVariant = 0;                 // load-plan layout variant 0, 1 or 2; bit 0 also: swatches
    std::unique_ptr<TReportMetaData> MetaData;
    bool NumberTheLPs = false;                 // numbered loaded-product rows
    TPageOrientation Orientation = TPageOrientation::poPortrait;  // the loaded-products layout
    bool ShowBothSides = false;                // diagram: front-right and front-left pictures side by side
    bool ShowQuadView = false;                 // diagram: the four-view picture
    bool ShowIds = false;                      // product ids drawn on the blocks
    int32_t Sorted = 0;                        // reset by the print operations; no other use
    int32_t SortBy = 0;                        // no use
    std::map<std::string, int32_t> offsets;    // emptied by Reset; no other use

private:
    std::shared_ptr<IBufferedLogger> Logger;
};

}  // namespace trv
