// Loading order of a load's blocks: the job's sequence keys, physical support and a loading
// direction with a secondary direction for ties, kept by bounded bubble sorts. The comparators are
// not orders (both directions can answer 1), so only the bounded sorts may use them.
#include <cstddef>
#include <string>

#include "cle/base_load.hpp"
#include "engine/block_order.hpp"
#include "engine/block_reshape.hpp"
#include "engine/load_measures.hpp"
#include "engine/sequence_keys.hpp"
#include "foundation/sort.hpp"
#include "model/opt_info.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

// Which of two keys puts A first: -1 A first, 1 B first, 0 a tie. Tolerant by 1e-5 or exact.
inline int32_t SmallerFirst(double a, double b) noexcept {
    // With a tolerance, ties do not chain: of the keys 0, 0.000008 and 0.000016 each neighbouring
    // pair ties, yet the first and last differ.
    if (TolGreater(b, a)) return -1;
    if (TolGreater(a, b)) return 1;
    return 0;
}
// Swapping the arguments reverses the order: for a = 5 and b = 3 this asks SmallerFirst(3, 5),
// which answers -1, so the larger A goes first.
inline int32_t LargerFirst(double a, double b) noexcept { return SmallerFirst(b, a); }
inline int32_t SmallerFirstExact(double a, double b) noexcept {
    if (b > a) return -1;
    if (a > b) return 1;
    return 0;
}
inline int32_t LargerFirstExact(double a, double b) noexcept { return SmallerFirstExact(b, a); }

// A block without a box counts as group 0, so it shares that group with boxes whose groupIndex is
// 0.
inline int32_t GroupOf(const tBlockInfo& b) noexcept { return b.box != nullptr ? b.box->groupIndex : 0; }

inline double LengthCentre(const tBlockInfo& b) noexcept { return b.crd.lcoord + b.length / 2; }
inline double WidthCentre(const tBlockInfo& b) noexcept { return b.crd.wcoord + b.width / 2; }

// The pairwise comparator and the key builder both read a block through this one function, so they
// see the same fields. The initializer is positional: its order has to follow the members of
// tSequenceFields.
inline tSequenceFields SequenceFields(const tBlockInfo& b) noexcept {
    return {GroupOf(b), b.placementNo, b.layer, b.zoneIndex, b.fixed, b.batch};
}

}  // namespace

tSequenceRules tBaseLoad::SequenceRules(bool acrossGroups) const noexcept {
    const bool sequencesRule = options->sequencemeanspriority || container->pallet.palletsequenceonlyfordepalletizing;
    // The first rule holds only when neither sequence option is set and the caller does not sort
    // across groups; acrossGroups touches no other rule.
    return {!sequencesRule && !acrossGroups, container->settings.loadproducttogether,
            options->usesequencewithingroups, options->sequencemeanspriority,
            container->pallet.palletsequenceonlyfordepalletizing || options->isOverSort};
}

int32_t tBaseLoad::CompareSequenceKeys(const tBlockInfo& A, const tBlockInfo& B) const noexcept {
    return CompareSequenceFields(SequenceFields(A), SequenceFields(B), SequenceRules(false));
}

int32_t tBaseLoad::CompareZoneBatch(const tBlockInfo& A, const tBlockInfo& B) const noexcept {
    return trv::CompareZoneBatch(tZoneBatchKey{A.zoneIndex, A.fixed, A.batch}, tZoneBatchKey{B.zoneIndex, B.fixed, B.batch});
}

// The trv:: prefix is needed: inside the class the bare name finds this member, which would then
// call itself without end.
int32_t tBaseLoad::CompareBySupport(const tBlockInfo& A, const tBlockInfo& B) noexcept {
    return trv::CompareBySupport(A, B);
}

// Works in two stages: sequence keys and support get the first say, and only a pair they leave
// open is compared by position. Any change to the position rules here has to be repeated in
// LoadingOrderKeys, which states the same rules as keys.
int32_t tBaseLoad::CompareLoadingSequence(const tBlockInfo& A, const tBlockInfo& B, uint8_t direction,
                                          bool followZones, bool acrossGroups) const noexcept {
    int32_t r;
    if (CompareBeforeDirection(A, B, SequenceFields(A), SequenceFields(B), SequenceRules(acrossGroups), r)) return r;

    uint8_t h, g;
    // Only A's zone is passed, so h (the main direction) and g (the one that settles ties) are
    // chosen from A's side, and swapping the arguments can select another rule when zones are
    // followed.
    BlockDirections(*container, direction, followZones, A.zoneIndex, h, g);
    switch (h) {
        case 0:
            if (acrossGroups) {
                if ((r = SmallerFirst(LengthCentre(A), LengthCentre(B)))) return r;
                if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
                // A full tie still answers -1, whichever block is passed as A.
                return -1;
            }
            if ((r = SmallerFirst(A.back(), B.back()))) return r;
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            return g == 2 ? SmallerFirst(A.left(), B.left()) : LargerFirst(A.left(), B.left());
        case 1:
            if ((r = LargerFirst(A.front(), B.front()))) return r;
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            return g == 3 ? LargerFirst(A.left(), B.left()) : SmallerFirst(A.left(), B.left());
        case 2:
            if (acrossGroups) {
                if ((r = SmallerFirst(WidthCentre(A), WidthCentre(B)))) return r;
                if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
                // A zero from the last key is replaced by a fixed answer: 1 when g is 0, -1
                // otherwise. Two blocks in equal positions therefore get the same answer in both
                // argument orders.
                if (g == 0) return (r = SmallerFirst(LengthCentre(A), LengthCentre(B))) ? r : 1;
                return (r = LargerFirst(LengthCentre(A), LengthCentre(B))) ? r : -1;
            }
            if ((r = SmallerFirst(A.left(), B.left()))) return r;
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            if (g == 0) return (r = SmallerFirst(A.back(), B.back())) ? r : 1;
            return (r = LargerFirst(A.back(), B.back())) ? r : -1;
        case 3:
            // This direction compares exactly: right edges of 100 and 100.000001 are decided here,
            // while case 1 would treat such front edges as a tie and go on to the bottoms.
            if ((r = LargerFirstExact(A.right(), B.right()))) return r;
            if ((r = SmallerFirstExact(A.bottom(), B.bottom()))) return r;
            if (g == 1) return (r = LargerFirstExact(A.back(), B.back())) ? r : 1;
            return (r = SmallerFirstExact(A.back(), B.back())) ? r : -1;
        case 7:
            if ((r = SmallerFirst(A.bottom(), B.bottom()))) return r;
            if ((r = SmallerFirst(A.left(), B.left()))) return r;
            return SmallerFirst(A.back(), B.back());
        default:
            if ((r = SmallerFirstExact(A.bottom(), B.bottom()))) return r;
            if ((r = SmallerFirstExact(A.back(), B.back()))) return r;
            if ((r = SmallerFirstExact(A.left(), B.left()))) return r;
            return -1;
    }
}

// Entry i describes the block at position i of the list, so the entries match only until the
// blocks are reordered.
void tBaseLoad::FillOrderBoxes() {
    tOrderKeys& k = order_.keys;
    const auto n = static_cast<std::size_t>(blocks.Count());
    k.Reset(n);
    for (std::size_t i = 0; i < n; ++i) {
        const tBlockInfo& b = *blocks[static_cast<int32_t>(i)];
        k.boxes[i] = tOrderBox{b.back(), b.front(), b.left(), b.right(), b.bottom(), b.top(), LengthCentre(b),
                               WidthCentre(b)};
    }
}

// The keys of CompareLoadingSequence: a segment per run of one group (blocks of two groups never
// compare, so neither passes the other), the sequence keys, then the direction rule's three keys.
void tBaseLoad::LoadingOrderKeys(uint8_t direction, bool followZones, bool acrossGroups) {
    // This has to come first, because it resets the same key set that the steps below fill.
    FillOrderBoxes();
    tOrderKeys& k = order_.keys;
    const auto n = static_cast<std::size_t>(blocks.Count());
    FillSequenceKeys(k, n, SequenceRules(acrossGroups),
                     [this](std::size_t i) { return SequenceFields(*blocks[static_cast<int32_t>(i)]); });

    bool bottomFirst = true;
    for (std::size_t i = 0; i < n; ++i) {
        const tBlockInfo& A = *blocks[static_cast<int32_t>(i)];
        uint8_t h, g;
        BlockDirections(*container, direction, followZones, A.zoneIndex, h, g);
        // Packs both directions into one number, so blocks under different rules can be told
        // apart: h = 2 with g = 0 gives 16, h = 3 with g = 1 gives 25.
        int32_t mode = h * 8 + g;
        // T gives tolerant ranks and X exact ones, matching SmallerFirst and SmallerFirstExact. A
        // minus sign reverses a key: ranks 1 and 2 become -1 and -2, so the larger coordinate
        // leads.
        const auto T = [&](tOrderCoord c) { return k.Ranks(c, true)[i]; };
        const auto X = [&](tOrderCoord c) { return k.Ranks(c, false)[i]; };
        auto& d = k.dir[i];
        switch (h) {
            case 0:
                // The comparator looks at just two coordinates here, so the third key is a
                // constant 0 that cannot separate blocks.
                if (acrossGroups)
                    d = {T(tOrderCoord::LengthCentre), T(tOrderCoord::Bottom), 0};
                else
                    d = {T(tOrderCoord::Back), T(tOrderCoord::Bottom), g == 2 ? T(tOrderCoord::Left) : -T(tOrderCoord::Left)};
                break;
            case 1:
                d = {-T(tOrderCoord::Front), T(tOrderCoord::Bottom), g == 3 ? -T(tOrderCoord::Left) : T(tOrderCoord::Left)};
                break;
            case 2:
                if (acrossGroups)
                    d = {T(tOrderCoord::WidthCentre), T(tOrderCoord::Bottom),
                         g == 0 ? T(tOrderCoord::LengthCentre) : -T(tOrderCoord::LengthCentre)};
                else
                    d = {T(tOrderCoord::Left), T(tOrderCoord::Bottom), g == 0 ? T(tOrderCoord::Back) : -T(tOrderCoord::Back)};
                // Marks the rule whose full tie answers 1 in the comparator; the three keys alone
                // cannot express that.
                if (g == 0) mode |= tOrderKeys::kTieAfter;
                break;
            case 3:
                d = {-X(tOrderCoord::Right), X(tOrderCoord::Bottom), g == 1 ? -X(tOrderCoord::Back) : X(tOrderCoord::Back)};
                if (g == 1) mode |= tOrderKeys::kTieAfter;
                break;
            case 7:
                d = {T(tOrderCoord::Bottom), T(tOrderCoord::Left), T(tOrderCoord::Back)};
                break;
            default:
                d = {X(tOrderCoord::Bottom), X(tOrderCoord::Back), X(tOrderCoord::Left)};
                break;
        }
        // Directions 0 to 3 lead with a side coordinate, the others with the bottom. One block
        // under a side direction clears the flag for the whole list; an empty list leaves it true.
        if (h <= 3) bottomFirst = false;
        k.mode[i] = mode;
    }
    k.bottomFirst = bottomFirst;
}

void tBaseLoad::SortBlocksBySupport() {
    SortBySupport(
        blocks, order_, [this] { return StopSeen(); }, [this] { FillOrderBoxes(); },
        [this](const std::string& line) { Log(line, true); });
}

void tBaseLoad::SortLoadingSequence(uint8_t direction, bool followZones, bool acrossGroups) {
    // The comparator and the key builder must receive the same direction, followZones and
    // acrossGroups, or the keys would describe a different order from the one compared. The
    // lambdas capture these by reference, so they are valid only during this call.
    SortBlocksBounded(
        blocks, order_, static_cast<std::size_t>(blocks.Count()), 'C', [this] { return StopSeen(); },
        [&](const tBlockInfo& a, const tBlockInfo& b) {
            return CompareLoadingSequence(a, b, direction, followZones, acrossGroups);
        },
        [&] { LoadingOrderKeys(direction, followZones, acrossGroups); },
        [this](const std::string& line) { Log(line, true); });
}

}  // namespace trv::cle
