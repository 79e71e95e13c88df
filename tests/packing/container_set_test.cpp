// The container set of one engine thread.
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::MakeZone;
using fixture::PackingFixture;

// With a single container type there is nothing to choose between: Prepare turns selection rule 3
// into 2, and neither the allowed set nor the sequence check has any effect afterwards.
TEST(ContainerSet, SingleContainerType) {
    PackingFixture f;
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.sequence = 4;
    f.AddContainer(c);
    f.options.containerselectionrule = 3;
    f.Prepare();
    EXPECT_EQ(f.options.containerselectionrule, 2);
    const TBigSet empty(1);
    EXPECT_TRUE(f.cdata.ContainerAllowed(empty, 0));
    // Index 7 names no container here and the set holds nothing, yet the answer is true: with one
    // type the set is not consulted. PrepareSetsAndFlags shows the opposite for two types.
    EXPECT_TRUE(f.cdata.ContainerAllowed(empty, 7));
    // A remembered rule of 5 would show up below if the sequence check put it back; with one
    // container the rule has to stay 2.
    f.options.savedselectionrule = 5;
    f.cdata.CheckContainerSequences(empty);
    EXPECT_EQ(f.options.containerselectionrule, 2);
}

// Prepare gathers per-container properties into flags for the whole set, so one container with a
// property is enough. The properties are spread over both containers here: a is to be used only if
// required, while b is preferred and carries the centre of gravity margin and the axle limit.
TEST(ContainerSet, PrepareSetsAndFlags) {
    PackingFixture f;
    TXMLContainer a = MakeContainer(1000, 240, 250);
    a.useonlyifrequired = true;
    TXMLContainer b = MakeContainer(600, 240, 250);
    b.preferred = true;
    TXMLSettings cog;
    cog.lengthcogbackmargin = 20;
    f.AddContainer(a);
    const int32_t bix = f.AddContainer(b, cog);
    f.PutAxleLimit(bix, fixture::MakeAxle(100, 500));
    f.Prepare();
    EXPECT_TRUE(f.cdata.allTypes.Contains(0));
    EXPECT_TRUE(f.cdata.allTypes.Contains(1));
    EXPECT_EQ(f.cdata.currentTypes.Count(), 2);
    EXPECT_TRUE(f.cdata.extraTypes.IsEmpty());
    EXPECT_TRUE(f.cdata.hasAxleLimits);
    EXPECT_TRUE(f.cdata.hasCOGLimits);
    EXPECT_TRUE(f.cdata.hasUseOnlyIfRequired);
    EXPECT_TRUE(f.cdata.hasPreferred);
    EXPECT_TRUE(f.Container(0).useOnlyIfRequiredMark);
    // With two types the set does decide, so an empty set refuses container 1 and the full set
    // admits it.
    EXPECT_FALSE(f.cdata.ContainerAllowed(f.cdata.extraTypes, 1));
    EXPECT_TRUE(f.cdata.ContainerAllowed(f.cdata.allTypes, 1));
    // Without costs the usable volume is the cost.
    EXPECT_FALSE(f.cdata.costsInUse);
    EXPECT_DOUBLE_EQ(f.Container(0).cost, 1000.0 * 240 * 250);
    EXPECT_DOUBLE_EQ(f.Container(1).cost, 600.0 * 240 * 250);
    EXPECT_EQ(f.cdata.TotalAvailable(), 2);
}

// One given cost is enough to switch the whole set to given costs: the second container then costs
// 0, not its volume. With ftrCorrith the given 700 is ignored and both containers fall back to
// their usable volume.
TEST(ContainerSet, GivenCostsAndCostFeatures) {
    for (bool corrith : {false, true}) {
        PackingFixture f;
        if (corrith) f.SetFeature(ftrCorrith);
        TXMLContainer a = MakeContainer(1000, 240, 250);
        a.shippingcost = 700;
        f.AddContainer(a);
        f.AddContainer(MakeContainer(600, 240, 250));
        f.Prepare();
        EXPECT_EQ(f.cdata.costsInUse, !corrith);
        EXPECT_DOUBLE_EQ(f.Container(0).cost, corrith ? 1000.0 * 240 * 250 : 700);
        EXPECT_DOUBLE_EQ(f.Container(1).cost, corrith ? 600.0 * 240 * 250 : 0);
    }
}

// With ftrBazzick the thread variant lowers the weight capacity. The limit climbs in equal steps
// from 32 to the largest maxweight: (1000 - 32) / 3 = 322.67, giving 32, 354.67, 677.33 and 1000
// for variants 0 to 3. A container never gets more than its own maxweight, so the second one stays
// at 500 from variant 2 on.
TEST(ContainerSet, WeightLimitPerThreadVariant) {
    struct Case {
        int32_t variant;
        double first, second;
    };
    const Case cases[] = {{0, 32, 32}, {1, 354.6666666667, 354.6666666667}, {2, 677.3333333333, 500}, {3, 1000, 500}};
    for (const auto& c : cases) {
        PackingFixture f;
        f.SetFeature(ftrBazzick);
        f.SetThreadVariant(c.variant);
        TXMLContainer a = MakeContainer(1000, 240, 250);
        a.maxweight = 1000;
        TXMLContainer b = MakeContainer(1000, 240, 250);
        b.maxweight = 500;
        f.AddContainer(a);
        f.AddContainer(b);
        f.Prepare();
        EXPECT_NEAR(f.Container(0).weightCapacity, c.first, 1e-9) << c.variant;
        EXPECT_NEAR(f.Container(1).weightCapacity, c.second, 1e-9) << c.variant;
        // The full capacity is kept beside the lowered one, whatever the variant.
        EXPECT_DOUBLE_EQ(f.Container(0).savedWeightCapacity, 1000);
    }
}

// With ftrHZV variant 1 keeps its iteration count, while later variants get a reduced one. The
// division drops the fraction, so 3 becomes 1, but the result does not fall below 1: a count of 1
// stays 1 instead of becoming 0.
TEST(ContainerSet, IterationsHalvedForLaterVariants) {
    struct Case {
        int32_t variant, iters, expected;
    };
    for (const Case c : {Case{1, 100, 100}, Case{2, 100, 50}, Case{3, 1, 1}, Case{3, 3, 1}}) {
        PackingFixture f;
        f.SetFeature(ftrHZV);
        f.SetThreadVariant(c.variant);
        TXMLSettings s;
        s.maxnonimproveiters = c.iters;
        f.AddContainer(MakeContainer(1000, 240, 250), s);
        f.AddContainer(MakeContainer(600, 240, 250), s);
        f.Prepare();
        EXPECT_EQ(f.Container(1).settings.maxnonimproveiters, c.expected) << c.variant << " " << c.iters;
    }
}

// The setting is given to the second container only, yet the first must receive it as well,
// together with keepitemsinonecontainer, which the test sets nowhere.
TEST(ContainerSet, NeverSplitBoxesSpreadsToAllContainers) {
    PackingFixture f;
    TXMLSettings never;
    never.neversplitboxes = true;
    f.AddContainer(MakeContainer(1000, 240, 250));
    f.AddContainer(MakeContainer(600, 240, 250), never);
    f.Prepare();
    EXPECT_TRUE(f.Container(0).settings.neversplitboxes);
    EXPECT_TRUE(f.Container(0).settings.keepitemsinonecontainer);
}

// CheckContainerSequences picks the selection rule from the sequences of the allowed containers.
// Differing sequences turn rules 3 and 11 into 0, and equal ones bring savedselectionrule back in
// place of rule 3. Rule 6 is left alone, and so is rule 3 when boxseqiscontainerseq is set.
TEST(ContainerSet, ContainerSequences) {
    struct Case {
        uint8_t rule;
        bool boxSeqIsContainerSeq;
        int32_t secondSeq;
        uint8_t expected;
    };
    const Case cases[] = {
        {3, false, 2, 0},   // different sequences
        {3, false, 1, 5},   // same sequences: the remembered rule comes back
        {6, false, 2, 6},
        {3, true, 2, 3},
        {11, false, 1, 11},  // rule 11 is not put back
        {11, false, 2, 0},
    };
    for (const auto& c : cases) {
        PackingFixture f;
        TXMLContainer a = MakeContainer(1000, 240, 250);
        a.sequence = 1;
        TXMLContainer b = MakeContainer(600, 240, 250);
        b.sequence = c.secondSeq;
        f.AddContainer(a);
        f.AddContainer(b);
        f.Prepare();
        // These options are set after Prepare because Prepare may change the selection rule
        // itself, as SingleContainerType shows.
        f.options.containerselectionrule = c.rule;
        f.options.savedselectionrule = 5;
        f.options.boxseqiscontainerseq = c.boxSeqIsContainerSeq;
        f.cdata.CheckContainerSequences(f.cdata.allTypes);
        EXPECT_EQ(f.options.containerselectionrule, c.expected) << int(c.rule) << " " << c.secondSeq;
    }

    // Only the allowed containers count.
    PackingFixture f;
    for (int seq : {1, 2, 1}) {
        TXMLContainer c = MakeContainer(1000, 240, 250);
        c.sequence = seq;
        f.AddContainer(c);
    }
    f.Prepare();
    f.options.savedselectionrule = 3;
    // Containers 0 and 2 both have sequence 1, so the remembered rule 3 applies. If container 1
    // with sequence 2 were counted too, the sequences would differ and the rule would become 0.
    TBigSet allowed(3);
    allowed.Add(0);
    allowed.Add(2);
    f.cdata.CheckContainerSequences(allowed);
    EXPECT_EQ(f.options.containerselectionrule, 3);
}

// SelectPreferred rewrites both the set passed in and the availability of the containers. The
// three calls build on each other, so their order matters.
TEST(ContainerSet, SelectPreferred) {
    PackingFixture f;
    TXMLContainer a = MakeContainer(1000, 240, 250);
    a.numavailable = 3;
    TXMLContainer b = MakeContainer(600, 240, 250);
    b.numavailable = 2;
    b.preferred = true;
    f.AddContainer(a);
    f.AddContainer(b);
    f.Prepare();
    TBigSet set(2);
    // The set starts with the wrong container, to show that the call removes 0 as well as adding
    // 1.
    set.Add(0);

    f.cdata.SelectPreferred(true, set);
    EXPECT_FALSE(set.Contains(0));
    EXPECT_TRUE(set.Contains(1));
    EXPECT_EQ(f.Container(0).availability, 0);
    EXPECT_EQ(f.Container(1).availability, 2);

    // With no preferred container left, asking for preferred ones yields an empty set and zero
    // availability everywhere; there is no fallback to the others.
    f.Container(1).preferred = false;
    f.cdata.SelectPreferred(true, set);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(f.Container(0).availability, 0);
    EXPECT_EQ(f.Container(1).availability, 0);

    // Passing false brings back the given counts of 3 and 2, even though the calls before had set
    // both to 0.
    f.cdata.SelectPreferred(false, set);
    EXPECT_EQ(f.Container(0).availability, 3);
    EXPECT_EQ(f.Container(1).availability, 2);
    EXPECT_EQ(f.cdata.TotalAvailable(), 5);  // the working counts are not touched
}

// With ftrSombrin and rule 3, SetContainerCosts derives costs from the containers. The one marked
// for use only if required ends up far dearer, 3330 against 360 despite half the volume, and its
// mark is cleared while these costs are in use.
TEST(ContainerSet, DerivedContainerCosts) {
    PackingFixture f;
    f.SetFeature(ftrSombrin);
    f.AddContainer(MakeContainer(6, 10, 1));  // usable volume 60
    TXMLContainer small = MakeContainer(3, 10, 1);  // usable volume 30
    small.useonlyifrequired = true;
    f.AddContainer(small);
    f.Prepare();
    f.options.containerselectionrule = 3;
    f.cdata.SetContainerCosts();
    EXPECT_TRUE(f.cdata.costsInUse);
    EXPECT_FALSE(f.cdata.hasUseOnlyIfRequired);
    EXPECT_DOUBLE_EQ(f.Container(0).cost, 360);
    EXPECT_DOUBLE_EQ(f.Container(1).cost, 3330);
    EXPECT_FALSE(f.Container(1).useOnlyIfRequired);

    // Switching to rule 2 gives the marks back.
    f.options.containerselectionrule = 2;
    f.cdata.SetContainerCosts();
    EXPECT_FALSE(f.cdata.costsInUse);
    EXPECT_TRUE(f.Container(1).useOnlyIfRequired);
    // Container 0 was never marked, so giving the marks back must not mark it.
    EXPECT_FALSE(f.Container(0).useOnlyIfRequired);
    EXPECT_TRUE(f.cdata.hasUseOnlyIfRequired);
}

// The same sizes and rule as in DerivedContainerCosts but without the feature: no costs are
// derived, and the cost stays the usable volume, 6 * 10 * 1 = 60.
TEST(ContainerSet, ContainerCostsNeedAFeature) {
    PackingFixture f;
    f.AddContainer(MakeContainer(6, 10, 1));
    f.AddContainer(MakeContainer(3, 10, 1));
    f.Prepare();
    f.options.containerselectionrule = 3;
    f.cdata.SetContainerCosts();
    EXPECT_FALSE(f.cdata.costsInUse);
    EXPECT_DOUBLE_EQ(f.Container(0).cost, 60);
}

// The pointer is passed by reference and redirected to a container of the same size without a
// divider. Container 0 is divided and matches container 2, skipping container 1, which is shorter.
TEST(ContainerSet, FindSameSizeContainer) {
    PackingFixture f;
    f.SetFeature(ftrMorquell);
    TXMLContainer divided = MakeContainer(1200, 240, 250);
    divided.dividerindex = 1;
    f.AddContainer(divided);
    f.AddContainer(MakeContainer(1000, 240, 250));
    f.AddContainer(MakeContainer(1200, 240, 250));
    f.Prepare();
    const TContainerInfo* c = &f.Container(0);
    f.cdata.FindSameSizeContainer(c);
    EXPECT_EQ(c, &f.Container(2));
    const TContainerInfo* other = &f.Container(1);
    f.cdata.FindSameSizeContainer(other);
    // No other container is 1000 long, so the pointer keeps its value.
    EXPECT_EQ(other, &f.Container(1));
}

// Prepare must cope with no containers at all, and the rule stays 3: the change to 2 belongs to
// exactly one type, not to fewer than two.
TEST(ContainerSet, EmptySet) {
    PackingFixture f;
    f.Prepare();
    EXPECT_TRUE(f.cdata.allTypes.IsEmpty());
    EXPECT_FALSE(f.cdata.costsInUse);
    EXPECT_EQ(f.cdata.TotalAvailable(), 0);
    EXPECT_EQ(f.options.containerselectionrule, 3);
}

// Each engine thread works on its own copy: nothing a thread changes reaches another copy.
TEST(ContainerSet, CopiesAreIndependent) {
    PackingFixture f;
    TXMLContainer a = MakeContainer(1000, 240, 250);
    a.sequence = 1;
    a.numavailable = 4;
    TXMLContainer b = MakeContainer(600, 240, 250);
    b.sequence = 2;
    const int32_t aix = f.AddContainer(a);
    f.AddContainer(b);
    f.PutLoadSpace(aix, MakeZone({0, 0, 0}, 500, 240, 250, 1));
    f.PutLostSpace(aix, fixture::MakeLostSpace({0, 0, 0}, 10, 10, 10));
    // A ceiling that varies: one of one height would leave no points to copy.
    f.PutHeightPoint(aix, 0, 0, 250);
    f.PutHeightPoint(aix, 1000, 0, 240);
    f.Prepare();
    // The gap is created before the copy is taken, so that there is one to duplicate. It is
    // reached through a pointer-like member, where a shared target would let the copy's change
    // show in the original.
    f.Container(aix).CreateMiddleGap();

    TXMLOptInfo otherOptions;
    otherOptions.savedselectionrule = 4;
    TCData copy = f.cdata;
    // Binding also redirects the options pointer inside the containers, which the last two checks
    // compare for both sets.
    copy.BindOptions(otherOptions);

    TContainerInfo& c = copy.containers[0];
    c.availability = 0;
    c.zones[0].length = 1;
    c.lostSpaces[0].height = 99;
    c.heightPoints[0].crd.hcoord = 1;
    c.middleGap->length = 1;
    c.settings.maxnonimproveiters = 1;
    c.pallet.loadinlayers = true;
    c.Rotate90();
    int32_t count = -1;
    c.AddFullZone(count, 1, 0);
    copy.currentTypes.Remove(0);
    copy.costsInUse = true;
    // Sequences 1 and 2 differ, so this writes rule 0 to the bound options instead of bringing
    // back the remembered 4.
    copy.CheckContainerSequences(copy.allTypes);

    const TContainerInfo& o = f.Container(aix);
    EXPECT_EQ(o.availability, 4);
    // An assertion that ends the test, because the next line indexes the vector.
    ASSERT_EQ(o.zones.size(), 1u);
    EXPECT_DOUBLE_EQ(o.zones[0].length, 500);
    EXPECT_DOUBLE_EQ(o.lostSpaces[0].height, 10);
    EXPECT_DOUBLE_EQ(o.heightPoints[0].crd.hcoord, 250);
    EXPECT_DOUBLE_EQ(o.middleGap->length, 145);
    EXPECT_EQ(o.settings.maxnonimproveiters, 100);
    EXPECT_FALSE(o.pallet.loadinlayers);
    EXPECT_EQ(o.rotation, 0);
    EXPECT_DOUBLE_EQ(o.length, 1000);
    EXPECT_FALSE(o.hasLayerZones);
    EXPECT_TRUE(f.cdata.currentTypes.Contains(0));
    EXPECT_FALSE(f.cdata.costsInUse);
    // The selection rule changed in the copy's options only.
    EXPECT_EQ(otherOptions.containerselectionrule, 0);
    EXPECT_EQ(f.options.containerselectionrule, 3);
    EXPECT_EQ(copy.containers[1].options, &otherOptions);
    EXPECT_EQ(f.cdata.containers[1].options, &f.options);
}

}  // namespace
}  // namespace trv
