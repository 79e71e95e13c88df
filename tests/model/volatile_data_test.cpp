/*
 * Exercises the working data of one job: product lines, container lines, loaded containers and
 * placed blocks. The fixture supplies a store with its list handler, the job data and the log, and
 * its helpers append records and return references that the tests go on changing. Lookups run on
 * these lists directly, while the reset tests follow quantities as they go back from removed
 * blocks to their product lines. Later tests derive totals, loaded products and position labels
 * from the same records, and the last one reads product lines from one thread while another
 * changes them.
 */
#include "model/volatile_data.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/helpers.hpp"
#include "job_state_fixture.hpp"

namespace trv {
namespace {

using test::TJobState;

TEST(VolatileData, ProductLineLookups) {
    TJobState js;
    // The arguments are stage, auto id, product and quantity. Auto ids start at 1, while list
    // positions start at 0.
    TXMLPtL& a1 = js.Line(1, 1, "A", 5);
    TXMLPtL& b2 = js.Line(1, 2, "B", 5);
    TXMLPtL& a3 = js.Line(1, 3, "A", 5);
    a1.groupindex = 7;
    b2.groupindex = 7;
    b2.batch = 2;
    a3.groupindex = 7;
    a3.batch = 3;

    EXPECT_EQ(js.vd.getPackageToLoad(9), nullptr);
    EXPECT_EQ(js.vd.getPackageToLoad(3), &a3);
    EXPECT_EQ(js.vd.getPackageToLoad("A", 3), &a3);
    EXPECT_EQ(js.vd.getPackageToLoad("B", 3), nullptr);
    EXPECT_EQ(js.vd.getPackageToLoadByGroupIndex(7), &b2);  // a1 has no batch
    EXPECT_EQ(js.vd.getPackageToLoadByGroupIndex(8), nullptr);

    struct Case {
        const char* id;
        int32_t autoid;
        int32_t index;
    };
    // An auto id of 0 means any line, so "A" gives its first position, 0. With id 3 it gives
    // position 2, and "B" with id 1 fails because that line belongs to A.
    for (const Case& c : {Case{"A", 0, 0}, Case{"A", 3, 2}, Case{"B", 0, 1}, Case{"B", 1, -1}, Case{"Z", 0, -1}}) {
        EXPECT_EQ(js.vd.getPackageToLoadIndex(c.id, c.autoid), c.index) << c.id << " " << c.autoid;
    }

    TXMLPtL* found = nullptr;
    EXPECT_TRUE(js.vd.getPtLForBlock(2, found));
    EXPECT_EQ(found, &b2);
    // A miss sets the out-pointer to null, so the line found by the call before does not linger.
    EXPECT_FALSE(js.vd.getPtLForBlock(4, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(js.vd.isProductInLoad("B"));
    EXPECT_FALSE(js.vd.isProductInLoad("b"));
}

TEST(VolatileData, ResultLookupsAndCounts) {
    TJobState js;
    js.ContainerLine(1, "T1");
    js.ContainerLine(1, "T2");
    TXMLLoadedContainer& lc1 = js.Load(1, 1);
    TXMLLoadedContainer& lc2 = js.Load(1, 2);
    js.Load(2, 1).locked = true;
    lc2.locked = true;
    // The arguments are stage, container number, block index, product line id and product.
    js.Block(1, 1, 0, 1, "A");
    TXMLBlock& b11 = js.Block(1, 1, 1, 2, "B");
    js.Block(1, 2, 0, 3, "A");

    EXPECT_EQ(js.vd.getContainerToLoadIndex("T2"), 1);
    EXPECT_EQ(js.vd.getContainerToLoadIndex("T3"), -1);
    EXPECT_EQ(js.vd.getLoadedContainer(1), &lc1);  // the first with that number, whatever its stage
    EXPECT_EQ(js.vd.getLoadedContainer(5), nullptr);
    // The result is a position in the list, so container number 2 is found at 1.
    EXPECT_EQ(js.vd.getLoadedContainerIndexBySeqNr(2), 1);
    EXPECT_EQ(js.vd.getLoadedContainerIndexBySeqNr(5), -1);
    EXPECT_EQ(js.vd.getBlock(1, 1), &b11);
    EXPECT_EQ(js.vd.getBlock(2, 1), nullptr);
    EXPECT_EQ(js.vd.getBlockByAutoId(2), &b11);
    // Only container 1 is counted; its two blocks are A and B.
    EXPECT_EQ(js.vd.countBlocks(1), 2);
    EXPECT_EQ(js.vd.countBlocks(3), 0);
    EXPECT_EQ(js.vd.countLoadedContainers(), 3);
    // Locked loads are counted per stage: the second load in stage 1 and the single one in stage
    // 2.
    EXPECT_EQ(js.vd.GetNumLockedContainers(1), 1);
    EXPECT_EQ(js.vd.GetNumLockedContainers(2), 1);

    auto box = std::make_unique<TXMLFixedBox>();
    box->productid = "F";
    // The raw pointer is taken before the move, because the unique pointer is empty afterwards.
    TXMLFixedBox* boxPtr = box.get();
    js.vd.fixedBoxList["k"] = std::move(box);
    // The box is found by its product id, not by the map key "k" under which it is stored.
    EXPECT_EQ(js.vd.getFixedBoxByProductId("F"), boxPtr);
    EXPECT_EQ(js.vd.getFixedBoxByProductId("G"), nullptr);

    // With a container number only that container's blocks go, which leaves the one in container
    // 2. Without an argument every block goes.
    js.vd.deleteBlocks(1);
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 1u);
    EXPECT_EQ(js.vd.loadedPackagesList[0]->containerseqno, 2);
    js.vd.deleteBlocks();
    js.vd.deleteLoadedContainers();
    EXPECT_TRUE(js.vd.loadedPackagesList.empty());
    EXPECT_EQ(js.vd.countLoadedContainers(), 0);
}

TEST(VolatileData, ContainerLinesSortBySequenceKeepingTies) {
    TJobState js;
    js.ContainerLine(1, "c", 3);
    js.ContainerLine(1, "a", 1);
    js.ContainerLine(1, "b1", 2);
    js.ContainerLine(1, "b2", 2);
    // "b1" and "b2" share sequence 2 and must stay in the order in which they were added, so the
    // sort has to be stable.
    js.vd.SortCtLListBySequence();
    std::vector<std::string> order;
    for (const auto& c : js.vd.containersToLoadList) order.push_back(c->containerid);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b1", "b2", "c"}));
}

TEST(VolatileData, GripperPlansAreReleased) {
    TJobState js;
    // The plan type belongs to the block post-processing; an aliasing pointer stands in for it.
    auto owner = std::make_shared<int>(0);
    // Each entry shares the owner's count but points to nothing, so the plan type need not be
    // known here and the count alone shows whether the entries were released.
    js.vd.gripperSolutionList.push_back(std::shared_ptr<tGripperFunctions>(owner, nullptr));
    js.vd.gripperSolutionList.push_back(std::shared_ptr<tGripperFunctions>(owner, nullptr));
    // One reference is the local owner and two are in the list.
    EXPECT_EQ(owner.use_count(), 3);
    js.vd.GetGripperReady();
    EXPECT_TRUE(js.vd.gripperSolutionList.empty());
    EXPECT_EQ(owner.use_count(), 1);
}

TEST(VolatileData, CoreDataResetKeepsLockedLoadsAndMarkedBlocks) {
    TJobState js;
    // The last two arguments are the sequence and the number of containers already used.
    TXMLCtL& t1 = js.ContainerLine(1, "T1", 0, 2);
    TXMLCtL& t2 = js.ContainerLine(1, "T2", 0, 1);
    TXMLPtL& a = js.Line(1, 1, "A", 10, 7);
    js.Line(2, 2, "P", 1);  // made by the previous stage transition: goes
    TXMLLoadedContainer& kept = js.Load(1, 1, "T1");
    kept.locked = true;
    js.Load(1, 2, "T1");
    js.Load(1, 3, "T2");
    TXMLBlock& marked = js.Block(1, 1, 0, 1, "A", 3);
    marked.keepinplace = true;
    js.Block(1, 1, 1, 1, "A", 2.5);   // locked load, but no mark: goes, gives back 2
    js.Block(1, 2, 0, 1, "A", 3.5);   // gives back 4 (halves to even)
    js.Block(1, 3, 0, 99, "X", 1.0);  // no line: just freed

    // Resets the job for stage 2 but keeps locked loads. A block survives only if its load is
    // locked and it is marked to stay in place.
    js.vd.GetCoreDataReady(2, false);

    ASSERT_EQ(js.vd.loadedContainersList.size(), 1u);
    EXPECT_EQ(js.vd.loadedContainersList[0].get(), &kept);
    // Each removed load gives one container back to its line: T1 goes from 2 to 1 and T2 from 1 to
    // 0.
    EXPECT_EQ(t1.numused, 1);
    EXPECT_EQ(t2.numused, 0);
    ASSERT_EQ(js.vd.loadedPackagesList.size(), 1u);
    EXPECT_EQ(js.vd.loadedPackagesList[0].get(), &marked);
    // The two removed blocks return 2 and 4, since 2.5 and 3.5 both round to the even number.
    // Loaded falls from 7 to 1 and open quantity rises from 10 to 16; the 3 of the kept block stay
    // counted as loaded.
    EXPECT_EQ(a.numloaded, 7 - 2 - 4);
    EXPECT_EQ(a.quantity, 10 + 2 + 4);
    ASSERT_EQ(js.vd.productsToLoadList.size(), 1u);
    EXPECT_EQ(js.vd.productsToLoadList[0].get(), &a);
}

TEST(VolatileData, CoreDataResetWithLockedLoadsStartsTheJobAfresh) {
    TJobState js;
    TXMLCtL& t1 = js.ContainerLine(1, "T1", 0, 2);
    TXMLPtL& a = js.Line(1, 1, "A", 3, 7);
    a.savedquantity = 10;
    js.Line(2, 2, "P", 1);
    js.Load(1, 1).locked = true;
    js.Block(1, 1, 0, 1, "A", 3).keepinplace = true;

    // With true even locked loads and marked blocks go.
    js.vd.GetCoreDataReady(2, true);

    EXPECT_TRUE(js.vd.loadedContainersList.empty());
    EXPECT_TRUE(js.vd.loadedPackagesList.empty());
    ASSERT_EQ(js.vd.productsToLoadList.size(), 1u);
    // The quantity is taken from savedquantity and not added up: 3 plus the 3 of the removed block
    // would give only 6.
    EXPECT_EQ(a.quantity, 10);
    EXPECT_EQ(a.numloaded, 0);
    // The use count is set to zero outright; taking off the one removed load would have left 1.
    EXPECT_EQ(t1.numused, 0);
}

TEST(VolatileData, LoadCompletenessAndTotals) {
    TJobState js;
    // The numbers are the weight and the volume of one piece.
    js.Product("A", 2.0, 3.0);
    js.Product("B", 5.0, 7.0);
    js.Line(1, 1, "A", 4, 4);
    js.Line(1, 2, "B", 10, 8);
    js.Line(2, 3, "A", 0, 0);

    // Only lines of the given stage count. In stage 2 the single line asks for nothing, so the
    // stage is complete.
    EXPECT_TRUE(js.vd.EverythingGotLoaded(2));
    // Reading the log also empties it, so the next check sees just the line about B.
    js.LogLines();
    EXPECT_FALSE(js.vd.EverythingGotLoaded(1));
    EXPECT_EQ(js.LogLines(), (std::vector<std::string>{"Product not fully loaded: B 10/8"}));

    EXPECT_FALSE(js.vd.EverythingIsZero(false));
    for (const auto& p : js.vd.productsToLoadList) p->quantity = 0;
    EXPECT_TRUE(js.vd.EverythingIsZero(false));
    // With true the same lines still fail, so zeroing the quantities alone does not satisfy the
    // stricter question.
    EXPECT_FALSE(js.vd.EverythingIsZero(true));

    js.vd.productsToLoadList[0]->quantity = 4;   // 4 x A: volume 12, weight 8
    js.vd.productsToLoadList[1]->quantity = 10;  // 10 x B: volume 70, weight 50
    js.vd.productsToLoadList[2]->quantity = -3;  // not counted
    double first = -1;
    double second = -1;
    js.vd.calcLoadVolumeAndWeight(first, second);
    // The first out-argument carries the weights and the second the volumes, as callers expect.
    EXPECT_DOUBLE_EQ(first, 58.0);
    // 4 x 3 + 10 x 7 = 82, again without the negative line.
    EXPECT_DOUBLE_EQ(second, 82.0);
}

TEST(VolatileData, LoadedProductsSumPerProductContainerBlockAndStage) {
    TJobState js;
    {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = "A";
        p->description = "Apples";
        p->length = 10;
        p->width = 20;
        p->height = 30;
        p->weight = 4;
        p->color = "#1#2#3";
        js.lh->addProduct(std::move(p));
        auto q = std::make_unique<TXMLProduct>();
        q->productid = "Q";
        q->color = "#red#green#";  // unreadable: the name's colour instead
        js.lh->addProduct(std::move(q));
    }
    TXMLPtL& line = js.Line(1, 1, "A", 9);
    line.ponumber = "PO";
    line.iulcseqno = 5;
    js.Line(1, 2, "Q", 1);
    js.Block(1, 1, 0, 1, "A", 2.7);
    // 2.7 counts as 2 and 3.2 as 3, which gives the 5 checked below.
    js.Block(1, 1, 0, 1, "A", 3.2);  // same key: quantities add, each truncated
    js.Block(2, 1, 0, 1, "A", 1);    // other stage: a line of its own
    js.Block(1, 1, 1, 2, "Q", 1);
    js.Block(1, 2, 0, 7, "GONE", 1);  // product and line unknown

    const auto products = js.vd.getLoadedProducts();
    ASSERT_EQ(products.size(), 4u);
    // The key is product, container number, block index and stage, so the same place in another
    // stage is a separate entry.
    const TXMLloadedProduct& a = products.at("A-1-0-1");
    EXPECT_EQ(a.quantity, 5);
    EXPECT_EQ(a.description, "Apples");
    EXPECT_EQ(a.containerseqno, 1);
    // The three parts of the colour text are weighted by 1, 256 and 65536, so "#1#2#3" gives 1 +
    // 512 + 196608 = 197121.
    EXPECT_EQ(a.colour, 1 + 2 * 256 + 3 * 65536);
    EXPECT_DOUBLE_EQ(a.length, 10);
    EXPECT_DOUBLE_EQ(a.weight, 4);
    EXPECT_EQ(a.ptl.ponumber, "PO");
    EXPECT_EQ(a.ptl.iulcseqno, 0);  // a line of its own, tied to no loaded container
    EXPECT_EQ(products.at("A-1-0-2").quantity, 1);
    EXPECT_EQ(products.at("Q-1-1-1").colour, ColourFromName("Q", ""));
    // A block whose product and line are unknown is still listed, with its descriptive fields left
    // empty.
    const TXMLloadedProduct& gone = products.at("GONE-2-0-1");
    EXPECT_EQ(gone.description, "");
    EXPECT_EQ(gone.ptl.productid, "");
}

TEST(VolatileData, BulkPositionsCountRowsByDepth) {
    TJobState js;
    // If this block at depth 0 were counted, the first label would be "01-02" instead of "01-01".
    js.Block(1, 1, 0, 1, "S1").depthcoord = 0;  // first stage: not counted
    std::vector<TXMLBlock*> blocks;
    for (const double depth : {0.0, 0.0, 120.0, 120.0, 120.0}) {
        TXMLBlock& b = js.Block(2, 1, int32_t(blocks.size()), 1, "P");
        b.depthcoord = depth;
        blocks.push_back(&b);
    }
    // A new depth starts a new row, and the second number counts within the row: two blocks at
    // depth 0 give 01-01 and 01-02, then the three at 120 start again at 02-01.
    const char* expected[] = {"01-01", "01-02", "02-01", "02-02", "02-03"};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(js.vd.GetBulkPosition(*blocks[i]), expected[i]) << i;
    }
}

TEST(VolatileData, BayPositionsNumberLeftZonesOddAndRightZonesEven) {
    TJobState js;
    TXMLBlock block;
    block.zoneindex = 4;
    EXPECT_EQ(js.vd.GetBayPosition(block), "000");  // no second-stage load

    // This first-stage load must be ignored; the zones are looked up for the container loaded in
    // stage 2.
    js.Load(1, 1, "OTHER");
    js.Load(2, 1, "TRUCK");
    int32_t seq = 1;
    // A width coordinate of 0 puts a zone on the left, a larger one on the right.
    for (const double w : {0.0, 0.0, 150.0, 0.0}) {
        auto z = std::make_unique<TXMLZone>();
        z->containerid = "TRUCK";
        z->sequence = seq++;
        z->widthcrd = w;
        js.lh->addZone(std::move(z));
    }
    struct Case {
        int32_t zone;
        const char* bay;
    };
    // Left zones take 1, 3, 5 in sequence and right zones 2, 4, so the third zone, the first on
    // the right, is "002" and the fourth "005". An index beyond the last zone, such as 9, ends up
    // with the last number.
    for (const Case& c : {Case{1, "001"}, Case{2, "003"}, Case{3, "002"}, Case{4, "005"}, Case{9, "005"}}) {
        block.zoneindex = c.zone;
        EXPECT_EQ(js.vd.GetBayPosition(block), c.bay) << c.zone;
    }
}

TEST(VolatileData, SecondStageZonesAndBramvel) {
    TJobState js;
    EXPECT_FALSE(js.vd.Stage2ContainerHasZones());
    js.Container("SHALLOW", 10, 100, 100);
    js.Container("TRUCK", 1200, 240, 260);
    // The same truck in stage 1 must not count; only the stage 2 lines are asked.
    js.ContainerLine(1, "TRUCK");
    js.ContainerLine(2, "UNKNOWN");
    js.ContainerLine(2, "SHALLOW");
    js.ContainerLine(2, "TRUCK");
    EXPECT_FALSE(js.vd.Stage2ContainerHasZones());  // TRUCK has no zones yet
    auto z = std::make_unique<TXMLZone>();
    z->containerid = "TRUCK";
    z->sequence = 1;
    js.lh->addZone(std::move(z));
    // The zones are found although an unknown container and one without zones come first in the
    // list.
    EXPECT_TRUE(js.vd.Stage2ContainerHasZones());

    struct Case {
        const char* code;
        int32_t numstages;
        int32_t stage;
        bool bramvel;
    };
    // The feature must be present as a whole word, in any case, and the stage must be the last
    // one: stage 2 of 2 passes, stage 1 of 2 does not.
    for (const Case& c : {Case{"", 1, 1, false}, Case{"BRAMVEL", 1, 1, true}, Case{"x bramvel", 2, 2, true},
                          Case{"BRAMVEL", 2, 1, false}, Case{"BRAMVELX", 1, 1, false}}) {
        js.store->SetFeatureCode(c.code);
        js.vd.Solution->numstages = c.numstages;
        EXPECT_EQ(js.vd.isBramvel(c.stage), c.bramvel) << c.code << " " << c.numstages << " " << c.stage;
    }
}

TEST(VolatileData, ProfileLogsListSizes) {
    TJobState js;
    js.Line(1, 1, "A", 1);
    js.Load(1, 1);
    js.vd.Profile();
    // The sizes are those of the lists as they stand, so Stages is 0 although the line and the
    // load both name stage 1.
    EXPECT_EQ(js.LogLines(),
              (std::vector<std::string>{"Stages: 0", "CtL: 0", "PtL: 1", "LCs: 1", "Blocks: 0", "Drops: 0"}));
}

TEST(VolatileData, ProductLinesReadSafelyWhileTheWorkerChangesThem) {
    TJobState js;
    js.Container("C1", 100, 100, 100);
    for (int32_t i = 1; i <= 20; ++i) js.Line(1, i, "A" + std::to_string(i), 2, 1);
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0};
    // The reader asks for a product over and over while the main thread rebuilds the list, which
    // only works if both sides lock it.
    std::thread reader([&] {
        while (!done.load()) {
            (void)js.vd.isProductInLoad("A5");
            reads.fetch_add(1);
        }
    });
    while (reads.load() == 0) std::this_thread::yield();
    // The wait above makes sure that the reader is already running, so the changes really overlap
    // with its reads.
    for (int round = 0; round < 50; ++round) {
        js.Load(1, round + 1).maxlength = 10;
        // Moves the lines on to the next stage; the reset after it then clears that stage and the
        // loads, so the next round starts without them.
        js.vd.CreateNextStage(1);
        js.vd.GetCoreDataReady(2, true);
    }
    // The flag ends the reader's loop, so it has to be set before the join.
    done = true;
    reader.join();
    EXPECT_TRUE(js.vd.productsToLoadList.empty());  // every line moved on and was reset away
}

}  // namespace
}  // namespace trv
