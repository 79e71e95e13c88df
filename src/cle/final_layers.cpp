// The layers of a finished pallet: numbering, spreading toward the pallet edges, centring and the
// mirroring that makes successive layers alternate.
#include <algorithm>
#include <string>

#include "cle/final_load.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

constexpr double kNoLimit = 9999999.0;

// One axis of a block in top view, so that the length and width passes share one routine.
struct tAxisView {
    bool alongLength;
    double lo(const T3DBaseSpace& s) const noexcept { return alongLength ? s.back() : s.left(); }
    double hi(const T3DBaseSpace& s) const noexcept { return alongLength ? s.front() : s.right(); }
    double size(const T3DBaseSpace& s) const noexcept { return alongLength ? s.length : s.width; }
    void setSize(T3DBaseSpace& s, double v) const noexcept { (alongLength ? s.length : s.width) = v; }
    void setStart(T3DBaseSpace& s, double v) const noexcept { (alongLength ? s.crd.lcoord : s.crd.wcoord) = v; }
    TDirection dir() const noexcept { return alongLength ? diBackFront : diLeftRight; }
};

}  // namespace

void TFinalLoad::NumberLayers(bool& flat, bool& mixed) {
    // An empty load answers not flat rather than leaving the caller's value as it was.
    flat = false;
    mixed = false;
    numlayers = 0;
    for (auto& b : blocks) b->layer = 0;
    if (blocks.IsEmpty()) return;
    const tBoxInfo* ref = blocks.Last()->box;
    const double step = container->settings.maxsupportheightdiff;
    for (;;) {
        double base = kNoLimit;
        for (const auto& b : blocks)
            if (b->layer <= 0 && TolLess(b->bottom(), base)) base = b->bottom();
        if (TolEqual(base, kNoLimit)) return;
        ++numlayers;
        double maxTop = 0;
        double minTop = kNoLimit;
        for (auto& b : blocks) {
            mixed = mixed || b->box != ref;
            if (b->layer != 0 || !TolLessEqual(b->bottom() - base, step)) continue;
            b->layer = numlayers;
            maxTop = std::max(maxTop, b->top());
            minTop = std::min(minTop, b->top());
        }
        const double allowed = container->MaxHeightDiffAt(false, minTop);
        if (allowed < maxTop - minTop) {
            flat = false;
            return;
        }
        flat = true;
        for (const auto& b : blocks)
            if (b->layer == 0 && TolLess(b->bottom(), maxTop - allowed)) flat = false;
        if (!flat) break;
    }
    for (auto& b : blocks)
        if (b->layer == 0) b->layer = numlayers;
}

double TFinalLoad::LayerHeight(int32_t layer) const noexcept {
    for (const auto& b : blocks)
        if (b->layer == layer) return b->height;
    return 0;
}

namespace {

// How far block can go toward side within its layer: its own edge once that reaches the pallet edge
// (into the overhang), else the nearest facing edge of a block on that side that shares some of its
// height, or the pallet edge. A block numbered into the layer above or below may still reach into
// this one's height (tops of a layer differ within the allowed step), so the layer number alone
// does not decide. Toward the front and right the values are negated, so one rule serves all four.
double LimitToward(const tBlockList& blocks, const tBlockInfo& block, TSide side, double palletEdge) noexcept {
    const bool high = side == siFront || side == siRight;
    const bool alongLength = side == siBack || side == siFront;
    const double sign = high ? -1.0 : 1.0;
    auto outer = [&](const T3DBaseSpace& s) {
        return alongLength ? (high ? s.front() : s.back()) : (high ? s.right() : s.left());
    };
    auto facing = [&](const T3DBaseSpace& s) {
        return alongLength ? (high ? s.back() : s.front()) : (high ? s.left() : s.right());
    };
    if (TolLessEqual(sign * outer(block), sign * palletEdge)) return outer(block);
    double v = sign * palletEdge;
    for (const auto& o : blocks)
        if (o.get() != &block && o->OnOutsideOf(block, side) &&
            TolGreater(sign * facing(*o), v))
            v = sign * facing(*o);
    return sign * v;
}

}  // namespace

double TFinalLoad::BackLimit(const tBlockInfo& block) const noexcept {
    return LimitToward(blocks, block, siBack, container->pallet.maxlengthoverhang);
}

double TFinalLoad::FrontLimit(const tBlockInfo& block) const noexcept {
    return LimitToward(blocks, block, siFront, container->LengthLessOverhang());
}

double TFinalLoad::LeftLimit(const tBlockInfo& block) const noexcept {
    return LimitToward(blocks, block, siLeft, container->pallet.maxwidthoverhang);
}

double TFinalLoad::RightLimit(const tBlockInfo& block) const noexcept {
    return LimitToward(blocks, block, siRight, container->WidthLessOverhang());
}

void TFinalLoad::SpreadLayerBlocks(int32_t layer) {
    if (!layerSpread || !container->pallet.spreadblocks || blocks.IsEmpty() ||
        blocks.First()->config->HasPartSpaces())
        return;
    const TContainerInfo& C = *container;
    for (int32_t pass = 0; pass < 5; ++pass) {
        for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
            tBlockInfo& b = *blocks[i];
            if (b.layer != layer || !(layerMode || b.packageKey2 >= 4)) continue;
            const tConfigInfo& cfg = *b.config;
            b.length = b.numdeep * cfg.length;
            b.width = b.numwide * cfg.width;
            for (const bool alongLength : {true, false}) {
                const tAxisView ax{alongLength};
                const double B = alongLength ? BackLimit(b) : LeftLimit(b);
                double F = alongLength ? FrontLimit(b) : RightLimit(b);
                const double P = alongLength ? C.pallet.maxlengthoverhang : C.pallet.maxwidthoverhang;
                const double LF = alongLength ? C.LengthLessOverhang() : C.WidthLessOverhang();
                const double unit = alongLength ? cfg.length : cfg.width;
                const double inset = alongLength ? cfg.length - cfg.TopLength() : cfg.width - cfg.TopWidth();
                const double spreadGap = alongLength ? C.spreadGapL : C.spreadGapW;
                const double baseSize = alongLength ? C.savedLength : C.savedWidth;
                const int32_t n = alongLength ? b.numdeep : b.numwide;
                const double len = ax.size(b);
                // A spread gap below the top inset would pull units into each other.
                const double g = std::max(0.0, std::min(0.7 * std::min(cfg.length, cfg.width), spreadGap - inset));
                if (n <= 1) {
                    if (TolGreaterEqual(F, LF)) {
                        double x = std::min(F - len, B + g);
                        if (b.box->numItems > 1) {
                            const double c = ax.lo(b);
                            x = c + b.box->positionStep > x ? c : c + b.box->positionStep;
                        }
                        ax.setStart(b, x);
                    } else if (TolLessEqual(B, P)) {
                        ax.setStart(b, std::min(P, F - len));
                    } else {
                        ax.setStart(b, B + (F - B) / 2 - len / 2);
                    }
                    continue;
                }
                double h = B;
                if (TolLessEqual(B, P)) {
                    ax.setStart(b, std::min(P, F - len));
                    h = ax.lo(b);
                }
                if (TolGreater(F, LF)) {
                    ax.setStart(b, std::max(h + len, LF) - len);
                    F = ax.hi(b);
                }
                int32_t t = n - 1;
                if (TolGreater(h, P)) ++t;
                if (TolGreater(LF, F)) ++t;
                // No room between the limits shrinks nothing: units never close up below their size.
                const double D =
                    std::max(0.0, std::min(g - (len - n * unit) / (n - 1), (F - h - len) / t));
                ax.setSize(b, len + (n - 1) * D);
                if (TolLessEqual(h, P) && TolGreaterEqual(F, LF))
                    ax.setStart(b, (baseSize - ax.size(b)) / 2);
                else if (TolEqual(h, P))
                    ax.setStart(b, h);
                else
                    ax.setStart(b, h + D);
            }
        }
    }
}

namespace {

void CenterLayer(TFinalLoad& load, int32_t layer, bool alongLength) {
    const tAxisView ax{alongLength};
    double a = 0;
    double c = kNoLimit;
    bool any = false;
    for (const auto& b : load.blocks) {
        if (b->layer != layer) continue;
        any = true;
        a = std::max(a, ax.hi(*b));
        c = std::min(c, ax.lo(*b));
    }
    if (!any) return;
    const double extent = alongLength ? load.container->length : load.container->width;
    double move = (extent - (a - c)) / 2 - c;
    // The layer moves as one, so only blocks of other layers that share a block's height can be in
    // its way: it stops at the first of them.
    const auto inPath = [&](const tBlockInfo& x, const tBlockInfo& y) {
        return alongLength ? x.OverlapsWidthHeight(y) : x.OverlapsLengthHeight(y);
    };
    for (const auto& b : load.blocks) {
        if (b->layer != layer) continue;
        for (const auto& o : load.blocks) {
            if (o->layer == layer || !inPath(*o, *b)) continue;
            if (move > 0 && TolGreaterEqual(ax.lo(*o), ax.hi(*b))) move = std::min(move, ax.lo(*o) - ax.hi(*b));
            if (move < 0 && TolLessEqual(ax.hi(*o), ax.lo(*b))) move = std::max(move, ax.hi(*o) - ax.lo(*b));
        }
    }
    for (auto& b : load.blocks)
        if (b->layer == layer) b->MoveBy(move, ax.dir());
}

bool SameLength(const tConfigInfo* a, const tConfigInfo* b) noexcept {
    return a != nullptr && b != nullptr && TolEqual(a->length, b->length);
}

}  // namespace

void TFinalLoad::CenterLayerInLength(int32_t layer) { CenterLayer(*this, layer, true); }

void TFinalLoad::CenterLayerInWidth(int32_t layer) { CenterLayer(*this, layer, false); }

void TFinalLoad::SpreadLayer(int32_t layer, bool& stop) {
    stop = false;
    const TContainerInfo& C = *container;
    if (!C.pallet.spreadblocks) return;
    double sum = 0;
    for (const auto& b : blocks) {
        if (b->layer != layer) continue;
        if (b->config->secondFlag) return;  // do not move
        sum += b->length * b->width;
    }
    const double deck =
        (C.savedLength - 2 * C.pallet.maxlengthoverhang) * (C.savedWidth - 2 * C.pallet.maxwidthoverhang);
    if (TolGreater(0.7 * deck, sum) && !options->isVashtol) {
        stop = true;
        return;
    }
    SpreadLayerBlocks(layer);
    if (boxData->boxTypeCount == 1 || options->isVashtol) {
        CenterLayerInLength(layer);
        CenterLayerInWidth(layer);
    }
}

void TFinalLoad::ClassifyLayerCorners(int32_t layer, int32_t& pattern) const {
    const double right = container->right();
    const double front = container->front();
    const tConfigInfo* corner[4] = {nullptr, nullptr, nullptr, nullptr};  // BL, BR, FL, FR
    double best[4] = {kNoLimit, kNoLimit, kNoLimit, kNoLimit};
    for (const auto& b : blocks) {
        if (b->layer != layer) continue;
        if (b->config->HasComposition()) return;
        const tBoxInfo& box = *b->box;
        if (box.supportsSameFootprintOnly || box.sameFootprintIfSameStack || box.thirdFootprintFlag) {
            pattern = 0;
            return;
        }
        const double sums[4] = {b->back() + b->left(), right - b->right() + b->back(), front - b->front() + b->left(),
                                front - b->front() + right - b->right()};
        for (int k = 0; k < 4; ++k) {
            if (corner[k] == nullptr || TolLess(sums[k], best[k])) {
                best[k] = sums[k];
                corner[k] = b->config;
            }
        }
    }
    // A layer without blocks has no corners to compare.
    if (corner[0] == nullptr) return;
    const tConfigInfo* BL = corner[0];
    const tConfigInfo* BR = corner[1];
    const tConfigInfo* FL = corner[2];
    const tConfigInfo* FR = corner[3];
    if (!SameLength(BL, FR) && !SameLength(FL, BR))
        pattern = SameLength(BL, BR) ? 1 : 2;
    else if (!SameLength(BL, FR) || !SameLength(BR, FL))
        pattern = 3;
    else
        pattern = SameLength(BL, BR) ? 3 : 1;
}

void TFinalLoad::MirrorLayer(int32_t layer, bool inLength) {
    if (inLength) {
        double a = kNoLimit;
        for (const auto& b : blocks) a = std::min(a, b->crd.lcoord);
        for (auto& b : blocks)
            if (b->layer == layer) b->crd.lcoord = usedLength - b->front() + 1.75 * a;
    } else {
        for (auto& b : blocks)
            if (b->layer == layer) b->crd.wcoord = usedWidth - b->right();
    }
    // The layer is mirrored about the load's used extent, which a spread layer can pass (the extent
    // is the load's before its layers were spread), and the extra 0.75 a can carry its far end past
    // the container's: it moves back within the container by what it passes, so that no unit ends
    // off the pallet.
    const TDirection dir = inLength ? diBackFront : diLeftRight;
    const double extent = inLength ? container->length : container->width;
    double near = kNoLimit;
    double far = -kNoLimit;
    for (const auto& b : blocks)
        if (b->layer == layer) {
            near = std::min(near, inLength ? b->back() : b->left());
            far = std::max(far, inLength ? b->front() : b->right());
        }
    double move = 0;
    if (TolGreater(far, extent)) move = extent - far;
    if (TolLess(near + move, 0)) move = -near;
    if (move != 0)
        for (auto& b : blocks)
            if (b->layer == layer) b->MoveBy(move, dir);
}

void TFinalLoad::CorrithMirrorLayer(int32_t kind, int32_t layer, bool flip) {
    Log(flip ? "&&& Start Corrith mirroring: flip ON" : "&&& Start Corrith mirroring: flip OFF");
    const bool odd = layer % 2 != 0;
    if (kind == 1) {
        const double edge = container->pallet.maxlengthoverhang;
        bool mirror = false;
        for (const auto& b : blocks) {
            if (b->layer != layer || !TolLessEqual(b->crd.lcoord - 5, edge)) continue;
            const int32_t c = b->configIndex;
            if ((c == 1 && !flip) || (flip && odd && c == 1) || (flip && !odd && c == 0)) mirror = true;
        }
        if (!mirror) return;
        for (auto& b : blocks)
            if (b->layer == layer) b->crd.lcoord = usedLength - b->front() + edge;
        return;
    }
    if (kind != 4 || blocks.Count() != 6) return;
    const tBlockInfo* first = nullptr;
    for (const auto& b : blocks)
        if (b->layer == layer) {
            first = b.get();
            break;
        }
    if (first == nullptr || first->config->linkedConfig == nullptr) return;
    const double L = container->length;
    const double W = container->width;
    bool turning = false;
    for (auto& b : blocks) {
        if (b->layer != layer) continue;
        if (!turning) turning = (!flip || odd) ? TolGreater(b->width, b->length) : TolGreater(b->length, b->width);
        if (!turning || b->config->linkedConfig == nullptr) continue;
        const double l = b->crd.lcoord;
        const double w = b->crd.wcoord;
        const double partnerWidth = b->config->linkedConfig->width;
        b->crd.lcoord = L / 2 + (w - W / 2);
        b->crd.wcoord = W / 2 - (l - L / 2) - partnerWidth;
        std::swap(b->length, b->width);
        b->TurnToPartner();
    }
}

}  // namespace trv::cle
