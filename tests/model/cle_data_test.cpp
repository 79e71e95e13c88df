/*
 * Checks the records that hold a stage's boxes and code lists, from the single list up to a whole
 * TCLEData. The list tests treat a code's position as its identity, so looking it up again in any
 * letter case must give the same number. The TCLEData tests separate what it owns, its boxes, from
 * the containers it merely points at, and try its lock from a second thread. The box tests build
 * on SampleProduct and SampleLine and pin down which fields construction and Assign copy and which
 * they leave.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/cle_data.hpp"

namespace trv {
namespace {

// One list runs through all the steps, so each row depends on those before it: "ABC" gives 0 only
// because "abc" was added first. An empty text gives -1 and adds nothing.
TEST(CodeList, IndexOfOrAddIgnoresCaseAndKeepsTheFirstSpelling) {
    struct Step { const char* text; int pos; int countAfter; };
    const Step steps[] = {
        {"", -1, 0},      {"abc", 0, 1},    {"ABC", 0, 1}, {"def", 1, 2}, {"", -1, 2},
        {"Def", 1, 2},    {"abC", 0, 2},    {"abc ", 2, 3},  // no trimming: a different code
        {"ghi~7", 3, 4},  {"GHI~7", 3, 4},
    };
    TCodeList list;
    for (const auto& s : steps) {
        EXPECT_EQ(list.IndexOfOrAdd(s.text), s.pos) << "'" << s.text << "'";
        EXPECT_EQ(list.Count(), s.countAfter) << "'" << s.text << "'";
    }
    // Iteration follows the order of adding, and "ABC" or "Def" never replace the spelling stored
    // first.
    const std::vector<std::string> kept(list.begin(), list.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"abc", "def", "abc ", "ghi~7"}));

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOfOrAdd("DEF"), 0);  // positions start again after emptying
    EXPECT_EQ(list[0], "DEF");
}

TEST(CodeList, ManyCodesKeepTheirPositions) {
    // The matching codes beyond 255 still get positions; leaving them out of code sets is the
    // caller's business.
    TCodeList list;
    for (int i = 0; i < 300; ++i) ASSERT_EQ(list.IndexOfOrAdd("code" + std::to_string(i)), i);
    // Going backwards in upper case makes each call find an existing entry; a code added by
    // mistake would get position 300 or above and stop the test.
    for (int i = 299; i >= 0; --i) ASSERT_EQ(list.IndexOfOrAdd("CODE" + std::to_string(i)), i);
    EXPECT_EQ(list.Count(), 300);
}

TEST(CLEData, SixIndependentListsAndNoOwnershipOfContainers) {
    // Declared outside the block so that it outlives data, which gets a raw pointer to it.
    auto containers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
    containers->push_back(std::make_unique<TXMLContainer>());
    containers->back()->containerid = "TRUCK-40";
    {
        TCLEData data;
        EXPECT_EQ(data.cleContainers, nullptr);
        EXPECT_EQ(data.optInfo.threadmask, 15);
        data.cleContainers = containers.get();
        TCodeList* lists[] = {&data.matchingList, &data.combiList, &data.groupList,
                              &data.POList,       &data.masterIdList, &data.stackIdList};
        // List i gets the codes x0 to xi, so the counts run from 1 to 6. Two members sharing one
        // list would show the same count.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j <= i; ++j) lists[i]->IndexOfOrAdd("x" + std::to_string(j));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(lists[i]->Count(), i + 1) << i;

        data.cleBoxes.push_back(std::make_unique<TCLEBox>());
        data.cleBoxes.push_back(std::make_unique<TCLEBox>());
        data.Clear();
        EXPECT_TRUE(data.cleBoxes.empty());
        EXPECT_EQ(data.stackIdList.Count(), 6);  // Clear is about the boxes only
    }
    // The record is gone; the stage's containers are not.
    ASSERT_EQ(containers->size(), 1u);
    EXPECT_EQ(containers->front()->containerid, "TRUCK-40");
}

TEST(CLEData, LockKeepsOtherThreadsOutWhileListsAreEmptied) {
    TCLEData data;
    data.Lock();
    data.Lock();  // the owner may take it again
    // Starts as true, so the later check passes only if the thread really ran and was refused. The
    // attempt needs a second thread because the owner itself would be let in again.
    bool taken = true;
    std::thread other([&] { taken = data.Critical.TryAcquire(); });
    other.join();
    EXPECT_FALSE(taken);
    data.Unlock();
    data.Unlock();
    // Two Lock calls needed two Unlock calls before this can succeed. The thread releases what it
    // took, as the lock belongs to the thread that acquired it.
    std::thread again([&] {
        taken = data.Critical.TryAcquire();
        if (taken) data.Critical.Release();
    });
    again.join();
    EXPECT_TRUE(taken);
}

TXMLProduct SampleProduct() {
    TXMLProduct p;
    p.productid = "P-100";
    p.type = "Roll";
    p.length = 120;
    p.width = 80;
    p.height = 60;
    return p;
}

// The line has a nonzero iulcseqno so that the constructor's reset to 0 can be seen.
TXMLPtL SampleLine() {
    TXMLPtL l;
    l.productid = "P-100";
    l.autoid = 7;
    l.batch = 3;
    l.groupindex = 2;
    l.quantity = 40;
    l.iulcseqno = 5;
    return l;
}

TEST(CLEBox, CreateFromProductOwnsItsCopies) {
    TXMLProduct product = SampleProduct();
    TXMLPtL line = SampleLine();
    TCLEBox box(product, line);
    // The cast compares the product part alone, without the fields the box adds.
    EXPECT_TRUE(static_cast<const TXMLProduct&>(box) == product);
    EXPECT_EQ(box.ptl.autoid, 7);
    EXPECT_EQ(box.ptl.quantity, 40);
    EXPECT_EQ(box.ptl.iulcseqno, 0);  // the line copy is not tied to a loaded container
    EXPECT_FALSE(box.orientations.has_value());
    EXPECT_EQ(box.specialvolume, 0);

    // Changing both sources afterwards shows that the box holds values, not references to them.
    line.quantity = 1;
    product.length = 1;
    EXPECT_EQ(box.ptl.quantity, 40);
    EXPECT_EQ(box.length, 120);

    const TCLEBox plain;
    EXPECT_TRUE(static_cast<const TXMLProduct&>(plain) == TXMLProduct());
    EXPECT_TRUE(plain.ptl == TXMLPtL());
}

// Each field of src differs from the default or from what dst was given, so a field that is
// skipped or wrongly copied shows up.
TEST(CLEBox, AssignLeavesStackIdFootprintAndOrientationsAlone) {
    TCLEBox src(SampleProduct(), SampleLine());
    src.toptypecode = 2;
    src.cmatching.Include(4);
    src.combicode = 9;
    src.masteridix = 3;
    src.numconfigs = 2;
    src.numownboxes = 6;
    src.optional = true;
    src.PO = 11;
    src.boxtype = 1;
    src.samefootprintifsamestack = true;
    src.stackix = 8;
    src.stackcodeix = -1;
    src.specialvolume = 0.25;
    // The orientations are held by unique pointers, which cannot be copied. The final checks on
    // src show that Assign does not move them away either.
    src.orientations.emplace();
    src.orientations->push_back(std::make_unique<TXMLOrientation>());

    TCLEBox dst;
    dst.stackix = 2;
    // The constructor cleared this number in src, so 12 surviving in dst proves that Assign leaves
    // it alone although it copies the rest of the line.
    dst.ptl.iulcseqno = 12;
    dst.Assign(src);

    EXPECT_TRUE(static_cast<const TXMLProduct&>(dst) == static_cast<const TXMLProduct&>(src));
    EXPECT_EQ(dst.ptl.autoid, 7);
    EXPECT_EQ(dst.ptl.iulcseqno, 12);
    EXPECT_EQ(dst.toptypecode, 2);
    EXPECT_TRUE(dst.cmatching == src.cmatching);
    EXPECT_EQ(dst.combicode, 9);
    EXPECT_EQ(dst.masteridix, 3);
    EXPECT_EQ(dst.numconfigs, 2);
    EXPECT_EQ(dst.numownboxes, 6);
    EXPECT_TRUE(dst.optional);
    EXPECT_EQ(dst.PO, 11);
    EXPECT_EQ(dst.boxtype, 1);
    EXPECT_EQ(dst.stackcodeix, -1);
    EXPECT_EQ(dst.specialvolume, 0.25);
    // Not copied:
    EXPECT_FALSE(dst.samefootprintifsamestack);
    EXPECT_EQ(dst.stackix, 2);
    EXPECT_FALSE(dst.orientations.has_value());
    ASSERT_TRUE(src.orientations.has_value());
    EXPECT_EQ(src.orientations->size(), 1u);
}

// The limit is 255 bytes, not characters. With 254 letters and a two-byte character the text has
// 256 bytes; cutting at 255 would split the character, so 254 remain. With 253 letters the
// character ends exactly at 255 and stays, and "xyz" goes.
TEST(CLELoading, WarningsAreCutAtTheLimitOnACharacterBoundary) {
    struct Case { std::string text; std::size_t size; };
    const std::string e_acute = "\xC3\xA9";
    const Case cases[] = {
        {"", 0},
        {std::string(255, 'w'), 255},
        {std::string(300, 'w'), 255},
        {std::string(254, 'w') + e_acute, 254},  // the two-byte character would straddle the limit
        {std::string(253, 'w') + e_acute + "xyz", 255},
    };
    for (const auto& c : cases) {
        TCLELoading l;
        l.SetWarnings(c.text);
        EXPECT_EQ(l.warnings.size(), c.size);
        // What is kept is an unchanged start of the text, with no mark added where it was cut.
        EXPECT_EQ(l.warnings, c.text.substr(0, c.size));
    }
}

}  // namespace
}  // namespace trv
