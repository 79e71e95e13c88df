/*
 * Holds the state of one container load and the basic operations on it: emptying, measuring,
 * copying and tracing. The fill, minimum and centre of gravity measures hand the running totals to
 * shared load functions rather than summing the blocks here, so those totals must match the block
 * list when they are called. The copy functions reuse the target's objects, and block copies can
 * afterwards be rebound to another set of box data. Trace output passes through Log, which the
 * block listing also uses.
 */
#include "cle/base_load.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/load_measures.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

tBaseLoad::tBaseLoad(int32_t aThreadIndex, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptions,
                     tGData* aGapData, TCData* aContainerSet, tBData* aBoxData)
    : threadIndex(aThreadIndex),
      containerSet(aContainerSet),
      boxData(aBoxData),
      gapData(aGapData),
      tracer(GetMyCodesite()),
      options(aOptions),
      container(aContainer) {
    // Two switches are set here: the load's own flag, which Log tests, and the tracer's. Changing
    // runSettings later reaches only the first.
    runSettings.logging = logging;
    tracer->SetOnOff(logging);
}

// allIn also keeps its value, so a caller that reuses the load has to set it anew.
void tBaseLoad::Reset() {
    numUnits = 0;
    loadedVolume = 0;
    effectiveVolume = 0;
    loadedWeight = 0;
    loadedCost = 0;
    loadedQValue = 0;
    sequenceComplete = false;
    usedLength = 0;
    usedWidth = 0;
    usedHeight = 0;
    cornerPattern = 0;
    blocks.FreeAll();
}

// A container the job gave no capacity holds nothing: its fractions are 0, never inf or NaN.
double tBaseLoad::VolumeFraction() const noexcept { return LoadVolumeFraction(*container, loadedVolume); }

double tBaseLoad::WeightFraction() const noexcept { return LoadWeightFraction(*container, loadedWeight); }

double tBaseLoad::MixedFillFraction(double a, double weight, double volume) const noexcept {
    return LoadMixedFillFraction(*container, a, weight, volume);
}

// The results are stored, not kept up to date: call this again after blocks or loadedWeight
// change.
void tBaseLoad::ComputeCentreOfGravity() noexcept {
    const tCentre c = CentreOfGravity(blocks, loadedWeight, *container);
    cogLength = c.length;
    cogWidth = c.width;
    cogHeight = c.height;
}

bool tBaseLoad::MinimumsReached() const noexcept {
    return LoadMinimumsReached(*container, loadedVolume, loadedWeight);
}

void tBaseLoad::CopyBlockList(tBlockList& target, const TObjList<tBlockInfo>& source, const tBData* aBoxData) {
    // Copying a list onto itself skips the copy and leaves only the rebinding below.
    if (&target != &source) {
        const int32_t n = source.Count();
        while (target.Count() > n) target.FreeBlock(target.Count() - 1);
        for (int32_t i = 0; i < n; ++i) {
            const tBlockInfo* s = source[i];
            // An empty slot is added first, so that Put and the reuse test below work on an
            // existing index.
            if (i == target.Count()) target.Add(nullptr);
            if (s == nullptr) {
                target.Put(i, nullptr);
                continue;
            }
            // Either branch only gives the block its place and size; Assign then brings over the
            // rest.
            if (tBlockInfo* t = target[i])
                t->Renew(s->crd, s->length, s->width, s->height);
            else
                target.Put(i, target.NewBlock(s->crd, s->length, s->width, s->height));
            target[i]->Assign(*s);
        }
    }
    if (aBoxData == nullptr) return;
    // A failure midway would leave some blocks on the new box data and others not, so the whole
    // target is emptied before the exception goes on.
    try {
        for (auto& b : target)
            if (b != nullptr) RebindToBoxData(b->box, b->config, *aBoxData);
    } catch (...) {
        target.FreeAll();
        throw;
    }
}

void tBaseLoad::CopyDropList(TObjList<TDrop>& target, const TObjList<TDrop>& source) {
    if (&target == &source) return;
    auto& items = target.Items();
    const auto n = static_cast<std::size_t>(source.Count());
    // Shrinking destroys the surplus drops, which the list owns; with five in the target and three
    // in the source, the last two go.
    if (items.size() > n) items.resize(n);
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == items.size()) items.emplace_back();
        const TDrop* s = source.Items()[i].get();
        if (s == nullptr) {
            items[i].reset();
            continue;
        }
        if (items[i] != nullptr)
            *items[i] = TDrop(s->crd, s->length, s->width, s->height);
        else
            items[i] = std::make_unique<TDrop>(s->crd, s->length, s->width, s->height);
        items[i]->Assign(*s);
    }
}

// Zone 3 belongs to the pair 2 and 3: a last front of 400 in zone 2 and a first back of 450 in
// zone 3 give 50, and overlapping zones give a negative gap. If only the second zone is empty, the
// result is kUnlimitedValue less the first one's front. Entries of the block list must not be null
// here.
double tBaseLoad::GapInZonePair(int32_t zoneIndex, bool reversed) const noexcept {
    const int32_t even = zoneIndex / 2 * 2;
    const int32_t odd = even + 1;
    const int32_t first = reversed ? odd : even;
    const int32_t second = reversed ? even : odd;
    double end = 0;
    double start = kUnlimitedValue;
    for (const auto& b : blocks) {
        if (b->zoneIndex == first) end = std::max(end, b->front());
        if (b->zoneIndex == second) start = std::min(start, b->back());
    }
    return start - end;
}

void tBaseLoad::Log(std::string_view text, bool force) const {
    // force overrides only this load's flag; the tracer must still exist.
    if ((force || runSettings.logging) && tracer) tracer->Pr(text);
}

void tBaseLoad::LogAllBlocks(std::string_view label, bool detailed, double minHeight) const {
    if (!Logging()) return;
    std::string line = "==== all blocks " + std::to_string(blocks.Count()) + " -- # = " + std::to_string(numUnits) +
                       " + ==== ";
    line += label;
    Log(line);
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        // Skipped blocks still count in the numbering, so the printed index is the position in the
        // list.
        if (b.crd.hcoord < minHeight) continue;
        const std::string id = b.box != nullptr ? b.box->id : std::string();
        if (detailed) {
            // A block without a configuration is listed with weight 0, and one without a box with
            // an empty id.
            line = "bl " + std::to_string(i) + " - " + FormatFixed(b.config != nullptr ? b.config->weight : 0, 2) +
                   " - " + FormatFixed(b.back(), 2) + ' ' + FormatFixed(b.left(), 2) + ' ' + FormatFixed(b.bottom(), 2) +
                   " | " + FormatFixed(b.length, 2) + ' ' + FormatFixed(b.width, 2) + ' ' + FormatFixed(b.height, 2) +
                   " | lay " + std::to_string(b.layer) + " bat " + std::to_string(b.batch) + ' ' + id;
        } else {
            line = "bl " + std::to_string(i) + " - " + FormatFixed(b.back(), 2) + ' ' + FormatFixed(b.left(), 2) + ' ' +
                   FormatFixed(b.bottom(), 2) + " | lyr " + std::to_string(b.layer) + " bat " +
                   std::to_string(b.batch) + ' ' + id;
        }
        Log(line);
    }
}

}  // namespace trv::cle
