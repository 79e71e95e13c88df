/*
 * Holds the list-wide geometry tests that decide whether a block may stay or move, plus helpers to
 * copy blocks, swap corners and size a tube's dead corners. The tests compare one block with the
 * rest of blockList by address, so callers pass the listed object itself, not a copy. The support
 * step computed from the load height feeds the check of carried blocks, which hands each of them
 * to SupportedOk2. The tests leave the blocks where they are.
 */
#include "blocks/block_list_functions.hpp"

#include <cmath>

namespace trv {

TBlockListFunctions::TBlockListFunctions() : CS(GetMyCodesite()) {
    setting.unitlengthmargin = 0;
    setting.unitwidthmargin = 0;
    setting.unitheightmargin = 0;
}

TBlockListFunctions::~TBlockListFunctions() = default;

void TBlockListFunctions::CSPr(std::string_view str) const {
    if (CS) CS->Pr(str);
}

void TBlockListFunctions::CSPr(std::string_view str, const std::vector<std::string>& args, bool) const {
    if (CS) CS->Pr(str, args);
}

void TBlockListFunctions::CopyBlockList(TBlockDataList& target, const TBlockDataList& source) {
    // Clearing target would destroy the blocks about to be copied if both were the same list.
    if (&target == &source) return;
    target.clear();
    target.reserve(source.size());
    for (const auto& src : source) {
        auto copy = std::make_unique<TBlockData>(src->length, src->width, src->height, src->crd);
        src->DuplicateInto(*copy);
        target.push_back(std::move(copy));
    }
}

void TBlockListFunctions::SwapBlockCoords(TBlockData& block1, TBlockData& block2) noexcept {
    std::swap(block1.crd, block2.crd);
}

bool TBlockListFunctions::OutsideOnSide(const TBlockData& block, TSide side) const noexcept {
    for (const auto& o : blockList)
        if (o.get() != &block && o->OnOutsideOf(block, side)) return false;
    return true;
}

double TBlockListFunctions::MaxSupportHeightDiff(double curhcrd) const noexcept {
    // Without a load-space height there is nothing to blend over: the floor value holds.
    if (!(fullHeight > 0)) return setting.maxsupportheightdiff;
    // With fullHeight 200, a floor value of 2 and a top value of 4, height 50 gives 0.75 * 2 +
    // 0.25 * 4 = 2.5. Nothing clamps the result, so heights above fullHeight extrapolate past the
    // top value.
    return (fullHeight - curhcrd) / fullHeight * setting.maxsupportheightdiff +
           curhcrd / fullHeight * setting.maxsupportheightdiffattop;
}

bool TBlockListFunctions::StillSupportingOk(const TBlockData& block) const { return StillSupportingOk(block, block); }

bool TBlockListFunctions::StillSupportingOk(const TBlockData& block, const T3DBaseSpace& formerPlace) const {
    const double step = MaxSupportHeightDiff(block.top());
    // Identity decides, not coordinates: the one-argument overload passes block as its own former
    // place, which switches the second test off.
    const bool moved = &formerPlace != static_cast<const T3DBaseSpace*>(&block);
    const double formerStep = MaxSupportHeightDiff(formerPlace.top());
    for (const auto& o : blockList) {
        if (o.get() == &block) continue;
        if (!o->OnTopOf(block, step) && !(moved && o->OnTopOf(formerPlace, formerStep))) continue;
        // SupportedOk2 reads current positions from blockList, so block must already stand at its
        // new place.
        if (!SupportedOk2(*o, 0, 0)) return false;
    }
    return true;
}

bool TBlockListFunctions::RobotSeqStillOk(const TBlockData& block, double lshift, double wshift) const noexcept {
    // The relations read the corner and size only, so a shifted copy stands in for the moved block
    // and the block itself never leaves its place.
    T3DBaseSpace shifted(block);
    shifted.MoveBy(lshift, diBackFront);
    shifted.MoveBy(wshift, diLeftRight);
    // If block is not in the list, p stays at the size and every listed block counts as loaded
    // earlier.
    size_t p = blockList.size();
    for (size_t i = 0; i < blockList.size(); ++i)
        if (blockList[i].get() == &block) {
            p = i;
            break;
        }
    for (size_t i = 0; i < blockList.size(); ++i) {
        if (i == p) continue;
        const TBlockData& o = *blockList[i];
        if (i > p) {
            if (o.Behind(shifted) || o.LeftOf(shifted) || o.Below(shifted)) return false;
        } else {
            if (shifted.Behind(o) || shifted.LeftOf(o) || shifted.Below(o)) return false;
        }
    }
    return true;
}

bool TBlockListFunctions::GetLostSpaceForTube(const TXMLContainer& container, double angle,
                                              TXMLLostSpace& lostSpace) {
    lostSpace = TXMLLostSpace{};
    // The radius is taken 2 percent larger than half the depth. For depth 100 and angle 30, r is
    // 51, widthcrd 76.5, width 25.5 and depth about 6.83.
    const double r = 1.02 * (container.depth / 2);
    const double t = angle * 0.017453292519943295;
    lostSpace.depthcrd = 0;
    lostSpace.heightcrd = 0;
    lostSpace.widthcrd = r + r * std::sin(t);
    lostSpace.depth = r - r * std::cos(t);
    lostSpace.width = 2 * r - lostSpace.widthcrd;
    lostSpace.height = container.height;
    lostSpace.containerid = container.containerid;
    lostSpace.nostacking = false;
    return true;
}

}  // namespace trv
