// One way of placing units of a box type: a unit load of one or more units in one of six
// orientations, with its placed dimensions, stacking limits, matching codes and top shape.
// The tests that read the owning box type (top shape, nesting, stacking) are defined inline in
// box_info.hpp, which this header pulls in at its end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

class tBoxInfo;
class TContainerInfo;
class tSpaceData;

// Box top types.
enum TTopType : uint8_t { ttFull = 0, ttTapered = 1, ttPerimeter = 2, ttLengthBars = 3, ttWidthBars = 4, ttCorners = 5 };

// rollAxis value of anything that is not round (the axes themselves are TDirection ordinals).
constexpr uint8_t kNotRound = 4;
constexpr int32_t kUnlimitedCount = 999999;
constexpr double kUnlimitedValue = 9999999.0;

// bottomTopOnly bits.
constexpr uint8_t kTopOnlyBit = 1;
constexpr uint8_t kBottomOnlyBit = 2;

inline uint8_t BottomTopBits(bool bottomOnly, bool topOnly) noexcept {
    return static_cast<uint8_t>((topOnly ? kTopOnlyBit : 0) | (bottomOnly ? kBottomOnlyBit : 0));
}

// Placed length, width and height of given dimensions (L, W, H) under an orientation code:
// 1 = L W H, 2 = W L H, 3 = H W L, 4 = W H L, 5 = L H W, 6 = H L W. An unknown code places the
// dimensions unturned, so bad input cannot index past the table.
struct TPlacedDims {
    double length = 0;
    double width = 0;
    double height = 0;
};
TPlacedDims PlacedDims(int32_t code, double L, double W, double H) noexcept;

// Sofas and complex products: 1, 2 = L W H; 3, 4 = H W L; 5, 6 = L H W.
TPlacedDims SofaPlacedDims(int32_t code, double L, double W, double H) noexcept;

// Axis of a roll (whose axis is its given height) under an orientation code; kNotRound for an
// unknown code.
uint8_t RollAxisForCode(int32_t code) noexcept;

// The code that differs only by a quarter turn about the vertical for a roll: 1-2, 3-6, 4-5.
int32_t PartnerOrientation(int32_t code) noexcept;

// What the composition of a composed unit holds matters only to the code that builds one;
// the model only needs to know whether it is present.
struct tConfigComposition {};

class tConfigInfo : public t3DObject {
public:
    tConfigInfo() = default;
    // Create: owner, dimensions, and the defaults of a new configuration.
    tConfigInfo(tBoxInfo* owner, double l, double w, double h, bool fromCfg);

    tBoxInfo* box = nullptr;  // owner, not owned
    bool fromConfig = false;
    bool isPredefinedLayer = false;
    double volume = 0;
    int32_t cfIndex = -1;
    uint8_t orientation = 1;
    int32_t priority = 1;
    int32_t maxStack = 0;
    double maxSupportedWeight = 0;
    int32_t stackCode = -1;
    int32_t stackQty = 1;
    double clampSpace = 0;
    bool palletized = false;
    bool secondFlag = false;  // kept for the engines; nothing in the model reads it
    uint8_t bottomTopOnly = 0;
    bool notOnFloor = false;
    TByteSet matching;
    tConfigInfo* linkedConfig = nullptr;  // not owned
    bool loadableInOwnBox = false;
    uint8_t mirroring = 0;
    int32_t stackId = -1;
    bool singleStageUse = false;
    bool passThroughOnly = false;
    double minSupportFactor = 0.01;
    std::array<int32_t, 8> shapeIndex{};
    std::vector<t3DSpace> partSpaces;
    int32_t units = 1;
    double weight = 0;
    double lengthPadding = 0;
    double widthPadding = 0;
    double heightPadding = 0;
    int32_t givenUnits = 1;
    uint8_t rollAxis = kNotRound;
    double origLength = 0;
    double origWidth = 0;
    double origHeight = 0;
    double rowLengthLimit = kUnlimitedValue;
    double rowWidthLimit = kUnlimitedValue;
    double effVolume = 0;
    std::optional<tConfigComposition> composition;
    int32_t stackPartnerCount = 0;
    double stackWeight = 0;

    // Plain predicates.
    bool IsUpright() const noexcept { return orientation == 1 || orientation == 2; }
    bool HeightAlongLength() const noexcept { return orientation == 3 || orientation == 6; }
    bool HeightAlongWidth() const noexcept { return orientation == 4 || orientation == 5; }
    bool IsTurned() const noexcept { return orientation == 2 || orientation == 4 || orientation == 6; }
    bool BottomOnly() const noexcept { return bottomTopOnly == 2 || bottomTopOnly == 3; }
    bool TopOnly() const noexcept { return bottomTopOnly == 1 || bottomTopOnly == 3; }
    bool HasStackCode() const noexcept { return stackQty == 1 && stackCode != -1; }
    bool HasMaxSupportedWeight() const noexcept { return maxSupportedWeight <= 99999; }
    bool HeightIsLargest() const noexcept { return height >= length && height >= width; }
    bool IsFlat() const noexcept { return height < length && height < width; }
    bool IsTall() const noexcept { return height > 2 * std::min(length, width); }
    bool IsSomewhatTall() const noexcept { return height > 1.5 * std::min(length, width); }
    bool IsCompact() const noexcept { return !IsFlat() && !IsSomewhatTall(); }
    bool HasComposition() const noexcept { return composition.has_value(); }
    bool HasPartSpaces() const noexcept { return !partSpaces.empty(); }
    bool MatchesContainer(const TContainerInfo& container) const noexcept;
    bool MatchesSpace(const tSpaceData& space) const noexcept;

    // Predicates and accessors over the owning box type (inline in box_info.hpp).
    bool UsesNesting() const noexcept;
    bool IsUprightShaped() const noexcept;
    bool IsUprightStructuredTop() const noexcept;
    bool NoOverhangOnTop() const noexcept;
    bool SameFootprintIfSameStack() const noexcept;
    int32_t BoxStackCode() const noexcept;
    uint8_t TopType() const noexcept;
    double EdgeAcrossWidth() const noexcept;
    double EdgeAcrossLength() const noexcept;
    double TopLength() const noexcept;
    double TopWidth() const noexcept;
    double TopArea() const noexcept { return TopLength() * TopWidth(); }
    double TaperInsetLength() const noexcept;
    double TaperInsetWidth() const noexcept;
    double TopSupportSize() const noexcept;

    // False without a link; otherwise true, and with follow the argument becomes the link.
    bool LinkedConfig(const tConfigInfo*& config, bool follow) const noexcept;

    // Tests and measures; in CanCarry and TopTypeAccepts this configuration is the lower one.
    bool TopTypeAccepts(const tConfigInfo& upper) const noexcept;
    bool CanCarry(const tConfigInfo& upper) const noexcept;
    // Not a strict weak order (both directions can be true): sort with SafeSort only.
    bool PreferredOver(const tConfigInfo& other) const noexcept;
    bool SameAs(const tConfigInfo& other) const noexcept;
    int32_t StackCount(double h) const noexcept;
    int32_t CountInSpace(int32_t maxn, double l, double w, double h) const noexcept;
    bool FitsThroughDoor(const TContainerInfo& container) const noexcept;
    double SupportFactorOwn(const TContainerInfo& container) const noexcept;
    double SupportFactor(const TContainerInfo& container) const noexcept;
};

}  // namespace trv

#include "packing/box_info.hpp"
