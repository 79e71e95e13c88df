// Loading order of the pallet engine's blocks: the job's sequence keys, physical support, and a
// main direction with a side rule for ties, kept by bounded bubble sorts. The comparisons are not
// orders (both directions can answer 1), so only the bounded sorts may use them.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/block_order.hpp"
#include "engine/block_reshape.hpp"
#include "engine/load_measures.hpp"
#include "engine/sequence_keys.hpp"
#include "foundation/sort.hpp"
#include "foundation/stop_poll.hpp"
#include "model/opt_info.hpp"
#include "mpe/base_load.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

// A block without a box counts as group 0, the same as a box whose groupIndex is 0.
inline int32_t GroupOf(const tBlockInfo& b) noexcept { return b.box != nullptr ? b.box->groupIndex : 0; }

inline tSequenceFields SequenceFields(const tBlockInfo& b) noexcept {
    return {GroupOf(b), b.placeno, b.layerix, b.zoneix, b.fixed, b.batch};
}

// Strict: -1 when x comes first by the smaller value, 1 by the larger, 0 on a tie.
inline int32_t Smaller(double x, double y) noexcept { return x < y ? -1 : (x > y ? 1 : 0); }

}  // namespace

// The five values are positional, so their order must follow the fields of tSequenceRules. The
// first is true only when both sequence settings are off; those two settings are also passed on
// singly at the end.
tSequenceRules tBaseLoad::SequenceRules() const noexcept {
    const bool sequencesRule = optinfo->sequencemeanspriority || container->pallet.palletsequenceonlyfordepalletizing;
    return {!sequencesRule, container->settings.loadproducttogether, optinfo->usesequencewithingroups,
            optinfo->sequencemeanspriority, container->pallet.palletsequenceonlyfordepalletizing};
}

int32_t tBaseLoad::CompareSequenceKeys(const tBlockInfo& a, const tBlockInfo& b) const noexcept {
    return CompareSequenceFields(SequenceFields(a), SequenceFields(b), SequenceRules());
}

int32_t tBaseLoad::CompareZoneBatch(const tBlockInfo& a, const tBlockInfo& b) const noexcept {
    return trv::CompareZoneBatch(tZoneBatchKey{a.zoneix, a.fixed, a.batch}, tZoneBatchKey{b.zoneix, b.fixed, b.batch});
}

int32_t tBaseLoad::CompareBySupport(const tBlockInfo& a, const tBlockInfo& b) noexcept {
    return trv::CompareBySupport(a, b);
}

// Answers -1 when a is loaded first and 1 when b is. The direction part never answers 0: each
// branch ends in a forced choice, even for two blocks with equal coordinates.
int32_t tBaseLoad::CompareLoadingSequence(const tBlockInfo& a, const tBlockInfo& b, bool zonedir,
                                          uint8_t dir) const noexcept {
    int32_t r;
    // When this returns true, r is final and the direction is not consulted. Otherwise r is set
    // again below before it is read.
    if (CompareBeforeDirection(a, b, SequenceFields(a), SequenceFields(b), SequenceRules(), r)) return r;

    uint8_t g, f;
    // The directions are looked up with a's zone, not b's, so swapping the two blocks may change
    // the rule applied and not just the sign.
    BlockDirections(*container, dir, zonedir, a.zoneix, g, f);
    switch (g) {
        case 0:
            if ((r = Smaller(a.back(), b.back())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            // On a full tie this form answers 1 whichever block comes as a, while the form on the
            // next line answers -1 both ways. LoadingOrderKeys records the difference as
            // kTieAfter.
            if (f == 2) return a.left() < b.left() ? -1 : 1;
            return a.left() > b.left() ? -1 : (a.left() < b.left() ? 1 : -1);
        case 1:
            // Negated so that the larger front comes first: fronts 800 and 500 give Smaller 1,
            // hence -1, and a goes first.
            if ((r = -Smaller(a.front(), b.front())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if (f == 3) return a.left() > b.left() ? -1 : 1;
            return a.left() < b.left() ? -1 : (a.left() > b.left() ? 1 : -1);
        case 2:
            if ((r = Smaller(a.left(), b.left())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if (f == 0) return a.back() < b.back() ? -1 : 1;
            return a.back() > b.back() ? -1 : (a.back() < b.back() ? 1 : -1);
        case 3:
            // Mirrors case 2 from the other side: the block reaching furthest right comes first,
            // then the lower one, and back decides the rest.
            if ((r = -Smaller(a.right(), b.right())) != 0) return r;
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if (f == 1) return a.back() > b.back() ? -1 : 1;
            return a.back() < b.back() ? -1 : (a.back() > b.back() ? 1 : -1);
        default:
            // Here height outranks depth: a block with bottom 0 precedes one with bottom 200
            // wherever they stand. Equal bottom, back and left answer -1.
            if ((r = Smaller(a.bottom(), b.bottom())) != 0) return r;
            if ((r = Smaller(a.back(), b.back())) != 0) return r;
            return b.left() < a.left() ? 1 : -1;
    }
}

// Without a poll object a sort is never told to stop.
bool tBaseLoad::StopSeen() const noexcept { return stopPoll != nullptr && stopPoll->Stopped(); }

void tBaseLoad::FillOrderBoxes() {
    tOrderKeys& k = order_.keys;
    const auto n = static_cast<std::size_t>(blocks.Count());
    // Reset comes before the loop, which writes by index. Entry i describes the block at place i
    // of blocks at the time of the call.
    k.Reset(n);
    for (std::size_t i = 0; i < n; ++i) {
        const tBlockInfo& b = *blocks[static_cast<int32_t>(i)];
        k.boxes[i] = tOrderBox{b.back(), b.front(), b.left(), b.right(), b.bottom(), b.top(), 0, 0};
    }
}

// The keys of CompareLoadingSequence: a segment per run of one group (blocks of two groups never
// compare, so neither passes the other), the sequence keys, then the direction rule's three keys.
void tBaseLoad::LoadingOrderKeys(uint8_t dir, bool byzone) {
    // Has to run first, because it resets the keys that the following steps fill.
    FillOrderBoxes();
    tOrderKeys& k = order_.keys;
    const auto n = static_cast<std::size_t>(blocks.Count());
    FillSequenceKeys(k, n, SequenceRules(),
                     [this](std::size_t i) { return SequenceFields(*blocks[static_cast<int32_t>(i)]); });

    bool bottomFirst = true;
    for (std::size_t i = 0; i < n; ++i) {
        const tBlockInfo& a = *blocks[static_cast<int32_t>(i)];
        uint8_t g, f;
        BlockDirections(*container, dir, byzone, a.zoneix, g, f);
        // Packs both directions into one number, so g 1 with f 3 gives 11. The tie flag is added
        // to it by the branches below.
        int32_t mode = g * 8 + f;
        // Gives block i's rank in one coordinate. Ranks stand in for the coordinates, and a minus
        // sign turns "smaller first" into "larger first".
        const auto X = [&](tOrderCoord c) { return k.Ranks(c, false)[i]; };
        auto& d = k.dir[i];
        switch (g) {
            case 0:
                // The three keys repeat case 0 of CompareLoadingSequence in the same order: back,
                // bottom, then left, ascending only when f is 2. A change to either function must
                // be made in the other as well.
                d = {X(tOrderCoord::Back), X(tOrderCoord::Bottom), f == 2 ? X(tOrderCoord::Left) : -X(tOrderCoord::Left)};
                // Set in just those cases where the comparison answers 1 on a full tie.
                if (f == 2) mode |= tOrderKeys::kTieAfter;
                break;
            case 1:
                d = {-X(tOrderCoord::Front), X(tOrderCoord::Bottom), f == 3 ? -X(tOrderCoord::Left) : X(tOrderCoord::Left)};
                if (f == 3) mode |= tOrderKeys::kTieAfter;
                break;
            case 2:
                d = {X(tOrderCoord::Left), X(tOrderCoord::Bottom), f == 0 ? X(tOrderCoord::Back) : -X(tOrderCoord::Back)};
                if (f == 0) mode |= tOrderKeys::kTieAfter;
                break;
            case 3:
                d = {-X(tOrderCoord::Right), X(tOrderCoord::Bottom), f == 1 ? -X(tOrderCoord::Back) : X(tOrderCoord::Back)};
                if (f == 1) mode |= tOrderKeys::kTieAfter;
                break;
            default:
                d = {X(tOrderCoord::Bottom), X(tOrderCoord::Back), X(tOrderCoord::Left)};
                break;
        }
        // One block with a direction from 0 to 3 is enough to clear the flag. It stays true when
        // all blocks use the default keys, and also when there are none.
        if (g <= 3) bottomFirst = false;
        k.mode[i] = mode;
    }
    k.bottomFirst = bottomFirst;
}

// Fills only the box coordinates, since this sort uses neither the sequence keys nor a direction.
void tBaseLoad::SortBlocksBySupport() {
    SortBySupport(
        blocks, order_, [this] { return StopSeen(); }, [this] { FillOrderBoxes(); },
        [this](const std::string& line) { Log(line, true); });
}

// Hands over the rule in two forms, as a pairwise comparison and as precomputed keys. Both get the
// same dir and byzone, as they must describe the same order.
void tBaseLoad::SortLoadingSequence(uint8_t dir, bool byzone) {
    SortBlocksBounded(
        blocks, order_, static_cast<std::size_t>(blocks.Count()), 'C', [this] { return StopSeen(); },
        [&](const tBlockInfo& a, const tBlockInfo& b) { return CompareLoadingSequence(a, b, byzone, dir); },
        [&] { LoadingOrderKeys(dir, byzone); }, [this](const std::string& line) { Log(line, true); });
}

}  // namespace trv::mpe
