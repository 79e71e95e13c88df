// Height and floor profiles, capacities, pallet sizes, and the quarter turn of a container with its
// restore operations. The profile queries run for every placement candidate: one pass over the
// points each, no allocation (ProfileVolume aside).
#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/numbers.hpp"
#include "packing/container_info.hpp"

namespace trv {

namespace {

// A point found by a profile search, or none.
struct Found {
    bool ok = false;
    double l = 0;
    double w = 0;
    double h = 0;

    void Take(const T3DCoordPt& p) {
        ok = true;
        l = p.crd.lcoord;
        w = p.crd.wcoord;
        h = p.crd.hcoord;
    }
};

// Interpolates linearly at x between (x0, y0) and (x1, y1); callers ensure x0 and x1 differ.
double Lerp(double x, double x0, double y0, double x1, double y1) { return y0 + (x - x0) / (x1 - x0) * (y1 - y0); }

}  // namespace

double TContainerInfo::UsableLength() const noexcept { return length - Margin(); }

double TContainerInfo::WidthLessMargin() const noexcept { return width - Margin(); }

double TContainerInfo::UsableFloorArea() const noexcept { return (length - Margin()) * (width - Margin()); }

double TContainerInfo::LoadFloorArea() const noexcept {
    return isPallet ? PalletLength() * PalletWidth() : length * width;
}

bool TContainerInfo::HasNoProfile() const noexcept { return heightPoints.empty() && floorPoints.empty(); }

bool TContainerInfo::ProfileLevel() const noexcept {
    if (!heightPoints.empty()) return false;
    return std::all_of(floorPoints.begin(), floorPoints.end(),
                       [this](const T3DCoordPt& p) { return p.crd.hcoord == floorPoints.front().crd.hcoord; });
}

bool TContainerInfo::IsPlainBox() const noexcept {
    return HasNoProfile() && lostSpaces.empty() && axleLimits.empty() && !HasGivenZones();
}

bool TContainerInfo::OverhangAllowed() const noexcept {
    return TolGreater(pallet.maxlengthoverhang, 0) || TolGreater(pallet.maxwidthoverhang, 0);
}

double TContainerInfo::LengthLessOverhang() const noexcept { return savedLength - pallet.maxlengthoverhang; }

double TContainerInfo::PalletLength() const noexcept { return savedLength - 2 * pallet.maxlengthoverhang; }

double TContainerInfo::WidthLessOverhang() const noexcept { return savedWidth - pallet.maxwidthoverhang; }

double TContainerInfo::PalletWidth() const noexcept { return savedWidth - 2 * pallet.maxwidthoverhang; }

bool TContainerInfo::WithinValueMax(double value) const noexcept {
    if (valueMax > 4999999999.5) return true;  // unlimited
    return valueMax >= value;
}

double TContainerInfo::VolumeCapacity() const noexcept { return std::min(cappedVolume, volumeCapacity); }

double TContainerInfo::ProfileVolume(bool ceiling) const {
    const std::vector<T3DCoordPt>& pts = ceiling ? heightPoints : floorPoints;
    if (pts.empty()) return 0;
    // The profile integrated along its axis over the whole container, steps and the heights that
    // hold to the walls included; across it the profile is constant.
    const double extent = frontView ? width : length;
    const double across = frontView ? length : width;
    std::vector<double> cuts{0, extent};
    for (const auto& p : pts) {
        const double q = frontView ? p.crd.wcoord : p.crd.lcoord;
        if (TolGreater(q, 0) && TolLess(q, extent)) cuts.push_back(q);
    }
    std::sort(cuts.begin(), cuts.end());
    double volume = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double a = cuts[k];
        const double b = cuts[k + 1];
        if (!TolGreater(b, a)) continue;
        volume += (b - a) * (ProfileAlong(ceiling, a, false) + ProfileAlong(ceiling, b, true)) / 2;
    }
    return volume * across;
}

double TContainerInfo::UsableVolume() const {
    double v = heightPoints.empty() ? length * width * height : ProfileVolume(true);
    if (!floorPoints.empty()) v -= ProfileVolume(false);
    return v;
}

bool TContainerInfo::InFullHeightRegion(double l, double w) const noexcept {
    return TolGreaterEqual(l, fullHeightLMin) && TolLessEqual(l, fullHeightLMax) &&
           TolGreaterEqual(w, fullHeightWMin) && TolLessEqual(w, fullHeightWMax);
}

double TContainerInfo::ProfileAlong(bool ceiling, double x, bool before) const noexcept {
    const std::vector<T3DCoordPt>& pts = ceiling ? heightPoints : floorPoints;
    // The nearest points at or below x and at or above it along the profile's axis. Two points at
    // one coordinate are a step: the first given holds up to it, the last given from it on.
    const T3DCoordPt* lo = nullptr;
    const T3DCoordPt* hi = nullptr;
    double loX = 0;
    double hiX = 0;
    for (const auto& pt : pts) {
        const double q = frontView ? pt.crd.wcoord : pt.crd.lcoord;
        if (before ? TolLess(q, x) : TolLessEqual(q, x)) {
            if (lo == nullptr || !TolLess(q, loX)) {
                lo = &pt;
                loX = q;
            }
        }
        if (before ? TolGreaterEqual(q, x) : TolGreater(q, x)) {
            if (hi == nullptr || TolLess(q, hiX)) {
                hi = &pt;
                hiX = q;
            }
        }
    }
    if (lo != nullptr && !before && TolEqual(loX, x)) return lo->crd.hcoord;
    if (hi != nullptr && before && TolEqual(hiX, x)) return hi->crd.hcoord;
    // Before the first point and past the last the nearest given height holds to the wall.
    if (lo == nullptr && hi == nullptr) return ceiling ? height : 0;
    if (lo == nullptr) return hi->crd.hcoord;
    if (hi == nullptr) return lo->crd.hcoord;
    return Lerp(x, loX, lo->crd.hcoord, hiX, hi->crd.hcoord);
}

double TContainerInfo::ProfileHeightAt(bool ceiling, double l, double w) const noexcept {
    return ProfileAlong(ceiling, frontView ? w : l, false);
}

double TContainerInfo::ProfileExtreme(bool ceiling, double back, double front, double left, double right) const noexcept {
    const double a = frontView ? left : back;
    const double b = frontView ? right : front;
    const auto worse = [ceiling](double u, double v) { return ceiling ? std::min(u, v) : std::max(u, v); };
    double v = worse(ProfileAlong(ceiling, a, false), ProfileAlong(ceiling, b, true));
    for (const auto& pt : ceiling ? heightPoints : floorPoints) {
        const double q = frontView ? pt.crd.wcoord : pt.crd.lcoord;
        if (TolGreater(q, a) && TolLess(q, b)) v = worse(v, pt.crd.hcoord);
    }
    return v;
}

double TContainerInfo::FloorHeightAt(double l, double w) const noexcept {
    return floorVaries ? ProfileHeightAt(false, l, w) : 0;
}

double TContainerInfo::CeilingHeightAt(double l, double w) const noexcept {
    if (!ceilingVaries) return height;
    if (TolGreater(l, length) || TolGreater(w, width)) return 0;
    return ProfileHeightAt(true, l, w);
}

double TContainerInfo::CeilingOver(double back, double front, double left, double right) const noexcept {
    return ceilingVaries ? ProfileExtreme(true, back, front, left, right) : height;
}

double TContainerInfo::FloorUnder(double back, double front, double left, double right) const noexcept {
    return floorVaries ? ProfileExtreme(false, back, front, left, right) : 0;
}

bool TContainerInfo::ShapeAdmits(const T3DBaseSpace& box) const noexcept {
    if (ceilingVaries && TolGreater(box.top(), CeilingOver(box.back(), box.front(), box.left(), box.right())))
        return false;
    if (floorVaries && TolLess(box.bottom(), FloorUnder(box.back(), box.front(), box.left(), box.right())))
        return false;
    for (const auto& s : lostSpaces)
        if (box.Overlaps3DSpace(s)) return false;
    return true;
}

bool TContainerInfo::OnFloor(const T3DCoord& c) const noexcept {
    return TolLessEqual(c.hcoord, FloorHeightAt(c.lcoord, c.wcoord));
}

double TContainerInfo::CeilingLengthAt(double l, double h) const noexcept {
    if (TolGreater(h, height)) return length;
    Found lower;
    Found upper;
    for (const auto& pt : heightPoints) {
        const T3DCoord& p = pt.crd;
        if (TolLessEqual(p.hcoord, h) && TolLessEqual(p.lcoord, l) && (!lower.ok || TolGreater(p.lcoord, lower.l)))
            lower.Take(pt);
        if (TolGreaterEqual(p.hcoord, h) && TolGreaterEqual(p.lcoord, l) && (!upper.ok || TolLess(p.lcoord, upper.l)))
            upper.Take(pt);
    }
    if (!lower.ok) return -1;
    if (upper.ok && !TolEqual(upper.h, lower.h)) return lower.l + (h - lower.h) / (upper.h - lower.h) * (upper.l - lower.l);
    return lower.l;
}

double TContainerInfo::FloorLengthBelow(double h) const noexcept {
    double best = length + 1;
    for (const auto& p : floorPoints)
        if (TolLessEqual(p.crd.hcoord, h) && p.crd.lcoord < best) best = p.crd.lcoord;
    return best;
}

double TContainerInfo::CeilingWidthAt(double w, double h) const noexcept {
    if (TolGreater(h, height)) return width;
    Found upper;
    for (const auto& pt : heightPoints) {
        const T3DCoord& p = pt.crd;
        if (TolGreaterEqual(p.hcoord, h) && TolGreater(p.wcoord, w) && (!upper.ok || TolLess(p.wcoord, upper.w)))
            upper.Take(pt);
    }
    const double bound = upper.ok ? upper.w : width + 1;
    Found lower;
    for (const auto& pt : heightPoints) {
        const T3DCoord& p = pt.crd;
        if (TolLessEqual(p.hcoord, h) && TolLess(p.wcoord, bound) && (!lower.ok || TolGreater(p.wcoord, lower.w)))
            lower.Take(pt);
    }
    if (!lower.ok) return -1;
    if (upper.ok && !TolEqual(upper.h, lower.h)) return lower.w + (h - lower.h) / (upper.h - lower.h) * (upper.w - lower.w);
    return lower.w;
}

double TContainerInfo::FloorWidthAtHeight(double w, double h) const noexcept {
    Found a;
    Found b;
    for (const auto& pt : floorPoints) {
        const T3DCoord& p = pt.crd;
        if (TolGreaterEqual(p.hcoord, h) && TolLessEqual(p.wcoord, w) && (!a.ok || TolGreater(p.wcoord, a.w)))
            a.Take(pt);
        if (TolLessEqual(p.hcoord, h) && TolGreaterEqual(p.wcoord, w) && (!b.ok || TolLess(p.wcoord, b.w)))
            b.Take(pt);
    }
    if (!a.ok) return -1;
    if (!b.ok || TolEqual(a.h, b.h)) return a.w;
    return a.w + (a.h - h) / (a.h - b.h) * (b.w - a.w);
}

double TContainerInfo::FloorWidthLimit(double w, double h) const noexcept {
    if (!(floorVaries && frontView)) return width;
    double aW = -1;
    double aH = height + 1;
    double bW = width + 1;
    double bH = -1;
    for (const auto& pt : floorPoints) {
        const T3DCoord& p = pt.crd;
        if (TolLessEqual(p.wcoord, w) && TolGreater(p.wcoord, aW)) {
            aW = p.wcoord;
            aH = p.hcoord;
        }
        if (TolGreaterEqual(p.wcoord, w) && TolLess(p.wcoord, bW)) {
            bW = p.wcoord;
            bH = p.hcoord;
        }
    }
    if (TolEqual(aH, bH)) return bW;
    if (TolGreater(bW, w) && TolLessEqual(aW, w) && TolGreater(bH, h)) return aW + (aH - h) / (aH - bH) * (bW - aW);
    return w;
}

double TContainerInfo::FloorHeightAtWidth(double h, double w) const noexcept {
    Found a;
    Found b;
    for (const auto& pt : floorPoints) {
        const T3DCoord& p = pt.crd;
        if (TolLessEqual(p.hcoord, h) && TolLessEqual(p.wcoord, w) && (!a.ok || TolGreater(p.wcoord, a.w)))
            a.Take(pt);
        if (TolGreaterEqual(p.hcoord, h) && TolGreaterEqual(p.wcoord, w) && (!b.ok || TolLess(p.wcoord, b.w)))
            b.Take(pt);
    }
    if (!a.ok) return -1;
    if (!b.ok || TolEqual(a.w, b.w)) return a.h;
    return a.h + (w - a.w) / (b.w - a.w) * (b.h - a.h);
}

double TContainerInfo::WidthAtHeight(double l, double h) const noexcept {
    if (TolGreater(l, length) || TolGreater(h, height)) return 0;
    if (!floorVaries) return width;
    double w0 = 0;
    double wMax = 0;
    double g = 0;
    bool haveMax = false;
    for (const auto& pt : floorPoints) {
        const T3DCoord& p = pt.crd;
        if (TolEqual(p.hcoord, 0) && p.wcoord > w0) w0 = p.wcoord;
        if (!haveMax || p.wcoord > wMax) {
            haveMax = true;
            wMax = p.wcoord;
            g = p.hcoord;
        }
    }
    if (TolLess(h, g)) {
        // Only a query below the floor can meet g = 0 here: the floor is at full width from the ground.
        return SafeDiv(h * wMax + w0 * (g - h), g, wMax);
    }
    return wMax;
}

double TContainerInfo::MaxHeightDiffAt(bool both, double h) const noexcept {
    const double H = savedHeight;
    // Blend from the bottom value a to the top value b; a container without height has only its
    // bottom value.
    // Only the blends the answer needs: every candidate check and score asks.
    auto f = [H, h](double a, double b) { return SafeDiv(H - h, H, 1.0) * a + SafeDiv(h, H, 0.0) * b; };
    auto palletBlend = [&] { return f(pallet.maxlayerheightdiff, pallet.maxlayerheightdiffattop); };
    auto settingsBlend = [&] { return f(settings.maxsupportheightdiff, settings.maxsupportheightdiffattop); };
    if (both) return std::max(palletBlend(), settingsBlend());
    if (pallet.loadinlayers) return palletBlend();
    if (supportDiffGrows) return settingsBlend();
    return settings.maxsupportheightdiff;
}

double TContainerInfo::MaxHeightDiffBetween(const t3DSpace& space, const t3DSpace& other) const noexcept {
    return MaxHeightDiffAt(false, (space.top() + other.bottom()) / 2);
}

void TContainerInfo::SetPalletLayerDefaults() {
    pallet.loadinlayers = true;
    pallet.spreadblocks = true;
    pallet.mixedlayers = true;
    pallet.centerload = true;
    pallet.fulllayersonly = false;
    pallet.minutilforlayers = savedMinUtilForLayers;
    pallet.maxlayerheightdiff = settings.maxsupportheightdiff;
    pallet.maxlayerheightdiffattop = settings.maxsupportheightdiffattop;
    flexZoneVariation = 0.1;
}

void TContainerInfo::Rotate90() {
    const double W = width;
    rotation = (rotation + 1) % 4;

    // The profiles turn too: read unturned, a ceiling low at the back stood over the front of a
    // zone built from another corner. A profile across the width comes to run along the length
    // from the far wall (W - w), which reverses it; one along the length runs across the width.
    for (auto* pts : {&heightPoints, &floorPoints})
        for (auto& p : *pts) p.crd = T3DCoord{W - p.crd.wcoord, p.crd.lcoord, p.crd.hcoord};
    if (frontView) ReverseProfiles();
    frontView = !frontView;

    for (auto& s : lostSpaces) TransposeSpace(*this, s);
    for (auto& z : zones) {
        TransposeSpace(*this, z);
        const double oldOrigW = z.origCrd.wcoord;
        z.origCrd.wcoord = z.origCrd.lcoord;
        z.origCrd.lcoord = W - (oldOrigW + z.origWidth);
        std::swap(z.origLength, z.origWidth);
        z.origHeight = z.height;
    }

    // The centre-of-gravity margins stay the container's own: every test of them takes the centre
    // to the container's own frame (OwnLengthAt, OwnWidthAt).

    std::swap(savedLength, savedWidth);
    const double lMin = fullHeightLMin;
    const double lMax = fullHeightLMax;
    fullHeightLMin = W - fullHeightWMax;
    fullHeightLMax = W - fullHeightWMin;
    fullHeightWMin = lMin;
    fullHeightWMax = lMax;
    std::swap(doorLength, doorWidth);
    std::swap(spreadGapL, spreadGapW);
    std::swap(negLengthOverhang, negWidthOverhang);
    std::swap(pallet.maxlengthoverhang, pallet.maxwidthoverhang);
    std::swap(settings.unitlengthmargin, settings.unitwidthmargin);

    if (middleGap) TransposeSpace(*this, *middleGap);
    std::swap(length, width);
}

void TContainerInfo::MirrorProfilesInWidth() noexcept {
    for (auto& p : heightPoints) p.crd.wcoord = width - p.crd.wcoord;
    for (auto& p : floorPoints) p.crd.wcoord = width - p.crd.wcoord;
    if (frontView) ReverseProfiles();
}

// A mirror or turn that runs the profile's axis the other way reverses the points too, so that
// every reader meets them in the order they lie along the axis: at a step, the side that holds up
// to it first. Read in the old order, the step is a slope from the point before it.
void TContainerInfo::ReverseProfiles() noexcept {
    std::reverse(heightPoints.begin(), heightPoints.end());
    std::reverse(floorPoints.begin(), floorPoints.end());
}

double TContainerInfo::OwnLengthAt(double l, double w) const noexcept {
    // Each turn takes (l, w) to (W - w, l); the mirror follows the turns. savedLength and
    // savedWidth turn with the frame.
    const double turned = frameMirrored ? frameMirrorSum - w : w;
    switch (rotation) {
        case 1: return turned;
        case 2: return savedLength - l;
        case 3: return savedWidth - turned;
        default: return l;
    }
}

void TContainerInfo::RotateBack() {
    for (int i = 0; i < 4 && rotation != 0; ++i) Rotate90();
}

// The kept length overhang belongs to the container's own length axis, which a quarter turn makes
// the width axis.
void TContainerInfo::RestoreLengthOverhang() noexcept {
    (rotation % 2 == 0 ? pallet.maxlengthoverhang : pallet.maxwidthoverhang) = savedLengthOverhang;
}

void TContainerInfo::RestoreDims() {
    length = savedLength;
    width = savedWidth;
    height = savedHeight;
    weightCapacity = savedWeightCapacity;
    settings.maxnonimproveiters = savedMaxNonImproveIters;
    highestPlaceCoord = savedHighestPlaceCoord;
    RestoreLengthOverhang();
}

void TContainerInfo::RestoreOriginal() {
    length = savedLength;
    width = savedWidth;
    height = savedHeight;
    weightCapacity = savedWeightCapacity;
    highestPlaceCoord = savedHighestPlaceCoord;
    RestoreLengthOverhang();
    loadBottomToTop = savedLoadBottomToTop;
    pallet.loadinlayers = savedLayers;
    pallet.mixedlayers = savedMixedLayers;
    for (std::size_t i = zones.size(); i-- > 0;) {
        if (zones[i].temporary)
            zones.erase(zones.begin() + static_cast<std::ptrdiff_t>(i));
        else
            zones[i].RestoreGeometry();
    }
}

}  // namespace trv
