// Reshapes both engines apply to a load's block list: the split of blocks into their handling
// stacks and the loading order by support. Each engine's block class names its unit counts apart
// (UnitsAlong gives them by axis), keeps its own spare blocks and has touches of its own; those
// come in as arguments.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_order.hpp"
#include "engine/block_rules.hpp"
#include "engine/load_measures.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv {

// What an engine's split reads besides the block: the filters of the call and its own rules.
struct tSplitRules {
    bool onlyNoOverhangOnTop = false;  // split only boxes without overhang on top
    bool onlyFlaggedBoxes = false;     // split only boxes with a weak top
    bool onlyShapedTops = false;       // split only boxes whose top is not full
    bool oneByOne = false;             // every unit its own block, whatever the stack quantity
    bool tolerantNesting = false;      // an upper stack nests when its step is below the unit height by
                                       // more than 1e-5 (else by any amount)
};

// Cuts every block of items that holds more than its configuration's stack quantity into stacks of
// that quantity along the axis the stack stands on (one unit along the others), each at its unit
// pitch and with its units' share of the weight. The list is made anew in scratch, each split
// block replaced by its stacks in place (inserting them one by one would move the rest of the
// list every time). newBlock(corner, l, w, h) gives a block for a stack, keepBlock(block) takes a
// split block back, touch(stack, block) adds the engine's own fields to a stack made of block.
template <class Block, class NewBlock, class KeepBlock, class Touch>
void SplitIntoStacks(std::vector<std::unique_ptr<Block>>& items, std::vector<std::unique_ptr<Block>>& scratch,
                     const tSplitRules& rules, NewBlock&& newBlock, KeepBlock&& keepBlock, Touch&& touch) {
    scratch.clear();
    scratch.reserve(items.size());
    for (auto& entry : items) {
        Block& b = *entry;
        if (b.box == nullptr || b.config == nullptr ||
            (rules.onlyNoOverhangOnTop && !b.box->noOverhangOnTop) || (rules.onlyFlaggedBoxes && !b.box->weakTop) ||
            (rules.onlyShapedTops && b.box->topType == ttFull)) {
            scratch.push_back(std::move(entry));
            continue;
        }
        const tConfigInfo& c = *b.config;
        const int32_t units = b.NumUnits();
        if (units <= 0 || !(c.stackQty < units || rules.oneByOne)) {
            scratch.push_back(std::move(entry));
            continue;
        }
        // A stack quantity below 1 would never advance: such stacks count unit by unit.
        const auto group = [&](bool alongStack) {
            return !rules.oneByOne && alongStack ? std::max(c.stackQty, 1) : 1;
        };
        const int32_t nl0 = b.UnitsAlong(kAxisLength);
        const int32_t nw0 = b.UnitsAlong(kAxisWidth);
        const int32_t nh0 = b.UnitsAlong(kAxisHeight);

        double l = c.length;
        double w = c.width;
        const double h = c.height;
        const double step = c.UsesNesting() ? std::min(h, b.box->stackHeight + c.heightPadding) : h;
        // An odd number of quarter turns (rotations are never negative) exchanges a shaped unit's sides.
        if (b.IsShaped() && (b.rotation & 1) != 0) std::swap(l, w);
        // The block's free length and width are spread evenly between its units.
        const double pl = nl0 > 1 ? l + (b.length - l * nl0) / (nl0 - 1) : l;
        const double pw = nw0 > 1 ? w + (b.width - w * nw0) / (nw0 - 1) : w;
        const bool nests = rules.tolerantNesting ? TolLess(step, h) : step < h;
        const int32_t gl = group(c.HeightAlongLength());
        const int32_t gw = group(c.HeightAlongWidth());
        const int32_t gh = group(c.IsUpright());

        for (int32_t i = 0; i < nl0; i += gl) {
            const int32_t nl = std::min(gl, nl0 - i);
            for (int32_t j = 0; j < nw0; j += gw) {
                const int32_t nw = std::min(gw, nw0 - j);
                for (int32_t k = 0; k < nh0; k += gh) {
                    const int32_t nh = std::min(gh, nh0 - k);
                    const T3DCoord corner{b.crd.lcoord + i * pl, b.crd.wcoord + j * pw,
                                          k == 0 ? b.crd.hcoord : b.crd.hcoord + k * step};
                    std::unique_ptr<Block> sub = newBlock(corner, l * nl, w * nw, h * nh);
                    sub->Assign(b);
                    sub->crd = corner;
                    sub->SetDims(l * nl, w * nw, h * nh);
                    sub->UnitsAlong(kAxisLength) = nl;
                    sub->UnitsAlong(kAxisWidth) = nw;
                    sub->UnitsAlong(kAxisHeight) = nh;
                    sub->nested = k == 0 ? b.nested : nests;
                    // The new block carries its own units' share of the weight.
                    sub->weight = b.weight * (nl * nw * nh) / units;
                    touch(*sub, b);
                    scratch.push_back(std::move(sub));
                }
            }
        }
        keepBlock(std::move(entry));
    }
    items.swap(scratch);
    scratch.clear();
}

// One bounded bubble sort of a load's block list (block_order.hpp orders long lists by keys where
// that gives the same order). compare(a, b) is the engine's comparison (1: a after b); fillKeys()
// fills order.keys for this list. stopSeen() polls the load's stop: a stop makes every later
// comparison a tie, so the sort ends with the list in the order reached. log(line) writes the
// forced line of a sort that hit its limit, tagged by the sort.
template <class Blocks, class StopSeen, class Compare, class FillKeys, class LogLine>
void SortBlocksBounded(Blocks& blocks, tBlockOrder& order, std::size_t maxPasses, char tag, StopSeen&& stopSeen,
                       Compare&& compare, FillKeys&& fillKeys, LogLine&& log) {
    const auto n = static_cast<std::size_t>(blocks.Count());
    if (n > 1 && stopSeen()) return;  // every comparison would be a tie
    const std::size_t counter = order.Sort(
        n, maxPasses,
        [&](int32_t a, int32_t b) {
            if (stopSeen()) return 0;
            return compare(*blocks[a], *blocks[b]);
        },
        fillKeys);
    order.Apply(blocks.Items());
    if (counter != 0)
        log(std::string("BUBBLE SORT LOOP ") + tag + " #################### " + std::to_string(n) + " - " +
            std::to_string(counter));
}

// The loading order by support (CompareBySupport): a block after the blocks below it, then by
// bottom, left and back, in n - 1 passes. fillBoxes() fills order.keys.boxes from the blocks.
template <class Blocks, class StopSeen, class FillBoxes, class LogLine>
void SortBySupport(Blocks& blocks, tBlockOrder& order, StopSeen&& stopSeen, FillBoxes&& fillBoxes, LogLine&& log) {
    const auto n = static_cast<std::size_t>(blocks.Count());
    SortBlocksBounded(
        blocks, order, n > 0 ? n - 1 : 0, 'B', stopSeen,
        [](const auto& a, const auto& b) { return CompareBySupport(a, b); },
        [&] {
            fillBoxes();
            FillSupportOrderKeys(order.keys);
        },
        log);
}

}  // namespace trv
