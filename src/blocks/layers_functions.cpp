// The free limits of the layer post-processor and the spreading of a layer.
#include "blocks/layers_functions.hpp"

#include <algorithm>

namespace trv {

namespace {

void SetExtent(T3DBaseSpace& s, TDirection axis, double v) noexcept {
    if (axis == diBackFront)
        s.ChangeLength(v);
    else
        s.ChangeWidth(v);
}

}  // namespace

double tLayersFunctions::PalletFrontLine() const noexcept {
    return fullCrd.lcoord + fullLength - pallet.maxlengthoverhang;
}

double tLayersFunctions::PalletRightLine() const noexcept {
    return fullCrd.wcoord + fullWidth - pallet.maxwidthoverhang;
}

// Lists shorter than this are read whole.
constexpr std::size_t kGridFrom = 64;

void tLayersFunctions::FileBlocksNear() {
    near_.reset();
    if (plainOnly || blockList.size() < kGridFrom) return;
    nearBoxes_.resize(blockList.size());
    tGridBox all = GridBoxOf(*spreadspace);
    for (std::size_t i = 0; i < blockList.size(); ++i) {
        const tGridBox b = GridBoxOf(*blockList[i]);
        nearBoxes_[i] = b;
        all.Enclose(b);
    }
    near_ = std::make_unique<tSpaceGrid>();
    near_->Build(nearBoxes_, all);
}

const std::vector<int32_t>& tLayersFunctions::BlocksNear(const tGridBox& q) const {
    if (near_ != nullptr) {
        near_->Near(q, nearList_);
    } else {
        nearList_.resize(blockList.size());
        for (std::size_t i = 0; i < blockList.size(); ++i) nearList_[i] = static_cast<int32_t>(i);
    }
    return nearList_;
}

// The back and left limits start from the overhang itself, the front and right ones from the deck
// lines, which include the load space's origin. Each block on that side of s whose far face lies
// beyond the limit by more than the tolerance moves it there, in list order.
//
// On a long list the blocks on that side are read nearest first: when their far faces fall into
// groups apart by more than the tolerance, the limit is the first block (in list order) of the
// nearest group, and blocks farther than that group need no reading. Faces that chain within the
// tolerance are read in list order, as the whole list would be.
double tLayersFunctions::LowLimit(const T3DBaseSpace& s, TDirection axis) const noexcept {
    const double ov = axis == diBackFront ? pallet.maxlengthoverhang : pallet.maxwidthoverhang;
    const double lo = s.MinExtent(axis);
    if (TolLessEqual(lo, ov)) return lo;
    const TSide side = axis == diBackFront ? siBack : siLeft;
    const double start0 = std::max(ov, spreadspace->MinExtent(axis));
    const auto moves = [&](const TBlockData& b) { return CoordsDiffer(b.crd, s.crd) && b.OnOutsideOf(s, side); };
    tGridBox q = GridBoxOf(s);
    (axis == diBackFront ? q.back : q.left) = start0;
    (axis == diBackFront ? q.front : q.right) = lo;
    if (near_ != nullptr) {
        hits_.clear();
        double best = start0;
        near_->ForEachNearByLayer(
            q, axis == diBackFront ? 0 : 1, true,
            [&](int32_t i) {
                const TBlockData& b = *blockList[static_cast<std::size_t>(i)];
                const double hi = b.MaxExtent(axis);
                if (!TolGreater(hi, start0) || !moves(b)) return;
                hits_.emplace_back(hi, i);
                best = std::max(best, hi);
            },
            [&](double bound) { return !hits_.empty() && bound + 2.5e-5 < best; });
        if (hits_.empty()) return start0;
        double groupEnd = best;
        int32_t first = -1;
        for (const auto& [v, i] : hits_)
            if (!TolGreater(best, v)) {
                groupEnd = std::min(groupEnd, v);
                if (first < 0 || i < first) first = i;
            }
        bool apart = true;
        for (const auto& [v, i] : hits_)
            if (TolGreater(best, v) && !TolGreater(groupEnd, v)) apart = false;
        if (apart) return blockList[static_cast<std::size_t>(first)]->MaxExtent(axis);
    }
    double start = start0;
    for (const int32_t i : BlocksNear(q)) {
        const TBlockData& b = *blockList[static_cast<std::size_t>(i)];
        const double hi = b.MaxExtent(axis);
        if (TolGreater(hi, start) && moves(b)) start = hi;
    }
    return start;
}

double tLayersFunctions::HighLimit(const T3DBaseSpace& s, TDirection axis) const noexcept {
    const double line = axis == diBackFront ? PalletFrontLine() : PalletRightLine();
    const double hi = s.MaxExtent(axis);
    if (TolGreaterEqual(hi, line)) return hi;
    const TSide side = axis == diBackFront ? siFront : siRight;
    const double start0 = std::min(line, spreadspace->MaxExtent(axis));
    const auto moves = [&](const TBlockData& b) { return CoordsDiffer(b.crd, s.crd) && b.OnOutsideOf(s, side); };
    tGridBox q = GridBoxOf(s);
    (axis == diBackFront ? q.back : q.left) = hi;
    (axis == diBackFront ? q.front : q.right) = start0;
    if (near_ != nullptr) {
        hits_.clear();
        double best = start0;
        near_->ForEachNearByLayer(
            q, axis == diBackFront ? 0 : 1, false,
            [&](int32_t i) {
                const TBlockData& b = *blockList[static_cast<std::size_t>(i)];
                const double lo = b.MinExtent(axis);
                if (!TolGreater(start0, lo) || !moves(b)) return;
                hits_.emplace_back(lo, i);
                best = std::min(best, lo);
            },
            [&](double bound) { return !hits_.empty() && bound - 2.5e-5 > best; });
        if (hits_.empty()) return start0;
        double groupEnd = best;
        int32_t first = -1;
        for (const auto& [v, i] : hits_)
            if (!TolGreater(v, best)) {
                groupEnd = std::max(groupEnd, v);
                if (first < 0 || i < first) first = i;
            }
        bool apart = true;
        for (const auto& [v, i] : hits_)
            if (TolGreater(v, best) && !TolGreater(v, groupEnd)) apart = false;
        if (apart) return blockList[static_cast<std::size_t>(first)]->MinExtent(axis);
    }
    double start = start0;
    for (const int32_t i : BlocksNear(q)) {
        const TBlockData& b = *blockList[static_cast<std::size_t>(i)];
        const double lo = b.MinExtent(axis);
        if (TolGreater(start, lo) && moves(b)) start = lo;
    }
    return start;
}

double tLayersFunctions::BackLimit(const T3DBaseSpace& s) const noexcept { return LowLimit(s, diBackFront); }
double tLayersFunctions::FrontLimit(const T3DBaseSpace& s) const noexcept {
    return HighLimit(s, diBackFront);
}
double tLayersFunctions::LeftLimit(const T3DBaseSpace& s) const noexcept { return LowLimit(s, diLeftRight); }
double tLayersFunctions::RightLimit(const T3DBaseSpace& s) const noexcept {
    return HighLimit(s, diLeftRight);
}

void tLayersFunctions::FreeColumn(const TBlockData& base, T3DBaseSpace& probe) const noexcept {
    probe.CopyFrom(base);
    const double b = BackLimit(probe);
    const double f = FrontLimit(probe);
    probe.SetBack(b);
    probe.ChangeLength(f - b);
    const double l = LeftLimit(probe);
    const double r = RightLimit(probe);
    probe.SetLeft(l);
    probe.ChangeWidth(r - l);
}

void tLayersFunctions::SpreadTheLayer(int32_t layerix, bool withCSParam) {
    if (withCSParam) CSPr("##### SPREAD #####");
    T3DBaseSpace save;
    for (int pass = 0; pass < 5; ++pass) {
        // Close every block's units up again; its back and left edges stay.
        for (const auto& b : blockList) {
            if (b->fixed || b->layerix != layerix) continue;
            b->ChangeLength(b->numdeep * b->unitlength);
            b->ChangeWidth(b->numwide * b->unitwidth);
        }
        for (size_t i = blockList.size(); i-- > 0;) {
            TBlockData& b = *blockList[i];
            if (b.fixed || b.layerix != layerix) continue;
            SpreadAlong(b, diBackFront, save);
            SpreadAlong(b, diLeftRight, save);
        }
    }
}

// Along the length, or its mirror across the width, which differs in three places: the snap to the
// left line also needs room beyond the spread space's left, the pull-in from beyond the right line
// also needs the block beyond the spread space's right, and a run starting at or inside the left
// line snaps back to it.
void tLayersFunctions::SpreadAlong(TBlockData& b, TDirection axis, T3DBaseSpace& save) {
    const bool across = axis == diLeftRight;
    const double ov = across ? pallet.maxwidthoverhang : pallet.maxlengthoverhang;
    const double line = across ? PalletRightLine() : PalletFrontLine();
    const double ssLo = spreadspace->MinExtent(axis);
    const double ssHi = spreadspace->MaxExtent(axis);
    const double full = across ? fullWidth : fullLength;
    const int32_t count = across ? b.numwide : b.numdeep;
    const double unit = across ? b.unitwidth : b.unitlength;
    const double taper = across ? b.taperinglosswidth : b.taperinglosslength;
    const double unitCap = 0.7 * std::min(b.unitlength, b.unitwidth);
    const double len = b.Extent(axis);
    const double Z = LowLimit(b, axis);
    const double X = HighLimit(b, axis);
    if (!TolGreater(X - Z, len) || count < 1) return;
    save.CopyFrom(b);
    const auto setLo = [&](double v) { b.MoveTo(v, axis); };

    if (count == 1) {
        if (TolGreaterEqual(X, line)) {
            const double gap = std::min(std::max(0.0, maxSpread - taper), unitCap);
            double v = std::min(X - len, Z + gap);
            if (b.numitems > 1) {
                // Whole item pitches, forward only, one per pass.
                const double lo = b.MinExtent(axis);
                v = TolGreater(lo + b.stepdim, v) ? lo : lo + b.stepdim;
            }
            setLo(v);
        } else if (TolLessEqual(Z, ov)) {
            setLo(std::min(X - len, ov));
        } else if (TolGreaterEqual(X, ssHi)) {
            setLo(std::min(X - len, Z + maxSpread - taper));
        } else {
            setLo(Z + (X - len - Z) / 2);
        }
    } else {
        double Y = Z;
        if (TolGreater(ov, Z) && (!across || TolGreater(ssLo, Z))) {
            setLo(std::min(X - len, ov));
            Y = b.MinExtent(axis);
        }
        double V = X;
        if (TolGreater(X, line) && (!across || TolGreater(X, ssHi))) {
            setLo(std::max(line, Y + len) - len);
            V = b.MaxExtent(axis);
        }
        int32_t gaps = count - 1;
        if (TolGreater(Y, ov) && TolGreater(Y, ssLo)) ++gaps;
        if (TolGreater(line, V) && TolGreater(ssHi, V)) ++gaps;
        const double share = (V - Y - len) / gaps;
        const double cap =
            std::min(std::max(0.0, maxSpread - 2 * taper), unitCap) - (len - count * unit) / (count - 1);
        const double g = std::min(share, cap);
        if (TolGreater(g, 0)) {
            SetExtent(b, axis, len + (count - 1) * g);
            setLo(Y + (V - b.Extent(axis) - Y) / 2);
            if (TolGreater(b.MaxExtent(axis), ssHi)) b.MoveBy(ssHi - b.MaxExtent(axis), axis);
        }
        const bool atLowLine = across ? TolLessEqual(Y, ov) : TolEqual(Y, ov);
        if (TolLessEqual(Y, ov) && TolGreaterEqual(V, line))
            setLo((full - b.Extent(axis)) / 2);  // the run spans the deck
        else if (atLowLine)
            setLo(Y);
        else if (gaps > count - 1)
            setLo(Y + g);
    }

    if (!SupportedOk2(b, 0, 0)) {
        SetExtent(b, axis, (b.Extent(axis) + save.Extent(axis)) / 2);
        setLo((b.MinExtent(axis) + save.MinExtent(axis)) / 2);
        if (!SupportedOk2(b, 0, 0)) b.CopyFrom(save);
    }
}

}  // namespace trv
