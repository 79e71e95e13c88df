/*
 * Turns a job's loaded containers into plan pictures, one after another on a single reused cairo
 * surface. Save looks up each container's master data, has Draw paint it and writes the file
 * before the next pass overwrites the surface. Draw works in layers: outline and grid, then the
 * units, then their texts, then zone extents and footer. While painting, it registers units and
 * marks with the label placer and queues text lines, so texts are fitted only once the whole
 * layout is known. The surface, placer and lists are members shared between calls, so one object
 * serves one caller at a time.
 */
#include "graphics/top_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "graphics/font_cleanup.hpp"
#include "graphics/image_writers.hpp"
#include "graphics/label_fit.hpp"

namespace trv {

namespace {

const char* const kFont = "DejaVu Sans";
// Font sizes in points at 96 pixels per inch.
double Points(double pt) { return pt * 96.0 / 72.0; }
// At most this many grid lines each way: a tiny scale would otherwise draw millions.
constexpr int kMaxGridLines = 4096;

// The precision pads with zeros to at least three digits: 7 gives "007", while 1234 keeps its
// four.
std::string Pad3(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3lld", static_cast<long long>(v));
    return buf;
}

// The file part replaced by the container id made a plain file name, in the same folder.
std::string RenamedBase(const std::string& base, const std::string& containerId) {
    // A base of "out/job" yields the folder "out", so the id lands beside the other files; a base
    // without a folder yields the bare name. The plan number added by Save keeps repeated ids
    // apart.
    const std::filesystem::path folder = std::filesystem::path(base).parent_path();
    const std::string safe = SafeFileName(containerId, "");
    return folder.empty() ? safe : (folder / safe).string();
}

// Scope guard for a drawing context, so a throw inside Draw still releases it. Copying is barred
// because two owners would destroy the same context twice.
struct TCairo {
    explicit TCairo(cairo_surface_t* s) : cr(cairo_create(s)) {}
    ~TCairo() { cairo_destroy(cr); }
    TCairo(const TCairo&) = delete;
    TCairo& operator=(const TCairo&) = delete;
    cairo_t* cr;
};

// Takes 0xRRGGBB and scales each byte to cairo's 0 to 1 range, so 0xFF0000 becomes 1, 0, 0.
void Rgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Measures the advance, not the inked width, at the font size currently set in cr; set the size
// first.
double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

}  // namespace

TTopView::TTopView(int32_t w, int32_t h)
    : listHandler(GetListHandler()), io(GetIO()), StaticData(GetStaticData()) {
    EnsureFontCleanupAtExit();
    // Clamping keeps a zero, negative or huge request within 1 to 16384 pixels a side.
    bmp = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::clamp(w, 1, 16384), std::clamp(h, 1, 16384));
    // Cairo reports failure through an error surface, not a null pointer. The destructor does not
    // run when a constructor throws, so the surface is released here.
    if (cairo_surface_status(bmp) != CAIRO_STATUS_SUCCESS) {
        const std::string text = cairo_status_to_string(cairo_surface_status(bmp));
        cairo_surface_destroy(bmp);
        bmp = nullptr;
        throw std::runtime_error("Top view picture: " + text);
    }
}

TTopView::~TTopView() {
    StackList.clear();
    if (bmp != nullptr) cairo_surface_destroy(bmp);
}

void TTopView::Save(TVolatileData& vd, const std::string& filename, const std::string& filename2, bool LayerOneOnly) {
    const bool bmp8 = io->GetProperties().graphicsSettings().format == TGraphicsFormat::bmp8;
    const bool rename = StaticData->IsFeatureCode("007");
    int32_t j = 0;
    for (const auto& lcPtr : vd.loadedContainersList) {
        // Counted before the checks, so a skipped container leaves a gap: if the second of three
        // cannot be drawn, the files end in 001 and 003.
        ++j;
        const TXMLLoadedContainer& lc = *lcPtr;
        TRecordRef<TXMLContainer> c;
        if (!vd.lh->GetContainer(lc.containerid, c) || !c) {
            GetBufferedLogger()->Log("Top view: container " + lc.containerid + " is not in the master data: no plan " +
                                         Pad3(j),
                                     0, LL_WARNING);
            continue;
        }
        // The scale divides by both: a container without length or width cannot be drawn.
        if (!(c->depth > 0) || !(c->width > 0) || !std::isfinite(c->depth) || !std::isfinite(c->width)) {
            GetBufferedLogger()->Log("Top view: container " + lc.containerid +
                                         " has no length or width: no plan " + Pad3(j),
                                     0, LL_WARNING);
            continue;
        }
        Draw(vd, lc, *c, LayerOneOnly);
        // Must run before the next Draw, which restarts the placer and with it the layout being
        // traced.
        const auto written = [this](const std::string& file) {
            if (LabelTraceOn()) TraceLabels(file, FPlacer);
        };
        // This format writes one file under filename; filename2 and the feature-code renaming
        // apply to JPEG only.
        if (bmp8) {
            WriteBitmap8(bmp, filename + "_plan_" + Pad3(j) + ".bmp");
            written(filename + "_plan_" + Pad3(j) + ".bmp");
            continue;
        }
        const std::string first = (rename ? RenamedBase(filename, lc.containerid) : filename) + "_plan_" + Pad3(j) + ".jpg";
        WriteJpeg(bmp, first, 100, false);
        written(first);
        // The second file is the same picture encoded again; nothing is redrawn.
        if (!filename2.empty()) {
            const std::string second =
                (rename ? RenamedBase(filename2, lc.containerid) : filename2) + "_plan_" + Pad3(j) + ".jpg";
            WriteJpeg(bmp, second, 100, false);
            written(second);
        }
    }
    StackList.clear();
}

// Paints one container over whatever the surface held and leaves scale, footer texts and layout in
// the members read by the accessors. Throws if cairo reports an error at the end.
void TTopView::Draw(TVolatileData& vd, const TXMLLoadedContainer& lc, const TXMLContainer& c, bool LayerOneOnly) {
    const int W = cairo_image_surface_get_width(bmp), H = cairo_image_surface_get_height(bmp);
    TCairo g(bmp);
    cairo_t* cr = g.cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, Points(7));
    Rgb(cr, 0xFFFFFF);
    cairo_paint(cr);

    // The tighter direction decides, after margins of 20 pixels left and right and 40 above and
    // below. A 640 x 480 picture of a 1200 x 240 container gets min(600/1200, 400/240) = 0.5.
    const double s = std::min((W - 40) / c.depth, (H - 80) / c.width);
    FScale = s;
    // A point at length x and width y (already in pixels): the front of the container is at the right.
    auto X = [&](double x) { return W - 20 - x; };
    auto Y = [&](double y) { return 40 + y; };
    // Edges are snapped to whole pixels from their absolute position, not by adding rounded sizes,
    // so rounding errors do not pile up along a row of units.
    auto column = [&](double x) { return static_cast<double>(RoundHalfEven(X(x))); };
    auto row = [&](double y) { return static_cast<double>(RoundHalfEven(Y(y))); };

    Rgb(cr, 0x000000);
    // Length runs leftwards, so the far end gives the rectangle's left side. The half pixel
    // centres the one-pixel stroke on a pixel.
    cairo_rectangle(cr, column(c.depth * s) + 0.5, row(0) + 0.5, c.depth * s, c.width * s);
    cairo_stroke(cr);
    if (!LayerOneOnly) {
        Rgb(cr, 0x0F0F0F);
        int n = 0;
        // The first line is drawn even in a container shorter than 10; a length of 35 gets lines
        // at 10, 20 and 30.
        for (double at = 10; (at == 10 || at < c.depth) && n < kMaxGridLines; at += 10, ++n) {
            cairo_rectangle(cr, column(at * s), row(0), 1, c.width * s);
            cairo_fill(cr);
        }
        n = 0;
        for (double at = 10; (at == 10 || at < c.width) && n < kMaxGridLines; at += 10, ++n) {
            cairo_rectangle(cr, column(c.depth * s), row(at * s), c.depth * s, 1);
            cairo_fill(cr);
        }
    }

    // The placer and lists still hold the previous container; stale stack entries would give this
    // one's units false texts about what lies below.
    FPlacer.Begin(W, H);
    FUnits.clear();
    FLines.clear();
    StackList.clear();
    // Defaults for a side with only one zone: with zone 1 ending at 300 and no zone 2 in a length
    // of 1200, the extent runs from 300 to 1200.
    double zone1End = 0, zone3End = 0, zone2Start = c.depth, zone4Start = c.depth;
    bool top = false, bottom = false;
    int64_t units = 0, cases = 0;
    for (const auto& bPtr : vd.loadedPackagesList) {
        const TXMLBlock& b = *bPtr;
        // The container's own blocks: its sequence number within its own stage.
        if (b.containerseqno != lc.seqno || b.stage != lc.stage) continue;
        // Skipped before the zones and totals are updated, so upper blocks affect neither in this
        // mode.
        if (LayerOneOnly && b.heightcoord > 0) continue;
        TRecordRef<TXMLProduct> productRef;
        // A block whose product is not found is still drawn, with a default-constructed product.
        const bool known = vd.lh->extractPackage(b.productid, productRef) && productRef;
        const TXMLProduct product = known ? *productRef : TXMLProduct{};
        // The comma puts both the extent and the flag under the condition. Zones 1 and 3 keep
        // their furthest end, 2 and 4 their nearest start; 1 and 2 belong to the upper edge, 3 and
        // 4 to the lower.
        if (b.zoneindex == 1) zone1End = std::max(zone1End, b.depthcoord + b.length), top = true;
        if (b.zoneindex == 3) zone3End = std::max(zone3End, b.depthcoord + b.length), bottom = true;
        if (b.zoneindex == 2) zone2Start = std::min(zone2Start, b.depthcoord), top = true;
        if (b.zoneindex == 4) zone4Start = std::min(zone4Start, b.depthcoord), bottom = true;
        // Guards the divisions below. It comes after the zone updates, so such a block still
        // stretches its zone.
        if (b.numdeep <= 0 || b.numwide <= 0 || b.numhigh <= 0) continue;
        // Widened before multiplying so that large counts do not overflow 32 bits.
        units += static_cast<int64_t>(b.numdeep) * b.numwide * b.numhigh;
        cases += RoundHalfEven(product.numitems * b.quantity);
        const std::string display = vd.lh->GetProductDisplayString(b.productid, "");
        const double ul = b.length / b.numdeep, uw = b.width / b.numwide;
        for (int32_t d = 0; d < b.numdeep; ++d)
            for (int32_t w = 0; w < b.numwide; ++w)
                for (int32_t h = 0; h < b.numhigh; ++h) {
                    const double x = b.depthcoord + d * ul, y = b.widthcoord + w * uw;
                    const double cx = x + ul / 2, cy = y + uw / 2;
                    const TStack* under = nullptr;
                    // Matches when the new unit's centre lies strictly within a remembered
                    // footprint: around centre 20 with half size 20, 35 matches and 40 does not.
                    // Height is not compared, so an earlier entry counts as below, and the oldest
                    // match wins.
                    for (const TStack& st : StackList)
                        if (std::fabs(st.centrex - cx) < st.sizex && std::fabs(st.centrey - cy) < st.sizey) {
                            under = &st;
                            break;
                        }
                    // Copied: the list may grow below.
                    const TStack found = under != nullptr ? *under : TStack{};
                    // Added after the search, or the unit would find itself. Further units of the
                    // same column then find this one.
                    if (!product.stackcode.empty())
                        StackList.push_back({b.productid, cx, cy, ul / 2, uw / 2, product.foundationheight, display});
                    // Mirrored, so the far end x + ul is the left edge: at scale 0.5 in a
                    // 640-pixel picture, a unit from 0 to 40 spans columns 600 to 620.
                    const double left = column((x + ul) * s), right = column(x * s), upper = row(y * s),
                                 lower = row((y + uw) * s);
                    Rgb(cr, 0xFFFFFF);
                    // The white fill hides the grid and any lower unit painted here before.
                    cairo_rectangle(cr, left, upper, right - left, lower - upper);
                    cairo_fill(cr);
                    // The border on the unit's outermost pixel rows and columns.
                    Rgb(cr, 0x000000);
                    cairo_rectangle(cr, left + 0.5, upper + 0.5, std::max(right - left - 1, 0.0),
                                    std::max(lower - upper - 1, 0.0));
                    cairo_stroke(cr);
                    // The stacking mark, 16 pixels inside the unit's far corner.
                    const double mx = left + 16, my = lower - 16;
                    // Clipped so the mark cannot spill over a neighbour when the unit is small;
                    // the restore lifts the clip again.
                    cairo_save(cr);
                    cairo_rectangle(cr, left, upper, right - left, lower - upper);
                    cairo_clip(cr);
                    Rgb(cr, 0xFF0000);
                    cairo_move_to(cr, mx, my - 5);
                    cairo_line_to(cr, mx + 5, my);
                    cairo_line_to(cr, mx, my + 5);
                    cairo_line_to(cr, mx - 5, my);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                    cairo_restore(cr);
                    // The unit and its mark as painted; its texts come after every unit, so that
                    // the units painted later (those above) cover none.
                    TUnitLabels u{FPlacer.AddRect({left, upper, right, lower}, "unit"), left, right, upper, lower,
                                  FLines.size(), 0};
                    FPlacer.AddRect({std::max(left, mx - 5), std::max(upper, my - 5), std::min(right, mx + 5),
                                     std::min(lower, my + 5)},
                                    "mark");
                    // Lines of one unit stay contiguous in FLines, starting at u.first, which is
                    // why u is created before the first call and stored after the last.
                    const auto line = [&](std::string text, double dy) {
                        FLines.push_back({std::move(text), dy});
                        ++u.lines;
                    };
                    line(b.productid, 0);
                    line("(" + display + ")", 13);
                    if (under != nullptr) {
                        line(found.id, 24);
                        line("(" + found.DisplayString + ")", 35);
                        // The height tested belongs to the unit below, while the layer count comes
                        // from this unit's product and block.
                        if (found.FoundationHeight > 0.1) {
                            // Appended: GCC 12 warns falsely on "(" + a temporary string.
                            std::string layers = "(";
                            layers += std::to_string(RoundHalfEven(product.numlayers * b.quantity));
                            layers += " layers)";
                            line(std::move(layers), 46);
                        }
                    }
                    FUnits.push_back(u);
                }
    }

    // Each line as wide as the unit leaves room, and only lines that fit its depth; the product id
    // a size smaller when it is wider than the unit.
    for (const TUnitLabels& u : FUnits) {
        // Reset for each unit, as the one before may have switched to the smaller size. The 8
        // pixels are a 4-pixel margin on either side.
        cairo_set_font_size(cr, Points(7));
        if (TextWidth(cr, FLines[u.first].text) > u.right - u.left - 8) cairo_set_font_size(cr, Points(6));
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        const double tx = u.right - 4, ty = u.upper + 2, h = fe.ascent + fe.descent;
        const TPixelPoint face[4] = {{u.left + 3, u.upper}, {u.right - 3, u.upper}, {u.right - 3, u.lower}, {u.left + 3, u.lower}};
        for (std::size_t i = u.first; i < u.first + u.lines; ++i) {
            const double y0 = ty + FLines[i].dy;
            // With a text height of 11 in a unit 30 pixels deep, lines starting at 2 and 15 fit,
            // but one at 26 would end at 37 and is left out.
            if (y0 + h > u.lower) continue;
            cairo_text_extents_t whole, e;
            cairo_text_extents(cr, FLines[i].text.c_str(), &whole);
            // Right-aligned at the unit's near end, or at the end of what shows of it there.
            const TLabelRoom room = FPlacer.Room(face, 4, y0, y0 + h, tx, TLabelAnchor::Right, u.solid, 1, whole.width);
            const std::string_view shown = FPlacer.Place(cr, FLines[i].text, "unit", u.solid, room.width, h, y0, y0 + h,
                                                         room.x, TLabelAnchor::Right, true, e, &whole);
            if (shown.empty()) continue;
            // On a white box of the text's size.
            Rgb(cr, 0xFFFFFF);
            cairo_rectangle(cr, room.x - e.width, y0, e.width, h);
            cairo_fill(cr);
            Rgb(cr, 0x000000);
            // Taking off the bearing makes the ink, not the pen origin, start at the box's left
            // edge.
            cairo_move_to(cr, room.x - e.width - e.x_bearing, y0 + fe.ascent);
            cairo_show_text(cr, std::string(shown).c_str());
        }
    }

    // The overlays: whole or left out, never over a unit's text.
    const auto overlay = [&](const std::string& text, const char* kind, double x, double baseline, TLabelAnchor anchor,
                             bool shorten) {
        // Turns the baseline into the vertical band the placer needs, using the font size set by
        // the caller.
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        const double y0 = baseline - fe.ascent, y1 = baseline + fe.descent;
        const double room = FPlacer.Room(nullptr, 0, y0, y1, x, anchor, FPlacer.SolidCount(), 1).width;
        cairo_text_extents_t e;
        const std::string_view shown =
            FPlacer.Place(cr, text, kind, -1, room, y1 - y0, y0, y1, x, anchor, shorten, e);
        if (shown.empty()) return;
        // Finds the left ink edge from the anchor: text 40 wide centred on 300 starts at 280.
        const double left = anchor == TLabelAnchor::Left ? x : anchor == TLabelAnchor::Right ? x - e.width : x - e.width / 2;
        cairo_move_to(cr, left - e.x_bearing, baseline);
        cairo_show_text(cr, std::string(shown).c_str());
    };
    cairo_set_font_size(cr, Points(7));
    Rgb(cr, 0xFF0000);
    if (top) {
        // The larger coordinate is the left end because length is mirrored. The absolute value
        // also covers overlapping zones: an end at 700 and a start at 650 show 50. The label gives
        // job units, the bar pixels.
        cairo_rectangle(cr, column(std::max(zone1End, zone2Start) * s), row(0), std::fabs(zone1End - zone2Start) * s, 1);
        cairo_fill(cr);
        overlay(FormatGeneral(std::fabs(zone1End - zone2Start)), "zone", X((zone1End + zone2Start) / 2 * s), row(0) - 12,
                TLabelAnchor::Centre, false);
    }
    if (bottom) {
        cairo_rectangle(cr, column(std::max(zone3End, zone4Start) * s), row(c.width * s),
                        std::fabs(zone3End - zone4Start) * s, 1);
        cairo_fill(cr);
        overlay(FormatGeneral(std::fabs(zone3End - zone4Start)), "zone", X((zone3End + zone4Start) / 2 * s),
                row(c.width * s) + 5 + Points(7), TLabelAnchor::Centre, false);
    }

    cairo_set_font_size(cr, Points(8));
    Rgb(cr, 0x000000);
    // Stored before placing, so the accessors return the full text even if the picture shows a
    // shortened one.
    FFooter = (LayerOneOnly ? "Pallet #" : "Container #") + lc.containerid + "    " + lc.loadid;
    overlay(FFooter, "footer", 20, H - 28, TLabelAnchor::Left, true);
    FCounts = std::to_string(units) + " Units    " + std::to_string(cases) + " Cases";
    overlay(FCounts, "footer", 20, H - 14, TLabelAnchor::Left, true);
    // A cairo context keeps its first error and ignores later drawing, so one check at the end
    // covers the calls on it and stops Save before it writes the file.
    const cairo_status_t st = cairo_status(cr);
    if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("Top view: ") + cairo_status_to_string(st));
    // Completes pending drawing so the pixels can be read directly from the surface.
    cairo_surface_flush(bmp);
}

}  // namespace trv
