/*
 * Reports are written one at a time: Lock records the job, and a save operation turns the given
 * name into a PDF path, makes a layout form for that one call and passes this handler to the
 * form's Save. Table filling reads the job recorded by Lock, while picture filling goes to the
 * shared renderer. A caller therefore has to hold the lock from before the save until it returns.
 */
#include "graphics/report_handler.hpp"

#include <filesystem>
#include <stdexcept>

#include "graphics/brenn_reports.hpp"
#include "graphics/report_forms.hpp"

namespace trv {

std::string ReportPdfName(const std::string& fileName) {
    const std::filesystem::path p(fileName);
    // Plain concatenation, because replace_extension would eat anything after the last dot:
    // "out/load.v2" gives "out/load.v2.pdf", not "out/load.pdf".
    const std::filesystem::path name = p.filename().string() + ".pdf";
    return p.has_parent_path() ? (p.parent_path() / name).string() : name.string();
}

// Keeps only a pointer to the renderer, which must outlive the handler.
TReportHandler::TReportHandler(IGFX& gfx)
    : Gfx(&gfx),
      DataReports(std::make_unique<TDataReports>()),
      ListHandler(GetListHandler()),
      MetaData(std::make_unique<TReportMetaData>()),
      Logger(GetBufferedLogger()) {}

TReportHandler::~TReportHandler() = default;

void TReportHandler::Lock(TVolatileData& vd) {
    CriticalSection.Acquire();
    // Set only after the mutex is held, so a worker still waiting cannot switch the job under a
    // running report.
    VolatileData = &vd;
}

void TReportHandler::Unlock() { CriticalSection.Release(); }

void TReportHandler::FillDataSets(const TDataRequiredSet& DataRequired) {
    // Cleared even when there is no job, so the default company name does not survive the first
    // fill.
    MetaData->CompanyName.clear();
    if (VolatileData == nullptr) return;
    // The job's lh is dereferenced here and must be set by this time.
    FillReportDataSets(*DataReports, DataRequired, *VolatileData, *VolatileData->lh, NumberTheLPs);
}

TReportImageList TReportHandler::FillImageList(int32_t width, int32_t height, TLoadPlanView View, int32_t stageIndex,
                                               int32_t lcIndex, std::vector<TReportImageKey>* keys) {
    TReportImageList list;
    // ShowIds is passed on here but not in the stepwise variant below. A non-null keys is handed
    // through to the renderer.
    Gfx->RenderToList(list, width, height, View, stageIndex, lcIndex, ShowIds, keys);
    return list;
}

TReportImageList TReportHandler::FillImageListInSteps(int32_t width, int32_t height, int32_t stageIndex,
                                                      int32_t lcIndex, std::vector<TReportImageKey>* keys) {
    TReportImageList list;
    Gfx->RenderToListInSteps(list, width, height, stageIndex, lcIndex, keys);
    return list;
}

// The dialog flag has nothing to show on a server; the reports are written without one.
void TReportHandler::SaveLoadPlanReport(const std::string& Filename, bool, int32_t stageIndex, int32_t lcIndex) {
    TLoadPlanReportForm form;
    form.stageIndex = stageIndex;
    form.LCIndex = lcIndex;
    form.Save(*this, ReportPdfName(Filename));
}

void TReportHandler::SaveDiagramDetailsReport(const std::string& Filename, bool, int32_t stageIndex, int32_t lcindex) {
    TDiagramDetailsReportForm form;
    form.stageIndex = stageIndex;
    form.lcIndex = lcindex;
    form.Save(*this, ReportPdfName(Filename));
}

void TReportHandler::SaveLoadedProductsReport(const std::string& Filename, bool) {
    TLoadedProductsReportForm form;
    form.Save(*this, ReportPdfName(Filename));
}

// The forms log their own failures; a report they did not write reaches the stage finishing as a
// failure, so that it is never announced as saved.
void TReportHandler::SaveBrennPickReport(const std::string& filename) {
    const std::string pdf = ReportPdfName(filename);
    TBrennPickReportForm form;
    // Save signals failure by returning false, which is turned into an exception here because this
    // method returns nothing.
    if (!form.Save(*this, pdf)) throw std::runtime_error(" " + pdf + " not written");
}

void TReportHandler::SaveBrennLoadDiagram(const std::string& filename) {
    const std::string pdf = ReportPdfName(filename);
    TBrennLoadDiagramForm form;
    if (!form.Save(*this, pdf)) throw std::runtime_error(" " + pdf + " not written");
}

void TReportHandler::PrintLoadPlanReport(const std::string&) {
    Sorted = 0;
    TLoadPlanReportForm form;
}

void TReportHandler::PrintDiagramDetailsReport(const std::string&) {
    Sorted = 0;
    TDiagramDetailsReportForm form;
}

}  // namespace trv
