// The one label rule in every picture: the placer's room (faces, solids painted later, kept areas,
// texts placed), and what the 3-D engine, the top view and the truck drawing place, read as boxes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gfx_fixture.hpp"
#include "graphics/brenn_reports.hpp"
#include "graphics/cairo_rendix.hpp"
#include "graphics/font_cleanup.hpp"
#include "graphics/top_view.hpp"
#include "label_layout_check.hpp"

namespace trv::test {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

// A cairo context in the labels' font for measuring.
struct TFont {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit TFont(double size) {
        EnsureFontCleanupAtExit();
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
        cr = cairo_create(surface);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
    }
    ~TFont() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    double Width(const std::string& text) const {
        cairo_text_extents_t e;
        cairo_text_extents(cr, text.c_str(), &e);
        return e.width;
    }
};

enum class TOutcome { Whole, Shortened, LeftOut };

// A 200 x 100 picture; the face is solid 0, [10, 190] x [10, 90]; the label "CARTON-40" (about 55
// pixels at 9 points) is centred at (100, 50) in the rows [44, 56] unless a case says otherwise.
TEST(LabelPlacer, WholeShortenedOrLeftOutAndNeverCovered) {
    TFont font(9);
    const std::string label = "CARTON-40";
    struct TCase {
        const char* what;
        std::function<void(TLabelPlacer&)> scene;  // after the face
        double faceRight = 190;
        double want = 0;                             // > 0: may slide to a wider gap
        TLabelAnchor anchor = TLabelAnchor::Centre;
        double x = 100;
        double top = 44, bottom = 56;
        TOutcome outcome = TOutcome::Whole;
        double shownLeft = -1;                       // >= 0: where the shown text must start (±1)
    };
    const TCase cases[] = {
        {"alone on its face: whole", [](TLabelPlacer&) {}},
        {"a narrow face: shortened", [](TLabelPlacer&) {}, 50, 0, TLabelAnchor::Centre, 30, 44, 56, TOutcome::Shortened},
        {"a face narrower than three characters and the ellipsis: left out", [](TLabelPlacer&) {}, 28, 0,
         TLabelAnchor::Centre, 19, 44, 56, TOutcome::LeftOut},
        {"rows below the face: left out", [](TLabelPlacer&) {}, 190, 0, TLabelAnchor::Centre, 100, 85, 97,
         TOutcome::LeftOut},
        {"a solid painted later over the middle: left out where it stands",
         [](TLabelPlacer& p) { p.AddRect({90, 0, 110, 100}, "unit"); }, 190, 0, TLabelAnchor::Centre, 100, 44, 56,
         TOutcome::LeftOut},
        {"... slid to the wider free side when the label wants room",
         [](TLabelPlacer& p) { p.AddRect({60, 0, 110, 100}, "unit"); }, 190, 1000, TLabelAnchor::Centre, 100, 44, 56,
         TOutcome::Whole},
        {"a solid painted later beside: the label keeps clear of it",
         [](TLabelPlacer& p) { p.AddRect({120, 0, 190, 100}, "unit"); }, 190, 0, TLabelAnchor::Centre, 100, 44, 56,
         TOutcome::Shortened},
        {"a solid painted later outside the rows covers nothing",
         [](TLabelPlacer& p) { p.AddRect({0, 60, 200, 100}, "unit"); }},
        {"a kept area (legend) over the middle: left out",
         [](TLabelPlacer& p) { p.Reserve({95, 40, 105, 60}, "legend"); }, 190, 0, TLabelAnchor::Centre, 100, 44, 56,
         TOutcome::LeftOut},
        {"a text placed before keeps its place",
         [](TLabelPlacer& p) { p.Record("X", "X", "ruler", -1, {70, 45, 80, 55}); }, 190, 0, TLabelAnchor::Centre, 100,
         44, 56, TOutcome::Shortened},
        {"right-aligned, a later solid on the left: shortened from the right end",
         [](TLabelPlacer& p) { p.AddRect({0, 0, 150, 100}, "unit"); }, 190, 0, TLabelAnchor::Right, 186, 44, 56,
         TOutcome::Shortened},
        {"left-aligned, its end at the face: whole", [](TLabelPlacer&) {}, 190, 0, TLabelAnchor::Left, 14, 44, 56,
         TOutcome::Whole, 14},
        {"right-aligned, its end covered: moved to the end of what shows",
         [](TLabelPlacer& p) { p.AddRect({150, 0, 200, 100}, "unit"); }, 190, 1000, TLabelAnchor::Right, 186, 44, 56,
         TOutcome::Whole},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TLabelPlacer p;
        p.Begin(200, 100);
        const int32_t face = p.AddRect({10, 10, c.faceRight, 90}, "unit");
        c.scene(p);
        const TPixelPoint corners[4] = {{10, 10}, {c.faceRight, 10}, {c.faceRight, 90}, {10, 90}};
        const TLabelRoom room = p.Room(corners, 4, c.top, c.bottom, c.x, c.anchor, face, 1, c.want);
        cairo_text_extents_t e;
        const std::string shown(p.Place(font.cr, label, "unit", face, room.width, c.bottom - c.top, c.top, c.bottom,
                                        room.x, c.anchor, true, e));
        switch (c.outcome) {
            case TOutcome::Whole: EXPECT_EQ(shown, label); break;
            case TOutcome::LeftOut: EXPECT_EQ(shown, ""); break;
            case TOutcome::Shortened:
                ASSERT_GT(shown.size(), kEllipsis.size());
                EXPECT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis);
                break;
        }
        if (c.shownLeft >= 0) {
            EXPECT_NEAR(p.Texts().back().box.x0, c.shownLeft, 1);
        }
        EXPECT_EQ(LabelRuleBreaks(LayoutOf(p)), std::vector<std::string>{});
    }
}

// A solid painted before the labelled one lies under its label; a later one over it. The same
// solids in the other order swap which label may stand.
TEST(LabelPlacer, OnlySolidsPaintedLaterCover) {
    TFont font(9);
    for (const bool labelledFirst : {true, false}) {
        SCOPED_TRACE(labelledFirst ? "labelled solid painted first" : "labelled solid painted last");
        TLabelPlacer p;
        p.Begin(200, 100);
        const TPixelBox big{10, 10, 190, 90}, small{80, 30, 120, 70};
        const int32_t a = p.AddRect(labelledFirst ? big : small, "unit");
        const int32_t b = p.AddRect(labelledFirst ? small : big, "unit");
        const int32_t owner = labelledFirst ? a : b;
        const TPixelPoint corners[4] = {{10, 10}, {190, 10}, {190, 90}, {10, 90}};
        const TLabelRoom room = p.Room(corners, 4, 44, 56, 100, TLabelAnchor::Centre, owner, 1);
        EXPECT_EQ(room.width > 0, !labelledFirst);
    }
}

// A scene with what pictures meet: units stacked half over those below, narrow units with long
// ids, a flat wide one, a cylinder, a sofa, a lost space; drawn in every view of the renderer and
// of the reports, at the view-image size and a report picture's size.
TEST(PictureLabels, EveryViewKeepsTheRule) {
    TCairoRendix e;
    e.Initialize(640, 480);
    e.SetMagnification(0.85);
    e.SetLabelSize(7);
    e.SetLabelsVisible(true);
    e.SetLegendVisible(true);
    e.SetDisplaySwitch(true);
    const auto scene = [&] {
        e.ClearScene();
        e.AddContainer("TRUCK", 1000, 500, 400);
        for (int i = 0; i < 8; ++i) {
            e.AddBox("CARTON-40-LONG-" + std::to_string(i), 100, 240, 120, i * 100.0, 0, 0, 1, 0x3080C0 + i * 0x101010,
                     true, true);
            // Half over the unit below and half over its neighbour.
            if (i < 7)
                e.AddBox("PALLET-EU", 100, 240, 80, i * 100.0 + 50, 0, 120, 1, 0x40C040, true, true);
        }
        e.AddBox("WIDE-FLAT", 600, 200, 30, 0, 260, 0, 1, 0xC0C040, true, true);
        e.AddBox("X-A", 60, 60, 60, 620, 260, 0, 1, 0x2020C0, true, true);
        e.AddCylinder("DRUM", 80, 80, 150, 700, 300, 0, 0, 0x808000);
        e.AddSofa("SOFA", 150, 90, 100, 50, 20, 820, 300, 0, 0, 0, 0x8040C0);
        e.AddLostSpace(0, 100, 100, 100, 900, 0, 0);
    };
    struct TView {
        int32_t first, second, third;
    };
    const TView views[] = {{300, 0, 135}, {300, 0, 225}, {300, 0, 315}, {300, 0, 45},
                           {0, 0, 180},   {270, 0, 0},   {270, 0, 180}};
    int shown = 0, shortened = 0, leftOut = 0;
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{400, 280}})
        for (const TView& v : views) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(v.first) + "," +
                         std::to_string(v.third));
            scene();
            e.SetImageSize(w, h);
            e.SetViewAngles(v.first, v.second, v.third);
            e.SetViewFlag(!(v.first == 0 && v.third == 180));
            e.DrawScene(true, true, 0, 99999);
            const TTracePicture p = LayoutOf(e.Layout());
            EXPECT_EQ(LabelRuleBreaks(p), std::vector<std::string>{});
            // Every labelled element's label was placed or left out by the rule: 8 + 7 + 4 of them.
            EXPECT_EQ(p.Count("unit"), 19);
            for (const TTraceText& t : p.texts) {
                if (t.kind != "unit") continue;
                if (t.shown.empty()) ++leftOut;
                else if (t.shown == t.whole) ++shown;
                else ++shortened;
            }
            EXPECT_FALSE(p.Shown("legend").empty());
            // The rulers keep most of their numbers: none is under its own tick.
            EXPECT_GE(2 * p.Shown("ruler").size(), static_cast<std::size_t>(p.Count("ruler")));
            EXPECT_GE(p.Shown("ruler").size(), 2u);
        }
    // The scene asks for all three outcomes.
    EXPECT_GT(shown, 0);
    EXPECT_GT(shortened, 0);
    EXPECT_GT(leftOut, 0);
}

// A pallet seen from above fills the picture's width: the legend takes a corner away from the
// rulers, which keep their end numbers.
TEST(PictureLabels, TheLegendKeepsClearOfTheRulers) {
    TCairoRendix e;
    e.Initialize(640, 480);
    e.SetMagnification(0.85);
    e.SetLabelsVisible(true);
    e.SetLegendVisible(true);
    e.SetDisplaySwitch(true);
    e.ClearScene();
    e.SetViewAngles(0, 0, 180);
    e.AddContainerWithBase("EURO", 120, 80, 150, 15, 6);
    e.AddBox("BOX-A", 120, 60, 100, 0, 0, 0, 1, 0x8080E0, true, true);
    e.AddBox("BOX-C", 120, 20, 15, 0, 60, 0, 1, 0x802080, true, true);
    e.AddBox("BOX-D", 100, 20, 25, 0, 60, 15, 1, 0xE0E020, true, true);
    e.DrawScene(true, true, 3, 99999);
    const TTracePicture p = LayoutOf(e.Layout());
    EXPECT_EQ(LabelRuleBreaks(p), std::vector<std::string>{});
    const std::vector<std::string> rulers = p.Shown("ruler");
    for (const char* end : {"0", "120", "80"}) EXPECT_THAT(rulers, ::testing::Contains(std::string(end)));
    EXPECT_EQ(p.Shown("legend"), (std::vector<std::string>{"BOX-A", "BOX-C", "BOX-D"}));
    // BOX-C shows only beside BOX-D: its label moves there rather than under BOX-D.
    const std::vector<std::string> units = p.Shown("unit");
    EXPECT_THAT(units, ::testing::Contains(std::string("BOX-C")));
}

// The top view: a second layer half over the first; every unit's lines stay on what shows of it.
TEST(PictureLabels, TopViewKeepsTheRule) {
    TGfxEnv env;
    TGfxEnv::Container("C1", 400, 100, 200);
    TGfxEnv::Product("CARTON-40-LONG", 50, 50, 50);
    env.Loaded(1, 1, "C1");
    env.Block(1, 1, "CARTON-40-LONG", 8, 2, 1, 50, 50, 50, 0);
    env.Block(1, 1, "CARTON-40-LONG", 6, 2, 1, 50, 50, 50, 25, 0, 50);
    TTopView view(800, 600);
    view.Save(*env.vd, env.Base(), "", false);
    const TTracePicture p = LayoutOf(view.Layout());
    EXPECT_EQ(LabelRuleBreaks(p), std::vector<std::string>{});
    int covered = 0, shownOnFirstLayer = 0;
    for (const TTraceText& t : p.texts) {
        if (t.kind != "unit" || t.whole != "CARTON-40-LONG") continue;
        const bool firstLayer = t.owner < 2 * 16;  // each unit and its mark
        if (firstLayer && t.shown.empty()) ++covered;
        if (firstLayer && !t.shown.empty()) ++shownOnFirstLayer;
    }
    EXPECT_GT(covered, 0) << "units under the second layer";
    EXPECT_GT(shownOnFirstLayer, 0) << "the end units the second layer leaves free";
    EXPECT_EQ(p.Shown("footer").size(), 2u);
}

// The truck drawing of the load diagram: pallets narrower than their position texts.
TEST(PictureLabels, TruckDrawingPositionsStayInTheirPallets) {
    std::vector<TTracePicture> pictures;
    SetLabelTraceSink([&](std::string_view target, const TLabelPlacer& layout) {
        pictures.push_back(LayoutOf(layout, std::string(target)));
    });
    std::array<std::string, brenn::kEntries> positions;
    positions[1] = "BAY-POSITION-1";
    positions[2] = "B2";
    positions[3] = "BAY-POSITION-3";
    // depth, width, height, length, block width, block height, id
    const std::vector<brenn::TTruckBlock> blocks = {
        {0, 0, 0, 80, 40, 60, 1}, {80, 0, 0, 48, 40, 60, 2}, {128, 0, 0, 240, 40, 60, 3}};
    brenn::DrawTruck("Trailer", 110, blocks, positions, 400, 120);
    SetLabelTraceSink({});
    ASSERT_EQ(pictures.size(), 2u);
    std::vector<std::string> shown;
    for (const TTracePicture& p : pictures) {
        EXPECT_EQ(LabelRuleBreaks(p), std::vector<std::string>{}) << p.target;
        for (const std::string& s : p.Shown("position")) shown.push_back(s);
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].substr(shown[0].size() - kEllipsis.size()), kEllipsis);  // shortened to its pallet
    EXPECT_EQ(shown[1], "B2");
    EXPECT_EQ(shown[2], "BAY-POSITION-3");
}

}  // namespace
}  // namespace trv::test
