// The container loading engine facade: threads and barrier, every input operation reaching every
// thread's model, thread 0's echo, the run with its mode adjustments and interrupt, the result
// hand-over with block and drop conversion, and the gathering of results into thread 0.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../engine/vexlo_fixture.hpp"
#include "cle/opt.hpp"
#include "cle/vexlo_cle.hpp"
#include "cle/vexlo_cle_threads.hpp"
#include "foundation/cle_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "model/volatile_data.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::test {
namespace {

using cle::TThreadModel;
using cle::TVexlo_CLE;

// Drives the container loading engine through its public calls, then looks into each thread's
// model to see what arrived. Init starts the threads from a bit mask. The stage helpers feed
// settings, containers, stacks and box lines in that order, Optimize runs the search, and
// ReleaseData drops the threads. Engine, options and job are shared by all steps of a test, so a
// test that calls Init in a loop ends each pass with ReleaseData and job.ResetForNextStage.
class VexloCLETest : public TVexloFixture<TVexlo_CLE> {
protected:
    VexloCLETest() : TVexloFixture("20261214-", "trv_vexlo_cle") {}

    // One truck and one box type of `quantity` units, in every thread.
    void SmallStage(int32_t quantity = 4, const std::string& features = "") {
        e.PutInterfaceSettings("L1", TXMLParameters{});
        // This mask is only the value stored in the options; the number of threads comes from the
        // mask given to Init. The echo test relies on the difference: it starts two threads and
        // still expects "threadmask : 15" in the log.
        options.threadmask = 15;
        // A test that needs a feature must put it into options.featureset before calling this
        // helper, because the options go to the threads here.
        e.PutGeneralSettings(options, features);
        e.InitContainers(1);
        TXMLContainer c;
        c.containerid = "T1";
        c.depth = 100;
        c.width = 50;
        c.height = 40;
        c.maxweight = 1000;
        c.numavailable = 1;
        e.PutContainer(0, c, TXMLSettings{});
        e.InitStacks(0);
        // Units are cubes of side 10 and the truck is 100 x 50 x 40, room for 200 of them by
        // volume, so the quantities the tests use (1 to 40) stay far below what it holds.
        PutLine(Keep(Box("P1", quantity)));
    }
    // One truck and `types` box types of odd sizes, more than the truck holds, searched until a
    // few iterations bring nothing (the time limit never decides): the thread variants' plans differ.
    void MixedStage(int32_t types, int32_t nonImproving) {
        e.PutInterfaceSettings("L1", TXMLParameters{});
        options.threadmask = 15;
        e.PutGeneralSettings(options, "");
        e.InitContainers(1);
        TXMLContainer c;
        c.containerid = "T1";
        c.depth = 120;
        c.width = 55;
        c.height = 45;
        c.maxweight = 10000;
        c.numavailable = 1;
        c.pmatching.Include(0);
        TXMLSettings st;
        st.maxruntime = 3600;
        st.maxnonimproveiters = nonImproving;
        e.PutContainer(0, c, st);
        e.InitStacks(0);
        // With six types the sides run from 9 x 7 x 8 to 34 x 7 x 20, and one unit of each makes
        // 21272 volume units. Sixteen of each make 340352 against the truck's 120 x 55 x 45 =
        // 297000, so something must stay behind and the choice of plan matters. Fewer types or
        // units could let everything fit and make the threads' plans equal by themselves.
        for (int32_t i = 0; i < types; ++i) {
            TCLEBox& b = Keep(Box("P" + std::to_string(i + 1), 16, i));
            b.length = 9 + 5 * i;
            b.width = 7 + 3 * ((i * 7) % 5);
            b.height = 8 + 4 * ((i * 3) % 4);
            b.cmatching.Include(0);
            PutLine(b);
        }
    }
    // The engine lists its optimizers as untyped pointers, hence the cast. The reference points
    // into the thread's own data, so it must be used before ReleaseData.
    const TObjList<cle::TFinalLoad>& OptResults(int32_t t) const {
        return static_cast<const cle::TOpt*>(e.GetOptList()[static_cast<std::size_t>(t)])->resultLoads;
    }
    // Master and batch are parameters because the merging of pick lines depends on what two lines
    // have in common; the sides are 10 each unless the caller changes them.
    static std::unique_ptr<TCLEBox> Box(const std::string& id, int32_t quantity, int32_t master = 0,
                                        int32_t batch = 0, bool optional = false) {
        std::unique_ptr<TCLEBox> b = Line(id, quantity, 10, 10, 10);
        b->ptl.batch = batch;
        b->masteridix = master;
        b->optional = optional;
        return b;
    }
};

TEST_F(VexloCLETest, ThreadsAndTheBarrierFollowTheThreadMask) {
    struct Case {
        int32_t mask;
        int32_t threads;
    };
    // One thread starts per set bit, not per position up to the highest: 0b1011 gives 3. The empty
    // mask is a valid case too, with no threads and a barrier for none.
    for (const Case c : {Case{0b1011, 3}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Init(c.mask), c.threads);
        EXPECT_EQ(e.GetThreadCount(), c.threads);
        EXPECT_EQ(e.GetOptList().size(), static_cast<std::size_t>(c.threads));
        EXPECT_EQ(GetThreadSync(job.getId())->NumThreads(), c.threads);
        e.Optimize("", nullptr);
        // Starting at -1 shows that the call really writes its answer: with no container put, and
        // even with no thread at all, it must come back as 0.
        int32_t n = -1;
        if (c.threads > 0) {
            e.GetNumContainers(0, n);
            EXPECT_EQ(n, 0);  // nothing was put
        } else {
            e.GetNumContainers(0, n);
            EXPECT_EQ(n, 0);
            // Unlike the container count, the mode has no neutral answer without a thread 0, so
            // asking for it raises.
            EXPECT_THROW(e.GetThreadMode(), std::out_of_range);
        }
        e.ReleaseData();
        EXPECT_EQ(e.GetThreadCount(), 0);
        job.ResetForNextStage();
    }
}

TEST_F(VexloCLETest, SettingsReachEveryThread) {
    ASSERT_EQ(Init(0b111), 3);
    struct Precision {
        int32_t decimals;
        double gap;
    };
    // Zero and negative decimals both give the coarse gap of 0.01, while two decimals give 1e-6.
    // The tolerance below is scaled by the gap, because a fixed one fit for 0.01 could accept a
    // wrong value where 1e-6 is expected.
    for (const Precision p : {Precision{0, 0.01}, Precision{2, 1e-6}, Precision{-3, 0.01}}) {
        TXMLParameters params;
        params.maxnumdecimals = p.decimals;
        e.PutInterfaceSettings("L1", params);
        for (int32_t t = 0; t < 3; ++t) EXPECT_NEAR(e.Model(t).gData->gap, p.gap, p.gap * 1e-9) << p.decimals;
    }
    struct Codes {
        const char* featureCode;
        bool singleUnit;
    };
    // The flag is on by default and goes off when the longer code words occur, in mixed case and
    // with other text round them; the bare VOSKE must leave it on.
    for (const Codes c : {Codes{"", true}, Codes{"ABCvoskeltlX", false}, Codes{"x VoskeNonLTL", false},
                          Codes{"VOSKE", true}}) {
        options.maxseqlookahead = 7;
        e.PutGeneralSettings(options, c.featureCode);
        for (int32_t t = 0; t < 3; ++t) {
            const TThreadModel m = e.Model(t);
            EXPECT_EQ(*m.singleUnitRemoval, c.singleUnit) << c.featureCode;
            // One options object was handed in, yet each thread must report its own index, so the
            // threads need copies of their own and cannot share the caller's.
            EXPECT_EQ(m.optInfo->threadindex, t);
            EXPECT_EQ(m.optInfo->maxseqlookahead, 7);
        }
        EXPECT_EQ(options.threadindex, 2);  // the caller's object holds the last thread's index
    }
}

// The job preparation hands over options without a job id; the threads must still meet at the
// job's barrier after the container, and leave it with the best of their plans.
TEST_F(VexloCLETest, ThreadsMeetAtTheJobsBarrierAndGoOnFromTheBestPlan) {
    ASSERT_EQ(Init(0b1111), 4);
    MixedStage(6, 4);
    for (int32_t t = 0; t < 4; ++t) EXPECT_EQ(e.Model(t).optInfo->jobId, job.getId()) << t;
    e.Optimize("", nullptr);
    std::vector<double> volumes;
    for (int32_t t = 0; t < 4; ++t) {
        // The list is checked for being empty before First() is read, and the ASSERT ends the test
        // there, so volumes holds one entry per thread when the comparison starts.
        const auto& results = OptResults(t);
        ASSERT_FALSE(results.IsEmpty()) << t;
        volumes.push_back(results.First()->loadedVolume);
    }
    // The stage is built so that the variants reach different plans by themselves; equal volumes
    // in all four threads therefore show that they took over a common plan at the barrier.
    for (int32_t t = 1; t < 4; ++t) EXPECT_DOUBLE_EQ(volumes[static_cast<std::size_t>(t)], volumes[0]) << t;
}

TEST_F(VexloCLETest, ContainerInputReachesEveryThreadAndABadPositionNone) {
    ASSERT_EQ(Init(0b11), 2);
    e.PutGeneralSettings(options, "");
    // Two containers are made but only position 1 is filled, so an engine that ignored the
    // position and wrote to the first one would fail the checks below.
    e.InitContainers(2);
    TXMLContainer c;
    c.containerid = "T2";
    c.depth = 120;
    e.PutContainer(1, c, TXMLSettings{});
    e.PutFloorPoint(1, T3DCoord{1, 2, 3});
    e.PutHeightPoint(1, T3DCoord{4, 5, 6});
    TXMLLostSpace ls;
    ls.depth = ls.width = ls.height = 5;
    e.PutLostSpace(1, ls);
    e.PutAxleLimit(1, TXMLAxle{"T2", 50, 900});
    TXMLZone z;
    z.depth = 60;
    z.width = 50;
    z.height = 40;
    e.PutLoadSpace(1, z);
    for (int32_t t = 0; t < 2; ++t) {
        const TCData& cd = *e.Model(t).cData;
        ASSERT_EQ(cd.containers.size(), 2u);
        const TContainerInfo& k = cd.containers[1];
        EXPECT_EQ(k.index, 1);
        EXPECT_EQ(k.floorPoints.size(), 1u);
        EXPECT_EQ(k.heightPoints.size(), 1u);
        EXPECT_EQ(k.lostSpaces.size(), 1u);
        EXPECT_EQ(k.axleLimits.size(), 1u);
        EXPECT_EQ(k.zones.size(), 1u);
    }
    // Positions count from 0, so with two containers 2 is the first one past the end and -1 lies
    // before the start.
    const auto bad = {2, -1};
    for (int32_t cix : bad) {
        EXPECT_THROW(e.PutContainer(cix, c, TXMLSettings{}), std::out_of_range);
        EXPECT_THROW(e.PutLostSpace(cix, ls), std::out_of_range);
        EXPECT_THROW(e.PutLoadSpace(cix, z), std::out_of_range);
    }
    // The count is still 1 after the failed calls: a bad position must raise before any thread's
    // model is changed.
    for (int32_t t = 0; t < 2; ++t) EXPECT_EQ(e.Model(t).cData->containers[1].lostSpaces.size(), 1u);
}

TEST_F(VexloCLETest, CombinationSetsOfTheWorkedExamples) {
    ASSERT_EQ(Init(0b11), 2);
    e.PutGeneralSettings(options, "");
    // Reads a thread's combination table back as plain lists. Codes count from 1 while the sets
    // are stored from 0, so the set of code c stands at c - 1, but its members are the codes
    // themselves.
    auto sets = [&](int32_t t) {
        std::vector<std::vector<int32_t>> out;
        const tBData& bd = *e.Model(t).bData;
        for (int32_t c = 1; c <= bd.numCombiCodes; ++c) {
            std::vector<int32_t> members;
            for (int32_t m = 1; m <= bd.numCombiCodes; ++m)
                if (bd.combiSets[static_cast<std::size_t>(c - 1)].Contains(m)) members.push_back(m);
            out.push_back(members);
        }
        return out;
    };
    using Sets = std::vector<std::vector<int32_t>>;
    struct Case {
        bool nonCombinable;
        Sets initial;
        Sets afterRule;  // after PutCombiRule(3, 1)
    };
    // The flag decides both the start and the meaning of a rule. Without it each code goes only
    // with itself and rule (3, 1) adds the pair; with it all codes go together and the same rule
    // takes the pair away. Both sides change, the sets of 1 and of 3, and code 2 keeps its set.
    const Case cases[] = {
        {false, {{1}, {2}, {3}}, {{1, 3}, {2}, {1, 3}}},
        {true, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{1, 2}, {1, 2, 3}, {2, 3}}},
    };
    for (const Case& c : cases) {
        e.InitCombiCodes(3, c.nonCombinable);
        for (int32_t t = 0; t < 2; ++t) EXPECT_EQ(sets(t), c.initial);
        e.PutCombiRule(3, 1, c.nonCombinable);
        // Codes out of range are logged and change nothing.
        e.PutCombiRule(1025, 1, c.nonCombinable);
        // Codes start at 1, so 0 is out of range, just as 1025 lies above the highest code.
        e.PutCombiRule(0, 2, c.nonCombinable);
        for (int32_t t = 0; t < 2; ++t) EXPECT_EQ(sets(t), c.afterRule) << c.nonCombinable;
    }
    e.InitCombiCodes(2000, false);
    // A request for 2000 codes is cut to 1024 without raising an error.
    EXPECT_EQ(e.Model(1).bData->numCombiCodes, 1024);
    // Code 300 is its own code, not 300 mod 256.
    e.PutCombiRule(300, 5, false);
    // Code 300 is stored at 299. Cut to one byte it would become 44 and land at 43, which is why
    // the next check looks at exactly that set.
    EXPECT_TRUE(e.Model(1).bData->combiSets[299].Contains(5));
    EXPECT_FALSE(e.Model(1).bData->combiSets[43].Contains(5));
}

TEST_F(VexloCLETest, StackRulesAndTheirRange) {
    ASSERT_EQ(Init(0b11), 2);
    e.PutGeneralSettings(options, "");
    e.InitStacks(0);
    // The size is one more than the highest stack index, as index 0 has a place too: InitStacks(0)
    // gives 1 and InitStacks(3) gives 4, with valid indices 0 to 3.
    EXPECT_EQ(e.Model(0).bData->stackRuleSize, 1);
    e.InitStacks(3);
    e.PutStackRule(2, 1, "B on A");
    e.PutStackRule(4, 1, "outside");
    e.PutStackRule(-1, 1, "outside");
    for (int32_t t = 0; t < 2; ++t) {
        const tBData& bd = *e.Model(t).bData;
        EXPECT_EQ(bd.stackRuleSize, 4);
        int32_t set = 0;
        // Summing the whole table catches a stray write anywhere: an index of 4 or -1 used
        // unchecked could fall into a cell of another row, which a look at cell (2, 1) alone would
        // miss.
        for (uint8_t cell : bd.stackRules) set += cell;
        EXPECT_EQ(set, 1);
        EXPECT_EQ(*bd.StackRuleCell(2, 1), 1);
    }
}

TEST_F(VexloCLETest, PutBoxMergesPickLinesOnlyWhenAsked) {
    struct Case {
        const char* featureCode;
        bool secondOptional;
        int32_t secondMaster;
        bool merged;
    };
    // Lines merge when one of three code words is present and both lines agree in master and in
    // being optional or not. The last three cases break one condition each: an optional second
    // line, another master, and no code word. The batch is 1 throughout.
    const Case cases[] = {
        {"USE_MASTERID", false, 7, true}, {"x hzv y", false, 7, true}, {"brennmasterid", false, 7, true},
        {"USE_MASTERID", true, 7, false}, {"USE_MASTERID", false, 8, false}, {"", false, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.featureCode);
        ASSERT_EQ(Init(0b11), 2);
        e.PutGeneralSettings(options, c.featureCode);
        auto firstBox = Box("A", 3, 7, 1);
        TCLEBox& first = *firstBox;
        auto secondBox = Box("A2", 5, c.secondMaster, 1, c.secondOptional);
        TCLEBox& second = *secondBox;
        int32_t ix = -1;
        EXPECT_TRUE(e.PutBox(ix, first, c.featureCode));
        EXPECT_EQ(ix, 0);
        // PutBox returns true only when it made a new box type. For a merged line it returns false
        // and sets ix to the type that took the units, here 0, so that details put afterwards go
        // to the right type.
        EXPECT_EQ(e.PutBox(ix, second, c.featureCode), !c.merged);
        EXPECT_EQ(ix, c.merged ? 0 : 1);
        EXPECT_EQ(e.CombinedPtLs(), c.merged);
        // Units are counted whether or not the lines merge, 3 + 5 = 8. Only their place differs:
        // one type holding 8, or a first type that keeps its 3.
        EXPECT_EQ(e.NumProductsToLoad(), 8);
        for (int32_t t = 0; t < 2; ++t) {
            const tBData& bd = *e.Model(t).bData;
            ASSERT_EQ(bd.boxes.size(), c.merged ? 1u : 2u);
            EXPECT_EQ(bd.boxes[0]->quantity, c.merged ? 8 : 3);
            EXPECT_EQ(bd.boxes[0]->mergedLines, c.merged);
        }
        e.ReleaseData();
        job.ResetForNextStage();
    }
}

TEST_F(VexloCLETest, BoxDetailsReachEveryThreadAndBadPositionsRaise) {
    ASSERT_EQ(Init(0b11), 2);
    e.PutGeneralSettings(options, "");
    auto boxP = Box("P", 2);
    TCLEBox& b = *boxP;
    int32_t ix = -1;
    ASSERT_TRUE(e.PutBox(ix, b, ""));
    EXPECT_THROW(e.PutConfigElement(ix, 1, 1, 1, T3DCoord{}), std::out_of_range);  // no configuration yet
    TXMLConfig cfg;
    cfg.configindex = 1;
    e.PutConfig(ix, cfg);
    // The same kind of call that raised above is accepted now, because PutConfig has given the box
    // a configuration to hold the element. The order box, configuration, element is therefore
    // binding.
    e.PutConfigElement(ix, 4, 5, 6, T3DCoord{1, 0, 0});
    TXMLOrientation o;
    o.orientationnum = 1;
    o.length = o.width = o.height = 10;
    e.PutOrientation(ix, o);
    for (int32_t t = 0; t < 2; ++t) {
        const tBoxInfo& box = *e.Model(t).bData->boxes[0];
        // The parts are summed over all configurations, so the test asks that the element arrived
        // exactly once without fixing which configuration holds it.
        std::size_t parts = 0;
        for (const auto& cf : box.configs) parts += cf->partSpaces.size();
        EXPECT_EQ(parts, 1u);
    }
    EXPECT_THROW(e.PutConfig(1, cfg), std::out_of_range);
    EXPECT_THROW(e.PutOrientation(-1, o), std::out_of_range);
    // Both places exist from this call on, so the size is 2 below although only position 1 is ever
    // filled.
    e.InitFixedBoxes(2);
    TXMLFixedBox f;
    f.productid = "P";
    e.PutFixedBox(1, f);
    EXPECT_THROW(e.PutFixedBox(2, f), std::out_of_range);
    for (int32_t t = 0; t < 2; ++t) EXPECT_EQ(e.Model(t).bData->fixedBoxes.size(), 2u);
}

TEST_F(VexloCLETest, ThreadZeroEchoesTheInputAndNoOtherThreadLogs) {
    ASSERT_EQ(Init(0b11, 1), 2);
    EXPECT_NE(e.Model(0).logger, nullptr);
    EXPECT_EQ(e.Model(1).logger, nullptr);
    SmallStage(4, "");
    e.InitCombiCodes(3, false);
    e.PutCombiRule(3, 1, false);
    // The release comes before the log is read because its own line, "Releasing data ...", is
    // among the expected texts.
    e.ReleaseData();
    // Two threads ran but one file exists, in step with the missing logger of thread 1.
    EXPECT_EQ(LogFiles(), 1u);
    const std::string text = EngineLog();
    for (const char* part : {"Load ID : L1", "PutInterfaceSettings...", "PutGeneralSettings...", "featureset : [",
                             "threadmask : 15", "InitContainers...", "PutContainerSettings...", "PutContainer...",
                             "containerid : T1", "robotized : False", "PutBox...", "Accumulated PtLs : 4",
                             "PutOrientation...", "InitCombis...", "# combi codes used : 3",
                             "PutCombiRule (allowed) .. highindex 3 lowindex 1", "Releasing data ..."}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

// The echoes share their key lists with the pallet engine's; the container engine's own keys stand
// in their places between the shared runs.
TEST_F(VexloCLETest, EchoesPutTheEnginesOwnKeysBetweenTheSharedOnes) {
    ASSERT_EQ(Init(0b1, 1), 1);
    e.PutInterfaceSettings("L1", TXMLParameters{});
    options.featureset.Include(ftrVantric);
    e.PutGeneralSettings(options, "");
    e.InitContainers(2);
    TXMLContainer gripper;
    gripper.containerid = "G";
    gripper.typeindex = 4;
    gripper.pallet.palletloadingmode = "MCSGripper";
    gripper.pallet.loadinlayers = true;
    // Decides which keys are echoed: with flexible dimensions on, minlength follows flexibledims,
    // while container R below, which leaves them off, goes straight on to flexzonevariationfactor.
    gripper.flexiDims.flexibledims = true;
    // Included as 3 and then 1 on purpose: the echo must list the members in ascending order, "1,
    // 3".
    gripper.pmatching.Include(3);
    gripper.pmatching.Include(1);
    e.PutContainer(0, gripper, TXMLSettings{});
    TXMLContainer robot;
    robot.containerid = "R";
    robot.typeindex = 4;
    // A robot without the gripper mode is echoed with fewer keys: after centerload comes
    // palletmaxspreadgap, where container G has gripperrobotloaded and robotmaxrelativeheightcoord
    // in between.
    robot.pallet.palletloadingmode = "Robot";
    e.PutContainer(1, robot, TXMLSettings{});
    e.PutLostSpace(0, TXMLLostSpace{});
    e.InitCombiCodes(3, false);
    PutLine(Keep(Box("P1", 4)));
    e.ReleaseData();
    // Each row gives an echo section, which occurrence of it to read counting from 0 (so
    // PutContainer 1 is container R), the keys expected in order, and the key that ends the
    // section's last run.
    ExpectEchoRuns({
        {"PutContainerSettings...", 0, {"maxoptimizationtime", "maxnonimproveiters"}, "useMPE"},
        {"PutContainerSettings...", 0,
         {"combinesamecodeonly", "maxnumblocksperlc", "minwidthgap", "maxwidthgap", "minlengthgap", "maxlengthgap",
          "pinwheelspreferred", "pinwheelsnotallowed", "braceunitsatback", "LCFullEnoughPercentage", "useMPE"},
         "useMPE"},
        {"PutContainer...", 0,
         {"containerid", "containerindex", "typeindex", "fulllength", "fullwidth", "fullheight",
          "highestplacecoordinate", "numavailable"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0,
         {"layers", "spread", "mixedlayers", "fulllayersonly", "minutilforlayers", "alternatelayers",
          "volumecappercentage"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0, {"pmatching", "shippingcost", "flexibledims", "minlength"},
         "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0,
         {"maxheight", "flexzonevariationfactor", "useonlyifrequired", "preferred", "loadingmode", "robotized",
          "centerload", "gripperrobotloaded"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0,
         {"robotmaxrelativeheightcoord", "palletmaxspreadgap", "palletminbridging", "palletmaxlayerheightdiff",
          "palletmaxlayerheightdiffattop"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 1, {"flexibledims", "flexzonevariationfactor"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 1, {"robotized", "centerload", "palletmaxspreadgap"}, "palletmaxlayerheightdiffattop"},
        {"PutLostSpace...", 0,
         {"containerindex", "lengthcoord", "widthcoord", "heightcoord", "length", "width", "height", "nostacking"},
         "nostacking"},
        {"InitCombis...", 0, {"# combi codes", "# combi codes used"}, "# combi codes used"},
        {"PutBox...", 0, {"box", "boxindex", "id", "masterid", "autoid", "stackix", "PO"}, "Accumulated PtLs"},
        {"PutBox...", 0, {"pickquantity", "configunitisperc", "Accumulated PtLs"}, "Accumulated PtLs"},
    });
    // Eight is the length of the PutLostSpace run above, so the section may hold no key beyond
    // those.
    EXPECT_EQ(EchoKeys("PutLostSpace...").size(), 8u);
    EXPECT_NE(EngineLog().find("pmatching : 1, 3\n"), std::string::npos);
}

TEST_F(VexloCLETest, RunAdjustsModesAndSkipsThreadsWithoutInput) {
    for (const TModeCase& c : kModeCases) {
        ASSERT_EQ(Init(c.mask), 1);
        // The options outlive the pass, so the set is emptied first; otherwise the features of
        // earlier cases would add up and blur which one changed the modes.
        options.featureset = TFeatureSet{};
        options.featureset.Include(c.feature);
        options.threadmask = c.mask;
        e.PutGeneralSettings(options, "");
        e.InitContainers(1);
        TXMLContainer k;
        k.depth = 100;
        k.width = k.height = 50;
        k.maxweight = 1000;
        k.numavailable = 1;
        e.PutContainer(0, k, TXMLSettings{});
        auto boxP = Box("P", 1);
        TCLEBox& b = *boxP;
        int32_t ix = -1;
        e.PutBox(ix, b, "");
        e.Optimize("", nullptr);
        // The modes are adjusted by the run, so they are checked after Optimize, and before
        // ReleaseData, since an engine without threads has no mode to read.
        ExpectModes(c);
        e.ReleaseData();
        job.ResetForNextStage();
    }
    // A thread without containers is never started (its modes stay as put) and the run returns.
    ASSERT_EQ(Init(0b11), 2);
    options.featureset = TFeatureSet{};
    options.featureset.Include(ftrHZV);
    e.PutGeneralSettings(options, "");
    e.Optimize("", nullptr);
    EXPECT_FALSE(e.GetThreadMode().Contains(thmBestSingleLC));
}

TEST_F(VexloCLETest, AnInterruptedJobStopsEveryThreadInTheFirstWait) {
    ASSERT_EQ(Init(0b111), 3);
    SmallStage(40);
    // The status is set before the run starts, so the outcome does not hang on timing: each thread
    // has to notice it by itself and set its quitting flag, and Optimize has to return.
    job.UpdateStatus(0, jsInterrupted);
    e.Optimize("", nullptr);
    for (int32_t t = 0; t < 3; ++t) EXPECT_TRUE(e.Model(t).progress->quitting.load()) << t;
}

TEST_F(VexloCLETest, InterruptDuringAndAfterReleaseIsHarmless) {
    std::atomic<bool> done{false};
    // Calls InterruptRun without a pause while the main thread builds, runs and frees the engine,
    // so the calls fall into all of these phases. It captures done and e by reference and must be
    // joined before either goes away.
    std::thread interrupter([&] {
        while (!done.load()) e.InterruptRun();
    });
    // No ASSERT belongs in this loop: it would return from the test with the interrupter still
    // joinable, and the destructor of std::thread would then end the whole program.
    for (int i = 0; i < 30; ++i) {
        Init(0b11);
        SmallStage(2);
        e.Optimize("", nullptr);
        e.ReleaseData();
        job.ResetForNextStage();
    }
    done = true;
    interrupter.join();
    // With the other thread joined, this call is certain to come after the last release; it must
    // neither fail nor move the state away from released.
    e.InterruptRun();
    EXPECT_EQ(e.State(), TVexloState::vsReleased);
}

// Result containers put into a thread by hand, so the conversion can be checked figure by figure.
class VexloCLEResultTest : public VexloCLETest {
protected:
    // A result container of thread t on container type 0 with one block per entry of `blocks`.
    cle::TFinalLoad& AddResult(int32_t t, int32_t units = 1) {
        // The container and the box data are taken from the thread's own model, so a stage must
        // have been put before a result can be added.
        const TThreadModel m = e.Model(t);
        auto load = std::make_unique<cle::TFinalLoad>(m.bData, false, &m.cData->containers[0], m.optInfo, m.gData,
                                                      m.cData);
        load->numUnits = units;
        // The reference is taken before the pointer is moved away. Only the ownership passes to
        // the engine, the object stays where it is, so callers can go on changing the result.
        cle::TFinalLoad& ref = *load;
        cle::AppendResult(*static_cast<cle::TOpt*>(const_cast<void*>(e.GetOptList()[static_cast<std::size_t>(t)])),
                          std::move(load));
        return ref;
    }
    cle::tBlockInfo& AddBlock(cle::TFinalLoad& load, int32_t t, int32_t rotation, int32_t zone, bool far = false) {
        const TThreadModel m = e.Model(t);
        tBoxInfo& box = *m.bData->boxes[0];
        // The figures agree with each other: 3 deep, 2 wide and 1 high of the 10-unit cubes give
        // 30 x 20 x 10 and 6 units, the quantity the callers put on the container. A far block
        // differs in its depth coordinate, 50 in place of 10, and in the diagonal flag.
        auto b = std::make_unique<cle::tBlockInfo>(T3DCoord{far ? 50.0 : 10.0, 5, 0}, 30, 20, 10);
        b->diagonal = far;
        b->box = &box;
        // A box without configurations of its own is described by its base configuration. The
        // hand-over test picks its configuration by the same rule, so the one it edits is the one
        // these blocks point to.
        b->config = box.configs.empty() ? &box.baseConfig : box.configs.front().get();
        b->rotation = rotation;
        b->numdeep = 3;
        b->numwide = 2;
        b->numhigh = 1;
        b->weight = 12;
        b->zoneIndex = zone;
        b->layer = 2;
        cle::tBlockInfo& ref = *b;
        load.blocks.Add(std::move(b));
        return ref;
    }
};

TEST_F(VexloCLEResultTest, BlocksAreHandedOverAsResultBlocks) {
    ASSERT_EQ(Init(1), 1);
    SmallStage(6);
    for (const TXMLZone& z : HandedZones(50, 40)) e.PutLoadSpace(0, z);
    e.Optimize("", nullptr);
    // The run is needed to bring the engine to the state in which results can be read, but its own
    // plan is thrown away so that only the blocks added by hand are converted.
    ClearResults(*static_cast<cle::TOpt*>(const_cast<void*>(e.GetOptList()[0])));
    TContainerInfo& k = e.Model(0).cData->containers[0];
    // Set directly in the model after the run, so the changed settings affect the conversion in
    // GetLoad and not the search.
    k.settings.unitlengthmargin = 1;
    k.autoZoned = false;
    tConfigInfo& cf = e.Model(0).bData->boxes[0]->configs.empty() ? e.Model(0).bData->boxes[0]->baseConfig
                                                                   : *e.Model(0).bData->boxes[0]->configs.front();
    SetHandedConfig(cf);
    cle::TFinalLoad& load = AddResult(0, 6);
    load.frequency = 3;
    load.warnings = "tight";
    for (const THandedBlock& c : kHandedBlocks) AddBlock(load, 0, c.rotation, c.zone, c.far);
    // The zone put first (sequence 2) is position 1 wherever the model keeps it.
    ASSERT_EQ(k.zones.size(), 2u);
    // A zone's zoneIndex keeps the position at which it was put, while its place in the vector may
    // differ. The blocks refer to the place in the vector, so it is looked up here, and it
    // replaces the zone that AddBlock gave to blocks 1 and 2.
    int32_t posOfSeq2 = k.zones[0].zoneIndex == 0 ? 0 : 1;
    load.blocks[1]->zoneIndex = posOfSeq2;
    load.blocks[2]->zoneIndex = 1 - posOfSeq2;
    TVolatileData vd;
    TCLELoadingList out;
    e.GetLoad(0, vd, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].frequency, 3);
    EXPECT_EQ(out[0].warnings, "tight");
    ExpectHandedBlocks(out[0], 12);
    ExpectHandedCounts();
}

// Gives tests write access to a thread's optimizer, which the engine hands out only as a pointer
// to const void. The index t must be below the current thread count, and the reference ends with
// ReleaseData.
cle::TOpt& OptOf(const TVexlo_CLE& e, int32_t t) {
    return *static_cast<cle::TOpt*>(const_cast<void*>(e.GetOptList()[static_cast<std::size_t>(t)]));
}

TEST_F(VexloCLEResultTest, ThreadResultsGatherIntoThreadZero) {
    struct Case {
        const char* what;
        bool kettrival;
        std::vector<bool> allIn;  // per thread, of its first result container
        std::vector<int32_t> after;  // result counts per thread afterwards
    };
    // Thread 0 starts with two results and the others with one each. With the feature, results
    // that are all in move to thread 0, 2 + 1 + 1 = 4. One that is not all in is dropped, not left
    // behind, which gives 3, 0, 0. Without the feature nothing moves.
    const Case cases[] = {
        {"all in", true, {true, true, true}, {4, 0, 0}},
        {"the last thread not all in", true, {true, true, false}, {3, 0, 0}},
        {"without the feature", false, {true, true, true}, {2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Init(0b111), 3);
        // Must precede SmallStage, which passes the options on to the threads; the set is emptied
        // again at the end of the pass because SmallStage does not clear it.
        if (c.kettrival) options.featureset.Include(ftrKettrival);
        SmallStage(1);
        e.Optimize("", nullptr);
        for (int32_t t = 0; t < 3; ++t) {
            cle::ClearResults(OptOf(e, t));
            AddResult(t).allIn = c.allIn[static_cast<std::size_t>(t)];
        }
        AddResult(0).allIn = true;
        e.CombineThreadResults();
        for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(cle::ResultCount(OptOf(e, t)), c.after[static_cast<std::size_t>(t)]);
        e.ReleaseData();
        job.ResetForNextStage();
        options.featureset = TFeatureSet{};
    }
}

TEST_F(VexloCLEResultTest, DropsGoOnTheLastRecordOrARecordOfTheirOwn) {
    struct Case {
        bool dewna;
        int32_t containers;
        std::size_t records;
        std::size_t dropsOnLast;
    };
    // Two drops are added in each case. With the feature they go to the last of two records, or,
    // when there is no result container, to a record made for them. Without it the single record
    // carries none.
    for (const Case c : {Case{true, 2, 2, 2}, Case{true, 0, 1, 2}, Case{false, 1, 1, 0}}) {
        SCOPED_TRACE(c.containers);
        ASSERT_EQ(Init(1), 1);
        if (c.dewna) options.featureset.Include(ftrDEWNA);
        SmallStage(1);
        e.Optimize("", nullptr);
        cle::TOpt& th = OptOf(e, 0);
        cle::ClearResults(th);
        for (int32_t i = 0; i < c.containers; ++i) AddResult(0);
        for (int32_t d = 0; d < 2; ++d) {
            // The drops differ only in depth, 0 and 1, so the depth checked on entry 1 below also
            // proves that their order is kept.
            auto drop = std::make_unique<cle::TDrop>(T3DCoord{1.0 * d, 2, 3}, 10, 10, 10);
            drop->box = e.Model(0).bData->boxes[0].get();
            drop->startside = 3;
            drop->score = 0.5;
            cle::DropsOf(th).Add(std::move(drop));
        }
        TVolatileData vd;
        TCLELoadingList out;
        e.GetLoad(0, vd, out);
        ASSERT_EQ(out.size(), c.records);
        EXPECT_EQ(out.back().dropTList.size(), c.dropsOnLast);
        if (c.dropsOnLast > 0) {
            EXPECT_EQ(out.back().dropTList[1]->productid, "P1");
            EXPECT_EQ(out.back().dropTList[1]->side, 3);
            EXPECT_DOUBLE_EQ(out.back().dropTList[1]->depthcoord, 1);
        }
        // Drops belong to the last record alone, so all records before it must have an empty list.
        for (std::size_t r = 0; r + 1 < out.size(); ++r) EXPECT_TRUE(out[r].dropTList.empty());
        e.ReleaseData();
        job.ResetForNextStage();
        options.featureset = TFeatureSet{};
    }
}

TEST_F(VexloCLEResultTest, AnEmptyResultContainerKeepsItsPlaceWithEmptyLists) {
    ASSERT_EQ(Init(1), 1);
    SmallStage(1);
    e.Optimize("", nullptr);
    cle::ClearResults(OptOf(e, 0));
    // No units and no blocks, and put first on purpose: if the conversion skipped empty
    // containers, the full one would move up to position 0 and later indices would no longer match
    // the engine's results.
    AddResult(0, 0);
    cle::TFinalLoad& full = AddResult(0, 6);
    AddBlock(full, 0, 0, -1);
    TVolatileData vd;
    TCLELoadingList out;
    e.GetLoad(0, vd, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].blockTList.empty());
    EXPECT_EQ(out[0].containerindex, 0);
    EXPECT_EQ(out[1].blockTList.size(), 1u);
}

}  // namespace
}  // namespace trv::test
