#include <gtest/gtest.h>

#include "job_state_fixture.hpp"
#include "model/volatile_data.hpp"

namespace trv {
namespace {

using test::TJobState;

// The next stage's items are the job's own products.
TRecordRef<TXMLProduct> ProductOf(TJobState& js, const std::string& id) {
    TRecordRef<TXMLProduct> p;
    js.vd.lh->extractPackage(id, p);
    return p;
}

void AddMaster(TJobState& js, const std::string& id, double outsideLength, double outsideWidth,
               const std::string& matching = {}) {
    auto c = std::make_unique<TXMLContainer>();
    c->containerid = id;
    c->outsidelength = outsideLength;
    c->outsidewidth = outsideWidth;
    c->pckmatchingcode = matching;
    js.lh->addContainer(std::move(c));
}

TXMLLoadedContainer& Pallet(TJobState& js, int32_t stage, int32_t seqno, const std::string& containerid,
                            double maxlength, double maxwidth, double maxheight) {
    TXMLLoadedContainer& lc = js.Load(stage, seqno, containerid);
    lc.maxlength = maxlength;
    lc.maxwidth = maxwidth;
    lc.maxheight = maxheight;
    return lc;
}

// Two stages: cases on pallets, pallets into a truck.
TEST(StageTransition, LoadsOfTheFirstStageBecomeSecondStageItems) {
    TJobState js;
    AddMaster(js, "EUR", 120, 80, "PAL");
    js.Product("CASE", 1, 1, "CC");
    TXMLPtL& partly = js.Line(1, 1, "CASE", 10, 8);
    partly.batch = 7;
    TXMLPtL& full = js.Line(1, 2, "CASE", 4, 4);
    full.batch = 5;
    js.Line(1, 3, "CASE", 2, 2).batch = 3;
    TXMLLoadedContainer& p1 = Pallet(js, 1, 1, "EUR", 118, 82, 150);
    p1.totalweight = 400;
    p1.loadedweight = 375;
    p1.numunits = 12;
    p1.numblocks = 3;
    p1.numproducts = 2;
    Pallet(js, 1, 2, "UNKNOWN", 100, 60, 90);
    // Two blocks side by side whose tops carry the whole pallet.
    for (const int32_t b : {0, 1}) {
        TXMLBlock& k = js.Block(1, 1, b, b + 1, "CASE");
        k.unitlength = 60;
        k.unitwidth = 82;
        k.height = 150;
        k.depthcoord = 60 * b;
    }
    js.Block(1, 2, 0, 3, "CASE");

    js.vd.CreateNextStage(1);

    EXPECT_EQ(partly.stage, 2);  // 2 units left over
    EXPECT_EQ(full.stage, 1);
    const auto a = ProductOf(js, "L1-stage2-1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, "Pallet");
    EXPECT_EQ(a->description, "Stage 2 pallet");
    EXPECT_DOUBLE_EQ(a->length, 120);  // the larger of the pallet and its load
    EXPECT_DOUBLE_EQ(a->width, 82);
    EXPECT_DOUBLE_EQ(a->height, 150);
    EXPECT_EQ(a->cntnrmatchingcode, "PAL");
    EXPECT_DOUBLE_EQ(a->weight, 400);
    EXPECT_DOUBLE_EQ(a->netweight, 375);
    EXPECT_EQ(a->numitems, 12);
    EXPECT_EQ(a->attribute1, "1232");
    EXPECT_EQ(a->attribute2, "EUR");
    EXPECT_EQ(a->maxstack, 99999);
    EXPECT_DOUBLE_EQ(a->maxsupportedweight, 999999);
    EXPECT_TRUE(a->deletewithload);
    EXPECT_NE(a->lastused, std::chrono::system_clock::time_point{});
    EXPECT_EQ(a->combinecode, "CC");
    EXPECT_TRUE(a->turnable);  // a pallet turns on the floor as any unit does
    EXPECT_FALSE(a->toponly);
    EXPECT_TRUE(a->flatok);
    EXPECT_FALSE(a->sideupok || a->endupok || a->upsidedown || a->onright || a->onfront || a->bottomonly);

    const auto b = ProductOf(js, "L1-stage2-2");
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->length, 100);  // unknown pallet: the load's own extents
    EXPECT_DOUBLE_EQ(b->width, 60);
    EXPECT_EQ(b->cntnrmatchingcode, "");

    ASSERT_EQ(js.vd.productsToLoadList.size(), 5u);
    const TXMLPtL& l1 = *js.vd.productsToLoadList[3];
    EXPECT_EQ(l1.productid, "L1-stage2-1");
    EXPECT_EQ(l1.loadid, "L1");
    EXPECT_EQ(l1.stage, 2);
    EXPECT_EQ(l1.autoid, 1);
    EXPECT_TRUE(l1.frompreviousstage);
    EXPECT_EQ(l1.quantity, 1);
    EXPECT_EQ(l1.savedquantity, 1);
    EXPECT_EQ(l1.batch, 7);  // the highest batch among the pallet's lines, the partly loaded one too
    EXPECT_DOUBLE_EQ(l1.overridelength, 120);
    EXPECT_DOUBLE_EQ(l1.overridewidth, 82);
    EXPECT_DOUBLE_EQ(l1.overrideheight, 150);
    EXPECT_DOUBLE_EQ(l1.overrideweight, 400);
    EXPECT_EQ(js.vd.productsToLoadList[4]->autoid, 2);
    EXPECT_EQ(js.vd.productsToLoadList[4]->batch, 3);
}

// Three stages: cases on pallets, pallets on a trailer deck, decks into a ship's hold.
TEST(StageTransition, LeftoversOfEveryStageReachTheNextOne) {
    TJobState js;
    js.vd.Solution->numstages = 3;
    TXMLPtL& cases = js.Line(1, 1, "CASE", 10, 8);
    cases.batch = 4;
    TXMLPtL& drums = js.Line(3, 2, "DRUM", 4, 0);  // the job's own third-stage items wait
    drums.batch = 9;
    Pallet(js, 1, 1, "EUR", 120, 80, 100);
    js.Block(1, 1, 0, 1, "CASE", 8);

    js.vd.CreateNextStage(1);
    EXPECT_EQ(cases.stage, 2);
    EXPECT_EQ(drums.stage, 3);
    ASSERT_EQ(js.vd.productsToLoadList.size(), 3u);
    TXMLPtL& pallet = *js.vd.productsToLoadList[2];
    EXPECT_EQ(pallet.stage, 2);
    EXPECT_EQ(pallet.batch, 4);

    // Stage 2 loads the pallet and one more case onto a deck; one case is still left.
    cases.numloaded = 9;
    pallet.numloaded = 1;
    Pallet(js, 2, 1, "DECK", 400, 240, 180);
    js.Block(2, 1, 0, pallet.autoid, pallet.productid, 1);

    js.vd.CreateNextStage(2);
    EXPECT_EQ(cases.stage, 3);  // the case left over by stage 2 goes on to stage 3
    EXPECT_EQ(pallet.stage, 2);
    EXPECT_EQ(drums.stage, 3);
    ASSERT_EQ(js.vd.productsToLoadList.size(), 4u);
    const TXMLPtL& deck = *js.vd.productsToLoadList[3];
    EXPECT_EQ(deck.productid, "L1-stage3-1");
    EXPECT_EQ(deck.stage, 3);
    EXPECT_EQ(deck.autoid, 1);
    EXPECT_EQ(deck.batch, 4);  // from the second stage's lines: the pallet's
    const auto deckProduct = ProductOf(js, "L1-stage3-1");
    ASSERT_TRUE(deckProduct);
    EXPECT_EQ(deckProduct->description, "Stage 3 pallet");
    // The first-stage pallet is on the deck already and becomes no item a second time.
    EXPECT_FALSE(ProductOf(js, "L1-stage3-2"));
}

// A load takes at least its container's floor and carries another on top only where its goods give
// a top to stand on; its container's next-stage stack code goes with it.
TEST(StageTransition, ALoadTakesItsContainersFloorAndCarriesOnlyOnAFullTop) {
    struct TCase {
        const char* what;
        const char* type;
        double depth, width, overhang;
        bool flexible;
        // the load's extents, and its goods: one block of n x 1 units (l x w), top at h, and a
        // second one whose top lies `lower` under it
        double maxlength, maxwidth, maxheight;
        double unitL, unitW;
        int32_t n;
        double lower;
        double step;  // the container's settings' maxsupportheightdiff
        double wantLength, wantWidth;
        bool toponly;
    };
    const TCase cases[] = {
        {"one carton on a pallet", "Pallet", 120, 80, 0, false, 40, 60, 50, 40, 60, 1, 0, 0, 120, 80, true},
        {"a full layer on a pallet", "Pallet", 120, 80, 0, false, 120, 80, 50, 60, 80, 2, 0, 0, 120, 80, false},
        {"a pallet size with its overhang", "Pallet", 130, 90, 5, false, 40, 60, 50, 40, 60, 1, 0, 0, 120, 80, true},
        {"goods beyond the deck", "Pallet", 120, 80, 0, false, 126, 80, 50, 63, 80, 2, 0, 0, 126, 80, false},
        {"half a crate", "Crate", 100, 60, 0, false, 50, 30, 40, 50, 30, 1, 0, 0, 100, 60, true},
        {"a flexible carton", "Box", 100, 60, 0, true, 50, 30, 40, 50, 30, 1, 0, 0, 50, 30, false},
        {"a second block 2 lower, no step", "Pallet", 120, 80, 0, false, 120, 80, 50, 60, 80, 2, 2, 0, 120, 80,
         true},
        {"a second block 2 lower, a step of 2", "Pallet", 120, 80, 0, false, 120, 80, 50, 60, 80, 2, 2, 2, 120, 80,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TJobState js;
        auto settings = std::make_unique<TXMLSettings>();
        settings->settingsid = "S";
        settings->maxsupportheightdiff = c.step;
        js.lh->addContainerSettings(std::move(settings));
        auto master = std::make_unique<TXMLContainer>();
        master->containerid = "P";
        master->containertype = c.type;
        master->settingsid = "S";
        master->depth = c.depth;
        master->width = c.width;
        master->outsidelength = master->outsidewidth = 0;
        master->pallet.maxlengthoverhang = master->pallet.maxwidthoverhang = c.overhang;
        master->flexiDims.flexibledims = c.flexible;
        js.lh->addContainer(std::move(master));
        Pallet(js, 1, 1, "P", c.maxlength, c.maxwidth, c.maxheight);
        TXMLBlock& top = js.Block(1, 1, 0, 1, "CASE");
        top.numdeep = c.n;
        top.unitlength = c.unitL;
        top.unitwidth = c.unitW;
        top.height = c.maxheight;
        if (c.n == 2) {
            // The second half of the layer beside it, `lower` under its top.
            top.numdeep = 1;
            TXMLBlock& other = js.Block(1, 1, 1, 1, "CASE");
            other.unitlength = c.unitL;
            other.unitwidth = c.unitW;
            other.depthcoord = c.unitL;
            other.height = c.maxheight - c.lower;
        }

        js.vd.CreateNextStage(1);

        const auto p = ProductOf(js, "L1-stage2-1");
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->length, c.wantLength);
        EXPECT_DOUBLE_EQ(p->width, c.wantWidth);
        EXPECT_DOUBLE_EQ(p->height, c.maxheight);  // the goods' top, which counts the deck
        EXPECT_EQ(p->toponly, c.toponly);
        EXPECT_TRUE(p->turnable);
    }
}

TEST(StageTransition, TheNextStageStackCodeGoesWithTheLoadOrTheAnswerSaysItCannot) {
    TJobState js;
    auto code = std::make_unique<TXMLStackCode>();
    code->seq = 1;
    code->code = "NOSTACK";
    js.lh->addStackCode(std::move(code));
    for (const char* id : {"KNOWN", "UNKNOWN"}) {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = id;
        c->nextstagestackcode = std::string(id) == "KNOWN" ? "NOSTACK" : "NOSUCH";
        js.lh->addContainer(std::move(c));
    }
    Pallet(js, 1, 1, "KNOWN", 120, 80, 100);
    Pallet(js, 1, 2, "UNKNOWN", 120, 80, 100);
    Pallet(js, 1, 3, "UNKNOWN", 120, 80, 100);

    js.vd.CreateNextStage(1);

    EXPECT_EQ(ProductOf(js, "L1-stage2-1")->stackcode, "NOSTACK");
    // Said once for the container, whatever the number of its loads.
    ASSERT_EQ(js.vd.warningList.size(), 1u);
    EXPECT_NE(js.vd.warningList[0].find("UNKNOWN"), std::string::npos);
    EXPECT_NE(js.vd.warningList[0].find("NOSUCH"), std::string::npos);
}

TEST(StageTransition, BrennPalletsAreTurnableOnlyWhenLongAndWideEnough) {
    TJobState js("BRENN");
    AddMaster(js, "75001479", 40, 48, "PAL");
    TXMLPtL& rest = js.Line(1, 1, "CASE", 10, 8);
    rest.puserstring1 = "CUST1";
    js.Line(1, 2, "CASE", 10, 10).puserstring1 = "CUST2";
    auto customer = std::make_unique<TXMLBrennCustomer>();
    customer->customernumber = "CUST2";
    customer->singleskuperpallet = "Y";
    ASSERT_TRUE(js.lh->addBrennCustomer(std::move(customer)));

    Pallet(js, 1, 1, "NONE", 48, 40, 100);
    Pallet(js, 1, 2, "NONE", 40, 48, 100);
    Pallet(js, 1, 3, "75001479", 10, 10, 100);  // measured across: 48 long, 40 wide
    js.Block(1, 1, 0, 1, "CASE");
    js.Block(1, 2, 0, 2, "CASE");

    js.vd.CreateNextStage(1);

    EXPECT_EQ(rest.stage, 1);  // Brenn keeps leftovers where they are
    struct Case {
        const char* id;
        double length;
        double width;
        bool turnable;
        int32_t maxstack;
        bool toponly;
    };
    for (const Case& c : {Case{"L1-stage2-1", 48, 40, true, 1, true}, Case{"L1-stage2-2", 40, 48, false, 2, false},
                          Case{"L1-stage2-3", 48, 40, true, 1, true}}) {
        const auto p = ProductOf(js, c.id);
        ASSERT_TRUE(p) << c.id;
        EXPECT_DOUBLE_EQ(p->length, c.length) << c.id;
        EXPECT_DOUBLE_EQ(p->width, c.width) << c.id;
        EXPECT_EQ(p->turnable, c.turnable) << c.id;
        EXPECT_EQ(p->maxstack, c.maxstack) << c.id;
        EXPECT_EQ(p->toponly, c.toponly) << c.id;
        EXPECT_EQ(p->cntnrmatchingcode, "") << c.id;
    }
}

TEST(StageTransition, FffOnlyClearsTheResult) {
    TJobState js("FFF");
    TXMLPtL& rest = js.Line(1, 1, "CASE", 10, 8);
    Pallet(js, 1, 1, "EUR", 120, 80, 100);
    js.Block(1, 1, 0, 1, "CASE");
    js.vd.CreateNextStage(1);
    EXPECT_TRUE(js.vd.loadedContainersList.empty());
    EXPECT_TRUE(js.vd.loadedPackagesList.empty());
    EXPECT_EQ(js.vd.productsToLoadList.size(), 1u);
    EXPECT_EQ(rest.stage, 1);
    EXPECT_FALSE(ProductOf(js, "L1-stage2-1"));
}

// First-stage pallets of one customer order: seqno, volume utilization, customer, order.
struct TBrennLoad {
    int32_t seqno;
    double util;
    const char* customer;
    const char* order;
    int32_t blocks = 2;
    double maxheight = 30;
};

void BrennFixture(TJobState& js, std::initializer_list<TBrennLoad> loads) {
    int32_t autoid = 0;
    for (const TBrennLoad& l : loads) {
        TXMLLoadedContainer& lc = Pallet(js, 1, l.seqno, "EUR", 120, 80, l.maxheight);
        lc.volumeutilization = l.util;
        lc.numblocks = l.blocks;
        ++autoid;
        TXMLPtL& line = js.Line(1, autoid, "CASE", 1, 1);
        line.puserstring1 = l.customer;
        line.ponumber = l.order;
        for (int32_t b = 0; b < l.blocks; ++b) js.Block(1, l.seqno, b, autoid, "CASE");
    }
}

std::vector<bool> Locks(const TJobState& js) {
    std::vector<bool> locks;
    for (const auto& lc : js.vd.loadedContainersList) locks.push_back(lc->locked);
    return locks;
}

TEST(BrennRebalance, SpreadGroupNamesItsExtremeLoads) {
    TJobState js("BRENN");
    BrennFixture(js, {{1, 20, "C", "PO1"}, {2, 45, "C", "PO1"}, {3, 80, "C", "PO1"}, {4, 35, "D", "PO1"},
                      {5, 90, "D", "PO1"}});

    EXPECT_TRUE(js.vd.BrennRebalanceRequired(false));
    EXPECT_EQ(Locks(js), (std::vector<bool>{false, false, false, false, false}));
    for (const auto& b : js.vd.loadedPackagesList) EXPECT_FALSE(b->keepinplace);
    js.LogLines();

    EXPECT_TRUE(js.vd.BrennRebalanceRequired(true));
    EXPECT_EQ(Locks(js), (std::vector<bool>{false, true, false, true, true}));
    EXPECT_EQ(js.LogLines(), (std::vector<std::string>{"Rebalance candidates for L1 are 1 and 3 (C)"}));
    // The kept loads are numbered 1, 2, 3 in list order and their blocks follow them.
    std::vector<int32_t> seqnos;
    for (const auto& lc : js.vd.loadedContainersList) seqnos.push_back(lc->seqno);
    EXPECT_EQ(seqnos, (std::vector<int32_t>{1, 1, 3, 2, 3}));
    for (const auto& b : js.vd.loadedPackagesList) {
        const bool kept = b->autoid == 2 || b->autoid == 4 || b->autoid == 5;
        EXPECT_EQ(b->keepinplace, kept) << b->autoid;
        if (kept) {
            EXPECT_EQ(b->containerseqno, b->autoid == 2 ? 1 : b->autoid - 2) << b->autoid;
        }
    }

    js.vd.GetCoreDataReady(2, false);
    ASSERT_EQ(js.vd.loadedContainersList.size(), 3u);
    EXPECT_EQ(js.vd.loadedPackagesList.size(), 6u);
}

TEST(BrennRebalance, NothingQualifies) {
    struct Case {
        const char* name;
        std::initializer_list<TBrennLoad> loads;
    };
    const Case cases[] = {
        {"spread too small", {{1, 35, "C", "A"}, {2, 90, "C", "A"}}},
        {"loads of different orders", {{1, 20, "C", "A"}, {2, 80, "C", "B"}}},
        // The tall single-block load is not counted, which leaves one load in the group.
        {"tall single block", {{1, 20, "C", "A", 1, 50}, {2, 80, "C", "A"}}},
    };
    for (const Case& c : cases) {
        TJobState js("BRENN");
        BrennFixture(js, c.loads);
        EXPECT_FALSE(js.vd.BrennRebalanceRequired(true)) << c.name;
        for (const auto& lc : js.vd.loadedContainersList) EXPECT_TRUE(lc->locked) << c.name;
        for (const auto& b : js.vd.loadedPackagesList) EXPECT_FALSE(b->keepinplace) << c.name;
    }
}

TEST(BrennRebalance, ZonedSecondStageContainerSkipsTheCheck) {
    TJobState js("BRENN");
    auto truck = std::make_unique<TXMLContainer>();
    truck->containerid = "TRUCK";
    truck->depth = 1200;
    js.lh->addContainer(std::move(truck));
    auto zone = std::make_unique<TXMLZone>();
    zone->containerid = "TRUCK";
    zone->sequence = 1;
    js.lh->addZone(std::move(zone));
    js.ContainerLine(2, "TRUCK");
    BrennFixture(js, {{1, 20, "C", "A"}, {2, 80, "C", "A"}});
    EXPECT_FALSE(js.vd.BrennRebalanceRequired(true));
    EXPECT_EQ(Locks(js), (std::vector<bool>{false, false}));
}

TEST(BrennRebalance, RenumberingKeepsEveryBlockWithItsOwnLoad) {
    // The kept loads stand out of number order: load 2 becomes 1 before load 1 becomes 2.
    TJobState js("BRENN");
    BrennFixture(js, {{2, 50, "C", "A"}, {1, 50, "C", "A"}, {3, 20, "C", "A"}, {4, 80, "C", "A"}});
    ASSERT_TRUE(js.vd.BrennRebalanceRequired(true));
    std::vector<int32_t> seqnos;
    for (const auto& lc : js.vd.loadedContainersList) seqnos.push_back(lc->seqno);
    EXPECT_EQ(seqnos, (std::vector<int32_t>{1, 2, 3, 4}));
    for (const auto& b : js.vd.loadedPackagesList) {
        // Blocks of line 1 were on load 2, now numbered 1; those of line 2 on load 1, now 2.
        if (b->autoid <= 2) {
            EXPECT_EQ(b->containerseqno, b->autoid) << b->autoid;
        }
    }
}

}  // namespace
}  // namespace trv
