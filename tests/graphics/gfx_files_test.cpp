// The image files of the renderer: names, views, filters, renaming, stages and failures, one table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx_fixture.hpp"

namespace trv::test {
namespace {

using TFiles = std::vector<std::string>;

// The rows fill these fields by position, so a new field belongs at the end with a default; one
// inserted in the middle would shift the values of the existing rows.
struct TCase {
    const char* what;
    std::string ini;       // [Graphics] lines
    std::string features;
    // Builds the job in env (master data and result).
    std::function<void(TGfxEnv&)> job;
    // Draws: Render (stage 1) unless separately.
    bool separately = false;
    bool usePDF = false;
    // Passed to Render only. RenderSeparately takes no such argument, so the value has no effect
    // in rows that draw steps.
    bool overrideNameChange = true;
    // Compared as a whole with the sorted directory listing, so the names must be in sorted order
    // and an extra file fails the row just as a missing one does.
    TFiles files;                     // relative to the image folder
    std::vector<std::string> logged = {};  // lines that must be logged
    std::string failOn = {};          // the recording engine fails here...
    // With 2, the first two DrawScene calls succeed and the third throws. In the last row that is
    // the third step of the first view, so two files remain and the TOP view is never reached.
    int failAfter = 0;                // ...after passing this many times
    bool throws = false;              // the call ends with the failure
};

// The unit count and the blocks are set independently: units is the figure MinBoxCount is compared
// with, while blocks decides how many steps there are. Blocks follow one another along the depth,
// at 0, 10, 20.
void OneContainer(TGfxEnv& env, const std::string& id = "C1", int32_t units = 1, int32_t blocks = 1) {
    TGfxEnv::Container(id, 100, 50, 50);
    TGfxEnv::Product("P", 10, 10, 10);
    env.Loaded(1, 1, id, units);
    for (int32_t i = 0; i < blocks; ++i) env.Block(1, 1, "P", 1, 1, 1, 10, 10, 10, 10.0 * i);
}

// Stage 1: two pallets; stage 2: one truck that carries them. Positions 1, 2 and 3.
void TwoStages(TGfxEnv& env) {
    TGfxEnv::Container("PAL", 120, 80, 150);
    TGfxEnv::Container("TRUCK", 1360, 245, 270);
    TGfxEnv::Product("P", 10, 10, 10);
    // The load has the measurements of the pallet container, so the two blocks in the truck stand
    // for the two pallets, the second starting at depth 120 where the first ends.
    TGfxEnv::Product("PALLOAD", 120, 80, 150);
    env.Loaded(1, 1, "PAL");
    env.Loaded(1, 2, "PAL");
    // Its sequence number starts again at 1 in stage 2, yet its files carry position 3, because
    // positions run on across the stages.
    env.Loaded(2, 1, "TRUCK");
    env.Block(1, 1, "P");
    // The second block gives the first pallet two steps, while the other pallet has one.
    env.Block(1, 1, "P", 1, 1, 1, 10, 10, 10, 10);
    env.Block(1, 2, "P");
    env.Block(2, 1, "PALLOAD");
    env.Block(2, 1, "PALLOAD", 1, 1, 1, 120, 80, 150, 120);
}

TEST(GfxFiles, NamesViewsFiltersRenamingStagesAndFailures) {
    // After the job come separately, usePDF and overrideNameChange, then the expected files. A
    // view image is named by base, view and a three-digit position. A step image has a two-digit
    // position and a three-digit step, as in 01_002, while highlighted steps use three digits for
    // both, as in 001_002. PDF pictures leave out the view.
    const TCase cases[] = {
        {"TOP,LEFT: top first, without the view flag", "View=TOP,LEFT\n", "", [](TGfxEnv& e) { OneContainer(e); },
         false, false, true, {"J1_SOL_left_001.jpg", "J1_SOL_top_001.jpg"},
         {"Writing graphic for container 1 C1", "Rendix completed"}},
        {"bmp and bmp8", "View=DEFAULT,RIGHT\nFormat=bmp8\n", "", [](TGfxEnv& e) { OneContainer(e); }, false, false,
         true, {"J1_SOL_default_001.bmp", "J1_SOL_right_001.bmp"}},
        {"pdf: default views of every stage", "Format=pdf\nView=TOP\n", "", TwoStages, false, true, true,
         {"J1_SOL_001.jpg", "J1_SOL_002.jpg", "J1_SOL_003.jpg"}},
        {"pdf step pictures are not written", "Format=pdf\n", "", TwoStages, true, true, true, {}},
        {"007 renames after the container", "", "007", [](TGfxEnv& e) { OneContainer(e, "C1"); }, false, false, false,
         {"C1_default_001.jpg"}},
        {"007 with a path in the id stays in the folder", "", "007", [](TGfxEnv& e) { OneContainer(e, "../C1"); },
         false, false, false, {"file_default_001.jpg"}},
        {"707 renames view images, overridden by the caller", "", "707", [](TGfxEnv& e) { OneContainer(e, "C1"); },
         false, false, true, {"J1_SOL_default_001.jpg"}},
        {"007 renames step images", "", "007", [](TGfxEnv& e) { OneContainer(e, "a/b"); }, true, false, true,
         {"a_b_default_01_001.jpg"}},
        {"MinBoxCount 5: 4 units get no file but are logged", "MinBoxCount=5\n", "",
         [](TGfxEnv& e) { OneContainer(e, "C1", 4); }, false, false, true, {},
         {"Writing graphic for container 1 C1", "Rendix completed"}},
        {"three blocks as steps", "SplitLoadingSteps=1\n", "", [](TGfxEnv& e) { OneContainer(e, "C1", 3, 3); }, true,
         false, true, {"J1_SOL_default_01_001.jpg", "J1_SOL_default_01_002.jpg", "J1_SOL_default_01_003.jpg"}},
        {"three blocks highlighted", "HiliteCurrentStep=1\n", "", [](TGfxEnv& e) { OneContainer(e, "C1", 3, 3); },
         true, false, true,
         {"J1_SOL_default_001_001.jpg", "J1_SOL_default_001_002.jpg", "J1_SOL_default_001_003.jpg"}},
        {"highlighted: none with a negative MinBoxCount", "HiliteCurrentStep=1\nMinBoxCount=-1\n", "",
         [](TGfxEnv& e) { OneContainer(e, "C1", 3, 3); }, true, false, true, {}},
        {"an empty stage logs only the end", "", "", [](TGfxEnv&) {}, false, false, true, {}, {"Rendix completed"}},
        {"unknown container: no file, next one drawn", "", "",
         [](TGfxEnv& e) {
             OneContainer(e);
             // This id has no master data, so nothing is drawn for it, but it still takes up
             // position 2. The next container is therefore written as 003.
             e.Loaded(1, 2, "NOWHERE");
             e.Loaded(1, 3, "C1");
         },
         false, false, true, {"J1_SOL_default_001.jpg", "J1_SOL_default_003.jpg"}},
        {"two stages: stage 1 view images", "", "", TwoStages, false, false, true,
         {"J1_SOL_default_001.jpg", "J1_SOL_default_002.jpg"}},
        {"two stages: each container's own blocks as steps", "", "", TwoStages, true, false, true,
         {"J1_SOL_default_01_001.jpg", "J1_SOL_default_01_002.jpg", "J1_SOL_default_02_001.jpg",
          "J1_SOL_default_03_001.jpg", "J1_SOL_default_03_002.jpg"}},
        {"engine failure in view images: next container", "", "",
         [](TGfxEnv& e) {
             // The engine throws on its first DrawScene, which belongs to container 1. The error
             // is logged and the loop goes on, so only the file of container 2 exists.
             OneContainer(e);
             e.Loaded(1, 2, "C1");
         },
         false, false, true, {"J1_SOL_default_002.jpg"},
         {"Exception caught in Rendix call: engine failed in DrawScene", "Rendix completed"}, "DrawScene"},
        {"engine failure in step images ends the call", "View=DEFAULT,TOP\n", "",
         [](TGfxEnv& e) { OneContainer(e, "C1", 3, 3); }, true, false, true,
         {"J1_SOL_default_01_001.jpg", "J1_SOL_default_01_002.jpg"}, {}, "DrawScene", 2, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new environment for each row resets the process-wide services, so the settings and
        // master data of one row do not reach the next.
        TGfxEnv env(c.ini, c.features);
        c.job(env);
        auto gfx = env.Recording();
        // The engine shares this recording object with the test, so the failure can be arranged
        // after the renderer has been made, as long as it is before drawing.
        env.rec->failOn = c.failOn;
        env.rec->failAfter = c.failAfter;
        gfx->Lock(*env.vd);
        bool threw = false;
        try {
            if (c.separately)
                gfx->RenderSeparately(c.usePDF, env.Base(), "");
            else
                gfx->Render(c.usePDF, env.Base(), "", 1, c.overrideNameChange);
        } catch (const std::exception&) {
            // The exception is only noted here, so that Unlock below runs in every case and the
            // files already written can still be checked.
            threw = true;
        }
        gfx->Unlock();
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(env.Files(), c.files);
        // Container ids with path parts, such as "../C1", must not place a file elsewhere.
        EXPECT_TRUE(env.FilesOutsideImages().empty());
        TLines lines(env.log);
        for (const std::string& l : c.logged) EXPECT_TRUE(lines.Has(l)) << l;
    }
}

TEST(GfxFiles, ViewImagesLogAndSetTheViewFlagPerView) {
    TGfxEnv env("View=TOP,LEFT\n");
    OneContainer(env);
    // With a second container it becomes visible which calls are made once per view and which once
    // per picture.
    env.Loaded(1, 2, "C1", 1);
    auto gfx = env.Recording();
    // Drops whatever has been recorded up to this point, so that the list below starts with the
    // drawing.
    env.rec->Clear();
    gfx->Lock(*env.vd);
    gfx->Render(false, env.Base(), env.folders.Dir("out") + "second", 1, true);
    gfx->Unlock();
    std::vector<std::string> flags;
    // Keeps just the three kinds of call whose order matters here; the many element calls would
    // make the comparison unreadable.
    for (const std::string& t : env.rec->Texts())
        if (t.rfind("SetViewFlag", 0) == 0 || t.rfind("SetViewAngles", 0) == 0 || t.rfind("SetLabelSize", 0) == 0)
            flags.push_back(t);
    // Label size and view flag come once per view, the angles once for each of the two containers.
    // The flag is false for TOP and true for LEFT.
    EXPECT_EQ(flags, (std::vector<std::string>{"SetLabelSize(7)", "SetViewFlag(false)", "SetViewAngles(0,0,180)",
                                               "SetViewAngles(0,0,180)", "SetLabelSize(7)", "SetViewFlag(true)",
                                               "SetViewAngles(270,0,0)", "SetViewAngles(270,0,0)"}));
    // Only the first base name's jpg files are announced; the second base name gets the same files.
    const std::vector<std::string> lines = TLines(env.log).All();
    const std::vector<std::string> expected = {
        "Writing graphic for container 1 C1", "Rendix: saving jpg as " + env.Base() + "_top_001.jpg",
        "Writing graphic for container 2 C1", "Rendix: saving jpg as " + env.Base() + "_top_002.jpg",
        "Rendix completed"};
    std::vector<std::string> got;
    for (const std::string& l : lines)
        if (l.rfind("Writing", 0) == 0 || l.rfind("Rendix:", 0) == 0 || l == "Rendix completed") got.push_back(l);
    // Only the first five lines are compared. They cover the TOP view, which ends with its own
    // completion line before LEFT begins.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5), expected);
    EXPECT_TRUE(env.folders.Exists("out/second_top_001.jpg"));
    EXPECT_TRUE(env.folders.Exists("out/second_left_002.jpg"));
}

// When the settings leave every picture out, the reason counts containers, not the pictures that
// each view or step would have drawn of them.
TEST(GfxFiles, ContainersLeftOutAreCountedOnce) {
    const struct {
        const char* what;
        std::string ini;
        bool separately;
    } cases[] = {
        {"three views", "View=DEFAULT,TOP,LEFT\nMinBoxCount=5\n", false},
        {"steps in two views", "View=DEFAULT,TOP\nMinBoxCount=5\n", true},
        {"highlighted steps", "View=DEFAULT,TOP\nMinBoxCount=5\nHiliteCurrentStep=1\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGfxEnv env(c.ini);
        // Four units stay below the limit of 5. Steps in two views would mean (3 + 1) * 2 = 8
        // pictures for the two containers, and three views would mean 6, but the message has to
        // say 2 each time.
        OneContainer(env, "C1", 4, 3);
        env.Loaded(1, 2, "C1", 4);
        env.Block(1, 2, "P");
        auto gfx = env.Recording();
        gfx->Lock(*env.vd);
        if (c.separately)
            gfx->RenderSeparately(false, env.Base(), "");
        else
            gfx->Render(false, env.Base(), "", 1, true);
        // Asked for while the renderer is still locked, directly after the drawing it reports on.
        const std::string nothing = gfx->LastRenderWroteNothing();
        gfx->Unlock();
        EXPECT_TRUE(env.Files().empty());
        // Only the beginning of the message is fixed; anything after the setting and its value is
        // left open.
        EXPECT_EQ(nothing.rfind("2 container(s) left out by Graphics.MinBoxCount=5", 0), 0u) << nothing;
    }
}

}  // namespace
}  // namespace trv::test
