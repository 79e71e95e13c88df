/*
 * Holds a finished load together while it is copied between threads, trimmed, shifted and split
 * into layers. Blocks, totals, used extents, box counts and centre of gravity are stored side by
 * side, so a change to the blocks has to be carried over to the figures that depend on them.
 * Copies either share the source's model or are matched by index to the receiving thread's own.
 * AdjustCentreOfGravity computes the centre and then picks, for each direction, one way of placing
 * the load; whole-load moves go through ShiftAll, which refuses a move the container's shape does
 * not allow.
 */
#include "mpe/final_load.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/axle_loads.hpp"
#include "engine/cog_margins.hpp"
#include "engine/load_room.hpp"
#include "engine/final_load_rules.hpp"
#include "engine/container_shape.hpp"
#include "engine/unit_rest.hpp"
#include "model/opt_info.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::mpe {

namespace {

// Start value of the minimum searches. NumberLayers also compares with it to see that no block was
// found, so real coordinates must stay below it.
constexpr double kNoValue = 9999999.0;

// An empty offer is built without box data and so counts as having no box types.
std::size_t NumBoxTypes(const tBData* bd) noexcept { return bd != nullptr ? bd->boxes.size() : 0; }

// The group of boxData with the index of group; nullptr when it has none (never a group of
// another thread's model).
tGroupInfo* SameIndexGroup(const tBData* boxData, const tGroupInfo* group) noexcept {
    if (group == nullptr || boxData == nullptr) return nullptr;
    for (const auto& g : boxData->groups)
        if (g->index == group->index) return g.get();
    return nullptr;
}

}  // namespace

// The gripper object is created with the load, because CopyTo assigns from one gripper to the
// other without a null test.
TFinalLoad::TFinalLoad(tBData* aBdat, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptinfo, tGData* aGdat,
                       TCData* aCdat)
    : tBaseLoad(0, aBdat, aCdat, aGdat, aOptinfo, aContainer, logging),
      gripper(std::make_unique<tGripperFunctions>()) {}

TFinalLoad::~TFinalLoad() = default;

// ---- life cycle and copies ----

void TFinalLoad::ClearLoad() { PrepareFinal(*this, frequency, NumBoxTypes(bdat), boxCounts); }

// Works on the base type so that zone loads and final loads can share it. The curgroup pointer is
// copied as it is; a copy into another thread's model has to replace it afterwards, as CopyTo
// does.
void TFinalLoad::CopyLoadFigures(const tBaseLoad& src, tBaseLoad& dest) noexcept {
    dest.numboxes = src.numboxes;
    dest.buildOptions = src.buildOptions;
    dest.volume = src.volume;
    dest.effvolume = src.effvolume;
    dest.weight = src.weight;
    dest.value = src.value;
    dest.qvalue = src.qvalue;
    dest.multibatch = src.multibatch;
    dest.allloaded = src.allloaded;
    dest.usedlength = src.usedlength;
    dest.usedwidth = src.usedwidth;
    dest.usedheight = src.usedheight;
    dest.singleboxlayers = src.singleboxlayers;
    dest.cornerpattern = src.cornerpattern;
    dest.curgroup = src.curgroup;
    dest.frontlayertop = src.frontlayertop;
    dest.backlayertop = src.backlayertop;
    dest.frontlayerbase = src.frontlayerbase;
    dest.backlayerbase = src.backlayerbase;
}

// Takes over the blocks and base figures only. Box counts, layer numbers and the centre of gravity
// are not read from the zone load.
void TFinalLoad::CopyFromZoneLoad(const tZoneLoad& zoneLoad) {
    ClearLoad();
    const tBaseLoad& z = zoneLoad;
    CopyBlockList(blocks, z.blocks, nullptr);
    CopyLoadFigures(z, *this);
}

void TFinalLoad::CopyTo(TFinalLoad& dest, bool rebind) const {
    // Without this test a self-copy would clear its own source below.
    if (&dest == this) return;
    // Looked up first: a missing container leaves dest as it was.
    TContainerInfo* destContainer = rebind ? SameIndexContainer(*dest.cdat, *container) : container;
    // Has to run before the assignments that follow, since it resets the load they fill.
    dest.ClearLoad();
    dest.frequency = frequency;
    dest.numLayers = numLayers;
    dest.warnings = warnings;
    dest.stabilityIndex = stabilityIndex;
    dest.container = destContainer;
    dest.gripper->Assign(*gripper);
    dest.boxCounts = boxCounts;
    // With rebind the blocks are tied to dest's box data; otherwise they stay with the model the
    // source uses.
    dest.CopyBlockList(dest.blocks, blocks, rebind ? dest.bdat : nullptr);
    CopyLoadFigures(*this, dest);
    // A group of this thread's model must not travel into another's.
    if (rebind) dest.curgroup = SameIndexGroup(dest.bdat, curgroup);
    dest.layered = layered;
    dest.cogl = cogl;
    dest.cogw = cogw;
    dest.cogh = cogh;
}

// The clone shares the source's container, options and data pointers, so it stays tied to that
// model until someone resets them, as CloneIntoFirst does before RebindToOwnData. CS is set here
// because CopyTo does not carry it.
std::unique_ptr<TFinalLoad> TFinalLoad::Clone() const {
    auto copy = std::make_unique<TFinalLoad>(bdat, buildOptions.DebugTrace, container, optinfo, gdat, cdat);
    copy->CS = CS;
    CopyTo(*copy, false);
    copy->ComputeCentreOfGravity();
    return copy;
}

// The caller must already have pointed bdat and cdat at the new model. The old container, blocks
// and group are still needed here, since their indexes are the keys for finding the counterparts.
void TFinalLoad::RebindToOwnData() {
    TContainerInfo* own = SameIndexContainer(*cdat, *container);
    RebindBlocksByIndex(blocks, &tBlockInfo::configix, *bdat);
    container = own;
    curgroup = SameIndexGroup(bdat, curgroup);
}

// ---- queries and counts ----

TBigSet TFinalLoad::AllowedContainers() const { return ContainersForAllBoxes(blocks, *cdat); }

TByteSet TFinalLoad::CommonMatchCodes() const noexcept {
    TByteSet codes{};
    for (const auto& b : blocks) {
        if (b->box == nullptr) continue;
        codes = codes.IsEmpty() ? b->box->matching : (codes & b->box->matching);
    }
    return codes;
}

void TFinalLoad::UpdateBoxCounts() {
    // The loop takes boxCounts x frequency off the remaining units: only this load's units count.
    bdat->CopyZeroCounts(boxCounts);
    for (const auto& b : blocks) {
        // Blocks without a box, or with an index outside the counts, are passed over so that
        // nothing is written beyond the vector.
        if (b->box == nullptr || b->box->index < 0 || static_cast<std::size_t>(b->box->index) >= boxCounts.size())
            continue;
        boxCounts[static_cast<std::size_t>(b->box->index)] += b->NumBoxes();
    }
}

// Takes one block off and keeps totals, box counts and extents in step, but not the centre of
// gravity; the caller recomputes that once it has finished removing.
void TFinalLoad::RemoveBlock(int32_t ix) {
    const tBlockInfo& b = *blocks[ix];
    const int32_t n = b.NumBoxes();
    const int32_t u = b.NumUnits();
    numboxes -= n;
    if (b.config != nullptr) {
        // Volumes belong to the unit and costs to the box: a block with 2 units and 24 boxes gives
        // back 2 unit volumes but 24 box costs.
        volume -= u * b.config->volume;
        effvolume -= u * b.config->effVolume;
    }
    weight -= b.weight;
    if (b.box != nullptr) {
        value -= n * b.box->cost;
        qvalue -= n * b.box->qValue;
        const auto bi = static_cast<std::size_t>(b.box->index);
        if (b.box->index >= 0 && bi < boxCounts.size()) boxCounts[bi] -= n;
    }
    allloaded = false;
    // Ends the life of b, so every figure taken from the block must be subtracted before this.
    FreeBlock(ix);
    // A maximum cannot be reduced by subtraction, so the extents are rebuilt from the remaining
    // blocks. They stay 0 when none is left.
    usedlength = usedwidth = usedheight = 0;
    for (const auto& q : blocks) {
        usedlength = std::max(usedlength, q->front());
        usedwidth = std::max(usedwidth, q->right());
        usedheight = std::max(usedheight, q->top());
    }
}

int32_t TFinalLoad::TakeOffUnitsShortOfRest() {
    // Scratch list kept per thread, so repeated calls can reuse its memory without sharing it
    // between threads.
    thread_local std::vector<int32_t> doomed;
    // Each removal goes through RemoveBlock so the totals follow, while the centre of gravity is
    // recomputed once at the end.
    const int32_t taken = TakeOffBlocksShortOfRest(*this, [this](int32_t ix) { RemoveBlock(ix); }, doomed);
    if (taken > 0) {
        ComputeCentreOfGravity();
        Log("support: " + std::to_string(taken) + " blocks taken off short of their rest", true);
    }
    return taken;
}

int32_t TFinalLoad::TotalBoxes() const noexcept { return TotalBoxesOf(blocks); }

bool TFinalLoad::SingleBoxType() const noexcept { return AllOneBoxType(blocks); }

// Container, both data sets and options are dereferenced even for an empty load, so all must be
// set, and boxCounts must be up to date.
int32_t TFinalLoad::RepeatCount() const noexcept {
    return RepeatCountOf(!blocks.IsEmpty(), boxCounts, *container, *cdat, *bdat, *optinfo);
}

double TFinalLoad::FillDensity() const noexcept {
    return FootprintDensity(volume, usedlength, usedwidth, usedheight, *container);
}

// Gives blocks of one layer and one box type the place number of the first of them, so layerix
// must be set beforehand. Layers 1, 1, 2, 1 with box types A, B, A, A yield place numbers 0, 1, 2,
// 0.
void TFinalLoad::GroupSameLayerBoxes() {
    const int32_t n = blocks.Count();
    std::vector<uint8_t> grouped(static_cast<std::size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) blocks[i]->placeno = i;
    for (int32_t i = 0; i < n; ++i) {
        if (grouped[static_cast<std::size_t>(i)]) continue;
        const tBlockInfo& b = *blocks[i];
        for (int32_t j = i + 1; j < n; ++j) {
            tBlockInfo& o = *blocks[j];
            if (grouped[static_cast<std::size_t>(j)] || o.layerix != b.layerix) continue;
            // Different box objects with the same id count as one type. A block without a box only
            // matches another without one.
            if (o.box != b.box && (o.box == nullptr || b.box == nullptr || o.box->id != b.box->id)) continue;
            grouped[static_cast<std::size_t>(j)] = 1;
            o.placeno = b.placeno;
        }
    }
}

// Replaces earlier warnings and needs the options to be set. Consider calls it before cloning an
// offer, so the text travels with the load to the threads that copy it.
void TFinalLoad::BuildWarnings() {
    const int32_t pickups = gripper != nullptr ? static_cast<int32_t>(gripper->pickupList.size()) : 0;
    const int32_t variant = optinfo->ThreadVariant();
    warnings = pickups > 0 ? PickupWarning(pickups, optinfo->isHZV, numboxes, variant) : ThreadWarning(variant);
    CutWarnings(warnings);
}

void TFinalLoad::ComputeStabilityIndex() {
    stabilityIndex = StabilityIndexOf(blocks, container->settings.maxsupportheightdiff, true);
}

// ---- moves of the whole load ----

void TFinalLoad::RaiseBlocks(double dh) { RaiseBlocksBy(blocks, usedheight, dh); }

void TFinalLoad::MirrorLoad(bool inWidth) noexcept {
    MirrorBlocksInside(blocks, *container, inWidth, usedlength, usedwidth);
}

// A negative overhang setting takes precedence over the pallet's maximum. With a length of 1240
// and a margin of 20, the blocks move back by 20 and the length becomes 1200; with a margin of
// -10, a length of 1200 grows to 1220 and the blocks move forward by 10.
tOverhangMargins TFinalLoad::RemoveOverhangMargin() {
    TContainerInfo& C = *container;
    tOverhangMargins taken;
    taken.length = C.negLengthOverhang < 0 ? C.negLengthOverhang : C.pallet.maxlengthoverhang;
    taken.width = C.negWidthOverhang < 0 ? C.negWidthOverhang : C.pallet.maxwidthoverhang;
    for (auto& b : blocks) b->Move3DBy(-taken.length, -taken.width, 0);
    C.length -= 2 * taken.length;
    C.width -= 2 * taken.width;
    return taken;
}

// Expects exactly the margins RemoveOverhangMargin returned. Only the container's size is
// restored; the blocks stay where they are.
void TFinalLoad::GiveBackOverhangMargin(const tOverhangMargins& taken) noexcept {
    container->length += 2 * taken.length;
    container->width += 2 * taken.width;
}

// All or nothing: the shape is checked for the whole load before the first block moves. As every
// block moves by s, the centre moves by s too and needs no recomputation.
bool TFinalLoad::ShiftAll(double s, bool alongLength) noexcept {
    const TDirection axis = alongLength ? diBackFront : diLeftRight;
    if (!MoveKeepsShape(*container, blocks, s, axis)) return false;
    for (auto& b : blocks) b->MoveBy(s, axis);
    (alongLength ? cogl : cogw) += s;
    return true;
}

void TFinalLoad::CentreOnPallet(bool alongLength) {
    const TContainerInfo& C = *container;
    const double overhang = alongLength ? C.pallet.maxlengthoverhang : C.pallet.maxwidthoverhang;
    const double extent = alongLength ? C.length : C.width;
    double lo = kNoValue;
    double hi = 0;
    double fwd = kNoValue;
    double back = kNoValue;
    for (const auto& b : blocks) {
        const double nearEnd = alongLength ? b->back() : b->left();
        const double farEnd = alongLength ? b->front() : b->right();
        lo = std::min(lo, nearEnd);
        hi = std::max(hi, farEnd);
        // Only single-part blocks standing on the container floor limit the move. If there are
        // none, both limits keep their huge start value and the load is centred freely.
        if (b->numparts != 1 || b->config == nullptr || !TolEqual(b->bottom(), C.bottom())) continue;
        // How far a floor unit may stand over the pallet's edge.
        const double allow =
            (1 - b->config->SupportFactor(C)) * (alongLength ? b->config->length : b->config->width);
        // With an extent of 1240 and an overhang of 20, the pallet runs from 20 to 1220. A unit
        // from 0 to 1000 that may stand over by 40 leaves 260 forward and 20 backward.
        fwd = std::min(fwd, allow + (extent - overhang - farEnd));
        back = std::min(back, allow - (overhang - nearEnd));
    }
    // Centring a load from 0 to 1000 in 1240 asks for 120, which lies between -20 and 260 and is
    // kept. If the two limits conflict, the backward one prevails.
    double t = std::max(-back, std::min(fwd, (extent - hi - lo) / 2));
    // Gripper loads move by whole numbers; cutting toward zero shortens the move in either
    // direction, so 12.7 becomes 12 and -12.7 becomes -12.
    if (C.gripperLoaded) t = std::trunc(t);
    if (TolGreater(std::abs(t), 0)) ShiftAll(t, alongLength);
}

void TFinalLoad::ShiftIntoCogLimits(bool alongLength) {
    const TContainerInfo& C = *container;
    const TXMLSettings& S = C.settings;
    const double lowLimit = alongLength ? S.lengthcogbackmargin : S.widthcogleftmargin;
    const double highLimit = alongLength ? S.lengthcogfrontmargin : S.widthcogrightmargin;
    const double R = alongLength ? C.PreparedLength() : C.width;
    // A reference to the member, so it follows the updates made by ShiftAll and
    // ComputeCentreOfGravity.
    double& cog = alongLength ? cogl : cogw;
    if (C.HasZones()) {
        // Zone by zone toward the margins, from either side: a zone built from another corner or
        // from the right may have put the centre beyond the front or right margin.
        const TDirection axis = alongLength ? diBackFront : diLeftRight;
        ZonesIntoMargins(
            C, blocks, !alongLength, weight, cog, [](const tBlockInfo& b) { return b.zoneix; },
            [&](int32_t z, double d) {
                // Only the blocks of zone z move, so the centre of the whole load does not shift
                // by d and must be computed anew.
                if (!MovePartOfLoad(*this, d, axis, [z](const tBlockInfo& b) { return b.zoneix == z; })) return false;
                ComputeCentreOfGravity();
                return true;
            });
        return;
    }
    // The limits are fractions of R. With limits 0.4 and 0.6 and R 1200, the target is 600, so a
    // centre at 800 gives -200 and one at 400 gives 200.
    double t = (lowLimit + highLimit) / 2 * R - cog;
    if (TolGreater(cog, highLimit * R)) {
        // Beyond the far margin (a load built in a turned frame): back toward the middle.
        for (const auto& b : blocks) {
            const double nearEnd = alongLength ? b->back() : b->left();
            const double wall = alongLength ? C.back() : C.left();
            // Shortens the move so that no block passes the back or left wall: a block starting at
            // 150 from a wall at 0 cuts -200 to -150.
            if (TolLess(nearEnd + t, wall)) t = wall - nearEnd;
        }
        // Where the move to the middle meets the shape, the one onto the margin may not.
        const double least = std::max(t, highLimit * R - cog);
        // In that example -150 is tried first; if the shape refuses it, -80 just brings the centre
        // from 800 to the margin at 720.
        if (TolLess(t, 0) && !ShiftAll(t, alongLength) && TolGreater(least, t)) ShiftAll(least, alongLength);
        return;
    }
    // A centre already inside the margins is left alone; it is not pulled to the middle.
    if (TolLess(t, 0) || TolGreater(cog, lowLimit * R)) t = 0;
    if (!TolGreater(t, 0)) return;
    for (const auto& b : blocks) {
        const double farEnd = alongLength ? b->front() : b->right();
        if (TolGreater(farEnd + t, R)) t = R - farEnd;
    }
    // The mirror case: a centre at 400 first tries 200 to the middle, then 80 to the low margin at
    // 480.
    const double least = std::min(t, lowLimit * R - cog);
    if (TolGreater(t, 0) && !ShiftAll(t, alongLength) && TolGreater(least, 0) && TolLess(least, t))
        ShiftAll(least, alongLength);
}

void TFinalLoad::AdjustCentreOfGravity() {
    // Done ahead of the early returns, so the centre is current even when the load is not moved.
    ComputeCentreOfGravity();
    if (!bdat->fixedBoxes.empty() || blocks.IsEmpty()) return;
    const TContainerInfo& C = *container;
    // Taken when the used height is at most 90, or when it is at most 900 and savedHeight is above
    // 500. The load is then pushed to coordinate 0 in both directions, and no centring or margin
    // step follows.
    if (optinfo->isMarnovi &&
        !((TolLessEqual(C.savedHeight, 500) || TolGreater(usedheight, 900)) && TolGreater(usedheight, 90))) {
        double sl = kNoValue;
        double sw = kNoValue;
        for (const auto& b : blocks) {
            sl = std::min(sl, b->back());
            sw = std::min(sw, b->left());
        }
        if (!TolEqual(sl, 0)) ShiftAll(-sl, true);
        if (!TolEqual(sw, 0)) ShiftAll(-sw, false);
        return;
    }
    // A single axle carries the whole load wherever it stands: no move relieves it, so the load is
    // placed as without axles.
    tAxleLever lever;
    const bool lengthAxles = C.hasAxleLimits && AxleLeverOf(C.axleLimits, lever) && !lever.single;
    const bool axles = lengthAxles && !C.HasZones();
    for (const bool alongLength : {true, false}) {
        // The order sets the priority. Without zones, axle limits go first along the length; with
        // zones, the centre limits do, and axles count only if the length has none. The width
        // never considers axles, and centring comes last.
        if (alongLength && axles)
            ShiftForAxles();
        else if (alongLength ? C.cogLengthLimited : C.cogWidthLimited)
            ShiftIntoCogLimits(alongLength);
        else if (alongLength && lengthAxles)
            ShiftForAxles();
        else if (C.pallet.centerload)
            CentreOnPallet(alongLength);
    }
}

void TFinalLoad::ShiftForAxles() {
    const TContainerInfo& C = *container;
    // With zones the margins are left to the zones' own builds; no block leaves its zone.
    ShiftForAxlesAndMargins(
        C, weight, cogl, !C.HasZones(), C.PreparedLength(),
        RoomAheadAlongLength(blocks, C, C.PreparedLength(), [](const tBlockInfo& b) { return b.zoneix; }),
        [this](double d) { return ShiftAll(d, true); });
}

// ---- layers ----

void TFinalLoad::NumberLayers(bool& layered) {
    // Zero marks a block as not yet numbered; the searches below depend on it. The layered
    // parameter hides the member of that name, so the result goes to whatever the caller passed.
    for (auto& b : blocks) b->layerix = 0;
    numLayers = 0;
    // A negative setting would take not even the lowest block into its layer: never ending.
    const double step = std::max(container->settings.maxsupportheightdiff, 0.0);
    for (;;) {
        // Each round starts at the lowest unnumbered bottom. Blocks spanning 0-300, 0-300, 300-600
        // and 600-900 get layers 1, 1, 2 and 3, and the load counts as layered.
        double a = kNoValue;
        for (const auto& b : blocks)
            if (b->layerix == 0 && TolLess(b->bottom(), a)) a = b->bottom();
        if (a == kNoValue) return;
        ++numLayers;
        double e = 0;
        double d = kNoValue;
        for (auto& b : blocks) {
            if (b->layerix != 0 || !TolLessEqual(std::abs(b->bottom() - a), step)) continue;
            b->layerix = numLayers;
            e = std::max(e, b->top());
            d = std::min(d, b->top());
        }
        // Here e is the highest and d the lowest top of the layer. If they differ by more than the
        // container allows, numbering stops and the blocks not yet reached keep 0.
        if (container->MaxHeightDiffAt(false, d) < e - d) {
            layered = false;
            return;
        }
        layered = true;
        // An unnumbered block that starts below the highest top reaches into this layer: with a
        // top at 300, a block starting at 200 ends the layering.
        for (const auto& b : blocks)
            if (b->layerix == 0 && TolLess(b->bottom(), e)) layered = false;
        if (!layered) break;
    }
    // Reached only after such an overlap; all blocks still unnumbered join the last layer begun.
    for (auto& b : blocks)
        if (b->layerix == 0) b->layerix = numLayers;
}

}  // namespace trv::mpe
