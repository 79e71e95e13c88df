// The scene the renderer hands to the engine, seen through the recording engine.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gfx_fixture.hpp"

namespace trv::test {
namespace {

// Checks which calls the renderer makes on its drawing engine by swapping in an engine that
// records each call as an operation name with string arguments. A test that draws builds a TGfxEnv
// from ini text, registers containers and products, adds blocks, then runs Lock, Render or
// RenderSeparately, and Unlock in that order. The expectations read the calls back through
// env.rec, either as whole texts or as single arguments picked by position, so a changed argument
// order in the engine interface shows up here. kGrey holds 127 in each of its three colour bytes,
// 8355711 in decimal, and is what greyed shapes must carry.
constexpr int32_t kGrey = 127 | (127 << 8) | (127 << 16);

TEST(GfxScene, CreateInitializesTheEngineAndLogsItsVersion) {
    TGfxEnv env("ZoomFactor=0.5\nWidth=320\nHeight=200\n");
    auto gfx = env.Recording();
    EXPECT_TRUE(gfx->HasEngine());
    // The whole list is compared, so an extra call during creation, or another order, fails the
    // test. Width, Height and ZoomFactor from the ini text arrive as the arguments.
    EXPECT_EQ(env.rec->Texts(),
              (std::vector<std::string>{"Initialize(320,200)", "SetMagnification(0.5)", "GetEngineVersion()"}));
    EXPECT_TRUE(TLines(env.log).Has("Rendix recording 1"));
    // Destroying the renderer must shut the engine down; env.rec is still read afterwards, so the
    // record has to outlive the renderer.
    gfx.reset();
    EXPECT_EQ(env.rec->Texts().back(), "Shutdown()");
}

// A renderer without an engine must still accept the full sequence of drawing calls. Both ways of
// getting none are tried: a factory that throws and one that returns an empty pointer.
TEST(GfxScene, WithoutAnEngineNothingIsDrawnAndTheReasonIsLogged) {
    struct TCase {
        const char* what;
        TRendixFactory factory;
        std::vector<std::string> lines;
    };
    // The throwing factory must log two lines, the exception's text and then the general message
    // about the missing engine; the empty pointer gives only the general one.
    const TCase cases[] = {
        {"factory fails", [] () -> std::unique_ptr<IRendixclass> { throw std::runtime_error("no display"); },
         {"Graphics Engine NOT created - no display", "Rendix is nil. Please report this error to Ostrandi"}},
        {"factory gives none", [] { return std::unique_ptr<IRendixclass>(); },
         {"Rendix is nil. Please report this error to Ostrandi"}},
    };
    for (const TCase& c : cases) {
        TGfxEnv env;
        TGfxEnv::Container("C1", 100, 50, 50);
        TGfxEnv::Product("P", 10, 10, 10);
        env.Loaded(1, 1, "C1");
        env.Block(1, 1, "P");
        // Built directly from the case's factory instead of through env.Recording(), since here
        // the factory itself is under test.
        TGFX gfx(c.factory);
        EXPECT_FALSE(gfx.HasEngine()) << c.what;
        gfx.Lock(*env.vd);
        gfx.Render(false, env.Base(), "", 1, true);
        gfx.RenderSeparately(false, env.Base(), "");
        gfx.Unlock();
        // No picture may be left behind, and below, no completion message may be logged either.
        EXPECT_TRUE(env.Files().empty()) << c.what;
        auto lines = TLines(env.log);
        for (const std::string& l : c.lines) EXPECT_TRUE(lines.Has(l)) << c.what << ": " << l;
        EXPECT_FALSE(lines.HasPart("Rendix completed")) << c.what;
    }
}

// The depth scale of the view images: lengths and coordinates of outline, fittings and units are
// multiplied once, beyond 5000 only.
TEST(GfxScene, ViewImagesScaleDeepContainersByATenth) {
    struct TCase {
        double depth;
        std::string container, lost, box;
    };
    // The two depths sit on either side of the limit: 5000 itself is still drawn at full size,
    // while 5000.5 gives 500.05. The box position shrinks along with the lengths, 1000 to 100 and
    // 10 to 1, but the last four box arguments, colour 255 among them, stay as they are.
    const TCase cases[] = {
        {5000, "AddContainer(C1,5000,200,300)", "AddLostSpace(0,100,20,30,1000,10,0)",
         "AddBox(P,10,20,30,1000,10,0,1,255,true,true)"},
        {5000.5, "AddContainer(C1,500.05,20,30)", "AddLostSpace(0,10,2,3,100,1,0)",
         "AddBox(P,1,2,3,100,1,0,1,255,true,true)"},
    };
    for (const TCase& c : cases) {
        TGfxEnv env;
        TGfxEnv::Container("C1", c.depth, 200, 300);
        // The lambda is called on the spot, so the filled lost space is handed over as one
        // unique_ptr.
        GetListHandler()->addlostSpace([] {
            auto ls = std::make_unique<TXMLLostSpace>();
            ls->containerid = "C1";
            ls->depth = 100, ls->width = 20, ls->height = 30, ls->depthcrd = 1000, ls->widthcrd = 10;
            return ls;
        }());
        TGfxEnv::Product("P", 10, 20, 30, "Box", "#0000FF");  // colour 255: red in the low byte
        env.Loaded(1, 1, "C1");
        env.Block(1, 1, "P", 1, 1, 1, 10, 20, 30, 1000, 10, 0);
        auto gfx = env.Recording();
        env.rec->Clear();
        gfx->Lock(*env.vd);
        gfx->Render(false, env.Base(), "", 1, true);
        gfx->Unlock();
        const auto texts = env.rec->Texts();
        // Looks for one exact call anywhere in the record, so this test does not depend on the
        // order in which outline, lost space and box are sent.
        auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
        EXPECT_TRUE(has(c.container)) << c.depth;
        EXPECT_TRUE(has(c.lost)) << c.depth;
        EXPECT_TRUE(has(c.box)) << c.depth;
    }
}

// The shape follows from the product's type text. The cases show that "cylinder" is found in
// either letter case and anywhere in the text, whereas a text that merely begins with "sofa" stays
// a box.
TEST(GfxScene, ProductTypesChooseTheShape) {
    struct TCase {
        const char* type;
        const char* op;
    };
    const TCase cases[] = {{"CYLINDER 40", "AddCylinder"}, {"steel Cylinder", "AddCylinder"}, {"SOFA", "AddSofa"},
                           {"Sofabed", "AddBox"}, {"Box", "AddBox"}};
    for (const TCase& c : cases) {
        TGfxEnv env;
        TGfxEnv::Container("C1", 100, 50, 50);
        TGfxEnv::Product("P", 10, 8, 6, c.type);
        env.Loaded(1, 1, "C1");
        TXMLBlock& b = env.Block(1, 1, "P");
        // Set through the returned reference, so the block must be changed before Render reads it;
        // 3 must reach the cylinder call as 2.
        b.orientationindex = 3;
        auto gfx = env.Recording();
        gfx->Lock(*env.vd);
        gfx->Render(false, env.Base(), "", 1, true);
        gfx->Unlock();
        // Collects all three shape operations, not just the expected one, so a product drawn twice
        // or in two shapes fails as well.
        std::vector<std::string> ops;
        for (const auto& call : env.rec->Calls())
            if (call.op == "AddBox" || call.op == "AddCylinder" || call.op == "AddSofa") ops.push_back(call.op);
        EXPECT_EQ(ops, std::vector<std::string>{c.op}) << c.type;
        if (std::string(c.op) == "AddCylinder") {
            // product width twice, product height, orientation index - 1
            const auto a = env.rec->Named("AddCylinder").at(0).args;
            // Arguments 1 to 3 are compared, the end iterator being exclusive. The product
            // measures 10, 8, 6: its width 8 appears twice, its height 6 once, and its depth 10
            // not at all.
            EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.begin() + 4), (std::vector<std::string>{"8", "8", "6"}));
            EXPECT_EQ(a[7], "2");
        }
    }
}

// Two ceiling points are none for the store, so the three floor points give the profile; the view
// images put the second vertex at the depth, the step images at the width with six vertices.
TEST(GfxScene, TwoCeilingAndThreeFloorPointsGiveTheFloorProfile) {
    TGfxEnv env("View=DEFAULT\n");
    TGfxEnv::Container("C1", 100, 50, 60);
    auto point = [](double coord, double h) {
        auto p = std::make_unique<TXMLCeilingFloor>();
        p->container = "C1";
        p->coord = coord;
        p->height = h;
        return p;
    };
    GetListHandler()->addHighPoint(point(0, 60));
    GetListHandler()->addHighPoint(point(100, 55));
    GetListHandler()->addLowPoint(point(0, 0));
    GetListHandler()->addLowPoint(point(40, 5));
    GetListHandler()->addLowPoint(point(100, 10));
    TGfxEnv::Product("P", 10, 10, 10);
    env.Loaded(1, 1, "C1");
    env.Block(1, 1, "P");
    auto gfx = env.Recording();
    // Cleared before each kind of rendering, so that view and steps hold only their own calls.
    env.rec->Clear();
    gfx->Lock(*env.vd);
    gfx->Render(false, env.Base(), "", 1, true);
    const auto view = env.rec->Texts();
    env.rec->Clear();
    gfx->RenderSeparately(false, env.Base(), "");
    const auto steps = env.rec->Texts();
    gfx->Unlock();
    // Keeps plain AddContainer calls too: if the profile were dropped in favour of an ordinary box
    // container, the list would differ instead of merely being shorter.
    auto profile = [](const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const std::string& t : texts)
            if (t.rfind("SetProfileVertex", 0) == 0 || t.rfind("AddProfiledContainer", 0) == 0 ||
                t.rfind("AddContainer", 0) == 0)
                out.push_back(t);
        return out;
    };
    // Each floor point gives two vertices, one at 0 and one at the far side. The point at
    // coordinate 40 with height 5 becomes vertices 3 and 4, (0,40,5) and (100,40,5), so three
    // points make the six vertices named in the last argument.
    EXPECT_EQ(profile(view), (std::vector<std::string>{
                                 "SetProfileVertex(1,0,0,0)", "SetProfileVertex(2,100,0,0)", "SetProfileVertex(3,0,40,5)",
                                 "SetProfileVertex(4,100,40,5)", "SetProfileVertex(5,0,100,10)",
                                 "SetProfileVertex(6,100,100,10)", "AddProfiledContainer(C1,100,50,60,false,true,6)"}));
    // Same points and same container call, but the far side is the width 50 in place of the depth
    // 100.
    EXPECT_EQ(profile(steps), (std::vector<std::string>{
                                  "SetProfileVertex(1,0,0,0)", "SetProfileVertex(2,50,0,0)", "SetProfileVertex(3,0,40,5)",
                                  "SetProfileVertex(4,50,40,5)", "SetProfileVertex(5,0,100,10)",
                                  "SetProfileVertex(6,50,100,10)", "AddProfiledContainer(C1,100,50,60,false,true,6)"}));
}

// All four products are given the same red, so a shape that misses the greying would show a value
// other than kGrey. Product D has a drawing element of its own, which must keep its colour.
TEST(GfxScene, GreyscaleGreysBoxesCylindersAndSofasButNotDrawingElements) {
    TGfxEnv env("Greyscale=1\nSplitBlocks=1\n");
    TGfxEnv::Container("C1", 100, 50, 50);
    TGfxEnv::Product("B", 10, 10, 10, "Box", "#FF0000");
    TGfxEnv::Product("Y", 10, 10, 10, "Cylinder", "#FF0000");
    TGfxEnv::Product("S", 10, 10, 10, "Sofa", "#FF0000");
    TGfxEnv::Product("D", 10, 10, 10, "Box", "#FF0000");
    auto pd = std::make_unique<TXMLPDraw>();
    pd->productid = "D";
    pd->depth = 5, pd->width = 5, pd->height = 5;
    // Three decimal parts, unlike the hexadecimal product colours; green 255 lands in the second
    // byte, 255 << 8 = 65280.
    pd->color = "#0#255#0";
    GetListHandler()->addPDraw(std::move(pd));
    env.Loaded(1, 1, "C1");
    for (const char* p : {"B", "Y", "S", "D"}) env.Block(1, 1, p);
    auto gfx = env.Recording();
    gfx->Lock(*env.vd);
    gfx->Render(false, env.Base(), "", 1, true);
    gfx->Unlock();
    const std::string grey = std::to_string(kGrey);
    EXPECT_EQ(env.rec->Named("AddBox").at(0).args[8], grey);
    EXPECT_EQ(env.rec->Named("AddCylinder").at(0).args[8], grey);
    // The sofa call has its colour at position 11, not 8 as for boxes and cylinders.
    EXPECT_EQ(env.rec->Named("AddSofa").at(0).args[11], grey);
    EXPECT_EQ(env.rec->Named("AddDrawingElement").at(0).args[7], std::to_string(255 << 8)) << "green, as given";
    EXPECT_EQ(env.rec->Named("SaveJpeg").at(0).args[2], "true") << "the file is grey too";
}

TEST(GfxScene, SplitBlockGivesOneBoxPerUnitWithFirstAndLastFlags) {
    struct TCase {
        const char* ini;
        std::size_t boxes;
    };
    // The same block of 2 by 3 by 4 units is drawn split, as 24 boxes, and unsplit, as a single
    // box.
    for (const TCase& c : {TCase{"SplitBlocks=1\n", 24}, TCase{"SplitBlocks=0\n", 1}}) {
        TGfxEnv env(c.ini);
        TGfxEnv::Container("C1", 100, 50, 50);
        TGfxEnv::Product("P", 10, 10, 10);
        env.Loaded(1, 1, "C1");
        // The unit size 10, 5, 2 differs from the product's 10, 10, 10, so the expected numbers
        // can only come from the block. The block starts at 7, 0, 0.
        env.Block(1, 1, "P", 2, 3, 4, 10, 5, 2, 7, 0, 0);
        auto gfx = env.Recording();
        gfx->Lock(*env.vd);
        gfx->Render(false, env.Base(), "", 1, true);
        gfx->Unlock();
        const auto boxes = env.rec->Named("AddBox");
        // An assertion rather than an expectation, because the code below indexes boxes[23] or
        // boxes[0].
        ASSERT_EQ(boxes.size(), c.boxes) << c.ini;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // Argument 9 marks the block's first box and argument 10 its last; the unsplit box is
            // both, so it has two trues.
            EXPECT_EQ(boxes[i].args[9], i == 0 ? "true" : "false") << c.ini << i;
            EXPECT_EQ(boxes[i].args[10], i + 1 == boxes.size() ? "true" : "false") << c.ini << i;
        }
        // The last unit is one step along, two across and three up: 7 + 10 = 17, 2 * 5 = 10 and 3
        // * 2 = 6. Unsplit, the box has the size of the whole block: 2 * 10, 3 * 5 and 4 * 2.
        if (c.boxes == 24) {
            // Rows along the length, columns across, layers upwards: the last unit's corner.
            EXPECT_EQ(std::vector<std::string>(boxes[23].args.begin() + 4, boxes[23].args.begin() + 7),
                      (std::vector<std::string>{"17", "10", "6"}));
        } else {
            EXPECT_EQ(std::vector<std::string>(boxes[0].args.begin() + 1, boxes[0].args.begin() + 4),
                      (std::vector<std::string>{"20", "15", "8"}));
        }
        const auto draw = env.rec->Named("DrawScene");
        ASSERT_EQ(draw.size(), 1u);
        EXPECT_EQ(draw[0].args[2], std::to_string(c.boxes)) << "the element count";
    }
}

TEST(GfxScene, HighlightedStepsGreyTheEarlierBlocksAndNumberTheLabels) {
    TGfxEnv env("SplitLoadingSteps=1\nHiliteCurrentStep=1\nShowSequence=1\n", "Q47");
    TGfxEnv::Container("C1", 100, 50, 40);
    TGfxEnv::Product("A", 10, 10, 10, "Box", "#FF0000");
    env.Loaded(1, 1, "C1");
    env.Block(2, 1, "A");  // another stage's block: not this container's
    env.Block(1, 1, "A");
    env.Block(1, 1, "A");
    auto gfx = env.Recording();
    env.rec->Clear();
    gfx->Lock(*env.vd);
    gfx->RenderSeparately(false, env.Base(), "");
    gfx->Unlock();
    // Reduces each call to the arguments that matter here, and keeps container, boxes and saving
    // in one list so that their order is checked too.
    std::vector<std::string> picture;
    for (const TRendixCall& c : env.rec->Calls()) {
        if (c.op == "AddBox") picture.push_back("AddBox " + c.args[0] + " " + c.args[8]);
        if (c.op == "AddContainer") picture.push_back("AddContainer " + c.args[1] + " " + c.args[2]);
        if (c.op == "SaveJpeg") picture.push_back("SaveJpeg " + c.args[0]);
    }
    // Asked from the list handler, so the test relies on the same colour conversion as the store.
    const std::string red = std::to_string(GetListHandler()->GetProductColour("A"));
    // "Q47": length and width exchanged.
    EXPECT_EQ(picture, (std::vector<std::string>{"AddContainer 50 100", "AddBox A (2) " + red,
                                                 "SaveJpeg " + env.Base() + "_default_001_001.jpg",
                                                 "AddContainer 50 100", "AddBox A (2) " + std::to_string(kGrey),
                                                 "AddBox A (3) " + red,
                                                 "SaveJpeg " + env.Base() + "_default_001_002.jpg"}));
}

}  // namespace
}  // namespace trv::test
