// Container types: construction and the input operations that the engine facade calls.
#include "packing/container_info.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "foundation/text.hpp"

namespace trv {

bool RunHasFeature(const TXMLOptInfo& options, TFeature feature) noexcept {
    return options.featureset.Contains(feature);
}

tLostSpaceInfo::tLostSpaceInfo(const T3DDim& dims, const T3DCoord& c)
    : t3DSpace(dims.length, dims.width, dims.height, c) {}

tZoneInfo::tZoneInfo(const T3DCoord& c, double l, double w, double h)
    : t3DSpace(l, w, h, c), origLength(l), origWidth(w), origHeight(h), origCrd(c) {
    // PutLoadSpace later replaces this default set as a whole with the one from the input.
    matching.Include(0);
}

// Undoes changes to size and position only; limits, matching and the other fields keep their
// current values.
void tZoneInfo::RestoreGeometry() {
    length = origLength;
    width = origWidth;
    height = origHeight;
    crd = origCrd;
    zoneFlag4 = false;
}

// Zones with the same sequence compare equal, so their relative order depends on the sort that
// uses this.
int CompareZones(const tZoneInfo& a, const tZoneInfo& b) noexcept {
    if (a.sequence < b.sequence) return -1;
    if (a.sequence > b.sequence) return 1;
    return 0;
}

// Only the address of the options is kept, so they must outlive the container. All sizes are zero
// until PutContainer runs.
TContainerInfo::TContainerInfo(TXMLOptInfo& opts) : t3DSpace(0, 0, 0, T3DCoord{}), options(&opts) {}

// Must run before PutLoadSpace, which clips zones to the sizes set here and would drop them all
// against a container of size zero. The steps also build on each other: the pallet block is copied
// first, then normalised in place, and the saved copies are taken from the normalised values.
void TContainerInfo::PutContainer(int32_t cix, const TXMLContainer& container) {
    index = cix;
    isPallet = container.typeindex == 4;

    length = container.depth;
    width = container.width;
    height = container.height;

    availability = container.numavailable;
    weightCapacity = container.maxweight;
    // Keeps the input limit, since AdaptContainers may overwrite weightCapacity.
    givenWeightCapacity = container.maxweight;
    weightPerLength = container.weightperlength;
    frontView = container.irregularinfrontview;
    loadBottomToTop = container.bottomtotoploading;
    compactInHeight = container.partialloadonfloor;
    sequence = container.sequence;
    valueMax = container.maxtotalcost;
    doorLength = container.doorlength;
    doorWidth = container.doorwidth;
    doorHeight = container.doorheight;
    cost = container.shippingcost;
    matching = container.pmatching;
    tareWeight = container.tareweight;

    flexiDims = container.flexiDims;
    if (flexiDims.flexibledims) {
        // A flexible container starts at its largest size; the search shrinks it.
        length = flexiDims.maxlength;
        width = flexiDims.maxwidth;
        height = flexiDims.maxheight;
    }

    maxBracingDistance = container.maxbulkheadaligndiff;
    flexZoneVariation = container.flexzonevariationfactor;
    inputFlexZoneVariation = container.flexzonevariationfactor;

    robotLoaded = SameText(container.pallet.palletloadingmode, "robot");
    useOnlyIfRequired = container.useonlyifrequired;
    preferred = container.preferred;
    dividerIndex = container.dividerindex;
    dividerThickness = container.dividerthickness;
    reservedFlag = container.reservedflag ? 1 : 0;

    pallet = container.pallet;
    // This has to come before the next test: clearing the flag for a non-pallet also sends it
    // through the reset of the options that only make sense with layers.
    if (!isPallet) pallet.loadinlayers = false;
    if (!pallet.loadinlayers) {
        pallet.spreadblocks = false;
        pallet.mixedlayers = false;
        pallet.fliplayers = false;
        pallet.fulllayersonly = false;
        pallet.minutilforlayers = 0;
    } else if (pallet.fliplayers) {
        // Flipping layers implies spreading blocks, so an input that asks only for the first gets
        // both.
        pallet.spreadblocks = true;
    }

    spreadGapL = pallet.palletmaxspreadgap;
    spreadGapW = pallet.palletmaxspreadgap;
    highestPlaceCoord = container.highestplacecoordinate;
    // Taken after the normalisation above, so a container that is not a pallet saves false
    // whatever the input said.
    savedLayers = pallet.loadinlayers;
    savedMixedLayers = pallet.mixedlayers;

    // A negative overhang is an inset: kept apart so that overhang tests see none.
    if (pallet.maxlengthoverhang < 0) {
        // The sign is kept: an input of -2 gives negLengthOverhang -2 and maxlengthoverhang 0. The
        // width below works alike.
        negLengthOverhang = pallet.maxlengthoverhang;
        pallet.maxlengthoverhang = 0;
    } else {
        negLengthOverhang = 0;
    }
    if (pallet.maxwidthoverhang < 0) {
        negWidthOverhang = pallet.maxwidthoverhang;
        pallet.maxwidthoverhang = 0;
    } else {
        negWidthOverhang = 0;
    }

    gripperLoaded = SameText(container.pallet.palletloadingmode, "mcsgripper");
    robotMaxRelHeight = container.robotmaxrelativeheightcoord;

    // The input is in per cent: 85 becomes 0.85.
    volumeCapFraction = container.volumecapperc / 100.0;
    volumeCapFractionIfFinal = container.volumecapperciffinal / 100.0;
    minFillIsHard = container.hardminfillpercentage;
    minFillFraction = container.minfillpercentage / 100.0;
    minVolumeToLoad = container.minvolumetoload;
    minWeightToLoad = container.minweighttoload;
}

// Copies the settings, then corrects the copy, so the order of steps matters. The support demand
// is divided by 100 until it is at most 1: 80 becomes 0.8, and 8000 goes through 80 to 0.8, while
// an input of 1 stays 1 and means full support.
void TContainerInfo::PutContainerSettings([[maybe_unused]] int32_t cix, const TXMLSettings& src) {
    settings.Assign(src, true);

    // Small values are seconds; 2147484 s would no longer fit in milliseconds.
    if (settings.maxruntime < 2147484) {
        // Multiplied in 64 bits so that a large negative input cannot overflow before it is
        // clamped. The largest value converted, 2147483, gives 2147483000 and still fits; larger
        // inputs skip this block and stay as they are.
        const int64_t ms = int64_t(settings.maxruntime) * 1000;
        settings.maxruntime = ms < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                         : static_cast<int32_t>(ms);
    }

    // Per cent or per ten thousand become a fraction. An infinite value would never get there:
    // it asks for more than full support, so it is full support.
    if (std::isinf(settings.minsupportrequired) && settings.minsupportrequired > 0) settings.minsupportrequired = 1.0;
    while (settings.minsupportrequired > 1.0) settings.minsupportrequired /= 100.0;

    // The tolerance at the top is never left stricter than the general one.
    if (settings.maxsupportheightdiff > settings.maxsupportheightdiffattop)
        settings.maxsupportheightdiffattop = settings.maxsupportheightdiff;

    // Margins of 0 and 1 span the whole length and so set no limit; the flag is on as soon as
    // either one narrows that range.
    cogLengthLimited = settings.lengthcogbackmargin > 0 || settings.lengthcogfrontmargin < 1;
    cogWidthLimited = settings.widthcogleftmargin > 0 || settings.widthcogrightmargin < 1;

    // Comes before the two rules below so that they see the forced values: switching
    // loadproducttogether on here also makes the last rule clear keepitemsinonecontainer.
    if (RunHasFeature(*options, ftrVantric)) {
        settings.nocrossstacking = true;
        settings.loadproductsconsecutively = false;
        settings.loadproducttogether = true;
    }
    // Consecutive loading implies loading together, which in turn rules out
    // keepitemsinonecontainer. Swapping these two lines would leave that flag set for consecutive
    // loading.
    if (settings.loadproductsconsecutively) settings.loadproducttogether = true;
    if (settings.loadproducttogether) settings.keepitemsinonecontainer = false;

    // Copied only after all corrections. SupportFactor and SupportFactorOwn of a configuration
    // read the fraction from here.
    loadProductTogether = settings.loadproducttogether;
    minSupportFactor = settings.minsupportrequired;
}

void TContainerInfo::PutHeightPoint(const T3DCoord& c) { heightPoints.emplace_back(c); }

void TContainerInfo::PutFloorPoint(const T3DCoord& c) { floorPoints.emplace_back(c); }

void TContainerInfo::PutLostSpace(const TXMLLostSpace& space) {
    tLostSpaceInfo lost(T3DDim{space.depth, space.width, space.height},
                        T3DCoord{space.depthcrd, space.widthcrd, space.heightcrd});
    lost.noStacking = space.nostacking;
    // One zero dimension is enough to make the volume zero and drop the space.
    if (TolEqual(lost.DimsVolume(), 0)) return;
    lostSpaces.push_back(lost);
}

void TContainerInfo::PutAxleLimit(const TXMLAxle& axle) {
    axleLimits.push_back(tAxleLimit{axle.depthcrd, axle.maxweight});
}

// Builds a zone, decodes its start code, clips it to the container and stores it only if something
// is left. It can return without adding a zone, so callers cannot count on one zone for each call.
void TContainerInfo::PutLoadSpace(const TXMLZone& src) {
    tZoneInfo zone(T3DCoord{src.depthcrd, src.widthcrd, src.heightcrd}, src.depth, src.width, src.height);
    if (TolEqual(zone.DimsVolume(), 0)) return;

    // The position the zone will take in the list. A rejected zone returns before the push, so the
    // next one reuses the number and indices stay without gaps.
    zone.zoneIndex = static_cast<int32_t>(zones.size());
    zone.sequence = src.sequence;
    zone.weightLimit = src.weightlimit;
    zone.matching = src.pmatching;
    zone.minUnits = src.minnumunits;
    zone.maxUnits = src.maxnumunits;
    zone.flexible = src.flexible;
    zone.oneProductOnly = src.maxnumproducts == 1;

    const int64_t code = src.loadstart;  // 64 bits: the magnitude of the most negative code fits
    // The sign gives the side and the magnitude the mode: -3 sets fromRight and startCorner 2,
    // while 6 sets startMode6 and leaves startCorner 0.
    zone.fromRight = code < 0;
    const int64_t c = code < 0 ? -code : code;
    zone.startMode5 = c == 5;
    zone.startMode6 = c == 6;
    zone.startMode7 = c == 7;
    zone.startCorner = c == 2 ? 1 : c == 3 ? 2 : c == 4 ? 3 : 0;

    // An input of 0 means no stack limit; 999999 equals kUnlimitedCount.
    zone.maxStack = src.maxstacknum == 0 ? 999999 : src.maxstacknum;
    zone.minFill = src.minimumfillperc / 100.0;

    // Clip to the container as it stands now, before the normalisation adds the spacings.
    const double lExcess = zone.front() - front();
    // Only the far end is cut and the position stays: in a container of length 10, a zone from 8
    // with length 5 reaches 13, so it loses 3 and keeps 2.
    if (TolGreater(lExcess, 0)) zone.length -= lExcess;
    const double wExcess = zone.right() - right();
    if (TolGreater(wExcess, 0)) zone.width -= wExcess;
    const double hExcess = zone.top() - top();
    if (TolGreater(hExcess, 0)) zone.height -= hExcess;

    // A zone that starts at or beyond the container's end has nothing left after clipping; kept, it
    // would be a load space of negative size.
    if (!TolGreater(zone.length, 0) || !TolGreater(zone.width, 0) || !TolGreater(zone.height, 0)) {
        // Only thread 0 reports, so that several engine threads do not repeat the message; the
        // zone is dropped in each of them.
        if (options->threadindex == 0) {
            GetBufferedLogger()->Log("PutLoadSpace: zone with sequence " + std::to_string(src.sequence) +
                                         " lies outside container " + std::to_string(index) + " and is ignored",
                                     2, LL_WARNING);
        }
        return;
    }
    // The clipped zone is the zone: restoring it must not bring back what lay outside.
    zone.origLength = zone.length;
    zone.origWidth = zone.width;
    // The original position needs no update, because clipping changes sizes only.
    zone.origHeight = zone.height;
    zones.push_back(zone);
}

}  // namespace trv
