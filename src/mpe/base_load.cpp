#include "mpe/base_load.hpp"

#include <algorithm>
#include <utility>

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
    // The list is made anew, each split block replaced by its stacks in place: inserting them one
    // by one moved the rest of the list every time.
    auto& items = blocks.Items();
    reshapeScratch_.clear();
    reshapeScratch_.reserve(items.size());
    for (auto& entry : items) {
        tBlockInfo& b = *entry;
        const auto keep = [&] { reshapeScratch_.push_back(std::move(entry)); };
        if (b.box == nullptr || b.config == nullptr) {
            keep();
            continue;
        }
        if ((boxflag && !b.box->noOverhangOnTop) || (batchflag && !b.box->weakTop) ||
            (topflag && b.box->topType == ttFull)) {
            keep();
            continue;
        }
        const tConfigInfo& c = *b.config;
        const int32_t units = b.NumUnits();
        if (units <= 0 || units <= c.stackQty) {
            keep();
            continue;
        }
        // A stack quantity below 1 would never advance: such blocks split unit by unit.
        const int32_t q = std::max(c.stackQty, 1);

        double ul = c.length;
        double uw = c.width;
        const double uh = c.height;
        const double s = c.UsesNesting() ? std::min(uh, b.box->stackHeight + c.heightPadding) : uh;
        if (b.IsShaped() && b.rotation > 0)
            for (int32_t r = 0; r < b.rotation; ++r) std::swap(ul, uw);
        // The block's slack is shared evenly between its units.
        const double pl = b.numl == 1 ? ul : ul + (b.length - b.numl * ul) / (b.numl - 1);
        const double pw = b.numw == 1 ? uw : uw + (b.width - b.numw * uw) / (b.numw - 1);
        const int32_t gl = c.HeightAlongLength() ? q : 1;
        const int32_t gw = c.HeightAlongWidth() ? q : 1;
        const int32_t gh = c.IsUpright() ? q : 1;

        for (int32_t i0 = 0; i0 < b.numl; i0 += gl) {
            const int32_t nl = std::min(gl, b.numl - i0);
            for (int32_t j0 = 0; j0 < b.numw; j0 += gw) {
                const int32_t nw = std::min(gw, b.numw - j0);
                for (int32_t k0 = 0; k0 < b.numh; k0 += gh) {
                    const int32_t nh = std::min(gh, b.numh - k0);
                    const T3DCoord corner{b.crd.lcoord + i0 * pl, b.crd.wcoord + j0 * pw,
                                          k0 == 0 ? b.crd.hcoord : b.crd.hcoord + k0 * s};
                    auto sub = NewBlock(corner, nl * ul, nw * uw, nh * uh);
                    sub->Assign(b);
                    sub->crd = corner;
                    sub->SetDims(nl * ul, nw * uw, nh * uh);
                    sub->numl = nl;
                    sub->numw = nw;
                    sub->numh = nh;
                    sub->nested = k0 == 0 ? b.nested : s < uh;
                    // The new block carries its own units' share of the weight.
                    sub->weight = b.weight * (nl * nw * nh) / units;
                    sub->toph = TolEqual(sub->top(), b.top()) ? b.toph : sub->top();
                    reshapeScratch_.push_back(std::move(sub));
                }
            }
        }
        blockPool_.Keep(std::move(entry));
    }
    items.swap(reshapeScratch_);
    reshapeScratch_.clear();
}

void tBaseLoad::CopyBlockList(TObjList<tBlockInfo>& target, const TObjList<tBlockInfo>& source, const tBData* rebind) {
    if (&target != &source) {
        const int32_t n = source.Count();
        while (target.Count() > n) blockPool_.Keep(target.DeleteButKeep(target.Count() - 1));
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
        FreeAllBlocks(target);
        throw;
    }
}

}  // namespace trv::mpe
