// Our picture engine by its pixels: where the projection puts things, the colours of faces, the
// three file forms, and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/cairo_rendix.hpp"
#include "graphics/font_cleanup.hpp"
#include "graphics/image_writers.hpp"
#include "graphics/label_fit.hpp"
#include "image_read.hpp"
#include "model/io_fixture.hpp"

namespace trv::test {
namespace {

// Scene colours and picture colours have opposite byte order: this value comes back from
// TImage::Rgb as 0xFF0000.
constexpr TColour kRed = 0x0000FF;  // red in the lowest byte

// Pixel n covers the range from n up to n + 1, so 127.9 belongs to pixel 127. Flooring keeps that
// true below zero as well, where a plain cast would turn -0.5 into pixel 0.
int Px(double v) { return static_cast<int>(std::floor(v)); }

// A 1000 x 500 x 400 container with a red 200 x 100 x 100 box at (100, 50, 0), seen from the top.
struct TTopScene {
    TCairoRendix engine;
    double cx = 0, cy = 0;  // the box's projected top-face centre
    // Builds the scene in the order the engine is used throughout these tests: size and
    // magnification, an empty scene, the angles, the outline, the elements, then the drawing. The
    // projection is asked for last, so cx and cy belong to the picture just drawn.
    TTopScene() {
        engine.Initialize(640, 480);
        engine.SetMagnification(0.85);
        engine.ClearScene();
        engine.SetViewAngles(0, 0, 180);
        engine.AddContainer("C", 1000, 500, 400);
        engine.AddBox("A", 200, 100, 100, 100, 50, 0, 1, kRed, true, true);
        // Labels and legend are off so that the pixel sampled at the centre of the top face shows
        // the face and not a letter.
        engine.SetLabelsVisible(false);
        engine.SetDisplaySwitch(true);
        engine.SetLegendVisible(false);
        engine.DrawScene(false, true, 1, 99999);
        // The centre follows from the box: 100 + 200 / 2 = 200 along the length, 50 + 100 / 2 =
        // 100 along the width, and the top at height 100.
        engine.ProjectToPixel(200, 100, 100, cx, cy);
    }
};

TEST(CairoRendix, TopViewPutsLengthZeroRightAndWidthZeroTopWithTheTopFaceInItsOwnColour) {
    TTopScene s;
    // The box lies near length 0 and width 0: right half, upper half.
    EXPECT_GT(s.cx, 320);
    // Pixel rows count downwards from the top edge, so a smaller y is higher in the picture.
    EXPECT_LT(s.cy, 240);
    double x0, y0, x1, y1;
    s.engine.ProjectToPixel(0, 0, 0, x0, y0);
    s.engine.ProjectToPixel(1000, 500, 0, x1, y1);
    EXPECT_GT(x0, x1) << "length grows to the left";
    EXPECT_LT(y0, y1) << "width grows downwards";
    // The outline fills the picture's width times the magnification: 1000 units over 0.85 * 640.
    EXPECT_NEAR(x0 - x1, 0.85 * 640, 1e-6);

    TServerFolders f;
    const std::string bmp = f.Path("img/top.bmp"), jpg = f.Path("img/top.jpg");
    s.engine.SaveBitmap(bmp, false, false);
    s.engine.SaveJpeg(jpg, false, false);
    const TImage b = ReadBmp(bmp), j = ReadJpeg(jpg);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(b.width, 640);
    EXPECT_EQ(b.height, 480);
    EXPECT_EQ(b.bits, 24);
    // A bitmap stores its pixels without loss, so colours are compared exactly. The JPEG checks
    // below allow a deviation of 10 because its compression changes values slightly.
    EXPECT_EQ(b.Rgb(Px(s.cx), Px(s.cy)), 0xFF0000u);
    EXPECT_EQ(b.Rgb(0, 0), 0xFFFFFFu) << "the corner is background";
    EXPECT_EQ(b.Rgb(639, 479), 0xFFFFFFu);
    int r, g, bl;
    j.At(Px(s.cx), Px(s.cy), r, g, bl);
    EXPECT_NEAR(r, 255, 10);
    EXPECT_NEAR(g, 0, 10);
    EXPECT_NEAR(bl, 0, 10);
    j.At(0, 0, r, g, bl);
    // If the darkest of the three channels reaches 245, the other two do as well, so one
    // comparison shows the corner is nearly white.
    EXPECT_GE(std::min({r, g, bl}), 245);
}

// The last argument of both save calls selects grey. The JPEG then holds a single component, while
// the bitmap repeats the same value in red, green and blue. Both are measured against GreyOf for
// pure red, with a tolerance only for the JPEG.
TEST(CairoRendix, GreyJpegHasOneChannelAndGreyBitmapHasEqualChannels) {
    TTopScene s;
    TServerFolders f;
    s.engine.SaveJpeg(f.Path("img/grey.jpg"), false, true);
    const TImage j = ReadJpeg(f.Path("img/grey.jpg"));
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(j.components, 1);
    int r, g, b;
    j.At(Px(s.cx), Px(s.cy), r, g, b);
    EXPECT_NEAR(r, GreyOf(255, 0, 0), 10);

    s.engine.SaveBitmap(f.Path("img/grey.bmp"), false, true);
    const TImage bmp = ReadBmp(f.Path("img/grey.bmp"));
    ASSERT_TRUE(bmp.ok());
    bmp.At(Px(s.cx), Px(s.cy), r, g, b);
    EXPECT_EQ(r, GreyOf(255, 0, 0));
    EXPECT_EQ(g, r);
    EXPECT_EQ(b, r);
}

TEST(CairoRendix, Bitmap8HasTheFixedPaletteAndItsSize) {
    TTopScene s;
    s.engine.SetImageSize(101, 37);  // rows padded to 104 bytes
    // The elements stay in the scene when the size changes, so they are not added again; only the
    // picture has to be drawn anew.
    s.engine.DrawScene(false, false, 1, 99999);
    TServerFolders f;
    s.engine.SaveBitmap8(f.Path("img/p.bmp"));
    const TImage b = ReadBmp(f.Path("img/p.bmp"));
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.bits, 8);
    EXPECT_EQ(b.paletteEntries, 256);
    // File header 14, info header 40, 256 palette entries of 4 bytes, and 37 rows of 104 bytes
    // make 4926 bytes. A row of 101 one-byte pixels is padded to 104 because bitmap rows end on a
    // multiple of four.
    EXPECT_EQ(b.fileSize, 14u + 40u + 1024u + 104u * 37u);
    // This has to stop the test on failure, because the loop after it indexes all 256 entries.
    ASSERT_EQ(b.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(b.palette[std::size_t(i)], Palette8Colour(i)) << i;
    double cx, cy;
    // The centre is projected again because s.cx and s.cy were computed for the 640 x 480 picture
    // and do not fit one of 101 x 37.
    s.engine.ProjectToPixel(200, 100, 100, cx, cy);
    EXPECT_EQ(b.Rgb(Px(cx), Px(cy)), 0xFF0000u);
    EXPECT_EQ(b.Rgb(0, 0), 0xFFFFFFu);
    // Pure colours and greys are in the palette exactly.
    for (const uint32_t c : {0x000000u, 0xFFFFFFu, 0x00FF00u, 0x0000FFu, 0x333333u})
        EXPECT_EQ(Palette8Colour(Palette8Index(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c))), c);
    // A mid grey takes a grey entry, not a tinted cube colour.
    const uint32_t grey = Palette8Colour(Palette8Index(127, 127, 127));
    // Compares the red byte with the blue one; in a tinted entry such as 0x806680 they would be
    // equal too, so the next check also pins the level to between 123 and 131.
    EXPECT_EQ(grey >> 16, grey & 0xFF);
    EXPECT_NEAR(double(grey & 0xFF), 127, 4);
}

// Every kind of element is drawn where it stands, in the default view.
TEST(CairoRendix, EveryElementKindIsDrawnAtItsPlace) {
    // One row per element kind. The add function runs after the container outline is in place, and
    // the point is given in scene units and projected only after drawing.
    struct TCase {
        const char* name;
        std::function<void(TCairoRendix&)> add;
        double x, y, z;  // a point on the element's top
    };
    // Blue sits in the high byte of a scene colour, and is read back from the surface as 0x0000FF.
    const TColour blue = 0xFF0000;
    // Each point is worked out from the sizes and the position. The box starts at (100, 100, 0)
    // and measures 300 x 200 x 100, giving (250, 200, 100). The lying cylinder is 400 long and 200
    // thick, so its highest line runs at z 200 and its middle is at x 100 + 400 / 2 = 300. The
    // sofa is probed at z 80, the value passed right after its first three sizes.
    const TCase cases[] = {
        {"box", [&](TCairoRendix& e) { e.AddBox("B", 300, 200, 100, 100, 100, 0, 1, blue, true, true); }, 250, 200, 100},
        {"cylinder upright", [&](TCairoRendix& e) { e.AddCylinder("Y", 200, 200, 300, 100, 100, 0, 0, blue); }, 200, 200, 300},
        {"cylinder lying", [&](TCairoRendix& e) { e.AddCylinder("Y", 200, 200, 400, 100, 100, 0, 2, blue); }, 300, 200, 200},
        {"sofa", [&](TCairoRendix& e) { e.AddSofa("S", 200, 400, 200, 80, 60, 100, 100, 0, 0, 1, blue); }, 200, 200, 80},
        {"drawing element", [&](TCairoRendix& e) { e.AddDrawingElement("D", 300, 200, 100, 100, 100, 0, blue, true, true); }, 250, 200, 100},
        {"drawing box", [&](TCairoRendix& e) { e.AddDrawingBox("C", 300, 200, 100, 100, 100, 0, blue); }, 250, 200, 100},
    };
    for (const TCase& c : cases) {
        // A new engine for each row keeps one element's settings and drawing from hiding a failure
        // in the next.
        TCairoRendix e;
        e.Initialize(640, 480);
        e.SetMagnification(0.85);
        e.ClearScene();
        e.SetViewAngles(300, 0, 135);
        e.AddContainer("C", 1000, 500, 400);
        c.add(e);
        e.DrawScene(false, true, 1, 99999);
        double px, py;
        e.ProjectToPixel(c.x, c.y, c.z, px, py);
        const unsigned char* data = cairo_image_surface_get_data(e.Surface());
        const int stride = cairo_image_surface_get_stride(e.Surface());
        uint32_t v;
        // A pixel takes four bytes and a row takes stride bytes, which may be more than width * 4.
        // Copying the bytes avoids reading them through a cast pointer, and the mask below drops
        // the top byte, which carries no colour.
        std::memcpy(&v, data + Px(py) * stride + Px(px) * 4, 4);
        EXPECT_EQ(v & 0xFFFFFF, 0x0000FFu) << c.name << " top in its own colour";
    }
}

// A label fits its face whole, shortened at a character with "…", or not at all.
TEST(FitLabel, WholeShortenedOrLeftOut) {
    EnsureFontCleanupAtExit();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    // Measures with the same context and font that FitLabel receives. The limits in the table are
    // built from these measurements, so they follow the font that is actually in use instead of
    // fixed pixel numbers.
    const auto width = [cr](const std::string& text) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, text.c_str(), &e);
        return e.width;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    // The second label has eight characters of two bytes each, so a cut at an arbitrary byte could
    // split one.
    const std::string longId = "CARTON-40-LONG-NAME", umlauts = "\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96";
    const struct {
        std::string text;
        double maxWidth, maxHeight;
        std::string expected;  // "*": shortened, checked below
    } cases[] = {
        {"AB", 500, 50, "AB"},
        {longId, 500, 50, longId},
        {longId, width("CARTON") + width(ellipsis) + 1, 50, "*"},
        {umlauts, width("\xC3\x84\xC3\x96\xC3\x9C\xC3\x84") + width(ellipsis) + 1, 50, "*"},
        {longId, width("CA"), 50, ""},   // fewer than three characters would show
        {"ABCD", width("ABC"), 50, ""},  // three and the ellipsis are wider than the whole
        {longId, 500, 2, ""},            // lower than the text
        {"", 10, 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.maxWidth));
        const std::string shown = FitLabel(cr, c.text, c.maxWidth, c.maxHeight);
        if (c.expected != "*") {
            EXPECT_EQ(shown, c.expected);
            continue;
        }
        // Without this the subtraction in the next line could wrap around, since sizes are
        // unsigned.
        ASSERT_GT(shown.size(), ellipsis.size());
        const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
        EXPECT_EQ(shown.substr(kept.size()), ellipsis);
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(c.text.rfind(kept, 0), 0u) << "a start of the label";
        // In UTF-8 a byte whose top two bits are 10 continues a character. The first byte left out
        // must not be one: 0x84 gives 0x80 and would fail, 0xC3 gives 0xC0 and begins a new
        // character.
        EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
        EXPECT_LE(width(shown), c.maxWidth);
        // The longest that fits: one character more would not.
        std::size_t next = kept.size() + 1;
        while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80) ++next;
        // The loop above moves to the end of the next whole character. With 8 bytes of two-byte
        // characters kept, next starts at 9, which is a continuation byte, and ends at 10.
        EXPECT_GT(width(c.text.substr(0, next) + ellipsis), c.maxWidth);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Seen from the top, narrow units with long labels and gaps between them: every pixel the labels
// add lies on a unit, so no label runs into its neighbour's; a wide unit keeps its whole label.
TEST(CairoRendix, LabelsStayOnTheirUnits) {
    // The same scene is drawn without and with labels, and the two pictures are compared pixel by
    // pixel. Since nothing else differs between the two drawings, a changed pixel belongs to a
    // label.
    TCairoRendix e;
    e.Initialize(640, 480);
    e.SetMagnification(0.85);
    e.ClearScene();
    e.SetViewAngles(0, 0, 180);
    e.AddContainer("C", 1000, 500, 400);
    struct TRect {
        double x, y, l, w;
    };
    std::vector<TRect> units;
    // Nine units 80 long start every 100, so they cover 50 to 130, 150 to 230 and so on, with gaps
    // of 20 in which a label that is too long would show.
    for (int i = 0; i < 9; ++i) units.push_back({50.0 + i * 100, 20, 80, 200});
    units.push_back({100, 300, 600, 150});
    for (std::size_t i = 0; i < units.size(); ++i) {
        const TRect& u = units[i];
        e.AddBox(i + 1 < units.size() ? "CARTCARTON-40-" + std::to_string(i) : std::string("WIDE"), u.l, u.w, 100, u.x,
                 u.y, 0, 1, 0xC0C0C0, true, true);
    }
    e.SetDisplaySwitch(true);
    e.SetLegendVisible(false);
    // Returns a copy of the whole pixel buffer, because the second drawing must not replace the
    // picture it is compared with.
    const auto pixels = [&e](bool labels) {
        e.SetLabelsVisible(labels);
        e.DrawScene(labels, false, 1, 99999);
        // Cairo may hold back drawing operations; flushing completes them before the memory is
        // read directly.
        cairo_surface_flush(e.Surface());
        const unsigned char* data = cairo_image_surface_get_data(e.Surface());
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(e.Surface()) * 480);
    };
    // The two initialisers run from left to right, so the engine ends up holding the labelled
    // picture. The projection is the one used for both.
    const std::vector<unsigned char> bare = pixels(false), labelled = pixels(true);
    const int stride = cairo_image_surface_get_stride(e.Surface());
    std::vector<int> changedOn(units.size(), 0);
    int strays = 0;
    for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px) {
            // Only three of the four bytes are compared, as the fourth carries no colour.
            if (std::memcmp(&bare[py * stride + px * 4], &labelled[py * stride + px * 4], 3) == 0) continue;
            bool on = false;
            for (std::size_t i = 0; i < units.size() && !on; ++i) {
                double x0, y0, x1, y1;
                e.ProjectToPixel(units[i].x, units[i].y, 100, x0, y0);
                e.ProjectToPixel(units[i].x + units[i].l, units[i].y + units[i].w, 100, x1, y1);
                // Length grows to the left in this view, so x0 is greater than x1 and the corners
                // have to be sorted before the range test. The units do not overlap, so stopping
                // at the first hit counts a pixel for the right one.
                on = px >= std::min(x0, x1) && px <= std::max(x0, x1) && py >= std::min(y0, y1) && py <= std::max(y0, y1);
                if (on) ++changedOn[i];
            }
            if (!on) ++strays;
        }
    EXPECT_EQ(strays, 0) << "label pixels off their units";
    EXPECT_GT(changedOn.back(), 0) << "the wide unit's label is drawn";
    EXPECT_GT(changedOn.front(), 0) << "a narrow unit shows its label shortened";
}

TEST(CairoRendix, OutlinesOfEveryFormAndTheSwitchesDrawWithoutFailing) {
    TServerFolders f;
    TCairoRendix e;
    e.Initialize(320, 240);
    e.SetLabelSize(7);
    e.SetViewFlag(true);
    e.SetLegendVisible(true);
    e.SetLabelsVisible(true);
    // Each entry adds one kind of outline to an emptied scene. They run on a single engine, so the
    // settings made above apply to all of them.
    const std::function<void()> outlines[] = {
        [&] { e.AddContainerWithBase("P", 120, 80, 100, 15, 6); },
        [&] { e.AddCylinder("Tube", 300, 300, 1000, 0, 0, 0, 1, 0x00FF00); },
        [&] {
            // Vertices are numbered from 1 and must be set before AddProfiledContainer, which is
            // told to expect four. They describe a top that falls from 250 at width 0 to 220 at
            // width 500, below the container height of 260.
            e.SetProfileVertex(1, 0, 0, 250);
            e.SetProfileVertex(2, 1000, 0, 250);
            e.SetProfileVertex(3, 0, 500, 220);
            e.SetProfileVertex(4, 1000, 500, 220);
            e.AddProfiledContainer("R", 1000, 500, 260, false, false, 4);
        },
    };
    for (const auto& outline : outlines) {
        e.ClearScene();
        e.SetViewAngles(300, 0, 135);
        outline();
        e.AddLostSpace(0, 50, 50, 50, 0, 0, 0);
        e.AddBox("A", 40, 30, 20, 10, 10, 0, 1, kRed, true, true);
        e.DrawScene(true, true, 2, 99999);
        // Every round overwrites the same file and reads it back at once, so each outline is
        // judged by its own picture.
        e.SaveJpeg(f.Path("img/o.jpg"), false, false);
        EXPECT_TRUE(ReadJpeg(f.Path("img/o.jpg")).ok());
    }
    EXPECT_NE(e.GetEngineVersion().find("cairo"), std::string::npos);
    TReportImage::TSurface pic = e.GetPicture();
    EXPECT_EQ(cairo_image_surface_get_width(pic.get()), 320);
}

TEST(CairoRendix, FailuresThrowWithATextAndLeaveNoFile) {
    TServerFolders f;
    struct TCase {
        const char* what;
        std::function<void(TCairoRendix&)> call;
        // A part of the expected message; the rest of the wording may change without breaking the
        // test.
        const char* text;
    };
    const std::string missing = f.Path("no/such/folder/x.jpg");
    const TCase cases[] = {
        {"draw before a size", [](TCairoRendix& e) { e.DrawScene(false, false, 0, 99999); }, "no image size"},
        {"size 0", [](TCairoRendix& e) { e.SetImageSize(0, 10); }, "out of range"},
        {"magnification 0", [](TCairoRendix& e) { e.SetMagnification(0); }, "out of range"},
        {"NaN coordinate", [](TCairoRendix& e) { e.AddBox("A", 1, 1, 1, std::nan(""), 0, 0, 1, 0, true, true); },
         "not a finite number"},
        {"profile vertices missing", [](TCairoRendix& e) { e.AddProfiledContainer("R", 1, 1, 1, false, true, 4); },
         "vertices"},
        {"unwritable jpeg",
         [&](TCairoRendix& e) {
             // A valid size comes first so that the call fails on writing the file and not on the
             // missing size.
             e.Initialize(10, 10);
             e.SaveJpeg(missing, false, false);
         },
         "Cannot write"},
        {"unwritable bitmap",
         [&](TCairoRendix& e) {
             e.Initialize(10, 10);
             e.SaveBitmap8(missing);
         },
         "Cannot write"},
        {"after shutdown",
         [](TCairoRendix& e) {
             e.Initialize(10, 10);
             e.Shutdown();
             e.DrawScene(false, false, 0, 99999);
         },
         "shut down"},
    };
    for (const TCase& c : cases) {
        TCairoRendix e;
        try {
            c.call(e);
            // Reached only when the call returned normally, which is a failure for every row. An
            // exception of a type outside std::runtime_error is not caught here and fails the test
            // by itself.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::runtime_error& ex) {
            EXPECT_NE(std::string(ex.what()).find(c.text), std::string::npos) << c.what << ": " << ex.what();
        }
    }
    // Both unwritable rows use this path, so one check covers the JPEG and the bitmap.
    EXPECT_FALSE(f.Exists("no/such/folder/x.jpg"));
}

}  // namespace
}  // namespace trv::test
