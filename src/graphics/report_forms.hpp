// The three standard report layouts: the load plan (a section per container, a part per block with
// its loading-step picture), the diagram and details report (a page per container with its load
// picture and its loaded products) and the loaded products report. Each is made afresh for one
// report by the report handler, under its lock, and writes one PDF.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/gfx.hpp"
#include "graphics/pdf_writer.hpp"
#include "graphics/report_table.hpp"

namespace trv {

class TReportHandler;

// Texts shared by the layouts.
inline constexpr const char* kReportDisclaimer = "The configuration and quantities listed are for estimating purposes only";
inline constexpr const char* kReportCreatedBy = "Report created by Vex-Lo";
inline constexpr const char* kReportAuthor = "Ostrandi Optimization Inc.";

// Today's date as yyyy-mm-dd (the "[Date]" of the layouts).
std::string ReportPrintDate();

class TLoadPlanReportForm {
public:
    int32_t ReportVariant = 0;
    int32_t blockCount = 0;
    TReportTable* LCDataSet = nullptr;      // the bound containers table
    TReportTable* BlocksDataSet = nullptr;  // the bound blocks table
    int32_t imageIndex = 0;  // the picture of the block printed last; -1: it had none
    int32_t stageIndex = 0;
    int32_t LCIndex = 0;
    TReportImageList images;

    void SetHeaderOnEveryPage(bool b) { headerOnEveryPage = b; }
    void Save(TReportHandler& handler, const std::string& fileName);

private:
    void SetUp(TReportHandler& handler);
    void Header(TPdfWriter& w);
    void ContainerBand(TPdfWriter& w, const TReportRow& lc);
    void BlockBand(TPdfWriter& w, const TReportRow& block);

    bool headerOnEveryPage = false;
    bool showFooter = false;
    std::vector<std::string> footers;
    double pictureWidth = 0, pictureHeight = 0;  // points
    std::map<int64_t, std::size_t> pictureOfBlock;  // block's place in the job -> index into images
    TReportTable* loads = nullptr;
};

class TDiagramDetailsReportForm {
public:
    TReportTable* LCDataSet = nullptr;
    TReportTable* LPDataSet = nullptr;
    bool ShowBothSides = false;
    bool ShowQuadView = false;
    TReportHandler* ReportHandler = nullptr;
    int32_t stageIndex = 0;
    int32_t lcIndex = 0;
    TReportImageList images;
    TReportImageList leftImages;  // the second, left-hand picture of each container

    // alternative: the alternative details (unit ranges, items and volumes).
    void Save(TReportHandler& handler, const std::string& fileName, bool alternative = false);

private:
    void SetUp(TReportHandler& handler, bool alternative);
    void ContainerBand(TPdfWriter& w, const TReportRow& lc);
    void StandardDetails(TPdfWriter& w, const std::vector<const TReportRow*>& rows);
    void AlternativeDetails(TPdfWriter& w, const TReportRow& lc, const std::vector<const TReportRow*>& rows);

    bool alt = false;
    bool showFooter = false;
    std::vector<std::string> footers;
    std::string companyName;
    cairo_surface_t* logo = nullptr;  // the handler's; not owned
    TReportTable* loads = nullptr;
    double frameHeight = 0, firstWidth = 0, secondWidth = 0;  // points
    std::map<std::pair<int32_t, int32_t>, std::size_t> pictureOf, leftPictureOf;  // (stage, seqno) -> index
};

class TLoadedProductsReportForm {
public:
    TReportImageList images;  // never filled
    TReportHandler* ReportHandler = nullptr;

    void Save(TReportHandler& handler, const std::string& fileName);

private:
    bool swatches = false;
    bool landscape = false;
};

}  // namespace trv
