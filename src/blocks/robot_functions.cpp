/*
 * Orders a container's blocks by settling one position at a time, from the last toward the first.
 * For each position FindCenterAndTop refreshes curCenter and curTopHCoord over the blocks still
 * open; TooLow and PlacePriority read those fields, so they must be current before a candidate is
 * judged. CanGoLast rules out blocks that others obstruct, and the best remaining candidate is
 * rotated into place. StagingOk then judges the finished order by batch alone.
 */
#include "blocks/robot_functions.hpp"

#include <algorithm>

namespace trv {

namespace {

constexpr double kNoFrontSpace = 9999999.0;

}  // namespace

bool tRobotFunctions::SequenceOneRobotOk(int32_t curzoneix) { return SequenceZone(curzoneix) && StagingOk(); }

bool tRobotFunctions::SequenceZone(int32_t zn) {
    const auto n = static_cast<int32_t>(blockList.size());
    // Everything up to the last fixed in-zone block keeps its place, including unfixed blocks that
    // stand before it.
    int32_t lastFixed = -1;
    for (int32_t i = 0; i < n; ++i) {
        TBlockData& b = *blockList[i];
        if (!b.InZone(zn)) continue;
        if (b.fixed) lastFixed = i;
        b.frontspace = kNoFrontSpace;
        for (const auto& c : blockList) {
            if (!c->InZone(zn) || !c->InFrontOf(b)) continue;
            const double gap = c->back() - b.front();
            // Keeps the smallest gap to a block in front; a gap of 0 ends the scan, and a block
            // with nothing in front keeps kNoFrontSpace.
            if (!TolLess(gap, b.frontspace)) continue;
            b.frontspace = gap;
            if (TolEqual(gap, 0)) break;
        }
    }

    const bool together = setting.loadproducttogether;
    for (int32_t p = n - 1; p >= 0; --p) {
        FindCenterAndTop(p, zn);
        if (p <= lastFixed) continue;

        // Without staging positions only the highest batch among the open in-zone blocks may go
        // last; with them, a higher batch is merely preferred.
        int32_t batch = 0;
        const bool anyBatch = numstagingpositions != 0;
        if (!anyBatch)
            for (int32_t i = lastFixed + 1; i <= p; ++i)
                if (blockList[i]->InZone(zn)) batch = std::max(batch, blockList[i]->batch);

        int32_t choice = -1;
        double best = 0;
        for (int32_t i = p; i > lastFixed; --i) {
            TBlockData& x = *blockList[i];
            if (!x.InZone(zn) || x.fixed || (!anyBatch && x.batch != batch) || TooLow(x)) continue;
            if (!CanGoLast(x, p, zn)) {
                // With products kept together the first obstructed candidate ends the scan, and a
                // choice made before it stands.
                if (together) break;
                continue;
            }
            const double v = PlacePriority(x);
            bool take = choice < 0;
            if (!take) {
                const TBlockData& c = *blockList[choice];
                // A higher batch wins whatever its priority. Within a batch the smaller value
                // wins, but with products kept together only a block of the same box can replace
                // the choice.
                take = x.batch > c.batch ||
                       (x.batch == c.batch && (!together || x.box == c.box) && TolLess(v, best));
            }
            if (take) {
                choice = i;
                best = v;
            }
        }
        if (choice < 0) {
            CSPr("=== nada ===");
            return false;
        }
        // The chosen block goes to p; those between move one place toward the start.
        std::rotate(blockList.begin() + choice, blockList.begin() + choice + 1, blockList.begin() + p + 1);
    }
    return true;
}

bool tRobotFunctions::StagingOk() const {
    const size_t n = blockList.size();
    for (size_t i = 0; i < n; ++i) {
        int32_t waiting = 0;
        // Batches 2, 1, 1 leave two lower ones waiting behind the first, so two staging positions
        // are needed; with none, batches may never descend.
        for (size_t j = i + 1; j < n; ++j)
            if (blockList[j]->batch < blockList[i]->batch) ++waiting;
        if (waiting > numstagingpositions) return false;
    }
    return true;
}

void tRobotFunctions::FindCenterAndTop(int32_t last, int32_t zn) {
    double maxRight = 0;
    curTopHCoord = 0;
    for (int32_t i = 0; i <= last && i < static_cast<int32_t>(blockList.size()); ++i) {
        const TBlockData& b = *blockList[i];
        if (!b.InZone(zn)) continue;
        if (TolGreater(b.right(), maxRight)) maxRight = b.right();
        if (TolGreater(b.bottom(), curTopHCoord)) curTopHCoord = b.bottom();
    }
    curCenter = maxRight / 2;
}

double tRobotFunctions::PlacePriority(const TBlockData& block) const noexcept {
    if (features.Contains(ftrNisprel)) return -block.front() - 25 * block.bottom();
    // With curCenter 100, back 50 and bottom 0, a right edge of 200 gives -10, while one of 80
    // gives 110 plus the extra 100, so 210 loses.
    double v = -0.2 * block.back() - 6 * block.bottom() + 2 * curCenter - block.right();
    // Not reaching past the centre line costs extra.
    if (TolLessEqual(block.right(), curCenter)) v += curCenter;
    return v;
}

bool tRobotFunctions::TooLow(const TBlockData& block) const noexcept {
    // With curTopHCoord 120 and maxHcoordDiff 50, a bottom of 70 still passes and one of 60 is too
    // low.
    return TolGreater(curTopHCoord - block.bottom() - maxHcoordDiff, 0);
}

bool tRobotFunctions::CanGoLast(TBlockData& block, int32_t last, int32_t zn) const noexcept {
    // A nested unit sinks into the one below: judge it at its raised bottom, and put the
    // coordinate back exactly as it was.
    const double bottom = block.crd.hcoord;
    block.crd.hcoord = bottom + block.nestingdrop;
    bool ok = true;
    double lmove, wmove, hmove;
    // The loop ends through ok rather than a return, so the coordinate is restored on either
    // outcome.
    for (int32_t i = std::min(last, static_cast<int32_t>(blockList.size()) - 1); i >= 0 && ok; --i) {
        const TBlockData& r = *blockList[i];
        if (&r == &block || !r.InZone(zn)) continue;
        if (r.ObstructsForRight(block, lmove, wmove, hmove)) ok = false;
    }
    block.crd.hcoord = bottom;
    return ok;
}

}  // namespace trv
