// Stacked-block swaps on a finished pallet-engine load: where a block stands directly on one that
// should rather be above it, the two exchange heights. A swap never leaves a block unsupported.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/block_rules.hpp"
#include "engine/place_rules.hpp"
#include "engine/stop_order.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

constexpr int32_t kSwapPasses = 5;
constexpr int32_t kMaxBoxesForSwaps = 200;
constexpr double kSwapMergeShare = 0.55;
constexpr double kMarnoviTopAreaRatio = 1.1;

// Moves a block to a new bottom; its stacking top goes along.
void MoveBottomTo(tBlockInfo& b, double h) noexcept {
    b.toph += h - b.bottom();
    b.MoveTo(h, diBottomTop);
}

}  // namespace

bool tBuildLoad::SwapSupportOk(const tBlockInfo& U, const tBlockInfo& B) const noexcept {
    if (U.config == nullptr || B.config == nullptr) return false;
    const double iL = U.config->TaperInsetLength();
    const double iW = U.config->TaperInsetWidth();
    const double f = B.config->SupportFactor(*container);
    const double loL = std::max(U.back() + iL, B.back());
    const double hiL = std::min(U.front() - iL, B.front());
    if (f * B.length > hiL - loL) return false;
    const double loW = std::max(U.left() + iW, B.left());
    const double hiW = std::min(U.right() - iW, B.right());
    return !(f * B.width > hiW - loW);
}

void tBuildLoad::MergeForSwap() {
    SplitBlocks(false, false, false);
    MergeAlongAxis(kAxisLength, kSwapMergeShare * container->length);
    MergeAlongAxis(kAxisWidth, kSwapMergeShare * container->width);
}

// Heavier configurations, then stronger ones, larger footprints and taller blocks go down; a full
// tie puts the higher box index below, so a swapped pair is never swapped back.
bool tBuildLoad::PrefersBelow(const tBlockInfo& B, const tBlockInfo& U) const noexcept {
    const tConfigInfo& b = *B.config;
    const tConfigInfo& u = *U.config;
    if (optinfo->isMarnovi) {
        if (TolGreater(b.TopArea(), kMarnoviTopAreaRatio * u.TopArea())) return false;
        if (TolGreater(u.TopArea() / kMarnoviTopAreaRatio, b.TopArea())) return true;
    }
    if (!TolEqual(b.stackWeight, u.stackWeight)) return TolGreater(u.stackWeight, b.stackWeight);
    if (!TolEqual(b.maxSupportedWeight, u.maxSupportedWeight)) return TolGreater(u.maxSupportedWeight, b.maxSupportedWeight);
    if (!TolEqual(B.FootPrint(), U.FootPrint())) return TolGreater(U.FootPrint(), B.FootPrint());
    if (!TolEqual(B.height, U.height)) return TolGreater(U.height, B.height);
    return B.box->index < U.box->index;
}

// Each bottom unit of X rests on the floor or on the tops reaching its bottom, on its share and its
// probe points, as placement asks.
bool tBuildLoad::UnitsCarried(const tBlockInfo& X) const noexcept {
    return UnitsShortOfRest(X, X.bottom(), *container, 0, 0, [&](tUnitRest& rest) {
               for (const auto& c : blocks)
                   if (c.get() != &X && rest.Carries(c->top())) OfferBlockCarriers(*c, rest);
           }) == 0;
}

// X where it stands keeps the stops in order with the other stops' blocks: two blocks of one stop
// that trade heights change what each faces in its lane.
bool tBuildLoad::StopsKeptAt(const tBlockInfo& X) const noexcept {
    if (bdat->numBatches <= 1 || X.box == nullptr) return true;
    const int32_t lookahead = optinfo != nullptr ? optinfo->maxseqlookahead : 0;
    return !StopOrderBrokenAt(blocks, X.box->sequence, lookahead, StopPlaceOf(X), StopDoorOf(*container),
                              [](const tBlockInfo&) { return false; });
}

// Makes the swap and keeps it when U rests on what carried B and every block that stood on U
// rests on B (which may be smaller); otherwise puts both back and refuses.
bool tBuildLoad::CarriedAfterSwap(tBlockInfo& B, tBlockInfo& U) noexcept {
    const double bBottom = B.bottom();
    const double uBottom = U.bottom();
    const double uTop = U.top();
    MoveBottomTo(U, bBottom);
    MoveBottomTo(B, U.top());
    // U on what carried B, B on U (which may be smaller), and whatever stood on U on B.
    bool ok = UnitsCarried(U) && UnitsCarried(B) && StopsKeptAt(U) && StopsKeptAt(B);
    const double step = container->MaxHeightDiffAt(false, uTop);
    for (int32_t k = 0; ok && k < blocks.Count(); ++k) {
        const tBlockInfo& X = *blocks[k];
        if (&X == &B || &X == &U) continue;
        const bool stoodOnU = TolGreaterEqual(X.bottom(), uTop) && TolLessEqual(X.bottom(), uTop + step) &&
                              X.OverlapsLengthWidth(U);
        if (stoodOnU) ok = UnitsCarried(X);
    }
    if (!ok) {
        MoveBottomTo(B, bBottom);
        MoveBottomTo(U, uBottom);
    }
    return ok;
}

// What may still stand on the block where it stands now.
void tBuildLoad::RefreshStackRoom(tBlockInfo& b) const noexcept {
    if (b.config == nullptr || (layered && optinfo->isMarnovi)) return;
    b.stackroom = StackRoomOn(blocks, b, b.config->maxStack, b.numh, IsFloorLevel(b.bottom()), *container,
                              [](const tBlockInfo& x) { return x.stackroom; });
}

bool tBuildLoad::SwapAllowed(const tBlockInfo& B, const tBlockInfo& U) noexcept {
    if (U.box == nullptr || U.config == nullptr) return false;
    const bool palletLayers = container->isPallet && !optinfo->isHZV;
    // Units of two stops never trade places (the build's batch count can give two stops one number);
    // a unit whose stack count binds is left where its count was judged.
    if (!TolGreaterEqual(U.bottom(), B.top()) || U.layerix != B.layerix || U.batch != B.batch ||
        U.box->sequence != B.box->sequence || U.fixed || StackCountBinds(*U.config, container->height) ||
        (B.config != nullptr && StackCountBinds(*B.config, container->height)) ||
        U.config == B.config || U.config->TopOnly() || (U.config->notOnFloor && IsFloorLevel(B.bottom())) ||
        (U.zoneix > 0 && U.NumUnits() > 1) || (palletLayers && U.layerix != 0) || U.box->HasStructuredTop())
        return false;
    if (!bdat->CanStackOn(B.config->stackCode, U.config->stackCode, B.batch, U.batch) ||
        B.box->groupIndex != U.box->groupIndex)
        return false;
    if (!PrefersBelow(B, U) || !SwapSupportOk(U, B)) return false;
    if (!B.DirectlyBelow(U, container->MaxHeightDiffAt(false, U.bottom()))) return false;
    const auto canStack = [this](const tBlockInfo& top, const tBlockInfo& bottom) {
        return bdat->CanStackOn(top.config->stackCode, bottom.config->stackCode, top.batch, bottom.batch);
    };
    if (!StackRulesHoldAfterSwap(blocks, B, U, *container, canStack)) return false;
    // U goes down onto what carried B: a unit of its own stack there must have room for it.
    if (!StackRoomForDrop(blocks, U, U.stackid, U.numh, B.bottom(), IsFloorLevel(B.bottom()), *container,
                          [](const tBlockInfo& b) { return b.stackroom; }))
        return false;
    if (B.config->IsUprightShaped()) {
        for (const auto& c : blocks)
            if (c.get() != &B && c.get() != &U && c->DirectlyAbove(U, 0)) return false;
    }
    // Nothing else may stand in the column the two take together.
    const double back = std::min(B.back(), U.back());
    const double left = std::min(B.left(), U.left());
    ScratchOverlap.Startup(std::max(B.front(), U.front()) - back, std::max(B.right(), U.right()) - left,
                           U.top() - B.bottom(), T3DCoord{back, left, B.bottom()}, kNotRound, 0);
    for (const auto& c : blocks)
        if (c.get() != &B && c.get() != &U && c->Overlaps3DSpace(ScratchOverlap)) return false;
    return true;
}

void tBuildLoad::SwapStackedBlocks() {
    const TXMLSettings& st = container->settings;
    if (layered || st.loadproducttogether || st.loadproductsconsecutively) return;
    if (!optinfo->isHZV) {
        if (optinfo->HasPalletMode(pmPlatForms)) {
            MergeForSwap();
        } else {
            if (bdat->structuredTopsUsed || numboxes > kMaxBoxesForSwaps) return;
            SwapAndMergeBlocks(kAxisHeight, kUnlimitedValue);
        }
    }
    const bool palletLayers = container->isPallet && !optinfo->isHZV;
    bool changed = true;
    for (int32_t pass = 0; pass < kSwapPasses && changed; ++pass) {
        changed = false;
        for (int32_t i = 0; i < blocks.Count(); ++i) {
            tBlockInfo& B = *blocks[i];
            if (B.box == nullptr || B.config == nullptr) continue;
            if ((palletLayers && B.layerix > 0) || B.box->HasStructuredTop() || B.fixed || B.config->BottomOnly())
                continue;
            for (int32_t j = 0; j < blocks.Count(); ++j) {
                if (j == i) continue;
                tBlockInfo& U = *blocks[j];
                if (!SwapAllowed(B, U) || !CarriedAfterSwap(B, U)) continue;
                RefreshStackRoom(U);
                RefreshStackRoom(B);
                std::swap(B.zoneix, U.zoneix);
                std::swap(B.placeno, U.placeno);
                std::swap(B.layerix, U.layerix);
                changed = true;
            }
        }
    }
    if (!st.singleunitblocks) MergeBlocks(false, false);
}

}  // namespace trv::mpe
