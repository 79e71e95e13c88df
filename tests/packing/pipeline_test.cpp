// The per-thread preparation of the packing model, end to end on a small job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preprocess_fixture.hpp"

namespace trv {
namespace {

using prepfix::Container;
using prepfix::PrepFixture;

// Puts one product-to-load line the way the engine interface does.
int32_t PutLine(tBData& bd, const std::string& id, int32_t quantity, double l, double w, double h,
                double weight, int32_t batch, int32_t combi, bool uprightOnly) {
    // Builds one input line as an interface box and hands it to PutBox, so the test starts from
    // the same kind of data as a real job instead of from fixture boxes. The id, quantity and size
    // come from the shared helper, and the fields this job varies are set afterwards.
    TCLEBox b;
    boxfix::FillCleBox(b, id, quantity, l, w, h);
    b.weight = weight;
    // The batch reaches the prepared model as the box's sequence: PAL with batch 1 shows sequence
    // 1, while CTN and TINY share batch 2 and are summed there to 30 + 10 = 40 units.
    b.ptl.batch = batch;
    b.combicode = combi;
    // The expected dump shows matching {0} on every configuration and on both truck zones, so code
    // 0 on the line agrees with what the zones accept.
    b.cmatching.Include(0);
    b.stackindex = -1;
    // With side-up and end-up ruled out, only the upright position and its quarter turn remain.
    // PAL therefore gets configurations o1 and o2, whereas CTN, put without this limit, gets o1 to
    // o6.
    if (uprightOnly) b.sideupok = b.endupok = false;
    return bd.PutBox(b, false);
}

// The totals in the dump can be checked by hand: 20 x 960000 + 30 x 120000 + 10 x 27000 gives the
// volume 23070000, and divided by 60 units the average 384500.
TEST(Pipeline, PreparesASmallJobEndToEnd) {
    PrepFixture f;
    TXMLContainer truck = Container(1360, 245, 270);
    // The job weighs 20 x 300 + 30 x 10 + 10 x 2 = 6320. That stays below 24000, so the truck's
    // limit cannot bind and the dump shows 4999999.5 in its place, while the van's 1000 is kept.
    truck.maxweight = 24000;
    TXMLContainer van = Container(400, 200, 200);
    van.maxweight = 1000;
    f.AddContainer(truck);
    f.AddContainer(van);
    // The lines below use combi codes 1 and 2, and the dump reports them as combiCodes 2 with the
    // flag severalCombiCodes.
    f.bdata.InitCombiCodes(2, false);
    PutLine(f.bdata, "PAL", 20, 120, 80, 100, 300, 1, 1, true);
    PutLine(f.bdata, "CTN", 30, 60, 40, 50, 10, 2, 2, false);
    // A cube has the same measures after a quarter turn, so TINY ends with a single configuration
    // that is linked to itself. The other two box types link each configuration to its turned
    // twin, such as 0 with 1.
    PutLine(f.bdata, "TINY", 10, 30, 30, 30, 2, 2, 2, true);
    // The result is compared as one string, so a change to any dumped default, flag or number
    // format fails here, even when the packing itself would not change. Update the expected text
    // only after working out why a value moved.
    PrepareThreadModel(f.cdata, f.bdata);
    // The truck cannot be overloaded by this job, the van can; the two sequences may share the
    // truck, so it gets one zone per batch; the van is not long enough for zones.
    EXPECT_EQ(
        DumpPreparedModel(f.cdata, f.bdata),
        "container 0: 1360 x 245 x 270 available 1 weightCapacity 4999999.5 savedWeightCapacity 4999999.5 "
        "valueMax 9999999 cappedVolume 89964000 flexZoneVariation 0 flags autoZoned\n"
        "  settings: overallmaxstack 999999 maxreach 9999999 maxnonimproveiters 100 seqseparatorthickness 0 "
        "flags -\n"
        "  pallet: maxlengthoverhang 0 maxwidthoverhang 0 flags -\n"
        "  zone 0: 1360 x 245 x 270 at (0, 0, 0) seq 1 corner 0 kind 0 minFill 0 maxUnits 9999999 maxStack "
        "999999 matching {0} flags generated\n"
        "  zone 1: 1360 x 245 x 270 at (0, 0, 0) seq 2 corner 0 kind 0 minFill 0 maxUnits 9999999 maxStack "
        "999999 matching {0} flags generated\n"
        "container 1: 400 x 200 x 200 available 1 weightCapacity 1000 savedWeightCapacity 1000 valueMax "
        "9999999 cappedVolume 16000000 flexZoneVariation 0 flags -\n"
        "  settings: overallmaxstack 999999 maxreach 9999999 maxnonimproveiters 100 seqseparatorthickness 0 "
        "flags -\n"
        "  pallet: maxlengthoverhang 0 maxwidthoverhang 0 flags -\n"
        "run: boxTypes 3 requested 60 units 60 volume 23070000 avgUnitVolume 384500 avgUnitWeight "
        "105.333333333333 sequences 2 batches 2 combiCodes 2 highestComponent -1 pickZones 0\n"
        "  dims: length 30..120 height 30..100 footprintSide 30\n"
        "  flags severalCombiCodes mixedSequences\n"
        "  batch sequence 1 group 0 quantity 20 volume 19200000\n"
        "  batch sequence 2 group 0 quantity 40 volume 3870000\n"
        "  group 0 sequence 1 quantity 0 footprint 0 flags -\n"
        "  group 0 sequence 2 quantity 0 footprint 0 flags -\n"
        "box 0 \"PAL\": box 120 x 80 x 100 weight 300 cost 1 quantity 20 remaining 20 sequence 1 (was 1) "
        "group 0 combi 1 po -1 unitVolume 960000 step 1 minUnits 1 maxPriority 1 countLimit 3 containers "
        "{0,1} flags weakTop\n"
        "  config 0: 120 x 80 x 100 o1 units 1 weight 300 stackWeight 300 volume 960000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 1 "
        "minSupport 0.01 partners 0 flags main\n"
        "  config 1: 80 x 120 x 100 o2 units 1 weight 300 stackWeight 300 volume 960000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 0 "
        "minSupport 0.01 partners 0 flags -\n"
        "box 1 \"CTN\": box 60 x 40 x 50 weight 10 cost 1 quantity 30 remaining 30 sequence 2 (was 2) group "
        "0 "
        "combi 2 po -1 unitVolume 120000 step 1 minUnits 1 maxPriority 1 countLimit 3 containers {0,1} flags "
        "-\n"
        "  config 0: 60 x 40 x 50 o1 units 1 weight 10 stackWeight 10 volume 120000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 1 "
        "minSupport 0.01 partners 0 flags main\n"
        "  config 1: 40 x 60 x 50 o2 units 1 weight 10 stackWeight 10 volume 120000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 0 "
        "minSupport 0.01 partners 0 flags -\n"
        "  config 2: 50 x 40 x 60 o3 units 1 weight 10 stackWeight 10 volume 120000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 3 "
        "minSupport 0.01 partners 0 flags -\n"
        "  config 3: 40 x 50 x 60 o4 units 1 weight 10 stackWeight 10 volume 120000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 2 "
        "minSupport 0.01 partners 0 flags -\n"
        "  config 4: 60 x 50 x 40 o5 units 1 weight 10 stackWeight 10 volume 120000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 5 "
        "minSupport 0.01 partners 0 flags -\n"
        "  config 5: 50 x 60 x 40 o6 units 1 weight 10 stackWeight 10 volume 120000 priority 1 maxStack "
        "999999 maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 4 "
        "minSupport 0.01 partners 0 flags -\n"
        "box 2 \"TINY\": box 30 x 30 x 30 weight 2 cost 1 quantity 10 remaining 10 sequence 2 (was 2) group "
        "0 "
        "combi 2 po -1 unitVolume 27000 step 1 minUnits 1 maxPriority 1 countLimit 3 containers {0,1} flags "
        "-\n"
        "  config 0: 30 x 30 x 30 o1 units 1 weight 2 stackWeight 2 volume 27000 priority 1 maxStack 999999 "
        "maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 0 "
        "minSupport "
        "0.01 partners 0 flags main\n");
}

// Each half leaves out one side of the job. The preparation must then return without touching the
// side that is present, which shows in fields that a normal run would fill.
TEST(Pipeline, NothingHappensWithoutContainersOrBoxes) {
    PrepFixture noBoxes;
    noBoxes.AddContainer(Container(1360, 245, 270));
    PrepareThreadModel(noBoxes.cdata, noBoxes.bdata);
    EXPECT_DOUBLE_EQ(noBoxes.Container(0).usableVolume, 0);  // not even prepared
    EXPECT_TRUE(noBoxes.bdata.counts.empty());

    PrepFixture noContainers;
    // The reference is read again after the call to see that the box was left alone: no
    // configurations were generated for it and no container set was assigned.
    tBoxInfo& b = noContainers.AddBox(40, 60, 30, 5);
    PrepareThreadModel(noContainers.cdata, noContainers.bdata);
    EXPECT_TRUE(b.configs.empty());
    EXPECT_FALSE(b.containerSet.has_value());
}

// One roll type among the boxes is enough to prevent automatic zones, as the mixed case shows. The
// all-box case proves that the same container and feature do produce zones, so the other two
// cannot pass for an unrelated reason.
TEST(Pipeline, RollsGetNoAutomaticZones) {
    struct Case {
        std::vector<TProdType> types;
        bool zoned;
    };
    // The braced list lives until the loop ends, so holding each case by reference is valid.
    for (const Case& k :
         {Case{{ptBox, ptBox}, true}, Case{{ptRoll, ptBox}, false}, Case{{ptRoll, ptRoll}, false}}) {
        PrepFixture f;
        f.SetFeature(ftrVantric);
        f.AddContainer(Container(1360, 245, 270));
        // Length and width are equal on purpose. A roll whose length and width differ is loaded as
        // a box, and the roll cases would then no longer test rolls.
        for (TProdType t : k.types) f.AddBox(50, 50, 80, 5, t);
        PrepareThreadModel(f.cdata, f.bdata);
        EXPECT_EQ(f.Container(0).autoZoned, k.zoned);
        // The flag and the zone list are checked separately, so a container marked as zoned
        // without zones, or the reverse, fails. No sequences are set here, yet four zones are
        // expected, unlike the one zone per batch in the job above.
        EXPECT_EQ(f.Container(0).zones.size(), k.zoned ? 4u : 0u);
    }
}

}  // namespace
}  // namespace trv
