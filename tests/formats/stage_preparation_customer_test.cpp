// Stage preparation: the customer rules switched on by feature codes.
#include <gtest/gtest.h>

#include <string>

#include "job_parser_fixture.hpp"

namespace trv {
namespace {

using testing_job::JobParserTest;
using testing_job::Ctl;
using testing_job::JobXml;
using testing_job::Ptl;

// Checks how feature codes change what stage preparation hands to the engines: grouping keys,
// container availability, quantities, matching codes, sizes and options. The tests fill the store
// through Master or by adding records to the list handler, set Features, then call Parse and
// Prepare and read the results from run.cle. Stored records outlive a single parse, so the cases
// of one test share their master data and a later Master call adds to it. AddCustomer stores the
// customer records that the key test looks up by number.
void AddCustomer(IListHandler& lh, const std::string& number, const std::string& combine, const std::string& sku) {
    auto c = std::make_unique<TXMLBrennCustomer>();
    c->customernumber = number;
    c->combineorders = combine;
    c->singleskuperpallet = sku;
    lh.addBrennCustomer(std::move(c));
}

// The stack, master and order keys of a box, as the texts the engines group by.
TEST_F(JobParserTest, StackMasterAndOrderKeys) {
    // PM carries a different text in each field a rule may group by, so the expected key tells
    // which field was used. P1 has none of them and falls back to its product id.
    Master(R"(<m><products>
      <product productid="P1"/>
      <product productid="PM" masterid="M1" attribute1=" Stack-A " stackcode="SC9"/>
    </products></m>)");
    // The four customers differ in the order key they lead to: K1 gives its own number, K2 gives
    // COMBINEALL, K3 joins order number and product id, and K4 leaves the plain order number. ZZ
    // in the cases is deliberately not stored.
    AddCustomer(*lh, "K1", "1", "N");
    AddCustomer(*lh, "K2", "2", "N");
    AddCustomer(*lh, "K3", "0", "Y");
    AddCustomer(*lh, "K4", "0", "N");
    struct Case {
        const char* features;
        const char* product;
        const char* line;
        const char* stack;
        const char* master;
        const char* po;  // empty: no order key
        bool mixOk;
    };
    // The order key is trimmed and lower-cased under SPLITPOS (" PO-9 " becomes po-9) but keeps
    // its case under Brenn. With BrennMasterId the master key ends in the group index when the
    // line gives one, as in m1-1-3 for K2, and otherwise in the combine value, as in m1-1-2. A
    // group index of 3 also leaves the mix flag off, although the same customer without it
    // switches the flag on.
    const Case cases[] = {
        {"", "P1", "", "p1", "p1", "", false},
        {"", "PM", "", "pm", "pm0", "", false},  // product id and the boxes made before
        {"SPLITPOS", "P1", R"(ponumber=" PO-9 ")", "p1", "p1", "po-9", false},
        {"ZOLTUP", "P1", R"(site="a" deliverydate="b" route="c" shift="d" area="e" store="f")", "p1", "p1",
         "a-b-c-d-e-f", false},
        {"MORQUELL", "P1", R"(puserstring1="DoNotCombine" groupindex="4")", "p1", "p1", "4", false},
        {"MORQUELL", "P1", R"(puserstring1="x" groupindex="4")", "p1", "p1", "whatever", false},
        {"BELKANO", "PM", "", "stack-a", "pm0", "", false},
        {"MARNOVI", "P1", "", "p1", "p1", "", false},
        {"TUMRAK", "PM", "", "sc9", "pm0", "", false},
        {"DORVANEMFG", "PM", "", "pm", "pm", "", false},
        {"Brenn", "PM", R"(puserstring1="K2")", "pm", "pm-1-2", "COMBINEALL", true},
        {"Brenn", "PM", R"(puserstring1="K1")", "pm", "pm-1-k1", "K1", true},
        {"Brenn", "PM", R"(puserstring1="K3" ponumber="PO")", "pm", "pm", "POPM", false},
        {"Brenn", "PM", R"(puserstring1="ZZ" ponumber="PO")", "pm", "pm", "PO", false},
        {"Brenn", "P1", R"(puserstring1="K2")", "p1", "p1", "COMBINEALL", false},  // no master id
        {"Brenn BrennMasterId", "PM", R"(groupindex="3" puserstring1="K2")", "pm", "m1-1-3", "COMBINEALL", false},
        {"Brenn BrennMasterId", "PM", R"(puserstring1="K2")", "pm", "m1-1-2", "COMBINEALL", true},
        {"Brenn BrennMasterId", "PM", R"(puserstring1="K1")", "pm", "m1-1-k1", "K1", true},
        {"Brenn BrennMasterId", "PM", R"(puserstring1="K4" ponumber="PO" groupindex="0")", "pm", "m1-1-0-po",
         "PO", false},
        {"Brenn BrennMasterId", "PM", R"(puserstring1="ZZ")", "pm", "m1-1-0", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + c.product + " " + c.line);
        Features(c.features);
        // Rule -1 with one line starts the mix flag false, so that a customer's switch shows.
        auto run = Parse(JobXml(R"(containerselectionrule="-1")", Ctl("C1"),
                                Ptl(c.product, std::string(R"(quantity="1" )") + c.line)));
        Prepare(run);
        ASSERT_FALSE(run.cle->cleBoxes.empty());
        const TCLEBox& box = *run.cle->cleBoxes[0];
        // A box holds positions in the stage's lists, not the texts themselves. An order position
        // of -1 means no order key, so it must be ruled out before POList is indexed.
        EXPECT_EQ(run.cle->stackIdList[box.stackix], c.stack);
        EXPECT_EQ(run.cle->masterIdList[box.masteridix], c.master);
        if (*c.po == '\0') {
            EXPECT_EQ(box.PO, -1);
        } else {
            ASSERT_GE(box.PO, 0);
            EXPECT_EQ(run.cle->POList[box.PO], c.po);
        }
        EXPECT_EQ(run.cle->optInfo.sequencemixok, c.mixOk);
    }
}

TEST_F(JobParserTest, BrennSecondStageWithAndWithoutZones) {
    Master(R"(<m><containers>
      <container containerid="BIG" depth="1200" width="240" height="260"/>
      <container containerid="THIN" depth="1" width="240" height="260"/>
    </containers><products><product productid="P1"/></products></m>)");
    // The job asks for a look-ahead of 5, a value that neither pass expects back: the customer
    // rule replaces it with 0 without zones and with 999 with them.
    const std::string job = JobXml(R"(sequencemaxlookahead="5")", Ctl("BIG", R"(stage="2")") + Ctl("THIN", R"(stage="2")"),
                                   Ptl("P1", R"(quantity="1" ponumber="PO")"),
                                   R"(<stages><stage stage="1"/><stage stage="2"/></stages>)");
    for (const bool zones : {false, true}) {
        SCOPED_TRACE(zones);
        // The pass without zones must run first, because the zone stays in the store once it is
        // loaded. The containers and the product from the first Master call remain in use.
        if (zones) Master(R"(<m><zones><zone containerid="BIG" sequence="1"/></zones></m>)");
        Features("Brenn");
        auto run = Parse(job);
        ASSERT_TRUE(Prepare(run, 2));
        const TXMLOptInfo& o = run.cle->optInfo;
        EXPECT_EQ(o.featureset.Contains(ftrWallLoading), !zones);
        EXPECT_EQ(o.eachseqmustbefinished, !zones);
        EXPECT_EQ(o.maxseqlookahead, zones ? 999 : 0);
        EXPECT_EQ(run.cle->cleBoxes[0]->PO, zones ? -1 : 0);
        // A container thinner than 2 is left at the copy in the second stage.
        const TXMLContainer& thin = *(*run.cle->cleContainers)[1];
        // The thin container keeps its place in the list, so positions still follow the job; zero
        // availability is what takes it out of use.
        EXPECT_EQ(thin.containerid, "THIN");
        EXPECT_EQ(thin.numavailable, 0);
        EXPECT_EQ((*run.cle->cleContainers)[0]->numavailable, 1);
    }
}

TEST_F(JobParserTest, RobotStackOptionsOfHZV) {
    // Sequence 2 can come only from the third configuration: the product's own code S1 would give
    // 1, and the first two configurations would give 3. The third has more than one unit and its
    // code Low equals the LOW part of Dry~LOW regardless of case. The first has a single unit, and
    // the second has no matching code.
    Master(R"(<m><containers>
      <container containerid="C1" pckmatchingcode="Dry~LOW" depth="100" width="100" height="100"/>
    </containers><products>
      <product productid="R" stackcode="S1" useconfigs="Y"/>
      <product productid="P1"/>
    </products><configs>
      <config productid="R" configindex="1" numunits="1" cntnrmatchingcode="low" stackcode="S3"/>
      <config productid="R" configindex="2" numunits="6" cntnrmatchingcode="" stackcode="S3"/>
      <config productid="R" configindex="3" numunits="6" cntnrmatchingcode="Low" stackcode="S2"/>
    </configs><stackcodes>
      <stackcode seq="1" code="S1"/><stackcode seq="2" code="S2"/><stackcode seq="3" code="S3"/>
    </stackcodes></m>)");
    struct Case {
        const char* features;
        const char* robotProduct;
        const char* firstContainer;
        bool ok;
        const char* productId;
        double value;
        int seq;
    };
    // In the case with the unknown container the product id and value are still filled in although
    // preparation fails; just the stack code sequence stays at -1.
    const Case cases[] = {
        {"HZV", "R", "C1", true, "R", 12.5, 2},
        {"HZV", "P1", "C1", true, "P1", 12.5, -1},  // no stack code at all
        {"HZV", "NONE", "NOPE", true, "NONE", 12.5, -1},  // no product: the container is not looked at
        {"HZV", "R", "NOPE", false, "R", 12.5, -1},
        {"", "R", "C1", true, "", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + c.robotProduct + " " + c.firstContainer);
        Features(c.features);
        auto run = Parse(JobXml(std::string("userstring2=\"") + c.robotProduct + "\" uservalue1=\"12.5\"",
                                Ctl(c.firstContainer), Ptl("P1", R"(quantity="1")")));
        // Throws away the messages logged while parsing, so that the count below covers
        // preparation alone.
        Drain();
        EXPECT_EQ(Prepare(run), c.ok);
        const TXMLOptInfo& o = run.cle->optInfo;
        EXPECT_EQ(o.specialproductid, c.productId);
        EXPECT_EQ(o.specialvalue, c.value);
        EXPECT_EQ(o.specialstackcodeseq, c.seq);
        EXPECT_EQ(Count(Drain(), "Error in load: Unknown container: NOPE", LL_ERROR), c.ok ? 0 : 1);
        if (*c.features != '\0' && c.ok) {
            // The runtime is widened to 64 bits before the multiplication, so a large limit cannot
            // overflow a 32-bit product.
            EXPECT_EQ(o.maxoverallruntime, int64_t{store->GripperInfo()->maxOverallRuntime} * 1000);
        }
    }
}

TEST_F(JobParserTest, VoskeQuantitiesAndLtl) {
    // Limits of 1000 keep the load's totals out of the decision, so that in the cases below badLTL
    // depends on the lines alone.
    Master(R"(<m><parameters><parameter userfloat1="1000" userfloat2="1000"/></parameters><products>
      <product productid="V" attribute4="ppp1" maxnumpercontainer="99"/>
      <product productid="PL" />
    </products><configs>
      <config productid="V" configindex="1" numunits="6" passthroughonly="Y"/>
      <config productid="V" configindex="2" numunits="4" passthroughonly="Y"/>
      <config productid="V" configindex="3" numunits="2"/>
      <config productid="PL" configindex="1" numunits="3" palletized="Y"/>
    </configs></m>)");
    struct Case {
        const char* features;
        const char* product;
        int quantity;
        int boxQuantity;
        bool badLtl;
    };
    const Case cases[] = {
        {"VOSKELTL", "V", 17, 17, false},
        {"VOSKENONLTL", "V", 17, 1, false},  // 17 mod 6 = 5, 5 mod 4 = 1: the rest outside full configurations
        {"VOSKENONLTL", "PL", 2, 2, false},
        {"VOSKENONLTL", "PL", 3, 3, true},  // a full palletized configuration
        {"", "V", 17, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + c.product + " " + std::to_string(c.quantity));
        Features(c.features);
        auto run = Parse(JobXml("", Ctl("C1"), Ptl(c.product, "quantity=\"" + std::to_string(c.quantity) + "\"")));
        Prepare(run);
        ASSERT_EQ(run.cle->cleBoxes.size(), 1u);
        const TCLEBox& box = *run.cle->cleBoxes[0];
        EXPECT_EQ(box.ptl.quantity, c.boxQuantity);
        EXPECT_EQ(run.cle->badLTL, c.badLtl);
        EXPECT_EQ(run.vd->Solution->userstring2, c.badLtl ? "Using LTL for non-LTL Load" : "");
        // Either code clears the product's limit of 99 to 0; without a code it reaches the box
        // unchanged.
        EXPECT_EQ(box.maxnumpercontainer, *c.features != '\0' ? 0 : 99);
    }
    // A load above the parameters' limits counts whatever its lines.
    Master(R"(<m><parameters><parameter userfloat1="0.5" userfloat2="0.5"/></parameters></m>)");
    Features("VOSKENONLTL");
    // One unit does not fill the palletized configuration of three, so the lowered limits are the
    // sole cause of the flag here.
    auto run = Parse(JobXml("", Ctl("C1"), Ptl("PL", R"(quantity="1")")));
    Prepare(run);
    EXPECT_TRUE(run.cle->badLTL);
}

TEST_F(JobParserTest, AccessoryBoxesBecomeLinesAndCodes) {
    Master(R"(<m><containers><container containerid="C1" depth="10" width="10" height="10"/></containers></m>)");
    Features("ACCESSORYBOX");
    // The job has no product lines, so both expected lines come from the containers. AccB and ACCB
    // count as one code and the first spelling is kept. The order ignores case too: by character
    // value AccB would come before acca.
    auto run = Parse(JobXml("", Ctl("C1", R"(accessorybox="AccB")") + Ctl("C1", R"(accessorybox="acca")") +
                                     Ctl("C1", R"(accessorybox="ACCB")") + Ctl("C1"),
                            ""));
    ASSERT_TRUE(Prepare(run));
    const auto& lines = run.vd->productsToLoadList;
    ASSERT_EQ(lines.size(), 2u);  // sorted, without repeats
    EXPECT_EQ(lines[0]->productid, "acca");
    EXPECT_EQ(lines[1]->productid, "AccB");
    EXPECT_EQ(lines[1]->cntnrmatchingcode, "AccB");
    EXPECT_EQ(lines[1]->batch, 1);
    EXPECT_EQ(lines[1]->quantity, 1);
    const auto& containers = *run.cle->cleContainers;
    // The matching sets hold the list position plus one, so position 0 is member 1. The lookup
    // ignores case, and the container without an accessory box must lack the member.
    const int accb = run.cle->matchingList.IndexOfOrAdd("accb");
    EXPECT_TRUE(containers[0]->pmatching.Contains(accb + 1));
    EXPECT_TRUE(containers[2]->pmatching.Contains(accb + 1));
    EXPECT_FALSE(containers[3]->pmatching.Contains(accb + 1));
}

TEST_F(JobParserTest, LocusAndZbdMatchingAndSizes) {
    Master(R"(<m><products>
      <product productid="T1" length="18" width="10" height="10" cntnrmatchingcode="T"/>
      <product productid="T2" length="30" width="10" height="10" cntnrmatchingcode="T"/>
      <product productid="B2" length="15" width="24" height="20" cntnrmatchingcode="B"/>
    </products></m>)");
    struct Case {
        const char* features;
        const char* product;
        const char* line;
        const char* code;
        double length;
    };
    // Locus takes a tenth off the length, so 18 becomes 16.2 and 30 becomes 27, and products that
    // do not fit get the code L. ZBD prefers puserstring1 to the line's matching code. With no
    // feature, the line's X wins over the product's T and is lower-cased.
    const Case cases[] = {
        {"locus", "T1", "", "t", 16.2},  // fits: the product's own code
        {"locus", "T2", "", "L", 27},
        {"locus", "B2", "", "L", 13.5},
        {"ZBD", "T1", R"(puserstring1="Zone-7" cntnrmatchingcode="x")", "zone-7", 18},
        {"", "T1", R"(cntnrmatchingcode="X")", "x", 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + c.product);
        Features(c.features);
        auto run = Parse(JobXml("", "", Ptl(c.product, std::string(R"(quantity="1" )") + c.line)));
        ASSERT_TRUE(Prepare(run));
        const TCLEBox& box = *run.cle->cleBoxes[0];
        ASSERT_EQ(run.cle->matchingList.Count(), 1);
        EXPECT_EQ(run.cle->matchingList[0], c.code);
        EXPECT_TRUE(box.cmatching.Contains(1));
        EXPECT_DOUBLE_EQ(box.length, c.length);
    }
}

TEST_F(JobParserTest, KetterowKeepsTheWeightPerLength) {
    for (const auto& [id, perLength] : {std::pair{"K", 50.0}, std::pair{"Z", 0.0}}) {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = id;
        c->weightperlength = perLength;
        lh->addContainer(std::move(c));
    }
    for (const bool ketterow : {false, true}) {
        Features(ketterow ? "KETTEROW" : "");
        auto run = Parse(JobXml("", Ctl("K") + Ctl("Z"), ""));
        ASSERT_TRUE(Prepare(run));
        // 9999999 stands in where no limit applies. A stored 0 counts as no limit even with the
        // feature on, so Z gets that value in both passes.
        EXPECT_EQ((*run.cle->cleContainers)[0]->weightperlength, ketterow ? 50 : 9999999);
        EXPECT_EQ((*run.cle->cleContainers)[1]->weightperlength, 9999999);
    }
}

// The flagged product is the job's: its later boxes use it, the store and the next job do not.
TEST_F(JobParserTest, SevenWritesThePercentFlagIntoTheJobsView) {
    auto product = std::make_unique<TXMLProduct>();
    product->productid = "F";
    product->foundationheight = 0.5;  // the reader would have set the flag; this one comes without
    lh->addProduct(std::move(product));
    TRecordRef<TXMLProduct> before;
    ASSERT_TRUE(lh->extractPackage("F", before));
    Features("007");
    // The second job repeats the first with the same expectations: it would start at 300 instead
    // of 3 if the flag had leaked into the store.
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        auto run = Parse(JobXml("", "", Ptl("F", R"(quantity="3")")));
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(run.cle->cleBoxes[0]->ptl.quantity, 3);  // this box was made before the change
        TRecordRef<TXMLProduct> after;
        // Reads through the job's own list handler, where the changed copy lives; the fixture's lh
        // reads the store.
        ASSERT_TRUE(run.vd->lh->extractPackage("F", after));
        EXPECT_NE(after.get(), before.get());  // a new record; the one handed out stays as it was
        EXPECT_FALSE(before->configunitisperc);
        EXPECT_TRUE(after->configunitisperc);
        // Preparing the same run again picks up the flagged copy, so the quantity of 3 is now
        // scaled by 100.
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(run.cle->cleBoxes[0]->ptl.quantity, 300);  // later boxes use it
        TRecordRef<TXMLProduct> stored;
        ASSERT_TRUE(lh->extractPackage("F", stored));
        // Comparing addresses shows that the store still holds the very record it had before both
        // jobs, not an equal copy.
        EXPECT_EQ(stored.get(), before.get());
    }
}

}  // namespace
}  // namespace trv
