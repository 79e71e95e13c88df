/*
 * Ranks loads at two moments: when a thread offers its container at a rendezvous, and when the
 * finished threads are compared. An offer passes through OfferIsBetter, which reduces both loads
 * to figures for OfferRanksAbove. A finished thread is flattened by ThreadResultOf and judged by
 * BeatsBestThread, and TakeBestThread stores the winner's figures for the next comparison. Nothing
 * is kept here between calls: the best offer and the best thread belong to the caller, which also
 * logs the rendezvous texts built here.
 */
#include "mpe/check_thread_func.hpp"

#include <cmath>
#include <cstdio>

#include "foundation/engine_geometry.hpp"

namespace trv::mpe {

namespace {

constexpr double kTol = 1e-5;

// Within the tolerance neither Exceeds(a, b) nor Exceeds(b, a) holds, so callers test both
// directions and let a tie fall through to the next criterion.
bool Exceeds(double a, double b) noexcept { return a - b > kTol; }

double UsableVolume(const TFinalLoad& x) noexcept { return x.container != nullptr ? x.container->usableVolume : 0; }

bool GripperLoaded(const TFinalLoad& x) noexcept { return x.container != nullptr && x.container->gripperLoaded; }

// BeatsBestThread prefers fewer pickups, so 999 ranks a missing plan last. A plan with an empty
// list gives 0.
int32_t Pickups(const TFinalLoad& x) noexcept {
    return x.gripper ? static_cast<int32_t>(x.gripper->pickupList.size()) : 999;
}

// Clone keeps the options of the offering thread, so a stored best still answers with that
// thread's index.
TThreadIx OfferIndex(const TFinalLoad& x, TThreadIx fallback) noexcept {
    return x.optinfo != nullptr ? x.optinfo->threadindex : fallback;
}

// The box preprocessing keeps no flag of a box type withheld from a thread; read as unset.
constexpr bool kBoxTypeWithheld = false;

}  // namespace

bool OfferIsBetter(const TFinalLoad& cur, TThreadIx t, const TFinalLoad& best, double a) {
    if (best.container == nullptr || std::fabs(best.volume) <= kTol) return true;
    // The best's mixed fill is worked out again with the current a, so both sides are weighted
    // alike even if a changed after the best was stored.
    auto figures = [a](const TFinalLoad& x, TThreadIx thread) {
        return tOfferFigures{x.MixedFill(a), UsableVolume(x), x.usedheight, GripperLoaded(x), Pickups(x), x.cogh, thread};
    };
    return OfferRanksAbove(figures(cur, t), figures(best, OfferIndex(best, t)));
}

bool WeightBound(const TFinalLoad& load) {
    if (load.container == nullptr) return false;
    const TContainerInfo& c = *load.container;
    // With a weight capacity of 1000 and a capped volume of 80, the load must reach a weight of
    // 750 and a volume of 60 before the fractions matter.
    return load.weight >= 0.75 * c.weightCapacity && load.volume >= 0.75 * c.cappedVolume &&
           load.VolumeFraction() < load.WeightFraction();
}

tThreadResult ThreadResultOf(TFinalLoad& last, int32_t units, int32_t lcs, double containerVolume, double cost,
                             const tBData* boxes) {
    tThreadResult r;
    r.threadIndex = last.optinfo != nullptr ? last.optinfo->threadindex : 0;
    r.hasGripperPlan = last.gripper != nullptr;
    r.pickups = Pickups(last);
    r.volume = last.volume;
    r.height = last.usedheight;
    // Must come before cogh is read. Without a container the stored centre is taken as it stands.
    if (last.container != nullptr) last.ComputeCentreOfGravity();
    r.cog = last.cogh;
    r.multiLayer = last.numLayers > 1;
    r.variant = last.optinfo != nullptr ? last.optinfo->ThreadVariant() : 0;
    r.hzv = last.optinfo != nullptr && last.optinfo->isHZV;
    r.gripperLoaded = GripperLoaded(last);
    r.costsInUse = last.cdat != nullptr && last.cdat->costsInUse;
    r.withheld = kBoxTypeWithheld;
    r.units = units;
    r.lcs = lcs;
    r.containerVolume = containerVolume;
    r.cost = cost;
    r.requested = boxes != nullptr ? boxes->requestedUnits : 0;
    r.loadable = boxes != nullptr ? boxes->totalUnits : 0;
    return r;
}

void TakeBestThread(const tThreadResult& c, tBestThread& best) {
    if (c.hasGripperPlan) best.pickups = c.pickups;
    best.volume = c.volume;
    best.height = c.height;
    best.cog = c.cog;
    best.units = c.units;
    best.allIn = c.units == c.requested && !c.withheld;
    best.multiLayer = c.multiLayer;
    best.lcs = c.lcs;
    best.variant = c.variant;
    best.containerVolume = c.containerVolume;
    best.cost = c.cost;
}

bool BeatsBestThread(const tThreadResult& c, const tBestThread& b, const TFinalLoad& last) {
    const bool allIn = b.allIn;
    // A complete candidate beats an incomplete best whatever its container count. Two complete
    // results are split by containers, two incomplete ones by units, so past these tests the sides
    // are level on that count.
    if (!allIn && c.units == c.loadable) return true;
    if (allIn && c.units < c.loadable) return false;
    if (allIn && c.lcs < b.lcs) return true;
    if (allIn && c.lcs > b.lcs) return false;
    if (!allIn && c.units > b.units) return true;
    if (!allIn && c.units < b.units) return false;
    if (last.Logging()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "##P## %d - vol %.2f - hght %.2f - num %d", c.threadIndex, c.volume, c.height,
                      last.numboxes);
        last.Log(buf);
    }
    const double h = c.height, hb = b.height;
    if (c.hzv) {
        // Heights decide first; a later variant on a multi-layer best needs a clearer gain.
        const bool lateVariant = b.multiLayer && (b.variant == 0 || b.variant == 1) && (c.variant == 2 || c.variant == 3);
        // With a best height of 1000, a height of 910 wins outright, 950 wins with at most one
        // pickup more, and 975 only with fewer pickups.
        if (allIn && lateVariant)
            return h < 0.92 * hb || (h < 0.96 * hb && c.pickups <= b.pickups + 1) || (h < 0.98 * hb && c.pickups < b.pickups);
        // Against 1000, 950 now wins outright and 975 with at most one extra pickup; even a taller
        // 1010 wins if it saves a pickup.
        if (allIn)
            return h < 0.96 * hb || (h < 0.98 * hb && c.pickups <= b.pickups + 1) || (h < 1.02 * hb && c.pickups < b.pickups);
        const double v = c.volume, vb = b.volume;
        // Against a volume of 100, 104 wins alone, 102 needs a height below 1.01 of the best's,
        // and 99.5 one below 0.97 of it.
        if (lateVariant) return v > 1.03 * vb || (v > 1.01 * vb && h < 1.01 * hb) || (v > 0.99 * vb && h < 0.97 * hb);
        return v > vb || (std::fabs(v - vb) <= kTol && h < hb) || (WithinFraction(v, vb, 0.01) && h < 0.98 * hb);
    }
    if (!allIn && Exceeds(c.volume, b.volume)) return true;
    if (!allIn && Exceeds(b.volume, c.volume)) return false;
    // The candidate's flag picks the measure for both sides, so a cost is never compared with a
    // volume.
    const double mine = c.costsInUse ? c.cost : c.containerVolume;
    const double theirs = c.costsInUse ? b.cost : b.containerVolume;
    if (Exceeds(theirs, mine)) return true;
    if (Exceeds(mine, theirs)) return false;
    if (!c.gripperLoaded) {
        if (h < hb) return true;
        if (h > hb) return false;
        // Equal heights: the lower centre of gravity.
        return c.cog < b.cog;
    }
    // For gripper loads height decides at once only when it differs clearly: against 1000, below
    // 900 wins and above about 1111 loses. In between, a difference of two pickups decides, and
    // then the plain height.
    if (h < 0.9 * hb) return true;
    if (0.9 * h > hb) return false;
    if (c.pickups >= b.pickups + 2) return false;
    if (c.pickups <= b.pickups - 2) return true;
    return h < hb;
}

std::string RendezvousLine(TRendezvousStep step, TThreadIx t, const std::string& jobId, int32_t lcNumber) {
    const char* fmt = nullptr;
    switch (step) {
        case TRendezvousStep::rsEmpty: fmt = "%d for %s bails on empty curLC (%d)"; break;
        case TRendezvousStep::rsArrives: fmt = "%d for %s arrives, signals wait (%d)"; break;
        case TRendezvousStep::rsUpdated: fmt = "%d for %s updated, signals wait (%d)"; break;
        case TRendezvousStep::rsReleased: fmt = "%d for %s released for next LC (%d)"; break;
        default: return {};
    }
    // The job id has no fixed length, so a first pass only measures. The buffer gets one extra
    // byte for the terminator, which the resize drops again.
    const int n = std::snprintf(nullptr, 0, fmt, static_cast<int>(t), jobId.c_str(), lcNumber);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), fmt, static_cast<int>(t), jobId.c_str(), lcNumber);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::string RendezvousTrace(TRendezvousStep step, TThreadIx t, const TFinalLoad& cur) {
    char buf[160];
    switch (step) {
        case TRendezvousStep::rsOffer:
            std::snprintf(buf, sizeof buf, "##ABCD AAA Arrived## - Thread %d %d - cur vol %.2f %d - cur hght %.2f",
                          static_cast<int>(t), static_cast<int>(OfferIndex(cur, t)), cur.volume, cur.numboxes,
                          cur.usedheight);
            return buf;
        case TRendezvousStep::rsCopied:
            std::snprintf(buf, sizeof buf, "##ABCD BBB Copied## - Thread %d - vol %.2f - hght %.2f", static_cast<int>(t),
                          cur.volume, cur.usedheight);
            return buf;
        case TRendezvousStep::rsReleased: std::snprintf(buf, sizeof buf, "##ABCD CCC P## %d", static_cast<int>(t)); return buf;
        default: return {};
    }
}

}  // namespace trv::mpe
