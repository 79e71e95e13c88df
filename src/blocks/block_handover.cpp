/*
 * Copies one load's blocks into a block list for the post-processing, and holds two small
 * decisions the adapters need around it. Constructing tBlocksIn fills the list's settings, each
 * Add then writes the next block with its support areas, and Finish cuts the list to the blocks
 * added. Block objects circulate between blockList and FSpareBlocks, with used_ marking how many
 * entries belong to the current load. Entries beyond used_ are leftovers of an earlier load, so
 * the list must not be read before Finish has run.
 */
#include "blocks/block_handover.hpp"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

namespace {

constexpr double kNoLimit = 9999999.0;

// A fresh block in the object that served before: the same as a new one, but its product id and
// its support areas keep their storage. Only plain TBlockData objects are renewed.
TBlockData& RenewOrMake(std::unique_ptr<TBlockData>& slot, double l, double w, double h, const T3DCoord& c) {
    // An object of a derived class is replaced, not renewed: rebuilding it in place would leave a
    // plain TBlockData in storage allocated for another type.
    if (!slot || typeid(*slot) != typeid(TBlockData)) {
        slot = std::make_unique<TBlockData>(l, w, h, c);
        return *slot;
    }
    TBlockData& td = *slot;
    // The id and the areas are moved out first because destroying the block would free them.
    std::string id = std::move(td.id);
    auto boxes = std::move(td.blockboxes);
    // Destroying and constructing at the same address returns every other field to its default
    // while the slot's pointer stays valid. c is read after the destruction, so it must not refer
    // to this block's own corner.
    std::destroy_at(&td);
    std::construct_at(&td, l, w, h, c);
    td.id = std::move(id);
    td.blockboxes = std::move(boxes);
    return td;
}

// Support areas are appended through this cursor: the block's earlier areas are reused in order,
// those left over are dropped at the end.
class tSupportCursor {
public:
    explicit tSupportCursor(TBlockData& td) : td_(td) {}
    // Cuts off the areas left from an earlier block, so blockboxes is right only once the cursor
    // has gone out of scope.
    ~tSupportCursor() { td_.blockboxes.resize(used_); }
    void Add(double dl, double dw, double l, double w, double lengthBridging, double widthBridging) {
        // dl and dw are offsets from the block's corner. The area starts at the block's bottom and
        // takes its full height, which puts both tops level.
        const T3DCoord at{td_.crd.lcoord + dl, td_.crd.wcoord + dw, td_.crd.hcoord};
        if (used_ < td_.blockboxes.size() && td_.blockboxes[used_]) {
            tSupportBox& sb = *td_.blockboxes[used_];
            sb.Startup(l, w, td_.height, at);
            sb.diagonal = false;
            sb.lengthbridgingsupport = lengthBridging;
            sb.widthbridgingsupport = widthBridging;
        } else {
            auto sb = std::make_unique<tSupportBox>(l, w, td_.height, at);
            sb->lengthbridgingsupport = lengthBridging;
            sb->widthbridgingsupport = widthBridging;
            if (used_ < td_.blockboxes.size())
                td_.blockboxes[used_] = std::move(sb);
            else
                td_.blockboxes.push_back(std::move(sb));
        }
        ++used_;
    }

private:
    TBlockData& td_;
    std::size_t used_ = 0;
};

// The usable areas of the block's top by its top type.
void AddSupportBoxes(TBlockData& td, const tConfigInfo& cfg, uint8_t top, double minBridging) {
    const double L = td.length;
    const double W = td.width;
    const double Ew = cfg.EdgeAcrossWidth();
    const double El = cfg.EdgeAcrossLength();
    if (top >= ttPerimeter && top <= ttCorners) {
        td.isugly = true;
        // Not a mix-up: a strip running along the length has its own width measured across the
        // block's width, so lengthedge takes Ew and widthedge takes El.
        td.lengthedge = Ew;
        td.widthedge = El;
    }
    tSupportCursor boxes(td);
    switch (top) {
        case ttTapered: {
            const double Tl = cfg.TaperInsetLength();
            const double Tw = cfg.TaperInsetWidth();
            // The inset comes off both sides: a 100 x 80 top with insets 5 and 4 leaves 90 x 72,
            // starting at 5, 4.
            boxes.Add(Tl, Tw, L - 2 * Tl, W - 2 * Tw, 0, 0);
            td.taperinglosslength = Tl;
            td.taperinglosswidth = Tw;
            break;
        }
        case ttPerimeter:
            // Two strips run the full length and two fill in between them, so no area overlaps
            // another. For a 120 x 80 top with Ew 10 and El 15 these are 120 x 10 at widths 0 and
            // 70, and 15 x 60 at lengths 0 and 105.
            boxes.Add(0, 0, L, Ew, 0, 0);
            boxes.Add(0, Ew, El, W - 2 * Ew, 0, 0);
            boxes.Add(0, W - Ew, L, Ew, 0, 0);
            boxes.Add(L - El, Ew, El, W - 2 * Ew, 0, 0);
            break;
        case ttLengthBars:
            // The bars run along the length, so the bridging reach is asked only in that
            // direction; across the width plain overlap is enough.
            boxes.Add(0, 0, L, Ew, minBridging, 0);
            boxes.Add(0, W - Ew, L, Ew, minBridging, 0);
            break;
        case ttWidthBars:
            boxes.Add(0, 0, El, W, 0, minBridging);
            boxes.Add(L - El, 0, El, W, 0, minBridging);
            break;
        case ttCorners:
            boxes.Add(0, 0, El, Ew, 0, 0);
            boxes.Add(0, W - Ew, El, Ew, 0, 0);
            boxes.Add(L - El, 0, El, Ew, 0, 0);
            boxes.Add(L - El, W - Ew, El, Ew, 0, 0);
            break;
        default:
            // A full top and any type not listed above count as one area, with the bridging reach
            // asked in both directions.
            boxes.Add(0, 0, L, W, minBridging, minBridging);
            break;
    }
}

}  // namespace

void FillListSettings(TBlockListFunctions& list, const TContainerInfo& C, const TXMLOptInfo& O, const tBData& bd,
                      bool withGripper) {
    list.pallet = C.pallet;
    list.bottomToTopLoading = C.loadBottomToTop;
    list.fullLength = C.length;
    list.fullWidth = C.width;
    list.fullHeight = C.height;
    list.fullCrd = C.crd;
    list.maxSpread = C.spreadGapL;
    list.maxBraceDist = C.maxBracingDistance;
    // Without the gripper, list.gripper keeps what it held before.
    if (withGripper) list.gripper = O.gripper;
    list.setting = C.settings;
    // Must follow the copy of the settings, which would overwrite it.
    list.setting.maxreach = kNoLimit;
    list.maxHcoordDiff = C.robotMaxRelHeight;
    list.threadIx = O.threadindex;
    list.wehavegripper = C.gripperLoaded;
    list.features = O.featureset;
    list.palletmodes = O.palletmodes;
    // Reset for each load; tBlocksIn::Add raises it again when batches differ.
    list.multibatch = false;
    list.smallestldim = bd.minLengthAtPrep;
    list.smallestwdim = bd.minWidthAtPrep;
    list.numstagingpositions = O.numstagingpositions;
}

tBlocksIn::tBlocksIn(TBlockListFunctions& list, const TContainerInfo& C, const TXMLOptInfo& O, const tBData& bd,
                     bool withGripper)
    : list_(list),
      container_(C),
      batchOne_(O.sequencemeanspriority || C.pallet.palletsequenceonlyfordepalletizing),
      lessL_(withGripper ? C.settings.unitlengthmargin : 0),
      lessW_(withGripper ? C.settings.unitwidthmargin : 0),
      minBridging_(C.pallet.palletminbridgingsupport) {
    FillListSettings(list, C, O, bd, withGripper);
}

void tBlocksIn::Add(const tHandoverBlock& b) {
    TBlockDataList& L = list_.blockList;
    if (used_ == L.size()) {
        TBlockDataList& spare = list_.FSpareBlocks;
        if (spare.empty()) {
            L.emplace_back();
        } else {
            // The spare still carries its old contents; RenewOrMake below clears them.
            L.push_back(std::move(spare.back()));
            spare.pop_back();
        }
    }
    const tBoxInfo& box = *b.box;
    const tConfigInfo& cfg = *b.config;
    // The margins come off once per block, not per unit, and the corner stays, so the room gained
    // lies at the front and the right. Both are 0 without the gripper.
    TBlockData& td = RenewOrMake(L[used_], b.length - lessL_, b.width - lessW_, b.height, b.nearCrd);
    td.id.assign(box.id);
    td.origblockindex = b.index;
    td.autoid = box.autoId;
    if (batchOne_) {
        td.batch = 1;
    } else {
        td.batch = box.sequence;
        // The first block's batch is the reference: batches 2, 2, 3 set multibatch at the third
        // block.
        if (used_ == 0)
            firstBatch_ = td.batch;
        else if (td.batch != firstBatch_)
            list_.multibatch = true;
    }
    td.layerix = b.layer;
    td.zoneix = b.zone;
    td.orientation = cfg.orientation;
    td.fixed = b.fixed;
    td.use2forks = box.userFlag;
    td.numitems = box.numItems;
    td.stepdim = box.positionStep;
    td.donotmove = cfg.secondFlag;
    if (b.handlingFlags) {
        td.donotsplitlayer = b.donotsplitlayer;
        td.noturnpickuponly = b.noturnpickuponly;
    }
    // A box 30 high that adds 22 to a stack sinks 8 into the one below.
    if (b.nested) td.nestingdrop = box.height - box.stackHeight;
    td.unitlength = cfg.length;
    td.unitwidth = cfg.width;
    td.unitheight = cfg.height;
    // Caps the demand, so a product asking for its whole base (1.0) needs 0.99 of it.
    td.supportfactor = std::min(cfg.SupportFactor(container_), 0.99);
    td.numdeep = b.numl;
    td.numwide = b.numw;
    td.numhigh = b.numh;
    td.quantity = b.boxes;
    td.istapered = b.topType == ttTapered;
    td.issamefootprint = box.supportsSameFootprintOnly || box.sameFootprintIfSameStack;
    td.weight = b.numl * b.numw * b.numh * cfg.stackWeight;
    td.turnable = cfg.linkedConfig != nullptr;
    td.origstackindex = cfg.stackCode;
    // Reads the size and corner set above, so the areas fit the block after the margins came off.
    // With wholeTopCarries a tapered block keeps istapered but gets one full area and no taper
    // loss.
    AddSupportBoxes(td, cfg, b.wholeTopCarries ? static_cast<uint8_t>(ttFull) : b.topType, minBridging_);
    ++used_;
}

// Running it twice does no harm: the second call finds nothing beyond used_. Empty slots are
// dropped, not kept as spares.
void tBlocksIn::Finish() {
    TBlockDataList& L = list_.blockList;
    while (L.size() > used_) {
        if (L.back()) list_.FSpareBlocks.push_back(std::move(L.back()));
        L.pop_back();
    }
}

bool BlockMovesForbidden(const tBData& boxData) noexcept {
    return boxData.onlyRolls || boxData.rollsMixed || boxData.structuredTopsUsed;
}

int32_t ChooseGripperVariant(const tGripperVariant (&variants)[4]) noexcept {
    int32_t chosen = 0;
    for (int32_t v = 1; v < 4; ++v) {
        const tGripperVariant& c = variants[v];
        const tGripperVariant& best = variants[chosen];
        if (!c.planned) continue;
        // An unplanned variant 0 gives way to the first planned one whatever its pickups. With 0
        // unplanned and pickups/y-shifts of 7/2, 6/5 and 6/3 for the others, chosen goes 1, 2, 3.
        if (!best.planned || c.pickups < best.pickups || (c.pickups == best.pickups && c.yshifts < best.yshifts))
            chosen = v;
    }
    return chosen;
}

}  // namespace trv
