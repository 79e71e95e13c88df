// The bay-swap search: pallets standing in the bays of the two sides of a vehicle body are moved
// or exchanged so that the pallets of one group stand on one side. One object graph per search;
// the bays belong to the caller, the solution owns its groups and pallets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "blocks/block_data.hpp"

namespace trv {

enum TBaySide : uint8_t {
    NoSide,
    DriverSide,
    OffSide,
};

// A place a pallet can stand in.
class TBay {
public:
    int32_t ix = 0;     // zone the bay serves, compared with a block's zoneix
    T3DCoord Coords;    // corner of a block standing in the bay
    double height = 0;  // height the bay allows
    TBaySide side = NoSide;
    bool empty = true;  // no pallet stands in it
};

// One block of the load, as the search moves it.
class TPallet {
public:
    int32_t id = 0;     // position of its block in the block list
    double height = 0;  // the block's height
    int32_t groupid = 0;
    double score = 0;
    TBay* bay = nullptr;  // the bay it stands in, observed
    int32_t autoId = 0;   // the block's box number

    // Everything but autoId.
    void Assign(const TPallet& source) noexcept;
};

class TGroup {
public:
    int32_t id = 0;
    double score = 0;
    std::vector<TPallet*> pallets;  // observed; the solution owns them

    explicit TGroup(int32_t groupId = 0) : id(groupId) {}
    TGroup(const TGroup&) = delete;
    TGroup& operator=(const TGroup&) = delete;

    // Appends copies of source's pallets, which this group then owns.
    void Assign(const TGroup& source);

private:
    std::vector<std::unique_ptr<TPallet>> FCopies;  // the copies Assign made
};

class TSolution {
public:
    std::map<int32_t, std::unique_ptr<TGroup>> Groups;  // by group id, owned
    double score = 0;                                   // below 0 while some group stands on both sides
    std::vector<std::unique_ptr<TPallet>> AllPallets;   // every pallet, owned
    std::vector<std::vector<TBay>>* Bays;               // the caller's two bay lists, observed

    // The draws come from a generator of the solution's own with a fixed seed, so a search repeats.
    explicit TSolution(std::vector<std::vector<TBay>>& bays);
    TSolution(const TSolution&) = delete;
    TSolution& operator=(const TSolution&) = delete;

    void Clear();
    // Every pallet counts its height; within a group each pallet after the first adds 10 when it
    // stands on the previous one's side and loses 1000 when it does not.
    void CalculateScore();
    // One move of the worst group's minority pallet: into an empty bay on the other side, or in
    // exchange with a fitting pallet of another group there. False when nothing changed (also when
    // the bounded draws found no pallet of the wanted kind).
    bool Swap(TBlockDataList& blockList);
    // The first empty bay, over both lists, high enough for pallet and on another side than its
    // bay; the pallet and its block move there. False when there is none.
    bool FindEmptyBay(TPallet& pallet, TBlockDataList& blockList);
    // A random pallet of another group, on another side, each fitting the other's bay; nullptr
    // when the bounded draws find none.
    TPallet* FindCompatiblePallet(const TPallet& pallet);
    TGroup* GetGroup(int32_t id) const;
    // A random group other than notThisGroup; nullptr when there is none.
    TGroup* FindRandomGroup(const TGroup* notThisGroup);

private:
    std::mt19937 FGen;
    // The block a pallet stands for; nullptr when its position is not in the list.
    static TBlockData* BlockOf(TBlockDataList& blockList, const TPallet& pallet) noexcept;
    // Uniform in [0, 1), the same on every platform.
    double Draw();
    // Index r x (count - 1) rounded to the nearest, for count > 0.
    size_t DrawIndex(size_t count);
};

}  // namespace trv
