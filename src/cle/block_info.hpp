// A placed block of the container loading engine: numdeep x numwide x numhigh units of one
// configuration of one box type at a corner of the container. The builder creates one per placed
// package; the merge and split steps reshape them and the sequence sorts order them. Blocks are
// owned by the owning lists of a load (tBaseLoad::blocks); they refer to box types and
// configurations of their thread's box data without owning them.
#pragma once

#include <cstdint>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/obj_list.hpp"
#include "engine/block_rules.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv {
struct TXMLOptInfo;
}

namespace trv::cle {


class tBlockInfo : public t3DSpace {
public:
    // Create: the block's space; every field at its creation value.
    tBlockInfo(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight)
        : t3DSpace(aLength, aWidth, aHeight, aCrd), topHeight(aCrd.hcoord + aHeight) {}

    // Back to what Create makes, so that a freed block can serve again without a new allocation.
    void Renew(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight) {
        *this = tBlockInfo(aCrd, aLength, aWidth, aHeight);
    }

    tBoxInfo* box = nullptr;              // box type of the units; not owned
    int32_t rotation = 0;                 // rotation of the package the block came from
    int32_t configIndex = 0;              // index of config in the box's configuration list
    const tConfigInfo* config = nullptr;  // configuration of the units; not owned
    int32_t batch = 0;                    // the load's batch number when placed
    int32_t numdeep = 0;                  // units along the length
    int32_t numwide = 0;                  // units across the width
    int32_t numhigh = 0;                  // units in height
    double weight = 0;                    // all units of the block
    int32_t layer = 0;                    // layer or zone-pass number, 0 outside layer mode; pickup number after the gripper step
    bool shortSpace = false;              // layer mode: the load space was shorter than 0.95 x the container
    int32_t zoneIndex = 0;                // container zone (load space) placed in; -1: none
    int32_t placementNo = 0;              // the load's placement counter at placement
    bool nested = false;                  // the units nest into each other in height
    bool topOnly = false;                 // the configuration's top-only bit
    int32_t packageKey = 0;               // copied from the package
    int32_t stackid = 0;                  // the configuration's stack id
    bool partFlag = false;                // a part of a complex product: the configuration's flag, else false
    double lowestheightcrdleft = 0;       // echoed as is; 0 at placement
    int32_t extraHigh = 0;                // units that may still be stacked on the block
    int32_t packageKey2 = 0;              // a second key copied from the package
    int32_t partCount = 1;                // part spaces of a complex product's configuration, else 1
    double topHeight = 0;                 // crd.hcoord + height at creation
    bool isPart = false;                  // one part of a complex product (ExpandComplexParts)
    int32_t partTotal = 0;                // parts: a count from the product's configuration, else 0
    bool fixed = false;                   // a pre-placed box of the job
    int32_t zoneSlot = -1;                // regrouping slot; -1 at creation, after Assign and every split
    int32_t conveyorseq = 0;              // position handed back by the block post-processing
    bool percentPaired = false;           // percentage configuration whose complement was found
    bool markedfordelete = false;         // the post-processing marked the block for deletion
    int32_t mirrorCode = 0;               // 4 once the layer interlocking mirrored it in length
    int32_t seqGroupKey = 0;              // list position of the first block of its layer and product (sequence groups)

    // Every field but zoneSlot (reset to -1), conveyorseq and percentPaired (kept).
    void Assign(const tBlockInfo& src);

    // Unit counts by merge axis (kAxisLength, kAxisWidth, anything else height).
    int32_t& UnitsAlong(uint8_t axis) noexcept { return axis == kAxisLength ? numdeep : axis == kAxisWidth ? numwide : numhigh; }
    int32_t UnitsAlong(uint8_t axis) const noexcept { return axis == kAxisLength ? numdeep : axis == kAxisWidth ? numwide : numhigh; }
    int32_t NumUnits() const noexcept { return numdeep * numwide * numhigh; }
    // A configuration may hold several boxes.
    int32_t NumBoxes() const noexcept { return NumUnits() * (config != nullptr ? config->units : 1); }
    // Sofas and complex products.
    bool IsShaped() const noexcept { return box != nullptr && box->IsSofaOrComplex(); }
    // The box's top type; a quarter turn exchanges length bars and width bars.
    uint8_t TopTypeAsPlaced() const noexcept;

    // A quarter turn onto the configuration's turned partner: configuration, its index and the unit
    // counts along length and width follow; the caller sets the footprint. Nothing without a partner.
    void TurnToPartner() noexcept;

    // May n more units join along the axis? Only orientation configurations of pre-built stacks
    // are limited: along the axis of the box's own height, up to stackQty units.
    bool CanGrowAlongAxis(uint8_t axis, int32_t n) const noexcept;
    // Same kind of block with the same cross-section counts, and this block may take the other's
    // units along the axis.
    bool CanMergeWith(const tBlockInfo& other, uint8_t axis) const noexcept;
    // Takes the other block's units along the axis; gap is the distance between the two blocks
    // (ignored in height, where nested units add only their nesting step).
    void MergeWith(const tBlockInfo& other, uint8_t axis, double gap) noexcept;
    // Height axis only: this block stands one nesting step above the other, same footprint.
    bool NestsOnTop(const tBlockInfo& other, uint8_t axis) const noexcept;
    // Equal dimensions, stack code, supported weight and order; Turned compares the footprint
    // across.
    bool SameDims(const tBlockInfo& other) const noexcept;
    bool SameDimsTurned(const tBlockInfo& other) const noexcept;
    // Footprint of the units spread a quarter unit apart, clipped to the block, less dw and dl.
    double SpreadFootprintArea(double dw, double dl) const noexcept;

    // Appends one block per part space of a complex product's configuration to list and corrects
    // volume for the exchange; this block stays where it is (the caller removes it). Nothing happens
    // unless the box's base configuration links to another and the configuration has part spaces.
    void ExpandComplexParts(TObjList<tBlockInfo>& list, const TXMLOptInfo& options, double& volume) const;

};

}  // namespace trv::cle
