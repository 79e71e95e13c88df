// Finishing a gripper plan: from the fork frame to the gripper frame, conveyor order, the
// configured pallet origin, and the plan's trace.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "blocks/gripper_functions.hpp"
#include "blocks/gripper_planning.hpp"
#include "foundation/format.hpp"
#include "foundation/text.hpp"

namespace trv {

using namespace gripperplan;

namespace {

// Identity of a block object as the trace prints it.
std::string Identity(const TBlockData* b) { return std::to_string(reinterpret_cast<uintptr_t>(b)); }

std::string F2(double v) { return FormatFixed(v, 2); }

}  // namespace

// Shifts the robot and fork coordinates of each pickup's first drop in place, so a second call
// would add the offsets again. Pickup forks change only in y.
void tGripperFunctions::ApplyFrameOffsets() {
    const double clearance = gripper.frameClearance;
    // With maxSpread 1600 and distToStop 700, c is 100; cView carries the same amount with its
    // sign turned for a forward conveyor.
    const double c = gripper.maxSpread / 2 - gripper.distToStop;
    const double cView = ConveyorForward() ? -c : c;
    for (const auto& pu : pickupList) {
        if (pu->drops.empty()) continue;
        TDropInfo& d = *pu->drops.front();
        if (d.orient == kOrientAcross)
            d.robotCrd.y += clearance;
        else
            d.robotCrd.x -= clearance;
        const size_t n = std::min(pu->forks.size(), d.forks.size());
        for (size_t i = 0; i < n; ++i) {
            // The pickup fork's block decides for both lists, so a fork without one keeps its y at
            // pickup and drop.
            if (!pu->forks[i].block) continue;
            pu->forks[i].pos.y += clearance;
            d.forks[i].pos.y += clearance;
        }
        // Robot coordinate and fork x move by opposite amounts, so their sum stays the same: for
        // vwFrontLeft with c 100, robot x 500 becomes 400 and fork x 300 becomes 400. The two left
        // views pair fork x with robot y instead.
        switch (d.View()) {
            case vwFrontLeft:
                d.robotCrd.x -= c;
                for (TForkInfo& f : d.forks) f.pos.x += c;
                break;
            case vwLeftBack:
                d.robotCrd.y -= cView;
                for (TForkInfo& f : d.forks) f.pos.x += cView;
                break;
            case vwLeftFront:
                d.robotCrd.y += cView;
                for (TForkInfo& f : d.forks) f.pos.x -= cView;
                break;
            case vwNone:
                break;
        }
    }
}

// Numbers run on from 0 across the pickups, and within a drop from the last block to the first. If
// the first pickup holds A, B and the second C, then B gets 0, A 1 and C 2.
void tGripperFunctions::FinalBlockSort() {
    int32_t counter = 0;
    for (const auto& pu : pickupList) {
        if (pu->drops.empty()) continue;
        const auto& blocks = pu->drops.front()->blocks;
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) (*it)->conveyorseq = counter++;
    }
    SortBlocksBy(blockList, CompareConveyorSeq);
}

void tGripperFunctions::ToPalletOrigin() {
    if (LowerCase(gripper.palletxyorigin) == "xj") return;
    // The override is written into gripper itself, so later readers see close-left too. It comes
    // after the xj test, which therefore wins.
    if (features.Contains(ftrHZV)) gripper.palletxyorigin = "close-left";
    // An origin other than the three names below leaves robot and blocks alone, and only the forks
    // are shifted.
    const std::string& origin = gripper.palletxyorigin;
    const double D = gripper.distToStop;
    for (const auto& pu : pickupList) {
        if (pu->drops.empty()) continue;
        TDropInfo& d = *pu->drops.front();
        for (TForkInfo& f : pu->forks) f.pos.x -= D;
        for (TForkInfo& f : d.forks) f.pos.x -= D;
        TCoord3D& r = d.robotCrd;
        // Both axes are mirrored and then exchanged: on a pallet 800 wide and 1200 long, robot
        // (300, 200) becomes (500, 1000) and then (1000, 500).
        if (origin == "close-right") {
            r.x = fullWidth - r.x;
            r.y = fullLength - r.y;
            std::swap(r.x, r.y);
            for (TBlockData* b : d.blocks) {
                // Both new coordinates are computed before anything is written, because front()
                // and right() depend on the block's current place and size.
                const double l = fullLength - b->front();
                const double w = fullWidth - b->right();
                b->crd.lcoord = w;
                b->crd.wcoord = l;
                std::swap(b->length, b->width);
            }
        } else if (origin == "close-left") {
            r.y = fullLength - r.y;
            for (TBlockData* b : d.blocks) b->crd.lcoord = fullLength - b->front();
        } else if (origin == "far-right") {
            r.x = fullWidth - r.x;
            for (TBlockData* b : d.blocks) b->crd.wcoord = fullWidth - b->right();
        }
    }
}

// Prepares the coordinates so that ToPalletOrigin can finish them. Adding D to the forks cancels
// the D it subtracts, so their x ends unchanged. The robot's y is mirrored here and mirrored back
// by the close-left and close-right cases, while far-right keeps it mirrored.
void tGripperFunctions::ToPalletOriginForward() {
    if (LowerCase(gripper.palletxyorigin) == "xj") return;
    const double D = gripper.distToStop;
    for (const auto& pu : pickupList) {
        if (pu->drops.empty()) continue;
        TDropInfo& d = *pu->drops.front();
        d.robotCrd.y = fullLength - d.robotCrd.y;
        for (TForkInfo& f : pu->forks) f.pos.x += D;
        for (TForkInfo& f : d.forks) f.pos.x += D;
    }
    ToPalletOrigin();
}

void tGripperFunctions::PrintTheLot(const std::string& introtxt, const TPickupInfo* targetpu) const {
    // The lines are only worth building for a tracer that writes them.
    if (!CS || dynamic_cast<const TMyCodeSite*>(CS.get())) return;
    CSPr(introtxt);
    for (size_t p = 0; p < pickupList.size(); ++p) {
        const TPickupInfo& pu = *pickupList[p];
        if (targetpu && targetpu != &pu) continue;
        const std::string ps = std::to_string(p);
        CSPr("=== pu -- " + ps + " ===== " + F2(pu.xpos));
        for (size_t f = 0; f < pu.forks.size(); ++f) {
            const TForkInfo& fk = pu.forks[f];
            CSPr("pu " + ps + " - fork " + std::to_string(f) + " | " + F2(fk.pos.x) + " " + F2(fk.pos.y) +
                 " | " + Identity(fk.block) + " | " + (fk.block ? fk.block->id : std::string()));
        }
        for (size_t k = 0; k < pu.drops.size(); ++k) {
            const TDropInfo& d = *pu.drops[k];
            const std::string ks = std::to_string(k);
            CSPr("=== pu -- " + ps + " === dr -- " + ks + " | " + std::to_string(d.orient) + " | " +
                 F2(d.robotCrd.x) + " " + F2(d.robotCrd.y) + " " + F2(d.robotCrd.z));
            for (size_t f = 0; f < d.forks.size(); ++f) {
                const TCoord3D& pos = d.forks[f].pos;
                CSPr("pu " + ps + " - dr " + ks + " - fork " + std::to_string(f) + " | " + F2(pos.x) + " " +
                     F2(pos.y) + " " + F2(pos.z));
            }
            for (size_t b = 0; b < d.blocks.size(); ++b) {
                const TBlockData& bl = *d.blocks[b];
                CSPr("=== pu -- " + ps + " === dr -- " + ks + " === bl " + std::to_string(b) + " | " +
                     F2(bl.back()) + " " + F2(bl.left()) + " " + F2(bl.bottom()) + " | " + F2(bl.length) +
                     " " + F2(bl.width) + " " + F2(bl.height) + " | " + Identity(&bl) + " | " + bl.id);
            }
        }
    }
    // The whole block list is printed even when targetpu picks one pickup. The third group is the
    // block's centre: back 100 and length 400 give 300.
    for (size_t i = 0; i < blockList.size(); ++i) {
        const TBlockData& b = *blockList[i];
        CSPr("=== block " + std::to_string(i) + " | " + F2(b.length) + " " + F2(b.width) + " " +
             F2(b.height) + " | " + F2(b.back()) + " " + F2(b.left()) + " " + F2(b.bottom()) + " | " +
             F2(b.crd.lcoord + b.length / 2) + " " + F2(b.crd.wcoord + b.width / 2) + " " +
             F2(b.bottom() + b.height / 2) + " | " + b.id);
    }
}

}  // namespace trv
