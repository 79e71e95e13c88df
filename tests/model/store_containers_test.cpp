// The facade's container family.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store_fixture.hpp"

namespace trv {
namespace {

using namespace testing_store;

TEST_F(StoreTest, ContainersAndSettingsByIdWithFallback) {
    FillMasterData();
    TRecordRef<TXMLContainer> c;
    ASSERT_TRUE(lh->GetContainer("C1", c));
    EXPECT_EQ(c->settingsid, "S1");
    // The miss also empties the argument, which still held C1 from the call before.
    EXPECT_FALSE(lh->GetContainer("c1", c));  // keys compare exactly
    EXPECT_EQ(c, nullptr);

    auto s2 = std::make_unique<TXMLSettings>();
    s2->settingsid = "S2";
    lh->addContainerSettings(std::move(s2));
    TRecordRef<TXMLSettings> s;
    EXPECT_TRUE(lh->extractContainerSettings("S2", s));
    EXPECT_EQ(s->settingsid, "S2");
    // Emptied first, so a record found in it afterwards can only come from the failed lookup.
    s.reset();
    // False does not mean an empty result: callers get a usable fallback and must read the return
    // value to know that the id was not found.
    EXPECT_FALSE(lh->extractContainerSettings("nope", s));  // absent: some stored set instead
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->settingsid == "S1" || s->settingsid == "S2");
    lh->getDefaultSettings(s);  // leaves the argument alone
    EXPECT_NE(s, nullptr);

    // A container sent again replaces the stored one; a reader keeps the old record intact.
    TRecordRef<TXMLContainer> old;
    ASSERT_TRUE(lh->GetContainer("C1", old));
    auto again = std::make_unique<TXMLContainer>();
    again->containerid = "C1";
    again->settingsid = "S2";
    lh->addContainer(std::move(again));
    TRecordRef<TXMLContainer> now;
    ASSERT_TRUE(lh->GetContainer("C1", now));
    EXPECT_EQ(now->settingsid, "S2");
    // The reference taken before the replacement still shows S1, so a stored record is exchanged
    // and not changed in place.
    EXPECT_EQ(old->settingsid, "S1");
    EXPECT_EQ(store->ContainerList().Count(), 1u);
}

// With no set stored there is nothing to fall back on, so the result is false and the argument
// stays null.
TEST_F(StoreTest, ExtractSettingsWithoutAnySet) {
    TRecordRef<TXMLSettings> s;
    EXPECT_FALSE(lh->extractContainerSettings("S", s));
    EXPECT_EQ(s, nullptr);
}

TEST_F(StoreTest, ZonesInSequenceOrder) {
    // Added out of order on purpose: the index follows the sequence number, not the order of
    // arrival. Index 0 gives sequence 1.
    for (int seq : {3, 1, 2}) lh->addZone(Zone("C", seq));
    TRecordRef<TXMLZone> z;
    for (int ix = 0; ix < 3; ++ix) {
        ASSERT_TRUE(lh->GetLoadSpace("C", ix, z));
        EXPECT_EQ(z->sequence, ix + 1);
    }
    EXPECT_FALSE(lh->GetLoadSpace("C", 3, z));
    EXPECT_FALSE(lh->GetLoadSpace("C", -1, z));
    EXPECT_FALSE(lh->GetLoadSpace("X", 0, z));
    ASSERT_TRUE(lh->GetFirstLoadSpace("C", z));
    EXPECT_EQ(z->sequence, 1);
    EXPECT_EQ(lh->CountZones("C"), 3);
    EXPECT_EQ(lh->CountLoadSpaces("X"), 0);

    // Same sequence: replaced, count unchanged.
    auto z2 = Zone("C", 2);
    z2->description = "new";
    lh->addZone(std::move(z2));
    EXPECT_EQ(lh->CountZones("C"), 3);
    // Indexes start at 0, so sequence 2 is found at index 1.
    ASSERT_TRUE(lh->GetLoadSpace("C", 1, z));
    EXPECT_EQ(z->description, "new");
}

TEST_F(StoreTest, FirstLoadSpaceSkipsTheOpenEnd) {
    // The zone with sequence 999999 is passed over as a first load space but can still be reached
    // by index.
    lh->addZone(Zone("C", 999999));
    TRecordRef<TXMLZone> z;
    EXPECT_FALSE(lh->GetFirstLoadSpace("C", z));
    EXPECT_EQ(z, nullptr);
    ASSERT_TRUE(lh->GetLoadSpace("C", 0, z));
    EXPECT_EQ(z->sequence, 999999);
}

// ExtractZone goes by number from 1, unlike GetLoadSpace, which counts from 0. With zones 1, 2 and
// 999 stored, 3 has no zone of its own and gives the trailing 999, which also answers to 999
// itself; 0 and 4 find nothing.
TEST_F(StoreTest, ExtractZoneByNumberWithTheTrailingZone) {
    for (int seq : {1, 2, 999}) lh->addZone(Zone("C", seq));
    struct Case {
        int ix;
        int expected;  // 0: none
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 999}, Case{999, 999}, Case{4, 0}, Case{0, 0}}) {
        TRecordRef<TXMLZone> z;
        EXPECT_EQ(lh->ExtractZone("C", c.ix, z), c.expected != 0) << c.ix;
        if (c.expected) {
            EXPECT_EQ(z->sequence, c.expected);
        }
    }
}

TEST_F(StoreTest, DeleteLoadSpacesKeepsAnEmptyDictionary) {
    lh->addZone(Zone("C", 1));
    lh->DeleteLoadSpaces("C");
    lh->DeleteLoadSpaces("absent");
    EXPECT_EQ(lh->CountLoadSpaces("C"), 0);
    // Only the zones go; the container's key stays in the list, and a later add fills it again.
    EXPECT_TRUE(store->ZoneList().Contains("C"));
    lh->addZone(Zone("C", 4));
    EXPECT_EQ(lh->CountLoadSpaces("C"), 1);
}

TEST_F(StoreTest, LostSpacesReplaceByTwoDecimalKey) {
    lh->addlostSpace(LostSpace("C", 10.001, 20, 30, 1, 2, 3));
    lh->addlostSpace(LostSpace("C", 10.004, 20, 30, 1, 2, 3));  // same to two decimals
    lh->addlostSpace(LostSpace("C", 10.01, 20, 30, 1, 2, 3));
    EXPECT_EQ(lh->CountLostSpaces("C"), 2);
    std::set<double> lengths;
    TRecordRef<TXMLLostSpace> ls;
    // Collected into a set, so the test does not depend on the order of the spaces. The loop ends
    // at the first index that returns false.
    for (int ix = 0; lh->ExtractLostSpace("C", ix, ls); ++ix) lengths.insert(ls->depth);
    // The key is rounded but the record is not: 10.001 and 10.004 share 10.00, and the later one
    // is kept with its full depth.
    EXPECT_EQ(lengths, (std::set<double>{10.004, 10.01}));
    const auto kept = ls;
    EXPECT_FALSE(lh->ExtractLostSpace("C", 2, ls));
    EXPECT_EQ(ls, kept);  // untouched on false
    lh->DeleteLostSpaces("C");
    EXPECT_EQ(lh->CountLostSpaces("C"), 0);
}

TEST_F(StoreTest, HeightProfilesCountOnlyFromThreePoints) {
    lh->addHighPoint(Point("C", 0, 250));
    lh->addHighPoint(Point("C", 100, 240));
    // Two points are stored and can be read by index, yet the count is 0, so a loop bounded by the
    // count would skip them. The third point makes it jump to 3.
    EXPECT_EQ(lh->CountHighPoints("C"), 0);
    TRecordRef<TXMLCeilingFloor> hp;
    EXPECT_TRUE(lh->ExtractHighPoint("C", 0, hp));
    EXPECT_TRUE(lh->ExtractHighPoint("C", 1, hp));
    EXPECT_FALSE(lh->ExtractHighPoint("C", 2, hp));
    lh->addHighPoint(Point("C", 200, 230));
    EXPECT_EQ(lh->CountHighPoints("C"), 3);
    EXPECT_EQ(lh->CountLowPoints("C"), 0);  // the floor profile is a separate list
    // 2.0 and 2.001 fall on the same key, so four adds leave three points, just enough to be
    // counted.
    for (double x : {0.0, 1.0, 2.0, 2.001}) lh->addLowPoint(Point("C", x, 5));
    EXPECT_EQ(lh->CountLowPoints("C"), 3);
    lh->DeleteHighPoints("C");
    lh->DeleteLowPoints("absent");
    EXPECT_EQ(lh->CountHighPoints("C"), 0);
    EXPECT_FALSE(lh->ExtractHighPoint("C", 0, hp));
}

TEST_F(StoreTest, AxlesAndTheirDeletionLog) {
    TRecordRef<TXMLAxle> ax;
    // Drops lines logged earlier, so that the next check sees only what the deletion writes.
    DrainLog();
    lh->DeleteAxles("C");  // nothing stored: nothing logged
    EXPECT_TRUE(DrainLog().empty());

    lh->addAxle(Axle("C", 100, 8000));
    lh->addAxle(Axle("C", 500, 9000));
    lh->addAxle(Axle("D", 100, 1000));
    EXPECT_EQ(lh->CountAxles("C"), 2);
    ASSERT_TRUE(lh->ExtractAxleLimit("C", 0, ax));
    // A miss empties the argument here, whereas ExtractLostSpace leaves it as it was.
    EXPECT_FALSE(lh->ExtractAxleLimit("C", 2, ax));
    EXPECT_EQ(ax, nullptr);  // emptied first

    lh->DeleteAxles("C");
    const auto log = DrainLog();
    // Exactly two lines also means that the three adds since the last drain logged nothing.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].msg, "Deleting existing Axles for C (list size: 2)");
    EXPECT_EQ(log[1].msg, "Axle list size: 1");
    EXPECT_EQ(log[0].verbosity, 8);
    EXPECT_EQ(lh->CountAxles("C"), 0);
    EXPECT_EQ(lh->CountAxles("D"), 1);
    lh->DeleteAxles("absent");
    EXPECT_EQ(lh->CountAxles("D"), 1);
}

TEST_F(StoreTest, ContainerDrawings) {
    // Drawings of a container are told apart by depth: the second 2.0 replaces the first, so three
    // adds leave two.
    for (double l : {1.0, 2.0, 2.0}) {
        auto d = std::make_unique<TXMLCDraw>();
        d->containerid = "C";
        d->depth = l;
        lh->addCDraw(std::move(d));
    }
    EXPECT_EQ(lh->CountCDraws("C"), 2);
    TRecordRef<TXMLCDraw> d;
    EXPECT_TRUE(lh->ExtractCDraw("C", 1, d));
    EXPECT_FALSE(lh->ExtractCDraw("X", 0, d));
    // Still the drawing from the call before, since a miss leaves the argument alone.
    EXPECT_NE(d, nullptr);
}

}  // namespace
}  // namespace trv
