// The feature-code variants of the result document, one row each, checked on the attributes and
// elements the variant changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "formats/xml_writer.hpp"
#include "writer_fixture.hpp"

namespace trv {
namespace {

using testing_writer::Parsed;
using testing_writer::WriterTest;

// When several elements match, this takes the first in document order. When none matches, it gives
// a null node, on which the pugixml calls below still work and yield empty values.
pugi::xml_node Node(const pugi::xml_document& doc, const char* path) { return doc.select_node(path).node(); }

// A path that matches nothing counts as 0. An element that is left out and a list that is present
// but empty are therefore told apart by counting the list element itself and then its children.
int Count(const pugi::xml_document& doc, const char* path) {
    return static_cast<int>(doc.select_nodes(path).size());
}

// pugixml gives an empty string for an attribute that does not exist, so comparing with "" cannot
// show whether it was written; HasAttr answers that. A path without a match is reported as a
// failure, but the test goes on.
std::string Attr(const pugi::xml_document& doc, const char* path, const char* name) {
    const pugi::xml_node n = Node(doc, path);
    EXPECT_TRUE(n) << path;
    return n.attribute(name).value();
}

// The answer is false when the attribute is missing and also when no element matches the path. A
// false check says more next to one that finds the same element.
bool HasAttr(const pugi::xml_document& doc, const char* path, const char* name) {
    return static_cast<bool>(Node(doc, path).attribute(name));
}

// Names of the children of an element, in order.
std::string ChildNames(pugi::xml_node n) {
    std::string out;
    // The separator goes in front of every name but the first, so the result has no outer spaces.
    // A missing or childless element gives an empty string.
    for (pugi::xml_node c : n.children()) out += std::string(out.empty() ? "" : " ") + c.name();
    return out;
}

// One row of the table: the codes to switch on, a change to the standard job before the build, and
// the checks after it.
struct TVariantCase {
    const char* name;
    const char* features;
    // May be null when the standard job serves as it is; the loop tests for that before calling.
    std::function<void(TVolatileData&)> setup;
    // Receives the job as the build left it besides the parsed document, because the writer also
    // changes the job, for example by lowering line quantities.
    std::function<void(const pugi::xml_document&, const TVolatileData&)> check;
};

class WriterVariants : public WriterTest {};

TEST_F(WriterVariants, EachFeatureCodeChangesItsPart) {
    // The rows build on the job from FillJob. Their expected values rest on a line P1 of quantity
    // 10, one container and two blocks that together take 5, so a change to that job shifts
    // numbers throughout the table.
    const TVariantCase cases[] = {
        {"plain", "", nullptr,
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_EQ(ChildNames(Node(d, "/vexlo")),
                       "systeminformation loads stages loadedcontainers blocks unloadedproducts");
         }},
        {"noblocks still lowers", "noblocks", nullptr,
         [](const pugi::xml_document& d, const TVolatileData& v) {
             // Leaving out the block elements must not skip the subtraction: 10 - 5 leaves 5, both
             // in the document and in the line itself.
             EXPECT_EQ(Count(d, "//blocks"), 0);
             EXPECT_EQ(Count(d, "//block"), 0);
             EXPECT_EQ(Attr(d, "//unloadedproduct", "quantity"), "5");
             EXPECT_EQ(v.productsToLoadList[0]->quantity, 5);
         }},
        {"EmbeddedBlocks nests after each container", "EmbeddedBlocks",
         [](TVolatileData& v) {
             // The second container needs a block of its own, here quantity 1 in container 2, to
             // show that blocks are split by container and not all put after the first one.
             v.loadedContainersList.push_back(WriterTest::Loaded(2));
             v.loadedPackagesList.push_back(WriterTest::Block("P1", 1, 1, 2, 1));
         },
         [](const pugi::xml_document& d, const TVolatileData& v) {
             // The blocks element follows its container as a sibling and is not placed inside it,
             // which is why the names alternate.
             EXPECT_EQ(ChildNames(Node(d, "/vexlo/loadedcontainers")), "loadedcontainer blocks loadedcontainer blocks");
             EXPECT_EQ(Count(d, "/vexlo/loadedcontainers/blocks[1]/block"), 2);
             EXPECT_EQ(Count(d, "/vexlo/loadedcontainers/blocks[2]/block"), 1);
             EXPECT_EQ(Attr(d, "/vexlo/loadedcontainers/blocks[2]/block", "containerseqno"), "2");
             // The top-level list stays, empty.
             EXPECT_EQ(Count(d, "/vexlo/blocks"), 1);
             EXPECT_EQ(Count(d, "/vexlo/blocks/block"), 0);
             // The two standard blocks take 5 and the added one takes 1, so 10 - 6 leaves 4.
             // Nesting the blocks must neither skip nor repeat the lowering.
             EXPECT_EQ(v.productsToLoadList[0]->quantity, 4);
         }},
        {"manifest groups by runs of containers", "manifest",
         [](TVolatileData& v) {
             v.loadedContainersList.push_back(WriterTest::Loaded(2));
             // The standard blocks are dropped so that the rows below come from these five blocks
             // alone.
             v.loadedPackagesList.clear();
             v.loadedPackagesList.push_back(WriterTest::Block("P1", 1, 3, 1));
             v.loadedPackagesList.push_back(WriterTest::Block("P2", 0, 2.5, 1));
             // This block joins the P1 row before it although P2 lies between them, because both
             // are in the same run of container 1: 3 + 1 = 4.
             v.loadedPackagesList.push_back(WriterTest::Block("p1", 0, 1, 1));
             v.loadedPackagesList.push_back(WriterTest::Block("P1", 1, 4, 2));
             // Container 2 has ended the first run, so this block starts a new row for container 1
             // instead of raising the earlier 4 to 5.
             v.loadedPackagesList.push_back(WriterTest::Block("P1", 1, 1, 1));
         },
         [](const pugi::xml_document& d, const TVolatileData&) {
             std::string rows;
             // Each row is turned into "container:product=quantity" with a space after it, so one
             // comparison covers order, grouping and totals. The expected text ends in a space for
             // the same reason.
             for (pugi::xml_node m : Node(d, "/vexlo/manifests").children())
                 rows += std::string(m.attribute("containerseqno").value()) + ":" + m.attribute("productid").value() +
                         "=" + m.attribute("quantity").value() + " ";
             // Ids differing in case share the first spelling; 2.5 rounds to 2.
             EXPECT_EQ(rows, "1:P1=4 1:P2=2 2:P1=4 1:P1=1 ");
             EXPECT_EQ(Attr(d, "/vexlo/manifests/manifest", "id"), "P1");
             EXPECT_EQ(Attr(d, "/vexlo/manifests/manifest", "loadid"), "L1");
         }},
        {"MORQUELL", "MORQUELL", nullptr,
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_EQ(Count(d, "/vexlo/stages"), 0);
             // The block number moves to another attribute name. Checking that the usual name is
             // gone as well rules out that both are written.
             EXPECT_EQ(Attr(d, "//block", "blockseq"), "1");
             EXPECT_FALSE(HasAttr(d, "//block", "block"));
             EXPECT_EQ(Attr(d, "//loadedcontainer", "divider"), "C");
             EXPECT_FALSE(HasAttr(d, "//loadedcontainer", "warningcode"));
         }},
        {"020 with nothing loaded", "020",
         [](TVolatileData& v) {
             // Both lists are emptied, so no block is left to lower the line, and the unloaded
             // quantity stays at the full 10.
             v.loadedContainersList.clear();
             v.loadedPackagesList.clear();
         },
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_EQ(Attr(d, "/vexlo/loads/load", "status"), "rejected");
             EXPECT_EQ(Count(d, "/vexlo/containerstoload/containertoload"), 1);
             EXPECT_EQ(Count(d, "/vexlo/productstoload/producttoload"), 1);
             // The input containers and products appear instead of the loaded ones; the element
             // itself is absent, not merely empty.
             EXPECT_EQ(Count(d, "/vexlo/loadedcontainers"), 0);
             EXPECT_EQ(Attr(d, "//unloadedproduct", "quantity"), "10");
         }},
        {"020 one container whose products match", "020",
         [](TVolatileData& v) { v.loadedContainersList[0]->numproducts = 10; },
         [](const pugi::xml_document& d, const TVolatileData&) {
             // 10 equals the full quantity of the standard line, so the load is not rejected.
             // Acceptance shows as a missing status attribute, not as another value.
             EXPECT_FALSE(HasAttr(d, "/vexlo/loads/load", "status"));
         }},
        {"020 one container of frequency 2", "020",
         [](TVolatileData& v) {
             v.loadedContainersList[0]->numproducts = 10;
             // The product count is the same as in the row above, so the frequency alone causes
             // the rejection: a single entry that stands for two containers does not count as one.
             v.loadedContainersList[0]->frequency = 2;
         },
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_EQ(Attr(d, "/vexlo/loads/load", "status"), "rejected");
         }},
        {"XML3 old names, never nested", "XML3 EmbeddedBlocks", nullptr,
         [](const pugi::xml_document& d, const TVolatileData& v) {
             // Here "solutions" takes the place of "loads", while the other parts keep their names
             // and order.
             EXPECT_EQ(ChildNames(Node(d, "/vexlo")),
                       "systeminformation solutions stages loadedcontainers blocks unloadedproducts");
             EXPECT_EQ(Attr(d, "/vexlo/solutions/solution", "solutionid"), "L1");
             EXPECT_EQ(Attr(d, "/vexlo/solutions/solution", "nofpackages"), "10");
             // 5 of the 10 packages are loaded, the same split that the plain names show through
             // the unloaded quantity.
             EXPECT_EQ(Attr(d, "/vexlo/solutions/solution", "nofloadedpackages"), "5");
             EXPECT_EQ(Attr(d, "//loadedcontainer", "containerseqnr"), "1");
             EXPECT_EQ(Attr(d, "//loadedcontainer", "nofblocks"), "2");
             // EmbeddedBlocks is switched on too, yet the container list holds no blocks element
             // and both blocks stay in the top-level list: the old format wins over nesting.
             EXPECT_EQ(ChildNames(Node(d, "/vexlo/loadedcontainers")), "loadedcontainer");
             EXPECT_EQ(Count(d, "/vexlo/blocks/block"), 2);
             EXPECT_EQ(Attr(d, "//block", "packageid"), "P1");
             EXPECT_EQ(Attr(d, "//block", "loadspaceindex"), "-1");
             // Old names leave the container's texts alone.
             EXPECT_EQ(v.loadedContainersList[0]->cuserstring1, "");
         }},
        {"3XML rounds block quantities", "3XML",
         [](TVolatileData& v) { v.loadedPackagesList[0]->quantity = 2.5; },
         [](const pugi::xml_document& d, const TVolatileData&) {
             // The block holds 2.5 and the document shows a whole number. The half goes down to 2
             // here, as it does in the manifest row.
             EXPECT_EQ(Attr(d, "/vexlo/blocks/block", "quantity"), "2");
         }},
        {"007", "007 002", [](TVolatileData& v) { v.loadedContainersList[0]->footprint = 37.5; },
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_FALSE(HasAttr(d, "//systeminformation", "jobid"));
             EXPECT_EQ(Attr(d, "//loadedcontainer", "casespercar"), "0");
             // The value comes from the container's footprint, set to 37.5 above, and keeps its
             // fraction.
             EXPECT_EQ(Attr(d, "//loadedcontainer", "floorspaceutilization"), "37.5");
             EXPECT_EQ(Attr(d, "//loadedcontainer", "warningcode"), "1");
             EXPECT_FALSE(HasAttr(d, "//block", "lowestheightcrdleft"));
             EXPECT_FALSE(HasAttr(d, "//producttoload", "overridelength"));
             // 002 is switched on with 007 because the producttoload elements come from it.
             // Finding this attribute also proves that the element exists, so the missing
             // overridelength is a real omission.
             EXPECT_TRUE(HasAttr(d, "//producttoload", "overrideweight"));
         }},
        {"ZOLTUP nested ponumber", "ZOLTUP EmbeddedBlocks",
         [](TVolatileData& v) {
             v.productsToLoadList[0]->puserstring6 = "PO-6";
             // A decoy: the block has an order id of its own, but ponumber must come from the
             // sixth user string of the product line.
             v.loadedPackagesList[0]->orderid = "ORDER";
         },
         [](const pugi::xml_document& d, const TVolatileData&) {
             // The predicate counts just the nested blocks that carry the line's text. Both must
             // match, including the one whose order id was set.
             EXPECT_EQ(Count(d, "/vexlo/loadedcontainers/blocks/block[@ponumber='PO-6']"), 2);
             EXPECT_EQ(Attr(d, "//loadedcontainer", "unplannedcube"), "970");
         }},
        {"002 echoes the lines", "002",
         [](TVolatileData& v) {
             // A second line with an empty product id, put in to show that the echo skips it.
             v.productsToLoadList.push_back(WriterTest::Line("", 7, 1));
             v.productsToLoadList[0]->orderid = "O1";
         },
         [](const pugi::xml_document& d, const TVolatileData&) {
             // The two echoed lists stand between the stages and the loaded containers; the rest
             // of the order is that of the plain document.
             EXPECT_EQ(ChildNames(Node(d, "/vexlo")),
                       "systeminformation loads stages containerstoload productstoload loadedcontainers blocks "
                       "unloadedproducts");
             EXPECT_EQ(Attr(d, "//containertoload", "id"), "C1");
             // A line without a product is not echoed.
             EXPECT_EQ(Count(d, "//producttoload"), 1);
             EXPECT_EQ(Attr(d, "//producttoload", "orderid"), "O1");
             EXPECT_FALSE(HasAttr(d, "//producttoload", "ponumber"));
             // The echo shows the quantity asked for, 10, although the blocks take 5 from the same
             // line. It must therefore not pick up the lowered value.
             EXPECT_EQ(Attr(d, "//producttoload", "quantity"), "10");
             EXPECT_FALSE(HasAttr(d, "//producttoload", "puserstring1"));
         }},
        {"003 fills texts from the product", "003",
         [](TVolatileData& v) { v.productsToLoadList[0]->puserstring3 = "U3"; },
         [](const pugi::xml_document& d, const TVolatileData& v) {
             EXPECT_EQ(Attr(d, "//producttoload", "descr"), "Product P1");
             EXPECT_EQ(Attr(d, "//producttoload", "ptlrgb"), "#FF0000");
             EXPECT_EQ(Attr(d, "//producttoload", "puserstring3"), "U3");
             // The text is stored in the line itself and not just written out, so whatever reads
             // the job after the build sees the filled description.
             EXPECT_EQ(v.productsToLoadList[0]->descr, "Product P1");
         }},
        {"015 shows lines outside a batch", "015",
         [](TVolatileData& v) {
             v.productsToLoadList[0]->groupindex = 4;
             auto extra = WriterTest::Line("P2", 9, 6);
             // Batch 0 puts this line outside a batch, while it shares group 4 with the first
             // line.
             extra->batch = 0;
             extra->groupindex = 4;
             v.productsToLoadList.push_back(std::move(extra));
         },
         [](const pugi::xml_document& d, const TVolatileData& v) {
             // Two standard blocks and the one the writer adds make three. The check stops the row
             // here on a mismatch, because the lines below read the last block.
             ASSERT_EQ(v.loadedPackagesList.size(), 3u);
             const TXMLBlock& added = *v.loadedPackagesList.back();
             EXPECT_EQ(added.block, -1);
             EXPECT_EQ(added.productid, "P2");
             // The added block covers the whole quantity of the line, 6, and has -1 where a real
             // block has its number.
             EXPECT_EQ(added.quantity, 6);
             EXPECT_EQ(Attr(d, "/vexlo/blocks/block[3]", "productid"), "P2");
             EXPECT_EQ(Attr(d, "/vexlo/blocks/block[3]", "block"), "-1");
             // The added block lowers its own line like any other.
             EXPECT_EQ(v.productsToLoadList[1]->quantity, 0);
         }},
        {"ACCESSORYBOX leaves out the box line", "ACCESSORYBOX",
         [](TVolatileData& v) {
             auto box = WriterTest::Line("P2", 2, 3);
             // The matching code equal to the line's own product id is what marks it as the box.
             // P1 next to it stays listed.
             box->cntnrmatchingcode = "P2";
             v.productsToLoadList.push_back(std::move(box));
         },
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_EQ(Count(d, "//unloadedproduct"), 1);
             EXPECT_EQ(Attr(d, "//unloadedproduct", "id"), "P1");
         }},
        {"FFF leaves out first-stage lines of two-stage jobs", "FFF",
         [](TVolatileData& v) {
             auto stage = std::make_unique<TXMLStage>();
             stage->stage = 2;
             // The standard job has one stage, so this second one turns it into a two-stage job.
             v.StageList.push_back(std::move(stage));
         },
         [](const pugi::xml_document& d, const TVolatileData&) {
             // The single line is left out, and the enclosing element goes with it instead of
             // staying empty.
             EXPECT_EQ(Count(d, "/vexlo/unloadedproducts"), 0);
             EXPECT_EQ(Count(d, "/vexlo/stages/stage"), 2);
             EXPECT_EQ(Attr(d, "/vexlo/loads/load", "numstages"), "2");
         }},
        {"DORVANEMFG user strings", "DORVANEMFG",
         [](TVolatileData& v) { v.loadedContainersList[0]->cuserstring2 = "CU2"; },
         [](const pugi::xml_document& d, const TVolatileData&) {
             // The first text is filled in by the writer, while the second passes through as it
             // was set on the container.
             EXPECT_EQ(Attr(d, "//loadedcontainer", "cuserstring1"), "No bay");
             EXPECT_EQ(Attr(d, "//loadedcontainer", "cuserstring2"), "CU2");
             EXPECT_TRUE(HasAttr(d, "//block", "puserstring6"));
         }},
        {"USERSTRINGS on blocks only", "USERSTRINGS",
         [](TVolatileData& v) { v.productsToLoadList[0]->puserstring1 = "A"; },
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_FALSE(HasAttr(d, "//loadedcontainer", "cuserstring1"));
             // The text is set on the product line and reaches the block from there, since the
             // blocks of this job were not touched.
             EXPECT_EQ(Attr(d, "//block", "puserstring1"), "A");
             EXPECT_EQ(Attr(d, "//block", "puserstring2"), "");
         }},
        {"empty loadid", "",
         [](TVolatileData& v) { v.Solution->loadid.clear(); },
         [](const pugi::xml_document& d, const TVolatileData&) {
             EXPECT_FALSE(HasAttr(d, "/vexlo/loads/load", "id"));
             // Presence is tested separately because Attr gives "" for a missing attribute as
             // well. With an empty load id, "id" is dropped but "loadid" stays with an empty
             // value.
             EXPECT_TRUE(HasAttr(d, "/vexlo/loads/load", "loadid"));
             EXPECT_EQ(Attr(d, "/vexlo/loads/load", "loadid"), "");
             EXPECT_FALSE(HasAttr(d, "/vexlo/stages/stage", "id"));
             EXPECT_EQ(Attr(d, "/vexlo/stages/stage", "loadid"), "");
         }},
    };
    for (const TVariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a new job, since a build lowers quantities and may add blocks or
        // texts that would spoil the numbers of the next row.
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        FillJob(*vd);
        // The change has to come after FillJob, whose lists it edits, and before Build, which
        // reads them.
        if (c.setup) c.setup(*vd);
        Features(c.features);
        const std::string text = Build();
        const pugi::xml_document doc = Parsed(text);
        c.check(doc, *vd);
    }
}

// The customer of "Brenn": each container shows the bay of the last second-stage block standing
// for it, and the result at stage 2 carries the voice-picking message.
TEST_F(WriterVariants, BrennBaysAndVoicePickTail) {
    Features("Brenn");
    auto pallet = Block("P1", 1, 1, 7, 1);
    pallet->stage = 2;
    // Moving the pointer into the list hands over ownership but does not move the block, so this
    // reference stays valid for the position lookup below.
    const TXMLBlock& palletRef = *pallet;
    vd->loadedPackagesList.push_back(std::move(pallet));

    const std::string stage1 = Build(1, "J9");
    EXPECT_EQ(stage1.find(kPartSeparator), std::string::npos);
    // The expected bay is asked from the job instead of being written out here, so the test checks
    // where the text goes and not how it is composed.
    const std::string bulk = vd->GetBulkPosition(palletRef);
    EXPECT_FALSE(bulk.empty());
    EXPECT_EQ(vd->loadedContainersList[0]->cuserstring1, bulk);
    EXPECT_EQ(vd->loadedContainersList[0]->physicalid, bulk);
    const pugi::xml_document doc1 = Parsed(stage1);
    EXPECT_EQ(Attr(doc1, "//loadedcontainer", "cuserstring1"), bulk);
    EXPECT_EQ(Attr(doc1, "//block", "puserstring1"), "");

    // A marker that the second build must leave alone: stage 1 fills the physical id, stage 2 does
    // not.
    vd->loadedContainersList[0]->physicalid = "kept";
    const std::string stage2 = Build(2, "J9");
    const size_t sep = stage2.find(kPartSeparator);
    // Without the separator the cuts below would use a meaningless position, so the test ends
    // here.
    ASSERT_NE(sep, std::string::npos);
    // The part before the separator has to be a complete document by itself; the result is not
    // needed further.
    Parsed(stage2.substr(0, sep));
    const std::string message = stage2.substr(sep + kPartSeparator.size());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(message.rfind("{\"context\":{\"messageSource\": \"Trevalo\",\"messageType\": \"routeAndLoadPlan\"", 0), 0u)
        << message;
    EXPECT_NE(message.find("\"sku\": \"P1\""), std::string::npos) << message;
    EXPECT_EQ(vd->loadedContainersList[0]->physicalid, "kept");
}

// The 002 code is added so that the line is echoed at all. Under "Brenn" the echoed description is
// the bulk position of the first block, and the second user string is filled in the line as well
// as in the document.
TEST_F(WriterVariants, BrennEchoTakesTheProductTypeAndBulkPosition) {
    Features("Brenn 002");
    vd->productsToLoadList[0]->cntnrmatchingcode = "M";
    const pugi::xml_document doc = Parsed(Build());
    EXPECT_EQ(vd->productsToLoadList[0]->puserstring2, "Bag");
    EXPECT_EQ(Attr(doc, "//producttoload", "descr"), vd->GetBulkPosition(*vd->loadedPackagesList[0]));
    EXPECT_EQ(Attr(doc, "//producttoload", "cntnrmatchingcode"), "M");
    EXPECT_EQ(Attr(doc, "//producttoload", "puserstring2"), "Bag");
}

}  // namespace
}  // namespace trv
