// Which of two loaded containers is better, by the run's container selection rule.
#include "engine/loaded_container_rule.hpp"

#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {

namespace {

// A Q value of exactly 1 is still within the limit; it counts as over only when it exceeds 1 by
// more than the tolerance.
bool QOver(double q) noexcept { return TolGreater(q, 1.0); }

}  // namespace

bool IsBetterLoadedContainer(const tLoadedContainerFigures& a, const tLoadedContainerFigures& b,
                             const TContainerInfo& searchContainer, const TXMLOptInfo& run, const TCData& containers,
                             const tGData& g) {
    const TContainerInfo& ca = *a.container;
    const TContainerInfo& cb = *b.container;
    // The new load's own type alone switches this test on. Where both loads reach their minimums,
    // or both miss them, the rules below decide.
    if (ca.minFillIsHard) {
        if (a.minimumsReached && !b.minimumsReached) return true;
        if (b.minimumsReached && !a.minimumsReached) return false;
    }
    if (RunHasFeature(run, ftrMorquell)) return a.allIn || TolGreater(a.volume, b.volume);
    const uint8_t rule = run.containerselectionrule;
    if (rule == 8) {
        double cap = 0;
        // With costs in use cap stays 0 and the loads compare by volume per cost: volume 60 at
        // cost 500 gives 0.12. Otherwise the same 10 x cap goes into both divisors: with cap 80
        // that load gives 60 / 1300, about 0.046.
        if (!containers.costsInUse)
            for (const TContainerInfo& c : containers.containers)
                if (c.availability > 0 && c.usableVolume > cap) cap = c.usableVolume;
        if (a.allIn) return true;
        // 10 x cap + cost is 0 only with no capacity and no cost: such a container weighs nothing.
        const double va = SafeDiv(a.volume, 10 * cap + ca.cost, 0);
        const double vb = SafeDiv(b.volume, 10 * cap + cb.cost, 0);
        return TolGreater(va, vb);
    }
    auto measure = [rule](const tLoadedContainerFigures& x) {
        if (rule == 9) return x.density;
        if (rule == 1) return x.volume;
        return x.mixedFill;
    };
    const double ma = measure(a);
    const double mb = measure(b);
    // effVolume decides first; within half a gap the new load needs both a higher mixed fill and a
    // sequence no later than the kept one's.
    if (rule == 2 || rule == 5) {
        if (g.GreaterByHalfGap(a.effVolume, b.effVolume)) return true;
        if (!g.WithinHalfGap(a.effVolume, b.effVolume)) return false;
        return g.GreaterByHalfGap(ma, mb) && ca.sequence <= cb.sequence;
    }
    if (rule == 3) {
        if (!a.allIn) return false;
        if (ca.sequence != cb.sequence) return cb.sequence > ca.sequence;
        return g.GreaterByHalfGap(a.effVolume, b.effVolume) || g.GreaterByHalfGap(ma, mb);
    }
    // The new load is held to the search's type, the kept one to its own. The value limit counts
    // only while both loads are on the same side of the Q limit, so keeping one limit cannot win
    // by breaking the other.
    if (searchContainer.WithinValueMax(a.value) && !cb.WithinValueMax(b.value) && QOver(a.qValue) == QOver(b.qValue))
        return true;
    if (!QOver(a.qValue) && QOver(b.qValue) && ca.WithinValueMax(a.value) == cb.WithinValueMax(b.value)) return true;
    if (a.allIn && !b.allIn) return true;
    if (a.allIn != b.allIn) return false;
    if (g.GreaterByHalfGap(ma, mb)) return true;
    if (!g.WithinHalfGap(ma, mb)) return false;
    // The shipping-cost step of rule 8 is never reached here: rule 8 has answered above.
    if (g.LessByHalfGap(ca.usableVolume, cb.usableVolume)) return true;
    if (g.GreaterByHalfGap(a.effVolume, b.effVolume)) return true;
    if (!g.WithinHalfGap(a.effVolume, b.effVolume)) return false;
    if (cb.zones.size() > ca.zones.size()) return true;
    if (ca.zones.size() > cb.zones.size()) return false;
    // Last tie-break: the load that takes up less of the container in its loading direction wins.
    if (ca.loadBottomToTop) return TolGreater(b.usedHeight, a.usedHeight);
    return TolGreater(b.usedLength, a.usedLength);
}

}  // namespace trv
