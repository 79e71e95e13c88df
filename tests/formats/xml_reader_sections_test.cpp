// Where sections stand, how their attributes read, and the derived values of the records.
#include <gtest/gtest.h>

#include <string>

#include "formats/xml_reader.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_xml::DumpOf;
using testing_xml::HasLine;

// One item of one section, read from a minimal document; the expected dump line names the field.
struct TItemCase {
    // Tag of the list element, which must sit below the root, because a root is not taken as a
    // list.
    const char* list;
    const char* item;
    // Goes into the item's tag verbatim, so values carry their own quotes. An empty string gives
    // an item without attributes and so tests the defaults.
    const char* attrs;
    // The index is 0 because each case's document holds one item.
    const char* expected;  // "section[0].field=value"
};

// Builds one document per row, so no row can influence another. The row "products", "product",
// maxstack="12.7" becomes <doc><products><product maxstack="12.7"/></products></doc>, and its dump
// must hold products[0].maxstack=12.
void CheckItemCases(std::initializer_list<TItemCase> cases) {
    for (const TItemCase& c : cases) {
        // The space before the attributes is written even when there are none; "<product />" is
        // still well-formed.
        const std::string xml =
            std::string("<doc><") + c.list + "><" + c.item + " " + c.attrs + "/></" + c.list + "></doc>";
        const std::string dump = DumpOf(xml);
        // The rows share this one check, so the message carries the document and the whole dump to
        // tell which row failed. EXPECT rather than ASSERT lets the later rows still run.
        EXPECT_TRUE(HasLine(dump, c.expected)) << xml << "\nexpected " << c.expected << "\n" << dump;
    }
}

// Absent, empty and zero are three different inputs here. A missing turnable means true but an
// empty one false; a missing maxstack gives 999999 (six nines) but a zero gives 99999 (five). Zero
// is also replaced for maxwidthgap (9999999) and minutildiffboxtarget (70), yet maxlengthgap="0"
// stays 0. Keep these apart when changing how defaults are applied.
TEST(XmlReaderValues, MasterDataRules) {
    // Derived values: a product's volume is length * width * height, 2 * 3 * 4 = 24, unless the
    // given one is large enough; 0.0005 is replaced and 0.001 is kept. numunitsmax never falls
    // below numunits, so 6 with 4 gives 6. A foundationheight of 0.15 turns configunitisperc on
    // even against an explicit "false", while 0.1 does not. Fractions are cut, not rounded: 85.9
    // reads as 85. Attribute names are case-sensitive where MaxLayerHeightCoordFactor is ignored
    // and the default 1 stays.
    CheckItemCases({
        {"products", "product", R"(maxstack="12.7")", "products[0].maxstack=12"},
        {"products", "product", R"(maxinlayer="12.7")", "products[0].maxstack=999999"},
        {"products", "product", R"(maxstack="0")", "products[0].maxstack=99999"},
        {"products", "product", R"(maxinlayer="0")", "products[0].maxstack=99999"},
        {"products", "product", "", "products[0].maxstack=999999"},
        {"products", "product", R"(turnable="Yes")", "products[0].turnable=true"},
        {"products", "product", R"(turnable="yes")", "products[0].turnable=true"},
        {"products", "product", R"(turnable="TRUE")", "products[0].turnable=true"},
        {"products", "product", R"(turnable="1")", "products[0].turnable=true"},
        {"products", "product", R"(turnable="0")", "products[0].turnable=false"},
        {"products", "product", R"(turnable="no")", "products[0].turnable=false"},
        {"products", "product", R"(turnable="false")", "products[0].turnable=false"},
        {"products", "product", R"(turnable="")", "products[0].turnable=false"},
        {"products", "product", "", "products[0].turnable=true"},
        {"products", "product", R"(length="2" width="3" height="4")", "products[0].volume=24"},
        {"products", "product", R"(length="2" width="3" height="4" volume="0.0005")", "products[0].volume=24"},
        {"products", "product", R"(length="2" width="3" height="4" volume="0.001")", "products[0].volume=0.001"},
        {"products", "product", R"(foundationheight="0.15" configunitisperc="false")",
         "products[0].configunitisperc=true"},
        {"products", "product", R"(foundationheight="0.1")", "products[0].configunitisperc=false"},
        {"products", "product", R"(length="5" toplength="3")", "products[0].toplength=3"},
        {"products", "product", R"(width="5")", "products[0].topwidth=5"},
        {"products", "product", R"(onsideok="n" sideupok="y")", "products[0].sideupok=true"},
        {"products", "product", R"(Action="DELETE" action="Delete")", "products[0].action=delete"},
        {"containers", "container", R"(doorlength="0.5")", "containers[0].doorlength=9999999"},
        {"containers", "container", R"(doorlength="1")", "containers[0].doorlength=1"},
        {"containers", "container", R"(doorheight="-3")", "containers[0].doorheight=9999999"},
        {"containers", "container", R"(MaxLayerHeightCoordFactor="3")", "containers[0].maxLayerHeightCoordFactor=1"},
        {"containers", "container", R"(maxLayerHeightCoordFactor="3.9")", "containers[0].maxLayerHeightCoordFactor=3"},
        {"containers", "container", R"(depth="10" width="2" height="3")", "containers[0].volume=60"},
        {"containers", "container", "", "containers[0].containertype=Rectangular"},
        {"containers", "container", R"(type="pallet")", "containers[0].containertype=Pallet"},
        {"containers", "container", R"(type="pallet")", "containers[0].typeindex=4"},
        {"containers", "container", R"(containertype="Tube" type="Truck")", "containers[0].containertype=Tube"},
        {"containers", "container", R"(containertype="Tube" type="Truck")", "containers[0].typeindex=6"},
        {"configs", "config", R"(numunits="6" numunitsmax="4")", "configs[0].numunitsmax=6"},
        {"configs", "config", R"(numunits="6")", "configs[0].numunitsmax=6"},
        {"configs", "config", R"(numunits="6" numunitsmax="8")", "configs[0].numunitsmax=8"},
        {"configs", "config", R"(sideupok="1")", "configs[0].onsideok=true"},
        {"configs", "config", "", "configs[0].onendok=false"},
        {"settings", "setting", R"(maxwidthgap="0")", "settings[0].maxwidthgap=9999999"},
        {"settings", "setting", R"(maxlengthgap="0")", "settings[0].maxlengthgap=0"},
        {"settings", "setting", R"(minutildiffboxtarget="0")", "settings[0].minutildiffboxtarget=70"},
        {"settings", "setting", R"(maxsupportheightdiff="3")", "settings[0].maxsupportheightdiffattop=3"},
        {"settings", "setting", R"(estimatepercentage="85.9")", "settings[0].estimatepercentage=85"},
        {"settings", "setting", R"(maxreach="7")", "settings[0].maxblocklengthinloadplans=7"},
        {"settings", "setting", R"(rollloadingrule="2")", "settings[0].rollloadingrule=2"},
        {"ceilingheights", "ceilingheight", R"(containerid="C1")", "ceilingheights[0].container=C1"},
        {"lostspaces", "lostspace", R"(length="40")", "lostspaces[0].depth=40"},
        {"pdrawboxes", "pdrawbox", R"(productid="P")", "pdrawboxes[0].description=P"},
    });
}

// Mostly about which of several attributes fills a field. stopnumber wins over batch,
// overridelength over length, and PalletOverride over cntnrmatchingcode, but an empty
// PalletOverride or productid gives way to the next source. Swapping the order of two lookups
// changes results only for input that has both, which is why such pairs stand next to the single
// forms.
TEST(XmlReaderValues, JobRules) {
    // Some fields are set by the ending of another one: "Wave_DISPATCH" sets dispatch while a bare
    // "dispatch" does not, and "x_Review" forces userint1 to 1 over the given 5. Address parts are
    // joined with ", " and missing ones keep their place, so A and Z with nothing between give "A,
    // , , Z". One quantity of 40 fills both originalqty and savedquantity.
    CheckItemCases({
        {"loads", "load", "", "loads[0].date="},
        {"loads", "load", "", "loads[0].shipdate="},
        {"loads", "load", "", "loads[0].notes="},
        {"loads", "load", "", "loads[0].maxoverallruntime=2147483647"},
        {"loads", "load", R"(userstring1="Wave_DISPATCH")", "loads[0].dispatch=true"},
        {"loads", "load", R"(userstring1="dispatch")", "loads[0].dispatch=false"},
        {"loads", "load", R"(userstring1="x_Review" userint1="5")", "loads[0].userint1=1"},
        {"loads", "load", R"(userint1="5")", "loads[0].userint1=5"},
        {"loads", "load", R"(ScheduleKeyStatus="a_dispatch")", "loads[0].dispatch=true"},
        {"loads", "load", R"(notes="N" ShippingPoint="SP")", "loads[0].notes=N"},
        {"loads", "load", R"(ShippingPoint="SP")", "loads[0].notes=SP"},
        {"loads", "load", R"(solutionid="S1")", "loads[0].loadid=S1"},
        {"stages", "stage", "", "stages[0].groupsplitting=alwaysallowed"},
        {"stages", "stage", "", "stages[0].stage=1"},
        {"containerstoload", "containertoload", "", "containerstoload[0].autoid=-1"},
        {"containerstoload", "containertoload", R"(quantity="4")", "containerstoload[0].containernum=4"},
        {"blocks", "block", "", "blocks[0].autoid=-1"},
        {"blocks", "block", R"(quantity="12.5")", "blocks[0].quantity=12"},
        {"blocks", "block", R"(numunits="12.5")", "blocks[0].quantity=0"},
        {"blocks", "block", R"(loadspaceindex="2")", "blocks[0].zoneindex=2"},
        {"fixedboxes", "fixedbox", R"(auto="4" lcoord="5" length="6")", "fixedboxes[0].index=4"},
        {"fixedboxes", "fixedbox", R"(lcoord="5")", "fixedboxes[0].lcoord=5"},
        {"loadedcontainers", "loadedcontainer", R"(containerseqnr="3" loadedcost="9")", "loadedcontainers[0].seqno=3"},
        {"productstoload", "producttoload", R"(productid="" id="A")", "productstoload[0].productid=A"},
        {"productstoload", "producttoload", R"(packageid="P" id="A")", "productstoload[0].productid=P"},
        {"productstoload", "producttoload", R"(quantity="40")", "productstoload[0].originalqty=40"},
        {"productstoload", "producttoload", R"(quantity="40")", "productstoload[0].savedquantity=40"},
        {"productstoload", "producttoload", R"(stopnumber="3" batch="7")", "productstoload[0].batch=3"},
        {"productstoload", "producttoload", R"(batch="7")", "productstoload[0].batch=7"},
        {"productstoload", "producttoload", R"(puserstring3="X" CustomerName="Y")", "productstoload[0].puserstring3=X"},
        {"productstoload", "producttoload", R"(CustomerName="Y")", "productstoload[0].puserstring3=Y"},
        {"productstoload", "producttoload", "", "productstoload[0].puserstring3=No customer"},
        {"productstoload", "producttoload", "", "productstoload[0].puserstring4=2000-01-01"},
        {"productstoload", "producttoload", R"(DeliveryDate="2024-05-06")", "productstoload[0].puserstring4=2024-05-06"},
        {"productstoload", "producttoload", R"(PalletOverride="P1" cntnrmatchingcode="C1")",
         "productstoload[0].cntnrmatchingcode=P1"},
        {"productstoload", "producttoload", R"(PalletOverride="" cntnrmatchingcode="C1")",
         "productstoload[0].cntnrmatchingcode=C1"},
        {"productstoload", "producttoload", R"(length="120")", "productstoload[0].overridelength=120"},
        {"productstoload", "producttoload", R"(overridelength="5" length="120")", "productstoload[0].overridelength=5"},
        {"productstoload", "producttoload", R"(Address="A" ZipCode="Z")", "productstoload[0].deliveryaddress=A, , , Z"},
        {"productstoload", "producttoload", "", "productstoload[0].iulcseqno=-1"},
        {"productstoload", "producttoload", R"(orderid="PO")", "productstoload[0].ponumber=PO"},
        // ZOLTUP fields are not read without the feature code.
        {"productstoload", "producttoload", R"(site="S" puserstring1="U")", "productstoload[0].puserstring1=U"},
    });
}

// The limit counts characters, not bytes. A cut at 255 bytes would fall in the middle of a
// two-byte character and leave invalid UTF-8.
TEST(XmlReaderValues, CustomerNumberKeepsAtMost255Characters) {
    std::string longNumber;
    for (int i = 0; i < 300; ++i) longNumber += "\xC3\xA9";  // two bytes, one character
    TOXMLParser parser;
    // The second argument of Parse is where automatic numbering starts; it plays no part in this
    // test.
    parser.Parse("<r><productstoload><producttoload CustomerNumber=\"" + longNumber + "\"/></productstoload></r>", 2504);
    std::optional<TXMLOwnedList<TXMLPtL>> lines;
    // ASSERT, because the next line dereferences the optional and its first element.
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    // 300 characters are 600 bytes; the 255 that are kept take 255 * 2 = 510.
    EXPECT_EQ((*lines)[0]->CustomerNumber, longNumber.substr(0, 510));
}

// A list is found at any depth below the root and its items at any depth below the list, even
// inside another item. Only the first list of a name is used, and an item outside it is ignored.
TEST(XmlReaderSections, PlacementOfListsAndItems) {
    TOXMLParser parser;
    parser.Parse(R"(<doc>
        <product productid="OUTSIDE"/>
        <wrap><products>
          <product productid="P1"/>
          <group><product productid="P2"><product productid="P3"/></product></group>
        </products></wrap>
        <products><product productid="SECOND"/></products>
      </doc>)",
                 2504);
    std::optional<TXMLOwnedList<TXMLProduct>> products;
    ASSERT_TRUE(parser.GetProducts(products));
    // Three of the five products in the text: OUTSIDE stands in no list and SECOND in a later one.
    ASSERT_EQ(products->size(), 3u);
    EXPECT_EQ((*products)[0]->productid, "P1");
    EXPECT_EQ((*products)[1]->productid, "P2");
    // P3 is nested in P2 and follows it, so the records come in the order of their start tags.
    EXPECT_EQ((*products)[2]->productid, "P3");
}

// A getter that finds no section returns false and must not touch its output, so a caller may fill
// in a value beforehand and keep it.
TEST(XmlReaderSections, AbsentSectionsLeaveTheOutputAlone) {
    struct Case {
        const char* xml;
        const char* why;
    };
    // These texts are well-formed, so the parse succeeds; a missing section is no parse error. An
    // element of another name, such as box, does not make a list non-empty.
    const Case cases[] = {
        {"<containers><container containerid=\"C\"/></containers>", "the root itself is no list element"},
        {"<r><containers/></r>", "an empty list element"},
        {"<r><containers><box/></containers><container containerid=\"C\"/></r>", "items outside the list"},
        {"<r/>", "no list element"},
    };
    for (const Case& c : cases) {
        TOXMLParser parser;
        parser.Parse(c.xml, 2504);
        EXPECT_TRUE(parser.LastParseStatus().ok) << c.why;
        std::optional<TXMLOwnedList<TXMLContainer>> containers;
        // The output starts with one record, so that clearing, replacing or appending to it would
        // show in the size check below.
        containers.emplace();
        containers->push_back(std::make_unique<TXMLContainer>());
        EXPECT_FALSE(parser.GetContainers(containers)) << c.why;
        ASSERT_TRUE(containers.has_value()) << c.why;
        EXPECT_EQ(containers->size(), 1u) << c.why;
    }
}

TEST(XmlReaderSections, GenerationDecidesTheListNames) {
    // Without a marker the document reads with the new names: "packages" is no product list.
    const std::string newDoc = R"(<r><packages><package/></packages><settings><setting settingsid="S"/></settings></r>)";
    TOXMLParser parser;
    parser.Parse(newDoc, 2504);
    // The generation is settled by Parse, before any section is asked for.
    EXPECT_EQ(parser.Generation(), TXMLGeneration::xgNew);
    std::optional<TXMLOwnedList<TXMLProduct>> products;
    EXPECT_FALSE(parser.GetProducts(products));
    std::optional<TXMLOwnedList<TXMLSettings>> settings;
    ASSERT_TRUE(parser.GetSettings(settings));
    EXPECT_EQ((*settings)[0]->settingsid, "S");

    // One item written with an attribute makes it old: products from "packages", parameters
    // from "settings".
    const std::string oldDoc =
        R"(<r><packages><package packageid="P"/></packages><settings><setting maxnumdecimals="4"/></settings></r>)";
    // The same parser is used again: the generation is decided anew for each text and does not
    // stick from the one before.
    parser.Parse(oldDoc, 2504);
    EXPECT_EQ(parser.Generation(), TXMLGeneration::xgOld);
    // The same "packages" list that was refused above is now the product list, with packageid
    // filling productid.
    ASSERT_TRUE(parser.GetProducts(products));
    EXPECT_EQ((*products)[0]->productid, "P");
    std::unique_ptr<TXMLParameters> parameters;
    ASSERT_TRUE(parser.GetParameters(parameters));
    EXPECT_EQ(parameters->maxnumdecimals, 4);
    // Still holds the list from the first document. Since a failing getter leaves its output
    // alone, the has_value check below would fail without this reset.
    settings.reset();
    // In an old document "settings" supplies the parameters, so it is not offered as settings as
    // well.
    EXPECT_FALSE(parser.GetSettings(settings));
    EXPECT_FALSE(settings.has_value());
}

// Parameters are a single record, not a list, hence the unique_ptr output.
TEST(XmlReaderSections, ParametersReadOnlyTheFirstItem) {
    TOXMLParser parser;
    parser.Parse(R"(<r><parameters><parameter maxnumdecimals="3"/><parameter maxnumdecimals="5" debuglc="1"/></parameters></r>)",
                 2504);
    std::unique_ptr<TXMLParameters> parameters;
    ASSERT_TRUE(parser.GetParameters(parameters));
    EXPECT_EQ(parameters->maxnumdecimals, 3);
    // The second item's debuglc="1" is not merged in; the field keeps its default of -1.
    EXPECT_EQ(parameters->debuglc, -1);
    // An absent userfloat1 reads as the largest double, not as zero.
    EXPECT_EQ(parameters->userfloat1, std::numeric_limits<double>::max());
}

TEST(XmlReaderSections, OrientationsOutsideOneToSixAreDropped) {
    TOXMLParser parser;
    parser.Parse(R"(<r><orientations>
        <orientation orientationnum="0"/><orientation orientationnum="1"/><orientation orientationnum="6"/>
        <orientation orientationnum="7"/><orientation/><orientation orientationnum="-1"/>
      </orientations></r>)",
                 2504);
    std::optional<TXMLOwnedList<TXMLOrientation>> orientations;
    ASSERT_TRUE(parser.GetOrientations(orientations));
    // Of six items, 0, 7, -1 and the one without a number are dropped, which leaves 1 and 6.
    ASSERT_EQ(orientations->size(), 2u);
    EXPECT_EQ((*orientations)[0]->orientationnum, 1);
    EXPECT_EQ((*orientations)[1]->orientationnum, 6);
    EXPECT_EQ((*orientations)[1]->maxsupportedweight, 9999999);

    // A section whose every item is dropped is still a section.
    parser.Parse(R"(<r><orientations><orientation orientationnum="9"/></orientations></r>)", 2504);
    // Drops the two records read above, so the empty list below can only come from this call.
    orientations.reset();
    // Unlike an empty list element, which yields false, a list that has items yields true even
    // when none of them is kept.
    ASSERT_TRUE(parser.GetOrientations(orientations));
    EXPECT_TRUE(orientations->empty());
}

// Automatic numbers run over the document in the order the sections are asked for, and restart
// with every parse.
TEST(XmlReaderSections, AutomaticNumbers) {
    // Covers the ways to lack a number: absent, -1 and not numeric. Product lines accept their own
    // number from either autoid or auto.
    const std::string job = R"(<r>
        <pdrawboxes><pdrawbox/><pdrawbox auto="-1"/><pdrawbox auto="x"/><pdrawbox auto="9"/></pdrawboxes>
        <productstoload><producttoload/><producttoload autoid="5"/><producttoload auto="6"/><producttoload/></productstoload>
      </r>)";
    TOXMLParser parser;
    parser.Parse(job, 2504);
    std::optional<TXMLOwnedList<TXMLPDraw>> pdraws;
    ASSERT_TRUE(parser.GetPDraws(pdraws));
    EXPECT_EQ((*pdraws)[0]->auto_, 2504);
    EXPECT_EQ((*pdraws)[1]->auto_, 2505);
    EXPECT_EQ((*pdraws)[2]->auto_, 2506);
    // An item's own number is kept and uses up none of the automatic ones.
    EXPECT_EQ((*pdraws)[3]->auto_, 9);
    std::optional<TXMLOwnedList<TXMLPtL>> lines;
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    // The counter is shared between sections: the boxes took 2504 to 2506, so the lines go on at
    // 2507.
    EXPECT_EQ((*lines)[0]->autoid, 2507);
    EXPECT_EQ((*lines)[1]->autoid, 5);
    EXPECT_EQ((*lines)[2]->autoid, 6);
    EXPECT_EQ((*lines)[3]->autoid, 2508);
    // Asked again, the same section numbers on.
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    // The new records replace the old list instead of being appended, so index 0 is a freshly
    // numbered line. Reading a section twice therefore gives its records different numbers.
    EXPECT_EQ((*lines)[0]->autoid, 2509);
    EXPECT_EQ((*lines)[3]->autoid, 2510);

    parser.Parse(job, 2504);
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    // The lines are asked for first this time and get the numbers the boxes had before. Code that
    // relies on these numbers must keep the order of its calls.
    EXPECT_EQ((*lines)[0]->autoid, 2504);
    // The two lines without a number of their own took 2504 and 2505.
    EXPECT_EQ(parser.NextAutoInc(), 2506);
}

TEST(XmlReaderSections, NumberLoadedOnlyWhenAskedFor) {
    TOXMLParser parser;
    parser.Parse(R"(<r><productstoload><producttoload numloaded="17"/></productstoload></r>)", 2504);
    std::optional<TXMLOwnedList<TXMLPtL>> lines;
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    // Without the flag the attribute is ignored and the field stays 0, although the text says 17.
    EXPECT_EQ((*lines)[0]->numloaded, 0);
    // The flag belongs to the call, not to the parse, so the same document can be read both ways.
    ASSERT_TRUE(parser.GetProductsToLoad(lines, true));
    EXPECT_EQ((*lines)[0]->numloaded, 17);
}

TEST(XmlReaderSections, CountingOperations) {
    TOXMLParser parser;
    parser.Parse(R"(<r>
        <loads><load/><load/></loads><stages><stage/></stages>
        <loadedcontainers><loadedcontainer/><x><loadedcontainer/></x><loadedcontainer/></loadedcontainers>
      </r>)",
                 2504);
    EXPECT_EQ(parser.GetNumLoads(), 2);
    EXPECT_EQ(parser.GetNumStages(), 1);
    // The item inside x counts too: counting goes by the same any-depth rule as reading.
    EXPECT_EQ(parser.GetNumLoadedContainers(), 3);
    // No such list means a count of zero, with no separate sign that the section is absent.
    EXPECT_EQ(parser.GetNumFixedBoxes(), 0);
    parser.Parse("<solutions><solution/></solutions>", 2504);  // the root is no list element
    EXPECT_EQ(parser.GetNumLoads(), 0);
}

// A result given back with blocks nested after each loaded container yields the blocks of the
// first container only: the first "blocks" element counts.
TEST(XmlReaderSections, NestedBlocksOfAnEarlierResult) {
    // The blocks elements are siblings of the loadedcontainer items, not their children, so
    // nothing in the tree ties a block to its container except the order.
    TOXMLParser parser;
    parser.Parse(R"(<vexlo><loadedcontainers>
        <loadedcontainer seqno="1"/><blocks><block block="1"/><block block="2"/></blocks>
        <loadedcontainer seqno="2"/><blocks><block block="3"/></blocks>
      </loadedcontainers></vexlo>)",
                 2504);
    std::optional<TXMLOwnedList<TXMLBlock>> blocks;
    ASSERT_TRUE(parser.GetBlocks(blocks));
    // Two of the three blocks: block 3 stands in the second list.
    ASSERT_EQ(blocks->size(), 2u);
    EXPECT_EQ((*blocks)[1]->block, 2);
    // Both containers count because they share one list, and the blocks between them do not end
    // it.
    EXPECT_EQ(parser.GetNumLoadedContainers(), 2);
}

}  // namespace
}  // namespace trv
