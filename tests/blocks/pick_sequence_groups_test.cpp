#include <gtest/gtest.h>

#include "block_fixture.hpp"
#include "blocks/layers_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

struct Pallet {
    T3DBaseSpace space{120, 80, 200, 0, 0, 0};
    tLayersFunctions lst{space};

    // Blocks stand side by side: each gets its own place across the width.
    TBlockData& Block(const char* id, double bottom, double height = 10, int32_t stack = 0, int32_t batch = 1,
                      int32_t pckqty = 1) {
        TBlockData& b =
            AddBlock(lst, 0, 10.0 * static_cast<double>(lst.blockList.size()), bottom, 10, 10, height);
        b.id = id;
        b.origstackindex = stack;
        b.batch = batch;
        b.pckqty = pckqty;
        return b;
    }
};

TEST(PickSequenceGroups, StackIndexFourComesFirstLowestFirst) {
    Pallet p;
    TBlockData& x0 = p.Block("X0", 0);
    TBlockData& f1 = p.Block("F1", 0, 10, 4);
    TBlockData& f2 = p.Block("F2", 100, 10, 4);
    TBlockData& x1 = p.Block("X1", 0);
    p.lst.DoPruvelSeqGroups();
    EXPECT_EQ(f1.pruvelSeqgroup, 0);
    EXPECT_EQ(f2.pruvelSeqgroup, 1);
    EXPECT_EQ(x0.pruvelSeqgroup, 2);
    EXPECT_EQ(x1.pruvelSeqgroup, 2);
    // Within a band the picks run from the last block of the list to the first.
    EXPECT_EQ(x1.pruvelSeq, 0);
    EXPECT_EQ(x0.pruvelSeq, 1);
    EXPECT_TRUE(p.lst.bList.empty());
    EXPECT_TRUE(p.lst.bList2.empty());
}

// The units of one package share a pick number; one pulled in from a later band joins this band,
// and the fill ends when no unit of the product is left.
TEST(PickSequenceGroups, PackageUnitsShareTheirNumber) {
    struct Case {
        int32_t pckqty;
        int32_t a1Seq;
        int32_t a3Group;
    };
    for (const Case c : {Case{1, 2, 1}, Case{2, 1, 1}, Case{3, 1, 0}, Case{4, 1, 0}}) {
        Pallet p;
        TBlockData& a1 = p.Block("A", 0, 10, 0, 1, c.pckqty);
        TBlockData& a2 = p.Block("A", 0, 10, 0, 1, c.pckqty);
        TBlockData& b = p.Block("B", 0);
        TBlockData& a3 = p.Block("A", 100, 10, 0, 1, c.pckqty);
        p.lst.DoPruvelSeqGroups();
        EXPECT_EQ(b.pruvelSeq, 0) << c.pckqty;
        EXPECT_EQ(a2.pruvelSeq, 1) << c.pckqty;
        EXPECT_EQ(a1.pruvelSeq, c.a1Seq) << c.pckqty;
        EXPECT_EQ(a3.pruvelSeqgroup, c.a3Group) << c.pckqty;
    }
}

// A block 5 above the seed belongs to its band; one 10 above reaching 30 above it only in a band
// of stack index 4 or 1 (tops up to 50 above), not in a batch band (25).
TEST(PickSequenceGroups, BandLimits) {
    struct Case {
        int32_t stack;
        bool farInBand;
    };
    for (const Case c : {Case{0, false}, Case{4, true}, Case{1, true}}) {
        Pallet p;
        TBlockData& seed = p.Block("S", 0, 10, c.stack);
        TBlockData& nearBlock = p.Block("N", 5, 10, c.stack);
        TBlockData& farBlock = p.Block("F", 10, 20, c.stack);
        p.lst.DoPruvelSeqGroups();
        EXPECT_EQ(seed.pruvelSeqgroup, 0) << c.stack;
        EXPECT_EQ(nearBlock.pruvelSeqgroup, 0) << c.stack;
        EXPECT_EQ(farBlock.pruvelSeqgroup, c.farInBand ? 0 : 1) << c.stack;
    }
}

// No block qualifies as seed when every batch lies beyond the none value: the first remaining
// block seeds the band, so the numbering ends.
TEST(PickSequenceGroups, BandsWithoutAQualifiedSeedEnd) {
    for (const int32_t stack : {0, 1}) {
        Pallet p;
        TBlockData& a = p.Block("A", 0, 10, stack, 1000000);
        TBlockData& b = p.Block("B", 0, 10, stack, 1000000);
        TBlockData& c = p.Block("C", 100, 10, stack, 1000000);
        p.lst.DoPruvelSeqGroups();
        EXPECT_EQ(a.pruvelSeqgroup, 0) << stack;
        EXPECT_EQ(b.pruvelSeqgroup, 0) << stack;
        EXPECT_EQ(c.pruvelSeqgroup, 1) << stack;
    }
}

}  // namespace
}  // namespace trv
