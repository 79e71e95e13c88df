// The pallet engine facade: threads and barrier, every input operation reaching every thread's
// model, thread 0's echo, the merging of box lines, the run with its mode adjustments, its
// failures and interrupts, the result records and the gathering of results into thread 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../engine/vexlo_fixture.hpp"
#include "foundation/cle_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "model/volatile_data.hpp"
#include "mpe/block_info.hpp"
#include "mpe/final_load.hpp"
#include "mpe/opt.hpp"
#include "mpe/sol.hpp"
#include "mpe/vexlo_mpe.hpp"
#include "opt_fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::test {
namespace {

using mpe::TOpt;
using mpe::TVexlo_MPE;

// The engine e, the options, the job and the log helpers come from the base class. A test calls
// Init first, since that creates the threads, then puts its input, sets the search and runs
// Optimize.
class VexloMPETest : public TVexloFixture<TVexlo_MPE> {
protected:
    VexloMPETest() : TVexloFixture("20261216-", "trv_vexlo_mpe") {}

    // The options of the general settings take the thread mask too.
    int32_t Init(int32_t mask, int32_t logging = 0) {
        // The mask has to be in the options before they are put, because Init receives it
        // separately: Init(0b11, 1) is later echoed as "threadmask : 3".
        options.threadmask = mask;
        return TVexloFixture::Init(mask, logging);
    }

    static TXMLContainer Pallet(const std::string& mode = "Manual") {
        TXMLContainer c;
        c.containerid = "EUR";
        c.typeindex = 4;
        c.depth = 120;
        c.width = 80;
        c.height = 160;
        c.maxweight = 2000;
        c.numavailable = 5;
        c.pallet.palletloadingmode = mode;
        // Box puts the same 0 into cmatching, so pallet and box share a code unless a test changes
        // one of the sets.
        c.pmatching.Include(0);
        return c;
    }
    // Hands the line back by reference so that a test can pass it on to PutBox or PutLine. The
    // arguments after quantity are the ones the merge test varies; calls that leave them at their
    // defaults differ in id and quantity only.
    TCLEBox& Box(const std::string& id, int32_t quantity, int32_t master = 0, int32_t batch = 0, int32_t group = 0,
                 bool optional = false, int32_t po = 0) {
        TCLEBox& b = Keep(Line(id, quantity, 30, 20, 10));
        b.ptl.batch = batch;
        b.ptl.groupindex = group;
        b.masteridix = master;
        b.optional = optional;
        b.PO = po;
        b.cmatching.Include(0);
        return b;
    }
    // One pallet type and one box type of `quantity` units, in every thread.
    void Stage(int32_t quantity = 40, const std::string& features = "") {
        // The order matters: the settings come first, then InitContainers sets the number of
        // container positions before PutContainer fills position 0, and the box line comes last.
        // InitStacks(0) means that no stack codes are in use.
        e.PutInterfaceSettings("L1", TXMLParameters{});
        e.PutGeneralSettings(options, features);
        e.InitContainers(1);
        e.PutContainer(0, Pallet(), TXMLSettings{});
        e.InitStacks(0);
        PutLine(Box("P1", quantity));
    }
    // Every thread's search loads `perPallet` units of the first box type with units left.
    void StandInSearch(int32_t perPallet = 10) {
        // Must run after Init, because it walks the threads that exist at that moment. The search
        // keeps its own copy of perPallet, since it is called during Optimize, long after this
        // helper has returned.
        for (int32_t t = 0; t < e.GetThreadCount(); ++t)
            e.Thread(t).SetSearchForTest(
                [perPallet](TOpt&, mpe::TFinalLoad& load) { mpe::test::OptModel::FillWithUnits(load, perPallet); });
    }
};

// Each set bit of the mask makes one thread. Threads are numbered from 0 without gaps, while the
// variant is the position of the bit, so the two differ as soon as a lower bit is clear.
TEST_F(VexloMPETest, ThreadsAndTheBarrierFollowTheThreadMask) {
    // Starts at -1 so that the 0 expected below can only have been written by the call.
    int32_t n = -1;
    e.GetNumContainers(0, n);  // before InitData
    EXPECT_EQ(n, 0);
    struct Case {
        int32_t mask;
        std::vector<int> variants;  // per thread, after the general settings
    };
    // 0b101 has bits 0 and 2 set: two threads, thread 0 with variant 0 and thread 1 with variant
    // 2. 0b1000 gives a single thread 0 with variant 3, and 0 gives no thread at all.
    const Case cases[] = {{0b101, {0, 2}}, {0b1000, {3}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const auto threads = static_cast<int32_t>(c.variants.size());
        EXPECT_EQ(Init(c.mask), threads);
        EXPECT_EQ(e.GetOptList().size(), c.variants.size());
        EXPECT_EQ(GetThreadSync(job.getId())->NumThreads(), threads);
        e.PutGeneralSettings(options, "");
        for (int32_t t = 0; t < threads; ++t) EXPECT_EQ(e.Model(t).optInfo->ThreadVariant(), c.variants[t]) << t;
        // With mask 0 this also runs on an empty thread list, so Optimize has to return without
        // waiting for a signal from anyone.
        e.Optimize("", nullptr);  // nothing put: no thread starts
        e.GetNumContainers(0, n);
        EXPECT_EQ(n, 0);
        // The thread mode is read from a thread, so without threads the call raises instead of
        // returning a default.
        if (threads == 0) {
            EXPECT_THROW(e.GetThreadMode(), std::out_of_range);
        }
        e.ReleaseData();
        EXPECT_EQ(e.GetThreadCount(), 0);
        // Every loop here that sets up the engine again on the same job releases the data and
        // resets the job before the next Init.
        job.ResetForNextStage();
    }
}

TEST_F(VexloMPETest, SettingsReachEveryThread) {
    ASSERT_EQ(Init(0b111), 3);
    // Taken before the general settings are put, to show later that the caller's options replace
    // the other fields but not this one.
    const std::string jobId = e.Model(2).optInfo->jobId;
    TXMLParameters p;
    p.maxnumdecimals = 2;
    e.PutInterfaceSettings("L1", p);
    // The tolerance is one part in 10^12 of the expected value, so this is practically a test for
    // equality.
    for (int32_t t = 0; t < 3; ++t) EXPECT_NEAR(e.Model(t).gData->gap, 1e-6, 1e-18) << t;

    struct Case {
        const char* featureCode;
        bool firstSwitch;
    };
    // The empty feature code leaves FeatureCodeSwitch on. The other two turn it off, one in
    // capitals behind a prefix and one in small letters.
    for (const Case c : {Case{"", true}, Case{"ABC_VOSKELTL", false}, Case{"voskenonltl", false}}) {
        SCOPED_TRACE(c.featureCode);
        options.containerselectionrule = 7;
        e.PutGeneralSettings(options, c.featureCode);
        EXPECT_EQ(options.threadindex, 2);  // the caller's object keeps the last thread's index
        for (int32_t t = 0; t < 3; ++t) {
            const TXMLOptInfo& o = *e.Model(t).optInfo;
            // Each model needs its own copy of the options: if the three shared the caller's
            // object, all of them would read 2 here.
            EXPECT_EQ(o.threadindex, t);
            EXPECT_EQ(o.containerselectionrule, 7);
            EXPECT_EQ(o.jobId, jobId);  // the barrier's name stays
            const mpe::BuildOptions& b = e.Thread(t).sol->BuildOpts;
            EXPECT_EQ(b.FeatureCodeSwitch, c.firstSwitch);
            EXPECT_FALSE(b.SecondGroupSwitch);
            EXPECT_FALSE(b.SecondSpotSwitch);
        }
    }
}

// Puts lines one after another and follows two results per line: whether PutBox made a new box
// type, and the index it wrote. Afterwards both threads must hold the same types with the same
// unit totals.
TEST_F(VexloMPETest, BoxLinesMergeByMasterBatchGroupAndOrderKey) {
    struct Line {
        int32_t master, batch, group, po;
        bool optional;
        bool created;
        int32_t index;
    };
    struct Case {
        const char* what;
        std::vector<Line> lines;
    };
    // In the rows with two lines, the second differs from the first in at most one field, so a
    // wrong result points at the field that was ignored or wrongly compared.
    const Case cases[] = {
        {"same product, batch, group and order key", {{1, 0, 0, 7, false, true, 0}, {1, 0, 0, 7, false, false, 0}}},
        // An order key of its own (a rule counts orders per pallet): a box type of its own.
        {"another order key", {{1, 0, 0, 0, false, true, 0}, {1, 0, 0, 7, false, true, 1}}},
        {"another batch", {{1, 0, 0, 0, false, true, 0}, {1, 1, 0, 0, false, true, 1}}},
        {"another group", {{1, 0, 0, 0, false, true, 0}, {1, 0, 2, 0, false, true, 1}}},
        {"another product", {{1, 0, 0, 0, false, true, 0}, {2, 0, 0, 0, false, true, 1}}},
        {"an optional line", {{1, 0, 0, 0, false, true, 0}, {1, 0, 0, 0, true, true, 1}}},
        {"onto an optional box type", {{1, 0, 0, 0, true, true, 0}, {1, 0, 0, 0, false, true, 1}}},
        {"the first equal box type", {{1, 0, 0, 0, false, true, 0}, {2, 0, 0, 0, false, true, 1},
                                       {2, 0, 0, 0, false, false, 1}, {1, 0, 0, 0, false, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Init(0b11), 2);
        int32_t created = 0;
        // One slot per line is enough, since a line adds at most one box type. Slots past the
        // created types stay 0 and are not read.
        std::vector<int32_t> units(c.lines.size(), 0);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const Line& l = c.lines[i];
            TCLEBox& b = Box("P" + std::to_string(l.master), 5, l.master, l.batch, l.group, l.optional, l.po);
            int32_t ix = -1;
            // PutBox returns true for a new box type and false for a merge, and writes the index
            // in both cases.
            EXPECT_EQ(e.PutBox(ix, b, ""), l.created) << i;
            EXPECT_EQ(ix, l.index) << i;
            created += l.created;
            // In the last case the lines go to types 0, 1, 1, 0, so units becomes 10, 10, 0, 0
            // with two types created.
            units[static_cast<std::size_t>(ix)] += 5;
        }
        for (int32_t t = 0; t < 2; ++t) {
            const tBData& bd = *e.Model(t).bData;
            // Stops the test on a mismatch, because the loop below indexes the boxes up to
            // created.
            ASSERT_EQ(static_cast<int32_t>(bd.boxes.size()), created) << t;
            EXPECT_EQ(bd.activeBoxes.size(), bd.boxes.size()) << t;
            for (int32_t i = 0; i < created; ++i) {
                EXPECT_EQ(bd.boxes[i]->quantity, units[i]) << t << " " << i;
                // Every line carries 5 units, so more than 5 means that at least two lines went
                // into this type.
                EXPECT_EQ(bd.boxes[i]->mergedLines, units[i] > 5) << t << " " << i;
            }
        }
        e.ReleaseData();
        job.ResetForNextStage();
    }
}

// Good input must show up in both models, not just in thread 0's. Positions outside the announced
// sizes must raise std::out_of_range instead of being skipped.
TEST_F(VexloMPETest, ContainerAndBoxInputReachEveryThreadAndBadPositionsRaise) {
    ASSERT_EQ(Init(0b11), 2);
    Stage(6);
    e.PutLostSpace(0, TXMLLostSpace{});
    e.PutAxleLimit(0, TXMLAxle{});
    e.InitFixedBoxes(2);
    for (int32_t t = 0; t < 2; ++t) {
        const TEngineModel m = e.Model(t);
        ASSERT_EQ(m.cData->containers.size(), 1u);
        EXPECT_DOUBLE_EQ(m.cData->containers[0].length, 120);
        ASSERT_EQ(m.bData->boxes.size(), 1u);
        EXPECT_EQ(m.bData->fixedBoxes.size(), 2u);
    }
    // Stage announces one container, so 0 is the only valid position and these are its neighbours
    // on either side.
    for (const int32_t cix : {-1, 1}) {
        EXPECT_THROW(e.PutContainer(cix, Pallet(), TXMLSettings{}), std::out_of_range);
        EXPECT_THROW(e.PutLostSpace(cix, TXMLLostSpace{}), std::out_of_range);
        EXPECT_THROW(e.PutLoadSpace(cix, TXMLZone{}), std::out_of_range);
    }
    EXPECT_THROW(e.PutConfig(1, TXMLConfig{}), std::out_of_range);
    // InitFixedBoxes(2) made positions 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(e.PutFixedBox(2, TXMLFixedBox{}), std::out_of_range);
}

// Feeds two threads with logging on, takes snapshots of the log on the way and compares them with
// the final text. The snapshots show from which call on a key appears.
TEST_F(VexloMPETest, ThreadZeroEchoesTheInputAndNoOtherThreadLogs) {
    ASSERT_EQ(Init(0b11, 1), 2);
    EXPECT_NE(e.Model(0).logger, nullptr);
    EXPECT_EQ(e.Model(1).logger, nullptr);
    e.PutInterfaceSettings("L1", TXMLParameters{});
    e.PutGeneralSettings(options, "");
    e.InitContainers(2);
    TXMLContainer robot = Pallet("Robot");
    // Removes the 0 that Pallet put in. The codes are then included as 3 and 1, yet the echo must
    // list them in rising order as "1 - 3".
    robot.pmatching.Clear();
    robot.pmatching.Include(3);
    robot.pmatching.Include(1);
    e.PutContainer(0, robot, TXMLSettings{});
    e.PutContainer(1, Pallet("MCSGripper"), TXMLSettings{});
    TXMLZone z;
    // The negative width coordinate is what the expected "alignright : True" of the zone echo goes
    // back to.
    z.widthcrd = -5;
    e.PutLoadSpace(0, z);
    e.PutLostSpace(0, TXMLLostSpace{});
    e.InitStacks(0);
    e.InitCombiCodes(0, false);
    // Only calls with zero codes have been made so far, so this text must hold neither the stack
    // nor the combi heading. It has to be read before the real codes are put below.
    const std::string beforeCodes = EngineLog();
    e.InitStacks(2);
    e.PutStackRule(2, 1, "B on A");
    // Unlike a bad container position, a code outside the matrix does not raise: the rule is
    // skipped and the echo says so.
    e.PutStackRule(3, 1, "C");  // refused: the matrix has codes 1 and 2
    e.InitCombiCodes(3, false);
    e.PutCombiRule(3, 1, true);
    PutLine(Box("P1", 4, 9));
    // Same master 9 as the line before, so the two merge, and the echo gives the total of the box
    // type, 4 + 3 = 7, not the 3 units of this line.
    PutLine(Box("P1", 3, 9));  // merged: 7 to load
    const std::string beforeHZV = EngineLog();
    int32_t ix = -1;
    // The feature code passed with this box line brings samefootprintifsamestack into the echo;
    // the two lines before it must not show that key.
    e.PutBox(ix, Box("P2", 1, 10), "HZV");
    // Comes before the log is read, because the release writes its own entry, "Releasing data
    // ...", which is expected below.
    e.ReleaseData();
    EXPECT_EQ(LogFiles(), 1u);
    const std::string text = EngineLog();
    for (const char* part :
         {"Load ID : L1", "PutInterfaceSettings...", "PutGeneralSettings...", "threadmask : 3", "InitContainers...",
          "PutContainerSettings...", "useMPE : True", "PutContainer...", "pmatching : 1 - 3", "robotized : True",
          "palletmaxspreadgap", "robotmaxrelativeheightcoord", "gripperrobotloaded : True", "PutZone...",
          "alignright : True", "PutLostSpace...", "InitCombis...", "# combi codes : 3",
          "PutCombiRule (not allowed) .. highindex 3 lowindex 1",
          "PutStackRule (allowed) B on A ... highindex 002 lowindex 001\n",
          "PutStackRule (allowed) C ... highindex 003 lowindex 001: stack code outside the stack rules, rule skipped", "PutBox...", "numtobeloaded : 7",
          "PutOrientation...", "Releasing data ..."}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // The container engine's own keys stay out.
    for (const char* part : {"containerid", "nostacking", "# combi codes used", "Accumulated PtLs",
                             "maxnumblocksperlc", "useMPE : False"}) {
        EXPECT_EQ(text.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(beforeHZV.find("samefootprintifsamestack"), std::string::npos);
    EXPECT_NE(text.find("samefootprintifsamestack"), std::string::npos);
    // No codes, no echo.
    EXPECT_EQ(beforeCodes.find("InitStacks..."), std::string::npos);
    EXPECT_EQ(beforeCodes.find("InitCombis..."), std::string::npos);
}

// The echoes share their key lists with the container engine's; the pallet engine's own keys stand
// in their places between the shared runs.
TEST_F(VexloMPETest, EchoesPutTheEnginesOwnKeysBetweenTheSharedOnes) {
    // The two containers differ on purpose: the gripper pallet is loaded in layers and has
    // flexible dimensions, the robot pallet has neither, so the keys that depend on them show in
    // one echo and not in the other.
    ASSERT_EQ(Init(0b1, 1), 1);
    e.PutInterfaceSettings("L1", TXMLParameters{});
    e.PutGeneralSettings(options, "");
    e.InitContainers(2);
    TXMLContainer gripper = Pallet("MCSGripper");
    gripper.pallet.loadinlayers = true;
    gripper.flexiDims.flexibledims = true;
    e.PutContainer(0, gripper, TXMLSettings{});
    e.PutContainer(1, Pallet("Robot"), TXMLSettings{});
    e.PutLostSpace(0, TXMLLostSpace{});
    e.InitCombiCodes(3, false);
    PutLine(Box("P1", 4, 9));
    e.ReleaseData();
    // Each row names an echo, which occurrence of it is meant, and keys that must follow each
    // other. For PutContainer, 0 is the gripper pallet, where flexibledims is followed by
    // minlength, and 1 the robot pallet, where flexzonevariationfactor comes next.
    ExpectEchoRuns({
        {"PutContainerSettings...", 0, {"maxoptimizationtime", "maxnonimproveiters"}, "useMPE"},
        {"PutContainerSettings...", 0,
         {"combinesamecodeonly", "pinwheelspreferred", "pinwheelsnotallowed", "braceunitsatback",
          "LCFullEnoughPercentage", "useMPE"}, "useMPE"},
        {"PutContainer...", 0, {"containerindex", "typeindex", "fulllength", "fullwidth", "fullheight", "numavailable"},
         "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0,
         {"layers", "spread", "mixedlayers", "fulllayersonly", "minutilforlayers", "alternatelayers",
          "volumecappercentage"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0, {"pmatching", "shippingcost", "maxBracingDistance", "flexibledims", "minlength"},
         "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0,
         {"maxheight", "flexzonevariationfactor", "useonlyifrequired", "robotized", "centerload",
          "gripperrobotloaded"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 0,
         {"robotmaxrelativeheightcoord", "palletmaxspreadgap", "palletminbridging", "palletmaxlayerheightdiff",
          "palletmaxlayerheightdiffattop"}, "palletmaxlayerheightdiffattop"},
        {"PutContainer...", 1,
         {"flexibledims", "flexzonevariationfactor", "useonlyifrequired", "robotized", "centerload",
          "robotmaxrelativeheightcoord", "palletmaxspreadgap"}, "palletmaxlayerheightdiffattop"},
        {"PutLostSpace...", 0,
         {"containerindex", "lengthcoord", "widthcoord", "heightcoord", "length", "width", "height"}, "height"},
        {"InitCombis...", 0, {"# combi codes"}, "# combi codes"},
        {"PutBox...", 0, {"box", "boxindex", "id", "masterid", "stackix", "PO"}, "pickquantity"},
    });
    // Together with the row above that lists the seven keys in order, the count shows that the
    // echo holds no further key.
    EXPECT_EQ(EchoKeys("PutLostSpace...").size(), 7u);
    EXPECT_EQ(EchoKeys("InitCombis...").size(), 1u);
}

TEST_F(VexloMPETest, RunAdjustsModesAndSkipsThreadsWithoutInput) {
    for (const TModeCase& c : kModeCases) {
        SCOPED_TRACE(c.feature);
        // The masks of the table have a single bit, so thread 0 is the only one whose modes need
        // checking.
        ASSERT_EQ(Init(c.mask), 1);
        // Starts from an empty set, so that the feature of the previous case is not still switched
        // on.
        options.featureset = TFeatureSet{};
        options.featureset.Include(c.feature);
        // Ten units at the default ten per pallet: one filled pallet finishes the run.
        Stage(10);
        StandInSearch();
        e.Optimize("", nullptr);
        ExpectModes(c);
        EXPECT_TRUE(e.Thread(0).Started());
        e.ReleaseData();
        job.ResetForNextStage();
    }
    // A thread without boxes is never started (its modes stay as put) and the run returns.
    ASSERT_EQ(Init(0b11), 2);
    options.featureset = TFeatureSet{};
    options.featureset.Include(ftrHZV);
    e.PutGeneralSettings(options, "");
    // A container is put but no box line, which leaves both threads without anything to load.
    e.InitContainers(1);
    e.PutContainer(0, Pallet(), TXMLSettings{});
    e.Optimize("", nullptr);
    EXPECT_FALSE(e.GetThreadMode().Contains(thmBestSingleLC));
    EXPECT_FALSE(e.Thread(0).Started());
}

// The threads do not share out the units: each one plans the full 40 on its own, and the barrier
// has to bring all three through to the end.
TEST_F(VexloMPETest, ThreadsMeetAndEveryUnitIsPlanned) {
    ASSERT_EQ(Init(0b111), 3);
    Stage(40);
    StandInSearch(10);
    e.Optimize("", nullptr);
    for (int32_t t = 0; t < 3; ++t) {
        int32_t n = 0, units = 0;
        e.GetNumContainers(t, n);
        for (int32_t i = 0; i < n; ++i) {
            const mpe::TFinalLoad& l = *e.Thread(t).resultLoads[i];
            // A record can stand for several equal pallets, so its units count once per frequency.
            // Four records of 10 units or one record with frequency 4 both give 40.
            units += l.frequency * l.numboxes;
        }
        EXPECT_EQ(units, 40) << t;
    }
}

// A thread that fails outside its guarded step still ends, leaves the barrier and signals: the
// others finish their run without it and Optimize reports the failure instead of hanging.
TEST_F(VexloMPETest, AThreadFailingOutsideItsGuardedStepEndsTheRunAndIsReported) {
    // Three threads, so that two healthy ones remain and still have to meet at the barrier after
    // the third has dropped out.
    ASSERT_EQ(Init(0b111), 3);
    Stage(40);
    StandInSearch(10);
    // Replaces the search that StandInSearch has just set for thread 1. It throws an int, which a
    // handler for std::exception does not catch, so the thread needs a catch-all to end in order.
    e.Thread(1).SetSearchForTest([](TOpt&, mpe::TFinalLoad&) { throw 42; });
    try {
        e.Optimize("", nullptr);
        ADD_FAILURE() << "the failure was not reported";
    } catch (const std::runtime_error& x) {
        EXPECT_NE(std::string(x.what()).find("Engine thread 1 failed"), std::string::npos) << x.what();
    }
    // Finished must hold for the failing thread as well; a thread that ended without signalling
    // would leave Optimize waiting.
    for (int32_t t = 0; t < 3; ++t) EXPECT_TRUE(e.Thread(t).Finished()) << t;
    EXPECT_TRUE(e.Thread(0).Failure().empty());
    EXPECT_TRUE(e.Thread(2).Failure().empty());
    // Optimize throws, but the loads of the healthy threads are kept and can still be read.
    EXPECT_GT(e.Thread(0).resultLoads.Count(), 0);
}

TEST_F(VexloMPETest, AnInterruptReachesEveryThreadAndOneAfterReleaseNothing) {
    ASSERT_EQ(Init(0b111), 3);
    // 400 units at one per pallet make a long run, so the interrupt has plenty of work to cut
    // short.
    Stage(400);
    StandInSearch(1);
    e.Model(1).progress->StopCurLC();  // pending: the interrupt must not be read as such a stop
    // Comes before Optimize, so the request has to last until the run starts instead of being
    // cleared by it.
    e.InterruptRun();
    e.Optimize("", nullptr);
    for (int32_t t = 0; t < 3; ++t) EXPECT_TRUE(e.Model(t).progress->QuittingNotJustCurLC()) << t;
    e.ReleaseData();
    e.InterruptRun();  // the threads are gone: nothing may be touched
    EXPECT_EQ(e.State(), TVexloState::vsReleased);

    // Racing the release stage after stage.
    std::atomic<bool> done{false};
    // Calls InterruptRun without pause while the main thread creates, runs and releases ten
    // stages. Nothing is asserted about the runs: the test passes if no call touches a thread
    // already gone and none of them hangs.
    std::thread interrupter([&] {
        while (!done.load()) e.InterruptRun();
    });
    for (int i = 0; i < 10; ++i) {
        job.ResetForNextStage();
        // No ASSERT here: it would return from the test with the interrupter still joinable, and
        // destroying a joinable std::thread ends the whole program.
        Init(0b11);
        Stage(4);
        StandInSearch(2);
        e.Optimize("", nullptr);
        e.ReleaseData();
    }
    // Must be set before the join, as the interrupter's loop has no other way out.
    done = true;
    interrupter.join();
}

// Result containers put into a thread by hand, so the conversion can be checked figure by figure.
class VexloMPEResultTest : public VexloMPETest {
protected:
    // Runs a small stage, then empties every thread's results.
    void Ready(int32_t mask, const std::string& mode = "Manual") {
        // The thread count equals the number of set bits, so 0b11 must give 2. A failing ASSERT in
        // a helper leaves only the helper, not the test that called it.
        ASSERT_EQ(Init(mask), __builtin_popcount(static_cast<unsigned>(mask)));
        e.PutInterfaceSettings("L1", TXMLParameters{});
        e.PutGeneralSettings(options, "");
        e.InitContainers(1);
        e.PutContainer(0, Pallet(mode), TXMLSettings{});
        PutLine(Box("P1", 4));
        StandInSearch(4);
        e.Optimize("", nullptr);
        // The run leaves one pallet of 4 units per thread. Dropping it means that the tests count
        // and convert only what AddResult adds.
        for (int32_t t = 0; t < e.GetThreadCount(); ++t) e.Thread(t).resultLoads.ClearWithFree();
    }
    // Builds the load on thread t's own model, since a load keeps pointers to the box data and the
    // container it was made for.
    mpe::TFinalLoad& AddResult(int32_t t, int32_t units = 1, bool allloaded = true) {
        const TEngineModel m = e.Model(t);
        auto load = std::make_unique<mpe::TFinalLoad>(m.bData, false, &m.cData->containers[0], m.optInfo, m.gData,
                                                      m.cData);
        load->numboxes = units;
        load->allloaded = allloaded;
        // Taken before the move, which leaves load empty. The object itself stays where it is, so
        // the reference holds until the list drops the load.
        mpe::TFinalLoad& ref = *load;
        e.Thread(t).resultLoads.Add(std::move(load));
        return ref;
    }
    // Makes a block of 3 x 2 x 1 = 6 units, which is why the tests that convert a block give its
    // load 6 units too. With far set, the block starts at 50 instead of 10 along the length and is
    // marked diagonal.
    mpe::tBlockInfo& AddBlock(mpe::TFinalLoad& load, int32_t t, int32_t rotation, int32_t zone, bool far = false) {
        tBoxInfo& box = *e.Model(t).bData->boxes[0];
        auto b = std::make_unique<mpe::tBlockInfo>(T3DCoord{far ? 50.0 : 10.0, 5, 0}, 30, 20, 10);
        b->diagonal = far;
        b->box = &box;
        b->config = box.configs.front().get();
        b->rotation = rotation;
        b->numl = 3;
        b->numw = 2;
        b->numh = 1;
        b->weight = 999;  // not what the record carries
        b->zoneix = zone;
        b->layerix = 2;
        mpe::tBlockInfo& ref = *b;
        load.blocks.Add(std::move(b));
        return ref;
    }
};

TEST_F(VexloMPEResultTest, BlocksAreHandedOverAsResultBlocks) {
    Ready(1);
    // The test changes the container and the configuration inside the model after the run, because
    // GetLoad reads them from there when it converts.
    TContainerInfo& k = e.Model(0).cData->containers[0];
    k.settings.unitlengthmargin = 1;
    for (const TXMLZone& z : HandedZones(80, 100)) k.PutLoadSpace(z);
    k.autoZoned = false;
    tConfigInfo& cf = *e.Model(0).bData->boxes[0]->configs.front();
    SetHandedConfig(cf);
    cf.stackWeight = 1.5;
    mpe::TFinalLoad& load = AddResult(0, 6);
    load.frequency = 3;
    load.warnings = "tight";
    load.stabilityIndex = 0.756;
    for (const THandedBlock& c : kHandedBlocks) AddBlock(load, 0, c.rotation, c.zone, c.far);
    ASSERT_EQ(k.zones.size(), 2u);
    // The position of a zone in the list need not match its zoneIndex, so it is looked up. If
    // zones[0] has zoneIndex 1, this becomes 1: block 1 then gets position 1 and block 2 position
    // 0, replacing what AddBlock wrote.
    const int32_t posOfSeq2 = k.zones[0].zoneIndex == 0 ? 0 : 1;
    load.blocks[1]->zoneix = posOfSeq2;
    load.blocks[2]->zoneix = 1 - posOfSeq2;
    TVolatileData vd;
    TCLELoadingList out;
    e.GetLoad(0, vd, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].frequency, 3);
    EXPECT_EQ(out[0].warnings, "tight");
    EXPECT_DOUBLE_EQ(out[0].stabilityindex, 0.756);
    EXPECT_TRUE(out[0].dropTList.empty());
    EXPECT_EQ(out[0].gripperSolution, nullptr);
    ExpectHandedBlocks(out[0], 9);  // 6 units of 1.5
    // The record's depth count is the block's numl, 3 for every block that AddBlock makes.
    for (const auto& x : out[0].blockTList) EXPECT_EQ(x->numdeep, 3);
    ExpectHandedCounts();
}

TEST_F(VexloMPEResultTest, RecordsKeepTheirPlacesAndGripperPalletsTheirPlans) {
    struct Case {
        const char* mode;
        bool plan;
    };
    for (const Case c : {Case{"MCSGripper", true}, Case{"Robot", false}}) {
        SCOPED_TRACE(c.mode);
        Ready(1, c.mode);
        // The empty load still takes up a record, so that out[i] belongs to result container i and
        // the full load is found at out[1].
        AddResult(0, 0);  // no units: a record with the container index only
        mpe::TFinalLoad& full = AddResult(0, 6);
        AddBlock(full, 0, 0, -1);
        TVolatileData vd;
        TCLELoadingList out;
        e.GetLoad(0, vd, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_TRUE(out[0].blockTList.empty());
        EXPECT_EQ(out[0].gripperSolution, nullptr);
        EXPECT_EQ(out[1].blockTList.size(), 1u);
        // Only the gripper mode yields a plan, and only for a record with units: out[0] has none
        // in either mode.
        EXPECT_EQ(out[1].gripperSolution != nullptr, c.plan);
        e.ReleaseData();
        job.ResetForNextStage();
    }
}

TEST_F(VexloMPEResultTest, StabilityIsEchoedWithTwoDecimals) {
    // Repeats the steps of Ready by hand, because Ready calls Init without logging and there would
    // be no echo to read.
    ASSERT_EQ(Init(1, 1), 1);
    e.PutGeneralSettings(options, "");
    e.InitContainers(1);
    e.PutContainer(0, Pallet(), TXMLSettings{});
    PutLine(Box("P1", 4));
    StandInSearch(4);
    e.Optimize("", nullptr);
    e.Thread(0).resultLoads.ClearWithFree();
    AddResult(0, 6).stabilityIndex = 0.756;
    AddBlock(*e.Thread(0).resultLoads.Last(), 0, 0, -1);
    TVolatileData vd;
    TCLELoadingList out;
    e.GetLoad(0, vd, out);
    e.ReleaseData();
    const std::string text = EngineLog();
    EXPECT_NE(text.find("stabilityindex : 0.76"), std::string::npos);
    // "0.76" is not part of "0.756", so the two checks together show that the figure was rounded
    // and not written in full.
    EXPECT_EQ(text.find("stabilityindex : 0.756"), std::string::npos);
    EXPECT_NE(text.find("One Loaded Block..."), std::string::npos);
}

TEST_F(VexloMPEResultTest, ThreadResultsGatherIntoThreadZero) {
    struct Case {
        const char* what;
        bool kettrival;
        std::vector<bool> allIn;     // per thread, of its first result container
        std::vector<int32_t> after;  // result counts per thread afterwards
    };
    // Thread 0 starts with two loads and thread 1 with one. With the feature on, a load that is
    // all in moves over, 2 + 1 = 3, and one that is not is dropped, leaving 2. Without the feature
    // nothing moves.
    const Case cases[] = {
        {"both all in", true, {true, true}, {3, 0}},
        {"neither all in", true, {false, false}, {2, 0}},
        {"without the feature", false, {true, true}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to happen before Ready, which puts the options into the engine; a later change would
        // not belong to the settings of the run.
        if (c.kettrival) options.featureset.Include(ftrKettrival);
        Ready(0b11);
        for (int32_t t = 0; t < 2; ++t) AddResult(t, 4, c.allIn[static_cast<std::size_t>(t)]);
        AddResult(0, 4, true);
        AddBlock(*e.Thread(1).resultLoads.First(), 1, 0, -1);
        e.CombineThreadResults();
        for (int32_t t = 0; t < 2; ++t) EXPECT_EQ(e.Thread(t).resultLoads.Count(), c.after[static_cast<std::size_t>(t)]);
        // Only the first case gets here, as it is the only one in which a load of thread 1 is
        // taken over.
        if (c.kettrival && c.allIn[1]) {
            // The clone lives on thread 0's model.
            const mpe::TFinalLoad& clone = *e.Thread(0).resultLoads.Last();
            // AddBlock tied the load and its block to thread 1's model. The clone must point to
            // thread 0's box data, container and box instead, or it would depend on data that
            // another thread owns.
            EXPECT_EQ(clone.bdat, e.Model(0).bData);
            EXPECT_EQ(clone.container, &e.Model(0).cData->containers[0]);
            ASSERT_EQ(clone.blocks.Count(), 1);
            EXPECT_EQ(clone.blocks[0]->box, e.Model(0).bData->boxes[0].get());
        }
        e.ReleaseData();
        job.ResetForNextStage();
        // Without this the feature of the earlier cases would still be set in the last one, which
        // tests its absence.
        options.featureset = TFeatureSet{};
    }
}

}  // namespace
}  // namespace trv::test
