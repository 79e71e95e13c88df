// Growable set of small non-negative integers (box-type, container and combination-code numbers,
// numbered from 1; element 0 is still a member like any other where callers use it).
// Below 256 items the set lives in a fixed 256-bit field, above in a heap array that grows on demand.
// Contains, Add and Count are on the engines' hot paths: inline, and Add allocates only when it grows.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "foundation/geometry_basics.hpp"

namespace trv {

class TBigSet {
public:
    explicit TBigSet(int32_t numElements = 0);

    TBigSet(const TBigSet&) = default;
    TBigSet(TBigSet&&) noexcept = default;
    TBigSet& operator=(const TBigSet&) = default;
    TBigSet& operator=(TBigSet&&) noexcept = default;

    void Add(int32_t element) {
        if (element < 0) return;
        if (usingSmallSet) {
            if (element < 256) {
                uint64_t& w = theSmallSet.bits[static_cast<uint32_t>(element) >> 6];
                if ((w & Bit(element)) == 0) {
                    w |= Bit(element);
                    if (element <= bitCount) ++FCount;
                }
                return;
            }
        } else if (element <= bitCount) {
            uint64_t& w = theSet[static_cast<uint32_t>(element) >> 6];
            if ((w & Bit(element)) == 0) {
                w |= Bit(element);
                ++FCount;
            }
            return;
        }
        Grow(element);
    }
    void Add(std::span<const int32_t> elements) {
        for (int32_t e : elements) Add(e);
    }
    void Add(std::initializer_list<int32_t> elements) { Add(std::span<const int32_t>(elements.begin(), elements.size())); }

    void Remove(int32_t element) {
        if (element < 0) return;
        if (usingSmallSet) {
            if (element < 256) {
                uint64_t& w = theSmallSet.bits[static_cast<uint32_t>(element) >> 6];
                if ((w & Bit(element)) != 0) {
                    w &= ~Bit(element);
                    if (element <= bitCount) --FCount;
                }
            }
        } else if (element <= bitCount) {
            uint64_t& w = theSet[static_cast<uint32_t>(element) >> 6];
            if ((w & Bit(element)) != 0) {
                w &= ~Bit(element);
                --FCount;
            }
        }
    }
    void Remove(std::span<const int32_t> elements) {
        for (int32_t e : elements) Remove(e);
    }
    void Remove(std::initializer_list<int32_t> elements) {
        Remove(std::span<const int32_t>(elements.begin(), elements.size()));
    }
    void Remove(const TBigSet& otherSet);

    void Clear();
    void Initialise(std::span<const int32_t> elements);
    void Initialise(std::initializer_list<int32_t> elements) {
        Initialise(std::span<const int32_t>(elements.begin(), elements.size()));
    }

    bool Contains(int32_t element) const {
        if (element < 0) return false;
        if (usingSmallSet) return element < 256 && (theSmallSet.bits[static_cast<uint32_t>(element) >> 6] & Bit(element)) != 0;
        return element <= bitCount && (theSet[static_cast<uint32_t>(element) >> 6] & Bit(element)) != 0;
    }
    bool Contains(std::span<const int32_t> elements) const {
        for (int32_t e : elements)
            if (!Contains(e)) return false;
        return true;
    }
    bool Contains(std::initializer_list<int32_t> elements) const {
        return Contains(std::span<const int32_t>(elements.begin(), elements.size()));
    }
    // Every listed member of otherSet (1 to its size) is a member here.
    bool Contains(const TBigSet& otherSet) const;
    bool ContainsOnly(int32_t element) const { return Count() == 1 && Contains(element); }

    // Small form: members 0..size only; large form: every bit of the array.
    int32_t Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }
    bool Equals(const TBigSet& otherSet) const;

    // Members 1..size in ascending order; 0 is never listed.
    std::vector<int32_t> GetElements() const;

    uint8_t GetByte(int32_t index) const {
        if (usingSmallSet || index < 0 || index >= byteCount) return 0;
        return static_cast<uint8_t>(theSet[static_cast<uint32_t>(index) >> 3] >> ((index & 7) * 8));
    }
    TByteSet GetTheSmallSet() const { return theSmallSet; }
    int32_t GetSizeInBytes() const { return usingSmallSet ? 0 : byteCount; }
    int32_t GetSizeInBits() const { return bitCount; }
    int32_t Size() const { return bitCount; }

    // Becomes an exact copy of otherSet (form, size and members).
    void Assign(const TBigSet& otherSet) { *this = otherSet; }
    TBigSet Intersection(const TBigSet& otherSet) const;
    TBigSet Subtract(const TBigSet& otherSet) const;

private:
    static constexpr uint64_t Bit(int32_t e) { return uint64_t{1} << (static_cast<uint32_t>(e) & 63); }
    // Bits of word w whose element number is at most hi (hi >= 0).
    static constexpr uint64_t MaskUpTo(int32_t w, int32_t hi) {
        const int32_t first = w * 64;
        if (hi < first) return 0;
        if (hi - first >= 63) return ~uint64_t{0};
        return (uint64_t{1} << (hi - first + 1)) - 1;
    }
    const uint64_t* Words() const { return usingSmallSet ? theSmallSet.bits.data() : theSet.data(); }
    int32_t WordCount() const { return usingSmallSet ? 4 : static_cast<int32_t>(theSet.size()); }
    // Highest element number that GetElements lists.
    int32_t ListedLimit() const { return usingSmallSet && bitCount > 255 ? 255 : bitCount; }
    void Grow(int32_t element);
    // Counts the bits that Count reports, after an operation on whole words.
    void Recount();

    int32_t bitCount = 0;
    int32_t byteCount = 0;
    // Large form: element e is bit e%64 of word e/64, so byte b as GetByte shows it is
    // bits 8b..8b+7; bits above the size stay zero.
    std::vector<uint64_t> theSet;
    TByteSet theSmallSet{};
    bool usingSmallSet = true;
    int32_t FCount = 0;  // kept by every change, so that Count costs nothing
};

}  // namespace trv
