// The top view by its pixels, files and footer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx_fixture.hpp"
#include "graphics/top_view.hpp"
#include "image_read.hpp"

namespace trv::test {
namespace {

// Colour of one pixel as 0xRRGGBB. The flush makes sure that pending drawing has reached memory;
// rows are found through the stride, as cairo may pad them, and the top byte is masked off because
// it holds no colour.
uint32_t PixelOf(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
    return v & 0xFFFFFF;
}

// The 12 x 2.5 container on 800 x 600: 63.3 pixels per unit, one grid line across at length 10
// (column 780 - 633.3), the one along the length at width 10 below the picture.
TEST(TopView, ScalesTheContainerAndDrawsTheGridAndUnits) {
    TGfxEnv env;
    TGfxEnv::Container("C1", 12, 2.5, 3);
    TGfxEnv::Product("P", 2, 1, 1);
    env.Loaded(1, 1, "C1", 2);
    // One unit across and two high, each 2 x 1 x 1. Seen from above they cover each other, so only
    // the stacking mark and the count of 2 show that there are two.
    env.Block(1, 1, "P", 1, 1, 2, 2, 1, 1, 0, 0, 0);
    TTopView tv(800, 600);
    tv.Save(*env.vd, env.Base(), "", false);
    // The length decides the scale: 800 pixels less 20 at either side leave 760 for 12 units.
    EXPECT_NEAR(tv.Scale(), 760.0 / 12, 1e-9);
    cairo_surface_t* s = tv.Picture();
    // The front of the container is at the right, so lengths count leftwards from column 780: 780
    // - 633.3 = 146.7, which lands on column 147 and leaves 146 white.
    EXPECT_EQ(PixelOf(s, 147, 120), 0x0F0F0Fu) << "grid line across at length 10";
    EXPECT_EQ(PixelOf(s, 146, 120), 0xFFFFFFu);
    EXPECT_EQ(PixelOf(s, 20, 120), 0x000000u) << "the outline's far end";
    EXPECT_EQ(PixelOf(s, 400, 20), 0xFFFFFFu) << "above the outline";
    // The unit 2 x 1 at the front: from column 780 - 126.7 to 780, rows 40 to 103.
    EXPECT_EQ(PixelOf(s, 653, 70), 0x000000u) << "the unit's far edge";
    EXPECT_EQ(PixelOf(s, 700, 70), 0xFFFFFFu) << "inside the unit";
    // The far corner of the unit is at column 653 and row 103; 16 pixels inwards give 653 + 16 =
    // 669 and 103 - 16 = 87.
    EXPECT_EQ(PixelOf(s, 669, 87), 0xFF0000u) << "the stacking mark 16 pixels inside the far corner";
    EXPECT_EQ(tv.FooterText(), "Container #C1    L1");
    EXPECT_EQ(tv.CountsText(), "2 Units    2 Cases");
    const TImage j = ReadJpeg(env.folders.Path("img/J1_SOL_plan_001.jpg"));
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(j.width, 800);
    EXPECT_EQ(j.height, 600);
    EXPECT_EQ(j.components, 3);
}

TEST(TopView, LayerOneOnlyLeavesOutUpperBlocksAndTheGrid) {
    TGfxEnv env;
    TGfxEnv::Container("C1", 12, 2.5, 3);
    TGfxEnv::Product("P", 2, 1, 1);
    env.Loaded(1, 1, "C1", 2);
    env.Block(1, 1, "P", 1, 1, 1, 2, 1, 1, 0, 0, 0);
    env.Block(1, 1, "P", 1, 1, 1, 2, 1, 1, 4, 0, 1);  // above the floor, 4 to 6 along the length
    TTopView tv(800, 600);
    // The last argument selects the floor layer only. It also changes the footer from "Container"
    // to "Pallet" and keeps the upper block out of the counts.
    tv.Save(*env.vd, env.Base(), "", true);
    cairo_surface_t* s = tv.Picture();
    EXPECT_EQ(PixelOf(s, 147, 120), 0xFFFFFFu) << "no grid";
    EXPECT_EQ(PixelOf(s, 653, 70), 0x000000u) << "the floor block";
    // The upper block would end at length 6, and 6 * 63.3 = 380 puts its far edge on column 400.
    // Row 70 lies within its width, so a drawn edge could not be missed.
    EXPECT_EQ(PixelOf(s, 400, 70), 0xFFFFFFu) << "no edge of the upper block (at column 780 - 380)";
    EXPECT_EQ(tv.FooterText(), "Pallet #C1    L1");
    EXPECT_EQ(tv.CountsText(), "1 Units    1 Cases");
}

TEST(TopView, FilesPerContainerSkippingThoseThatCannotBeScaled) {
    struct TCase {
        const char* what;
        std::string ini, features, id;
        std::vector<std::string> files;
    };
    // The number in a file name is the container's place in the job, skipped ones included: FLAT
    // is 1 and MISSING is 4, so the two that can be drawn keep 002 and 003.
    const TCase cases[] = {
        {"jpeg numbered by position", "", "", "C1", {"J1_SOL_plan_002.jpg", "J1_SOL_plan_003.jpg"}},
        {"bmp8", "Format=bmp8\n", "", "C1", {"J1_SOL_plan_002.bmp", "J1_SOL_plan_003.bmp"}},
        {"007 renames the jpeg", "", "007", "C1", {"C1_plan_002.jpg", "C1_plan_003.jpg"}},
        {"007 keeps a path id in the folder", "", "007", "../C1", {"file_plan_002.jpg", "file_plan_003.jpg"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TGfxEnv env(c.ini, c.features);
        TGfxEnv::Container("FLAT", 12, 0, 3);
        TGfxEnv::Container(c.id, 12, 2.5, 3);
        TGfxEnv::Product("P", 2, 1, 1);
        env.Loaded(1, 1, "FLAT");
        env.Loaded(1, 2, c.id);
        env.Loaded(2, 1, c.id);
        env.Loaded(2, 2, "MISSING");
        env.Block(1, 2, "P", 1, 1, 1, 2, 1, 1);
        // Three units here against one in the container before. The expected 3 shows that the
        // counts start afresh for each picture and are not added up to 4.
        env.Block(2, 1, "P", 3, 1, 1, 2, 1, 1);
        TTopView tv(320, 240);
        tv.Save(*env.vd, env.Base(), "", false);
        EXPECT_EQ(env.Files(), c.files);
        // Matters most for the id "../C1", which would lead out of the image folder if it were
        // used as a path.
        EXPECT_TRUE(env.FilesOutsideImages().empty());
        EXPECT_EQ(tv.CountsText(), "3 Units    3 Cases") << "the stage-2 container's own blocks";
        TLines lines(env.log);
        EXPECT_TRUE(lines.Has("Top view: container FLAT has no length or width: no plan 001"));
        EXPECT_TRUE(lines.Has("Top view: container MISSING is not in the master data: no plan 004"));
    }
}

TEST(TopView, UnwritableFolderThrows) {
    TGfxEnv env;
    // The container can be scaled, so Save gets as far as writing the file; one that is skipped
    // would not reach the failing step.
    TGfxEnv::Container("C1", 12, 2.5, 3);
    env.Loaded(1, 1, "C1");
    TTopView tv(100, 100);
    EXPECT_THROW(tv.Save(*env.vd, env.folders.Path("nowhere/x/J1"), "", false), std::runtime_error);
}

}  // namespace
}  // namespace trv::test
