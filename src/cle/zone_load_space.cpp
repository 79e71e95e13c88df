// How far the next build may reach: drawn dimensions of a flexible container, the start of a zone's
// load space behind what earlier zones hold, and the drawn extent of a growing zone; and the
// flexible-size measures the acceptance compares.
#include <algorithm>
#include <cmath>

#include "cle/zone_load.hpp"
#include "engine/zone_follow.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

// A statistic left at its start value (no usable configuration) sets no bound.
double Stat(double v) noexcept { return v >= kUnlimitedValue ? 0.0 : v; }

}  // namespace

// Draws by rejection: sizes are redrawn until one holds at least the volume best has loaded and,
// when best has everything in, is also smaller than best's own box. The result is left in space.
void tZoneLoad::DrawFlexibleDims(const tZoneLoad& best) {
    boxData->UpdateDimensionStats();
    const double oldL = space.length, oldW = space.width, oldH = space.height;
    const TXMLFlexidims& fd = container->flexiDims;
    const double Lmin = std::max(fd.minlength, Stat(boxData->minLength));
    const double Wmin = std::max(fd.minwidth, Stat(boxData->minWidth));
    const double Hmin = std::max(fd.minheight, Stat(boxData->minHeight));
    // The box best really needs, each side raised to its configured minimum; once all is in, a new
    // size must come out below this.
    const double V = std::max(best.usedLength, fd.minlength) * std::max(best.usedWidth, fd.minwidth) *
                     std::max(best.usedHeight, fd.minheight);
    const bool sequenced = options->isFlexiDimsSequenced;
    const double S1 = fd.maxlength, S2 = fd.maxwidth, S3 = fd.maxheight;
    const int32_t iteration = searchCount1;
    const bool smallFirst = iteration < container->settings.maxnonimproveiters / 6 &&
                            Lmin * Wmin * Hmin > best.loadedVolume;
    // The dimension below its cap: the cap itself, the minimum, or a half-unit step between.
    const auto drawDim = [this](double lo, double cap) {
        // With draws uniform over 0..1 the cap comes up in 10% of calls, the minimum in 9% and a
        // half-unit step in 81%.
        if (NextRandom() >= 0.9) return cap;
        if (NextRandom() >= 0.9) return lo;
        return RandomMultiple(lo, cap, 0.5);
    };
    int32_t i = 1;
    for (;; ++i) {
        if (iteration == 1) {
            space.SetDims(fd.maxlength, fd.maxwidth, fd.maxheight);
        } else if (smallFirst) {
            space.SetDims(Lmin, Wmin, Hmin);
        } else {
            double v = fd.maxlength;
            if (sequenced) {
                const double r = NextRandom();
                v = r > 0.97 ? S1 : r > 0.3 ? S2 : S3;
            }
            // A longer side would reach V even with the smallest cross-section and be rejected
            // below. With V 24 and minima 2 x 2 the cap is 6.
            if (best.allIn) v = std::min(v, SafeDiv(V, Wmin * Hmin, v));
            v = std::max(v, fd.minlength);
            const double l = drawDim(Lmin, v);

            double f = fd.maxwidth;
            if (sequenced) {
                const double r = NextRandom();
                // The width picks its cap from the two that the length's size class leaves. With
                // caps 120, 80 and 60, a length of 70 is over 60 but within 80, so the width is
                // capped at 120 or 60.
                if (TolLessEqual(l, S3))
                    f = r > 0.7 ? S1 : S2;
                else if (TolLessEqual(l, S2))
                    f = r > 0.5 ? S1 : S3;
                else
                    f = r > 0.5 ? S2 : S3;
            }
            if (best.allIn) f = std::min(f, SafeDiv(V, l * Hmin, f));
            f = std::max(f, fd.minwidth);
            const double w = drawDim(Wmin, f);

            double j = fd.maxheight;
            // The height takes the cap the other two sides leave. With the same caps, length 100
            // and width 50 give 80: the smaller side fits 60, the larger exceeds 80.
            if (sequenced) j = TolGreater(std::min(l, w), S3) ? S3 : TolGreater(std::max(l, w), S2) ? S2 : S1;
            if (best.allIn) j = std::min(j, SafeDiv(V, l * w, j));
            j = std::max(j, fd.minheight);
            const double h = drawDim(Hmin, j);
            space.SetDims(l, w, h);
        }
        if (i > kFlexTryLimit) break;
        const double vol = space.DimsVolume();
        const bool again = TolLess(vol, best.loadedVolume) || (best.allIn && !TolLess(vol, V));
        if (!again) break;
    }
    // Counts draws, not failures: a size accepted only at draw 30000 is dropped too, and the old
    // one returns.
    if (i > kFlexKeepAfter) space.SetDims(oldL, oldW, oldH);
}

// Chooses the axis along which the zone follows the earlier ones, then shifts the near face of the
// space relative to where the loaded blocks end on that axis.
void tZoneLoad::AdvanceSpacePastBlocks() {
    if (blocks.IsEmpty() || zoneIndex <= 0 || !(container->autoZoned || container->zones.size() >= 2)) return;
    const bool separated = options->isFlexiZonesSeparated;
    const bool zamble = options->isZamble || options->isTressunCarsResh;
    if (boxData->batches.size() > 1 && !separated && !zamble) return;
    // Zones the job gives are places: each accepts its own goods (matching codes, weight limit),
    // so a zone's space never reaches back over an earlier zone's ground. Only zones the engine
    // made, a chain of flexible zones or the separated layout move their bounds.
    if (!container->autoZoned && !container->flexZoneChain && !separated) return;
    enum { kNone, kSeparated, kLength, kWidth } mode = kNone;
    if (separated) {
        mode = kSeparated;
    } else if (container->autoZoned) {
        // A zone that starts higher than the one before it (a pallet layer) lies on what that zone
        // loaded, not behind it: moved back past those blocks, it lost every place over them.
        const auto z = static_cast<std::size_t>(zoneIndex);
        if (z < container->zones.size() &&
            !TolEqual(container->zones[z].bottom(), container->zones[z - 1].bottom()))
            return;
        mode = kLength;
    } else {
        const auto z = static_cast<std::size_t>(zoneIndex);
        if (z >= container->zones.size()) return;
        switch (ZoneFollows(container->zones[z - 1], container->zones[z])) {
            case tZoneFollow::AlongLength: mode = kLength; break;
            case tZoneFollow::AcrossWidth: mode = kWidth; break;
            case tZoneFollow::None: return;
        }
    }
    // Taken over the blocks of all zones, so the furthest end counts even when it is not the
    // previous zone's.
    double endL = 0;
    double endW = 0;
    for (const auto& b : blocks) {
        endL = std::max(endL, b->front());
        endW = std::max(endW, b->right());
    }
    switch (mode) {
        case kSeparated: {
            // Here the target may reach a quarter of the space's length back over the blocks: end
            // 400 and length 200 give 350.
            const double e = zamble ? endL - 0.25 * space.length : endL;
            GrowBackBy(space, space.crd.lcoord - e);
            break;
        }
        case kLength:
            // The start goes back from the furthest end by the longest box length, leaving gaps
            // beside shorter rows reachable, but not below 0. End 500 and longest 120 give 380;
            // from a start of 450 the amount is 70, and it turns negative when the start lies
            // before 380.
            GrowBackBy(space, space.crd.lcoord - std::max(0.0, endL - boxData->maxLength));
            break;
        case kWidth:
            GrowLeftBy(space, space.crd.wcoord - std::max(0.0, endW - boxData->maxWidth));
            break;
        case kNone:
            break;
    }
}

// Each growing extent is drawn from the zone's geometry as opened, not from the previous draw, so
// variations do not add up over iterations.
void tZoneLoad::DrawSpaceExtents() {
    const double phi = container->flexZoneVariation;
    if (space.growLength) {
        const double r = NextRandom();
        // The distance from the present back to the opened front, plus up to phi of the
        // container's length. Container 1000, phi 0.1, r 0.5, opened front 500 and back 250 give
        // 300.
        const double n = std::min(container->length - container->settings.loadingmargin,
                                  r * phi * container->length + (zoneStartLength + zoneLength - space.back()));
        // A zone that already ended at the container's front has no room ahead, so the change in
        // length is taken at its back.
        if (TolEqual(zoneStartLength + zoneLength, container->front()) && !options->isFlexiZonesSeparated)
            GrowBackBy(space, n - space.length);
        else
            space.length = n;
    }
    if (space.growWidth) {
        const double r = NextRandom();
        const double n =
            std::min(container->width, zoneStartWidth + zoneWidth - space.left() + r * phi * container->width);
        // The same at the right wall: the left face moves, and the amount is negative when the
        // space widens.
        if (TolEqual(zoneStartWidth + zoneWidth, container->right()))
            ShrinkLeftBy(space, space.width - n);
        else
            space.width = n;
    }
    if (space.growHeight) {
        const double r = NextRandom();
        const double H = container->height;
        // Unlike length and width, height varies both ways: opened at 50 with H 100 and phi 0.1,
        // it runs from 40 to 60.
        double n = zoneHeight - phi * H + 2 * phi * H * r;
        n = std::max(n, Stat(boxData->minHeight));
        // Applied after the minimum, so the container's top wins when the two conflict.
        n = std::min(n, H - space.bottom());
        space.height = n;
    }
}

void tZoneLoad::FlexUsedDims(double& l, double& w, double& h) const noexcept {
    const TXMLFlexidims& fd = container->flexiDims;
    l = std::max(fd.minlength, zoneUsedLength);
    w = std::max(fd.minwidth, zoneUsedWidth);
    h = std::max(fd.minheight, zoneUsedHeight);
}

// Measures the whole load's used extents, not the current zone's, which is why FlexUsedDims does
// not serve here.
double tZoneLoad::FlexDimsSpread() const noexcept {
    const TXMLFlexidims& fd = container->flexiDims;
    const double l = std::max(fd.minlength, usedLength);
    const double w = std::max(fd.minwidth, usedWidth);
    const double h = std::max(fd.minheight, usedHeight);
    return std::max({l, w, h}) - std::min({l, w, h});
}

double tZoneLoad::FlexCrossDiagonal() const noexcept {
    double d[3];
    FlexUsedDims(d[0], d[1], d[2]);
    std::sort(d, d + 3);
    // Twice the diagonal of the face spanned by the two shorter sides: 3, 4 and 10 give 10.
    return 2 * std::sqrt(d[0] * d[0] + d[1] * d[1]);
}

double tZoneLoad::LengthPlusGirth() const noexcept {
    double d[3];
    FlexUsedDims(d[0], d[1], d[2]);
    std::sort(d, d + 3);
    // The longest side plus the girth around the other two: 3, 4 and 10 give 10 + 8 + 6 = 24.
    return d[2] + 2 * d[1] + 2 * d[0];
}

double tZoneLoad::FlexBoxVolume() const noexcept {
    double l, w, h;
    FlexUsedDims(l, w, h);
    return l * w * h;
}

bool tZoneLoad::FlexDimsWithin(double limit) const noexcept {
    double l, w, h;
    FlexUsedDims(l, w, h);
    // Compared without tolerance, and the raised sides count: a minimum above the limit fails even
    // for a small load.
    return l <= limit && w <= limit && h <= limit;
}

}  // namespace trv::cle
