// The run bookkeeping that both engines' optimizer threads do on their own finished-load type.
// A Load has `frequency`, `container` (a TContainerInfo*), `blocks` (a TObjList of blocks with
// `box`, `config` and NumBoxes()) and MinimumsReached(); `FiguresOf(load)` (found by argument-
// dependent lookup in the engine's namespace) gives what the run totals count of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/run_totals.hpp"
#include "foundation/obj_list.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv {

// The loads that ship one product as a whole own-box unit are taken out of the run and the
// product's quantity of the round lowered; empty loads are dropped. True when any was taken out.
template <class Load>
bool ExtractOwnBoxLoads(TObjList<Load>& loads, tRunTotals& totals) {
    bool extracted = false;
    for (int32_t i = loads.Count() - 1; i >= 0; --i) {
        Load& e = *loads[i];
        if (e.blocks.IsEmpty()) {
            loads.Delete(i);
            continue;
        }
        if (e.blocks.Count() != 1) continue;
        const auto& blk = *e.blocks[0];
        if (blk.box == nullptr || blk.config == nullptr) continue;
        tBoxInfo& box = *blk.box;
        if (!box.loadableInOwnBox) continue;
        const int32_t n = blk.NumBoxes();
        bool own = false;
        for (const auto& cfg : box.configs)
            if (cfg->loadableInOwnBox && cfg->units == n) own = true;
        if (!own) continue;
        extracted = true;
        totals.ownBoxCount += e.frequency;
        totals.ownBoxVolume += e.frequency * blk.config->volume;
        totals.ownBoxUnits += n * e.frequency;
        if (box.numOwnBoxes == 1) {
            box.roundQuantity = 0;
        } else {
            int32_t m = 1;
            box.LargestBundleMultiple(box.roundQuantity, m);
            box.roundQuantity = std::max(0, box.roundQuantity - e.frequency * m);
        }
        --box.numOwnBoxes;
        SubtractFromTotals(totals, FiguresOf(e));
        loads.Delete(i);
    }
    return extracted;
}

// Loads whose container type's minimum fill is hard and not reached leave the list and the totals.
template <class Load>
void DropLoadsBelowHardMinimums(TObjList<Load>& loads, tRunTotals& totals) {
    for (int32_t i = loads.Count() - 1; i >= 0; --i) {
        const Load& e = *loads[i];
        if (e.container == nullptr || !e.container->minFillIsHard || e.MinimumsReached()) continue;
        SubtractFromTotals(totals, FiguresOf(e));
        loads.Delete(i);
    }
}

// The same, with the loads' units given back to the remaining quantities and their containers to
// the availability.
template <class Load>
void ReturnLoadsBelowHardMinimums(TObjList<Load>& loads, tRunTotals& totals, tBData& bd, int32_t& nonOptionalRemaining,
                                  int32_t& containersAvailable) {
    for (int32_t i = loads.Count() - 1; i >= 0; --i) {
        Load& e = *loads[i];
        if (e.container == nullptr) continue;
        TContainerInfo& c = *e.container;
        if (!c.minFillIsHard || e.MinimumsReached()) continue;
        for (const auto& blk : e.blocks) {
            if (blk->box == nullptr) continue;
            const int32_t n = blk->NumBoxes() * e.frequency;
            blk->box->remaining += n;
            bd.totalQuantity += n;
            if (!blk->box->optional) nonOptionalRemaining += n;
        }
        c.availableCount += e.frequency;
        containersAvailable += e.frequency;
        SubtractFromTotals(totals, FiguresOf(e));
        loads.Delete(i);
    }
}

// Same container type and, block by block from the last, the same box, configuration and units.
template <class Load>
bool SameBlocks(const Load& a, const Load& b) {
    if (a.blocks.Count() != b.blocks.Count()) return false;
    for (int32_t i = a.blocks.Count() - 1; i >= 0; --i) {
        const auto& x = *a.blocks[i];
        const auto& y = *b.blocks[i];
        if (x.box != y.box || x.config != y.config || x.NumBoxes() != y.NumBoxes()) return false;
    }
    return true;
}

// Appends load to loads, or adds its repeat count to an identical entry of the same container type
// (as long as the type's input availability allows) and frees it (load becomes null).
template <class Load, class Same>
void MergeIdenticalLoads(TObjList<Load>& loads, std::unique_ptr<Load>& load, Same same) {
    for (int32_t i = 0; i < loads.Count(); ++i) {
        Load& e = *loads[i];
        if (e.container != load->container || load->container == nullptr) continue;
        if (e.frequency + load->frequency > load->container->inputAvailability) continue;
        if (!same(e, *load)) continue;
        e.frequency += load->frequency;
        load.reset();
        return;
    }
    loads.Add(std::move(load));
}

template <class Load>
void MergeIdenticalLoads(TObjList<Load>& loads, std::unique_ptr<Load>& load) {
    MergeIdenticalLoads(loads, load, [](const Load& a, const Load& b) { return SameBlocks(a, b); });
}

}  // namespace trv
