// Box preprocessing: the loading order of the box types. Stacking counts and levels, sequences
// that features derive, batches, groups, and the renumbering of the sequences to 1, 2, 3 ...
#include <algorithm>
#include <climits>
#include <memory>

#include "foundation/sort.hpp"
#include "foundation/stop_poll.hpp"
#include "packing/box_preprocess.hpp"
#include "packing/box_preprocess_internal.hpp"
#include "packing/package_creation.hpp"

namespace trv::boxprep {

using namespace detail;

void CountStacking(tBData& bd, TStopPoll* stop) {
    const bool levelsAreSequences = Has(bd, ftrDRoK);
    const bool topDecides = levelsAreSequences && !Has(bd, ftrHZV) && !Has(bd, ftrMarnovi);
    // Both loops below take the square of the box types: each pass of the outer ones polls.
    const auto stopped = [stop] { return stop != nullptr && stop->Stopped(); };
    for (auto& bp : bd.boxes) {
        if (stopped()) return;
        tBoxInfo& box = *bp;
        box.countLimit = 0;
        if (topDecides) box.cannotStandOnAll = box.topType != ttFull;
        if (box.configs.empty()) continue;
        const tConfigInfo& f = *box.configs.front();
        for (const auto& op : bd.boxes) {
            if (op->configs.empty()) continue;
            const tConfigInfo& g = *op->configs.front();
            if (!bd.CanStackOn(f.stackCode, g.stackCode, 1, 1)) box.cannotStandOnAll = true;
            if (bd.CanStackOn(g.stackCode, f.stackCode, 1, 1)) box.countLimit += 1;
        }
    }
    if (!levelsAreSequences) return;
    // Box types that more box types can stand on go first; equal counts share a level.
    int32_t level = 0;
    auto left = static_cast<int64_t>(bd.boxes.size());
    int64_t bound = left + 1;
    while (left > 0) {
        if (stopped()) return;
        ++level;
        int32_t m = 0;
        bool found = false;
        for (const auto& bp : bd.boxes) {
            if (bp->countLimit < bound && (!found || bp->countLimit > m)) {
                m = bp->countLimit;
                found = true;
            }
        }
        bound = m;
        int64_t assigned = 0;
        for (auto& bp : bd.boxes) {
            if (bp->countLimit == m) {
                bp->sequence = level;
                ++assigned;
            }
        }
        if (assigned == 0) break;  // counts below 0 cannot occur; never loop on them
        left -= assigned;
    }
}

void FeatureSequences(tBData& bd, TCData& cd) {
    const int v = Variant(bd);
    if (Has(bd, ftrSelvorn) && !bd.mixedSequences && v == 0) {
        for (auto& bp : bd.boxes) bp->sequence = bp->index;
    } else if (Has(bd, ftrBelsingar) && v == 1) {
        for (auto& bp : bd.boxes) {
            tBoxInfo& box = *bp;
            box.sequence = 2 * box.sequence;
            // A box type of which hardly any units fit one container goes before the others of its
            // sequence.
            if (MaxFitAnyContainer(bd, box, cd) <= 2) {
                box.sequence -= 1;
                Opts(bd).eachseqmustbefinished = false;
                bd.mixedSequences = true;
            }
        }
    }
}

void BuildBatches(tBData& bd) {
    TXMLOptInfo& o = Opts(bd);
    for (auto& bp : bd.boxes) {
        tBoxInfo& box = *bp;
        tBatchInfo* batch = nullptr;
        for (auto& b : bd.batches) {
            if (b->sequence == box.sequence &&
                (!o.usesequencewithingroups || b->groupIndex == box.groupIndex)) {
                batch = b.get();
                break;
            }
        }
        if (batch == nullptr) {
            auto nb = std::make_unique<tBatchInfo>();
            nb->sequence = box.sequence;
            nb->sequenceAlt = box.sequence;
            nb->groupIndex = box.groupIndex;
            batch = nb.get();
            bd.batches.push_back(std::move(nb));
        }
        box.batch = batch;
        batch->volumeTotal += box.UnitVolume() * box.quantity;
        batch->quantityTotal += box.quantity;
    }
    bd.numBatches = static_cast<int32_t>(bd.batches.size());
    bd.finishEachSequence =
        Has(bd, ftrTressunCarsProg) ||
        (o.numstagingpositions == 0 && o.eachseqmustbefinished && bd.batches.size() == bd.activeBoxes.size());
    if (!o.sequencemixok && bd.batches.size() < 2) o.sequencemixok = true;
    if (o.usesequencewithingroups) {
        o.usesequencewithingroups = false;
        for (std::size_t i = 0; i < bd.batches.size() && !o.usesequencewithingroups; ++i) {
            for (std::size_t j = i + 1; j < bd.batches.size(); ++j) {
                if (bd.batches[i]->groupIndex == bd.batches[j]->groupIndex) {
                    o.usesequencewithingroups = true;
                    break;
                }
            }
        }
    }
}

void BuildGroups(tBData& bd) {
    TXMLOptInfo& o = Opts(bd);
    bool realGroup = false;
    for (auto& bp : bd.boxes) {
        tBoxInfo& box = *bp;
        tGroupInfo* group = nullptr;
        for (auto& g : bd.groups) {
            // A group never split is one group whatever stops its lines name: its lines of every
            // stop are loaded, or none.
            if (g->index == box.groupIndex && (o.groupnumberisprimarysequence || o.usesequencewithingroups ||
                                               o.groupsplittingrule == 4 || g->sequence == box.sequence)) {
                group = g.get();
                break;
            }
        }
        if (group == nullptr) {
            auto ng = std::make_unique<tGroupInfo>();
            ng->index = box.groupIndex;
            ng->sequence = box.sequence;
            ng->treatAsSet = o.treatgroupsassets && ng->IsGroup();
            if (ng->IsGroup()) realGroup = true;
            if (ng->treatAsSet) bd.groupsAsSets = true;
            group = ng.get();
            bd.groups.push_back(std::move(ng));
        }
        box.group = group;
        box.groupAlt = group;
        box.origGroupIndex = box.groupIndex;
        if (box.groupIndex == 0) o.usesequencewithingroups = false;
    }
    // A build draws a group to leave out only where some stop holds more than one group: count a
    // group never split once per stop, as the records of the other rules are made.
    bd.numGroupParts = static_cast<int32_t>(bd.groups.size());
    if (o.groupsplittingrule == 4) {
        bd.numGroupParts = 0;
        for (std::size_t i = 0; i < bd.boxes.size(); ++i) {
            const tBoxInfo& b = *bd.boxes[i];
            bool seen = false;
            for (std::size_t j = 0; j < i && !seen; ++j)
                seen = bd.boxes[j]->group == b.group && bd.boxes[j]->batch == b.batch;
            if (!seen) ++bd.numGroupParts;
        }
    }
    if (!realGroup) o.treatgroupsassets = false;
    if (o.groupsplittingrule != 4 && !o.treatgroupsassets && bd.groups.size() == 1) {
        // A single group is no group.
        bd.groups.front()->index = 0;
        for (auto& bp : bd.boxes) bp->groupIndex = 0;
    }
    if (bd.groups.size() <= 1 && (o.groupsplittingrule == 2 || o.groupsplittingrule == 3))
        o.groupsplittingrule = 1;
    for (auto& g : bd.groups) {
        if (!g->IsGroup()) continue;
        int32_t quantity = 0;
        double footprint = 0;
        for (const auto& bp : bd.boxes) {
            if (bp->groupIndex != g->index) continue;
            quantity += bp->quantity;
            footprint += bp->length * bp->width * bp->quantity;
        }
        g->quantityTotal = quantity;
        // The average unit footprint of the group; an empty group gets a footprint nothing fits.
        g->footprintTotal = quantity < 1 ? 999999.0 : footprint / quantity;
    }
}

namespace {

void Renumber(tBoxInfo& box, int32_t count) {
    box.visited = true;
    box.sequence = count;
    if (box.batch != nullptr) box.batch->sequence = count;
}

}  // namespace

void RenumberSequences(tBData& bd, TStopPoll* stop) {
    // One pass over the box types per sequence number, and there may be as many numbers as types.
    const auto stopped = [stop] { return stop != nullptr && stop->Stopped(); };
    if (bd.boxes.empty()) return;
    int32_t m = bd.boxes.front()->sequence;
    for (auto& bp : bd.boxes) {
        bp->visited = false;
        bp->origSequence = bp->sequence;
        m = std::max(m, bp->sequence);
    }
    if (Opts(bd).usesequencewithingroups) {
        for (auto& g : bd.groups) {
            int32_t count = 0;
            for (;;) {
                if (stopped()) return;
                bool found = false;
                int32_t s = 0;
                for (const auto& bp : bd.boxes) {
                    if (bp->group != g.get() || bp->visited || bp->sequence > m) continue;
                    if (!found || bp->sequence < s) s = bp->sequence;
                    found = true;
                }
                ++count;
                if (!found) break;
                for (auto& bp : bd.boxes) {
                    if (bp->group == g.get() && !bp->visited && bp->sequence == s) Renumber(*bp, count);
                }
            }
            // The footprint was already averaged over the group's units when the group was made;
            // it is divided once more here, as the engines have always had it. A group without
            // units keeps what it has.
            if (g->quantityTotal >= 1) g->footprintTotal = g->footprintTotal / g->quantityTotal;
        }
    } else {
        int32_t count = 0;
        std::size_t visited = 0;
        while (visited < bd.boxes.size()) {
            if (stopped()) return;
            int32_t s = INT32_MAX;
            for (const auto& bp : bd.boxes) {
                if (!bp->visited) s = std::min(s, bp->sequence);
            }
            ++count;
            for (auto& bp : bd.boxes) {
                if (!bp->visited && bp->sequence == s) {
                    Renumber(*bp, count);
                    ++visited;
                }
            }
        }
        bd.numSequences = count;
    }
    SafeSort(bd.batches, [](const std::unique_ptr<tBatchInfo>& a, const std::unique_ptr<tBatchInfo>& b) {
        return tBData::CompareBatches(*a, *b) < 0;
    });
}

}  // namespace trv::boxprep
