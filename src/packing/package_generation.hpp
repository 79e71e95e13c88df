// Package generation: the list of packages that the builders of both engines may place into one
// container and load space. Plain blocks of every box type and configuration, two-unit stacks and
// rows, boxes on structured tops, pinwheels, and sofas alone and in pairs, in that order.
//
// This runs once per container or zone search in every engine thread, so it keeps no state between
// calls apart from the package list, and allocates only where the list outgrows every earlier one
// (the list hands out the packages of earlier calls again).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "foundation/engine_geometry.hpp"
#include "foundation/stop_poll.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/space_data.hpp"

namespace trv {

// Replaces the package list of data with the packages for container and space. counts holds, per
// box type index, the units the packages may hold now (a box type beyond its end counts 0).
// pairBonus is set to 0 and raised by the two-box stacks of the one-sequence-per-stack mode.
// With many box types this takes seconds, so a set quit flag or a passed deadline (ms of the steady
// clock, read once per box type) ends it early: the result is then false and the list is partial,
// fit for nothing but being thrown away.
bool CreatePackages(tBData& data, std::span<const int32_t> counts, const TContainerInfo& container,
                    const tSpaceData& space, bool fullStacksOnly, bool singleUnits, bool rowsOnly,
                    int32_t& pairBonus, const std::atomic<bool>* quit = nullptr,
                    int64_t deadlineMs = TStopPoll::kNoDeadline);

// Two units side by side: the outer size and where each unit's corner lies.
struct tPairLayout {
    double length = 0;
    double width = 0;
    double height = 0;
    T3DCoord first{};
    T3DCoord second{};
};

// A quarter turn in top view: length and width change places and each unit moves to where the turn
// takes it, given the length of its configuration.
void TurnPairLayout(tPairLayout& layout, double firstLength, double secondLength) noexcept;

namespace package_gen {

// What one call works with; the steps of the generation share it.
struct tGenContext {
    tBData& data;
    std::span<const int32_t> counts;
    const TContainerInfo& container;
    const tSpaceData& space;
    const TXMLSettings& settings;
    bool fullStacksOnly = false;
    bool singleUnits = false;
    bool rowsOnly = false;
    bool unstackableCrowd = false;
    bool topOnlyCrowd = false;
    // The run's features that the steps test.
    bool vantric = false;
    bool krelliv = false;
    bool bramvel = false;
    bool plosk = false;
    bool vortanPLC = false;
    bool wallLoading = false;
    bool tressunCarsProg = false;
    bool marnovi = false;
    bool pavroloUK = false;
    bool noTurnL = false;
    TStopPoll stop{};  // not armed: the generation always completes

    // Polled once per box type by the steps that walk the box types (a box type is at most a few
    // hundred packages, so the clock is read at every poll): a stop seen once stays.
    bool Stopped() noexcept { return stop.Stopped(); }

    int32_t Count(const tBoxInfo& box) const noexcept {
        return box.index >= 0 && static_cast<std::size_t>(box.index) < counts.size()
                   ? counts[static_cast<std::size_t>(box.index)]
                   : 0;
    }

    // A non-empty zone filter admits only box types whose pick zone is in it.
    bool PassesZoneFilter(const tBoxInfo& box) const noexcept {
        if (data.zoneFilter.IsEmpty()) return true;
        return box.pickZone >= 0 && box.pickZone <= 255 && data.zoneFilter.Contains(static_cast<uint8_t>(box.pickZone));
    }

    // The container's value limit and the summed q-values of two units.
    bool PairValueOk(const tBoxInfo& n, const tBoxInfo& o) const noexcept {
        return container.WithinValueMax(n.cost + o.cost) && TolLessEqual(n.qValue + o.qValue, 1.0);
    }
};

// One is bottom-only only and the other top-only only: they can never meet.
inline bool BottomTopConflict(const tConfigInfo& u, const tConfigInfo& c) noexcept {
    return (u.bottomTopOnly == kBottomOnlyBit && c.bottomTopOnly == kTopOnlyBit) ||
           (u.bottomTopOnly == kTopOnlyBit && c.bottomTopOnly == kBottomOnlyBit);
}

// Straight stacking asks for the same footprint.
inline bool StraightStackOk(const tGenContext& g, bool boltedInPlace, bool sameFootprintOnly, const tConfigInfo& u,
                            const tConfigInfo& c) noexcept {
    if (!g.settings.straightstackonly && !boltedInPlace && !sameFootprintOnly) return true;
    return TolEqual(u.length, c.length) && TolEqual(u.width, c.width);
}

void AddBlocks(tGenContext& g);
void AddSequenceStacks(tGenContext& g, int32_t& pairBonus);
void AddTwoBoxPackages(tGenContext& g);
void AddStructuredTopStacks(tGenContext& g);
void AddPinwheels(tGenContext& g);
void AddSofas(tGenContext& g);
void AddSofaPairs(tGenContext& g);

}  // namespace package_gen

}  // namespace trv
