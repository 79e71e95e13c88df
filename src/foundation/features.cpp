/*
 * Looks up the log names of feature flags and pallet modes, prints sets of them, and does upward
 * rounding and common-divisor arithmetic. The name functions index two constant tables by ordinal;
 * the set printers call them in ascending ordinal order, so equal sets give equal text. RoundUp
 * narrows the result of RoundUp64.
 */
#include "foundation/features.hpp"

#include <cmath>
#include <limits>

namespace trv {

namespace {

// Entry n names the flag with ordinal n, so a flag added or moved in TFeature needs the same
// change here. Too many entries fail to compile; too few compile and leave the last names empty.
constexpr std::array<std::string_view, FeatureCount> kFeatureNames = {
    "ftr1CPerP",
    "ftrGJTChina",
    "ftrZolt",
    "ftrHulvane",
    "ftrCartonThreads",
    "ftrCentering",
    "ftrCompactPallet",
    "ftrChimney",
    "ftrQJW",
    "ftrSorplin",
    "ftrDiagonallyOk",
    "ftrTavendor",
    "ftrNupri",
    "ftrForceMaxNum",
    "ftrQXW",
    "ftrYondal",
    "ftrPellumar",
    "ftrGaskorim",
    "ftrKeepTogetherSort",
    "ftrLocus",
    "ftrVashtol",
    "ftrVashtol2",
    "ftrCruvelin",
    "ftrDolmeth",
    "ftrMixOkWithMaxnumboxes",
    "ftrMPE",
    "ftrTrabolen",
    "ftrNoTurnL",
    "ftrQuelvor",
    "ftrSortBackFront",
    "ftrTryTwoThreads",
    "ftrBazzick",
    "ftrNupri1",
    "ftrNupri2",
    "ftrSimpleLoad",
    "ftrMorquell",
    "ftrSelvorn",
    "ftrRuddamer",
    "ftrPavroloUK",
    "ftrDXQ",
    "ftrWexamor",
    "ftrGlindor",
    "ftrYesNoLayers",
    "ftrJZN",
    "ftrMixGroups",
    "ftrKeepFullPallets",
    "ftrKrelliv",
    "ftrBramvel",
    "ftrHZV",
    "ftrZuberai",
    "ftrVantric",
    "ftrQuarters",
    "ftrLomberk",
    "ftrStablePallet",
    "ftrDRoK",
    "ftrSpreadTopLayer",
    "ftrMarnovi",
    "ftrKettrival",
    "ftrFandrel",
    "ftrQuorel",
    "ftrOverSort",
    "ftrTepso",
    "ftrPlosk",
    "ftrWallLoading",
    "ftrZamble",
    "ftrPruvel",
    "ftrBelsingar",
    "ftrGorvath",
    "ftrNisprel",
    "ftrCrandivel",
    "ftrVemmacor",
    "ftrDabromit",
    "ftrWistaloon",
    "ftrGemmerl",
    "ftrVortanPLC",
    "ftrSingleUnitLayers",
    "ftrCallomere",
    "ftrTrasku",
    "ftrFlexiDimsSequenced",
    "ftrFlexiZonesSeparated",
    "ftrCorrith",
    "ftrCorrith2",
    "ftrPalvenor",
    "ftrDorvaneMfg",
    "ftrKetterow",
    "ftrSombrin",
    "ftrDEWNA",
    "ftrTressunCarsProg",
    "ftrTressunCarsResh",
    "ftrPendrowMfg",
    "ftrXYZZY",
    "ftrZZZ",
};

constexpr std::array<std::string_view, PalletModeCount> kPalletModeNames = {
    "pmPlatForms", "pmLayersFirst", "pmSpecialLayers", "pmExactQuartersOnly", "pmFourCornerSupport",
};

}  // namespace

std::string_view FeatureName(TFeature f) noexcept {
    return size_t(f) < kFeatureNames.size() ? kFeatureNames[size_t(f)] : std::string_view{};
}

std::string_view PalletModeName(TPalletMode m) noexcept {
    return size_t(m) < kPalletModeNames.size() ? kPalletModeNames[size_t(m)] : std::string_view{};
}

std::string FeatureSetToStr(const TFeatureSet& s) {
    std::string out = "[";
    bool first = true;
    for (int i = 0; i < FeatureCount; ++i) {
        const auto f = static_cast<TFeature>(i);
        if (!s.Contains(f)) continue;
        // out already holds the bracket, so first, not out.empty(), tells whether a comma is due.
        if (!first) out += ',';
        out += FeatureName(f);
        first = false;
    }
    out += ']';
    return out;
}

std::string PalletModeSetToStr(const TPalletModeSet& s) {
    const uint32_t v = OrdOfSet(s);
    std::string names;
    for (int bit = 0; bit < 8; ++bit) {
        if (((v >> bit) & 1u) == 0) continue;
        if (!names.empty()) names += ',';
        names += PalletModeName(static_cast<TPalletMode>(bit));
    }
    return "[" + names + "]";
}

// Adding just under a half and rounding to nearest gives the ceiling: 2.3 becomes 2.7999999999,
// then 3, while 2.00000000005 becomes 2.49999999995 and drops to 2. nearbyint follows the current
// rounding mode, so this relies on the default one.
int64_t RoundUp64(double x) noexcept {
    // Extended precision keeps the 1e-10 margin meaningful for large x.
    const long double v = std::nearbyint(static_cast<long double>(x) + 0.4999999999L);
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int32_t RoundUp(double x) noexcept {
    // Large results wrap here instead of saturating: 4294967297.0 gives 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RoundUp64(x))));
}

int32_t GCD(int32_t a, int32_t b) noexcept {
    // 64-bit remainders: INT32_MIN mod -1 is undefined in 32 bits.
    int64_t x = a;
    int64_t y = b;
    while (x != 0) {
        // With y = 0 this returns x, so x % y below never divides by zero. GCD(12, 18) passes
        // through (18, 12), (12, 6) and (6, 0) to give 6. A negative divisor keeps its sign:
        // GCD(-4, 8) is -4.
        if (y % x == 0) return static_cast<int32_t>(x);
        const int64_t r = x % y;
        x = y;
        y = r;
    }
    return static_cast<int32_t>(y);
}

}  // namespace trv
