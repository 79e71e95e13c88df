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
    ASSERT_EQ(job.products.size(), 1u);
    const TCheckProduct& p = job.products[0];
    EXPECT_EQ(p.productid, "P");
    EXPECT_EQ(p.length, 12);
    EXPECT_EQ(p.height, 1);  // default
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
    EXPECT_EQ(job.containers[0].maxweight, 9999999);
    ASSERT_EQ(job.containers[0].ceiling.size(), 1u);
    ASSERT_EQ(job.containers[0].floor.size(), 1u);
    EXPECT_EQ(job.containers[0].floor[0].height, 3);

    ASSERT_EQ(job.lines.size(), 3u);
    EXPECT_EQ(job.lines[0].autoid, 12);  // cut before the "." under the main name
    EXPECT_EQ(job.lines[0].quantity, 5);
    EXPECT_EQ(job.lines[0].maxquantity, 0);
    EXPECT_EQ(job.lines[0].overridelength, 30);  // the plain name is the override's alternative
    EXPECT_EQ(job.lines[1].productid, "P");
    EXPECT_EQ(job.lines[1].autoid, 2504);  // not a whole number under the alternative name
    EXPECT_EQ(job.lines[2].autoid, 2505);
}

TEST(CheckDocuments, ResultBlocksTopLevelOrNested) {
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
    EXPECT_EQ(r.blocks[0].orientationindex, 1);
    EXPECT_EQ(r.blocks[1].containerseqno, 2);
    EXPECT_EQ(r.blocks[1].productid, "B");
    EXPECT_EQ(r.blocks[1].autoid, 7);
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
    ASSERT_TRUE(AddCheckMasterData(R"(<vexlo><settings><setting settingsid="S"/></settings>
        <containers><container containerid="C" settingsid="S" depth="100" width="50" height="40"/></containers>
        <products><product productid="P1" length="99"/><product productid="P2" length="3"/></products></vexlo>)",
                                   job, error))
        << error;
    ASSERT_EQ(job.containers.size(), 1u);
    EXPECT_EQ(job.containers[0].depth, 100);
    EXPECT_EQ(job.settings.size(), 1u);
    ASSERT_EQ(job.products.size(), 2u);
    EXPECT_EQ(job.products[0].length, 7);  // the job's own
    EXPECT_EQ(job.products[1].productid, "P2");
    EXPECT_FALSE(AddCheckMasterData("<vexlo>", job, error));
}

TEST(CheckDocuments, TextThatIsNotXmlIsRefused) {
    TCheckJob job;
    TCheckResult result;
    std::string error;
    EXPECT_FALSE(ReadCheckJob("<vexlo><products>", job, error));
    EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
    EXPECT_FALSE(ReadCheckResult("", result, error));
    EXPECT_TRUE(ReadCheckResult("<vexlo/>", result, error));
    EXPECT_TRUE(result.blocks.empty());
}

}  // namespace
}  // namespace trv
