/*
 * Runs the pallet planner over a whole job held in memory and checks what it writes back. The
 * fixture fills the master data (containers, axles, zones, products) and the job's own lines of
 * trailers and goods; Run then plans them, and the tests read loaded containers, blocks, stage
 * totals and the counters on the lines. Tables and a stage must be there before Run. Tests that
 * run several cases in one job empty its lists in between, because new trailers are numbered after
 * those already loaded, while master data stays and often gets a new id per case. CreatePlanner is
 * also tested alone, for the limits and axles it derives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/pattern_if.hpp"
#include "model/job_state_fixture.hpp"

namespace trv {
namespace {

using test::TJobState;

// Defaults for a container, so that a test names only the fields it is about. minFrontPerc is a
// percentage of maxweight: 25 on 20000 gives a minimum of 5000.
struct TTrailerData {
    double depth = 13.6;
    double width = 2.45;
    double height = 2.7;
    double maxweight = 24000;
    double tare = 0;
    double shipping = 0;
    double minFrontPerc = 0;
};

// Defaults for a pallet. The carrying capacity is so high that stacking is limited by height and
// position weight unless a test lowers it.
struct TProductData {
    double length = 1.2;
    double width = 0.8;
    double height = 1.0;
    double weight = 500;
    double cost = 0;
    int32_t numitems = 1;
    double msw = 9999999.0;
};

// A job in memory with "D&Q" set and one first stage.
struct TPatternJob : ::testing::Test {
    TJobState js{"D&Q"};

    void SetUp() override { js.vd.StageList.push_back(std::make_unique<TXMLStage>()); }

    void Trailer(const std::string& id, const TTrailerData& t = {}) {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = id;
        c->depth = t.depth;
        c->width = t.width;
        c->height = t.height;
        // The volume is a field of its own and has to be filled in to match the sizes; the
        // expected volume utilization is worked out from the same product.
        c->volume = t.depth * t.width * t.height;
        c->maxweight = t.maxweight;
        c->tareweight = t.tare;
        c->shippingcost = t.shipping;
        c->minfrontaxleweightperc = t.minFrontPerc;
        js.lh->addContainer(std::move(c));
    }
    // Axles may be added in any order along the trailer. Several tests add the front one first on
    // purpose, to see which one is taken as the rear.
    void Axle(const std::string& container, double at, double maxweight) {
        auto a = std::make_unique<TXMLAxle>();
        a->containerid = container;
        a->depthcrd = at;
        a->maxweight = maxweight;
        js.lh->addAxle(std::move(a));
    }
    // One zone over the whole floor, so its height and weight limit hold for every place in the
    // trailer.
    void Zone(const std::string& container, double height, double weightlimit) {
        auto z = std::make_unique<TXMLZone>();
        z->containerid = container;
        z->sequence = 1;
        z->depth = 13.6;
        z->width = 2.45;
        z->height = height;
        z->weightlimit = weightlimit;
        js.lh->addZone(std::move(z));
    }
    void Pallet(const std::string& id, const TProductData& p = {}) {
        auto r = std::make_unique<TXMLProduct>();
        r->productid = id;
        r->length = p.length;
        r->width = p.width;
        r->height = p.height;
        r->weight = p.weight;
        r->cost = p.cost;
        r->numitems = p.numitems;
        r->maxsupportedweight = p.msw;
        js.lh->addProduct(std::move(r));
    }
    // The containernum is how many trailers the line allows, and sequence decides its turn. Tests
    // hold the returned reference across later calls and across Run, which relies on the list
    // keeping its lines behind pointers.
    TXMLCtL& Ctl(const std::string& container, int32_t containernum, int32_t sequence) {
        TXMLCtL& c = js.ContainerLine(1, container, sequence);
        c.containernum = containernum;
        return c;
    }
    TXMLPtL& Line(int32_t autoid, const std::string& product, int32_t quantity) {
        TXMLPtL& l = js.Line(1, autoid, product, quantity);
        l.ponumber = "PO" + std::to_string(autoid);
        return l;
    }
    void FixedBox(const std::string& product, int32_t containerseqno, double back) {
        auto b = std::make_unique<TXMLFixedBox>();
        b->productid = product;
        b->containerseqno = containerseqno;
        b->depthcrd = back;
        b->depth = 1.2;
        b->width = 0.8;
        b->height = 1.0;
        // Boxes are keyed by product, so a second call for the same product replaces its box.
        js.vd.fixedBoxList[product] = std::move(b);
    }
    // A new interface object is made for each run, so whatever carries over from one run to the
    // next does so through the job data.
    void Run() { TPatternIF(js.vd).PlacePallets(); }

    // The pointers belong to the job's list and are good only until that list is cleared or
    // shrunk.
    std::vector<const TXMLBlock*> BlocksOf(int32_t seq) const {
        std::vector<const TXMLBlock*> out;
        for (const auto& b : js.vd.loadedPackagesList)
            if (b->containerseqno == seq) out.push_back(b.get());
        return out;
    }
};

TEST_F(TPatternJob, LinesOfTrailersNumberTheirLoadsInTurn) {
    // 2.4 long: six places, pallets too tall to stack.
    Trailer("T", {.depth = 2.4});
    Pallet("P", {.height = 1.5});
    Ctl("T", 2, 2);
    Ctl("T", 2, 1);
    Ctl("T", 0, 0);  // sorted first, loads nothing
    TXMLPtL& line = Line(7, "P", 30);
    Run();

    // Two lines of two trailers make four loads, numbered 1 to 4 across the lines and not from 1
    // for each.
    ASSERT_EQ(js.vd.loadedContainersList.size(), 4u);
    for (int32_t k = 0; k < 4; ++k) {
        const TXMLLoadedContainer& lc = *js.vd.loadedContainersList[static_cast<size_t>(k)];
        EXPECT_EQ(lc.seqno, k + 1);
        EXPECT_EQ(lc.numblocks, 6);
        EXPECT_EQ(lc.frequency, 1);
        // Each trailer keeps its own blocks, every one of them filled in.
        const auto blocks = BlocksOf(k + 1);
        ASSERT_EQ(blocks.size(), 6u);
        for (const TXMLBlock* b : blocks) {
            EXPECT_EQ(b->loadid, "L1");
            EXPECT_EQ(b->orderid, "PO7");
            EXPECT_EQ(b->productid, "P");
            EXPECT_DOUBLE_EQ(b->quantity, 1);
        }
    }
    // Run leaves the trailer lines in order of sequence, so the line added last, with sequence 0,
    // is now first.
    EXPECT_EQ(js.vd.containersToLoadList[0]->numused, 0);
    EXPECT_EQ(js.vd.containersToLoadList[1]->numused, 2);
    EXPECT_EQ(js.vd.containersToLoadList[2]->numused, 2);
    // Four trailers of six take 24 of the 30; the other six find no trailer and stay open on the
    // line.
    EXPECT_EQ(line.numloaded, 24);
}

// Five trailers are allowed, but the four open pallets go into one. The second line has all three
// of its pallets loaded already, so no empty trailers are made for it.
TEST_F(TPatternJob, FullyLoadedLinesEndTheTrailers) {
    Trailer("T");
    Pallet("P");
    Ctl("T", 5, 1);
    Line(1, "P", 4);
    Line(2, "P", 3).numloaded = 3;
    Run();
    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    EXPECT_EQ(js.vd.containersToLoadList[0]->numused, 1);
    EXPECT_EQ(BlocksOf(1).size(), 4u);
}

TEST_F(TPatternJob, WeightsValueAndCounts) {
    Trailer("T", {.tare = 5000, .shipping = 100});
    Pallet("P", {.cost = 10, .numitems = 3});
    Pallet("Q", {.weight = 300});
    Ctl("T", 1, 1);
    Line(1, "P", 4);
    // The cost on the line takes the place of the product's own, which is 0 here, so the two
    // pallets count 14 towards the value.
    Line(2, "Q", 2).overridecost = 7;
    Run();

    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    const TXMLLoadedContainer& lc = *js.vd.loadedContainersList[0];
    // Four of 500 and two of 300 make 2600. The tare belongs only in the total; utilization and
    // the stage figures below go by the goods.
    EXPECT_DOUBLE_EQ(lc.loadedweight, 2600);  // the goods
    EXPECT_DOUBLE_EQ(lc.totalweight, 7600);   // the tare once
    EXPECT_EQ(lc.numunits, 6);
    // Items are counted through the product: four pallets of three and two of one make 14, while
    // units count the pallets, 6.
    EXPECT_EQ(lc.loadeditems, 14);
    EXPECT_DOUBLE_EQ(lc.loadedvalue, 100 + 4 * 10 + 2 * 7);
    EXPECT_EQ(lc.numproducts, 2);
    EXPECT_EQ(lc.numblocks, 6);
    EXPECT_NEAR(lc.weightutilization, 2600.0 / 24000 * 100, 1e-9);
    EXPECT_NEAR(lc.volumeutilization, 6 * 0.96 / (13.6 * 2.45 * 2.7) * 100, 1e-9);
    EXPECT_GT(lc.footprint, 0);
    const TXMLStage& stage = *js.vd.StageList[0];
    EXPECT_DOUBLE_EQ(stage.totalweight, 2600);
    EXPECT_EQ(stage.loadedunits, 6);
    EXPECT_NEAR(stage.totalvolume, 6 * 0.96, 1e-9);
}

TEST_F(TPatternJob, PlannerFromZoneAndContainer) {
    struct TCase {
        const char* what;
        double zoneHeight;  // 0: no zone
        double weightLimit;
        double positionMax;
        double backHeight;
    };
    // Without a zone the position limit is 1200 and the back is as high as the container. A zone
    // sets both, with its height held between 1.0 and the container's 2.7: 0.4 becomes 1.0 and 3.5
    // becomes 2.7.
    for (const TCase c : {TCase{"no zone", 0, 0, 1200.0, 2.7}, TCase{"low zone", 0.4, 900, 900, 1.0},
                          TCase{"zone", 2.0, 800, 800, 2.0}, TCase{"zone above the roof", 3.5, 800, 800, 2.7}}) {
        SCOPED_TRACE(c.what);
        // Containers pile up in the tables from case to case, so each case uses its own id to find
        // its own data.
        const std::string id = std::string("T") + c.what;
        Trailer(id, {.maxweight = 20000, .tare = 7000, .minFrontPerc = 25});
        if (c.zoneHeight > 0) Zone(id, c.zoneHeight, c.weightLimit);
        TXMLCtL line;
        line.containerid = id;
        const auto opt = TPatternIF(js.vd).CreatePlanner(line);
        ASSERT_TRUE(opt);
        EXPECT_DOUBLE_EQ(opt->positionMaxweight, c.positionMax);
        EXPECT_DOUBLE_EQ(opt->heightAtBack, c.backHeight);
        EXPECT_DOUBLE_EQ(opt->fullLength, 13.6);
        // The cap is the container's full maximum with the tare kept apart. The front minimum is
        // likewise 25 percent of 20000, not of the 13000 that would remain after the tare.
        EXPECT_DOUBLE_EQ(opt->weightCap, 20000);
        EXPECT_DOUBLE_EQ(opt->tareWeight, 7000);
        EXPECT_DOUBLE_EQ(opt->minFrontWeight, 5000);
    }
}

TEST_F(TPatternJob, PlannerAxlesByFeatureCode) {
    // On T the front axle is added first, so a rear at 2.0 shows that the planner orders the pair
    // itself.
    Trailer("T", {.maxweight = 20000, .minFrontPerc = 25});
    Axle("T", 10.0, 8000);
    Axle("T", 2.0, 7000);
    Trailer("T3");
    Axle("T3", 1.0, 8000);
    Axle("T3", 5.0, 8000);
    Axle("T3", 9.0, 8000);
    struct TCase {
        const char* codes;
        const char* container;
        double rear;
        double rearMax;
        double front;
        double frontMax;
        double minFront;
    };
    // Only the plain code with exactly two axles uses the stored ones. Otherwise the axles stand
    // at a tenth and nine tenths of the length, 1.36 and 12.24 on 13.6, with limits that don't
    // bind. The newer code wins when both are set, and it also drops the front minimum of T; T3
    // has none of its own.
    for (const TCase c : {TCase{"D&Q", "T", 2.0, 7000, 10.0, 8000, 5000},
                          TCase{"D&QNEW", "T", 1.36, 9999999, 12.24, 9999999, 0},
                          TCase{"D&Q D&QNEW", "T", 1.36, 9999999, 12.24, 9999999, 0},
                          TCase{"D&Q", "T3", 1.36, 9999999, 12.24, 9999999, 0}}) {
        SCOPED_TRACE(std::string(c.codes) + " " + c.container);
        js.store->SetFeatureCode(c.codes);
        TXMLCtL line;
        line.containerid = c.container;
        const auto opt = TPatternIF(js.vd).CreatePlanner(line);
        ASSERT_TRUE(opt);
        EXPECT_NEAR(opt->rearaxle.depthcrd, c.rear, 1e-9);
        EXPECT_DOUBLE_EQ(opt->rearaxle.maxweight, c.rearMax);
        EXPECT_NEAR(opt->frontaxle.depthcrd, c.front, 1e-9);
        EXPECT_DOUBLE_EQ(opt->frontaxle.maxweight, c.frontMax);
        EXPECT_DOUBLE_EQ(opt->minFrontWeight, c.minFront);
    }
}

// The axle shares follow each pallet's own place and weight: four pallets of one line lie in
// two crosswise rows.
TEST_F(TPatternJob, AxleSharesByFeatureCode) {
    Trailer("T", {.tare = 2000});
    Axle("T", 12.0, 20000);
    Axle("T", 1.0, 10000);
    Pallet("P");
    TRecordRef<TXMLAxle> a0;
    TRecordRef<TXMLAxle> a1;
    // The expected shares below depend on how the axles are stored, so that order is pinned down
    // first. If it changed, the test would stop here and not fail on the figures.
    ASSERT_TRUE(js.lh->ExtractAxleLimit("T", 0, a0));
    ASSERT_TRUE(js.lh->ExtractAxleLimit("T", 1, a1));
    ASSERT_GT(a0->depthcrd, a1->depthcrd);  // stored front first
    for (const char* codes : {"D&Q", "D&QNEW", "D&Q D&QNEW"}) {
        SCOPED_TRACE(codes);
        js.store->SetFeatureCode(codes);
        // The job's lists are emptied for each code, so the load is planned anew and gets number 1
        // again, which BlocksOf(1) counts on.
        js.vd.loadedContainersList.clear();
        js.vd.loadedPackagesList.clear();
        js.vd.containersToLoadList.clear();
        js.vd.productsToLoadList.clear();
        Ctl("T", 1, 1);
        Line(1, "P", 4);
        Run();
        ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
        const TXMLLoadedContainer& lc = *js.vd.loadedContainersList[0];

        double moment = 0;
        std::vector<double> places;
        for (const TXMLBlock* b : BlocksOf(1)) {
            // Each block acts at its middle, half a length ahead of its back edge. Taking the
            // length from the block covers pallets that were turned.
            moment += (b->depthcoord + b->length / 2) * 500;
            places.push_back(b->depthcoord);
        }
        ASSERT_EQ(places.size(), 4u);
        // Blocks all at one depth would let a rule that used a single place for the whole line
        // pass unnoticed.
        EXPECT_NE(*std::min_element(places.begin(), places.end()), *std::max_element(places.begin(), places.end()));
        const bool newRules = std::string(codes).find("NEW") != std::string::npos;
        // The new rules take the limits as stored; the others put the rear first.
        const TXMLAxle* rear = a0.get();
        const TXMLAxle* front = a1.get();
        if (!newRules && rear->depthcrd > front->depthcrd) std::swap(rear, front);
        // Four pallets of 500 and the tare of 2000. The tare counts in the weight but adds nothing
        // to the moment, so x is the goods' moment spread over 4000.
        const double w = 4000;
        const double x = moment / w;
        const double r = rear->depthcrd;
        const double f = front->depthcrd;
        // The formula holds whichever axle comes first, since both differences change sign
        // together. With x at 2, the axle at 12 bears (2 - 1) / 11 of the load, and with the pair
        // swapped (1 - 2) / (1 - 12) gives the same. Each share is a percentage of that axle's own
        // limit.
        EXPECT_NEAR(lc.axle1weightperc, w * (f - x) / (f - r) * 100 / rear->maxweight, 1e-9);
        EXPECT_NEAR(lc.axle2weightperc, w * (x - r) / (f - r) * 100 / front->maxweight, 1e-9);
    }
}

TEST_F(TPatternJob, FixedBoxesGoToTheirOwnTrailer) {
    Trailer("T");
    Pallet("A");
    Pallet("B");
    Pallet("C");
    Ctl("T", 3, 1);
    Line(1, "A", 1);
    TXMLPtL& b = Line(2, "B", 1);
    TXMLPtL& c = Line(3, "C", 1);
    FixedBox("A", 1, 0.0);
    // B is tied to the second trailer, so it must not be taken into the first although there is
    // room beside A.
    FixedBox("B", 2, 4.8);
    Run();

    // The third trailer is not used: the only pallet left is C, which has no fixed box.
    ASSERT_EQ(js.vd.loadedContainersList.size(), 2u);
    const auto first = BlocksOf(1);
    const auto second = BlocksOf(2);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]->productid, "A");
    EXPECT_EQ(second[0]->productid, "B");
    EXPECT_DOUBLE_EQ(second[0]->depthcoord, 4.8);
    EXPECT_EQ(b.numloaded, 1);
    EXPECT_EQ(c.numloaded, 0);  // no fixed box: never laid among fixed ones
}

TEST_F(TPatternJob, OverridesAboveTheFloorOnly) {
    struct TCase {
        double value;
        size_t blocks;  // 400 each on 1000: two; a negligible override: three
        double height;
    };
    // An override counts only when it is greater than 0.0001. At exactly that value the product's
    // 400 and 1.0 still hold, and a third pallet would bring 1200 onto a limit of 1000. Just above
    // it the line's own figures apply, and all three weigh next to nothing.
    for (const TCase c : {TCase{0.0001, 2, 1.0}, TCase{0.00011, 3, 0.00011}}) {
        SCOPED_TRACE(c.value);
        js.vd.loadedContainersList.clear();
        js.vd.loadedPackagesList.clear();
        js.vd.containersToLoadList.clear();
        js.vd.productsToLoadList.clear();
        const std::string id = "T" + std::to_string(c.blocks);
        Trailer(id, {.maxweight = 1000});
        Pallet("P", {.weight = 400});
        Ctl(id, 1, 1);
        TXMLPtL& line = Line(1, "P", 3);
        line.overrideheight = c.value;
        line.overrideweight = c.value;
        Run();
        const auto blocks = BlocksOf(1);
        ASSERT_EQ(blocks.size(), c.blocks);
        EXPECT_DOUBLE_EQ(blocks[0]->height, c.height);
    }
}

// A line whose id is not in the master data is passed over and named in the log. It must not stop
// the lines after it, and its counters stay at 0.
TEST_F(TPatternJob, UnknownContainerOrProductIsSkipped) {
    Trailer("T");
    Pallet("P");
    TXMLCtL& ghost = Ctl("GHOST", 2, 1);
    Ctl("T", 1, 2);
    TXMLPtL& lost = Line(1, "NOPE", 3);
    TXMLPtL& line = Line(2, "P", 2);
    Run();
    EXPECT_EQ(ghost.numused, 0);
    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    EXPECT_EQ(js.vd.loadedContainersList[0]->containerid, "T");
    EXPECT_EQ(lost.numloaded, 0);
    EXPECT_EQ(line.numloaded, 2);
    const std::vector<std::string> log = js.LogLines();
    // Looks for a part of a line, so the rest of the message can change without breaking the test.
    auto has = [&](const std::string& part) {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("container GHOST"));
    EXPECT_TRUE(has("product NOPE"));
}

TEST_F(TPatternJob, DegenerateMasterDataGivesFiniteFigures) {
    struct TCase {
        const char* what;
        const char* codes;
        TTrailerData trailer;
        double weight;
        std::vector<double> axles;
        double axleLimit;
    };
    // Each case puts a zero where a figure is divided: total weight, container maximum, axle limit
    // or axle position. The pallets still have to be loaded, and no figure may come out infinite
    // or as not a number.
    const std::vector<TCase> cases = {
        {"weightless goods, container and tare", "D&Q", {.maxweight = 0}, 0, {}, 0},
        {"weightless goods between axles", "D&Q", {}, 0, {1.0, 12.0}, 1000},
        {"axle limits of nothing", "D&QNEW", {}, 500, {1.0, 12.0}, 0},
        {"an axle at the very back", "D&QNEW", {}, 500, {0.0, 12.0}, 1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        js.store->SetFeatureCode(c.codes);
        js.vd.loadedContainersList.clear();
        js.vd.loadedPackagesList.clear();
        js.vd.containersToLoadList.clear();
        js.vd.productsToLoadList.clear();
        const std::string id = std::string("T") + c.what;
        Trailer(id, c.trailer);
        for (double at : c.axles) Axle(id, at, c.axleLimit);
        Pallet("P" + id, {.weight = c.weight});
        Ctl(id, 1, 1);
        Line(1, "P" + id, 3);
        Run();
        ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
        const TXMLLoadedContainer& lc = *js.vd.loadedContainersList[0];
        for (const double v : {lc.loadedweight, lc.totalweight, lc.loadedvalue, lc.volumeutilization,
                               lc.weightutilization, lc.lengthgravitycentreperc, lc.widthgravitycentreperc,
                               lc.heightgravitycentreperc, lc.axle1weightperc, lc.axle2weightperc, lc.footprint}) {
            EXPECT_TRUE(std::isfinite(v)) << v;
        }
        if (c.weight == 0) {
            // With no weight there is no centre of gravity to work out, so the length figure
            // stands at the middle, 50 percent, and the weight-based figures at 0.
            EXPECT_DOUBLE_EQ(lc.lengthgravitycentreperc, 50);  // the recomputation's
            EXPECT_EQ(lc.axle1weightperc, 0);
            EXPECT_EQ(lc.weightutilization, 0);
        }
        EXPECT_EQ(BlocksOf(1).size(), 3u);
    }
}

TEST_F(TPatternJob, NewTrailersFollowTheJobsLoadedContainers) {
    Trailer("T");
    Pallet("P");
    // The job already holds a loaded container 1 with one block. The new one must take number 2
    // and leave that block alone.
    js.Load(1, 1, "T");
    js.Block(1, 1, 0, 99, "P");
    Ctl("T", 1, 1);
    Line(1, "P", 2);
    Run();
    ASSERT_EQ(js.vd.loadedContainersList.size(), 2u);
    EXPECT_EQ(js.vd.loadedContainersList[1]->seqno, 2);
    EXPECT_EQ(BlocksOf(1).size(), 1u);
    EXPECT_EQ(BlocksOf(2).size(), 2u);

    // A job that numbers a container with the largest number leaves none for more.
    js.vd.loadedContainersList.resize(1);
    js.vd.loadedContainersList[0]->seqno = INT32_MAX;
    js.vd.productsToLoadList[0]->numloaded = 0;
    Run();
    EXPECT_EQ(js.vd.loadedContainersList.size(), 1u);
    EXPECT_EQ(js.vd.productsToLoadList[0]->numloaded, 0);
}

// A second stage is planned with its own trailers and lines: its lines number their autoids from 1
// again, so a block must name the line of its stage, and the stage's figures are its own.
TEST_F(TPatternJob, EachStagePlansItsOwnLinesWithTheirFigures) {
    // Both stages get a line with autoid 1 but different products, so a lookup by autoid alone
    // could end at the carton of 20 instead of the pallet of 240.
    js.vd.StageList.push_back(std::make_unique<TXMLStage>());
    js.vd.StageList[1]->stage = 2;
    Trailer("T1");
    Trailer("T2");
    Pallet("CARTON", {.length = 0.6, .width = 0.4, .height = 0.5, .weight = 20});
    Pallet("L1-stage2-1", {.weight = 240});
    Ctl("T1", 1, 1);
    js.ContainerLine(2, "T2", 1).containernum = 1;
    TXMLPtL& first = Line(1, "CARTON", 3);
    TXMLPtL& second = js.Line(2, 1, "L1-stage2-1", 1);
    // The stage is given here, where Run leaves it at its default. Only lines of that stage may be
    // planned.
    TPatternIF(js.vd).PlacePallets(2);

    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    const TXMLLoadedContainer& lc = *js.vd.loadedContainersList.front();
    EXPECT_EQ(lc.containerid, "T2");
    EXPECT_EQ(lc.stage, 2);
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 1u);
    const TXMLBlock& b = *js.vd.loadedPackagesList.front();
    EXPECT_EQ(b.productid, "L1-stage2-1");
    EXPECT_EQ(b.stage, 2);
    EXPECT_DOUBLE_EQ(b.weight, 240);
    // The first stage must come out untouched: its line still open and no units in its totals.
    EXPECT_EQ(first.numloaded, 0);
    EXPECT_EQ(second.numloaded, 1);
    EXPECT_EQ(js.vd.StageList[0]->loadedunits, 0);
    EXPECT_EQ(js.vd.StageList[1]->loadedunits, 1);
    EXPECT_EQ(js.vd.StageList[1]->totalunits, 1);
}

}  // namespace
}  // namespace trv
