/*
 * Chooses a container type by scanning the type list and keeping a running best. A later type
 * replaces the best only when it is better by the picker's own comparison, so the lower index
 * stays on a full tie. The context holds references to the caller's data and changes none of it,
 * so a picker sees the exclusion marks as they stand at the call. A caller must test the result
 * against kNoType before using it as an index.
 */
#include "engine/opt_pickers.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/big_set.hpp"
#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {

namespace {

constexpr int32_t kNone = tPickContext::kNoType;

}  // namespace

bool tPickContext::Open(int32_t i) const noexcept {
    // Types beyond the end of excluded count as open, so an empty vector excludes nothing.
    return static_cast<std::size_t>(i) >= excluded.size() || excluded[static_cast<std::size_t>(i)] == 0;
}

bool tPickContext::Allowed(int32_t i) const { return Open(i) && cd.ContainerAllowed(cand, i); }

int32_t tPickContext::Count() const noexcept { return static_cast<int32_t>(cd.containers.size()); }

const TContainerInfo& tPickContext::C(int32_t i) const { return cd.containers[static_cast<std::size_t>(i)]; }

int32_t PickLargestCapacity(const tPickContext& p) {
    int32_t ci = kNone;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Allowed(i)) continue;
        if (ci == kNone || p.g.GreaterByHalfGap(p.C(i).cappedVolume, p.C(ci).cappedVolume)) ci = i;
    }
    return ci;
}

int32_t PickLargestVolumeCapacity(const tPickContext& p, const double* storedVolume) {
    int32_t ci = kNone;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Allowed(i)) continue;
        const double cap = p.C(i).VolumeCapacity();
        // A capacity equal to the stored volume within the tolerance is skipped too, so the result
        // can be kNone although types are allowed.
        if (storedVolume != nullptr && !TolGreater(cap, *storedVolume)) continue;
        if (ci == kNone || p.g.GreaterByHalfGap(cap, p.C(ci).VolumeCapacity())) ci = i;
    }
    return ci;
}

int32_t PickLargestThenWeightOrCost(const tPickContext& p, const std::function<double(const TContainerInfo&)>& key,
                                    double& bestWeight) {
    // An empty key function falls back to the volume cap.
    auto k = [&](const TContainerInfo& c) { return key ? key(c) : c.cappedVolume; };
    int32_t ci = kNone;
    bestWeight = 0;
    double bestCost = 9999999.0;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Allowed(i)) continue;
        const TContainerInfo& c = p.C(i);
        // The first allowed type is taken without a comparison, so p.C(ci) below is read only with
        // a valid index.
        bool take = ci == kNone;
        if (!take) {
            const double a = k(c);
            const double b = k(p.C(ci));
            // Within half a gap on the key, either a larger weight capacity or a lower cost is
            // enough. A type with weight capacity 20000 and cost 800 thus replaces an equally
            // large one with 24000 and cost 900.
            take = p.g.GreaterByHalfGap(a, b) ||
                   (p.g.WithinHalfGap(a, b) && (c.weightCapacity - bestWeight > 1e-5 || bestCost - c.cost > 1e-5));
        }
        if (take) {
            ci = i;
            bestWeight = c.weightCapacity;
            bestCost = c.cost;
        }
    }
    return ci;
}

int32_t PickClosestCapacity(const tPickContext& p, double remainingVolume) {
    double m = 0;
    for (int32_t i = 0; i < p.Count(); ++i)
        if (p.Open(i)) m = std::max(m, p.C(i).cappedVolume);
    if (m <= 0) return kNone;
    const double R = remainingVolume;
    // Starting 1 above the largest cap's distance lets that type win when no closer one holds the
    // volume. With caps 30, 60 and 90 and 50 remaining, best starts at 41, 30 is skipped as too
    // small, 60 wins at distance 10 and 90 at 40 does not replace it. With 100 remaining all are
    // too small and kNone is returned.
    double best = std::fabs(m - R) + 1;
    int32_t ci = kNone;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Open(i)) continue;
        const double cap = p.C(i).cappedVolume;
        if (cap < R - 1e-5) continue;
        const double d = std::fabs(cap - R);
        if (best - d > 1e-5) {
            best = d;
            ci = i;
        }
    }
    return ci;
}

int32_t PickLowestSequence(const tPickContext& p) {
    int32_t ci = kNone;
    int32_t bestSeq = 999;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Allowed(i)) continue;
        if (p.C(i).sequence < bestSeq) {
            bestSeq = p.C(i).sequence;
            ci = i;
        }
    }
    return ci;
}

int32_t PickCheapestHolding(const tPickContext& p, double remainingVolume) {
    int32_t ci = kNone;
    double bestCost = 9999999000.0;
    double bestCap = 9999999.0;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Allowed(i)) continue;
        const TContainerInfo& c = p.C(i);
        if (!p.g.LessThanPlusHalfGap(remainingVolume, c.cappedVolume)) continue;
        // The start cost is far above the start value of the second pass, and bestCap has a
        // meaning only once a type has been taken.
        if (bestCost - c.cost > 1e-5 || (std::fabs(c.cost - bestCost) <= 1e-5 && c.cappedVolume - bestCap > 1e-5)) {
            ci = i;
            bestCost = c.cost;
            bestCap = c.cappedVolume;
        }
    }
    // The second pass runs only when no allowed type holds the volume, and it turns the tie round.
    // Of caps 40 and 60 at equal cost, 30 remaining picks 60 above, while 100 remaining picks 40
    // below.
    if (ci != kNone) return ci;
    bestCost = bestCap = 9999999.0;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Allowed(i)) continue;
        const TContainerInfo& c = p.C(i);
        if (ci == kNone || bestCost - c.cost > 1e-5 ||
            (std::fabs(c.cost - bestCost) <= 1e-5 && bestCap - c.cappedVolume > 1e-5)) {
            ci = i;
            bestCost = c.cost;
            bestCap = c.cappedVolume;
        }
    }
    return ci;
}

int32_t PickSequenceThenLargest(const tPickContext& p) {
    int32_t ci = kNone;
    int32_t bestSeq = 9999;
    double bestVolume = 0;
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (!p.Open(i)) continue;
        const TContainerInfo& c = p.C(i);
        // Sequence and volume are compared exactly, without a gap. The ci test keeps a type of
        // sequence 9999 from tying with the start value, so types from 9999 up are not picked.
        if (c.sequence < bestSeq || (ci != kNone && c.sequence == bestSeq && c.usableVolume > bestVolume)) {
            ci = i;
            bestSeq = c.sequence;
            bestVolume = c.usableVolume;
        }
    }
    return ci;
}

}  // namespace trv
