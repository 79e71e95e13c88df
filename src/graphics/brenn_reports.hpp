// The two customer reports of the pallet-then-truck jobs: the pick report (a page per pallet with
// the products to pick onto it) and the load diagram (the pallets of each bay position side by
// side, then a summary page per truck with a drawing of where each pallet stands). Made by the
// report handler for one report, under its lock; each writes one PDF.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "graphics/pdf_writer.hpp"
#include "graphics/report_table.hpp"

namespace trv {

class TReportHandler;

namespace brenn {

// The first and second pallet of one bay position, by sequence number. (trv::TLCInfo is a
// different record: the rebalance statistics.)
class TLCInfo {
public:
    int32_t thisSeqno = 0;
    int32_t nextSeqNo = 0;
};

inline constexpr std::size_t kEntries = 99;  // Quantities and Positions

// The pick report's pallet type: by the last four characters of the container id.
std::string PickPalletType(const std::string& containerId);
// The session date "yyyy-mm-dd" from characters 11-16 of the load id; today's parts where a part
// is not a number, today's date where the parts form no date.
std::string PickSessionDate(const std::string& loadId);

struct TSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TSurfaceDeleter>;

// One truck's drawing: a top view for a bay truck ("Bay"), else two side views split at width 20.
struct TTruckDrawing {
    TSurface first, second;
    bool showSecond = false;
    bool drawn = false;  // false: a divisor was 0, the pictures stay blank
};
struct TTruckBlock {
    double depth = 0, width = 0, height = 0, length = 0, blockWidth = 0, blockHeight = 0;
    int32_t autoId = -1;
};
TTruckDrawing DrawTruck(const std::string& physicalId, double maxHeight, const std::vector<TTruckBlock>& blocks,
                        const std::array<std::string, kEntries>& positions, int32_t width, int32_t height);

}  // namespace brenn

class TBrennPickReportForm {
public:
    using TLCInfo = brenn::TLCInfo;

    TBrennPickReportForm();
    ~TBrennPickReportForm();
    TBrennPickReportForm(const TBrennPickReportForm&) = delete;
    TBrennPickReportForm& operator=(const TBrennPickReportForm&) = delete;

    // Writes the PDF unless the set-up fails or there are no pallets. Failures are logged. Whether
    // the file was written.
    bool Save(TReportHandler& handler, const std::string& fileName);

    std::shared_ptr<IBufferedLogger> Logger;
    TReportTable* LPDataSet = nullptr;
    TReportTable* LCDataSet = nullptr;
    std::map<std::string, TLCInfo> seqnos;  // bay position -> its pallets
    std::array<int32_t, brenn::kEntries> Quantities{};
    std::array<std::string, brenn::kEntries> Positions;

private:
    bool SetUpData(TReportHandler& handler);
    void PalletPage(TPdfWriter& w, const TReportRow& lc, bool first);
    void TruckId(TPdfWriter& w) const;

    TReportTable* loads = nullptr;
    std::string sessionLine, scenarioLine, routeLine, truckId;
};

class TBrennLoadDiagramForm {
public:
    using TLCInfo = brenn::TLCInfo;

    TBrennLoadDiagramForm();
    // Writes the PDF; a failed set-up still prints what was filled. Failures are logged. Whether
    // the file was written.
    bool Save(TReportHandler& handler, const std::string& fileName);

    std::shared_ptr<IBufferedLogger> Logger;
    int32_t c36 = 0, c37 = 0, c48 = 0, cCool = 0, cDuo = 0, cChep = 0;
    TReportTable* LPDataSet = nullptr;
    TReportTable* LPDataSet2 = nullptr;
    TReportTable* LCDataSet = nullptr;
    std::array<int32_t, brenn::kEntries> Quantities{};
    std::array<std::string, brenn::kEntries> Positions;
    std::map<std::string, TLCInfo> seqnos;
    int32_t totalPallets = 0;

private:
    struct TGroup {
        const TReportRow* row = nullptr;
        TLCInfo info;
        bool paired = false;
    };
    void SetUp(TReportHandler& handler);
    void GroupBand(TPdfWriter& w, const TGroup& g);
    void SummaryPage(TPdfWriter& w, const TReportRow& truck);
    // The six counter cells, set before printing.
    void BeforePrint();
    void Count(const std::string& containerId);

    TReportTable* loads = nullptr;
    TReportTable* trucks = nullptr;
    TReportTable* stages = nullptr;
    TReportTable* blocks = nullptr;
    std::vector<TGroup> groups;  // one per bay-position pair, in bay-position order
    std::array<std::string, 6> counterCells;  // c36, c37, c48, cChep, cCool, cDuo as printed
};

}  // namespace trv
