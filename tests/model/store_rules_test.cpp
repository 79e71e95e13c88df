// The facade's rules and customer tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store_fixture.hpp"

namespace trv {
namespace {

using namespace testing_store;

// The count is the largest seq among the codes, not the number of records: sequences 1, 2 and 7
// give 7. Code that walks from 1 to the count must expect gaps.
TEST_F(StoreTest, StackCodeCountIsTheHighestSequence) {
    EXPECT_EQ(lh->CountStackCodes(), 0);
    lh->addStackCode(StackCode("A", 1));
    lh->addStackCode(StackCode("B", 2));
    EXPECT_EQ(lh->CountStackCodes(), 2);
    lh->addStackCode(StackCode("C", 7));
    EXPECT_EQ(lh->CountStackCodes(), 7);

    TRecordRef<TXMLStackCode> sc;
    ASSERT_TRUE(lh->ExtractStackCode("C", sc));
    EXPECT_EQ(sc->seq, 7);
    // Codes match by exact case. A miss also empties the reference that the hit above had filled,
    // so a stale record cannot be mistaken for a result.
    EXPECT_FALSE(lh->ExtractStackCode("c", sc));
    EXPECT_EQ(sc, nullptr);
    ASSERT_TRUE(lh->ExtractStackCodeBySeq(2, sc));
    EXPECT_EQ(sc->code, "B");
    // Sequence 3 lies below the count of 7 but belongs to no code, so the lookup fails and empties
    // the reference.
    EXPECT_FALSE(lh->ExtractStackCodeBySeq(3, sc));
    EXPECT_EQ(sc, nullptr);

    lh->addStackCode(StackCode("D", 2));  // two codes of one sequence: one of them
    ASSERT_TRUE(lh->ExtractStackCodeBySeq(2, sc));
    EXPECT_TRUE(sc->code == "B" || sc->code == "D");
}

TEST_F(StoreTest, StackRulesKeyedByTheirPair) {
    lh->AddStackRule(Rule("AB", "C"));
    lh->AddStackRule(Rule("A", "BC"));  // would share a key if the codes were run together
    lh->AddStackRule(Rule("AB", "C"));  // the same rule again replaces
    EXPECT_EQ(lh->CountStackRules(), 2);
    EXPECT_TRUE(lh->StackRuleExists(StackRuleKey("AB", "C")));
    EXPECT_TRUE(lh->StackRuleExists(StackRuleKey("A", "BC")));
    EXPECT_FALSE(lh->StackRuleExists(StackRuleKey("C", "AB")));
    // The codes simply run together are no key, although both stored rules would spell "ABC" that
    // way.
    EXPECT_FALSE(lh->StackRuleExists("ABC"));

    // Collecting into a set leaves the order of the indexes open: only the two pairs matter, not
    // which of them has index 0.
    std::set<std::string> seen;
    TRecordRef<TXMLStacking> sr;
    for (int ix = 0; ix < lh->CountStackRules(); ++ix) {
        ASSERT_TRUE(lh->ExtractStackRule(ix, sr));
        seen.insert(sr->topcode + "/" + sr->bottomcode);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"AB/C", "A/BC"}));
    // An index outside 0 to count - 1 leaves the reference as it was, unlike a failed lookup of a
    // stack code, which empties it.
    const auto kept = sr;
    EXPECT_FALSE(lh->ExtractStackRule(2, sr));
    EXPECT_FALSE(lh->ExtractStackRule(-1, sr));
    EXPECT_EQ(sr, kept);
}

TEST_F(StoreTest, CombinationsAreOrderedPairs) {
    // A null result means the record was taken over; a refused record would come back instead.
    EXPECT_EQ(lh->addCombination(Combination("A", "B")), nullptr);
    EXPECT_EQ(lh->addCombination(Combination("AB", "C")), nullptr);
    EXPECT_EQ(lh->addCombination(Combination("A", "BC")), nullptr);
    EXPECT_EQ(lh->CountCombinations(), 3);
    EXPECT_TRUE(lh->isCombination("A", "B"));
    EXPECT_FALSE(lh->isCombination("B", "A"));
    EXPECT_TRUE(lh->isCombination("A", "BC"));
    lh->DeleteCombination("AB", "C");
    EXPECT_TRUE(lh->isCombination("A", "BC"));  // the look-alike stays
    EXPECT_FALSE(lh->isCombination("AB", "C"));
    // Deleting a pair that is not stored does nothing: three were added and one was removed, so
    // two remain.
    lh->DeleteCombination("X", "Y");
    EXPECT_EQ(lh->CountCombinations(), 2);
}

TEST_F(StoreTest, CombineCodesStopAt1024WithTheRecordHandedBack) {
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(lh->addCombiCode(CombiCode("K" + std::to_string(i), i)), nullptr);
    // Drops what filling the table may have logged, so the warning checked below can only come
    // from the refused add.
    DrainLog();
    // The refused record returns to the caller with its ownership and its fields intact, so it can
    // be offered again later.
    auto refused = lh->addCombiCode(CombiCode("K1024", 1024));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->code, "K1024");
    EXPECT_EQ(refused->seq, 1024);
    EXPECT_TRUE(Logged(DrainLog(), "K1024", LL_WARNING));
    EXPECT_EQ(lh->CountCombiCodes(), 1024);

    // At the limit a stored code can no longer be replaced either.
    auto again = lh->addCombiCode(CombiCode("K5", 99));
    ASSERT_NE(again, nullptr);
    TRecordRef<TXMLCombiCode> cc;
    ASSERT_TRUE(lh->ExtractCombiCode("K5", cc));
    // The sequence is still 5 from the filling loop, not 99, so the refused replacement left no
    // trace in the stored record.
    EXPECT_EQ(cc->seq, 5);

    lh->DeleteCombiCode("K5");
    // Deleting an absent code is harmless. Only the removal of K5 makes room, for exactly one more
    // record.
    lh->DeleteCombiCode("absent");
    EXPECT_FALSE(lh->ExtractCombiCode("K5", cc));
    EXPECT_EQ(cc, nullptr);
    EXPECT_EQ(lh->addCombiCode(std::move(refused)), nullptr);  // room again: the handed-back record fits
    EXPECT_TRUE(lh->ExtractCombiCode("K1024", cc));
}

TEST_F(StoreTest, CombinationsStopAt1024) {
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(lh->addCombination(Combination("A" + std::to_string(i), "B")), nullptr);
    DrainLog();
    // The limit is the same as for the combine codes: the new pair comes back, the log names it as
    // "X/Y" and the table stays at 1024.
    auto refused = lh->addCombination(Combination("X", "Y"));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->firstcode, "X");
    EXPECT_TRUE(Logged(DrainLog(), "X/Y", LL_WARNING));
    EXPECT_EQ(lh->CountCombinations(), 1024);
    EXPECT_FALSE(lh->isCombination("X", "Y"));
}

TEST_F(StoreTest, CustomerTables) {
    FillMasterData();
    TRecordRef<TXMLBrennCustomer> cu;
    EXPECT_TRUE(lh->GetBrennCustomer("CU1", cu));
    EXPECT_FALSE(lh->GetBrennCustomer("CU2", cu));
    EXPECT_EQ(cu, nullptr);
    TRecordRef<TXMLBrennDepot> d;
    EXPECT_TRUE(lh->GetBrennDepot("D1", d));
    // Route exceptions are asked for by name only; the answer is whether one exists, and no record
    // is handed out.
    EXPECT_TRUE(lh->GetBrennRouteException("R1"));
    EXPECT_FALSE(lh->GetBrennRouteException("R2"));

    TRecordRef<TXMLBrennPlant> pl;
    // The lookup goes by product first and then by plant within that product, which is why the two
    // kinds of miss below treat the reference differently.
    ASSERT_TRUE(lh->GetPlant("P1", "PL1", pl));
    EXPECT_EQ(pl->plants, "PL1");
    EXPECT_FALSE(lh->GetPlant("P1", "PL2", pl));
    EXPECT_EQ(pl, nullptr);  // product known, plant not: emptied
    // The reference is empty at this point, so it needs a record of its own before "untouched" can
    // be told from "emptied".
    auto kept = std::make_shared<const TXMLBrennPlant>();
    pl = kept;
    EXPECT_FALSE(lh->GetPlant("P9", "PL1", pl));
    EXPECT_EQ(pl, kept);  // product unknown: untouched
}

TEST_F(StoreTest, PalletReplacementByCode) {
    auto pp = std::make_unique<TXMLBrennPlantPallet>();
    pp->plant = "PL";
    pp->palletCode1 = "R1";
    pp->palletCode2 = "R2";
    pp->palletCode3 = "R3";
    pp->palletCode4 = "R4";
    pp->palletCode5 = "R5";
    pp->palletCode6 = "R6";
    EXPECT_TRUE(lh->addBrennPlantPallet(std::move(pp)));
    struct Case {
        const char* plant;
        const char* pallet;
        const char* expected;
    };
    // Each known pallet number selects one of the six codes, and not in numeric order: 75000039
    // takes the third, 75000043 the second. An unknown pallet, an unknown plant or a plant in
    // other case gives "STD".
    const Case cases[] = {
        {"PL", "75000038", "R1"},  {"PL", "75000043", "R2"},  {"PL", "75000039", "R3"},
        {"PL", "75000860", "R4"},  {"PL", "75001479", "R5"},  {"PL", "75001490", "R6"},
        {"PL", "75000000", "STD"}, {"XX", "75000038", "STD"}, {"pl", "75000038", "STD"},
    };
    for (const auto& c : cases) EXPECT_EQ(lh->GetPalletReplacement(c.plant, c.pallet), c.expected);
}

TEST_F(StoreTest, QuantityExceptionsFallBackToThePalletlessOne) {
    auto add = [&](const std::string& pallet, int32_t qty) {
        auto e = std::make_unique<TXMLBrennTypeException>();
        e->type = "T";
        e->plant = "P";
        e->pallet = pallet;
        e->config = "C";
        e->quantity = qty;
        EXPECT_TRUE(lh->addBrennTypeException(std::move(e)));
    };
    // The entry with the empty pallet is the general one for its type, plant and configuration;
    // the entry for "X" overrides it for that pallet alone.
    add("", 10);
    add("X", 20);
    int32_t q = -1;
    EXPECT_TRUE(lh->GetBrennTypeException("T", "P", "X", "C", q));
    EXPECT_EQ(q, 20);
    // No entry names pallet "Y", so the lookup falls back to the one without a pallet and gives
    // 10.
    EXPECT_TRUE(lh->GetBrennTypeException("T", "P", "Y", "C", q));
    EXPECT_EQ(q, 10);
    q = -1;
    // Configuration "D" has neither a pallet entry nor a general one. The quantity then keeps the
    // caller's value, here -1.
    EXPECT_FALSE(lh->GetBrennTypeException("T", "P", "Y", "D", q));
    EXPECT_EQ(q, -1);

    auto m = std::make_unique<TXMLBrennMaterialException>();
    m->material = "M";
    m->plant = "P";
    m->config = "C";
    m->quantity = 3;
    EXPECT_TRUE(lh->addBrennMaterialException(std::move(m)));
    // Material exceptions fall back in the same way: the pallet "any" has no entry, so the
    // palletless quantity 3 applies.
    EXPECT_TRUE(lh->GetBrennMaterialException("M", "P", "any", "C", q));
    EXPECT_EQ(q, 3);
    EXPECT_FALSE(lh->GetBrennMaterialException("T", "P", "", "C", q));  // separate table
}

}  // namespace
}  // namespace trv
