#include <gtest/gtest.h>

#include "model/xml_product.hpp"
#include "records_show.hpp"

namespace trv {
namespace {

using records_test::ExpectRows;
using records_test::Show;

TEST(ProductRecords, NewProductDefaults) {
    const TXMLProduct p;
    ExpectRows("TXMLProduct", {
        {"type", Show(p.type), Show("Box")},
        {"length", Show(p.length), Show(1.0)},
        {"width", Show(p.width), Show(1.0)},
        {"height", Show(p.height), Show(1.0)},
        {"weight", Show(p.weight), Show(1.0)},
        {"netweight", Show(p.netweight), Show(0.0)},
        {"cost", Show(p.cost), Show(1.0)},
        {"volume", Show(p.volume), Show(1.0)},
        {"turnable", Show(p.turnable), Show(true)},
        {"mustturn", Show(p.mustturn), Show(false)},
        {"flatok", Show(p.flatok), Show(true)},
        {"sideupok", Show(p.sideupok), Show(true)},
        {"endupok", Show(p.endupok), Show(true)},
        {"upsidedown", Show(p.upsidedown), Show(true)},
        {"onright", Show(p.onright), Show(true)},
        {"onfront", Show(p.onfront), Show(true)},
        {"bottomonly", Show(p.bottomonly), Show(false)},
        {"toponly", Show(p.toponly), Show(false)},
        {"maxstack", Show(p.maxstack), Show(999999)},
        {"maxsupportedweight", Show(p.maxsupportedweight), Show(9999999.0)},
        {"stackindex", Show(p.stackindex), Show(0)},
        {"numitems", Show(p.numitems), Show(1)},
        {"bundlequantity", Show(p.bundlequantity), Show(1)},
        {"defaultgroup", Show(p.defaultgroup), Show(-1)},
        {"maxnumpercontainer", Show(p.maxnumpercontainer), Show(0)},
        {"numlayers", Show(p.numlayers), Show(1)},
        {"defaultbatch", Show(p.defaultbatch), Show(1)},
        {"toptype", Show(p.toptype), Show("Full")},
        {"toplength", Show(p.toplength), Show(1.0)},
        {"topwidth", Show(p.topwidth), Show(1.0)},
        {"toplengthedgethickness", Show(p.toplengthedgethickness), Show(0.1)},
        {"topwidthedgethickness", Show(p.topwidthedgethickness), Show(0.1)},
        {"useconfigs", Show(p.useconfigs), Show(false)},
        {"useorientations", Show(p.useorientations), Show(false)},
        {"deletewithload", Show(p.deletewithload), Show(false)},
    });
    EXPECT_EQ(p.lastused.time_since_epoch().count(), 0);
}

TEST(ProductRecords, NewConfigurationDefaults) {
    const TXMLConfig c;
    ExpectRows("TXMLConfig", {
        {"length", Show(c.length), Show(1.0)},
        {"width", Show(c.width), Show(1.0)},
        {"height", Show(c.height), Show(1.0)},
        {"configindex", Show(c.configindex), Show(0)},
        {"numunits", Show(c.numunits), Show(1)},
        {"numunitsmax", Show(c.numunitsmax), Show(0)},
        {"priority", Show(c.priority), Show(0)},
        {"weight", Show(c.weight), Show(0.0)},
        {"turnable", Show(c.turnable), Show(true)},
        {"flatok", Show(c.flatok), Show(true)},
        {"onsideok", Show(c.onsideok), Show(false)},
        {"onendok", Show(c.onendok), Show(false)},
        {"maxstack", Show(c.maxstack), Show(99999)},  // not the product's 999999
        {"maxsupportedweight", Show(c.maxsupportedweight), Show(9999999.0)},
        {"stackqty", Show(c.stackqty), Show(1)},
        {"numlayers", Show(c.numlayers), Show(0)},
        {"stackcodeindex", Show(c.stackcodeindex), Show(-1)},
        {"stackid", Show(c.stackid), Show(0)},
        {"mirroring", Show(c.mirroring), Show(0)},
        {"averagedcount", Show(c.averagedcount), Show(0)},
    });
    EXPECT_TRUE(c.cmatching.IsEmpty());
}

TEST(ProductRecords, ParametersAndFeedRecordDefaults) {
    const TXMLParameters p;
    ExpectRows("TXMLParameters", {
        {"maxnumdecimals", Show(p.maxnumdecimals), Show(2)},
        {"featurescode", Show(p.featurescode), Show("")},
        {"runtimeunit", Show(p.runtimeunit), Show("sec")},
        {"userfloat1", Show(p.userfloat1), Show(0.0)},
        {"userfloat2", Show(p.userfloat2), Show(0.0)},
        {"debugiter", Show(p.debugiter), Show(-1)},
        {"debuglc", Show(p.debuglc), Show(-1)},
    });
    const TXMLBrennPlantPallet pp;
    ExpectRows("TXMLBrennPlantPallet", {
        {"plant", Show(pp.plant), Show("")},
        {"palletCode1", Show(pp.palletCode1), Show("CHP")},
        {"palletCode2", Show(pp.palletCode2), Show("CHP")},
        {"palletCode3", Show(pp.palletCode3), Show("CHP")},
        {"palletCode4", Show(pp.palletCode4), Show("CHP")},
        {"palletCode5", Show(pp.palletCode5), Show("CHP")},
        {"palletCode6", Show(pp.palletCode6), Show("CHP")},
    });
    // The exceptions' "Pallet" configuration is a document default, not the record's.
    ExpectRows("feed exceptions", {
        {"TXMLBrennTypeException.config", Show(TXMLBrennTypeException().config), Show("")},
        {"TXMLBrennMaterialException.config", Show(TXMLBrennMaterialException().config), Show("")},
        {"TXMLBrennMaterialException.quantity", Show(TXMLBrennMaterialException().quantity), Show(0)},
        {"TXMLStackCode.seq", Show(TXMLStackCode().seq), Show(0)},
    });
}

TEST(ProductRecords, NewOrientationMatchesExactlyCodeZero) {
    const TXMLOrientation o;
    EXPECT_TRUE(o.cmatching.Contains(0));
    EXPECT_EQ(o.cmatching.Count(), 1);
    EXPECT_EQ(o.maxsupportedweight, 0);
    EXPECT_FALSE(o.allowed);

    TXMLOrientation src;
    src.productid = "P1";
    src.orientationnum = 4;
    src.cmatching.Include(17);
    src.notonfloor = true;
    TXMLOrientation dst;
    dst = src;  // complete copy, the set included
    EXPECT_EQ(dst, src);
    EXPECT_TRUE(dst.cmatching.Contains(17));
}

// Field by field, since the configuration's base has no equality of its own.
testing::AssertionResult SameConfig(const TXMLConfig& a, const TXMLConfig& b) {
    if (!(a.length == b.length)) return testing::AssertionFailure() << "length differs";
    if (!(a.width == b.width)) return testing::AssertionFailure() << "width differs";
    if (!(a.height == b.height)) return testing::AssertionFailure() << "height differs";
    if (!(a.weight == b.weight)) return testing::AssertionFailure() << "weight differs";
    if (!(a.maxsupportedweight == b.maxsupportedweight)) return testing::AssertionFailure() << "maxsupportedweight differs";
    if (!(a.clampspace == b.clampspace)) return testing::AssertionFailure() << "clampspace differs";
    if (!(a.productid == b.productid)) return testing::AssertionFailure() << "productid differs";
    if (!(a.configindex == b.configindex)) return testing::AssertionFailure() << "configindex differs";
    if (!(a.name == b.name)) return testing::AssertionFailure() << "name differs";
    if (!(a.numunits == b.numunits)) return testing::AssertionFailure() << "numunits differs";
    if (!(a.numunitsmax == b.numunitsmax)) return testing::AssertionFailure() << "numunitsmax differs";
    if (!(a.priority == b.priority)) return testing::AssertionFailure() << "priority differs";
    if (!(a.turnable == b.turnable)) return testing::AssertionFailure() << "turnable differs";
    if (!(a.flatok == b.flatok)) return testing::AssertionFailure() << "flatok differs";
    if (!(a.onsideok == b.onsideok)) return testing::AssertionFailure() << "onsideok differs";
    if (!(a.onendok == b.onendok)) return testing::AssertionFailure() << "onendok differs";
    if (!(a.bottomonly == b.bottomonly)) return testing::AssertionFailure() << "bottomonly differs";
    if (!(a.toponly == b.toponly)) return testing::AssertionFailure() << "toponly differs";
    if (!(a.notonfloor == b.notonfloor)) return testing::AssertionFailure() << "notonfloor differs";
    if (!(a.maxstack == b.maxstack)) return testing::AssertionFailure() << "maxstack differs";
    if (!(a.cntnrmatchingcode == b.cntnrmatchingcode)) return testing::AssertionFailure() << "cntnrmatchingcode differs";
    if (!(a.stackcode == b.stackcode)) return testing::AssertionFailure() << "stackcode differs";
    if (!(a.stackqty == b.stackqty)) return testing::AssertionFailure() << "stackqty differs";
    if (!(a.splitafterloading == b.splitafterloading)) return testing::AssertionFailure() << "splitafterloading differs";
    if (!(a.color == b.color)) return testing::AssertionFailure() << "color differs";
    if (!(a.palletized == b.palletized)) return testing::AssertionFailure() << "palletized differs";
    if (!(a.numlayers == b.numlayers)) return testing::AssertionFailure() << "numlayers differs";
    if (!(a.singlestageuse == b.singlestageuse)) return testing::AssertionFailure() << "singlestageuse differs";
    if (!(a.passthroughonly == b.passthroughonly)) return testing::AssertionFailure() << "passthroughonly differs";
    if (!(a.lengthandwidthswapped == b.lengthandwidthswapped)) return testing::AssertionFailure() << "lengthandwidthswapped differs";
    if (!(a.cmatching == b.cmatching)) return testing::AssertionFailure() << "cmatching differs";
    if (!(a.ispredefinedlayer == b.ispredefinedlayer)) return testing::AssertionFailure() << "ispredefinedlayer differs";
    if (!(a.stackcodeindex == b.stackcodeindex)) return testing::AssertionFailure() << "stackcodeindex differs";
    if (!(a.loadableinownbox == b.loadableinownbox)) return testing::AssertionFailure() << "loadableinownbox differs";
    if (!(a.stackid == b.stackid)) return testing::AssertionFailure() << "stackid differs";
    if (!(a.singlestageflag == b.singlestageflag)) return testing::AssertionFailure() << "singlestageflag differs";
    if (!(a.passthroughflag == b.passthroughflag)) return testing::AssertionFailure() << "passthroughflag differs";
    if (!(a.mirroring == b.mirroring)) return testing::AssertionFailure() << "mirroring differs";
    if (!(a.averagedcount == b.averagedcount)) return testing::AssertionFailure() << "averagedcount differs";
    return testing::AssertionSuccess();
}

TXMLConfig FilledConfig() {
    TXMLConfig c;
    c.length = 48;
    c.width = 40;
    c.height = 60;
    c.productid = "P1";
    c.configindex = 2;
    c.name = "Layer";
    c.numunits = 24;
    c.numunitsmax = 30;
    c.priority = 1;
    c.weight = 480;
    c.turnable = false;
    c.flatok = false;
    c.onsideok = true;
    c.onendok = true;
    c.bottomonly = true;
    c.toponly = true;
    c.notonfloor = true;
    c.maxstack = 3;
    c.cntnrmatchingcode = "DRY";
    c.maxsupportedweight = 1000;
    c.stackcode = "A";
    c.stackqty = 2;
    c.splitafterloading = true;
    c.clampspace = 8;
    c.color = "#10#20#30";
    c.palletized = true;
    c.numlayers = 10;
    c.singlestageuse = true;
    c.passthroughonly = true;
    c.lengthandwidthswapped = true;
    c.cmatching.Include(3);
    c.ispredefinedlayer = true;
    c.stackcodeindex = 4;
    c.loadableinownbox = true;
    c.stackid = 6;
    c.singlestageflag = true;
    c.passthroughflag = true;
    c.mirroring = 2;
    c.averagedcount = 5;
    return c;
}

TEST(ProductRecords, ConfigAssignLeavesEngineFieldsAndCount) {
    const TXMLConfig src = FilledConfig();
    TXMLConfig dst;
    dst.cmatching.Include(99);
    dst.stackid = 11;

    TXMLConfig expected = src;
    expected.cmatching = dst.cmatching;
    expected.ispredefinedlayer = false;
    expected.stackid = 11;
    expected.singlestageflag = false;
    expected.passthroughflag = false;
    expected.averagedcount = 0;

    dst.Assign(src);
    EXPECT_TRUE(SameConfig(dst, expected));
    // The dimensions and the stack code index travel with the copy.
    EXPECT_EQ(dst.height, 60);
    EXPECT_EQ(dst.stackcodeindex, 4);
    EXPECT_TRUE(dst.cmatching.Contains(99));
    EXPECT_FALSE(dst.cmatching.Contains(3));

    const TXMLConfig whole = src;  // the copy constructor is complete
    EXPECT_TRUE(SameConfig(whole, src));
}

}  // namespace
}  // namespace trv
