// Stacked-block swaps on a finished load: where a lighter or weaker block stands below a heavier or
// stronger one, the two exchange their vertical order.
#include <algorithm>
#include <cstdint>

#include "cle/build_load.hpp"
#include "engine/block_rules.hpp"
#include "engine/place_rules.hpp"
#include "engine/stop_order.hpp"
#include "engine/unit_rest.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

constexpr int32_t kMaxSwapPasses = 5;
constexpr int32_t kMaxUnitsForSwaps = 200;

// The preferred order of two configurations: true when B should rather stand below A. Ties fall
// to the box order, so a swapped pair is never swapped back.
bool PrefersBelow(const tBlockInfo& A, const tBlockInfo& B) noexcept {
    const tConfigInfo& a = *A.config;
    const tConfigInfo& b = *B.config;
    if (!TolEqual(b.stackWeight, a.stackWeight)) return TolGreater(b.stackWeight, a.stackWeight);
    if (!TolEqual(b.maxSupportedWeight, a.maxSupportedWeight)) return TolGreater(b.maxSupportedWeight, a.maxSupportedWeight);
    if (!TolEqual(B.FootPrint(), A.FootPrint())) return TolGreater(B.FootPrint(), A.FootPrint());
    if (!TolEqual(B.height, A.height)) return TolGreater(B.height, A.height);
    return A.box->index < B.box->index;
}

// The tops of A and B once swapped: B stands where A stood, A on B.
struct tSwappedTops {
    const tBlockInfo* A;
    const tBlockInfo* B;
    double aTop;
    double bTop;
};

// The top of block c once the pair is swapped.
double SwappedTop(const tSwappedTops& s, const tBlockInfo* c) noexcept {
    return c == s.A ? s.aTop : c == s.B ? s.bTop : c->top();
}

// Would X, with its bottom at height h and its footprint where it is, rest on the swapped pair and
// the other blocks? Each bottom unit of X needs its probe points carried, as at placement; on a
// pallet also its minimum share, as placement asks there.
bool UnitsCarried(const tBlockList& blocks, const TContainerInfo& C, const tSwappedTops& s, const tBlockInfo& X,
                  double h) noexcept {
    if (C.isPallet)
        return UnitsShortOfRest(X, h, C, 0, 0, [&](tUnitRest& rest) {
                   for (const auto& c : blocks)
                       if (c.get() != &X && rest.Carries(SwappedTop(s, c.get()))) OfferBlockCarriers(*c, rest);
               }) == 0;
    const double step = C.MaxHeightDiffAt(false, h);
    const double f = std::min(X.config->SupportFactor(C), 0.99);
    const double overhang = C.settings.absmaxunitoverhang;
    const bool twoProbes = C.settings.minsupportrequired > 0.5;
    const int32_t nl = std::max(1, X.numdeep);
    const int32_t nw = std::max(1, X.numwide);
    const double cellL = X.length / nl;
    const double cellW = X.width / nw;
    const double uL = X.config->length > 0 ? std::min(X.config->length, cellL) : cellL;
    const double uW = X.config->width > 0 ? std::min(X.config->width, cellW) : cellW;
    const double dL = std::min((1 - f) * uL, overhang);
    const double dW = std::min((1 - f) * uW, overhang);
    // A top holds a point past its back and left edges, up to and including its front and right.
    const auto carried = [&](double l, double w) {
        for (const auto& c : blocks) {
            if (c.get() == &X) continue;
            const double top = SwappedTop(s, c.get());
            if (TolGreater(top, h) || TolLess(top, h - step)) continue;
            if (TolLess(c->back(), l) && TolLessEqual(l, c->front()) && TolLess(c->left(), w) &&
                TolLessEqual(w, c->right()))
                return true;
        }
        return false;
    };
    for (int32_t i = 0; i < nl; ++i) {
        for (int32_t j = 0; j < nw; ++j) {
            const double back = X.back() + i * cellL;
            const double left = X.left() + j * cellW;
            // The first probe is the one set in by the support factor from the back-left corner;
            // the second, only with a factor above one half, mirrors it from the front-right.
            if (!carried(back + uL - dL, left + uW - dW)) return false;
            if (twoProbes && !carried(back + dL, left + dW)) return false;
        }
    }
    return true;
}

// After the swap, does B rest on what carried A, does A rest on B (which may be smaller), and does
// every block that stood on B still rest on A? A's own probes resting does not make B's rest.
bool CarriedAfterSwap(const tBlockList& blocks, const TContainerInfo& C, bool bOnFloor, const tBlockInfo& A,
                      const tBlockInfo& B) noexcept {
    const double bTop = A.bottom() + B.height;
    const tSwappedTops s{&A, &B, bTop + A.height, bTop};
    if (!bOnFloor && !UnitsCarried(blocks, C, s, B, A.bottom())) return false;
    if (!UnitsCarried(blocks, C, s, A, bTop)) return false;
    for (const auto& c : blocks) {
        const tBlockInfo& X = *c;
        if (&X == &A || &X == &B || X.config == nullptr) continue;
        if (!X.DirectlyAbove(B, C.MaxHeightDiffAt(false, X.bottom()))) continue;
        if (!UnitsCarried(blocks, C, s, X, X.bottom())) return false;
    }
    return true;
}

}  // namespace

// What may still stand on the block where it stands now: its own limit and that of the units of
// its stack below it.
void tBuildLoad::RefreshStackRoom(tBlockInfo& b) const noexcept {
    if (b.config == nullptr || options->isHZV || options->isLomberk) return;
    b.extraHigh = StackRoomOn(blocks, b, b.config->maxStack, b.numhigh, AtFloorLevel(b.bottom()), *container,
                              [](const tBlockInfo& x) { return x.extraHigh; });
}

bool tBuildLoad::SwapWanted(const tBlockInfo& A, const tBlockInfo& B) noexcept {
    const bool palletLayers = container->isPallet && !options->isHZV;
    if (B.config == nullptr || B.box == nullptr) return false;
    // Units of two stops never trade places (a look-ahead gives blocks of two stops one batch); a unit
    // whose stack count binds is left where its count was judged, a top-only one where it stands
    // (gone up, it would carry what stood on the other).
    if (!(B.bottom() >= A.top()) || B.layer != A.layer || B.batch != A.batch || B.box->sequence != A.box->sequence ||
        B.fixed || B.config == A.config || StackCountBinds(*B.config, container->height) ||
        (A.config != nullptr && StackCountBinds(*A.config, container->height)) ||
        B.config->TopOnly() || (A.config != nullptr && A.config->TopOnly()) ||
        (B.config->notOnFloor && AtFloorLevel(A.bottom())) ||
        (B.zoneIndex > 0 && B.NumUnits() > 1) || (palletLayers && B.layer > 0) || B.box->HasStructuredTop())
        return false;
    if (!boxData->CanStackOn(A.config->stackCode, B.config->stackCode, A.batch, B.batch) ||
        A.box->groupIndex != B.box->groupIndex)
        return false;
    if (!PrefersBelow(A, B) || !SupportsEnough(B, A)) return false;
    if (!A.DirectlyBelow(B, container->MaxHeightDiffAt(false, B.bottom()))) return false;
    const auto canStack = [this](const tBlockInfo& top, const tBlockInfo& bottom) {
        return boxData->CanStackOn(top.config->stackCode, bottom.config->stackCode, top.batch, bottom.batch);
    };
    if (!StackRulesHoldAfterSwap(blocks, A, B, *container, canStack)) return false;
    // B goes down onto what carried A: a unit of its own stack there must have room for it.
    if (!StackRoomForDrop(blocks, B, B.stackid, B.numhigh, A.bottom(), AtFloorLevel(A.bottom()), *container,
                          [](const tBlockInfo& b) { return b.extraHigh; }))
        return false;
    if (A.config->IsUprightShaped()) {
        for (const auto& c : blocks)
            if (c.get() != &A && c.get() != &B && c->DirectlyAbove(B, 0)) return false;
    }
    // Nothing else may stand in the box the two take together.
    const double back = std::min(A.back(), B.back());
    const double left = std::min(A.left(), B.left());
    probePiece.Startup(std::max(A.front(), B.front()) - back, std::max(A.right(), B.right()) - left, B.top() - A.bottom(),
                       T3DCoord{back, left, A.bottom()}, kNotRound, 0);
    for (const auto& c : blocks)
        if (c.get() != &A && c.get() != &B && c->Overlaps3DSpace(probePiece)) return false;
    // Two blocks of one stop that trade heights change what each faces in its lane.
    if (boxData->numBatches > 1 && B.box != nullptr) {
        const tStopDoor door = StopDoorOf(*container);
        const auto none = [](const tBlockInfo&) { return false; };
        tStopPlace lower = StopPlaceOf(B);
        lower.bottom = A.bottom();
        lower.top = A.bottom() + B.height;
        tStopPlace upper = StopPlaceOf(A);
        upper.bottom = lower.top;
        upper.top = lower.top + A.height;
        if (StopOrderBrokenAt(blocks, B.box->sequence, options->maxseqlookahead, lower, door, none) ||
            StopOrderBrokenAt(blocks, A.box->sequence, options->maxseqlookahead, upper, door, none))
            return false;
    }
    return CarriedAfterSwap(blocks, *container, AtFloorLevel(A.bottom()), A, B);
}

void tBuildLoad::SwapStackedBlocks() {
    const TXMLSettings& st = container->settings;
    if (layerMode || container->floorVaries || container->ceilingVaries || st.loadproducttogether ||
        st.loadproductsconsecutively)
        return;
    if (!options->isHZV) {
        if (options->HasPalletMode(pmPlatForms)) {
            MergeInLengthAndWidth();
        } else {
            if (boxData->structuredTopsUsed || numUnits > kMaxUnitsForSwaps) return;
            SwapAndMergeBlocks(kAxisHeight, kUnlimitedValue);
        }
    }
    const bool palletLayers = container->isPallet && !options->isHZV;
    bool changed = true;
    for (int32_t pass = 0; pass < kMaxSwapPasses && changed; ++pass) {
        changed = false;
        for (int32_t i = 0; i < blocks.Count(); ++i) {
            tBlockInfo& A = *blocks[i];
            if (A.box == nullptr || A.config == nullptr) continue;
            if ((palletLayers && A.layer > 0) || A.box->HasStructuredTop() || A.fixed || A.config->BottomOnly() ||
                A.nested)
                continue;
            for (int32_t j = 0; j < blocks.Count(); ++j) {
                if (j == i) continue;
                tBlockInfo& B = *blocks[j];
                if (!SwapWanted(A, B)) continue;
                B.MoveTo(A.bottom(), diBottomTop);
                A.MoveTo(B.top(), diBottomTop);
                RefreshStackRoom(B);
                RefreshStackRoom(A);
                std::swap(A.zoneIndex, B.zoneIndex);
                std::swap(A.placementNo, B.placementNo);
                std::swap(A.layer, B.layer);
                changed = true;
            }
        }
    }
    if (!st.singleunitblocks) MergeBlocks(kAxisLength, false);
}

}  // namespace trv::cle
