// Creating packages and deciding whether a block of one configuration is acceptable for a container;
// the unit spacing applied before each package generation, and the sizes the generation and the
// container choice ask for. Operations of the box data of one engine thread: nothing here locks.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/base_object.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv {

class TContainerInfo;
class TCData;

// The run's feature set is the one source for every feature test of the box data.
inline bool BDataFeature(const tBData& bd, TFeature f) noexcept {
    return bd.options != nullptr && bd.options->featureset.Contains(f);
}

// Appends a package of nl x nw x nh empty unit slots with the given outer dimensions.
void AddPackage(tBData& bd, bool singleBox, uint8_t productType, int32_t nl, int32_t nw, int32_t nh,
                uint8_t bottomTopOnly, double length, double width, double height, double supportedWeight,
                int32_t topStackCode, int32_t bottomStackCode, int32_t combiCode, bool loadOnOutside,
                bool noOverhangOnTop, bool optional, uint8_t kind);

// Fills slot index of the last package. Without a package or with a slot out of range it does nothing.
void SetPackageBox(tBData& bd, int32_t index, tBoxInfo& box, int32_t rotation, tConfigInfo& config, double offL,
                   double offW, double offH, bool firstInRow, const TContainerInfo& container);

// Creates the block nl x nw x nh of config when it passes every limit; otherwise nothing happens.
void TryAddPackage(tBData& bd, tBoxInfo& box, tConfigInfo& config, int32_t nl, int32_t nw, int32_t nh,
                   const TContainerInfo& container, bool rowsOnly, int32_t rotation);

// Can obj lie across rect in top view (turned so its smallest dimension lies across)? No tolerance.
bool FitsDiagonally(const T3DBaseObject& obj, const T3DBaseObject& rect) noexcept;

// Configuration and fixed-box dimensions := their unspaced dimensions + the container's unit spacing
// (+ the configuration's padding); then the dimension statistics. Can be repeated: the spacing is
// never added on top of itself.
void ApplyUnitSpacing(tBData& bd, const TContainerInfo& container);
// A fixed box's dimensions := its unspaced ones + the margins, the unspaced ones kept as they are
// while the box still has the spaced dimensions last recorded.
void SpaceFixedBox(tFixedboxInfo& f, double marginL, double marginW, double marginH) noexcept;

// False when some other active box, at its count, has a stack code that must go under config.
// counts are by box index (0 beyond the end).
bool NoBoxMustGoBelow(const tBData& bd, const tConfigInfo& config, std::span<const int32_t> counts) noexcept;

// Of two candidates of different box types that tie, which the stack rules put first: 1 when a may
// carry b but b may not carry a (a first leaves room for b on top; b first leaves a no place), -1
// the other way round, by the rules: stack codes, the weight the lower one carries, bottom-only and
// top-only. When each may carry the other, the one that carries more weight first. When neither may
// stand on the other, the same through a chain of the job's stack matrix (b above a through codes
// between them). 0 when the rules do not tell them apart.
int32_t StackOrderOfTie(const tBData& bd, const tConfigInfo& a, int32_t seqA, const tConfigInfo& b,
                        int32_t seqB) noexcept;

// The most of the box's remaining units that one container of the job could hold.
int32_t MaxFitAnyContainer(const tBData& bd, const tBoxInfo& box, const TCData& containers) noexcept;

// The containers that units limited to one per container need at least (0 unless such a rule runs).
int32_t MinContainersNeeded(const tBData& bd) noexcept;

}  // namespace trv
