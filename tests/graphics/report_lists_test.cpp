// Report pictures kept in memory: which containers take part, the angles and label switch per
// view, one picture per loading step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.hpp"

namespace trv::test {
namespace {

// Two stages: containers 1 and 3 of stage 1, 1 and 3 of stage 2, one block each (two in the
// first), and a container the master data lacks.
void TwoStagesWithGone(TGfxEnv& env) {
    TGfxEnv::Container("C1", 100, 50, 50);
    TGfxEnv::Product("P", 10, 10, 10);
    env.Loaded(1, 1, "C1");
    env.Loaded(1, 3, "C1");
    env.Loaded(2, 1, "C1");
    env.Loaded(2, 3, "C1");
    // GONE is loaded but never registered as a container, so the key lists of the tests below have
    // no entry for 2/4 although a block is placed in it on the last line.
    env.Loaded(2, 4, "GONE");
    env.Block(1, 1, "P");
    env.Block(1, 1, "P", 1, 1, 1, 10, 10, 10, 10);
    env.Block(1, 3, "P");
    env.Block(2, 1, "P");
    env.Block(2, 3, "P");
    env.Block(2, 4, "P");
}

// One text per key, so a failed comparison prints readable lists. A picture of a whole container
// carries block -1 ("1/3/-1"); a step picture carries the block's index in the job's whole block
// list ("2/1/3").
std::vector<std::string> KeysText(const std::vector<TReportImageKey>& keys) {
    std::vector<std::string> out;
    for (const TReportImageKey& k : keys)
        out.push_back(std::to_string(k.stage) + "/" + std::to_string(k.seqno) + "/" + std::to_string(k.block));
    return out;
}

TEST(ReportLists, ContainersTakePartByStageAndSequenceNumber) {
    struct TCase {
        int32_t stage, lc;
        std::vector<std::string> keys;
    };
    // A sequence number of 0 sets no limit, and neither does a stage of 0 or -1: {-1, 3} picks
    // container 3 of both stages. {2, 2} names a pair that was never loaded and yields an empty
    // list rather than an error.
    const TCase cases[] = {
        {0, 0, {"1/1/-1", "1/3/-1", "2/1/-1", "2/3/-1"}},  // every stage; the unknown container gives none
        {2, 3, {"2/3/-1"}},
        {2, 2, {}},
        {-1, 3, {"1/3/-1", "2/3/-1"}},
    };
    for (const TCase& c : cases) {
        // A fresh environment per case keeps the GetPicture count at the end of the loop to this
        // case's calls alone.
        TGfxEnv env;
        TwoStagesWithGone(env);
        auto gfx = env.Recording();
        gfx->Lock(*env.vd);
        TReportImageList list;
        std::vector<TReportImageKey> keys;
        gfx->RenderToList(list, 40, 30, lpvDefault, c.stage, c.lc, false, &keys);
        gfx->Unlock();
        EXPECT_EQ(KeysText(keys), c.keys) << c.stage << "/" << c.lc;
        ASSERT_EQ(list.size(), c.keys.size());
        for (const auto& image : list) {
            // Stretched into a picture of the asked size, bounds left at 0.
            EXPECT_EQ(cairo_image_surface_get_width(image->Image.get()), 40);
            EXPECT_EQ(cairo_image_surface_get_height(image->Image.get()), 30);
            EXPECT_EQ(image->BoundsLeft + image->BoundsRight + image->BoundsTop + image->BoundsBottom, 0);
        }
        // The engine is asked for one picture per listed container, so those filtered out cost no
        // GetPicture call.
        EXPECT_EQ(env.rec->Named("GetPicture").size(), c.keys.size());
    }
}

// The calls of one picture per view: only the front-left view turns, only the side views hide
// the labels; every other view draws as the default.
TEST(ReportLists, ViewsChangeOnlyTheAnglesAndTheLabelSwitch) {
    // Returns the text of the engine calls recorded for one picture of a one-block container. Each
    // view gets its own environment, so the sequences differ only through the view and can be
    // compared whole.
    auto calls = [](TLoadPlanView view) {
        TGfxEnv env("ShowIDs=1\n");
        TGfxEnv::Container("C1", 100, 50, 50);
        TGfxEnv::Product("P", 10, 10, 10);
        env.Loaded(1, 1, "C1");
        env.Block(1, 1, "P");
        auto gfx = env.Recording();
        // Drops what was recorded while the renderer was set up, so that index 0 below is the
        // first call of the rendering itself.
        env.rec->Clear();
        gfx->Lock(*env.vd);
        TReportImageList list;
        gfx->RenderToList(list, 40, 30, view, 0, 0, true, nullptr);
        gfx->Unlock();
        return env.rec->Texts();
    };
    const std::vector<std::string> standard = calls(lpvDefault);
    EXPECT_EQ(standard[0], "ClearScene()");
    EXPECT_EQ(standard[1], "SetImageSize(40,30)");
    EXPECT_EQ(standard[2], "SetViewAngles(300,0,135)");
    EXPECT_NE(std::find(standard.begin(), standard.end(), "SetLabelsVisible(true)"), standard.end());
    EXPECT_NE(std::find(standard.begin(), standard.end(), "DrawScene(true,true,1,99999)"), standard.end());
    EXPECT_EQ(calls(lpvQuad), standard);
    EXPECT_EQ(calls(lpvFrontRight), standard);

    std::vector<std::string> left = standard;
    // Replaces every label call in the sequence and leaves the angles alone: a side view has to
    // match the default in all other calls and in their order.
    std::replace(left.begin(), left.end(), std::string("SetLabelsVisible(true)"), std::string("SetLabelsVisible(false)"));
    EXPECT_EQ(calls(lpvLeft), left);
    EXPECT_EQ(calls(lpvRight), left);

    std::vector<std::string> frontLeft = standard;
    // Index 2 is the angle call checked above. Only the third angle moves, from 135 to 45; the
    // labels stay visible here, unlike in the side views.
    frontLeft[2] = "SetViewAngles(300,0,45)";
    EXPECT_EQ(calls(lpvFrontLeft), frontLeft);
}

TEST(ReportLists, StepsGiveOnePicturePerBlockWithTheBlocksSoFar) {
    TGfxEnv env;
    TGfxEnv::Container("C1", 100, 50, 50);
    TGfxEnv::Product("P", 10, 10, 10);
    env.Loaded(1, 1, "C1");
    // Five equal blocks in a row: block i starts at 10 * i, so they lie at 0, 10, 20, 30 and 40
    // without touching the container's end at 100.
    for (int i = 0; i < 5; ++i) env.Block(1, 1, "P", 1, 1, 1, 10, 10, 10, 10.0 * i);
    auto gfx = env.Recording();
    env.rec->Clear();
    gfx->Lock(*env.vd);
    TReportImageList list;
    std::vector<TReportImageKey> keys;
    gfx->RenderToListInSteps(list, 40, 30, 0, 0, &keys);
    gfx->Unlock();
    ASSERT_EQ(list.size(), 5u);
    // The block part of a key counts from 0, while the third argument of DrawScene below counts
    // from 1: key 1/1/2 belongs to the draw that ends in 3,99999.
    EXPECT_EQ(KeysText(keys), (std::vector<std::string>{"1/1/0", "1/1/1", "1/1/2", "1/1/3", "1/1/4"}));
    std::vector<std::string> draws;
    for (const TRendixCall& c : env.rec->Named("DrawScene")) draws.push_back(c.Text());
    EXPECT_EQ(draws, (std::vector<std::string>{"DrawScene(false,true,1,99999)", "DrawScene(false,true,2,99999)",
                                               "DrawScene(false,true,3,99999)", "DrawScene(false,true,4,99999)",
                                               "DrawScene(false,true,5,99999)"}));
    // The scene is cleared once for all five steps, so it is the growing argument of DrawScene
    // that adds a block to each picture, not a rebuilt scene.
    EXPECT_EQ(env.rec->Named("ClearScene").size(), 1u);
    EXPECT_EQ(env.rec->Named("SetViewAngles")[0].Text(), "SetViewAngles(300,0,135)");
}

TEST(ReportLists, StepsOfANegativeStageMatchNoBlock) {
    TGfxEnv env;
    TwoStagesWithGone(env);
    auto gfx = env.Recording();
    gfx->Lock(*env.vd);
    TReportImageList list;
    // Here -1 is matched literally and finds nothing, whereas RenderToList takes the same value as
    // no limit on the stage. The keys may be left out by passing null.
    gfx->RenderToListInSteps(list, 40, 30, -1, 0, nullptr);
    EXPECT_TRUE(list.empty());
    // Stage 2 only: one step picture for each of its known containers.
    std::vector<TReportImageKey> keys;
    gfx->RenderToListInSteps(list, 40, 30, 2, 0, &keys);
    gfx->Unlock();
    // Blocks 0 to 2 of the job lie in stage 1, so the first block of stage 2 has index 3 and the
    // next one 4. Block 5 lies in the unknown container and gives no picture.
    EXPECT_EQ(KeysText(keys), (std::vector<std::string>{"2/1/3", "2/3/4"}));
}

TEST(ReportLists, AFailingEngineCallRaisesAndKeepsThePicturesBefore) {
    TGfxEnv env;
    TwoStagesWithGone(env);
    auto gfx = env.Recording();
    env.rec->failOn = "DrawScene";
    // One DrawScene succeeds and the second fails. Four containers qualify, so the single picture
    // left in the list is the one finished before the failure.
    env.rec->failAfter = 1;
    gfx->Lock(*env.vd);
    TReportImageList list;
    EXPECT_THROW(gfx->RenderToList(list, 40, 30, lpvDefault, 0, 0, false, nullptr), std::runtime_error);
    // Reached because EXPECT_THROW catches the exception; the lock taken above is still held at
    // this point and must be given back by hand.
    gfx->Unlock();
    EXPECT_EQ(list.size(), 1u);
}

TEST(ReportLists, WithoutAnEngineTheListStaysAsItWas) {
    TGfxEnv env;
    TwoStagesWithGone(env);
    // The factory hands back a null engine, which both list methods must accept without throwing.
    TGFX gfx([] { return std::unique_ptr<IRendixclass>(); });
    gfx.Lock(*env.vd);
    TReportImageList list;
    // A picture put in beforehand tells the two possible mistakes apart: a cleared list would end
    // at 0, an added picture at more than 1.
    list.push_back(std::make_unique<TReportImage>(2, 2));
    gfx.RenderToList(list, 40, 30, lpvDefault, 0, 0, false, nullptr);
    gfx.RenderToListInSteps(list, 40, 30, 0, 0, nullptr);
    gfx.Unlock();
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace trv::test
