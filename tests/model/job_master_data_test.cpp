// A job's own master data over the shared store: what the job gives stands for it in its own view
// only, merged with the master data as a store holding both would merge them, and never reaches
// the store or another job's view.
#include <gtest/gtest.h>

#include "model/job_master_data.hpp"
#include "store_fixture.hpp"

namespace trv {
namespace {

using testing_store::Axle;
using testing_store::CombiCode;
using testing_store::Combination;
using testing_store::Container;
using testing_store::Rule;
using testing_store::StackCode;
using testing_store::Config;
using testing_store::Orientation;
using testing_store::PDraw;
using testing_store::Product;
using testing_store::StoreTest;
using testing_store::Zone;

class JobMasterDataTest : public StoreTest {
  protected:
    std::shared_ptr<IListHandler> NewJob() { return CreateJobListHandler(lh, store); }

    static std::unique_ptr<TXMLProduct> Sized(const std::string& id, double length, double weight) {
        auto r = Product(id);
        r->length = length;
        r->weight = weight;
        return r;
    }
    static double Length(IListHandler& view, const std::string& id) {
        TRecordRef<TXMLProduct> p;
        return view.extractPackage(id, p) ? p->length : -1;
    }
    static double Depth(IListHandler& view, const std::string& id) {
        TRecordRef<TXMLContainer> c;
        return view.GetContainer(id, c) ? c->depth : -1;
    }

    // Every kind of part a job can give, for product "B", container "T" and the codes of "A"..
    static void GiveEverything(IListHandler& job, double length, const std::string& codes) {
        job.addProduct(Sized("B", length, length / 10));
        job.addConfig(Config("B", 1, int32_t(length)));
        job.addOrientation(Orientation("B", 2));
        job.addPDraw(PDraw("B", 1, length));
        job.addContainer(Container("T", length * 10));
        auto s = std::make_unique<TXMLSettings>();
        s->settingsid = "JS";
        job.addContainerSettings(std::move(s));
        job.addAxle(Axle("T", length, 1000));
        job.addZone(Zone("T", 1));
        job.addlostSpace(testing_store::LostSpace("T", 1, 1, 1));
        for (double x : {0.0, 1.0, 2.0}) job.addHighPoint(testing_store::Point("T", x, length));
        job.addStackCode(StackCode(codes + "1", 1));
        job.addStackCode(StackCode(codes + "2", 2));
        job.AddStackRule(Rule(codes + "2", codes + "1"));
        EXPECT_EQ(job.addCombiCode(CombiCode(codes + "K", 1)), nullptr);
        EXPECT_EQ(job.addCombination(Combination(codes + "K", codes + "K")), nullptr);
        TXMLParameters params;
        params.userfloat1 = length;
        job.addParameters(params);
    }
};

// Two jobs give the same ids differently, side by side: each sees its own, neither reaches the
// store, and a job that gives nothing sees the store alone.
TEST_F(JobMasterDataTest, EachJobSeesItsOwnAndTheStoreNeitherJobs) {
    const auto a = NewJob(), b = NewJob();
    GiveEverything(*a, 48, "A");
    GiveEverything(*b, 23, "B");
    const auto none = NewJob();
    struct TView {
        IListHandler* view;
        double length;  // of product B; -1: unknown
        const char* codes;
    };
    for (const TView& v : {TView{a.get(), 48, "A"}, TView{b.get(), 23, "B"}, TView{none.get(), -1, ""},
                           TView{lh.get(), -1, ""}}) {
        SCOPED_TRACE(v.length);
        IListHandler& view = *v.view;
        const bool given = v.length > 0;
        const std::string codes = v.codes;
        EXPECT_EQ(Length(view, "B"), v.length);
        EXPECT_EQ(Depth(view, "T"), given ? v.length * 10 : -1);
        EXPECT_EQ(view.CountConfigs("B"), given ? 1 : 0);
        EXPECT_EQ(view.CountOrientations("B"), given ? 1 : 0);
        EXPECT_EQ(view.CountPDraws("B"), given ? 1 : 0);
        EXPECT_EQ(view.CountAxles("T"), given ? 1 : 0);
        EXPECT_EQ(view.CountZones("T"), given ? 1 : 0);
        EXPECT_EQ(view.CountLostSpaces("T"), given ? 1 : 0);
        EXPECT_EQ(view.CountHighPoints("T"), given ? 3 : 0);
        TRecordRef<TXMLSettings> settings;
        EXPECT_EQ(view.extractContainerSettings("JS", settings), given);
        EXPECT_EQ(view.CountStackCodes(), given ? 2 : 0);
        TRecordRef<TXMLStackCode> first;
        EXPECT_EQ(view.ExtractStackCodeBySeq(1, first), given);
        if (given) {
            EXPECT_EQ(first->code, codes + "1");
        }
        EXPECT_EQ(view.StackRuleExists(StackRuleKey(codes + "2", codes + "1")), given);
        EXPECT_FALSE(view.StackRuleExists(StackRuleKey(given ? (codes == "A" ? "B2" : "A2") : "A2", "A1")));
        EXPECT_EQ(view.CountCombiCodes(), given ? 1 : 0);
        EXPECT_EQ(view.isCombination(codes + "K", codes + "K"), given);
        EXPECT_EQ(view.Parameters()->userfloat1, given ? v.length : 0);
        EXPECT_EQ(view.Containers().size(), given ? 1u : 0u);
    }
}

// What a job gives joins the master data as a store holding both would hold it: products and
// their parts by key, a container part replacing the stored one whole, a container the job
// defines without the stored parts, a code of the job's first for its number.
TEST_F(JobMasterDataTest, AJobsRecordsJoinTheMasterDataAsAStoreWouldHoldThem) {
    FillMasterData();  // C1 (3 zones, a lost space, 3 + 3 points, an axle, a drawing), P1 (configs 1, 2, 3)
    auto job = NewJob();
    job->addConfig(Config("P1", 2, 12));
    job->addConfig(Config("P1", 4, 48));
    std::vector<TRecordRef<TXMLConfig>> configs;
    ASSERT_TRUE(job->getAllConfigs("P1", configs));
    ASSERT_EQ(configs.size(), 4u);
    EXPECT_EQ(configs[1]->numunits, 12);  // in the stored place
    EXPECT_EQ(configs[3]->numunits, 48);
    EXPECT_EQ(job->CountOrientations("P1"), 1);
    TRecordRef<TXMLConfig> largest;
    ASSERT_TRUE(job->extractConfig("P1", 30, false, largest));
    EXPECT_EQ(largest->numunits, 24);
    job->addProduct(Sized("P1", 77, 1));
    EXPECT_EQ(Length(*job, "P1"), 77);
    EXPECT_EQ(job->CountConfigs("P1"), 4);  // a product the job gives keeps the stored parts
    TRecordRef<TXMLProduct> byCategory;
    ASSERT_TRUE(job->GetProductByCategory("CAT", byCategory));
    EXPECT_EQ(byCategory->length, 77);

    struct TRow {
        const char* name;
        void (*give)(IListHandler&);
        int32_t axles, zones, lost, ceiling, drawings;
        double depth;  // -1: the stored record
    };
    const TRow rows[] = {
        {"axles of the stored C1", [](IListHandler& j) {
             j.addAxle(Axle("C1", 10, 1));
             j.addAxle(Axle("C1", 90, 2));
         }, 2, 3, 1, 3, 1, -1},
        {"C1 defined", [](IListHandler& j) { j.addContainer(Container("C1", 500)); }, 0, 0, 0, 0, 0, 500},
        {"C1 defined with a zone", [](IListHandler& j) {
             j.addContainer(Container("C1", 500));
             j.addZone(Zone("C1", 9));
         }, 0, 1, 0, 0, 0, 500},
        {"zones of C1, then C1 defined", [](IListHandler& j) {
             j.addZone(Zone("C1", 9));
             j.addContainer(Container("C1", 500));
         }, 0, 1, 0, 0, 0, 500},
        {"no zones for C1", [](IListHandler& j) { j.DeleteLoadSpaces("C1"); }, 1, 0, 1, 3, 1, -1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = NewJob();
        row.give(*view);
        EXPECT_EQ(view->CountAxles("C1"), row.axles);
        EXPECT_EQ(view->CountZones("C1"), row.zones);
        EXPECT_EQ(view->CountLostSpaces("C1"), row.lost);
        EXPECT_EQ(view->CountHighPoints("C1"), row.ceiling);
        EXPECT_EQ(view->CountLowPoints("C1"), row.ceiling);
        EXPECT_EQ(view->CountCDraws("C1"), row.drawings);
        TRecordRef<TXMLContainer> c, stored;
        ASSERT_TRUE(view->GetContainer("C1", c));
        ASSERT_TRUE(lh->GetContainer("C1", stored));
        EXPECT_EQ(row.depth < 0 ? c.get() == stored.get() : c->depth == row.depth, true);
        ASSERT_EQ(view->Containers().size(), 1u);
        EXPECT_EQ(view->Containers()[0].get(), c.get());
    }

    // Codes: the stored list with the job's joined; the job's code answers its number first.
    auto codes = NewJob();
    codes->addStackCode(StackCode("X", 1));
    codes->AddStackRule(Rule("X", "SC1"));
    TRecordRef<TXMLStackCode> one, stored;
    ASSERT_TRUE(codes->ExtractStackCodeBySeq(1, one));
    EXPECT_EQ(one->code, "X");
    EXPECT_TRUE(codes->ExtractStackCode("SC1", stored));
    EXPECT_EQ(codes->CountStackRules(), 2);
    EXPECT_TRUE(codes->StackRuleExists(StackRuleKey("SC1", "SC1")));
    EXPECT_EQ(lh->CountStackRules(), 1);
    ASSERT_TRUE(lh->ExtractStackCodeBySeq(1, one));
    EXPECT_EQ(one->code, "SC1");

    // The store is as the master data left it.
    EXPECT_EQ(lh->CountConfigs("P1"), 3);
    EXPECT_NE(Length(*lh, "P1"), 77);
    EXPECT_EQ(lh->CountZones("C1"), 3);
    EXPECT_EQ(lh->CountAxles("C1"), 1);
}

}  // namespace
}  // namespace trv
