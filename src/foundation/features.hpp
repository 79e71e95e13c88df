// Feature flags that switch customer-specific and special rules on for a run, the pallet and thread
// modes, and the small numeric, circle and axis helpers of the engines' geometry.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/base_object.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

// The ordinal is the flag's bit in TFeatureSet and its place in FeatureSetToStr: never reorder.
enum TFeature : uint8_t {
    ftr1CPerP,  // 0
    ftrGJTChina,  // 1
    ftrZolt,  // 2
    ftrHulvane,  // 3
    ftrCartonThreads,  // 4
    ftrCentering,  // 5
    ftrCompactPallet,  // 6
    ftrChimney,  // 7
    ftrQJW,  // 8
    ftrSorplin,  // 9
    ftrDiagonallyOk,  // 10
    ftrTavendor,  // 11
    ftrNupri,  // 12
    ftrForceMaxNum,  // 13
    ftrQXW,  // 14
    ftrYondal,  // 15
    ftrPellumar,  // 16
    ftrGaskorim,  // 17
    ftrKeepTogetherSort,  // 18
    ftrLocus,  // 19
    ftrVashtol,  // 20
    ftrVashtol2,  // 21
    ftrCruvelin,  // 22
    ftrDolmeth,  // 23
    ftrMixOkWithMaxnumboxes,  // 24
    ftrMPE,  // 25
    ftrTrabolen,  // 26
    ftrNoTurnL,  // 27
    ftrQuelvor,  // 28
    ftrSortBackFront,  // 29
    ftrTryTwoThreads,  // 30
    ftrBazzick,  // 31
    ftrNupri1,  // 32
    ftrNupri2,  // 33
    ftrSimpleLoad,  // 34
    ftrMorquell,  // 35
    ftrSelvorn,  // 36
    ftrRuddamer,  // 37
    ftrPavroloUK,  // 38
    ftrDXQ,  // 39
    ftrWexamor,  // 40
    ftrGlindor,  // 41
    ftrYesNoLayers,  // 42
    ftrJZN,  // 43
    ftrMixGroups,  // 44
    ftrKeepFullPallets,  // 45
    ftrKrelliv,  // 46
    ftrBramvel,  // 47
    ftrHZV,  // 48
    ftrZuberai,  // 49
    ftrVantric,  // 50
    ftrQuarters,  // 51
    ftrLomberk,  // 52
    ftrStablePallet,  // 53
    ftrDRoK,  // 54
    ftrSpreadTopLayer,  // 55
    ftrMarnovi,  // 56
    ftrKettrival,  // 57
    ftrFandrel,  // 58
    ftrQuorel,  // 59
    ftrOverSort,  // 60
    ftrTepso,  // 61
    ftrPlosk,  // 62
    ftrWallLoading,  // 63
    ftrZamble,  // 64
    ftrPruvel,  // 65
    ftrBelsingar,  // 66
    ftrGorvath,  // 67
    ftrNisprel,  // 68
    ftrCrandivel,  // 69
    ftrVemmacor,  // 70
    ftrDabromit,  // 71
    ftrWistaloon,  // 72
    ftrGemmerl,  // 73
    ftrVortanPLC,  // 74
    ftrSingleUnitLayers,  // 75
    ftrCallomere,  // 76
    ftrTrasku,  // 77
    ftrFlexiDimsSequenced,  // 78
    ftrFlexiZonesSeparated,  // 79
    ftrCorrith,  // 80
    ftrCorrith2,  // 81
    ftrPalvenor,  // 82
    ftrDorvaneMfg,  // 83
    ftrKetterow,  // 84
    ftrSombrin,  // 85
    ftrDEWNA,  // 86
    ftrTressunCarsProg,  // 87
    ftrTressunCarsResh,  // 88
    ftrPendrowMfg,  // 89
    ftrXYZZY,  // 90
    ftrZZZ,  // 91
};
inline constexpr int FeatureCount = 92;

enum TPalletMode : uint8_t {
    pmPlatForms,
    pmLayersFirst,
    pmSpecialLayers,
    pmExactQuartersOnly,
    pmFourCornerSupport,
};
inline constexpr int PalletModeCount = 5;

// How an engine's search threads share the loaded containers of a run.
enum TThreadMode : uint8_t {
    thmBestSingleLC,
    thmOneLCAllThreads,
    thmAllLCs,
};
inline constexpr int ThreadModeCount = 3;

// Index of an engine search thread, -1 to 5.
using TThreadIx = int8_t;

// A set of enumeration members held as Bytes bytes, member n being bit n mod 8 of byte n div 8.
// Only ordinals below Count can be members; others are ignored, so the spare bits stay clear.
template <class E, int Count, int Bytes>
class TEnumSet {
    static_assert(Count <= Bytes * 8);

public:
    std::array<uint8_t, Bytes> bytes{};

    constexpr TEnumSet() noexcept = default;
    constexpr TEnumSet(std::initializer_list<E> members) noexcept {
        for (E e : members) Include(e);
    }

    static constexpr bool InRange(E e) noexcept { return static_cast<int>(e) >= 0 && static_cast<int>(e) < Count; }

    constexpr void Include(E e) noexcept {
        if (InRange(e)) bytes[size_t(e) >> 3] |= uint8_t(1u << (size_t(e) & 7));
    }
    constexpr void Exclude(E e) noexcept {
        if (InRange(e)) bytes[size_t(e) >> 3] &= uint8_t(~(1u << (size_t(e) & 7)));
    }
    constexpr bool Contains(E e) const noexcept {
        return InRange(e) && ((bytes[size_t(e) >> 3] >> (size_t(e) & 7)) & 1u) != 0;
    }
    constexpr bool IsEmpty() const noexcept {
        for (uint8_t b : bytes)
            if (b != 0) return false;
        return true;
    }
    constexpr void Clear() noexcept { bytes = {}; }

    friend constexpr bool operator==(const TEnumSet&, const TEnumSet&) = default;
    friend constexpr TEnumSet operator|(const TEnumSet& a, const TEnumSet& b) noexcept {
        TEnumSet r;
        for (size_t i = 0; i < size_t(Bytes); ++i) r.bytes[i] = uint8_t(a.bytes[i] | b.bytes[i]);
        return r;
    }
    friend constexpr TEnumSet operator&(const TEnumSet& a, const TEnumSet& b) noexcept {
        TEnumSet r;
        for (size_t i = 0; i < size_t(Bytes); ++i) r.bytes[i] = uint8_t(a.bytes[i] & b.bytes[i]);
        return r;
    }
};

using TFeatureSet = TEnumSet<TFeature, FeatureCount, 12>;
using TPalletModeSet = TEnumSet<TPalletMode, PalletModeCount, 1>;
using TThreadModeSet = TEnumSet<TThreadMode, ThreadModeCount, 1>;

// The set's value as an unsigned number of the set's own size.
template <class E, int Count, int Bytes>
    requires(Bytes <= 4)
constexpr uint32_t OrdOfSet(const TEnumSet<E, Count, Bytes>& s) noexcept {
    uint32_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i) v = (v << 8) | s.bytes[size_t(i)];
    return v;
}

// Member names exactly as written in logs; empty for an ordinal outside the enumeration.
std::string_view FeatureName(TFeature f) noexcept;
std::string_view PalletModeName(TPalletMode m) noexcept;

// "[name,name]" in ordinal order; "[]" for the empty set.
std::string FeatureSetToStr(const TFeatureSet& s);
std::string PalletModeSetToStr(const TPalletModeSet& s);

// Gap comparisons: half the gap is the margin, no geometric tolerance involved.
class tGData {
public:
    double extraHeight = 0.0;
    double gap = 0.0;

    bool WithinHalfGap(double x, double y) const noexcept {
        const double g = gap / 2;
        return y + g >= x && x + g >= y;
    }
    bool LessByHalfGap(double x, double y) const noexcept { return x < y - gap / 2; }
    bool LessThanPlusHalfGap(double x, double y) const noexcept { return x < y + gap / 2; }
    bool GreaterByHalfGap(double x, double y) const noexcept { return x > y + gap / 2; }
    bool GreaterThanMinusHalfGap(double x, double y) const noexcept { return x > y - gap / 2; }
};

// The smallest integer not below x, except that an excess below 1e-10 over an integer is dropped.
// Saturates at the 64-bit range; NaN gives 0.
int64_t RoundUp64(double x) noexcept;
// RoundUp64's low 32 bits.
int32_t RoundUp(double x) noexcept;

inline bool IsEven(uint8_t n) noexcept { return (n & 1u) == 0; }

// Euclid as the engines run it. A zero first argument gives b (never a division by zero).
int32_t GCD(int32_t a, int32_t b) noexcept;

// Far edge, on the second axis, of a circle of radius r centred at (p2, p3), at position p1 of the
// first axis. Positions outside the circle (a negative root argument) give the centre line p3.
inline double CircleEdgeAt(double p1, double p2, double p3, double r) noexcept {
    const double d = p1 - p2;
    const double arg = r * r - d * d;
    return p3 + (arg > 0 ? std::fabs(std::sqrt(arg)) : 0.0);
}
// The same with the centre's coordinates swapped: centre (p3, p2), the edge measured from p2.
inline double CircleEdgeAt2(double p1, double p2, double p3, double r) noexcept {
    const double d = p1 - p3;
    const double arg = r * r - d * d;
    return p2 + (arg > 0 ? std::fabs(std::sqrt(arg)) : 0.0);
}

// The other two axes in the engines' order, the given axis always third.
inline void AxisOrder(TDirection direction, TDirection& first, TDirection& second, TDirection& third) noexcept {
    switch (direction) {
        case diBackFront: first = diBottomTop; second = diLeftRight; break;
        case diLeftRight: first = diBottomTop; second = diBackFront; break;
        default: first = diLeftRight; second = diBackFront; break;
    }
    third = direction;
}

inline void AddCoords(T3DCoord& res, const T3DCoord& a, const T3DCoord& b) noexcept {
    res.lcoord = a.lcoord + b.lcoord;
    res.wcoord = a.wcoord + b.wcoord;
    res.hcoord = a.hcoord + b.hcoord;
}

inline bool SetsIntersect(const TByteSet& a, const TByteSet& b) noexcept { return !(a & b).IsEmpty(); }

}  // namespace trv
