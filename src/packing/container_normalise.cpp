// Container normalisation: turns a container filled by the input operations into the form the
// builders work with. Runs once per container type and engine thread, before the search.
#include <algorithm>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "foundation/sort.hpp"
#include "packing/container_info.hpp"

namespace trv {

namespace {

bool AtNearCorner(const T3DCoordPt& p) { return TolEqual(p.crd.lcoord, 0) && TolEqual(p.crd.wcoord, 0); }

bool AtFarCorner(const T3DCoordPt& p, double length, double width) {
    return TolEqual(p.crd.lcoord, length) && TolEqual(p.crd.wcoord, width);
}

bool Varies(const std::vector<T3DCoordPt>& points) {
    for (const auto& p : points)
        if (p.crd.hcoord != points.front().crd.hcoord) return true;
    return false;
}

// Points of one height that still say something: a ceiling below the container's own height, a
// floor above 0. Ignored they would let units through that ceiling or into that floor.
bool LowerThroughout(const std::vector<T3DCoordPt>& ceiling, double height) {
    return !ceiling.empty() && TolLess(ceiling.front().crd.hcoord, height);
}
bool RaisedThroughout(const std::vector<T3DCoordPt>& floor) {
    return !floor.empty() && TolGreater(floor.front().crd.hcoord, 0);
}

// Walks the raised floor points: one at the near corner asks for a mirror, one at the far corner
// cancels it and ends the walk.
bool RaisedFloorAtNearCorner(const std::vector<T3DCoordPt>& floor, double length, double width) {
    bool mirror = false;
    for (const auto& p : floor) {
        if (!TolGreater(p.crd.hcoord, 0)) continue;
        if (AtNearCorner(p)) mirror = true;
        if (AtFarCorner(p, length, width)) {
            mirror = false;
            break;
        }
    }
    return mirror;
}

bool CeilingLowAtNearCorner(const std::vector<T3DCoordPt>& ceiling, double height) {
    for (const auto& p : ceiling)
        if (AtNearCorner(p) && p.crd.hcoord < height) return true;
    return false;
}

bool Between(double v, double lo, double hi) { return TolGreaterEqual(v, lo) && TolLessEqual(v, hi); }

// Whether zone b continues the chain from zone a: stacked on it, beside it, or behind / in front.
bool ZonesAdjacent(const tZoneInfo& a, const tZoneInfo& b) {
    const bool sameLength = TolEqual(b.back(), a.back()) && TolEqual(b.length, a.length);
    const bool sameWidth = TolEqual(b.left(), a.left()) && TolEqual(b.width, a.width);
    const bool sameHeight = TolEqual(b.bottom(), a.bottom()) && TolEqual(b.height, a.height);
    if (b.startCorner == a.startCorner && sameLength && sameWidth && Between(b.bottom(), a.bottom(), a.top()))
        return true;
    if (sameLength && sameHeight && Between(b.left(), a.left(), a.right())) return true;
    if (sameWidth && sameHeight && Between(b.back(), a.back(), a.front())) return true;
    return false;
}

// The floor's height on either side of x along the length: two points at one coordinate are a
// step, the first given holding up to it and the last given from it on (as `ProfileAlong` reads them).
struct TFloorSides {
    bool any = false;
    double before = 0;
    double from = 0;
};
TFloorSides FloorSidesAt(const std::vector<T3DCoordPt>& floor, double x) {
    TFloorSides s;
    for (const auto& p : floor) {
        if (!TolEqual(p.crd.lcoord, x)) continue;
        if (!s.any) s.before = p.crd.hcoord;
        s.from = p.crd.hcoord;
        s.any = true;
    }
    return s;
}

// The profile from x on along the length, moved back by x: the points up to x give way to one at x
// holding the height the profile has just past it (a step's far side, else straight between the
// nearest points, else the nearest given), read as `ProfileAlong` reads the points as given.
void CutProfileBefore(std::vector<T3DCoordPt>& points, double x) {
    if (points.empty()) return;
    const TFloorSides at = FloorSidesAt(points, x);
    double h = at.from;
    if (!at.any) {
        const T3DCoordPt* lo = nullptr;
        const T3DCoordPt* hi = nullptr;
        for (const auto& p : points) {
            if (TolLess(p.crd.lcoord, x)) {
                if (lo == nullptr || !TolLess(p.crd.lcoord, lo->crd.lcoord)) lo = &p;
            } else if (hi == nullptr || TolLess(p.crd.lcoord, hi->crd.lcoord)) {
                hi = &p;
            }
        }
        if (hi == nullptr)
            h = lo->crd.hcoord;
        else if (lo == nullptr)
            h = hi->crd.hcoord;
        else  // lo lies below x and hi at or above it: the divisor is positive
            h = lo->crd.hcoord + (hi->crd.hcoord - lo->crd.hcoord) * (x - lo->crd.lcoord) /
                                     (hi->crd.lcoord - lo->crd.lcoord);
    }
    std::erase_if(points, [x](const T3DCoordPt& p) { return !TolGreater(p.crd.lcoord, x); });
    for (auto& p : points) p.crd.lcoord -= x;
    points.insert(points.begin(), T3DCoordPt(T3DCoord{0, 0, h}));
}

// A lost space that fills the container's width and usable height: a wall across it.
bool SpansCross(const tLostSpaceInfo& s, double width, double usableHeight) {
    return !TolGreater(s.left(), 0) && TolGreaterEqual(s.right(), width) && !TolGreater(s.bottom(), 0) &&
           TolGreaterEqual(s.top(), usableHeight);
}

}  // namespace

// The part before x along the length is a wall: the container begins at x, as a plain one that
// much shorter. Its lost spaces, zones and profiles move back by x (what lies before x is cut
// off) and the answer moves the load forward by it again (`lengthOffset`). Planned with the wall
// as a lost space, the search reached the plain container's load only with many more tries.
void TContainerInfo::CutFrontWall(double x) {
    lengthOffset += x;
    length -= x;
    flexiDims.flexibledims = false;
    std::erase_if(lostSpaces, [x](const tLostSpaceInfo& s) { return !TolGreater(s.front(), x); });
    for (auto& s : lostSpaces) {
        if (TolLess(s.back(), x)) s.length = s.front() - x;
        s.crd.lcoord = std::max(s.back() - x, 0.0);
    }
    // Zones keep their places in the list (the answer names a zone by its place).
    for (auto& z : zones) {
        if (z.diagonal) continue;
        const double back = std::max(z.back() - x, 0.0);
        z.length = std::max(z.front() - x, 0.0) - back;
        z.crd.lcoord = back;
        z.origCrd.lcoord = back;
    }
    CutProfileBefore(floorPoints, x);
    CutProfileBefore(heightPoints, x);
}

// A lost space the job gives across the whole width and usable height at one end of the length is
// a wall there, as a floor stepping up to the roof is: at the rear the container ends where it
// begins, at the front (with cutFront) the container begins where it ends.
void TContainerInfo::LostSpacesToWalls(double usableHeight, double wSpacing, double lSpacing, bool cutFront) {
    // A flexible container plans its own length up to its maximum: a space at either end stays.
    if (isPallet || flexiDims.flexibledims || (frontView && !(floorPoints.empty() && heightPoints.empty()))) return;
    for (bool cut = true; cut;) {
        cut = false;
        for (const auto& s : lostSpaces) {
            if (!SpansCross(s, width - wSpacing, usableHeight)) continue;
            const double jobLength = length - lSpacing;
            if (TolGreater(s.back(), 0) && TolLess(s.back(), jobLength) && TolGreaterEqual(s.front(), jobLength)) {
                const double x = s.back();
                length = x + lSpacing;
                flexiDims.flexibledims = false;
                std::erase_if(lostSpaces, [x](const tLostSpaceInfo& l) { return !TolLess(l.back(), x); });
                for (auto& l : lostSpaces)
                    if (TolGreater(l.front(), x)) l.length = x - l.back();
                for (auto& z : zones)
                    if (!z.diagonal && TolGreater(z.front(), x)) z.length = std::max(x - z.back(), 0.0);
                cut = true;
                break;
            }
            if (cutFront && !TolGreater(s.back(), 0) && TolGreater(s.front(), 0) && TolLess(s.front(), jobLength)) {
                CutFrontWall(s.front());
                cut = true;
                break;
            }
        }
    }
}

// A floor that steps up to the container's full height at one end is a wall there: at the rear
// the container ends at the step, at the front it begins there (with cutFront; else the part
// before it is a lost space of the container's width and height); the floor keeps the points on
// the open side of the step. Read as a
// profile, the step sends every block down the profile paths (capped at 80 % of the container so
// they can follow a rise that no unit can stand on): a truck 600 long whose
// floor reaches the roof from 300 on took 168 cartons where the plain truck 300 long takes 180.
// A slope up to the roof is not a step and stays a profile.
void TContainerInfo::FloorStepsToWalls(double usableHeight, double lSpacing, bool cutFront) {
    if (floorPoints.empty()) return;
    const auto full = [usableHeight](double h) { return TolGreaterEqual(h, usableHeight); };
    // The rear: every point from the step on at full height, the step's low side below it.
    for (const auto& step : floorPoints) {
        const double x = step.crd.lcoord;
        const TFloorSides s = FloorSidesAt(floorPoints, x);
        if (full(s.before) || !full(s.from) || !TolGreater(x, 0) || !TolLess(x, length)) continue;
        if (!std::all_of(floorPoints.begin(), floorPoints.end(),
                         [&](const T3DCoordPt& p) { return !TolGreater(p.crd.lcoord, x) || full(p.crd.hcoord); }))
            continue;
        // Nothing reaches past the wall: the container ends there, as a plain one that long.
        length = x + lSpacing;
        flexiDims.flexibledims = false;
        for (auto& z : zones)
            if (!z.diagonal && TolGreater(z.front(), x)) z.length = std::max(x - z.back(), 0.0);
        T3DCoordPt low = step;
        low.crd.hcoord = s.before;
        std::erase_if(floorPoints, [x](const T3DCoordPt& p) { return !TolLess(p.crd.lcoord, x); });
        floorPoints.push_back(low);
        break;
    }
    // The front: every point up to the step at full height, the step's high side below it.
    for (const auto& step : floorPoints) {
        const double x = step.crd.lcoord;
        const TFloorSides s = FloorSidesAt(floorPoints, x);
        if (!full(s.before) || full(s.from) || !TolGreater(x, 0) || !TolLess(x, length)) continue;
        if (!std::all_of(floorPoints.begin(), floorPoints.end(),
                         [&](const T3DCoordPt& p) { return !TolLess(p.crd.lcoord, x) || full(p.crd.hcoord); }))
            continue;
        if (cutFront) {
            CutFrontWall(x);
            break;
        }
        lostSpaces.emplace_back(T3DDim{x, width, height}, T3DCoord{0, 0, 0});
        T3DCoordPt high = step;
        high.crd.hcoord = s.from;
        std::erase_if(floorPoints, [x](const T3DCoordPt& p) { return !TolGreater(p.crd.lcoord, x); });
        floorPoints.insert(floorPoints.begin(), high);
        break;
    }
    // What is left of one height 0 is no floor at all.
    if (std::all_of(floorPoints.begin(), floorPoints.end(), [](const T3DCoordPt& p) { return TolEqual(p.crd.hcoord, 0); }))
        floorPoints.clear();
}

void TContainerInfo::SetContainerData(bool cutFront) {
    const TXMLOptInfo& opt = *options;
    const double lSpacing = settings.unitlengthmargin;
    const double wSpacing = settings.unitwidthmargin;
    const double hSpacing = settings.unitheightmargin;

    inputAvailability = availability;
    availableCount = availability;

    height = std::max(height - opt.specialvalue, 0.0);

    length += lSpacing;
    width += wSpacing;
    height += hSpacing;
    if (flexiDims.flexibledims) {
        flexiDims.maxlength += lSpacing;
        flexiDims.maxwidth += wSpacing;
        flexiDims.maxheight += hSpacing;
    }

    // A wall at the front is cut off only where the frame's shift reaches everything placed in
    // it: not where the job places boxes itself, nor under axles, length limits of the centre of
    // gravity, a gripper's or robot's plan, drops or a pallet's overhang, nor in a flexible
    // container, whose answer gives the length it planned.
    const bool frontCuttable = cutFront && !isPallet && !flexiDims.flexibledims && !gripperLoaded && !robotLoaded &&
                               axleLimits.empty() && !cogLengthLimited && !RunHasFeature(opt, ftrDEWNA);
    FloorStepsToWalls(height - hSpacing, lSpacing, frontCuttable);
    LostSpacesToWalls(height - hSpacing, wSpacing, lSpacing, frontCuttable);

    if (isPallet) settings.loadingmargin = 0;

    origLength = savedLength = length;
    origWidth = savedWidth = width;
    origHeight = savedHeight = height;
    savedWeightCapacity = weightCapacity;
    savedHighestPlaceCoord = highestPlaceCoord;
    savedLengthOverhang = pallet.maxlengthoverhang;
    savedMaxNonImproveIters = settings.maxnonimproveiters;
    maxNonImproveItersCopy = settings.maxnonimproveiters;
    savedMinUtilForLayers = isPallet ? pallet.minutilforlayers : 1.0;
    savedLoadBottomToTop = loadBottomToTop;

    if (gripperLoaded) robotLoaded = true;

    if (isPallet && (TolGreater(pallet.maxlengthoverhang, 0) || TolGreater(pallet.maxwidthoverhang, 0)))
        pallet.centerload = true;

    hasAxleLimits = !axleLimits.empty();
    supportDiffGrows = settings.maxsupportheightdiffattop != settings.maxsupportheightdiff;
    separatorsUsable =
        settings.seqseparatorthickness > 0 && zones.empty() && lostSpaces.empty() && axleLimits.empty();

    doorHeight = std::min(doorHeight, height);

    spreadGapL = std::max(pallet.palletmaxspreadgap - lSpacing, 0.0);
    spreadGapW = std::max(pallet.palletmaxspreadgap - wSpacing, 0.0);

    {
        const double m = Margin();
        length -= m;
        width -= m;
        height -= m;
        usableVolume = UsableVolume();
        length += m;
        width += m;
        height += m;
    }

    if (opt.HasPalletMode(pmSpecialLayers)) {
        specialLayerMinFill = minFillFraction < 0.1 ? 0.75 : minFillFraction;
        minFillFraction = 0.01;
    }

    if (separatorsUsable)
        loadBottomToTop = false;
    else
        settings.seqseparatorthickness = 0;

    if (pallet.loadinlayers && pallet.fulllayersonly) settings.neversplitboxes = false;

    if (settings.LCFullEnoughPercentage < 0.001) settings.LCFullEnoughPercentage = 100;

    if (opt.onecontainerperseqno) {
        settings.keepitemsinonecontainer = false;
        settings.neversplitboxes = false;
    }

    if (pallet.loadinlayers) {
        if (pallet.maxlayerheightdiff > height) pallet.maxlayerheightdiff = settings.maxsupportheightdiff;
        if (pallet.maxlayerheightdiffattop > height)
            pallet.maxlayerheightdiffattop = settings.maxsupportheightdiffattop;
    }

    if (!zones.empty()) {
        SortAndCutZones();
        if (!zones.empty()) {
            // The prepared size is what restoring a zone returns to.
            for (auto& z : zones) {
                z.length += lSpacing;
                z.width += wSpacing;
                z.height += hSpacing;
                z.origLength = z.length;
                z.origWidth = z.width;
                z.origHeight = z.height;
            }
            CheckFlexZoneChain();
            matching.Clear();
            for (const auto& z : zones) matching = matching | z.matching;
        }
    }

    if (RunHasFeature(opt, ftrMorquell) && dividerIndex >= 1)
        AddDividerZones();
    else
        dividerIndex = 0;

    // A ceiling of one height is a container that height (or none above its own): planned as a
    // plain box, so it loads what the lower container does and every restore keeps that height.
    if (!heightPoints.empty() && !Varies(heightPoints)) {
        if (LowerThroughout(heightPoints, height - hSpacing)) {
            height = heightPoints.front().crd.hcoord + hSpacing;
            origHeight = savedHeight = height;
            doorHeight = std::min(doorHeight, height);
            flexiDims.flexibledims = false;
            for (auto& z : zones)
                if (TolGreater(z.top(), height)) z.height = z.origHeight = std::max(height - z.bottom(), 0.0);
        }
        heightPoints.clear();
    }
    ceilingVaries = Varies(heightPoints);
    floorVaries = Varies(floorPoints) || RaisedThroughout(floorPoints);
    if (ceilingVaries) {
        double top = heightPoints.front().crd.hcoord;
        for (const auto& p : heightPoints) top = std::max(top, p.crd.hcoord);
        height = top;
    }
    if (ceilingVaries || floorVaries) flexiDims.flexibledims = false;

    DecideMirror();
    if (mirroredInWidth) MirrorInWidth();
    if (mirroredInLength) MirrorInLength();

    usableVolume = UsableVolume();
    cappedVolume = usableVolume * volumeCapFraction;
    cappedVolumeCopy = cappedVolume;
    cappedVolumeIfFinal = usableVolume * volumeCapFractionIfFinal;
    volumeCapacity = std::min(cappedVolume, ZonesVolume());

    fullHeightLMin = length + 1;
    fullHeightLMax = -1;
    fullHeightWMin = width + 1;
    fullHeightWMax = -1;
    for (const auto& p : heightPoints) {
        if (!TolEqual(p.crd.hcoord, height)) continue;
        fullHeightLMin = std::min(fullHeightLMin, p.crd.lcoord);
        fullHeightLMax = std::max(fullHeightLMax, p.crd.lcoord);
        fullHeightWMin = std::min(fullHeightWMin, p.crd.wcoord);
        fullHeightWMax = std::max(fullHeightWMax, p.crd.wcoord);
    }
}

void TContainerInfo::SortAndCutZones() {
    SafeSort(zones, [](const tZoneInfo& a, const tZoneInfo& b) { return CompareZones(a, b) < 0; });

    // Zones take over the container's layout, so a layered pallet stops loading in layers.
    if (pallet.loadinlayers) {
        pallet.loadinlayers = false;
        pallet.spreadblocks = false;
        pallet.mixedlayers = false;
        pallet.fliplayers = false;
        pallet.fulllayersonly = false;
        pallet.minutilforlayers = 0;
        savedLayers = false;
        savedMixedLayers = false;
    }

    if (options->specialvalue > 0.01) {
        for (auto& z : zones)
            if (z.top() > height) z.height = height - z.bottom();
        // A zone whose bottom lies at or above the lowered top has no height left.
        const auto before = zones.size();
        std::erase_if(zones, [](const tZoneInfo& z) { return !TolGreater(z.height, 0); });
        if (zones.size() != before && options->threadindex == 0) {
            GetBufferedLogger()->Log("SetContainerData: " + std::to_string(before - zones.size()) +
                                         " zone(s) of container " + std::to_string(index) +
                                         " lie above the usable height and are ignored",
                                     2, LL_WARNING);
        }
    }
}

void TContainerInfo::CheckFlexZoneChain() {
    flexZoneChain = zones.size() >= 2;
    if (!flexZoneChain || RunHasFeature(*options, ftrFlexiZonesSeparated)) return;
    // A chain of flexible zones: the first one must be flexible as well.
    if (!zones.front().flexible) {
        flexZoneChain = false;
        return;
    }
    for (std::size_t i = 1; i < zones.size(); ++i) {
        const tZoneInfo& prev = zones[i - 1];
        const tZoneInfo& z = zones[i];
        if (!z.flexible || SameDims(z, prev) || !ZonesAdjacent(prev, z)) {
            flexZoneChain = false;
            return;
        }
    }
}

void TContainerInfo::AddDividerZones() {
    const double t = dividerThickness;
    double x;
    switch (dividerIndex) {
        case 1: x = length * 0.5 - t; break;
        case 2: x = length / 3 - t; break;
        case 3: x = length * 0.25 - t; break;
        default: x = length * 0.75 - t; break;
    }
    int32_t count = -1;
    AddZone(count, 0, T3DCoord{0, 0, 0}, x, width - 2 * t, height, 0);
    AddZone(count, 0, T3DCoord{x + 2 * t, 0, 0}, length - (x + 2 * t), width - 2 * t, height, 0);
}

void TContainerInfo::DecideMirror() {
    mirroredInWidth = false;
    mirroredInLength = false;
    if (!zones.empty() || RunHasFeature(*options, ftrDEWNA)) return;

    if (frontView) {
        if (floorVaries)
            mirroredInWidth = RaisedFloorAtNearCorner(floorPoints, length, width);
        else if (ceilingVaries)
            mirroredInWidth = CeilingLowAtNearCorner(heightPoints, height);
        return;
    }
    if (floorVaries) {
        mirroredInLength = RaisedFloorAtNearCorner(floorPoints, length, width);
        bool anyRaised = false;
        bool oneHeight = true;
        double raisedHeight = 0;
        for (const auto& p : floorPoints) {
            if (!TolGreater(p.crd.hcoord, 0)) continue;
            if (!anyRaised) {
                raisedHeight = p.crd.hcoord;
                anyRaised = true;
            } else if (!TolEqual(p.crd.hcoord, raisedHeight)) {
                oneHeight = false;
            }
        }
        // A raised floor of one height is loaded as it stands, from either end.
        if (anyRaised && oneHeight) {
            mirroredInLength = false;
            uniformRaisedFloor = true;
        }
    } else if (ceilingVaries) {
        mirroredInLength = CeilingLowAtNearCorner(heightPoints, height);
    }
}

void TContainerInfo::MirrorInWidth() {
    const double left = settings.widthcogleftmargin;
    const double right = settings.widthcogrightmargin;
    settings.widthcogleftmargin = 1 - right;
    settings.widthcogrightmargin = 1 - left;
    for (auto& s : lostSpaces) MirrorSpaceInside(s, diLeftRight);
    for (auto& z : zones) MirrorSpaceInside(z, diLeftRight);
    MirrorProfilesInWidth();
}

void TContainerInfo::MirrorInLength() {
    const double back = settings.lengthcogbackmargin;
    const double front = settings.lengthcogfrontmargin;
    settings.lengthcogbackmargin = 1 - front;
    settings.lengthcogfrontmargin = 1 - back;
    for (auto& s : lostSpaces) MirrorSpaceInside(s, diBackFront);
    for (auto& z : zones) MirrorSpaceInside(z, diBackFront);
    for (auto& a : axleLimits) a.position = length - a.position;
    for (auto& p : heightPoints) p.crd.lcoord = length - p.crd.lcoord;
    for (auto& p : floorPoints) p.crd.lcoord = length - p.crd.lcoord;
    if (!frontView) ReverseProfiles();
}

}  // namespace trv
