// The truck pallet-pattern planner: whole pallets (unit loads that are never opened) laid in rows
// on the floor of one trailer, some with a second pallet on top, within the trailer's weight,
// height, position-weight and axle limits.
//
// TPalletOpt owns its pallets (blockList, every entry a tPalletData), its stack positions and its
// two axle records; a stack only points at its pallets and a pallet only at its stack. The pattern
// driver (TPatternIF) makes one planner per container-to-load line on the worker thread that owns
// the job and refills its pallet list for every trailer of the line; nothing in it is shared.
//
// Lengths and weights are the job's own units. Coordinates are compared with the 1e-5 tolerance of
// the geometry layer; a pallet's lmid is its length coordinate plus half its length.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "blocks/block_data.hpp"
#include "blocks/block_list_functions.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/xml_container.hpp"

namespace trv {

class tStack;

// One pallet. The block fields used: box (the product-to-load line's autoid), batch, weight,
// quantity (1), config (-1), pickup and done.
class tPalletData : public TBlockData {
public:
    tStack* stack = nullptr;  // the stack it stands in; not owned; null when unplaced or not yet assigned
    double msw = 0;           // most weight that may stand on it; 0 for a top-only product
    bool placed = false;      // part of the current pattern

    tPalletData(double l, double w, double h, const T3DCoord& c);
    tPalletData(double l, double w, double h, double lc, double wc, double hc, double wght,
                double maxSupportedWeight);

    // The block's own copy stays reachable: called on a pallet it copies the block fields only.
    using TBlockData::DuplicateInto;
    // target becomes a new pallet of this size and corner with the block fields, msw and placed
    // copied; it stands in no stack.
    void DuplicateInto(std::unique_ptr<tPalletData>& target) const;
};

// One stack position. Length and width are the planner's default stack footprint, height the sum
// of its pallets' heights; the corner is the position (the place of its first pallet once filled).
class tStack : public T3DBaseSpace {
public:
    std::vector<tPalletData*> pallets;  // in the order they were added; not owned
    tStack* backStack = nullptr;        // same place in the row behind; null in the first row
    tStack* frontStack = nullptr;       // same place in the row in front
    double weight = 0;                  // sum of its pallets' weights
    double minbraceheight = 0;          // brace height, set by IdentifyStacks

    tStack(double lc, double wc, double footLength, double footWidth);

    // Empties it: height, weight and brace height 0, no pallets, no links.
    void Clear();
    // Appends p; when p stands elsewhere along the length or width the stack takes p's corner.
    // Answers whether the stack moved.
    bool AddPallet(tPalletData& p);
    // A pallet that is not in the stack leaves it unchanged.
    void RemovePallet(tPalletData& p);
    // Every pallet takes the stack's length and width coordinate.
    void AlignPallets();
    void TurnPallets();
    // Its topmost pallet; null when empty.
    tPalletData* TopPallet() const;
};

// The three orders of the pallet list.
enum class TPalletOrder : uint8_t {
    Stack,       // placed first; back, left, bottom ascending (sets lwhsorted)
    FloorFirst,  // placed first; back ascending; floor pallets first; left, then bottom ascending
    Batch,       // batch ascending
};

class TPalletOpt : public TBlockListFunctions {
public:
    double weightCap = 0;           // most weight the trailer may carry
    double tareWeight = 0;          // trailer tare; stored, not read by the planner
    double positionMaxweight = 0;   // most weight one stack position may carry
    double heightAtBack = 0;        // height limit of a stack at length coordinate 0
    std::vector<std::unique_ptr<tStack>> stackList;  // owned; one grid more per pattern search
    int32_t maxnuminrow = 0;        // pallets across one lengthwise row
    int32_t maxnumrows = 0;         // rows along the length
    int32_t currow = 0;             // current row of a pass
    bool turning = false;           // the current rows lie crosswise
    bool stacking = false;          // the next positions of the pass may be stacked
    int32_t numstacked = 0;         // pallets stacked in the current pass
    int32_t numtostack = 0;         // pallets that need a place on top of another
    int32_t numloaded = 0;          // pallets placed; during a pass they hold list indexes 0..numloaded-1
    double blockwidth = 0;          // reference pallet's width
    double blocklength = 0;         // reference pallet's length
    double loadedweight = 0;        // weight of the placed pallets
    double weighttoload = 0;        // weight of every pallet of the list
    int32_t rowsonfloorcnt = 0;     // floor rows begun in the pass
    double bestloadedweight = 0;    // of the best pass so far
    int32_t bestrowsonfloorcnt = 0;
    int32_t bestnumloaded = 0;
    double bfcog = 0;               // centre of gravity of the placed pallets along the length
    bool lwhsorted = false;         // the list was last sorted in stack order
    int32_t mainloopcnt = 0;        // passes run in the current search
    int32_t curstackindex = 0;      // reset at creation and per pass; nothing reads it
    bool stacksinplace = false;     // every placed pallet has been given its stack
    TXMLAxle rearaxle;              // depthcrd along the length, maxweight its limit
    TXMLAxle frontaxle;             // the larger position
    double minFrontWeight = 0;      // 0 switches the front-weight test off
    double stackFootLength = 0;     // default stack footprint given to new stacks
    double stackFootWidth = 0;

    TPalletOpt(double clength, double cwidth, double cheight, double cweight, double tweight, double fweight,
               double posmaxweight, double backheight);
    ~TPalletOpt() override;

    // Pallet at list index i; the list holds pallets only.
    tPalletData& Pallet(int32_t i) const { return static_cast<tPalletData&>(*blockList[static_cast<size_t>(i)]); }
    int32_t PalletCount() const noexcept { return static_cast<int32_t>(blockList.size()); }
    // List index of p, -1 when it is not in the list.
    int32_t IndexOf(const tPalletData& p) const noexcept;
    std::unique_ptr<tStack> NewStack(double lc, double wc) const;

    // ---- model ----
    void SortPallets(TPalletOrder order);
    // target becomes duplicates of source's pallets, in order.
    static void CopyPalletList(TBlockDataList& target, const TBlockDataList& source);
    tPalletData* PalletAbove(const tPalletData& p) const;
    tPalletData* PalletBelow(const tPalletData& p) const;
    // p's top plus the heights of the pallets above it.
    double StackTop(const tPalletData& p) const;
    // p's weight plus the pallets above and below it.
    double StackWeight(const tPalletData& p) const;
    // The pallet placed one row earlier at the same place; null on the floor.
    tPalletData* PalletBelowPosition(const T3DCoord& position) const;
    // The grid of stack positions from the first pallet's footprint: appended with create, else
    // laid over the stacks already in the list (more are appended when the list runs short).
    void PlaceStacks(bool create);
    // Puts every placed pallet into a stack: consecutive pallets of one place form one stack.
    void IdentifyStacks();

    // ---- placement on the trailer ----
    // The whole search for one trailer: positions, placed, done, stacks and weight fields.
    void PalletsDalmorQuisten();
    bool HeightFits(double height, double lcoord) const;
    // a and b may stand on each other with x more on top; the higher batch is the upper one.
    bool CanStack(const tPalletData* a, const tPalletData* b, double x) const;
    // p may stand where q stands in q's stack.
    bool CanTakePlaceOf(const tPalletData& p, const tPalletData& q) const;
    // Unplaced pallets of p's batch that could stand on or under p here; at most 3.
    int32_t CountStackPartners(const tPalletData& p, double lcoord) const;
    // Centre of gravity and weight of the placed pallets; cog 0 when they weigh nothing.
    void CalcCog(double& cog, double& totalWeight) const;
    // Both axles within their limits; lo..hi is the cog interval that keeps them so.
    bool AxleWindow(double totalWeight, double cog, double& lo, double& hi) const;
    bool AxleLoadsOk(double totalWeight, double cog) const;
    bool FrontWeightOk() const;
    bool PlacementAxleOk();
    bool ShiftLoadForward(bool allow);
    void ResetBlocks();
    bool NextPosition(int32_t last, T3DCoord& position);
    tPalletData* ChoosePallet(const T3DCoord& position) const;
    void RearrangeLastRows();

    // ---- improvement ----
    void ExchangeWithUnplaced(int32_t kind);
    void ExchangePallet(int32_t unplacedIx, int32_t placedIx);
    void SwapPlacedPallets(int32_t kind);
    bool CanSwapPallets(const tPalletData& v, const tPalletData& g) const;
    double CogAfterSwap(const tPalletData& v, const tPalletData& g) const;
    void SwapStackMembership(tPalletData& v, tPalletData& g);
    bool AddOnTop();
    bool StackInsertMode(const tPalletData& t, const tPalletData& u, int32_t& mode) const;
    void FixStackOrder();
    void SwapStacks(tStack& s1, tStack& s2);
    void SwapHighStacksToCentre();
    void SwapLeftRightStacks();
    void SwapLeftRightStacks2();
    void SwapStacksInRow();
    void DoStackSwapping();
    // The moves run on the best pass: the list becomes a copy of best.
    void FinalPhase(const TBlockDataList& best);
    // A fixed layout of up to 27 pallets; the pattern search does not use it.
    void PalletsSturvani();
    void PlaceBeside(int32_t i, int32_t k);

private:
    // Index-based forms of the neighbour queries; -1 for none. In stack order the pallet above is
    // the next one at the same place (a row of one place has the next row's pallet there).
    int32_t AboveIx(int32_t i) const {
        if (!lwhsorted) return AboveIxScan(i);
        if (i + 1 >= PalletCount()) return -1;
        const tPalletData& p = Pallet(i);
        const tPalletData& q = Pallet(i + 1);
        return q.placed && TolEqual(q.left(), p.left()) && TolEqual(q.back(), p.back()) ? i + 1 : -1;
    }
    int32_t AboveIxScan(int32_t i) const;
    int32_t BelowIx(int32_t i) const;
    double StackTopIx(int32_t i) const;
    double StackWeightIx(int32_t i) const;
    bool CanTakePlaceOfIx(const tPalletData& p, int32_t qIx) const;
    bool ExchangeCandidate(int32_t kind, const tPalletData& u, int32_t pIx) const;
    // The stack ExchangePallet makes with u in place of the pallet at pIx bears on u, and on the
    // pallets whose load grows, no more than their msw.
    bool ExchangeCarries(const tPalletData& u, int32_t pIx) const;
    bool CanSwapIx(int32_t vi, int32_t gi) const;
    // With n in the place of the pallet at toIx, the pallet above going under n when too heavy
    // for it (as SettleChain and ExchangePallet do), no pallet whose load grows bears more than
    // its msw.
    bool PlaceCarries(const tPalletData& n, int32_t toIx) const;
    void SwapPlacedIx(int32_t vi, int32_t gi);
    bool StackInsertModeIx(int32_t tIx, const tPalletData& u, int32_t& mode) const;
    // The pallets chain standing on base settle after base changed: a chain head too heavy for
    // base changes places with it; the rest rises by rise.
    void SettleChain(const std::vector<tPalletData*>& chain, tPalletData& base, double rise);
    // The pallets above list index i, bottom up, into chain (emptied first).
    void ChainAbove(int32_t i, std::vector<tPalletData*>& chain) const;
    int32_t CountAbove(int32_t i) const;
    int32_t LastPlacedIx() const;
    bool AllPlaced() const;
    // List index of the pallet placed one row earlier at the place being filled: as many places
    // back as the walk lays across the current row; it may lie outside the list.
    int32_t RowBehindIx() const noexcept { return numloaded - PlacesInRow(turning); }
    // Places the position walk lays across one row, lengthwise or crosswise: the first at the
    // left wall, each further one while RowHasRoom.
    int32_t PlacesInRow(bool crosswise) const noexcept;
    // A pallet at width coordinate wc taking step across the trailer still fits its width.
    bool RowHasRoom(double wc, double step) const noexcept { return TolLessEqual(wc + step, fullWidth); }
    tStack* StackAt(int32_t k);
    // Links every stack of stackList[first, first + count) to the one at the same place in
    // the row behind.
    void LinkRows(size_t first, size_t count);
    void MovePallet(int32_t from, int32_t to);
    // bfcog once added weight stands at lmid mid in place of removed; 0 when nothing is left.
    double CogWithWeightAt(double mid, double added, double removed) const;
    // bfcog once a load of aWeight at lmid aMid and one of bWeight at bMid change places.
    double CogAfterExchange(double aMid, double aWeight, double bMid, double bWeight) const;
    bool StackUsable(size_t i) const;

    std::vector<tPalletData*> FChainA;  // scratch of the exchanges, grows only
    std::vector<tPalletData*> FChainB;
};

}  // namespace trv
