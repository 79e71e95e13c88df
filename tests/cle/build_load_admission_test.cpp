/*
 * Checks the rules that decide whether a package may be placed, without running a build. Each test
 * makes a fresh AdmissionModel, whose plain packages pass, changes the fields a rule reads, and
 * then asks tBuildLoad for its answer. PackageUnusable looks at the package against counts and
 * capacities, while PackageRefused also takes the corner it would stand at. The predicates read
 * the box types, container, options and placed blocks from shared state, so that state must be set
 * before the question is asked. Blocks get into the load through AddBlock only.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// A construction state over the whole 1000 x 240 x 260 container with two box types of
// 100 x 100 x 50, matching code 0 everywhere.
struct AdmissionModel : LoadModel {
    // These are references, so a write through them changes the very object the construction
    // reads. They are bound in declaration order: each configuration needs its box type first, and
    // the load is made last, after both box types have been added.
    tBoxInfo& a;
    tConfigInfo& ca;
    tBoxInfo& b2;
    tConfigInfo& cb;
    tBuildLoad& b;

    AdmissionModel()
        : a(AddBox(100, 100, 50)), ca(AddConfig(a)), b2(AddBox(100, 100, 50)), cb(AddConfig(b2)), b(MakeBuildLoad()) {
        b.space.SetFromContainer(*c, false);
        b.space.matching.Include(0);
        // Index 0 belongs to a and index 1 to b2, the order in which they were added. The count
        // left is held here and again in each box's own remaining, so a test about low counts may
        // have to set both.
        b.boxTarget = {20, 20};
        b.boxRemaining = {20, 20};
        a.remaining = b2.remaining = 20;
        // ConfigPriorityReached compares this level with the priority of the configuration; a
        // configuration of priority 2 is held back at level 1.
        a.priorityLevel = b2.priorityLevel = 1;
    }

    // nl, nw and nh count units along length, width and height. The caller owns the result; a
    // temporary passed straight into a predicate lives until the end of that expression, which is
    // long enough.
    std::unique_ptr<tPackageInfo> Package(tBoxInfo& box, tConfigInfo& cfg, int32_t nl = 1, int32_t nw = 1,
                                          int32_t nh = 1) {
        auto p = boxfix::MakeBlock(box, cfg, nl, nw, nh);
        p->volume = p->origVolume = p->DimsVolume();
        // The weight capacity test counts on this figure: three units weigh 30.
        p->weight = 10.0 * p->units;
        p->matching.Include(0);
        return p;
    }
    // Asks at the origin. A test in which the height of the spot matters has to call
    // PackageRefused itself.
    bool Refused(const tPackageInfo& p) { return b.PackageRefused(p, T3DCoord{0, 0, 0}); }
};

// The baseline for the other tests: a refusal there means something only while an unchanged model
// admits four boxes out of the 20 left.
TEST(PackageAdmission, APlainPackageIsAdmitted) {
    AdmissionModel m;
    auto p = m.Package(m.a, m.ca, 2, 2, 1);
    EXPECT_FALSE(m.b.PackageUnusable(*p));
    EXPECT_FALSE(m.Refused(*p));
    EXPECT_TRUE(m.b.ConfigPriorityReached(*p));
    EXPECT_TRUE(m.b.CombinationCodesAllowed(*p));
}

// A placed block of code 2: code 0 and the same code go with it, code 1 only where its set allows 2
// or where the placed block lies in another zone of a divided container.
TEST(PackageAdmission, CombinationCodesAgainstThePlacedBlocks) {
    struct Case {
        const char* name;
        int32_t packageCode;
        bool setAllows;
        bool otherZone;
        bool allowed;
    };
    const Case cases[] = {
        {"code 0 goes with any", 0, false, false, true},
        {"same code", 2, false, false, true},
        {"code 1, its set without 2", 1, false, false, false},
        {"code 1, its set with 2", 1, true, false, true},
        {"code 1, block in another zone", 1, false, true, true},
    };
    for (const Case& k : cases) {
        AdmissionModel m;
        m.bd.combiSets.assign(2, TBigSet{});
        // The set of a code sits at index code - 1, so a package of code 1 reads combiSets[0].
        if (k.setAllows) m.bd.combiSets[0].Add(2);
        m.b2.combiCode = 2;
        tBlockInfo& placed = m.AddBlock(m.b2, m.cb, T3DCoord{500, 0, 0});
        // The set of code 1 still lacks code 2 in this row, so only the difference in zone can
        // admit the package.
        if (k.otherZone) {
            m.c->dividerIndex = 1;
            placed.zoneIndex = m.b.zoneIndex + 1;
        }
        auto p = m.Package(m.a, m.ca);
        p->combiCode = k.packageCode;
        EXPECT_EQ(m.b.CombinationCodesAllowed(*p), k.allowed) << k.name;
    }
}

// Each row goes over the limit, 150 against 100. The exception lets a box dearer than the limit
// travel at all, and it needs a single box, an empty load and neverexceedmaxvalue off.
TEST(PackageAdmission, OverTheValueLimitOnlyASingleBoxStartsAnEmptyLoad) {
    struct Case {
        const char* name;
        int32_t boxes;
        bool loaded;
        bool neverExceed;
        bool unusable;
    };
    const Case cases[] = {
        {"one box, empty load", 1, false, false, false},
        {"one box, something loaded", 1, true, false, true},
        {"two boxes, empty load", 2, false, false, true},
        {"one box, empty load, never exceed", 1, false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AdmissionModel m;
        m.c->valueMax = 100;
        m.fx.options.neverexceedmaxvalue = k.neverExceed;
        if (k.loaded) m.AddBlock(m.b2, m.cb, T3DCoord{500, 0, 0});
        auto p = m.Package(m.a, m.ca, k.boxes, 1, 1);
        // The cost is that of the whole package, so it stays 150 for one box and for two.
        p->cost = 150;
        EXPECT_EQ(m.b.PackageUnusable(*p), k.unusable);
    }
}

// One excess at a time: the box count and the loaded weight are put back before the next check, so
// that each answer has a single cause.
TEST(PackageAdmission, UnusableWhenCountsOrCapacitiesAreExceeded) {
    AdmissionModel m;
    auto p = m.Package(m.a, m.ca, 3, 1, 1);
    m.b.boxRemaining[0] = 2;
    EXPECT_TRUE(m.b.PackageUnusable(*p)) << "more boxes than remain";
    m.b.boxRemaining[0] = 20;
    // Leaves 20 of the capacity for a package that weighs 30.
    m.b.loadedWeight = m.c->weightCapacity - 20;
    EXPECT_TRUE(m.b.PackageUnusable(*p)) << "over the weight capacity";
    m.b.loadedWeight = 0;
    p->qvalue = 0.5;
    // 0.6 loaded and 0.5 in the package make 1.1, where 1 stands for a whole container.
    m.b.loadedQValue = 0.6;
    EXPECT_TRUE(m.b.PackageUnusable(*p)) << "over a whole container by q-value";
}

// Units along the length build the stack here, so 2 long is a broken stack of 3 and is refused
// while 20 boxes remain. With just 3 left it is let through, unless loadfullstacksonly is set.
TEST(PackageAdmission, FullStacksAlongTheBoxHeight) {
    struct Case {
        const char* name;
        int32_t nl;
        int32_t remaining;
        bool fullStacksOnly;
        bool refused;
    };
    // The configuration lies with its height along the length and comes in stacks of 3.
    const Case cases[] = {
        {"2 long, more than a stack left", 2, 20, false, true},
        {"3 long", 3, 20, false, false},
        {"2 long, exactly a stack left", 2, 3, false, false},
        {"2 long, exactly a stack left, full stacks only", 2, 3, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AdmissionModel m;
        m.ca.orientation = 3;
        m.ca.stackQty = 3;
        m.b.boxRemaining[0] = k.remaining;
        m.fx.options.loadfullstacksonly = k.fullStacksOnly;
        auto p = m.Package(m.a, m.ca, k.nl, 1, 1);
        EXPECT_EQ(m.Refused(*p), k.refused);
    }
}

TEST(PackageAdmission, ElevenPrundleBoxesHoldBackEveryOtherLine) {
    // One value on each side of the threshold.
    for (int32_t placed : {10, 11}) {
        SCOPED_TRACE(placed);
        AdmissionModel m;
        m.SetFeature(ftrVortanPLC);
        m.a.description = "Crate PRUNDLE large";
        m.b2.description = "carton";
        // The count must add up boxes over blocks: ten in this row plus one in the next block
        // reach 11, though only two blocks stand.
        m.AddBlock(m.a, m.ca, T3DCoord{0, 0, 0}, placed - 1, 1, 1);
        m.AddBlock(m.a, m.ca, T3DCoord{0, 100, 0});
        EXPECT_EQ(m.Refused(*m.Package(m.b2, m.cb)), placed >= 11);
        EXPECT_FALSE(m.Refused(*m.Package(m.a, m.ca)));
    }
}

TEST(PackageAdmission, KeepTogetherReservesNothingForABoxTypeThatFitsNowhere) {
    // The second unit's box type comes in units of 3 only, while 2 remain: no configuration fits
    // the count, so it holds back no room (and its remainder is not taken modulo 0).
    AdmissionModel m;
    m.c->settings.keepitemsinonecontainer = true;
    m.cb.units = 3;
    m.b2.remaining = 2;
    m.b.boxRemaining[1] = m.b.boxTarget[1] = 2;
    auto p = m.Package(m.a, m.ca, 2, 1, 1);
    // Together with the second slot below, this turns the package into one that holds both box
    // types.
    p->singleBox = false;
    p->kind = 0;
    p->StoredSlots()[1].box = &m.b2;
    // Guards the premise: if units of 3 could be made from 2 boxes, the next check would prove
    // nothing.
    EXPECT_EQ(m.b2.MaxFitInContainer(*m.c, m.b2.remaining, false), 0);
    EXPECT_FALSE(m.Refused(*p));

    // A box type that fits holds back room: with the container nearly full the package is refused.
    AdmissionModel n;
    n.c->settings.keepitemsinonecontainer = true;
    // Only 100 of volume stays free, while one box alone takes 100 x 100 x 50 = 500000.
    n.b.loadedVolume = n.c->VolumeCapacity() - 100;
    auto q = n.Package(n.a, n.ca, 2, 1, 1);
    EXPECT_TRUE(n.Refused(*q));
}

TEST(PackageAdmission, LayerModeTakesItsDrawOnlyAfterTheEarlierLayerTests) {
    AdmissionModel m;
    m.b.layerMode = true;
    m.b.predefinedLayers = true;
    auto tall = m.Package(m.a, m.ca, 1, 1, 2);
    // A copy taken before the call. If the refusal had used up a draw, the next numbers of the two
    // walks would differ.
    TRandomWalk expected = m.b.randomWalk;
    EXPECT_TRUE(m.Refused(*tall)) << "the first package of a layer is one unit high";
    EXPECT_EQ(m.b.randomWalk.NextRandom(), expected.NextRandom());

    AdmissionModel n;
    n.b.layerMode = true;
    n.b.predefinedLayers = true;
    TRandomWalk before = n.b.randomWalk;
    // The answer does not matter here, only the draw it uses up, which the copy then repeats.
    n.Refused(*n.Package(n.a, n.ca));
    before.NextRandom();
    EXPECT_EQ(n.b.randomWalk.NextRandom(), before.NextRandom());
}

TEST(PackageAdmission, ZoneStackLimitKeepsTallUnitsAndHighReachingPackagesOffTheFloor) {
    struct Case {
        const char* name;
        int32_t maxStack;
        double unitHeight;
        uint8_t layerKind;
        double spotHeight;
        bool refused;
    };
    // The zone is 260 high: a limit of 2 allows units up to 130.
    const Case cases[] = {
        {"low units, plain", 2, 50, 0, 0, false},
        {"high-reaching at floor level", 2, 50, 1, 0, true},
        {"high-reaching on a stack", 2, 50, 1, 50, false},
        {"high-reaching, one per zone", 1, 50, 1, 0, false},
        {"high-reaching, limit 4 is none", 4, 50, 1, 0, false},
        {"unit taller than the share", 2, 140, 0, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AdmissionModel m;
        for (int z = 0; z < 2; ++z) m.c->zones.emplace_back(T3DCoord{500.0 * z, 0, 0}, 500, 240, 260);
        m.c->zones[0].maxStack = k.maxStack;
        m.b.zoneIndex = 0;
        // Set before the package is made from this configuration. 50 stays under the share of 130,
        // 140 does not.
        m.ca.height = k.unitHeight;
        auto p = m.Package(m.a, m.ca);
        p->layerKind = k.layerKind;
        EXPECT_EQ(m.b.PackageRefused(*p, T3DCoord{0, 0, k.spotHeight}), k.refused);
    }
}

TEST(PackageAdmission, DifferentBoxTargetCountsOnlyNewBoxTypes) {
    AdmissionModel m;
    m.c->settings.targetnumdiffboxes = 1;
    m.bd.numBoxTypes = 3;
    m.b.targetNumDiffBoxes = 1;
    // With one block type counted and a target of 1, a further box type is one too many, but the
    // type already placed is not. At 0 the limit does not apply, even though the block still
    // stands.
    m.b.blockCountA = 1;
    m.AddBlock(m.a, m.ca, T3DCoord{0, 0, 0});
    EXPECT_FALSE(m.b.DiffBoxLimitReached(*m.Package(m.a, m.ca)));
    EXPECT_TRUE(m.b.DiffBoxLimitReached(*m.Package(m.b2, m.cb)));
    m.b.blockCountA = 0;
    EXPECT_FALSE(m.b.DiffBoxLimitReached(*m.Package(m.b2, m.cb)));
}

TEST(PackageAdmission, PriorityCombinationAndContinuation) {
    AdmissionModel m;
    m.ca.priority = 2;
    m.a.priorityLevel = 1;
    EXPECT_FALSE(m.b.ConfigPriorityReached(*m.Package(m.a, m.ca)));
    m.a.priorityLevel = 2;
    EXPECT_TRUE(m.b.ConfigPriorityReached(*m.Package(m.a, m.ca)));

    // Asked before a current box has been named, so there is nothing to continue.
    EXPECT_FALSE(m.b.CurrentBoxCanContinue());
    m.bd.activeBoxes = {&m.a, &m.b2};
    m.b2.masterId = 5;  // another product line
    m.b.currentBox = &m.a;
    m.a.maxPerContainer = 100;
    EXPECT_TRUE(m.b.CurrentBoxCanContinue());
    m.b.boxRemaining[0] = 0;
    EXPECT_FALSE(m.b.CurrentBoxCanContinue());
    // The count comes from the argument: boxRemaining[0] is 0 by now, and a count of 1 still finds
    // a configuration.
    EXPECT_TRUE(m.b.BoxHasConfigFor(m.a, 1));
    EXPECT_FALSE(m.b.BoxHasConfigFor(m.a, 0));
}

}  // namespace
}  // namespace trv::cle::test
