/*
 * Copies gripper plans from one planner to another, makes small edits to a plan and supplies the
 * block orders that planning sorts by. Drops and forks hold plain pointers into the planner's own
 * block list, so a copied plan has to be pointed at the copied blocks. The planner's Assign
 * therefore copies the block list first, builds one rebinder over both lists and passes it down
 * through pickups, drops and forks. The rebinder goes by list position, so the copied list must
 * keep its order until the pickups are done.
 */
#include "blocks/gripper_functions.hpp"

#include <algorithm>
#include <functional>

#include "blocks/gripper_planning.hpp"

namespace trv {

namespace {

// A negative count from a settings file makes no forks.
size_t ForkCount(const TXMLGripper* gripper) noexcept {
    // The clamp must come before the cast: -1 cast straight to size_t would ask for a huge number
    // of forks.
    return gripper ? static_cast<size_t>(std::max(0, gripper->numForks)) : 0;
}

void CopyForks(std::vector<TForkInfo>& forks, const std::vector<TForkInfo>& source, const TBlockRebinder& rebind) {
    forks.resize(source.size());
    for (size_t i = 0; i < forks.size(); ++i) forks[i].Assign(source[i], rebind);
}

}  // namespace

// --- re-binding by position ---

TBlockRebinder::TBlockRebinder(const TBlockDataList& selfblocklist, const TBlockDataList& incomingblocklist)
    : FSelf(selfblocklist) {
    FIncoming.reserve(incomingblocklist.size());
    // The position travels with the address, because sorting loses the list order that Map needs.
    for (size_t i = 0; i < incomingblocklist.size(); ++i) FIncoming.emplace_back(incomingblocklist[i].get(), i);
    // Addresses are unique, so this is a strict order.
    std::sort(FIncoming.begin(), FIncoming.end(),
              [](const auto& a, const auto& b) { return std::less<const TBlockData*>()(a.first, b.first); });
}

TBlockData* TBlockRebinder::Map(const TBlockData* incoming) const noexcept {
    if (!incoming) return nullptr;
    const auto it = std::lower_bound(
        FIncoming.begin(), FIncoming.end(), incoming,
        [](const auto& entry, const TBlockData* key) { return std::less<const TBlockData*>()(entry.first, key); });
    // lower_bound may stop at a neighbouring address, so the match is checked. With 5 incoming and
    // 3 own blocks, positions 3 and 4 give nullptr.
    if (it == FIncoming.end() || it->first != incoming || it->second >= FSelf.size()) return nullptr;
    return FSelf[it->second].get();
}

// --- forks, drops, pickups ---

void TForkInfo::AssignShallow(const TForkInfo& otherfork) noexcept {
    block = otherfork.block;
    pos = otherfork.pos;
}

void TForkInfo::Assign(const TForkInfo& otherfork, const TBlockDataList& selfblocklist,
                       const TBlockDataList& incomingblocklist) {
    Assign(otherfork, TBlockRebinder(selfblocklist, incomingblocklist));
}

void TForkInfo::Assign(const TForkInfo& otherfork, const TBlockRebinder& rebind) noexcept {
    block = rebind.Map(otherfork.block);
    pos = otherfork.pos;
}

TDropInfo::TDropInfo(const TXMLGripper* gripper) : forks(ForkCount(gripper)) {}

void TDropInfo::Assign(const TDropInfo& drop, const TBlockDataList& selfblocklist,
                       const TBlockDataList& incomingblocklist) {
    // Sorts the incoming list for this one call; to copy several drops, share one rebinder through
    // the other overload.
    Assign(drop, TBlockRebinder(selfblocklist, incomingblocklist));
}

void TDropInfo::Assign(const TDropInfo& drop, const TBlockRebinder& rebind) {
    // Without this check a self-copy would clear blocks before reading them.
    if (&drop == this) return;
    blocks.clear();
    blocks.reserve(drop.blocks.size());
    for (const TBlockData* b : drop.blocks)
        if (TBlockData* mine = rebind.Map(b)) blocks.push_back(mine);
    orient = drop.orient;
    approach = drop.approach;
    robotCrd = drop.robotCrd;
    allconnected = drop.allconnected;
    // Forks keep their index even when their block maps to nullptr, so they still line up with the
    // pickup's forks.
    CopyForks(forks, drop.forks, rebind);
}

// Reverses the mapping in CommitBest; with orient 0 the approach is not looked at.
tGripperView TDropInfo::View() const noexcept {
    if (orient == 0) return vwFrontLeft;
    return approach == 1 ? vwLeftFront : vwLeftBack;
}

bool TDropInfo::BlocksConnected() const noexcept {
    // Starts at the second block, so an empty or single-block drop counts as connected. The blocks
    // must ascend along the row: 0..300 then 300..500 touches, the reverse order does not.
    for (size_t i = 1; i < blocks.size(); ++i) {
        const TBlockData& p = *blocks[i - 1];
        const TBlockData& q = *blocks[i];
        const bool touching = orient == 0 ? TolEqual(p.right(), q.left()) : TolEqual(p.front(), q.back());
        if (!touching) return false;
    }
    return true;
}

TPickupInfo::TPickupInfo(const TXMLGripper* gripper) : forks(ForkCount(gripper)) {}

void TPickupInfo::Assign(const TPickupInfo& pickup, const TBlockDataList& selfblocklist,
                         const TBlockDataList& incomingblocklist) {
    Assign(pickup, TBlockRebinder(selfblocklist, incomingblocklist));
}

void TPickupInfo::Assign(const TPickupInfo& pickup, const TBlockRebinder& rebind) {
    if (&pickup == this) return;
    CopyForks(forks, pickup.forks, rebind);
    drops.clear();
    drops.reserve(pickup.drops.size());
    for (const auto& d : pickup.drops) {
        auto copy = std::make_unique<TDropInfo>();
        copy->Assign(*d, rebind);
        drops.push_back(std::move(copy));
    }
    xpos = pickup.xpos;
}

// --- the planner ---

tGripperFunctions::tGripperFunctions() = default;

tGripperFunctions::~tGripperFunctions() = default;

bool tGripperFunctions::RemovePickup(int32_t pix) {
    if (pix < 0 || static_cast<size_t>(pix) >= pickupList.size()) return false;
    TPickupInfo& pickup = *pickupList[static_cast<size_t>(pix)];
    if (pickup.drops.empty()) return false;
    // Done before the erase, which destroys the pickup and its drop.
    pickup.drops.front()->blocks.clear();
    pickupList.erase(pickupList.begin() + pix);
    return true;
}

// Stops at the first match, so of two dropped blocks with the same id one keeps it. Blocks in no
// drop are not reached.
void tGripperFunctions::RenameOneBlock(const std::string& oldId, const std::string& newId, int32_t newauto) {
    for (const auto& pu : pickupList)
        for (const auto& d : pu->drops)
            for (TBlockData* b : d->blocks)
                if (b && b->id == oldId) {
                    b->id = newId;
                    b->autoid = newauto;
                    return;
                }
}

void tGripperFunctions::Assign(const tGripperFunctions& gripperfunc) {
    if (&gripperfunc == this) return;
    gripper = gripperfunc.gripper;
    fullLength = gripperfunc.fullLength;
    yshiftcnt = gripperfunc.yshiftcnt;
    CopyBlockList(blockList, gripperfunc.blockList);
    viewbList.clear();
    viewbListcount = 0;
    pickupList.clear();
    pickupList.reserve(gripperfunc.pickupList.size());
    // One rebinder serves all pickups, so the addresses are sorted once per plan.
    const TBlockRebinder rebind(blockList, gripperfunc.blockList);
    for (const auto& pu : gripperfunc.pickupList) {
        auto copy = std::make_unique<TPickupInfo>();
        copy->Assign(*pu, rebind);
        pickupList.push_back(std::move(copy));
    }
}

int32_t tGripperFunctions::ForksNeeded(const TBlockData& block, bool rowAlongWidth) const noexcept {
    if (block.use2forks) return 2;
    // A block exactly at a limit still gets one fork: with a limit of 20, weight 20 needs one and
    // 25 needs two.
    if (TolGreater(block.weight, gripper.singleForkMaxWeight)) return 2;
    if (TolGreater(rowAlongWidth ? block.width : block.length, gripper.singleForkMaxWidth)) return 2;
    return 1;
}

bool tGripperFunctions::ConveyorForward() const noexcept {
    using gripperplan::Direction;
    return Direction(gripper.frontLoadDirection) == 1 && Direction(gripper.conveyorDirection) == 1;
}

// --- block orders ---

bool GripperSortBlocksOnTop(const TBlockData& a, const TBlockData& b) noexcept {
    // Blocks whose bottoms tie within the tolerance count as one level and are ordered by back,
    // then by left.
    if (!TolEqual(a.bottom(), b.bottom())) return a.bottom() > b.bottom();
    if (!TolEqual(a.back(), b.back())) return a.back() > b.back();
    return TolLess(a.left(), b.left());
}

bool CompareConveyorSeq(const TBlockData& a, const TBlockData& b) noexcept { return a.conveyorseq < b.conveyorseq; }

// Ties within the tolerance do not chain: a may tie with b and b with c while a goes before c.
// std::sort needs ties that chain.
bool CompareBackAsc(const TBlockData& a, const TBlockData& b) noexcept { return TolLess(a.back(), b.back()); }

bool CompareLeftAsc(const TBlockData& a, const TBlockData& b) noexcept { return TolLess(a.left(), b.left()); }

bool CompareBackDesc(const TBlockData& a, const TBlockData& b) noexcept { return TolGreater(a.back(), b.back()); }

bool CompareLeftDesc(const TBlockData& a, const TBlockData& b) noexcept { return TolGreater(a.left(), b.left()); }

}  // namespace trv
