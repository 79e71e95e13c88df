// The checker's own reading of jobs and results: sections found at any depth, the first list only,
// alternative attribute names, the value syntax, blocks nested after their containers.
#include <gtest/gtest.h>

#include "quality/check_documents.hpp"

namespace trv {
namespace {

TEST(CheckDocuments, JobSectionsAndValues) {
    const char* xml = R"(<job><wrap><products><group>
        <product packageid="P" length="12" width="8" onsideok="false" endupok="no" turnable="0"/></group>
      </products></wrap>
      <products><product productid="SECOND"/></products>
      <product productid="OUTSIDE"/>
      <settings><setting settingsid="S" minsupportrequired="80" maxsupportheightdiff="2"/></settings>
      <containers><container containerid="C" depth="587" width="233" height="220" irregularinfrontview="Y"/></containers>
      <ceilingheights><ceilingheight containerid="C" coord="10" height="200"/></ceilingheights>
      <floorheights><floorheight container="C" coord="5" height="3"/><floorheight container="NONE" coord="1"/></floorheights>
      <orientations><orientation productid="P" orientationnum="7" allowed="1"/>
        <orientation packageid="P" orientationnum="4" length="8" width="1" height="12" allowed="1"/></orientations>
      <productstoload>
        <producttoload productid="P" autoid="12.7" quantity="5.9" maxquantity="x" length="30"/>
        <producttoload id="P" auto="12.7" quantity="2"/>
        <producttoload productid="P" quantity="1"/>
      </productstoload></job>)";
    TCheckJob job;
    std::string error;
    ASSERT_TRUE(ReadCheckJob(xml, job, error)) << error;
    // P is found inside a group, while SECOND sits in a later list and OUTSIDE in no list, so
    // neither of them is read.
    ASSERT_EQ(job.products.size(), 1u);
    const TCheckProduct& p = job.products[0];
    EXPECT_EQ(p.productid, "P");
    EXPECT_EQ(p.length, 12);
    EXPECT_EQ(p.height, 1);  // default
    // Three ways of writing no are used here: "false", "no" and "0". The first comes under the
    // alternative name onsideok, and flatok, which is not given, is true.
    EXPECT_FALSE(p.sideupok);
    EXPECT_FALSE(p.endupok);
    EXPECT_FALSE(p.turnable);
    EXPECT_TRUE(p.flatok);
    ASSERT_EQ(p.orientations.size(), 1u);  // orientation 7 is dropped
    EXPECT_EQ(p.orientations[0].orientationnum, 4);
    EXPECT_EQ(p.orientations[0].height, 12);

    ASSERT_EQ(job.settings.size(), 1u);
    EXPECT_DOUBLE_EQ(job.settings[0].minsupportrequired, 0.8);  // a percentage read as a fraction
    EXPECT_EQ(job.settings[0].maxsupportheightdiffattop, 2);    // defaults to maxsupportheightdiff
    ASSERT_EQ(job.containers.size(), 1u);
    EXPECT_TRUE(job.containers[0].frontView);
    // The container gives no maxweight, so this is the default.
    EXPECT_EQ(job.containers[0].maxweight, 9999999);
    ASSERT_EQ(job.containers[0].ceiling.size(), 1u);
    // A floor height may name its container by "container" as well as "containerid". The one for
    // NONE matches no container and is dropped.
    ASSERT_EQ(job.containers[0].floor.size(), 1u);
    EXPECT_EQ(job.containers[0].floor[0].height, 3);

    ASSERT_EQ(job.lines.size(), 3u);
    EXPECT_EQ(job.lines[0].autoid, 12);  // cut before the "." under the main name
    // Quantities are cut, not rounded, so 5.9 becomes 5, and text that is no number becomes 0.
    EXPECT_EQ(job.lines[0].quantity, 5);
    EXPECT_EQ(job.lines[0].maxquantity, 0);
    EXPECT_EQ(job.lines[0].overridelength, 30);  // the plain name is the override's alternative
    EXPECT_EQ(job.lines[1].productid, "P");
    // Lines without a usable autoid are numbered automatically, and the numbers go up from line to
    // line: 2504 here, 2505 for the next, which has no autoid at all.
    EXPECT_EQ(job.lines[1].autoid, 2504);  // not a whole number under the alternative name
    EXPECT_EQ(job.lines[2].autoid, 2505);
}

TEST(CheckDocuments, ResultBlocksTopLevelOrNested) {
    // The units of a block come as "numunits" or "quantity", and the container number under
    // several spellings. The empty blocks element after the container list must not hide the
    // blocks nested inside that list.
    const char* nested = R"(<vexlo><loadedcontainers>
        <loadedcontainer seqno="1" containerid="C" frequency="2"/>
        <blocks><block containerseqno="1" productid="A" numunits="4"/></blocks>
        <loadedcontainer containerseqnr="2" containerid="C"/>
        <blocks><block containerseqnr="2" packageid="B" quantity="2.5" auto="7"/></blocks>
      </loadedcontainers><blocks/>
      <unloadedproducts><unloadedproduct id="A" autoid="3" quantity="9"/></unloadedproducts></vexlo>)";
    TCheckResult r;
    std::string error;
    ASSERT_TRUE(ReadCheckResult(nested, r, error)) << error;
    ASSERT_EQ(r.containers.size(), 2u);
    EXPECT_EQ(r.containers[0].frequency, 2);
    EXPECT_EQ(r.containers[1].seqno, 2);
    ASSERT_EQ(r.blocks.size(), 2u);
    EXPECT_EQ(r.blocks[0].quantity, 4);
    // The block names no orientation, so it gets the first.
    EXPECT_EQ(r.blocks[0].orientationindex, 1);
    EXPECT_EQ(r.blocks[1].containerseqno, 2);
    EXPECT_EQ(r.blocks[1].productid, "B");
    EXPECT_EQ(r.blocks[1].autoid, 7);
    // Block quantities keep their fraction, unlike the quantities of a job's lines.
    EXPECT_EQ(r.blocks[1].quantity, 2.5);
    ASSERT_EQ(r.unloaded.size(), 1u);
    EXPECT_EQ(r.unloaded[0].quantity, 9);
}

// A job that names master-data ids: the master document fills in what the job does not define,
// and the job's own definitions stand.
TEST(CheckDocuments, MasterDataFillsWhatTheJobNames) {
    TCheckJob job;
    std::string error;
    ASSERT_TRUE(ReadCheckJob(R"(<vexlo><products><product productid="P1" length="7"/></products>
        <productstoload><producttoload autoid="1" productid="P1" quantity="1"/>
        <producttoload autoid="2" productid="P2" quantity="1"/></productstoload></vexlo>)",
                             job, error));
    // The job must be read first, since the master data is added to the same object and gives way
    // to what is already there. P1 therefore keeps length 7 over the master's 99, and P2, known
    // only from a line, is added.
    ASSERT_TRUE(AddCheckMasterData(R"(<vexlo><settings><setting settingsid="S"/></settings>
        <containers><container containerid="C" settingsid="S" depth="100" width="50" height="40"/></containers>
        <products><product productid="P1" length="99"/><product productid="P2" length="3"/></products></vexlo>)",
                                   job, error))
        << error;
    // The job defines neither containers nor settings, so C and S both come from the master
    // document.
    ASSERT_EQ(job.containers.size(), 1u);
    EXPECT_EQ(job.containers[0].depth, 100);
    EXPECT_EQ(job.settings.size(), 1u);
    ASSERT_EQ(job.products.size(), 2u);
    EXPECT_EQ(job.products[0].length, 7);  // the job's own
    EXPECT_EQ(job.products[1].productid, "P2");
    // A master document that does not parse makes the call fail, even though the job itself was
    // read without error.
    EXPECT_FALSE(AddCheckMasterData("<vexlo>", job, error));
}

// A JSON job is read with the JSON documents' own names and defaults: the collection forms,
// ceiling points, axles, a lost space's length, derived product orientations, configurations and
// orientations with their JSON defaults, fixed boxes by depthcoord, lines without automatic numbers.
TEST(CheckDocuments, JsonJobsWithTheirOwnDefaults) {
    // The root may be an array holding the one document object, and a section is either an array
    // itself, as settings is, or an object with the array inside. Some numbers are written as
    // strings on purpose and must read like plain ones.
    const char* json = R"([{"vexlo":{
        "settings":[{"settingsid":"Default","minsupportrequired":"0.5","lengthcogbackmargin":40,
                     "widthcogrightmargin":"70"}],
        "containers":{"container":[{"containerid":"C","containertype":"Pallet","depth":120,"width":80,"height":"150"}]},
        "axles":{"axle":[{"containerid":"C","depthcrd":10,"maxweight":500}]},
        "ceilingheights":{"ceilingheight":[{"containerid":"C","coord":0,"height":100}]},
        "floorheights":{"floorheight":[{"container":"C","coord":60,"height":5}]},
        "lostspaces":{"lostspace":[{"containerid":"C","length":20,"width":80,"height":10}]},
        "zones":{"zone":[{"containerid":"C","sequence":999},{"containerid":"C","sequence":999}]},
        "products":{"product":[{"productid":"P","length":30,"width":20,"height":10,"orientations":15,
                                "sideupok":"FALSE","maxstack":0},{"productid":"Q"}]},
        "configs":{"config":[{"productid":"Q","topOnly":true,"numunits":4}]},
        "orientations":{"orientation":[{"productid":"Q","orientationnum":2,"length":5}]},
        "fixedboxes":{"fixedbox":[{"productid":"P","lcoord":0,"depthcoord":40,"widthcoord":7}]},
        "loads":{"load":[{"loadid":"L","numstages":2}]},
        "productstoload":{"producttoload":[{"productid":"P","quantity":"3","length":31},{"productid":"Q","quantity":1.5}]}
    }}])";
    TCheckJob job;
    std::string error;
    ASSERT_TRUE(ReadCheckJob(json, job, error)) << error;
    ASSERT_EQ(job.containers.size(), 1u);
    const TCheckContainer& c = job.containers[0];
    // The container names no settings and gets the id "Default".
    EXPECT_EQ(c.settingsid, "Default");
    EXPECT_EQ(c.type, "Pallet");
    EXPECT_EQ(c.height, 150);
    ASSERT_EQ(c.ceiling.size(), 1u);
    EXPECT_EQ(c.ceiling[0].height, 100);
    ASSERT_EQ(c.floor.size(), 1u);
    EXPECT_EQ(c.floor[0].coord, 60);
    ASSERT_EQ(c.lostSpaces.size(), 1u);
    // A lost space gives its size along the container as "length", which is held as depth.
    EXPECT_EQ(c.lostSpaces[0].depth, 20);
    ASSERT_EQ(job.axles.size(), 1u);
    EXPECT_EQ(job.axles[0].maxweight, 500);
    ASSERT_EQ(job.zones.size(), 2u);
    EXPECT_EQ(job.zones[1].sequence, 2);  // 999: its place among the container's zones
    EXPECT_DOUBLE_EQ(job.settings.at(0).minsupportrequired, 0.5);
    // Centre-of-gravity margins in per cent, held as fractions; those not given leave the axis free.
    EXPECT_DOUBLE_EQ(job.settings.at(0).cogback, 0.4);
    // The values not given sit at opposite ends of the scale, front at 1 and left at 0, so the
    // length keeps the range from 0.4 to 1 and the width from 0 to 0.7.
    EXPECT_DOUBLE_EQ(job.settings.at(0).cogfront, 1);
    EXPECT_DOUBLE_EQ(job.settings.at(0).cogleft, 0);
    EXPECT_DOUBLE_EQ(job.settings.at(0).cogright, 0.7);

    ASSERT_EQ(job.products.size(), 2u);
    const TCheckProduct& p = job.products[0];
    EXPECT_FALSE(p.sideupok);
    // A maxstack of 0 is not kept as zero. It becomes 99999, the same value as for the
    // configuration below that gives none.
    EXPECT_EQ(p.maxstack, 99999);
    // All six orientations are created and the digits only decide which are allowed. Orientation n
    // is at index n - 1, so 5 is found at index 4.
    ASSERT_EQ(p.orientations.size(), 6u);  // from "orientations": 15 allows 1 and 5
    EXPECT_TRUE(p.orientations[0].allowed);
    EXPECT_FALSE(p.orientations[1].allowed);
    EXPECT_TRUE(p.orientations[4].allowed);
    // The product is 30 x 20 x 10, so this orientation measures 30, 10 and 20, and the height is
    // the old width.
    EXPECT_EQ(p.orientations[4].height, 20);  // orientation 5: length, height, width
    const TCheckProduct& q = job.products[1];
    ASSERT_EQ(q.configs.size(), 1u);
    // The configuration has no index of its own and is numbered from 1.
    EXPECT_EQ(q.configs[0].configindex, 1);
    EXPECT_EQ(q.configs[0].length, 0);
    EXPECT_TRUE(q.configs[0].toponly);
    EXPECT_EQ(q.configs[0].maxstack, 99999);
    ASSERT_EQ(q.orientations.size(), 1u);
    EXPECT_TRUE(q.orientations[0].allowed);  // allowed unless the orientation says otherwise

    ASSERT_EQ(job.fixedBoxes.size(), 1u);
    // Both lcoord (0) and depthcoord (40) are given, and depthcoord is the one used.
    EXPECT_EQ(job.fixedBoxes[0].lcoord, 40);
    EXPECT_EQ(job.fixedBoxes[0].wcoord, 7);
    EXPECT_EQ(job.fixedBoxes[0].containerseqno, 0);
    EXPECT_EQ(job.numstages, 2);
    ASSERT_EQ(job.lines.size(), 2u);
    // A missing autoid stays at -1 here, where an XML job would have been given a number from 2504
    // up.
    EXPECT_EQ(job.lines[0].autoid, -1);
    EXPECT_EQ(job.lines[0].quantity, 3);
    EXPECT_EQ(job.lines[0].overridelength, 31);
    // The 1.5 becomes 0 and is not cut to 1, another difference from XML, where 5.9 was read as 5.
    // The "3" of the first line is a whole number in a string and is accepted.
    EXPECT_EQ(job.lines[1].quantity, 0);  // not a whole number
}

// A JSON answer: blocks top-level and embedded in their loaded container, the unloaded lines by
// "productid", the stages and the warnings.
TEST(CheckDocuments, JsonResults) {
    const char* json = R"({"vexlo":{
        "stages":{"stage":[{"stage":1,"totalunits":12,"loadedunits":10}]},
        "loadedcontainers":{"loadedcontainer":[{"seqno":1,"containerid":"C","frequency":2,
            "blocks":{"block":[{"containerseqno":1,"productid":"A","quantity":4.0,"numdeep":2}]}}]},
        "blocks":{"block":[{"containerseqno":1,"productid":"B","quantity":2,"autoid":7}]},
        "unloadedproducts":{"unloadedproduct":[{"autoid":3,"productid":"A","quantity":2}]},
        "warnings":{"warning":[{"reason":"stage 2 not planned"}]}}})";
    TCheckResult r;
    std::string error;
    ASSERT_TRUE(ReadCheckResult(json, r, error)) << error;
    ASSERT_EQ(r.containers.size(), 1u);
    EXPECT_EQ(r.containers[0].frequency, 2);
    ASSERT_EQ(r.blocks.size(), 2u);
    // Top-level blocks come first in the result even though the embedded one stands earlier in the
    // text, so B is before A.
    EXPECT_EQ(r.blocks[0].productid, "B");
    EXPECT_EQ(r.blocks[0].autoid, 7);
    EXPECT_EQ(r.blocks[1].productid, "A");
    EXPECT_EQ(r.blocks[1].numdeep, 2);
    // Written as 4.0 in the document and read as a plain 4.
    EXPECT_EQ(r.blocks[1].quantity, 4);
    ASSERT_EQ(r.unloaded.size(), 1u);
    EXPECT_EQ(r.unloaded[0].productid, "A");
    ASSERT_EQ(r.stages.size(), 1u);
    EXPECT_EQ(r.stages[0].loadedunits, 10);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "stage 2 not planned");
    EXPECT_FALSE(ReadCheckResult("{\"vexlo\":", r, error));
    TCheckJob job;
    // An array as the root is accepted only around a document object, so one that holds a bare
    // number is refused.
    EXPECT_FALSE(ReadCheckJob("[1]", job, error));
}

TEST(CheckDocuments, TextThatIsNotXmlIsRefused) {
    TCheckJob job;
    TCheckResult result;
    std::string error;
    EXPECT_FALSE(ReadCheckJob("<vexlo><products>", job, error));
    EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
    // Empty text is an error, whereas the lone root element in the next check is a valid result
    // with no blocks.
    EXPECT_FALSE(ReadCheckResult("", result, error));
    EXPECT_TRUE(ReadCheckResult("<vexlo/>", result, error));
    EXPECT_TRUE(result.blocks.empty());
}

}  // namespace
}  // namespace trv
