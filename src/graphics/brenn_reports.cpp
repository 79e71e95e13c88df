/*
 * Builds two PDF reports from a report handler's tables: pick sheets with one section per pallet,
 * and a load diagram with pallet pairs followed by a summary for each truck. Each Save first fills
 * and orders the tables and caches what the pages need, then gives TPdfWriter a header callback
 * and a body callback that draw from this state. The forms keep pointers into the handler's data,
 * so that data must stay in place while they work. Product tables are filtered again for each
 * pallet, which makes the order of filtering and reading matter. Failures are logged, and Save
 * reports them as false.
 */
#include "graphics/brenn_reports.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "foundation/date_time.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/text.hpp"
#include "graphics/font_cleanup.hpp"
#include "graphics/label_fit.hpp"
#include "graphics/report_forms.hpp"
#include "graphics/report_handler.hpp"

namespace trv {

namespace {

// Page positions are in points, 72 to the inch. An inch is 25.4 mm or 96 pixels, so 96 pixels
// become 72 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPointsPerPixel = 72.0 / 96.0;
constexpr double kSmall = 9;
constexpr double kLine = 12;
constexpr double kGap = 6;  // between a column's text and the next column
constexpr const char* kSubject = "Vex-Lo PDF export";
// The summary pictures, in points.
constexpr double kPictureWidth = 540, kPictureHeight = 120;

void Info(IBufferedLogger& l, const std::string& s) { l.Log(s, 0, LL_INFO); }
void Error(IBufferedLogger& l, const std::string& s) { l.Log(s, 0, LL_ERROR); }

std::string Fix2(double v) { return FormatFixed(v, 2); }

// A missing table and a table without visible rows both give null, so callers have one case to
// test.
const TReportRow* First(const TReportTable* t) {
    if (t == nullptr) return nullptr;
    const auto rows = t->Visible();
    return rows.empty() ? nullptr : rows.front();
}

bool InRange(int32_t i) { return i >= 0 && i < static_cast<int32_t>(brenn::kEntries); }

// Gives nothing unless both parts are present, so a separator does not stand beside a missing
// half.
std::string Joined(const std::string& a, const std::string& b, const char* sep) {
    return a.empty() || b.empty() ? std::string() : a + sep + b;
}

bool ValidDate(int32_t y, int32_t m, int32_t d) {
    // The month has to be checked before it indexes days, which has twelve entries.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Now as hh:nn:ss.
std::string PrintTime() {
    const TDateTimeParts t = DecodeDateTime(NowLocalDateTime());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}


}  // namespace

namespace brenn {

std::string PickPalletType(const std::string& id) {
    static const std::pair<const char*, const char*> types[] = {{"0038", "STD"}, {"0043", "LRG"}, {"0039", "CHP"},
                                                                {"0860", "ZPT"}, {"1479", "DUO"}, {"1490", "PLT"}};
    // The last four characters decide, so 75000038 gives STD. A shorter id is compared whole, and
    // an id without a match is printed unchanged.
    const std::string last = id.size() >= 4 ? id.substr(id.size() - 4) : id;
    for (const auto& [end, type] : types)
        if (last == end) return type;
    return id;
}

std::string PickSessionDate(const std::string& loadId) {
    const TDateTimeParts today = DecodeDateTime(NowLocalDateTime());
    // Characters, not bytes: a load id with a non-ASCII letter keeps its date where it stands.
    int32_t y = StrToIntDef("20" + std::string(Utf8Mid(loadId, 10, 2)), today.year);
    // Year, month and day are two characters each, at positions 10, 12 and 14: 240315 there prints
    // as 2024-03-15. Month or day text that is not a number takes today's value.
    int32_t m = StrToIntDef(std::string(Utf8Mid(loadId, 12, 2)), today.month);
    int32_t d = StrToIntDef(std::string(Utf8Mid(loadId, 14, 2)), today.day);
    // Digits that form no date (month 13) print today rather than losing the pick sheets.
    if (!ValidDate(y, m, d)) y = today.year, m = today.month, d = today.day;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Draws the pallets as outlines on two white pictures and writes their positions inside. For Bay a
// single view from above goes on the first picture; otherwise two side views are made, with each
// block assigned by its width coordinate. One scale serves both pictures. Without blocks, or with
// sizes that give no usable scale, the blank pictures are returned before drawn is set. Width and
// height are in pixels.
TTruckDrawing DrawTruck(const std::string& physicalId, double maxHeight, const std::vector<TTruckBlock>& blocks,
                        const std::array<std::string, kEntries>& positions, int32_t width, int32_t height) {
    TTruckDrawing t;
    auto blank = [&] {
        TSurface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
        cairo_t* cr = cairo_create(s.get());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The context holds its own reference to the surface, so destroying it leaves the picture
        // alive for the caller.
        cairo_destroy(cr);
        return s;
    };
    t.first = blank();
    t.second = blank();
    const bool bay = physicalId == "Bay";
    t.showSecond = !bay;
    if (blocks.empty()) return t;
    const double W = width, H = height;
    // The number of block lengths that must fit across the picture, about half the blocks.
    // Half-even rounding shows at even counts: 4 blocks give 2.5 and so 2, while 6 give 3.5 and so
    // 4.
    const double h = static_cast<double>(RoundHalfEven((static_cast<double>(blocks.size()) + 1) / 2));
    // The last block's length stands for all of them in the scale, so the order of the blocks
    // matters to the result.
    const double length = blocks.back().length;
    double s = 0;
    if (bay) {
        // Sums the widths of the blocks that start at depth 0, within 0.1, as the extent down the
        // picture. Starting at 1 keeps the divisor above zero when no block lies there.
        double l = 1;
        for (const TTruckBlock& b : blocks)
            if (b.depth < 0.1) l += b.blockWidth;
        if (h == 0 || length == 0 || l == 0) return t;
        // The tighter direction sets the scale, and 8% stays free. At 720 by 160 pixels with 4
        // blocks of length 48 and l = 81, the width allows 720 / 2 / 48 = 7.5 and the height 160 /
        // 81 = 1.98, so s is about 1.82.
        s = 0.92 * std::min(W / h / length, H / l);
    } else {
        if (h == 0 || length == 0 || maxHeight == 0) return t;
        // Same rule with the truck's height as the vertical extent and 10% left free: a maxHeight
        // of 100 on 160 pixels allows 1.6, which gives 1.44 if the width allows at least as much.
        s = 0.9 * std::min(W / h / length, H / maxHeight);
    }
    // An infinite or NaN scale would spread to every coordinate, so the pictures stay blank.
    if (!std::isfinite(s)) return t;
    // Scales a length and rounds it to whole pixels, so outlines lie on the pixel grid.
    auto R = [s](double v) { return static_cast<double>(RoundHalfEven(v * s)); };
    EnsureFontCleanupAtExit();
    cairo_t* c1 = cairo_create(t.first.get());
    cairo_t* c2 = cairo_create(t.second.get());
    TLabelPlacer layouts[2];
    for (cairo_t* cr : {c1, c2}) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
    }
    for (TLabelPlacer& l : layouts) l.Begin(width, height);
    // The pallets first, their positions after all of them, so that no pallet drawn later crosses one.
    struct TDrawn {
        int which;
        int32_t solid;
        double x, y, w, h;
        // Points into positions, which the caller keeps alive for the whole call, so no text is
        // copied.
        const std::string* text;
    };
    std::vector<TDrawn> drawn;
    for (const TTruckBlock& b : blocks) {
        double x, y, w, hh;
        int which = 0;
        if (bay) {
            // Depth runs from the right edge to the left: a block at depth 0 ends exactly at W.
            // The width coordinate becomes the vertical position, as in a view from above.
            x = W - R(b.depth) - R(b.length);
            w = R(b.length);
            y = R(b.width);
            hh = R(b.blockWidth);
        } else {
            // Blocks with a width coordinate below 20 go on the first picture and the others on
            // the second, so the two sides of the truck don't overlap.
            if (!(b.width < 20)) which = 1;
            x = R(b.depth);
            w = R(b.length);
            hh = R(b.blockHeight);
            // Cairo's y grows downwards, so height is subtracted from H; a block at height 0
            // stands on the lower edge.
            y = H - R(b.height) - hh;
        }
        cairo_t* cr = which == 0 ? c1 : c2;
        // The half pixel puts the one-pixel line on pixel centres; on whole coordinates it would
        // be smeared over two rows or columns.
        cairo_rectangle(cr, x + 0.5, y + 0.5, w, hh);
        cairo_stroke(cr);
        // The extra pixel on the right and below covers the outline drawn at the 0.5 offset. The
        // returned number identifies this pallet when its label is placed.
        const int32_t solid = layouts[which].AddRect({x, y, x + w + 1, y + hh + 1}, "pallet");
        // An index outside the table, such as -1 for a missing AutoId, leaves the pallet outlined
        // but without a label.
        if (InRange(b.autoId) && !positions[static_cast<std::size_t>(b.autoId)].empty())
            drawn.push_back({which, solid, x, y, w, hh, &positions[static_cast<std::size_t>(b.autoId)]});
    }
    for (const TDrawn& d : drawn) {
        cairo_t* cr = d.which == 0 ? c1 : c2;
        TLabelPlacer& layout = layouts[d.which];
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        // The baseline lies 16 pixels below the pallet's top, and the font's ascent and descent
        // give the vertical band the label needs.
        const double baseline = d.y + 16, top = baseline - fe.ascent, bottom = baseline + fe.descent;
        // Inside the pallet's outline, four pixels from its left side.
        const TPixelPoint face[4] = {{d.x + 1, d.y + 1}, {d.x + d.w, d.y + 1}, {d.x + d.w, d.y + d.h}, {d.x + 1, d.y + d.h}};
        cairo_text_extents_t whole, e;
        // The full text is measured once and the result serves both the search for room and the
        // placing.
        cairo_text_extents(cr, d.text->c_str(), &whole);
        const TLabelRoom room = layout.Room(face, 4, top, bottom, d.x + 4, TLabelAnchor::Left, d.solid, 1, whole.width);
        const std::string_view shown = layout.Place(cr, *d.text, "position", d.solid, room.width, bottom - top, top,
                                                    bottom, room.x, TLabelAnchor::Left, true, e, &whole);
        // Placing can leave no text to show; the pallet then keeps its bare outline.
        if (shown.empty()) continue;
        // Taking off the left bearing makes the visible ink, not the glyph origin, start at
        // room.x.
        cairo_move_to(cr, room.x - e.x_bearing, baseline);
        cairo_show_text(cr, std::string(shown).c_str());
    }
    if (LabelTraceOn()) {
        TraceLabels("truck " + physicalId + " 1", layouts[0]);
        TraceLabels("truck " + physicalId + " 2", layouts[1]);
    }
    cairo_destroy(c1);
    cairo_destroy(c2);
    // Completes pending drawing, so that the pixels can be read directly afterwards.
    cairo_surface_flush(t.first.get());
    cairo_surface_flush(t.second.get());
    t.drawn = true;
    return t;
}

}  // namespace brenn

// ---------------------------------------------------------------- pick report

TBrennPickReportForm::TBrennPickReportForm() : Logger(GetBufferedLogger()) {}

// Puts the handler's tables back to no index and no filter, so the handler must outlive this form.
// Exceptions are caught here because one leaving a destructor would end the program.
TBrennPickReportForm::~TBrennPickReportForm() {
    try {
        Info(*Logger, "PickDestroy in ");
        if (LPDataSet) {
            LPDataSet->SetIndexName("");
            LPDataSet->RemoveFilter();
        }
        if (LCDataSet) LCDataSet->SetIndexName("");
        seqnos.clear();
        Info(*Logger, "PickDestroy out ");
    } catch (const std::exception& e) {
        Error(*Logger, std::string("Pick destroy ") + e.what());
    }
}

// Fills the tables, selects their order and caches the header lines and the truck id. False means
// no pallets or an exception, and Save then writes no file.
bool TBrennPickReportForm::SetUpData(TReportHandler& handler) {
    try {
        Info(*Logger, "PickSetUpData in ");
        seqnos.clear();
        handler.FillDataSets({DR_LOADS, DR_LCS_S1, DR_LCS_S2, DR_LPS_BRENN});
        TDataReports& d = handler.Data();
        LPDataSet = &d.LPDataSet;
        LCDataSet = &d.LCsDataSet;
        loads = &d.LoadsDataSet;
        // PUserString5 is the value printed in the Zone column, so the products of a pallet are
        // listed by zone.
        LPDataSet->AddIndex("PU5", {"PUserString5"});
        LPDataSet->SetIndexName("PU5");
        LCDataSet->AddIndex("CU1", {"CUserString1"});
        LCDataSet->SetIndexName("CU1");
        Quantities.fill(0);
        Positions.fill(std::string());
        const auto pallets = LCDataSet->Visible();
        if (pallets.empty()) return false;
        const TReportTable& t = *LCDataSet;
        int32_t row = 0;
        for (const TReportRow* r : pallets) {
            const std::string bay = t.AsText(*r, "CUserString1");
            // The first pallet of a bay wins, and later ones with the same bay add nothing, yet
            // they still use up a row number. With bays A, A, B the entries land at 0 and 2, and 1
            // stays empty.
            if (!bay.empty() && !seqnos.contains(bay)) {
                // A null SeqNo counts as 1, and so does a null NumUnits below.
                seqnos[bay].thisSeqno = t.IsNull(*r, "SeqNo") ? 1 : t.AsInt(*r, "SeqNo");
                if (InRange(row)) {
                    Quantities[static_cast<std::size_t>(row)] = t.IsNull(*r, "NumUnits") ? 1 : t.AsInt(*r, "NumUnits");
                    Positions[static_cast<std::size_t>(row)] = bay;
                }
            }
            ++row;
        }
        const TReportRow* load = First(loads);
        const std::string loadId = load ? loads->AsText(*load, "LoadId") : std::string();
        const std::string notes = load ? loads->AsText(*load, "Notes") : std::string();
        sessionLine = "Pick Session Date: " + brenn::PickSessionDate(loadId) + " - " + notes;
        const TReportRow* truck = First(&d.LCStage2DataSet);
        truckId = truck ? d.LCStage2DataSet.AsText(*truck, "ContainerId") : std::string();
        Info(*Logger, "PickSetUpData out ");
        return true;
    } catch (const std::exception& e) {
        Error(*Logger, std::string("SetUpData ") + e.what());
        return false;
    }
}

// Prints one pallet: it filters the products to the pallet's sequence number, then draws the
// heading boxes, the product rows and a footer with the total weight. The first flag suppresses
// the page break and fetches the texts that hold for the whole load.
void TBrennPickReportForm::PalletPage(TPdfWriter& w, const TReportRow& lc, bool first) {
    const TReportTable& t = *LCDataSet;
    const std::string bay = t.AsText(lc, "CUserString1");
    std::string deliveryAddress, palletType;
    try {
        // An unknown or empty bay position keeps the products of the pallet before.
        if (const auto it = seqnos.find(bay); !bay.empty() && it != seqnos.end()) {
            const int32_t seq = it->second.thisSeqno;
            // Captures seq by value because the filter stays on the table after this block has
            // ended.
            LPDataSet->SetFilter([seq](const TReportTable& p, const TReportRow& r) {
                return p.AsInt(r, "ContainerSeqNo") == seq;
            });
        }
        // These lines are members, so the pages of later pallets reuse them without reading the
        // load again.
        if (first) {
            const TReportRow* load = First(loads);
            if (load) {
                const std::string us1 = loads->AsText(*load, "UserString1");
                scenarioLine = us1.empty() ? std::string() : "Scenario: " + us1;
                routeLine = std::string(Utf8Left(loads->AsText(*load, "LoadId"), 9)) + " - " +
                            loads->AsText(*load, "LinkCode");
            }
        }
        palletType = "Pallet Type: " + brenn::PickPalletType(t.AsText(lc, "ContainerId"));
    } catch (const std::exception& e) {
        // A failure here costs some heading text, but the pallet's page is still printed.
        Error(*Logger, std::string(first ? "LCDataFirst " : "PickLCDataNext ") + e.what());
    }
    // Read after the filter is set, so these rows belong to the current pallet.
    const auto products = LPDataSet->Visible();
    if (!products.empty()) deliveryAddress = LPDataSet->AsText(*products.front(), "DeliveryAddress");
    const TReportTable& p = *LPDataSet;

    if (!first) w.NewPage();
    // The band holds the boxes of 84 points and leaves 6 points below them.
    double y = w.Band(90);
    const double L = w.Left(), Rr = w.Right();
    w.Frame(L, y, 120, 84);
    w.Text(L + 60, y + 4, "Pallet Position", 10, false, TPdfWriter::alCentre);
    w.Text(L + 60, y + 20, bay, 32, true, TPdfWriter::alCentre);
    w.Text(L + 60, y + 66, palletType, 8, false, TPdfWriter::alCentre);
    const double cx = L + 130;
    w.Text(cx, y + 2, "Route ID - Route Description", kSmall, true);
    w.Text(cx, y + 2 + kLine, routeLine, kSmall);
    w.Text(cx, y + 2 + 2 * kLine, "Location ID - Location Name", kSmall, true);
    std::string location;
    if (!products.empty())
        location = Joined(p.AsText(*products.front(), "PUserString1"), p.AsText(*products.front(), "PUserString3"), " - ");
    w.Text(cx, y + 2 + 3 * kLine, location, kSmall);
    w.Text(cx, y + 2 + 4 * kLine, deliveryAddress, kSmall);
    w.Frame(Rr - 110, y, 110, 84);
    w.Text(Rr - 55, y + 4, "Total Quantity", 10, false, TPdfWriter::alCentre);
    w.Text(Rr - 55, y + 20, t.IsNull(lc, "NumUnits") ? std::string() : std::to_string(t.AsInt(lc, "NumUnits")), 32,
           true, TPdfWriter::alCentre);
    // Group header
    y = w.Band(kLine + 4);
    // Left edges of the seven columns, in the order of the titles. A cell may use the distance to
    // the next edge less the gap: Description gets 300 - 85 - 6 = 209 points.
    const double cols[] = {L, L + 50, L + 85, L + 300, L + 390, L + 440, L + 500};
    const char* titles[] = {"Cut", "Qty", "Description", "SKU", "Zone", "Weight", "Equipment"};
    for (int i = 0; i < 7; ++i) w.Text(cols[i], y, titles[i], kSmall, true);
    w.Line(L, y + kLine + 1, Rr, y + kLine + 1);
    double total = 0;
    // 950 pixels are 712.5 points from the top.
    const double footerTop = 950 * kPointsPerPixel;
    for (const TReportRow* r : products) {
        // A row needs 16 points, so it moves to a new page once the cursor is past 696.5;
        // otherwise it would run into the footer.
        if (w.Cursor() + kLine + 4 > footerTop) w.NewPage();
        y = w.Band(kLine + 4);
        w.Text(cols[0], y, "     ______", kSmall);
        w.Text(cols[1], y, std::to_string(p.AsInt(*r, "NumLoaded")), kSmall);
        w.Cell(cols[2], y, cols[3] - cols[2] - kGap, p.AsText(*r, "Description"), kSmall);
        w.Cell(cols[3], y, cols[4] - cols[3] - kGap, p.AsText(*r, "ProductId"), kSmall);
        w.Cell(cols[4], y, cols[5] - cols[4] - kGap, p.AsText(*r, "PUserString5"), kSmall);
        w.Text(cols[5], y, Fix2(p.AsFloat(*r, "LoadedWeight")), kSmall);
        // Summed on every pass, drawing or not, so the footer has the pallet's total each time.
        total += p.AsFloat(*r, "LoadedWeight");
        if (w.Drawing()) {
            // a dashed rule under the row
            for (double x = L; x < Rr; x += 6) w.Line(x, y + kLine + 2, std::min(x + 3, Rr), y + kLine + 2, 0.3);
        }
    }
    // The group footer stands at its fixed place on the page.
    if (w.Cursor() > footerTop) w.NewPage();
    // The stop number comes from the first product, and a pallet without products prints stop 0.
    const int32_t batch = products.empty() ? 0 : p.AsInt(*products.front(), "Batch");
    w.Frame(L, footerTop, w.ContentWidth(), 30);
    w.Text(L + 6, footerTop + 8, "Pallet for Stop " + std::to_string(batch), 11, true);
    w.Text(Rr - 6, footerTop + 8, "Total Weight " + Fix2(total), 11, true, TPdfWriter::alRight);
}

// The truck id down the page, one character per line.
void TBrennPickReportForm::TruckId(TPdfWriter& w) const {
    if (truckId.empty()) return;
    // One character a line: characters, not bytes, so that no character is cut in two.
    std::vector<std::string_view> shown{" "};
    // Each step takes one character off the front, for at most six. The blank already in the list
    // counts as a line, so the id TRK12 fills six lines.
    for (std::string_view rest = Utf8Left(truckId, 6); !rest.empty();) {
        shown.push_back(Utf8Left(rest, 1));
        rest.remove_prefix(shown.back().size());
    }
    const double x = 84.4 * kPointsPerMm, top = 1 * kPointsPerMm;
    const double width = w.PageWidth() - 2 * TPdfWriter::kMargin;
    const double height = w.PageHeight() - 2 * w.TopBottomMargin;
    const double lineHeight = 72 * 1.15;
    // Centres the column of lines on the usable height. A line is 72 * 1.15 = 82.8 points, so six
    // lines take 496.8.
    double y = top + (height - lineHeight * static_cast<double>(shown.size())) / 2;
    for (const std::string_view ch : shown) {
        w.Text(x + width / 2, y, std::string(ch), 72, false, TPdfWriter::alCentre);
        y += lineHeight;
    }
}

// Prepares the data, sets the page callbacks and writes the PDF. True is returned only when the
// writer has finished without an exception; no pallets or a logged failure give false.
bool TBrennPickReportForm::Save(TReportHandler& handler, const std::string& fileName) {
    bool written = false;
    try {
        Info(*Logger, "PickSave in ");
        if (SetUpData(handler)) {
            TPdfWriter w;
            w.TopBottomMargin = 6.35 * kPointsPerMm;
            w.HeaderOnEveryPage = true;
            // Taken once, so every page carries the same time however long the printing lasts.
            const std::string printed = ReportPrintDate() + " / " + PrintTime();
            w.PageHeader = [this, printed](TPdfWriter& p) {
                const double y = p.Band(5 * kLine + 4);
                p.Text(p.Left(), y, "Date / Time Printed: " + printed, 8);
                p.Text(p.Left(), y + kLine, kReportAuthor, 10, true);
                p.Text(p.Left(), y + 2 * kLine, "Corvenal Pick Report", 10, true);
                p.Text(p.Right(), y, "Page " + std::to_string(p.Page()) + " of " + std::to_string(p.TotalPages()), 8,
                       false, TPdfWriter::alRight);
                p.Text(p.Left() + p.ContentWidth() / 2, y + 2 * kLine, "PALLET PICK SHEET", 14, true,
                       TPdfWriter::alCentre);
                p.Text(p.Left(), y + 3 * kLine + 2, sessionLine, kSmall);
                p.Text(p.Left(), y + 4 * kLine + 2, scenarioLine, kSmall);
            };
            // The end of the document: the truck id on every prepared page.
            w.PageFooter = [this](TPdfWriter& p) {
                // Passes that don't draw need no truck id, and skipping them keeps the log lines
                // below from repeating.
                if (!p.Drawing()) return;
                if (p.Page() == 1) Info(*Logger, "PickReportEndDoc in ");
                // Caught per page, so a failure in the truck id does not cost the whole document.
                try {
                    TruckId(p);
                } catch (const std::exception& e) {
                    Error(*Logger, std::string("PickEndDoc ") + e.what());
                }
                if (p.Page() == p.TotalPages()) Info(*Logger, "PickReportEndDoc out ");
            };
            Info(*Logger, "Pickfilename " + fileName);
            Info(*Logger, "PickSuppressDlg ");
            Info(*Logger, "PickProgress ");
            Info(*Logger, "PickExport ");
            w.Save(
                fileName,
                [this](TPdfWriter& p) {
                    // Clears what an earlier pallet left behind. A first pallet with an unknown
                    // bay sets no filter of its own and would otherwise show those products.
                    LPDataSet->RemoveFilter();
                    bool first = true;
                    for (const TReportRow* lc : LCDataSet->Visible()) {
                        PalletPage(p, *lc, first);
                        first = false;
                    }
                },
                kReportAuthor, kSubject, "Pick Report");
            written = true;
        }
        Info(*Logger, "PickSave out ");
    } catch (const std::exception& e) {
        Error(*Logger, std::string("PickSave ") + e.what());
    }
    return written;
}

// ---------------------------------------------------------------- load diagram

TBrennLoadDiagramForm::TBrennLoadDiagramForm() : Logger(GetBufferedLogger()) {}

// Compares whole ids, unlike PickPalletType, which looks at the last four characters. Any id not
// listed, an empty one included, counts as Duo.
void TBrennLoadDiagramForm::Count(const std::string& id) {
    if (id == "75000038") ++c36;
    else if (id == "75000043") ++c48;
    else if (id == "75000039") ++cChep;
    else if (id == "75000860") ++cCool;
    else if (id == "75001490") ++c37;
    else ++cDuo;
}

// Fills the tables, groups the pallets two by two in bay order, counts the pallet types and
// records positions and quantities by sequence number. Exceptions are logged and not passed on, so
// the caller has to check what was set.
void TBrennLoadDiagramForm::SetUp(TReportHandler& handler) {
    try {
        handler.FillDataSets({DR_LOADS, DR_STAGE1, DR_LCS_S1, DR_LCS_S2, DR_LPS, DR_BLOCKS_S2});
        TDataReports& d = handler.Data();
        LCDataSet = &d.LCsDataSet;
        LPDataSet = &d.LPDataSet;
        LPDataSet2 = &d.LPDataSet2;
        loads = &d.LoadsDataSet;
        trucks = &d.LCStage2DataSet;
        stages = &d.StagesDataSet;
        blocks = &d.BlocksDataSet;
        LCDataSet->AddIndex("CU1", {"CUserString1"});
        LCDataSet->SetIndexName("CU1");
        // Starts the counts, arrays and groups afresh, so that a repeated Save does not add to the
        // previous one.
        c36 = c37 = c48 = cCool = cDuo = cChep = 0;
        Quantities.fill(0);
        Positions.fill(std::string());
        seqnos.clear();
        groups.clear();
        const auto pallets = LCDataSet->Visible();
        totalPallets = static_cast<int32_t>(pallets.size());
        const TReportTable& t = *LCDataSet;
        for (std::size_t i = 0; i < pallets.size(); ++i) {
            // Groups keep the address of this row, so the table must not be refilled before
            // printing is done.
            const TReportRow& r = *pallets[i];
            const std::string bay = t.AsText(r, "CUserString1");
            const int32_t seq = t.AsInt(r, "SeqNo");
            // Even rows open a group and odd rows complete it: five pallets make three groups, the
            // last one unpaired.
            if (i % 2 == 0) {
                // Every second row is dropped from print: one group per bay-position pair.
                groups.push_back({&r, TLCInfo{seq, 0}, false});
                if (!bay.empty()) seqnos[bay] = groups.back().info;
            } else {
                groups.back().info.nextSeqNo = seq;
                groups.back().paired = true;
                const std::string first = t.AsText(*groups.back().row, "CUserString1");
                // The entry stored when the group was opened had nextSeqNo 0, so it is replaced
                // now that the partner is known.
                if (!first.empty()) seqnos[first] = groups.back().info;
            }
            Count(t.AsText(r, "ContainerId"));
            // The index is the pallet's SeqNo, not its row as in the pick report, because
            // GroupBand and the truck drawing look pallets up by number.
            if (InRange(seq) && i < brenn::kEntries) {
                Quantities[static_cast<std::size_t>(seq)] = t.AsInt(r, "NumUnits");
                // The substitute text keeps the entry filled, so the truck drawing still labels a
                // pallet without a bay.
                Positions[static_cast<std::size_t>(seq)] = bay.empty() ? std::string("No Bay Id") : bay;
            }
        }
    } catch (const std::exception& e) {
        Error(*Logger, std::string("Setup ") + e.what());
    }
}

// Prints a pair of pallets side by side in one band. Each half filters its own product table,
// since both lists are needed at the same time.
void TBrennLoadDiagramForm::GroupBand(TPdfWriter& w, const TGroup& g) {
    const TReportTable& t = *LCDataSet;
    auto productsOf = [](TReportTable& p, int32_t seq) {
        p.SetFilter([seq](const TReportTable& tab, const TReportRow& r) { return tab.AsInt(r, "ContainerSeqNo") == seq; });
        return p.Visible();
    };
    const auto left = productsOf(*LPDataSet, g.info.thisSeqno);
    std::vector<const TReportRow*> right;
    std::string rightUser, rightPosition, rightCount;
    if (g.paired) {
        right = productsOf(*LPDataSet2, g.info.nextSeqNo);
        if (!right.empty())
            rightUser = Joined(LPDataSet2->AsText(*right.front(), "PUserString1"),
                               LPDataSet2->AsText(*right.front(), "PUserString3"), "-");
        // The right pallet has no row in the group, so its position and count come from the arrays
        // filled in SetUp. Out of range, both texts stay empty and the right half is not printed.
        if (InRange(g.info.nextSeqNo)) {
            rightPosition = "Position: " + Positions[static_cast<std::size_t>(g.info.nextSeqNo)];
            rightCount = "Cases on Pallet: " + std::to_string(Quantities[static_cast<std::size_t>(g.info.nextSeqNo)]);
        }
    }
    const std::string leftUser = left.empty() ? std::string()
                                              : Joined(LPDataSet->AsText(*left.front(), "PUserString1"),
                                                       LPDataSet->AsText(*left.front(), "PUserString3"), "-");
    // The longer list sets the band's height: with 3 and 5 products it is 60 + 60 + 10 = 130
    // points.
    const std::size_t n = std::max(left.size(), right.size());
    const double y = w.Band(5 * kLine + kLine * static_cast<double>(n) + 10);
    const double half = w.ContentWidth() / 2;
    auto halfBlock = [&](double x, const std::string& pos, const std::string& count, const std::string& user,
                         const TReportTable& p, const std::vector<const TReportRow*>& rows) {
        // An empty position marks an absent right pallet.
        if (pos.empty()) return;
        w.Text(x, y, pos, 10, true);
        w.Text(x, y + kLine, count, kSmall);
        w.Text(x + half - 70, y + kLine, "Cases +/-", kSmall);
        w.Text(x, y + 2 * kLine, user, kSmall);
        w.Text(x, y + 3 * kLine, "SKU            Description                                    Quantity +/-", 7, true);
        double ry = y + 4 * kLine;
        for (const TReportRow* r : rows) {
            const std::string quantity = std::to_string(p.AsInt(*r, "NumLoaded"));
            w.Cell(x, ry, 60 - kGap, p.AsText(*r, "ProductId"), 7);
            // Up to the quantity, which stands right-aligned before the blank.
            w.Cell(x + 60, ry, half - 120 - w.TextWidth(quantity, 7) - kGap,
                   std::string(Utf8Left(p.AsText(*r, "Description"), 40)), 7);
            w.Text(x + half - 60, ry, quantity, 7, false, TPdfWriter::alRight);
            w.Text(x + half - 50, ry, "_____", 7);
            ry += kLine;
        }
    };
    const std::string bay = t.AsText(*g.row, "CUserString1");
    halfBlock(w.Left(), "Position: " + bay, "Cases on Pallet: " + std::to_string(t.AsInt(*g.row, "NumUnits")), leftUser,
              *LPDataSet, left);
    halfBlock(w.Left() + half, rightPosition, rightCount, rightUser, *LPDataSet2, right);
    // The cursor is already past the band, so the rule falls inside its last 10 points, below both
    // lists.
    w.Line(w.Left(), w.Cursor() - 4, w.Right(), w.Cursor() - 4);
}

// Turns the counts into text and has to run after SetUp. The order here must match the labels in
// SummaryPage, which pick the cells by index.
void TBrennLoadDiagramForm::BeforePrint() {
    try {
        const int32_t counts[] = {c36, c37, c48, cChep, cCool, cDuo};
        for (std::size_t i = 0; i < counterCells.size(); ++i) counterCells[i] = std::to_string(counts[i]);
    } catch (const std::exception& e) {
        Error(*Logger, std::string("BeforePrint ") + e.what());
    }
}

// Prints the totals of one truck, the pallet counts beside blanks for handwritten figures, and the
// truck pictures. Route, stage and pallet counts are the same for each truck; equipment, routed
// pallets and blocks are its own.
void TBrennLoadDiagramForm::SummaryPage(TPdfWriter& w, const TReportRow& truck) {
    const TReportTable& tr = *trucks;
    const TReportRow* stage = First(stages);
    const TReportRow* load = First(loads);
    // Without a stage row the value prints as blank rather than as 0.
    auto stageInt = [&](const char* c) { return stage ? std::to_string(stages->AsInt(*stage, c)) : std::string(); };
    auto stageFix = [&](const char* c) { return stage ? Fix2(stages->AsFloat(*stage, c)) : std::string(); };
    const double L = w.Left();
    // Eight lines of 14 points take 112 of the 168 reserved; the rest separates them from the
    // counters.
    double y = w.Band(14 * kLine);
    const std::pair<std::string, std::string> lines[] = {
        {"Route:", load ? loads->AsText(*load, "LoadId") : std::string()},
        {"Equipment:", tr.AsText(truck, "ContainerId")},
        {"Actual equipment used (if different) ", "______________________________"},
        {"Total Routed Cases:", stageInt("TotalUnits")},
        {"Gross Weight:", stageFix("TotalWeight")},
        {"Load Weight:", stageFix("LoadedWeight")},
        {"Total Routed Pallets:", std::to_string(tr.AsInt(truck, "NumUnits"))},
        {"Total Counted Pallets: ", "__________"},
    };
    for (const auto& [label, value] : lines) {
        w.Text(L, y, label, 10, true);
        w.Text(L + 220, y, value, 10);
        y += kLine + 2;
    }
    // The second member is a reference into counterCells, so the texts are not copied.
    const std::pair<const char*, const std::string&> counters[] = {
        {"Total 36 x 36 Wood:", counterCells[0]}, {"Total 37 x 37 Plastic:", counterCells[1]},
        {"Total 48 x 40 Wood:", counterCells[2]}, {"Total CHEP:", counterCells[3]},
        {"Total Coolift:", counterCells[4]},      {"Total Duo:", counterCells[5]}};
    y = w.Band(7 * kLine);
    for (const auto& [label, cell] : counters) {
        w.Text(L, y, label, 10, true);
        w.Text(L + 150, y, cell, 10);
        w.Text(L + 280, y, label, 10, true);
        w.Text(L + 430, y, "______", 10);
        y += kLine;
    }
    y = w.Band(5 * kLine);
    for (const char* label : {"Electric Pallet Jack#", "Coolift Pallet Jack (Y/N):", "SEAL# ", "Checker Name:"}) {
        w.Text(L, y, label, 10, true);
        w.Text(L + 220, y, "____________________", 10);
        y += kLine;
    }
    std::vector<brenn::TTruckBlock> truckBlocks;
    if (blocks != nullptr) {
        const int32_t seq = tr.AsInt(truck, "SeqNo");
        blocks->RemoveFilter();
        for (const TReportRow* b : blocks->Visible()) {
            // Keeps the blocks whose container is this truck, in table order; DrawTruck takes its
            // scale from the last of them.
            if (blocks->AsInt(*b, "ContainerSeqNo") != seq) continue;
            // The values follow the field order of TTruckBlock. A null AutoId becomes -1, which
            // DrawTruck treats as having no label.
            truckBlocks.push_back({blocks->AsFloat(*b, "DepthCoord"), blocks->AsFloat(*b, "WidthCoord"),
                                   blocks->AsFloat(*b, "HeightCoord"), blocks->AsFloat(*b, "Length"),
                                   blocks->AsFloat(*b, "Width"), blocks->AsFloat(*b, "Height"),
                                   blocks->IsNull(*b, "AutoId") ? -1 : blocks->AsInt(*b, "AutoId")});
        }
    }
    // Points become pixels: 540 / 0.75 = 720 by 120 / 0.75 = 160. Positions is indexed by SeqNo,
    // so a block finds its label when its AutoId equals the pallet's SeqNo.
    const brenn::TTruckDrawing drawing =
        brenn::DrawTruck(tr.AsText(truck, "PhysicalID"), tr.AsFloat(truck, "MaxHeight"), truckBlocks, Positions,
                         RoundHalfEven32(kPictureWidth / kPointsPerPixel), RoundHalfEven32(kPictureHeight / kPointsPerPixel));
    // A Bay has the first picture only; other trucks print both, each in its own band with REAR
    // and FRONT above it.
    for (int i = 0; i < (drawing.showSecond ? 2 : 1); ++i) {
        y = w.Band(kPictureHeight + kLine + 6);
        w.Picture(i == 0 ? drawing.first.get() : drawing.second.get(), L + 20, y + kLine, kPictureWidth - 40,
                  kPictureHeight);
        w.Frame(L + 20, y + kLine, kPictureWidth - 40, kPictureHeight);
        if (drawing.showSecond) {
            w.Text(L, y, "REAR", kSmall, true);
            w.Text(w.Right(), y, "FRONT", kSmall, true, TPdfWriter::alRight);
        }
    }
}

bool TBrennLoadDiagramForm::Save(TReportHandler& handler, const std::string& fileName) {
    bool written = false;
    try {
        Info(*Logger, "LPSave in ");
        SetUp(handler);
        // SetUp swallows its exceptions, so a null table is how a failed fill shows here; the code
        // below dereferences it.
        if (LCDataSet == nullptr) return false;
        BeforePrint();
        TPdfWriter w;
        const std::string printed = ReportPrintDate() + " / " + PrintTime();
        // Read once, so the header and the summary pages work from the same truck rows.
        const std::vector<const TReportRow*> truckRows = trucks ? trucks->Visible() : std::vector<const TReportRow*>{};
        const TReportRow* load = First(loads);
        const std::string loadId = load ? loads->AsText(*load, "LoadId") : std::string();
        const std::string shipDate = load ? loads->AsText(*load, "ShipDate") : std::string();
        const TReportRow* stage = First(stages);
        const TReportRow* firstTruck = truckRows.empty() ? nullptr : truckRows.front();
        w.HeaderOnEveryPage = true;
        // Captures locals by reference, which holds because w.Save calls it while this block is
        // still running.
        w.PageHeader = [&](TPdfWriter& p) {
            const double y = p.Band(6 * kLine + 4);
            p.Text(p.Left(), y, "Date / Time Printed: " + printed, 8);
            p.Text(p.Left(), y + kLine, kReportAuthor, 10, true);
            p.Text(p.Left(), y + 2 * kLine, "Corvenal Load Diagram Report", 10, true);
            p.Text(p.Right(), y, "Page " + std::to_string(p.Page()) + " of " + std::to_string(p.TotalPages()), 8, false,
                   TPdfWriter::alRight);
            p.Text(p.Left() + p.ContentWidth() / 2, y + kLine, "LOAD TRUCK DIAGRAM", 14, true, TPdfWriter::alCentre);
            p.Text(p.Right(), y + 2 * kLine, "Delivery Date: " + shipDate, kSmall, false, TPdfWriter::alRight);
            const double y2 = y + 3 * kLine + 4;
            p.Text(p.Left(), y2, "Route: " + loadId, kSmall, true);
            // The header names the first truck on every page, including the summary pages of other
            // trucks.
            p.Text(p.Left() + 180, y2, "Equipment: " + (firstTruck ? trucks->AsText(*firstTruck, "ContainerId") : ""),
                   kSmall, true);
            p.Text(p.Left(), y2 + kLine, "Total Routed Pallets: " +
                   (firstTruck ? std::to_string(trucks->AsInt(*firstTruck, "NumUnits")) : std::string()), kSmall);
            p.Text(p.Left() + 180, y2 + kLine, "Total Routed Cases: " +
                   (stage ? std::to_string(stages->AsInt(*stage, "LoadedUnits")) : std::string()), kSmall);
            p.Text(p.Left() + 360, y2 + kLine, "Load Weight: " +
                   (firstTruck ? Fix2(trucks->AsFloat(*firstTruck, "LoadedWeight")) : std::string()), kSmall);
        };
        Info(*Logger, "LPfilename " + fileName);
        Info(*Logger, "LPSuppressDlg ");
        Info(*Logger, "LPProgress ");
        Info(*Logger, "LPExport ");
        w.Save(
            fileName,
            [&](TPdfWriter& p) {
                for (const TGroup& g : groups) GroupBand(p, g);
                for (const TReportRow* truck : truckRows) {
                    // Breaks before each truck, the first included, so a summary does not share a
                    // page with the pallet pairs.
                    p.NewPage();
                    SummaryPage(p, *truck);
                }
            },
            kReportAuthor, kSubject, "Load Diagram");
        // Returns the shared tables to no index and no filter, because GroupBand leaves the last
        // pair's filters set.
        LCDataSet->SetIndexName("");
        LPDataSet->RemoveFilter();
        LPDataSet2->RemoveFilter();
        written = true;
        Info(*Logger, "LPSave out ");
    } catch (const std::exception& e) {
        Error(*Logger, std::string("Save ") + e.what());
    }
    return written;
}

}  // namespace trv
