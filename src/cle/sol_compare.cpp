// Which of two loaded containers is better, by the run's container selection rule.
#include "cle/sol.hpp"

#include "foundation/engine_geometry.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

bool QOver(double q) noexcept { return TolGreater(q, 1.0); }

}  // namespace

bool tSol::IsBetterLoadedContainer(const TFinalLoad& a, const TFinalLoad& b) const {
    const TContainerInfo& ca = *a.container;
    const TContainerInfo& cb = *b.container;
    const tGData& g = *gData;
    if (ca.minFillIsHard) {
        const bool ra = a.MinimumsReached();
        const bool rb = b.MinimumsReached();
        if (ra && !rb) return true;
        if (rb && !ra) return false;
    }
    if (Has(ftrMorquell)) return a.allIn || TolGreater(a.loadedVolume, b.loadedVolume);
    const uint8_t rule = optInfo->containerselectionrule;
    if (rule == 8) {
        double cap = 0;
        if (!cData->costsInUse)
            for (const TContainerInfo& c : cData->containers)
                if (c.availability > 0 && c.usableVolume > cap) cap = c.usableVolume;
        if (a.allIn) return true;
        // 10 x cap + cost is 0 only with no capacity and no cost: such a container weighs nothing.
        const double va = SafeDiv(a.loadedVolume, 10 * cap + ca.cost, 0);
        const double vb = SafeDiv(b.loadedVolume, 10 * cap + cb.cost, 0);
        return TolGreater(va, vb);
    }
    auto sel = [&](const TFinalLoad& x) {
        if (rule == 9) return x.FootprintDensity();
        if (rule == 1) return x.loadedVolume;
        return x.MixedFill(volumeWeight);
    };
    const double sa = sel(a);
    const double sb = sel(b);
    if (rule == 2 || rule == 5) {
        if (g.GreaterByHalfGap(a.effectiveVolume, b.effectiveVolume)) return true;
        if (!g.WithinHalfGap(a.effectiveVolume, b.effectiveVolume)) return false;
        return g.GreaterByHalfGap(sa, sb) && ca.sequence <= cb.sequence;
    }
    if (rule == 3) {
        if (!a.allIn) return false;
        if (ca.sequence != cb.sequence) return cb.sequence > ca.sequence;
        return g.GreaterByHalfGap(a.effectiveVolume, b.effectiveVolume) || g.GreaterByHalfGap(sa, sb);
    }
    const bool admitA = container->WithinValueMax(a.loadedCost);
    if (admitA && !cb.WithinValueMax(b.loadedCost) && QOver(a.loadedQValue) == QOver(b.loadedQValue)) return true;
    if (!QOver(a.loadedQValue) && QOver(b.loadedQValue) &&
        ca.WithinValueMax(a.loadedCost) == cb.WithinValueMax(b.loadedCost))
        return true;
    if (a.allIn && !b.allIn) return true;
    if (a.allIn != b.allIn) return false;
    if (g.GreaterByHalfGap(sa, sb)) return true;
    if (!g.WithinHalfGap(sa, sb)) return false;
    if (g.LessByHalfGap(ca.usableVolume, cb.usableVolume)) return true;
    if (g.GreaterByHalfGap(a.effectiveVolume, b.effectiveVolume)) return true;
    if (!g.WithinHalfGap(a.effectiveVolume, b.effectiveVolume)) return false;
    if (cb.zones.size() > ca.zones.size()) return true;
    if (ca.zones.size() > cb.zones.size()) return false;
    if (ca.loadBottomToTop) return TolGreater(b.usedHeight, a.usedHeight);
    return TolGreater(b.usedLength, a.usedLength);
}

}  // namespace trv::cle
