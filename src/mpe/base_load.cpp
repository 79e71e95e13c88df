/*
 * Manages one load's block list and the totals kept beside it. Blocks dropped by a reset, a split
 * or a shrinking copy go to blockPool_, and NewBlock draws on that pool for later ones. The fill
 * fractions, the minimums and the centre of gravity read the stored totals, so volume and weight
 * must be current before they are asked for.
 */
#include "mpe/base_load.hpp"

#include <algorithm>
#include <utility>

#include "engine/block_reshape.hpp"
#include "engine/load_measures.hpp"
#include "foundation/helpers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

tBaseLoad::tBaseLoad(int32_t aThreadIx, tBData* aBdat, TCData* aCdat, tGData* aGdat, TXMLOptInfo* aOptinfo,
                     TContainerInfo* aContainer, bool logging)
    : threadIx(aThreadIx),
      cdat(aCdat),
      bdat(aBdat),
      gdat(aGdat),
      CS(GetMyCodesite()),
      optinfo(aOptinfo),
      container(aContainer) {
    buildOptions.DebugTrace = logging;
    if (CS) CS->SetOnOff(logging);
}

void tBaseLoad::Log(std::string_view text, bool force) const {
    // Forcing overrides the trace flag only; without a trace facade nothing is written.
    if ((force || buildOptions.DebugTrace) && CS) CS->Pr(text);
}

double tBaseLoad::VolumeFraction() const noexcept { return LoadVolumeFraction(*container, volume); }
double tBaseLoad::WeightFraction() const noexcept { return LoadWeightFraction(*container, weight); }
double tBaseLoad::MixedFillFraction(double a, double w, double v) const noexcept {
    return LoadMixedFillFraction(*container, a, w, v);
}

void tBaseLoad::Reset() {
    numboxes = 0;
    volume = effvolume = weight = value = qvalue = 0;
    allloaded = false;
    usedlength = usedwidth = usedheight = 0;
    cornerpattern = 0;
    FreeAllBlocks(blocks);
}

void tBaseLoad::ComputeCentreOfGravity() noexcept {
    const tCentre c = CentreOfGravity(blocks, weight, *container);
    cogl = c.length;
    cogw = c.width;
    cogh = c.height;
}

bool tBaseLoad::MinimumsReached() const noexcept { return LoadMinimumsReached(*container, volume, weight); }

void tBaseLoad::SplitBlocks(bool boxflag, bool batchflag, bool topflag) {
    if (blocks.Count() == numboxes) return;  // every block holds one box
    // The last callback sets toph: a piece reaching its source block's top inherits that block's
    // toph, a lower one gets its own top. In a block topping out at 30, a piece ending at 10 gets
    // 10.
    SplitIntoStacks(
        blocks.Items(), reshapeScratch_, tSplitRules{boxflag, batchflag, topflag, false, false},
        [this](const T3DCoord& corner, double l, double w, double h) { return NewBlock(corner, l, w, h); },
        [this](std::unique_ptr<tBlockInfo> b) { blockPool_.Keep(std::move(b)); },
        [](tBlockInfo& sub, const tBlockInfo& b) { sub.toph = TolEqual(sub.top(), b.top()) ? b.toph : sub.top(); });
}

void tBaseLoad::CopyBlockList(TObjList<tBlockInfo>& target, const TObjList<tBlockInfo>& source, const tBData* rebind) {
    // Passing the same list twice skips the copy and only rebinds it in place.
    if (&target != &source) {
        const int32_t n = source.Count();
        while (target.Count() > n) blockPool_.Keep(target.DeleteButKeep(target.Count() - 1));
        // Surplus blocks are already pooled, so with 5 targets and 3 sources three are
        // overwritten; with 1 target, two are added first.
        for (int32_t i = 0; i < n; ++i) {
            const tBlockInfo& s = *source[i];
            if (i == target.Count())
                target.Add(NewBlock(s.crd, s.length, s.width, s.height));
            target[i]->Assign(s);
        }
    }
    if (rebind == nullptr) return;
    try {
        for (const auto& b : target) RebindToBoxData(b->box, b->config, *rebind);
    } catch (...) {
        // A failure midway would leave some blocks aimed at rebind and others not, so the whole
        // list is emptied before the exception goes on.
        FreeAllBlocks(target);
        throw;
    }
}

}  // namespace trv::mpe
