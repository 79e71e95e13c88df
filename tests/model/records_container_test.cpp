/*
 * Pins the starting values and the copy rules of the container-side records: container, pallet,
 * settings, zone and axle. The default tests build a fresh record and pass rows of field name,
 * actual text and expected text to ExpectRows, with Show turning both values into text. The copy
 * tests build an expected record from the source, patch in the fields the target must keep, and
 * compare whole records after Assign. Such a comparison sees only what the record's operator==
 * looks at, so a few fields are also checked on their own.
 */
#include <gtest/gtest.h>

#include "model/xml_container.hpp"
#include "records_show.hpp"

namespace trv {
namespace {

using records_test::ExpectRows;
using records_test::Show;

// When adding a row, give the expected literal the type of the field, such as 1.0 for a double and
// 999999 for an integer. The two sides meet as Show's output, and another literal type can select
// another form of Show.
TEST(ContainerRecords, NewContainerDefaults) {
    // A const object without an initializer compiles only if the class supplies its own defaults,
    // through a constructor or member initializers.
    const TXMLContainer c;
    ExpectRows("TXMLContainer", {
        {"containertype", Show(c.containertype), Show("Rectangular")},
        {"depth", Show(c.depth), Show(1.0)},
        {"width", Show(c.width), Show(1.0)},
        {"height", Show(c.height), Show(1.0)},
        {"volume", Show(c.volume), Show(1.0)},
        {"outsidelength", Show(c.outsidelength), Show(1.0)},
        {"outsidewidth", Show(c.outsidewidth), Show(1.0)},
        {"outsideheight", Show(c.outsideheight), Show(1.0)},
        {"maxweight", Show(c.maxweight), Show(9999999.0)},
        {"weightperlength", Show(c.weightperlength), Show(9999999.0)},
        {"maxtotalcost", Show(c.maxtotalcost), Show(9999999.0)},
        {"doorlength", Show(c.doorlength), Show(9999999.0)},
        {"doorwidth", Show(c.doorwidth), Show(9999999.0)},
        {"doorheight", Show(c.doorheight), Show(9999999.0)},
        {"volumecapperc", Show(c.volumecapperc), Show(100.0)},
        {"volumecapperciffinal", Show(c.volumecapperciffinal), Show(100.0)},
        {"defaultnum", Show(c.defaultnum), Show(999999)},
        {"shippingcost", Show(c.shippingcost), Show(0.0)},
        {"tareweight", Show(c.tareweight), Show(0.0)},
        {"typeindex", Show(c.typeindex), Show(0)},
        {"highestplacecoordinate", Show(c.highestplacecoordinate), Show(9999999.0)},
        {"robotmaxrelativeheightcoord", Show(c.robotmaxrelativeheightcoord), Show(9999999.0)},
        {"maxbulkheadaligndiff", Show(c.maxbulkheadaligndiff), Show(9999999.0)},
        {"color", Show(c.color), Show("")},
        {"flexiDims.flexibledims", Show(c.flexiDims.flexibledims), Show(false)},
        {"flexiDims.minlength", Show(c.flexiDims.minlength), Show(0.0)},
        {"flexiDims.maxlength", Show(c.flexiDims.maxlength), Show(9999999.0)},
        {"flexiDims.maxwidth", Show(c.flexiDims.maxwidth), Show(9999999.0)},
        {"flexiDims.maxheight", Show(c.flexiDims.maxheight), Show(9999999.0)},
    });
    // The matching set is not a single value like the rows above, so it is asked directly whether
    // it is empty.
    EXPECT_TRUE(c.pmatching.IsEmpty());
}

// The pallet's own defaults and those inside a new container differ on purpose.
TEST(ContainerRecords, PalletDefaultsAloneAndInsideContainer) {
    const TXMLPallet own;
    const TXMLContainer container;
    // A reference, not a copy: it reads the pallet exactly as the container's construction left
    // it, and is valid as long as the container lives.
    const TXMLPallet& inside = container.pallet;
    // One row carries both actual texts and both expected texts of a field, so the two pallets are
    // compared side by side.
    struct Case {
        const char* field;
        std::string own, inside, expOwn, expInside;
    };
    // For example, minutilforlayers starts at 75.0 in a pallet of its own and at 0.0 inside a
    // container. Fields that agree on both sides, such as centerload, are listed too, so a change
    // to just one of the two sets of defaults is noticed.
    const Case cases[] = {
        {"palletloadingmode", Show(own.palletloadingmode), Show(inside.palletloadingmode), Show("Manual"), Show("Manual")},
        {"maxlengthoverhang", Show(own.maxlengthoverhang), Show(inside.maxlengthoverhang), Show(0.0), Show(0.0)},
        {"maxwidthoverhang", Show(own.maxwidthoverhang), Show(inside.maxwidthoverhang), Show(0.0), Show(0.0)},
        {"loadinlayers", Show(own.loadinlayers), Show(inside.loadinlayers), Show(false), Show(false)},
        {"minutilforlayers", Show(own.minutilforlayers), Show(inside.minutilforlayers), Show(75.0), Show(0.0)},
        {"spreadblocks", Show(own.spreadblocks), Show(inside.spreadblocks), Show(true), Show(false)},
        {"mixedlayers", Show(own.mixedlayers), Show(inside.mixedlayers), Show(true), Show(false)},
        {"fulllayersonly", Show(own.fulllayersonly), Show(inside.fulllayersonly), Show(false), Show(false)},
        {"fliplayers", Show(own.fliplayers), Show(inside.fliplayers), Show(true), Show(false)},
        {"centerload", Show(own.centerload), Show(inside.centerload), Show(false), Show(false)},
        {"palletmaxspreadgap", Show(own.palletmaxspreadgap), Show(inside.palletmaxspreadgap), Show(9999999.0), Show(9999999.0)},
        {"maxlayerheightdiff", Show(own.maxlayerheightdiff), Show(inside.maxlayerheightdiff), Show(9999999.0), Show(0.0)},
        {"maxlayerheightdiffattop", Show(own.maxlayerheightdiffattop), Show(inside.maxlayerheightdiffattop), Show(9999999.0), Show(0.0)},
        {"maxLayerHeightCoordFactor", Show(own.maxLayerHeightCoordFactor), Show(inside.maxLayerHeightCoordFactor), Show(1.0), Show(1.0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.own, c.expOwn) << "own pallet: " << c.field;
        EXPECT_EQ(c.inside, c.expInside) << "container's pallet: " << c.field;
    }
    // Flexible dims on their own are all zero; the container opens the maxima.
    EXPECT_EQ(TXMLFlexidims(), (TXMLFlexidims{false, 0, 0, 0, 0, 0, 0}));
}

// Two scales live side by side here. The four cog margins start on a percent scale, 0 to 100, and
// can be turned into fractions by Assign, while minsupportrequired is a fraction from the start,
// 0.75.
TEST(ContainerRecords, SettingsDefaults) {
    const TXMLSettings s;
    ExpectRows("TXMLSettings", {
        {"horizontalapproachdist", Show(s.horizontalapproachdist), Show(2.0)},
        {"verticalapproachdist", Show(s.verticalapproachdist), Show(2.0)},
        {"maxruntime", Show(s.maxruntime), Show(60)},
        {"maxnonimproveiters", Show(s.maxnonimproveiters), Show(100)},
        {"minsupportrequired", Show(s.minsupportrequired), Show(0.75)},
        {"minutildiffboxtarget", Show(s.minutildiffboxtarget), Show(70)},
        {"usetargetinfinalcontainer", Show(s.usetargetinfinalcontainer), Show(true)},
        {"lengthcogbackmargin", Show(s.lengthcogbackmargin), Show(0.0)},
        {"lengthcogfrontmargin", Show(s.lengthcogfrontmargin), Show(100.0)},
        {"widthcogleftmargin", Show(s.widthcogleftmargin), Show(0.0)},
        {"widthcogrightmargin", Show(s.widthcogrightmargin), Show(100.0)},
        {"minunitsperblock", Show(s.minunitsperblock), Show(1)},
        {"estimatepercentage", Show(s.estimatepercentage), Show(80.0)},
        {"sequencemixok", Show(s.sequencemixok), Show(true)},
        {"overallmaxstack", Show(s.overallmaxstack), Show(999999)},
        {"maxreach", Show(s.maxreach), Show(9999999.0)},
        {"absmaxunitoverhang", Show(s.absmaxunitoverhang), Show(9999999.0)},
        {"absmaxunitunderhangontop", Show(s.absmaxunitunderhangontop), Show(9999999.0)},
        {"maxblocklengthinloadplans", Show(s.maxblocklengthinloadplans), Show(9999999.0)},
        {"maxnumblocksperlc", Show(s.maxnumblocksperlc), Show(999999)},
        {"maxpalletoverhang", Show(s.maxpalletoverhang), Show(0.0)},
        {"defaultclampspace", Show(s.defaultclampspace), Show(0.0)},
        {"maxwidthgap", Show(s.maxwidthgap), Show(0.0)},
        {"maxlengthgap", Show(s.maxlengthgap), Show(0.0)},
        {"rollloadingrule", Show(s.rollloadingrule), Show(0)},
    });
}

// Limits start at 0 here, unlike in a container: a new zone has weightlimit 0 and a new axle
// maxweight 0, where a new container has maxweight 9999999.
TEST(ContainerRecords, GeometryCompanionsStartEmpty) {
    const TXMLZone z;
    ExpectRows("TXMLZone", {
        {"depthcrd", Show(z.depthcrd), Show(0.0)},
        {"depth", Show(z.depth), Show(0.0)},
        {"sequence", Show(z.sequence), Show(0)},
        {"weightlimit", Show(z.weightlimit), Show(0.0)},
        {"maxnumunits", Show(z.maxnumunits), Show(0)},
        {"flexible", Show(z.flexible), Show(false)},
    });
    EXPECT_TRUE(z.pmatching.IsEmpty());
    const TXMLAxle a;
    ExpectRows("TXMLAxle", {{"depthcrd", Show(a.depthcrd), Show(0.0)}, {"maxweight", Show(a.maxweight), Show(0.0)}});
}

// A master container with every field away from its default.
TXMLContainer FilledContainer() {
    // Returned by value, so a test may change its copy without touching another test. Neighbouring
    // sizes differ, 630 by 98 by 108 inside and 636 by 102 by 162 outside, so two mixed-up fields
    // give a mismatch.
    TXMLContainer c;
    c.containerid = "TRL53";
    c.typeindex = 3;
    c.numavailable = 4;
    c.sequence = 2;
    c.pmatching.Include(7);
    c.action = "overwrite";
    c.dblengthunit = "in";
    c.dbvolumeunit = "cuin";
    c.dbweightunit = "lb";
    c.containertype = "Truck";
    c.settingsid = "S1";
    c.depth = 630;
    c.width = 98;
    c.height = 108;
    // Volume is a field of its own and has to be set along with the sides: 630 * 98 * 108 =
    // 6667920. The 630.0 makes the product a double from the first factor on.
    c.volume = 630.0 * 98 * 108;
    c.maxweight = 44000;
    c.weightperlength = 120;
    c.tareweight = 14000;
    c.maxtotalcost = 50000;
    c.irregularinfrontview = true;
    c.bottomtotoploading = true;
    c.partialloadonfloor = true;
    c.outsidelength = 636;
    c.outsidewidth = 102;
    c.outsideheight = 162;
    c.outsideextraheight = 4;
    c.minfillpercentage = 60;
    c.hardminfillpercentage = true;
    c.volumecapperc = 95;
    c.volumecapperciffinal = 90;
    c.doorlength = 10;
    c.doorwidth = 96;
    c.doorheight = 104;
    c.topspace = 2;
    c.pckmatchingcode = "DRY";
    c.treatblankasmatchingcode = true;
    c.defaultnum = 12;
    c.shippingcost = 1800;
    c.nextstagestackcode = "NS";
    c.flexzonevariationfactor = 0.2;
    // Values are matched by position: the flag first, then the dimensions, with maxlength third
    // (700). Reordering the fields of the struct would shift these numbers without a compile
    // error.
    c.flexiDims = {true, 100, 700, 90, 100, 100, 110};
    c.scac = "ABCD";
    c.minvolumetoload = 5;
    c.maxvolumetoload = 6;
    c.minweighttoload = 7;
    c.showcentergravity = true;
    c.useonlyifrequired = true;
    c.preferred = true;
    c.minfrontaxleweightperc = 20;
    c.reservedflag = true;
    c.color = "#FF0000";
    c.pallet.palletloadingmode = "robot";
    c.pallet.loadinlayers = true;
    c.pallet.minutilforlayers = 80;
    c.pallet.maxLayerHeightCoordFactor = 1.5;
    c.highestplacecoordinate = 100;
    c.robotmaxrelativeheightcoord = 90;
    c.maxbulkheadaligndiff = 30;
    // The index and the thickness are both set because Assign treats them differently: the target
    // keeps its index but takes the thickness.
    c.dividerindex = 5;
    c.dividerthickness = 1.5;
    return c;
}

// Six fields stay with the target: typeindex, numavailable, sequence, pmatching, color and
// dividerindex. The container id is not among them, so the target takes over the source's "TRL53".
TEST(ContainerRecords, AssignKeepsJobStageFieldsColorAndDivider) {
    TXMLContainer src = FilledContainer();
    TXMLContainer dst;
    // The target's values differ from the source's, 4 against 3 here and 9 against 4 below, so a
    // field copied by mistake cannot pass unnoticed.
    dst.typeindex = 4;
    dst.numavailable = 9;
    dst.sequence = 6;
    // The source holds 7 and the target 200. With no common member, replacing the set and merging
    // the two both show up as errors.
    dst.pmatching.Include(200);
    dst.color = "#00FF00";
    dst.dividerindex = 1;

    // Built before Assign runs, because the matching set is taken from dst. Built afterwards, an
    // overwritten set would be compared with itself.
    TXMLContainer expected = src;
    expected.typeindex = 4;
    expected.numavailable = 9;
    expected.sequence = 6;
    expected.pmatching = dst.pmatching;
    expected.color = "#00FF00";
    expected.dividerindex = 1;

    dst.Assign(src);
    EXPECT_EQ(dst, expected);
    EXPECT_EQ(dst.dividerthickness, 1.5);  // the thickness travels, the index does not

    // The target's pallet and flexible dims are its own.
    src.pallet.loadinlayers = false;
    // Changing the source after the copy shows whether the two records share data: the target must
    // still read 700, not 1.
    src.flexiDims.maxlength = 1;
    EXPECT_TRUE(dst.pallet.loadinlayers);
    EXPECT_EQ(dst.flexiDims.maxlength, 700);
}

// Copy construction takes over all that Assign leaves behind. The single checks name three such
// fields, typeindex, pmatching and dividerindex, and hold even if operator== were to skip them.
TEST(ContainerRecords, CopyIsComplete) {
    const TXMLContainer src = FilledContainer();
    const TXMLContainer copy = src;
    EXPECT_EQ(copy, src);
    EXPECT_EQ(copy.typeindex, 3);
    EXPECT_TRUE(copy.pmatching.Contains(7));
    EXPECT_EQ(copy.dividerindex, 5);
}

// With the same object as source and target, an Assign that cleared the target before reading the
// source would lose data. The snapshot is needed because c itself is no longer an independent
// reference after the call.
TEST(ContainerRecords, SelfAssignChangesNothing) {
    TXMLContainer c = FilledContainer();
    const TXMLContainer before = c;
    c.Assign(c);
    EXPECT_EQ(c, before);
}

// With the flag set, Assign divides the four cog margins by 100, so 20 becomes 0.2. In both modes
// the target keeps its own settingsid and action.
TEST(ContainerRecords, SettingsAssignWithAndWithoutPercentToFraction) {
    TXMLSettings src;
    src.settingsid = "SRC";
    src.action = "delete";
    src.maxruntime = 5;
    src.minsupportrequired = 0.5;
    src.LCFullEnoughPercentage = 85;
    src.lengthcogbackmargin = 20;
    src.lengthcogfrontmargin = 80;
    src.widthcogleftmargin = 30;
    src.widthcogrightmargin = 70;

    struct Case {
        bool percentToFraction;
        double back, front, left, right;
    };
    const Case cases[] = {{false, 20, 80, 30, 70}, {true, 0.2, 0.8, 0.3, 0.7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentToFraction);
        // A new target for each case, so no value from the plain copy can carry over into the
        // converting one.
        TXMLSettings dst;
        dst.settingsid = "DST";
        dst.action = "overwrite";
        dst.Assign(src, c.percentToFraction);
        EXPECT_EQ(dst.settingsid, "DST");
        EXPECT_EQ(dst.action, "overwrite");
        // 0.2 and 0.7 have no exact binary form, so the margins are compared with a tolerance of a
        // few last-place units.
        EXPECT_DOUBLE_EQ(dst.lengthcogbackmargin, c.back);
        EXPECT_DOUBLE_EQ(dst.lengthcogfrontmargin, c.front);
        EXPECT_DOUBLE_EQ(dst.widthcogleftmargin, c.left);
        EXPECT_DOUBLE_EQ(dst.widthcogrightmargin, c.right);

        // Everything else is a plain copy.
        TXMLSettings expected = src;
        expected.settingsid = "DST";
        expected.action = "overwrite";
        // The margins were checked just above. Taking them from dst keeps a rounding difference in
        // the last bit from failing the exact comparison below.
        expected.lengthcogbackmargin = dst.lengthcogbackmargin;
        expected.lengthcogfrontmargin = dst.lengthcogfrontmargin;
        expected.widthcogleftmargin = dst.widthcogleftmargin;
        expected.widthcogrightmargin = dst.widthcogrightmargin;
        // LCFullEnoughPercentage must arrive as 85 in both cases: despite its name it is not part
        // of the conversion.
        EXPECT_EQ(dst, expected);
    }

    // The defaults 0, 100, 0, 100 become 0, 1, 0, 1.
    TXMLSettings dst;
    dst.Assign(TXMLSettings(), true);
    // Exact comparison works here, since 0 and 1 are exact doubles.
    EXPECT_EQ(dst.lengthcogbackmargin, 0);
    EXPECT_EQ(dst.lengthcogfrontmargin, 1);
    EXPECT_EQ(dst.widthcogleftmargin, 0);
    EXPECT_EQ(dst.widthcogrightmargin, 1);
}

// Pointers taken before the swap show that the objects stay where they are: pa still points to a,
// but reads 5.0 instead of 1.0 afterwards. Code that holds a pointer to an axle therefore sees new
// contents after a swap.
TEST(ContainerRecords, SwapAxlesExchangesValuesNotObjects) {
    TXMLAxle a{"C1", 1.0, 9000};
    TXMLAxle b{"C2", 5.0, 12000};
    const TXMLAxle* pa = &a;
    const TXMLAxle* pb = &b;
    SwapAxles(a, b);
    EXPECT_EQ(pa->depthcrd, 5.0);
    EXPECT_EQ(pb->depthcrd, 1.0);
    EXPECT_EQ(a, (TXMLAxle{"C2", 5.0, 12000}));
    EXPECT_EQ(b, (TXMLAxle{"C1", 1.0, 9000}));

    SwapAxles(a, a);  // swapping with itself is harmless
    EXPECT_EQ(a, (TXMLAxle{"C2", 5.0, 12000}));
}

}  // namespace
}  // namespace trv
