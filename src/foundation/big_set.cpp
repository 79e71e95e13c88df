/*
 * Implements the whole-set operations and the growth of a bit set that has two forms, a fixed
 * 256-bit field and an array of 64-bit words. Mixed operations read both forms through Words and
 * WordCount, and mask off the bits above a set's size. Operations that change whole words finish
 * with Recount, because Count merely returns the stored number. The change from small to large
 * form happens in Grow, and no operation here turns a large set back.
 */
#include "foundation/big_set.hpp"

#include <algorithm>

namespace trv {

TBigSet::TBigSet(int32_t numElements) : bitCount(numElements) {
    if (numElements < 256) return;
    usingSmallSet = false;
    // One byte more than numElements / 8, so that the element equal to the size has a bit too. For
    // 300 this is 38 bytes, rounded up to 5 words.
    byteCount = numElements / 8 + 1;
    theSet.assign((static_cast<size_t>(byteCount) + 7) / 8, 0);
}

// Add comes here for an element above 255 in the small form or above the size in the large form,
// so the array can only get longer.
void TBigSet::Grow(int32_t element) {
    bitCount = element;
    byteCount = element / 8 + 1;
    theSet.resize((static_cast<size_t>(byteCount) + 7) / 8, 0);
    if (usingSmallSet) {
        // The element is at least 256 here, so the array has at least 5 words and the four small
        // ones fit.
        for (size_t w = 0; w < 4; ++w) theSet[w] |= theSmallSet.bits[w];
        usingSmallSet = false;
    }
    theSet[static_cast<uint32_t>(element) >> 6] |= Bit(element);
    Recount();
}

void TBigSet::Recount() {
    int32_t n = 0;
    if (usingSmallSet) {
        // Small-form members above the size are stored but not counted. A negative size counts
        // nothing, since MaskUpTo needs hi to be at least 0.
        if (bitCount >= 0)
            for (int32_t w = 0; w < 4; ++w) n += std::popcount(theSmallSet.bits[w] & MaskUpTo(w, bitCount));
    } else {
        for (uint64_t w : theSet) n += std::popcount(w);
    }
    FCount = n;
}

void TBigSet::Clear() {
    if (usingSmallSet)
        theSmallSet.bits.fill(0);
    else
        std::fill(theSet.begin(), theSet.end(), 0);
    FCount = 0;
}

void TBigSet::Initialise(std::span<const int32_t> elements) {
    Clear();
    if (usingSmallSet) {
        // The small form never grows here: elements above 255 are dropped.
        for (int32_t e : elements)
            if (e >= 0 && e < 256) theSmallSet.bits[static_cast<uint32_t>(e) >> 6] |= Bit(e);
        Recount();
        return;
    }
    Add(elements);
}

void TBigSet::Remove(const TBigSet& otherSet) {
    if (usingSmallSet && otherSet.usingSmallSet) {
        for (size_t w = 0; w < 4; ++w) theSmallSet.bits[w] &= ~otherSet.theSmallSet.bits[w];
        Recount();
        return;
    }
    const int32_t hi = std::min(bitCount, otherSet.bitCount);
    if (hi < 0) return;
    uint64_t* mine = usingSmallSet ? theSmallSet.bits.data() : theSet.data();
    const int32_t n = std::min(WordCount(), otherSet.WordCount());
    const uint64_t* theirs = otherSet.Words();
    for (int32_t w = 0; w < n; ++w) mine[w] &= ~(theirs[w] & MaskUpTo(w, hi));
    Recount();
}

bool TBigSet::Contains(const TBigSet& otherSet) const {
    const int32_t hi = otherSet.ListedLimit();
    if (hi < 1) return true;
    const uint64_t* mine = Words();
    const uint64_t* theirs = otherSet.Words();
    const int32_t mineN = WordCount();
    const int32_t n = otherSet.WordCount();
    for (int32_t w = 0; w < n; ++w) {
        uint64_t listed = theirs[w] & MaskUpTo(w, hi);
        if (w == 0) listed &= ~uint64_t{1};  // element 0 is never listed
        // Words past the end of this set count as empty, so a listed member there makes the answer
        // false.
        const uint64_t have = w < mineN ? mine[w] : 0;
        if ((listed & ~have) != 0) return false;
    }
    return true;
}

bool TBigSet::Equals(const TBigSet& otherSet) const {
    if (usingSmallSet && otherSet.usingSmallSet) return theSmallSet == otherSet.theSmallSet;
    // Contains passes over element 0, so the counts must agree as well.
    return Count() == otherSet.Count() && Contains(otherSet) && otherSet.Contains(*this);
}

std::vector<int32_t> TBigSet::GetElements() const {
    std::vector<int32_t> out;
    const int32_t hi = ListedLimit();
    if (hi < 1) return out;
    const uint64_t* words = Words();
    const int32_t n = WordCount();
    for (int32_t w = 0; w < n; ++w) {
        uint64_t bits = words[w] & MaskUpTo(w, hi);
        if (w == 0) bits &= ~uint64_t{1};
        while (bits != 0) {
            out.push_back(w * 64 + std::countr_zero(bits));
            // Clears the lowest set bit, so each round yields the next member upwards: bits 1 and
            // 3 of word 1 give 65, then 67.
            bits &= bits - 1;
        }
    }
    return out;
}

TBigSet TBigSet::Intersection(const TBigSet& otherSet) const {
    TBigSet out(std::max(bitCount, otherSet.bitCount));
    if (usingSmallSet && otherSet.usingSmallSet) {
        for (size_t w = 0; w < 4; ++w) out.theSmallSet.bits[w] = theSmallSet.bits[w] & otherSet.theSmallSet.bits[w];
        out.Recount();
        return out;
    }
    // At least one side is large, so the result (sized for the larger) is large and holds every
    // common bit.
    const uint64_t* a = Words();
    const uint64_t* b = otherSet.Words();
    const int32_t n = std::min({WordCount(), otherSet.WordCount(), out.WordCount()});
    for (int32_t w = 0; w < n; ++w) out.theSet[w] = a[w] & b[w];
    out.Recount();
    return out;
}

TBigSet TBigSet::Subtract(const TBigSet& otherSet) const {
    TBigSet out(*this);
    out.Remove(otherSet);
    return out;
}

}  // namespace trv
