/*
 * Checks the load-side records: the load, its stages, blocks, drops and product lines, the
 * orientation set, and the cutting of a block into pieces. Default tests compare rows of field
 * texts through ExpectRows. Copy tests give source and target different values, build the expected
 * record by hand and compare whole records, which spells out what Assign takes and what it leaves.
 * The SetDefaults test works from a snapshot taken halfway through filling a load. The last test
 * works out the corner of each unit, once from the whole block and once from the pieces of
 * SplitBlockUnits, and matches the two lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "model/xml_load.hpp"
#include "records_show.hpp"

namespace trv {
namespace {

using records_test::ExpectRows;
using records_test::Show;

// Tests the shape only: ten characters, dashes at positions 4 and 7, digits elsewhere.
// "2001-02-03" passes and "2001-2-3" fails on its length, but "2001-99-99" passes too, as month
// and day ranges are not looked at.
bool IsIsoDate(const std::string& s) {
    // The length test has to come first: it stops the evaluation before s[4] and s[7] are read
    // from a shorter string.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        // std::isdigit is undefined for negative values other than EOF, and plain char may be
        // signed, hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

TEST(LoadRecords, NewLoadDefaults) {
    // The two reads must enclose the construction of the load, so keep these three lines in order.
    const std::string before = TodayDateText();
    const TXMLLoad l;
    const std::string after = TodayDateText();
    ExpectRows("TXMLLoad", {
        {"numstages", Show(l.numstages), Show(1)},
        {"notes", Show(l.notes), Show("Optimized by Ostrandi")},
        {"containerselectionrule", Show(l.containerselectionrule), Show(3)},
        {"threadmask", Show(l.threadmask), Show(1)},
        {"maxoverallruntime", Show(l.maxoverallruntime), Show(999999)},
        {"numstagingpositions", Show(l.numstagingpositions), Show(0)},
        {"sequencemaxlookahead", Show(l.sequencemaxlookahead), Show(0)},
        {"customerid", Show(l.customerid), Show("")},
        {"userint1", Show(l.userint1), Show(0)},
        {"dispatch", Show(l.dispatch), Show(false)},
    });
    // Today in both date fields (a midnight between the two reads is allowed for).
    EXPECT_TRUE(IsIsoDate(l.date)) << l.date;
    EXPECT_TRUE(l.date == before || l.date == after) << l.date;
    EXPECT_EQ(l.shipdate, l.date);
}

// The place of an assignment states the rule: a field set above the snapshot must survive
// SetDefaults, a field set below it must be reset. Put a new field of the load on the side where
// it belongs.
TEST(LoadRecords, SetDefaultsResetsRunFieldsOnly) {
    TXMLLoad l;
    l.loadid = "L1";
    l.overridesettings = "S9";
    l.userstring1 = "x_review";
    l.userstring2 = "u2";
    l.uservalue1 = 1.5;
    l.uservalue2 = 2.5;
    l.userint1 = 1;
    l.dispatch = true;
    l.onecontainerperseqno = true;
    l.stablemixedpalletload = true;
    l.groupsplitting = "never";
    l.linkcode = "R7";
    const TXMLLoad kept = l;  // the fields SetDefaults must leave alone

    // The snapshot still holds the construction defaults of the fields changed from here on, which
    // is why it can serve as the expected result: numstages goes from 1 to 3 and must come back as
    // 1.
    l.numstages = 3;
    l.notes = "n";
    l.date = "2001-02-03";
    l.shipdate = "2001-02-04";
    l.customerid = "C";
    l.numstagingpositions = 4;
    l.usesequenceovercontainers = true;
    l.sequencemaxlookahead = 2;
    l.treatgroupsassets = true;
    l.optimizeloadedvalue = true;
    l.loadfullstacksonly = true;
    l.loadproportionally = true;
    l.sequencemeanspriority = true;
    l.threadmask = 15;
    l.maxoverallruntime = 2147483647;
    l.containerselectionrule = 1;

    l.SetDefaults();
    TXMLLoad expected = kept;
    expected.date = l.date;  // today, whatever the day
    expected.shipdate = l.shipdate;
    EXPECT_EQ(l, expected);
    // The expected dates were taken from l itself, so the comparison above says nothing about
    // them. This line shows that the old date was really replaced.
    EXPECT_NE(l.date, "2001-02-03");
}

// A new block stands for one unit: 1 deep, 1 wide, 1 high, quantity 1.0, but with length 0. Its
// stage, container and block numbers start at 1, while configindex and zoneindex start at -1.
TEST(LoadRecords, StageAndResultRecordDefaults) {
    const TXMLStage s;
    ExpectRows("TXMLStage", {
        {"containerselectionrule", Show(s.containerselectionrule), Show(3)},
        {"stage", Show(s.stage), Show(0)},
        {"groupsplitting", Show(s.groupsplitting), Show("")},
        {"runtime", Show(s.runtime), Show(0)},
    });
    const TXMLBlock b;
    ExpectRows("TXMLBlock", {
        {"stage", Show(b.stage), Show(1)},
        {"containerseqno", Show(b.containerseqno), Show(1)},
        {"block", Show(b.block), Show(1)},
        {"fixed", Show(b.fixed), Show(true)},
        {"orientationindex", Show(b.orientationindex), Show(1)},
        {"rotation", Show(b.rotation), Show(1)},
        {"configindex", Show(b.configindex), Show(-1)},
        {"zoneindex", Show(b.zoneindex), Show(-1)},
        {"numdeep", Show(b.numdeep), Show(1)},
        {"numwide", Show(b.numwide), Show(1)},
        {"numhigh", Show(b.numhigh), Show(1)},
        {"quantity", Show(b.quantity), Show(1.0)},
        {"length", Show(b.length), Show(0.0)},
        {"depthcoord", Show(b.depthcoord), Show(0.0)},
        {"weight", Show(b.weight), Show(0.0)},
        {"lengthspread", Show(b.lengthspread), Show(0.0)},
        {"autoid", Show(b.autoid), Show(0)},
        {"layer", Show(b.layer), Show(0)},
        {"keepinplace", Show(b.keepinplace), Show(false)},
    });
    const TXMLDrop d;
    ExpectRows("TXMLDrop", {
        {"side", Show(d.side), Show(3)},
        {"score", Show(d.score), Show(0.0)},
        {"length", Show(d.length), Show(0.0)},
    });
    const TXMLPtL p;
    // The orientation set enters the table through its IsEmpty answer, so that row compares two
    // booleans.
    ExpectRows("TXMLPtL", {
        {"iulcseqno", Show(p.iulcseqno), Show(0)},
        {"quantity", Show(p.quantity), Show(0)},
        {"orientations", Show(p.orientations.IsEmpty()), Show(true)},
    });
}

// The four counts differ, quantity 10, originalqty 12, maxquantity 14 and numloaded 6, so one
// copied into another's place is noticed.
TXMLPtL FilledLine() {
    TXMLPtL p;
    p.loadid = "L1";
    p.stage = 2;
    p.autoid = 7;
    p.iulcseqno = 3;
    p.frompreviousstage = true;
    p.productid = "P1";
    p.orderid = "O1";
    p.batch = 4;
    p.groupindex = 5;
    p.quantity = 10;
    p.originalqty = 12;
    p.maxquantity = 14;
    p.numloaded = 6;
    p.ponumber = "PO1";
    p.descr = "d";
    p.totweight = 100;
    p.totvolume = 200;
    p.totitems = 20;
    p.overridelength = 1;
    p.overridewidth = 2;
    p.overrideheight = 3;
    p.overridecost = 4;
    p.overrideweight = 5;
    p.ptlrgb = "#1#2#3";
    p.maxstack = 2;
    p.cntnrmatchingcode = "M";
    p.puserstring1 = "a";
    p.puserstring6 = "f";
    p.savedquantity = 10;
    p.CustomerNumber = "CN1";
    p.diagnostics = "too heavy";
    p.address = "Main St 1, Town, ST, 12345";
    p.orientations.Include(1);
    p.orientations.Include(5);
    return p;
}

TEST(LoadRecords, LineAssignKeepsLoadedContainerTie) {
    const TXMLPtL src = FilledLine();
    TXMLPtL dst;
    // The source has 3 here. A target that still reads -1 after Assign has kept its own tie.
    dst.iulcseqno = -1;
    dst.Assign(src);

    TXMLPtL expected = src;
    expected.iulcseqno = -1;
    EXPECT_EQ(dst, expected);
    // Address and orientations are also checked on their own, so they stay covered whatever
    // operator== compares.
    EXPECT_EQ(dst.address, src.address);
    EXPECT_TRUE(dst.orientations.Contains(5));

    // A summary line holds its own copy of the product-to-load line.
    TXMLloadedProduct lp;
    // A changeable copy is needed, because src is const and the test alters the line after the
    // Assign.
    TXMLPtL line = src;
    lp.ptl.Assign(line);
    line.quantity = 0;
    EXPECT_EQ(lp.ptl.quantity, 10);
}

// Include ignores a number outside 1 to 6: it neither fails nor stores it. Callers can therefore
// pass an unchecked number, but get no sign that it was dropped.
TEST(LoadRecords, OrientationSetHoldsOnlyOneToSix) {
    TOrientationSet s;
    // 0 and 7 lie right beside the valid range, the others further out.
    for (int o : {-1, 0, 7, 8, 255, 1000}) {
        s.Include(o);
        EXPECT_FALSE(s.Contains(o)) << o;
    }
    // Shows that no rejected number was stored under a different one, which the Contains checks
    // above would miss.
    EXPECT_TRUE(s.IsEmpty());
    for (int o = 1; o <= 6; ++o) s.Include(o);
    for (int o = 1; o <= 6; ++o) EXPECT_TRUE(s.Contains(o)) << o;
    s.Exclude(3);
    // Excluding a number outside the range must leave the set as it is.
    s.Exclude(9);
    EXPECT_FALSE(s.Contains(3));
    EXPECT_TRUE(s.Contains(4));
}

// The numbers fit together: 2 * 3 * 2 units give quantity 12, and 2 * 10, 3 * 10 and 2 * 20 give
// the size 20 by 30 by 40. Keep this in step when changing a count or a unit size.
TXMLBlock FilledBlock() {
    TXMLBlock b;
    b.loadid = "SRC";
    b.orderid = "O9";
    b.stage = 2;
    b.containerseqno = 3;
    b.block = 4;
    b.autoid = 5;
    b.productid = "P9";
    b.orientationindex = 3;
    b.rotation = 2;
    b.configindex = 1;
    b.fixed = false;
    b.zoneindex = 2;
    b.quantity = 12;
    b.numdeep = 2;
    b.numwide = 3;
    b.numhigh = 2;
    b.length = 20;
    b.width = 30;
    b.height = 40;
    b.unitlength = 10;
    b.unitwidth = 10;
    b.unitheight = 20;
    b.depthcoord = 100;
    b.widthcoord = 50;
    b.heightcoord = 25;
    b.weight = 120;
    b.lengthspread = 0.5;
    b.widthspread = 0.25;
    b.lowestheightcrdleft = 7;
    b.layer = 2;
    b.palletid = "PAL-SRC";
    b.keepinplace = true;
    return b;
}

TEST(LoadRecords, BlockAssignWholeAndGeometryOnly) {
    const TXMLBlock src = FilledBlock();
    TXMLBlock target;  // a block of another job
    target.loadid = "DST";
    target.orderid = "O1";
    target.stage = 1;
    target.containerseqno = 8;
    target.block = 9;
    target.autoid = 77;
    target.productid = "P1";
    target.quantity = 1;
    target.fixed = true;
    target.lengthspread = 9;
    target.widthspread = 9;
    target.palletid = "PAL-DST";
    target.keepinplace = false;

    // The placement always travels.
    TXMLBlock placement = target;
    // Starts from the target and takes over only the placement fields. Quantity and the two
    // spreads are left out on purpose: after a geometry-only Assign the target still has quantity
    // 1 and spreads of 9, although its counts now say 2 by 3 by 2.
    placement.orientationindex = 3;
    placement.rotation = 2;
    placement.configindex = 1;
    placement.zoneindex = 2;
    placement.numdeep = 2;
    placement.numwide = 3;
    placement.numhigh = 2;
    placement.length = 20;
    placement.width = 30;
    placement.height = 40;
    placement.unitlength = 10;
    placement.unitwidth = 10;
    placement.unitheight = 20;
    placement.depthcoord = 100;
    placement.widthcoord = 50;
    placement.heightcoord = 25;
    placement.weight = 120;
    placement.lowestheightcrdleft = 7;
    placement.layer = 2;

    // Without geometryOnly everything but the pallet id and the keep mark travels too.
    TXMLBlock whole = src;
    whole.palletid = "PAL-DST";
    whole.keepinplace = false;

    struct Case {
        // Refers to one of the two records above, which outlive the table.
        bool geometryOnly;
        const TXMLBlock& expected;
    };
    const Case cases[] = {{true, placement}, {false, whole}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometryOnly);
        // Each case starts from an untouched copy of the target, so the first Assign cannot
        // influence the second.
        TXMLBlock dst = target;
        dst.Assign(src, c.geometryOnly);
        EXPECT_EQ(dst, c.expected);
    }
}


// A block cut by units: head and tail together hold each unit of the block once, at its own place
// (spreads and a nested height step kept), head exactly the first units asked for, weight and
// quantity shared by units.
TEST(LoadRecords, BlockCutByUnitsKeepsEveryUnitInPlace) {
    struct Case {
        int32_t nd, nw, nh;
        int64_t units;
    };
    // For 3 x 2 x 2, a cut at 7 gives 7 units to the head and 5 to the tail. The last three cases
    // test the limits of a block of 8: 0 leaves the head empty, 8 takes the whole block, and 9
    // asks for more than there is.
    const Case cases[] = {{2, 1, 1, 1}, {2, 2, 2, 3}, {3, 2, 2, 5}, {3, 2, 2, 6}, {3, 2, 2, 7}, {4, 3, 3, 17},
                          {1, 1, 5, 2}, {2, 3, 1, 4}, {2, 2, 2, 0}, {2, 2, 2, 8}, {2, 2, 2, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nd << " x " << c.nw << " x " << c.nh << ", cut at " << c.units);
        TXMLBlock b;
        b.productid = "K";
        b.numdeep = c.nd;
        b.numwide = c.nw;
        b.numhigh = c.nh;
        b.unitlength = 60;
        b.unitwidth = 40;
        b.unitheight = 50;
        b.depthcoord = 10;
        b.widthcoord = 20;
        b.heightcoord = 30;
        // There is one gap fewer than units: 4 deep gives 4 * 60 + 3 * 2 = 246.
        b.length = c.nd * 60 + (c.nd - 1) * 2.0;  // spread 2 along the length
        b.width = c.nw * 40 + (c.nw - 1) * 1.0;   // spread 1 across
        // Only the first unit counts with its full height, so 3 high gives 50 + 2 * 45 = 140.
        b.height = 50 + (c.nh - 1) * 45.0;        // nested: 45 a unit
        const int64_t total = int64_t(c.nd) * c.nw * c.nh;
        b.quantity = double(total);
        b.weight = 10.0 * double(total);
        std::vector<TXMLBlock> head, tail;
        SplitBlockUnits(b, c.units, head, tail);
        // Three boxes are enough for either side: full slabs, full rows and a part of a row.
        // Filling 4 x 3 x 3 by height, then width, then depth, 17 units are 9 + 6 + 2.
        EXPECT_LE(head.size(), 3u);
        EXPECT_LE(tail.size(), 3u);
        // Each unit's corner, as the whole block places it.
        std::vector<std::array<double, 3>> expected;
        // The steps are unit size plus spread, 60 + 2 and 40 + 1, and the nested 45 for the
        // height. The far unit of a 2 x 2 x 2 block thus has its corner at 72, 61, 75.
        for (int32_t d = 0; d < c.nd; ++d)
            for (int32_t w = 0; w < c.nw; ++w)
                for (int32_t h = 0; h < c.nh; ++h) expected.push_back({10 + d * 62.0, 20 + w * 41.0, 30 + h * 45.0});
        std::vector<std::array<double, 3>> seen;
        int64_t headUnits = 0;
        // Going through pointers lets the loop tell by address which list a piece came from, so
        // only head units are counted.
        for (const std::vector<TXMLBlock>* part : {&head, &tail})
            for (const TXMLBlock& p : *part) {
                const int64_t n = int64_t(p.numdeep) * p.numwide * p.numhigh;
                if (part == &head) headUnits += n;
                EXPECT_EQ(p.productid, "K");
                EXPECT_DOUBLE_EQ(p.quantity, double(n));
                EXPECT_DOUBLE_EQ(p.weight, 10.0 * double(n));
                // A piece has only its own inner gaps. Cutting a block 2 deep, length 122, between
                // the units gives two pieces of 60, not 61.
                EXPECT_DOUBLE_EQ(p.length, p.numdeep * 60 + (p.numdeep - 1) * 2.0);
                EXPECT_DOUBLE_EQ(p.width, p.numwide * 40 + (p.numwide - 1) * 1.0);
                EXPECT_DOUBLE_EQ(p.height, 50 + (p.numhigh - 1) * 45.0);
                // Unit corners are rebuilt from the piece's own corner with the whole block's
                // steps, so a wrong offset of a piece shows up as misplaced units.
                for (int32_t d = 0; d < p.numdeep; ++d)
                    for (int32_t w = 0; w < p.numwide; ++w)
                        for (int32_t h = 0; h < p.numhigh; ++h)
                            seen.push_back({p.depthcoord + d * 62.0, p.widthcoord + w * 41.0, p.heightcoord + h * 45.0});
            }
        // A cut outside 0 to total is brought back to the nearer end. The explicit type is needed
        // because std::clamp takes three arguments of one type and the literal 0 is an int.
        EXPECT_EQ(headUnits, std::clamp<int64_t>(c.units, 0, total));
        // The pieces list their units in an order of their own, so both lists are sorted before
        // they are matched one by one.
        std::sort(expected.begin(), expected.end());
        std::sort(seen.begin(), seen.end());
        // Must stop the test, not just report: the loop below uses one index for both lists. Equal
        // sizes and equal corners together rule out a unit that is missing or held twice.
        ASSERT_EQ(seen.size(), expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(seen[i][k], expected[i][k], 1e-9) << "unit " << i;
    }
}
}  // namespace
}  // namespace trv
