// A placed block of the pallet building engine: numl x numw x numh units of one configuration of
// one box type, its corner at its back, left, bottom. Owned by a load's block list; refers to its
// box type and configuration without owning them.
#pragma once

#include <cstdint>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/obj_list.hpp"
#include "engine/block_rules.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv {
class TContainerInfo;
}

namespace trv::mpe {


class tBlockInfo : public t3DSpace {
public:
    // Create: the block's space, every own field at its creation value.
    tBlockInfo(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight)
        : t3DSpace(aLength, aWidth, aHeight, aCrd), toph(aCrd.hcoord + aHeight) {}
    // Back to what Create makes, so that a kept block can serve again.
    void Renew(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight) {
        *this = tBlockInfo(aCrd, aLength, aWidth, aHeight);
    }

    tBoxInfo* box = nullptr;              // not owned
    int32_t rotation = 0;                 // quarter turns of a shaped unit; 4/5 after a mirror in length/width
    int32_t configix = 0;                 // index of config in the box's list
    const tConfigInfo* config = nullptr;  // not owned
    int32_t batch = 0;
    int32_t numl = 0;
    int32_t numw = 0;
    int32_t numh = 0;
    double weight = 0;                    // of all units
    int32_t layerix = 0;                  // layer number; the pickup number after gripper planning
    bool shortlayer = false;
    int32_t zoneix = 0;
    int32_t placeno = 0;
    bool nested = false;
    bool toponly = false;
    int32_t stackix = 0;
    int32_t stackid = -1;
    bool noturnpickuponly = false;
    int32_t stackroom = 0;                // units that may still stand on the block
    int32_t supportcode = 4;              // 4, or 3 when the support check forgave a corner
    int32_t numparts = 1;
    bool layertopset = false;             // toph is the layer's top
    double toph = 0;                      // top height used for stacking on the block
    bool ispart = false;
    int32_t partgroup = 0;
    bool fixed = false;
    int32_t conveyorseq = 0;
    bool markedfordelete = false;
    int32_t pruvelSeqgroup = 0;
    int32_t pruvelSeq = 0;
    double lowestheightcrdleft = 0;       // lowest bottom of the blocks loaded after this one (block out); own top for the last

    // Every field, geometry included.
    void Assign(const tBlockInfo& src);

    // Unit counts by merge axis (kAxisLength, kAxisWidth, anything else height).
    int32_t& UnitsAlong(uint8_t axis) noexcept { return axis == kAxisLength ? numl : axis == kAxisWidth ? numw : numh; }
    int32_t UnitsAlong(uint8_t axis) const noexcept { return axis == kAxisLength ? numl : axis == kAxisWidth ? numw : numh; }
    int32_t NumUnits() const noexcept { return numl * numw * numh; }
    int32_t NumBoxes() const noexcept { return NumUnits() * (config != nullptr ? config->units : 1); }
    bool IsShaped() const noexcept { return box != nullptr && box->IsSofaOrComplex(); }
    // The box's top type; a unit turned a quarter in the floor plane exchanges length and width bars.
    uint8_t TopTypeAsPlaced() const noexcept;
    // Footprint of the units spread a quarter unit apart, never larger than the block, less dl, dw.
    double SpreadFootprintArea(double dl, double dw) const noexcept;

    bool CanGrowAlongAxis(uint8_t axis, int32_t n) const noexcept;
    bool CanMergeWith(const tBlockInfo& other, uint8_t axis) const noexcept;
    void MergeWith(const tBlockInfo& other, uint8_t axis, double gap) noexcept;
    bool NestsOnTop(const tBlockInfo& other, uint8_t axis) const noexcept;
    bool SameDims(const tBlockInfo& other) const noexcept;
    bool SameDimsTurned(const tBlockInfo& other) const noexcept;

    // Appends one block per element space of the configuration to list and corrects volume; this
    // block stays (the caller removes it). Nothing unless the box's base configuration has a
    // linked one and the configuration has element spaces.
    void ExpandComplexParts(TObjList<tBlockInfo>& list, const TContainerInfo& container, double& volume) const;

};

}  // namespace trv::mpe
