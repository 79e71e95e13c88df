// The pallet construction's small tests and counters: sequence and group steps, package tests,
// package classes and the pieces kept for a load space.
#include <gtest/gtest.h>

#include "mpe_fixture.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// Box types with a sequence, a load count and a layer quantity each.
struct SeqBox {
    int32_t sequence;
    int32_t remaining;
    int32_t layerQty;
};

struct SeqCase {
    const char* name;
    std::vector<SeqBox> boxes;
    int32_t staging;
    int32_t lookahead;
    int32_t floor;
    int32_t start;
    int32_t expected;
};

TEST(NextSequence, FloorStagingAndLookahead) {
    const SeqCase cases[] = {
        {"lowest at or above the floor", {{1, 5, 1}, {3, 5, 1}, {2, 5, 1}}, 0, 0, 2, -7, 2},
        {"below the floor never without staging", {{1, 5, 1}}, 0, 0, 2, -7, -7},
        {"staging may go below the floor", {{1, 5, 1}, {4, 5, 1}}, 1, 0, 3, -7, 1},
        // 2 units of 1 layer each stage within 3 positions, so the next sequence joins: 2 + 5 > 3.
        {"staging merges the next sequence", {{1, 2, 1}, {2, 5, 1}, {3, 5, 1}}, 3, 0, 0, -7, 2},
        // A layer quantity of 0 counts as 1: the same answer, no division by zero.
        {"layer quantity 0 counts as 1", {{1, 2, 0}, {2, 5, 0}, {3, 5, 0}}, 3, 0, 0, -7, 2},
        // With 5 per layer every box stages in one position: all three sequences merge.
        {"layer quantity shrinks the staging count", {{1, 2, 5}, {2, 5, 5}, {3, 5, 5}}, 3, 0, 0, -7, 3},
        {"nothing left leaves seq alone", {{1, 0, 1}, {2, -1, 1}}, 0, 0, 0, 42, 42},
        {"lookahead takes a later small batch", {{1, 5, 1}, {2, 5, 1}, {5, 5, 1}}, 0, 3, 0, -7, 5},
    };
    for (const SeqCase& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        for (const SeqBox& s : c.boxes) {
            tBoxInfo& b = m.AddBox(10, 10, 10);
            b.sequence = s.sequence;
            b.unitsPerStagingPosition = s.layerQty;
            m.bd.batches.push_back(std::make_unique<tBatchInfo>());
            m.bd.batches.back()->quantityTotal = 2;  // within a lookahead of 3 (at most 2)
            b.batch = m.bd.batches.back().get();
        }
        m.fx.options.numstagingpositions = c.staging;
        m.fx.options.maxseqlookahead = c.lookahead;
        tBuildLoad& L = m.Make();
        for (std::size_t i = 0; i < c.boxes.size(); ++i) L.Remaining[i] = c.boxes[i].remaining;
        int32_t seq = c.start;
        L.NextSequence(c.floor, seq);
        EXPECT_EQ(seq, c.expected);
    }
}

TEST(NextSequence, MarkedBatchesAreSkippedAndNegativeCountsLoggedTwicePerBuild) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    a.sequence = 1;
    b.sequence = 2;
    m.bd.batches.push_back(std::make_unique<tBatchInfo>());
    m.bd.batches.back()->flagged = true;
    a.batch = m.bd.batches.back().get();
    BuildOptions o;
    o.DebugTrace = true;
    tBuildLoad& L = m.Make(o);
    L.Remaining = {4, 4};
    int32_t seq = 0;
    L.NextSequence(0, seq);
    EXPECT_EQ(seq, 2);

    L.Remaining = {-1, 4};
    for (int i = 0; i < 3; ++i) L.NextSequence(0, seq);
    int lines = 0;
    for (const std::string& s : m.trace->lines) lines += s.find("################# < 0 - 0 | 0 - iter") != std::string::npos;
    EXPECT_EQ(lines, 2);
}

TEST(ChooseNextGroup, NextGroupNumberWithUnitsLeft) {
    MpeModel m;
    for (int32_t g : {1, 2, 3}) {
        m.bd.groups.push_back(std::make_unique<tGroupInfo>());
        m.bd.groups.back()->index = g;
    }
    // Group 2's only box has nothing left: 1 goes straight to 3.
    const int32_t groupOf[] = {0, 1, 2, 2};
    const int32_t sequences[] = {7, 5, 9, 8};
    for (int i = 0; i < 4; ++i) {
        tBoxInfo& b = m.AddBox(10, 10, 10);
        b.group = m.bd.groups[static_cast<std::size_t>(groupOf[i])].get();
        b.sequence = sequences[i];
    }
    m.fx.options.groupnumberisprimarysequence = true;
    tBuildLoad& L = m.Make();
    L.Remaining = {3, 0, 2, 1};
    tGroupInfo* g = m.bd.groups[0].get();
    L.ChooseNextGroup(g);
    EXPECT_EQ(g, m.bd.groups[2].get());
    EXPECT_EQ(L.MinSeqInGroup, 8);  // the lowest sequence of group 3 with units left
    L.ChooseNextGroup(g);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(L.MinSeqInGroup, 999999);

    g = m.bd.groups[0].get();
    L.SearchFlag = 1;  // the search's own runs take no group
    L.ChooseNextGroup(g);
    EXPECT_EQ(g, nullptr);
}

// One box type of 10 kg units, 1 unit per package unless said.
struct UsedUpCase {
    const char* name;
    double loadWeight;
    double capacity;
    int32_t units;
    int32_t remaining;
    int32_t maxPerContainer;  // 0: none
    bool expected;
};

TEST(PackageUsedUp, WeightCountAndMaximumPerContainer) {
    const UsedUpCase cases[] = {
        {"weight limit exact", 990, 1000, 1, 5, 0, false},
        {"2e-5 over the weight limit", 990.00002, 1000, 1, 5, 0, true},
        {"within 1e-5 over", 990.000005, 1000, 1, 5, 0, false},
        {"fewer units left than the package holds", 0, 1000, 4, 3, 0, true},
        {"exactly the units left", 0, 1000, 3, 3, 0, false},
        // Target 6, 3 left, so 3 placed: 3 more reach 6, over a maximum of 5.
        {"maximum per container exceeded", 0, 1000, 3, 3, 5, true},
        {"maximum per container reached", 0, 1000, 3, 3, 6, false},
    };
    for (const UsedUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        tBoxInfo& b = m.AddBox(10, 10, 10);
        tConfigInfo& cfg = m.AddConfig(b);
        b.maxNumPerContainer = c.maxPerContainer;
        b.remaining = c.remaining;
        m.c->weightCapacity = c.capacity;
        tBuildLoad& L = m.Make();
        L.TargetCount = {6};
        L.Remaining = {c.remaining};
        L.weight = c.loadWeight;
        auto p = boxfix::MakeBlock(b, cfg, c.units, 1, 1);
        p->weight = 10;
        EXPECT_EQ(L.PackageUsedUp(*p), c.expected);
    }
}

TEST(PackageUsedUp, ValueLimitLetsAFirstSingleUnitPastUnlessNeverExceeded) {
    for (const bool never : {false, true}) {
        for (const int32_t placed : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "never " << never << " placed " << placed);
            MpeModel m;
            tBoxInfo& b = m.AddBox(10, 10, 10);
            tConfigInfo& cfg = m.AddConfig(b);
            m.c->valueMax = 50;
            m.fx.options.neverexceedmaxvalue = never;
            tBuildLoad& L = m.Make();
            L.TargetCount = {9};
            L.Remaining = {9};
            L.numboxes = placed;
            auto p = boxfix::MakeBlock(b, cfg, 1, 1, 1);
            p->cost = 80;
            EXPECT_EQ(L.PackageUsedUp(*p), never || placed > 0);
        }
    }
}

TEST(PackageUsedUp, MixedPackagesCountRunsOfOneBoxType) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& ca = m.AddConfig(a);
    tConfigInfo& cb = m.AddConfig(b);
    tBuildLoad& L = m.Make();
    L.TargetCount = {9, 9};
    tPackageInfo p(30, 10, 10);
    p.singleBox = false;
    p.kind = 1;
    p.slotCount = 3;
    p.StoreSlots(3);
    tConfigInfo* cfgs[] = {&ca, &ca, &cb};
    for (int i = 0; i < 3; ++i) {
        p.StoredSlots()[static_cast<std::size_t>(i)].box = cfgs[i]->box;
        p.StoredSlots()[static_cast<std::size_t>(i)].config = cfgs[i];
    }
    L.Remaining = {2, 1};
    EXPECT_FALSE(L.PackageUsedUp(p));
    L.Remaining = {1, 1};  // the run of two units of a finds one left
    EXPECT_TRUE(L.PackageUsedUp(p));
    L.Remaining = {2, 0};
    EXPECT_TRUE(L.PackageUsedUp(p));
}

TEST(PackageClasses, TopConfigurationsFlaggedAndRestored) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& weak = m.AddConfig(a);
    weak.maxSupportedWeight = 5;  // carries nothing of 10 kg
    tConfigInfo& strong = m.AddConfig(b);
    strong.maxSupportedWeight = 100;
    tConfigInfo& bottom = m.AddConfig(b, 10, 2);
    bottom.maxSupportedWeight = 0;
    bottom.bottomTopOnly = kBottomOnlyBit;
    m.c->settings.stacksamecodeonly = true;
    tBuildLoad& L = m.Make();
    L.TargetCount = {4, 4};
    auto pw = boxfix::MakeBlock(a, weak, 1, 1, 1);
    auto ps = boxfix::MakeBlock(b, strong, 1, 1, 1);
    auto pb = boxfix::MakeBlock(b, bottom, 1, 1, 1);
    for (tPackageInfo* p : {pw.get(), ps.get(), pb.get()}) {
        p->origBottomTopOnly = p->bottomTopOnly = 0;
        p->origSupportedWeight = p->supportedWeight = 77;
    }
    tPackageInfo* list[] = {pw.get(), ps.get(), pb.get()};
    L.FlagTopPackages(list);
    EXPECT_EQ(pw->bottomTopOnly, 1);
    EXPECT_DOUBLE_EQ(pw->supportedWeight, 9999999.0);
    EXPECT_EQ(ps->bottomTopOnly, 0);
    EXPECT_DOUBLE_EQ(ps->supportedWeight, 77);
    EXPECT_EQ(pb->bottomTopOnly, 3);
    EXPECT_DOUBLE_EQ(pb->supportedWeight, 77);

    // Without a switch or setting that asks for it, nothing is flagged.
    m.c->settings.stacksamecodeonly = false;
    ps->bottomTopOnly = pw->bottomTopOnly = 0;
    L.FlagTopPackages(list);
    EXPECT_EQ(pw->bottomTopOnly, 0);
}

TEST(PackageClasses, ResetRestoresTheSavedValues) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tConfigInfo& cfg = m.AddConfig(a);
    tPackageInfo& p = m.bd.packages.Add(10, 10, 10, 1);
    p.box = &a;
    p.config = &cfg;
    p.origBottomTopOnly = 2;
    p.origSupportedWeight = 40;
    p.bottomTopOnly = 1;
    p.supportedWeight = 9999999.0;
    tBuildLoad& L = m.Make();
    L.ResetPackageClasses();
    EXPECT_EQ(p.bottomTopOnly, 2);
    EXPECT_DOUBLE_EQ(p.supportedWeight, 40);
}

// A load whose space is the back half of the container, with `outside` pieces behind the space
// and `inside` pieces in it.
struct PieceModel {
    MpeModel m{120, 80, 200};
    tBuildLoad* L = nullptr;
    std::vector<tOverlapInfo*> out, in;

    PieceModel(int outside, int inside) {
        L = &m.Make();
        L->LoadSpace.Startup(60, 80, 200, T3DCoord{60, 0, 0});
        for (int i = 0; i < outside; ++i) out.push_back(L->AddFootprintPiece(T3DCoord{0, 0, 10.0 * i}, 0, kNotRound, 50, 8, 10));
        for (int i = 0; i < inside; ++i) in.push_back(L->AddFootprintPiece(T3DCoord{70, 0, 10.0 * i}, 0, kNotRound, 40, 8, 10));
    }
};

TEST(KeepPiecesInSpace, DropsOutsidePiecesButKeepsThemAliveUntilReset) {
    PieceModel pm(10, 2);
    tBuildLoad& L = *pm.L;
    // The first inside piece rests on outside piece 0, which must stay with it.
    pm.in[0]->supportsBelow.emplace_back(pm.out[0], 8.0);
    pm.out[0]->piecesAbove.push_back(pm.in[0]);
    L.KeepPiecesInSpace();
    ASSERT_EQ(L.FootprintPieces.Count(), 3);
    EXPECT_EQ(L.FootprintPieces[0], pm.out[0]);
    EXPECT_EQ(L.FootprintPieces[1], pm.in[0]);
    EXPECT_EQ(L.OverlapList3.size(), 12u);
    // Dropped pieces are alive: the overlap shapes still name them (a freed one fails under ASan).
    ASSERT_EQ(L.TopShapes.size(), 12u);
    double sum = 0;
    for (const tOverlapInfo* s : L.TopShapes) sum += s->length;
    EXPECT_DOUBLE_EQ(sum, 10 * 50 + 2 * 40);

    // A copy holds only the kept pieces.
    MpeModel other{120, 80, 200};
    tBuildLoad& dest = other.Make();
    L.CopyTo(dest, true);
    EXPECT_EQ(dest.FootprintPieces.Count(), 3);
    EXPECT_EQ(dest.TopShapes.size(), 3u);
    // Copied over, the load lets go of what it dropped and of the lists that named it.
    dest.CopyTo(L, true);
    EXPECT_EQ(L.FootprintPieces.Count(), 3);
    EXPECT_EQ(L.TopShapes.size(), 3u);
    EXPECT_TRUE(L.OverlapList3.empty());
    L.KeepPiecesInSpace();
    EXPECT_EQ(L.FootprintPieces.Count(), 3);

    // The reset takes them all back (nothing leaks under LSan, nothing is freed twice).
    L.KeepPiecesInSpace();
    L.ResetLoad();
    EXPECT_EQ(L.FootprintPieces.Count(), 0);
    EXPECT_TRUE(L.TopShapes.empty());
}

TEST(KeepPiecesInSpace, KeepsAllWhenNearlyAllReachIn) {
    struct Case {
        const char* name;
        int outside, inside;
        int kept;
    };
    const Case cases[] = {
        {"all but five reach in", 5, 6, 11},
        {"90 % reach in", 2, 18, 20},
        {"six of twelve out", 6, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceModel pm(c.outside, c.inside);
        pm.L->KeepPiecesInSpace();
        EXPECT_EQ(pm.L->FootprintPieces.Count(), c.kept);
    }
}

TEST(KeepPiecesInSpace, TouchingIsNotInsideAndTheLastQuarterZoneKeepsAll) {
    PieceModel pm(8, 1);
    tBuildLoad& L = *pm.L;
    // Ends exactly at the space's back: not inside.
    L.AddFootprintPiece(T3DCoord{10, 70, 0}, 0, kNotRound, 50, 8, 10);
    L.KeepPiecesInSpace();
    EXPECT_EQ(L.FootprintPieces.Count(), 1);

    PieceModel q(8, 1);
    q.m.fx.options.isQuarters = true;
    for (int z = 0; z < 2; ++z) q.m.c->zones.emplace_back(T3DCoord{}, 60.0, 80.0, 200.0);
    q.L->ZoneIndex = 1;
    q.L->KeepPiecesInSpace();
    EXPECT_EQ(q.L->FootprintPieces.Count(), 9);
}

TEST(LoadCounters, RecountSequencesAndCentreOfGravity) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& ca = m.AddConfig(a);
    m.AddConfig(b);
    a.sequence = 1;
    b.sequence = 1;
    tBuildLoad& L = m.Make();
    m.AddBlock(a, ca, T3DCoord{0, 0, 0}, 2, 1, 3);
    L.TargetCount = {10, 4};
    L.RecountRemaining();
    EXPECT_EQ(L.Remaining, (std::vector<int32_t>{4, 4}));
    EXPECT_FALSE(L.MultipleSequences());
    b.sequence = 2;
    EXPECT_TRUE(L.MultipleSequences());
    L.Remaining = {0, 4};
    EXPECT_FALSE(L.MultipleSequences());

    // The block's centre lies at 10 along the length of 120: limits 0.1 .. 0.5 hold it exactly at
    // the back limit, 0.2 .. 0.5 do not.
    m.c->cogLengthLimited = true;
    m.c->origLength = 120;
    m.c->origWidth = 80;
    m.c->settings.lengthcogfrontmargin = 0.5;
    m.c->settings.widthcogrightmargin = 1;
    m.c->settings.lengthcogbackmargin = 10.0 / 120;
    EXPECT_TRUE(L.CogWithinLimits());
    m.c->settings.lengthcogbackmargin = 0.2;
    EXPECT_FALSE(L.CogWithinLimits());
}

TEST(LoadCounters, LoadedPatternNeedsALayerOfTheSameProduct) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    a.masterId = b.masterId = 7;
    a.unitsPerStagingPosition = 4;
    b.countLimit = 5;
    tBuildLoad& L = m.Make();
    EXPECT_FALSE(L.LoadedPatternOk());  // no product under way
    L.LastBox = &a;
    L.TargetCount = {8, 8};
    L.Remaining = {3, 4};  // a has less than a layer; b a full one, 4 placed of its limit 5
    EXPECT_TRUE(L.LoadedPatternOk());
    L.Remaining = {3, 3};
    EXPECT_FALSE(L.LoadedPatternOk());
    m.c->settings.loadproductsconsecutively = true;  // only the product's own box counts
    L.Remaining = {4, 0};
    EXPECT_TRUE(L.LoadedPatternOk());
    L.Remaining = {3, 8};
    EXPECT_FALSE(L.LoadedPatternOk());
}

TEST(LoadCounters, RemoveSpotAtIgnoresIndexesOutsideTheList) {
    MpeModel m;
    tBuildLoad& L = m.Make();
    L.AddSpot(T3DCoord{0, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    L.AddSpot(T3DCoord{20, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    const int32_t n = L.Spots.Count();
    ASSERT_GE(n, 1);
    L.RemoveSpotAt(n, true);
    L.RemoveSpotAt(-1, false);
    EXPECT_EQ(L.Spots.Count(), n);
    L.RemoveSpotAt(0, true);
    EXPECT_EQ(L.Spots.Count(), n - 1);
}

}  // namespace
}  // namespace trv::mpe
