/*
 * Gathers the pallets of each group on one side by moving them between bays. SwapBays gives each
 * listed box a free bay of its zone, then alternates Swap and CalculateScore until the score is no
 * longer negative or the moves run out. Swap works on the lowest-scoring group and tries an empty
 * bay before an exchange. Moves leave the scores stale, so CalculateScore has to follow each one.
 * The caller's bays and block list are changed in place: occupied flags in the former, coordinates
 * in the latter.
 */
#include "blocks/bay_swap.hpp"

#include <iterator>
#include <utility>

#include "blocks/block_move_functions.hpp"
#include "foundation/numbers.hpp"

namespace trv {

namespace {

// The search draws until a pallet of the wanted kind turns up; where none exists this many draws
// end it without a swap.
constexpr int kMaxDraws = 100;
// A move is kept even if it lowers the score, so the search needs this limit to be sure of ending.
constexpr int kMaxSwaps = 20;
constexpr uint32_t kSeed = 5489u;

}  // namespace

void TPallet::Assign(const TPallet& source) noexcept {
    id = source.id;
    height = source.height;
    groupid = source.groupid;
    score = source.score;
    bay = source.bay;
}

// The source must be another group, because appending to pallets while iterating over it would
// invalidate the loop. Copies live on the heap, so the raw pointers stay valid when FCopies grows.
void TGroup::Assign(const TGroup& source) {
    for (const TPallet* p : source.pallets) {
        auto copy = std::make_unique<TPallet>();
        copy->Assign(*p);
        pallets.push_back(copy.get());
        FCopies.push_back(std::move(copy));
    }
}

TSolution::TSolution(std::vector<std::vector<TBay>>& bays) : Bays(&bays), FGen(kSeed) {}

// The id is a position, so the block list must keep its order for as long as the solution is in
// use.
TBlockData* TSolution::BlockOf(TBlockDataList& blockList, const TPallet& pallet) noexcept {
    if (pallet.id < 0 || static_cast<size_t>(pallet.id) >= blockList.size()) return nullptr;
    return blockList[static_cast<size_t>(pallet.id)].get();
}

// Leaves the bays' empty flags and the generator's state as they are.
void TSolution::Clear() {
    Groups.clear();
    AllPallets.clear();
}

// Dividing a 32-bit output by 2^32 keeps the result below 1, and avoids the standard
// distributions, whose results may differ between libraries.
double TSolution::Draw() { return static_cast<double>(FGen()) / 4294967296.0; }

size_t TSolution::DrawIndex(size_t count) {
    // Rounding gives the two end positions half the weight of the others: with count 3, index 1
    // comes up about half the time, 0 and 2 a quarter each. A count of 0 would wrap around in
    // count - 1.
    return static_cast<size_t>(RoundHalfEven(Draw() * static_cast<double>(count - 1)));
}

void TSolution::CalculateScore() {
    score = 0;
    for (auto& [gid, group] : Groups) {
        group->score = 0;
        const TPallet* previous = nullptr;
        for (TPallet* p : group->pallets) {
            p->score = p->height;
            group->score += p->score;
            // Only neighbours in the list are compared, so order matters. Three pallets of height
            // 100 score 300 + 10 - 1000 = -690 as driver, driver, off, but 300 - 2000 = -1700 as
            // driver, off, driver.
            if (previous != nullptr) group->score += p->bay->side == previous->bay->side ? 10 : -1000;
            previous = p;
        }
        score += group->score;
    }
}

TGroup* TSolution::GetGroup(int32_t id) const {
    const auto it = Groups.find(id);
    return it == Groups.end() ? nullptr : it->second.get();
}

TGroup* TSolution::FindRandomGroup(const TGroup* notThisGroup) {
    if (Groups.empty()) return nullptr;
    for (int d = 0; d < kMaxDraws; ++d) {
        auto it = Groups.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(DrawIndex(Groups.size())));
        if (it->second.get() != notThisGroup) return it->second.get();
    }
    return nullptr;
}

bool TSolution::FindEmptyBay(TPallet& pallet, TBlockDataList& blockList) {
    for (auto& list : *Bays)
        for (TBay& bay : list) {
            if (!bay.empty || !TolGreaterEqual(bay.height, pallet.height) || bay.side == pallet.bay->side)
                continue;
            // The old bay must be released before the pointer is overwritten, or it would stay
            // marked as occupied.
            pallet.bay->empty = true;
            pallet.bay = &bay;
            bay.empty = false;
            if (TBlockData* b = BlockOf(blockList, pallet)) b->crd = bay.Coords;
            return true;
        }
    return false;
}

TPallet* TSolution::FindCompatiblePallet(const TPallet& pallet) {
    if (AllPallets.empty()) return nullptr;
    for (int d = 0; d < kMaxDraws; ++d) {
        TPallet* other = AllPallets[DrawIndex(AllPallets.size())].get();
        if (other == &pallet || other->groupid == pallet.groupid) continue;
        // Both directions must fit: a pallet of 150 in a bay of 200 can change with one of 180 in
        // a bay of 160.
        if (!TolLessEqual(pallet.height, other->bay->height) ||
            !TolLessEqual(other->height, pallet.bay->height))
            continue;
        if (other->bay->side == pallet.bay->side) continue;
        return other;
    }
    return nullptr;
}

bool TSolution::Swap(TBlockDataList& blockList) {
    TGroup* worst = nullptr;
    // The strict comparison leaves a tie with the lowest group id, as the map is sorted.
    for (auto& [gid, group] : Groups)
        if (worst == nullptr || group->score < worst->score) worst = group.get();
    if (worst == nullptr || worst->pallets.empty()) return false;

    // The minority side gives up a pallet.
    size_t onDriver = 0;
    // With 2 pallets on the driver side and 3 elsewhere, a driver-side pallet is wanted; at 2 and
    // 2 any will do. If all stand on one side, no draw can match and Swap returns false.
    for (const TPallet* p : worst->pallets) onDriver += p->bay->side == DriverSide ? 1 : 0;
    const size_t elsewhere = worst->pallets.size() - onDriver;
    const bool anySide = onDriver == elsewhere;
    const TBaySide wanted = onDriver < elsewhere ? DriverSide : OffSide;
    TPallet* pallet = nullptr;
    for (int d = 0; d < kMaxDraws && pallet == nullptr; ++d) {
        TPallet* p = worst->pallets[DrawIndex(worst->pallets.size())];
        if (anySide || p->bay->side == wanted) pallet = p;
    }
    if (pallet == nullptr) return false;

    if (FindEmptyBay(*pallet, blockList)) return true;
    TPallet* other = FindCompatiblePallet(*pallet);
    if (other == nullptr || GetGroup(other->groupid) == nullptr) return false;
    // Both bays stay occupied, so their empty flags need no change.
    std::swap(pallet->bay, other->bay);
    TBlockData* a = BlockOf(blockList, *pallet);
    TBlockData* b = BlockOf(blockList, *other);
    if (a != nullptr && b != nullptr) TBlockListFunctions::SwapBlockCoords(*a, *b);
    return true;
}

void TBlockMoveFunctions::SwapBays(const std::map<int32_t, int32_t>& groups,
                                   std::vector<std::vector<TBay>>& Bays) {
    TSolution solution(Bays);
    // The first free bay of the block's zone, in the first list, else in the second.
    const auto freeBay = [&](int32_t zone) -> TBay* {
        for (size_t l = 0; l < 2 && l < Bays.size(); ++l)
            for (TBay& bay : Bays[l])
                if (bay.empty && bay.ix == zone) return &bay;
        return nullptr;
    };
    for (const auto& [box, gid] : groups) {
        auto& slot = solution.Groups[gid];
        if (!slot) slot = std::make_unique<TGroup>(gid);
        for (size_t i = 0; i < blockList.size(); ++i) {
            const TBlockData& b = *blockList[i];
            // Only the first block with this box number becomes a pallet; both breaks below end
            // the scan for the box.
            if (b.box != box) continue;
            // A pallet without a free bay of its zone has no side to be scored by: it stays out.
            TBay* bay = freeBay(b.zoneix);
            if (bay == nullptr) break;
            bay->empty = false;
            auto pallet = std::make_unique<TPallet>();
            pallet->height = b.height;
            pallet->id = static_cast<int32_t>(i);
            pallet->autoId = box;
            pallet->groupid = gid;
            pallet->bay = bay;
            slot->pallets.push_back(pallet.get());
            solution.AllPallets.push_back(std::move(pallet));
            break;
        }
    }
    solution.CalculateScore();
    // Swap's result is not needed here: after a failed attempt the generator has moved on, so the
    // next one draws different pallets.
    for (int k = 0; k < kMaxSwaps && solution.score < 0; ++k) {
        solution.Swap(blockList);
        solution.CalculateScore();
    }
}

}  // namespace trv
