/*
 * Gives a placed block its view of the shared block rules: nearly every member passes the block
 * itself to a free function that does the work. What is added here is the zone condition before a
 * merge, the stacking top after one, and the breaking up of a block into the element spaces of its
 * configuration. MergeWith tests nothing itself, so a caller asks CanMergeWith first.
 */
#include "mpe/block_info.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "foundation/features.hpp"
#include "foundation/spatial_relations.hpp"

namespace trv::mpe {

void tBlockInfo::Assign(const tBlockInfo& src) { *this = src; }

// The trv:: is needed: inside the class the plain name finds this member, which takes no
// arguments.
uint8_t tBlockInfo::TopTypeAsPlaced() const noexcept { return trv::TopTypeAsPlaced(box, config); }

double tBlockInfo::SpreadFootprintArea(double dl, double dw) const noexcept {
    return SpreadBlockFootprint(*this, dl, dw);
}

bool tBlockInfo::CanGrowAlongAxis(uint8_t axis, int32_t n) const noexcept {
    return CanGrowBlockAlong(*this, axis, n);
}

bool tBlockInfo::CanMergeWith(const tBlockInfo& other, uint8_t axis) const noexcept {
    return zoneix == other.zoneix && CanMergeBlocks(*this, other, axis);
}

void tBlockInfo::MergeWith(const tBlockInfo& other, uint8_t axis, double gap) noexcept {
    MergeBlocks(*this, other, axis, gap);
    // A stack takes the stacking top of the block merged onto it: the lower block's would put the
    // spots on the stack inside it.
    if (axis == kAxisHeight) toph = std::max(toph, other.toph);
}

bool tBlockInfo::NestsOnTop(const tBlockInfo& other, uint8_t axis) const noexcept {
    return NestsOnTopOf(*this, other, axis);
}

bool tBlockInfo::SameDims(const tBlockInfo& other) const noexcept { return SameBlockDims(*this, other, false); }

bool tBlockInfo::SameDimsTurned(const tBlockInfo& other) const noexcept { return SameBlockDims(*this, other, true); }

void tBlockInfo::ExpandComplexParts(TObjList<tBlockInfo>& list, const TContainerInfo& /*container*/,
                                    double& volume) const {
    if (box == nullptr || config == nullptr) return;
    const tConfigInfo* base = &box->baseConfig;
    const tConfigInfo* linked = base;
    if (!base->LinkedConfig(linked, true)) return;
    if (config->partSpaces.empty()) return;

    // The whole configuration's volume goes out once and each part brings in that of its own
    // configuration. With 10 for the whole and parts of 4 and 5, volume ends 1 lower.
    volume -= config->volume;
    const auto parts = static_cast<int32_t>(config->partSpaces.size());
    for (const t3DSpace& e : config->partSpaces) {
        T3DCoord at;
        AddCoords(at, crd, e.crd);
        auto b = std::make_unique<tBlockInfo>(at, e.length, e.width, e.height);
        // Assign overwrites every field, geometry included, so the part's size, corner and unit
        // counts have to be set after it; set before, they would be those of the whole block
        // again.
        b->Assign(*this);
        b->SetDims(e.length, e.width, e.height);
        b->crd = at;
        b->numl = b->numw = b->numh = 1;
        b->weight = base->weight;
        // The part's length alone decides: as long as the base configuration, within tolerance, it
        // takes that one, otherwise the linked one.
        b->config = TolEqual(e.length, base->length) ? base : linked;
        b->stackroom = 0;
        b->numparts = parts;
        b->toponly = config->TopOnly();
        b->noturnpickuponly = config->secondFlag;
        b->stackix = stackix;
        // Only a part that starts above the block's own bottom can be nested: with the block at
        // height 0, a part at 40 is, one at 0 is not.
        b->nested = box->hasStackHeight && TolGreater(at.hcoord, crd.hcoord);
        b->ispart = true;
        b->partgroup = config->givenUnits;
        volume += b->config->volume;
        list.Add(std::move(b));
    }
}

}  // namespace trv::mpe
