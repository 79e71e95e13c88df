// The block record of the block post-processing: one block of identical units of one product in
// one orientation, as both engines' adapters copy it out of a loaded container or pallet (block-in)
// and read it back (block-out), with the usable areas of its top (tSupportBox). Lengths are in the
// job's length unit; every comparison allows the 1e-5 tolerance of the geometry layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.hpp"
#include "foundation/prod_type.hpp"
#include "foundation/sort.hpp"

namespace trv {

// One usable area of a block's top. Its length, width and corner are a rectangle of the top face;
// its height is the block's and its corner lies at the block's bottom, so its top is the block's
// top. The bridging values are the least reach under a block standing across this area's outer
// edge.
class tSupportBox : public T3DBaseSpace {
public:
    double lengthbridgingsupport = 0;  // least reach along the length; 0 = plain overlap is enough
    double widthbridgingsupport = 0;   // least reach across the width; 0 = plain overlap is enough

    using T3DBaseSpace::T3DBaseSpace;
    explicit tSupportBox(const T3DBaseSpace& space) : T3DBaseSpace(space) {}
};

// The part of a block's top that nothing covers, kept by the layer steps.
struct TVisiblePlatform {
    double back = 0;
    double front = 0;
    double left = 0;
    double right = 0;
    double length = 0;
    double width = 0;
};

// numdeep x numwide x numhigh identical units. Owned by a block list (TBlockListFunctions); the
// adapters fill the engine fields, the post-processing steps move, turn and mark the block. Blocks
// of this library are never diagonal: crd is the back-left-bottom corner.
class TBlockData : public T3DBaseSpace {
public:
    int32_t box = 0;                  // product-line number; set by the pallet patterns, 0 from the engines
    std::string id;                   // product id
    int32_t origblockindex = 0;       // position of the engine block it was copied from; block-out writes through it
    int32_t autoid = 0;               // the product's numeric id
    int32_t orientation = 1;          // 1..6; 1/2, 3/4 and 5/6 are the same orientation turned a quarter
    std::vector<std::unique_ptr<tSupportBox>> blockboxes;  // usable areas of the top, owned
    bool isugly = false;              // top not flat: perimeter, bars or corners
    bool istapered = false;           // top is tapered
    bool issamefootprint = false;     // the product supports only its own footprint
    double lengthedge = 0;            // strip width of a non-flat top, along the length
    double widthedge = 0;             // strip width of a non-flat top, across the width
    double weight = 1.0;              // whole block
    bool fixed = false;               // pre-placed: never moved or resequenced
    int32_t batch = 1;                // loading-order class
    int32_t layerix = 1;              // layer index; the centring moves only layer 0 unless told otherwise
    int32_t quantity = 1;             // boxes in the block
    int32_t numdeep = 1;              // units along the length
    int32_t numwide = 1;              // units across the width
    int32_t numhigh = 1;              // units in height
    double unitlength = 0;            // one unit; the block's length on construction
    double unitwidth = 0;             // one unit; the block's width on construction
    double unitheight = 0;            // one unit; the block's height on construction
    double supportfactor = 0;         // fraction 0..1 of each unit's base that must rest on something; 0: the settings' minimum
    int32_t zoneix = -1;              // load zone, -1 = none
    double frontspace = 0;            // free length in front of the block (robot sequence)
    bool movedback = false;           // the centring moved it that way; never moved the other way after
    bool movedfront = false;
    bool movedleft = false;
    bool movedright = false;
    int32_t pickup = -1;              // gripper pickup taking the block, -1 = none; reused by the pallet patterns
    int32_t drop = 0;                 // drop within that pickup
    int32_t numitems = 0;             // items per unit
    double stepdim = 0;               // item pitch; a multi-item block moves by whole pitches
    bool markedfordelete = false;     // to be removed from the load
    double nestingdrop = 0;           // how far a unit sinks into the one below (nesting products)
    int32_t conveyorseq = 0;          // conveyor sequence from the gripper planner
    bool donotmove = false;           // the configuration forbids moving it
    bool use2forks = false;           // the box needs two gripper forks
    double taperinglosslength = 0;    // taper per side along the length
    double taperinglosswidth = 0;     // taper per side across the width
    bool donotsplitlayer = false;     // the gripper must not split its layer
    bool noturnpickuponly = false;    // the gripper may pick it but not turn it
    int32_t numforks = 0;             // gripper forks used for it
    double fork1x = 0;                // first fork position
    double fork2x = 0;                // second fork position
    int32_t pruvelSeqgroup = 0;       // customer sequence group
    int32_t pruvelSeq = 0;            // customer sequence number
    int32_t origstackindex = 0;       // stack-code index of its configuration, -1 = none
    int32_t pckqty = 0;               // package quantity (pallet patterns)
    double lowestheightcrdleft = 0;   // pallet patterns
    bool turnable = false;            // the configuration has a turned partner
    bool turned = false;              // turned a quarter; block-out switches to the partner configuration
    TVisiblePlatform visibleplatform; // uncovered part of the top
    TProdType kind = ptBox;
    int32_t config = -1;              // configuration index (pallet patterns), -1 = none
    int32_t rotation = 0;             // rotation code (pallet patterns)
    int32_t bundlequantity = 1;       // units per bundle
    int32_t loaddirection = 0;        // load-direction code, 0 = none (pallet patterns)
    double onesideclampspace = 0;     // clamp space on one side (pallet patterns)
    bool blocked = false;             // pallet patterns
    bool done = false;                // already handled by a layer, tower or gripper pass
    int32_t qrtr = 0;                 // pallet quarter (pallet patterns)

    // A 1 x 1 x 1 block at the origin with every block field zero, false or empty.
    TBlockData();
    // The usual constructor: dimensions and back-left-bottom corner, one unit of that size.
    TBlockData(double l, double w, double h, const T3DCoord& c);
    TBlockData(double l, double w, double h, double lc, double wc, double hc);
    TBlockData(const TBlockData&) = delete;
    TBlockData& operator=(const TBlockData&) = delete;
    ~TBlockData() override;

    // Moves the support areas along.
    void MoveBy(double move, TDirection direction) override;
    // Copies the block fields into target, which keeps its own size and corner (the caller made it
    // with them) and its origstackindex, lowestheightcrdleft, turnable, turned and visibleplatform.
    // The support areas are copied deeply.
    virtual void DuplicateInto(TBlockData& target) const;

    // The support areas stay where they are.
    void ChangeLengthCoord(double newcrd) noexcept { crd.lcoord = newcrd; }
    void ChangeWidthCoord(double newcrd) noexcept { crd.wcoord = newcrd; }

    int32_t NumUnits() const noexcept { return numdeep * numwide * numhigh; }
    // A negative zone means every zone.
    bool InZone(int32_t zn) const noexcept { return zn < 0 || zn == zoneix; }
    // Exact on purpose, as LongerThanWide.
    bool LongLeading() const noexcept { return length >= width; }
    // Sum of the gaps between the units along the length / across the width.
    double TotalLengthSpread() const noexcept { return length - numdeep * unitlength; }
    double TotalWidthSpread() const noexcept { return width - numwide * unitwidth; }

    // A quarter turn of the footprint and the orientation code only; counts, edges, support areas
    // and the corner are the caller's to adjust.
    void Turn() noexcept;

    // The two overlap along the length, so they can stand side by side.
    bool NextTo(const TBlockData& otherblock) const noexcept;
    // otherblock ends where this one begins: this one stands directly in front of it.
    bool NextToFB(const TBlockData& otherblock) const noexcept;
    // Whether this block is in the way of otherblock being placed after it. The out-values tell how
    // far this block reaches past otherblock's back, left and bottom (9999999 = not measured, 0 on
    // the separating axis).
    bool ObstructsForRight(const TBlockData& otherblock, double& minlmove, double& minwmove,
                           double& minhmove) const noexcept;
    // Whether one support area carries space. An area that sticks out past the space's outer edge
    // (the front unless fromback, the right unless fromleft) must reach its bridging value into it;
    // one that ends inside only has to overlap. space may stand up to maxheightdiff above the top.
    bool TopSupportsSpace(const T3DBaseSpace& space, bool fromback, bool fromleft,
                          double maxheightdiff) const noexcept;
};

// The blocks of one load in loading order, owned.
using TBlockDataList = std::vector<std::unique_ptr<TBlockData>>;

// Sorts owned or observed blocks with a block order ("a goes before b"). SafeSort: several block
// orders compare with the tolerance and are no strict weak orders.
template <class List, class Less>
void SortBlocksBy(List& list, Less less) {
    SafeSort(list.begin(), list.end(), [&less](const auto& a, const auto& b) { return less(*a, *b); });
}

}  // namespace trv
