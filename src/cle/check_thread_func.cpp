/*
 * Ranks competing loads at two stages and can merge the threads' results. While threads exchange
 * offers, Consider replaces the shared bestCurLC with a clone of a load that OfferIsBetter
 * prefers, and CopyOffer writes that winner into a thread's own load. For finished results, Take
 * records the figures of a leading thread and Beats tests another thread against them, starting
 * with units and containers. Both read the last entry of resultLoads, so HasResult must hold for
 * the index first. CombineThreadResults works apart from this and gathers loads in thread 0.
 */
#include "cle/check_thread_func.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include "cle/opt.hpp"
#include "cle/opt_text.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/engine_geometry.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

namespace {

// Absolute tolerance. For finite values exactly one of Near(a, b), Exceeds(a, b) and Exceeds(b, a)
// holds, so testing Exceeds both ways and falling through means the values count as equal.
constexpr double kTol = 1e-5;

bool Near(double a, double b) noexcept { return std::fabs(a - b) <= kTol; }
bool Exceeds(double a, double b) noexcept { return a - b > kTol; }

double ContainerVolume(const TFinalLoad& x) noexcept { return x.container != nullptr ? x.container->usableVolume : 0; }

int32_t Picks(const TFinalLoad& x) noexcept {
    // Fewer picks rank better in Beats, so a load without a gripper solution gets a high count
    // instead of 0, which would make it look ideal. TBestFigures starts from the same 999.
    return x.gripperSolution ? static_cast<int32_t>(x.gripperSolution->pickupList.size()) : 999;
}

bool Gripper(const TFinalLoad& x) noexcept { return x.container != nullptr && x.container->gripperLoaded; }

}  // namespace

TCheckThreadFunc::TCheckThreadFunc(const std::vector<TOpt*>* aOpt) : TCheckThreadFuncBase(aOpt) {}

TCheckThreadFunc::~TCheckThreadFunc() = default;

std::unique_ptr<TFinalLoad> TCheckThreadFunc::EmptyOffer() {
    // A fresh load without container or model: no blocks, volume and weight 0, so nothing of an
    // earlier winner can be adopted again.
    return std::make_unique<TFinalLoad>(nullptr, false, nullptr, nullptr, nullptr, nullptr);
}

bool TCheckThreadFunc::WeightLimited(const TFinalLoad& load) {
    if (load.container == nullptr) return false;
    const TContainerInfo& c = *load.container;
    return load.loadedWeight >= 0.75 * c.weightCapacity && load.loadedVolume >= 0.75 * c.cappedVolume &&
           load.VolumeFraction() < load.WeightFraction();
}

bool TCheckThreadFunc::OfferIsBetter(const TFinalLoad& cur, TThreadIx t, const TFinalLoad& best, double a) {
    // An empty best loses to whatever is offered, so the first offer is taken without comparing
    // figures.
    if (best.container == nullptr || Near(best.loadedVolume, 0)) return true;
    auto figures = [a](const TFinalLoad& x, TThreadIx thread) {
        return tOfferFigures{x.MixedFill(a), ContainerVolume(x), x.usedHeight, Gripper(x), Picks(x), x.cogHeight, thread};
    };
    // Both sides use the same weighting a. A best without options takes t as its thread, which
    // makes the two thread indices equal.
    return OfferRanksAbove(figures(cur, t), figures(best, OfferThread(best, t)));
}

TThreadIx TCheckThreadFunc::OfferThread(const TFinalLoad& x, TThreadIx fallback) noexcept {
    return x.options != nullptr ? x.options->threadindex : fallback;
}

std::string TCheckThreadFunc::JobIdOf(const TFinalLoad& x) { return x.options != nullptr ? x.options->jobId : ""; }

void TCheckThreadFunc::Consider(TThreadIx t, TFinalLoad& cur, double a) {
    // A failure must not stop this thread short of the barrier: the others wait there.
    try {
        // The clone keeps the best independent of cur, which its thread goes on changing. If Clone
        // throws, the assignment does not happen and the earlier best stays.
        if (OfferIsBetter(cur, t, *bestCurLC, a)) bestCurLC = cur.Clone();
    } catch (const std::exception& e) {
        cur.Log(std::string("##ABCD offer not taken: ") + e.what(), true);
    }
}

void TCheckThreadFunc::CopyOffer(TThreadIx /*t*/, TFinalLoad& cur) {
    try {
        bestCurLC->CopyTo(cur, true);
    } catch (const std::exception& e) {
        // A copy that cannot be made into this thread's model leaves it without a load.
        cur.Prepare();
        cur.Log(std::string("##ABCD copy failed: ") + e.what(), true);
    }
}

void TCheckThreadFunc::Note(TRendezvousStep step, TThreadIx t, const TFinalLoad& cur) {
    switch (step) {
        case TRendezvousStep::rsOffer:
            cur.Log(OptFmt("##ABCD AAA Arrived## - Thread %d %d - cur vol %.2f %d - cur hght %.2f", static_cast<int>(t),
                           static_cast<int>(t),
                           cur.loadedVolume, cur.numUnits, cur.usedHeight),
                    true);
            break;
        case TRendezvousStep::rsCopied:
            cur.Log(OptFmt("##ABCD BBB Copied## - Thread %d - vol %.2f - hght %.2f", static_cast<int>(t),
                           cur.loadedVolume, cur.usedHeight),
                    true);
            break;
        case TRendezvousStep::rsReleased: cur.Log(OptFmt("##ABCD CCC P## %d", static_cast<int>(t)), true); break;
        default: break;
    }
}

void TCheckThreadFunc::OnWaited(TThreadIx t, int64_t ns) {
    // Waits add up over all calls for the thread; without a thread at t the time is dropped.
    if (TOpt* self = Thread(t)) self->figures.rendezvousWaitNs += ns;
}

TProgress* TCheckThreadFunc::ProgressOf(int32_t i) {
    TOpt* o = Thread(i);
    return o != nullptr && o->sol ? &o->Progress() : nullptr;
}

bool TCheckThreadFunc::RaisesRobotFlag(int32_t i) {
    TOpt* o = Thread(i);
    return o != nullptr && o->Options().isHZV;
}

// Needs an existing thread at i, as the pointer is used without the null test that RaisesRobotFlag
// makes.
bool TCheckThreadFunc::QuitsWholeRun(int32_t i) { return RunHasFeature(Thread(i)->Options(), ftrSelvorn); }

namespace {

// The box preprocessing keeps no exclusion flag yet; read as unset.
constexpr bool kBoxDataExcluded = false;

double WeightSlack(const TObjList<TFinalLoad>& list) {
    double ws = 0;
    // Each load counts by itself, so one above 32 does not make up for a lighter one: weights 20
    // and 40 give 12 + 0 = 12.
    for (int32_t i = 0; i < list.Count(); ++i) ws += std::max(0.0, 32 - list[i]->loadedWeight);
    return ws;
}

double ContainerVolumes(const TObjList<TFinalLoad>& list) {
    double v = 0;
    for (int32_t i = 0; i < list.Count(); ++i) v += ContainerVolume(*list[i]);
    return v;
}

}  // namespace

bool TCheckThreadFunc::HasResult(int32_t i) {
    return Thread(i) != nullptr && !Thread(i)->resultLoads.IsEmpty() && !kBoxDataExcluded;
}

// The figures of the best thread so far, from its totals and its last loaded container.
void TCheckThreadFunc::Take(int32_t i, TBestFigures& b) {
    const TOpt& o = *Thread(i);
    const TFinalLoad& L = *o.resultLoads.Last();
    // Without a gripper solution picks keeps the value already in b, while the other figures are
    // overwritten.
    if (L.gripperSolution) b.picks = Picks(L);
    b.volume = L.loadedVolume;
    b.height = L.usedHeight;
    b.units = o.bestTotals.units + o.bestTotals.ownBoxUnits;
    b.containers = o.bestTotals.containers + o.bestTotals.ownBoxCount;
    b.allIn = b.units == o.Boxes().requestedUnits && !kBoxDataExcluded;
    b.multiLayer = L.numlayers > 1;
    b.variant = L.options != nullptr ? L.options->ThreadVariant() : 0;
    b.containerVolume = o.bestTotals.containerVolume;
    b.cost = o.bestTotals.shippingCost;
    b.weightSlack = WeightSlack(o.resultLoads);
}

bool TCheckThreadFunc::Beats(int32_t j, const TBestFigures& b) {
    TOpt* oj = Thread(j);
    const TFinalLoad& L = *oj->resultLoads.Last();
    const TXMLOptInfo& lo = *L.options;
    const int32_t U = oj->bestTotals.units + oj->bestTotals.ownBoxUnits;
    const int32_t C = oj->bestTotals.containers + oj->bestTotals.ownBoxCount;
    const int32_t T = oj->Boxes().totalUnits;
    const double h = L.usedHeight;
    const double vol = L.loadedVolume;
    const int32_t p = Picks(L);
    const int32_t var = lo.ThreadVariant();
    const bool allB = b.allIn;
    const double hB = b.height, volB = b.volume;

    // Filling decides first. Past these six tests the container counts are equal if the best has
    // everything in, otherwise the unit counts are, and only then do the finer criteria below
    // matter.
    if (!allB && U == T) return true;
    if (allB && U < T) return false;
    if (allB && C < b.containers) return true;
    if (allB && C > b.containers) return false;
    if (!allB && U > b.units) return true;
    if (!allB && U < b.units) return false;
    L.Log(OptFmt("##P## %d - vol %.2f - hght %.2f - num %d", static_cast<int>(lo.threadindex), vol, h, L.numUnits), true);
    if (lo.isBazzick) {
        const double ws = WeightSlack(oj->resultLoads);
        // The smaller weight slack wins; only when the slacks are nearly equal does the smaller
        // container volume decide.
        if (Near(ws, b.weightSlack)) return ContainerVolumes(oj->resultLoads) < b.containerVolume;
        return ws < b.weightSlack;
    }
    if (lo.isHZV) {
        const bool lateVariant = b.multiLayer && b.variant < 2 && (var == 2 || var == 3);
        if (allB && lateVariant) {
            // With hB = 100 and 10 picks to beat, a height of 91 wins outright, 95 wins with up to
            // 11 picks, 97 needs fewer than 10, and 98.5 loses.
            if (0.92 * hB > h || (0.96 * hB > h && p <= b.picks + 1)) return true;
            return !(0.98 * hB <= h || p >= b.picks);
        }
        if (allB) {
            // The same ladder with looser limits: against height 100, 95 wins outright, 97 may
            // cost one extra pick, and even 101 wins if it saves a pick.
            if (0.96 * hB > h || (0.98 * hB > h && p <= b.picks + 1)) return true;
            return !(1.02 * hB <= h || p >= b.picks);
        }
        if (lateVariant) {
            // Volume leads here. Against volume 100 and height 100, volume 104 wins, 102 wins
            // below height 101, and 98 loses; what is left must be lower than 97.
            if (1.03 * volB < vol || (1.01 * volB < vol && 1.01 * hB > h)) return true;
            if (0.99 * volB >= vol) return false;
            return 0.97 * hB > h;
        }
        // Any gain in volume wins, without tolerance. A slightly smaller volume can still win if
        // the load is lower than 98 % of the best height.
        return vol > volB || (Near(vol, volB) && h < hB) || (WithinFraction(vol, volB, 0.01) && 0.98 * hB > h);
    }
    if (!allB && Exceeds(vol, volB)) return true;
    if (!allB && Exceeds(volB, vol)) return false;
    const bool costMode = oj->Containers().costsInUse;
    // The candidate's own setting picks the measure for both sides, so cost is never compared with
    // volume. Lower wins.
    const double mine = costMode ? oj->bestTotals.shippingCost : oj->bestTotals.containerVolume;
    const double theirs = costMode ? b.cost : b.containerVolume;
    if (Exceeds(theirs, mine)) return true;
    if (Exceeds(mine, theirs)) return false;
    if (!Gripper(L)) return h < hB;
    // Height decides alone only when it differs clearly; in between, two picks outweigh it.
    // Against height 100 and 10 picks, 89 wins and 112 loses, but 95 with 12 picks loses and 105
    // with 8 wins. A difference of one pick leaves it to height.
    if (0.9 * hB > h) return true;
    if (0.9 * h > hB) return false;
    if (p >= b.picks + 2) return false;
    if (p <= b.picks - 2) return true;
    return h < hB;
}

void TCheckThreadFunc::CombineThreadResults() {
    int32_t n = NumThreads();
    if (n <= 1 || Thread(0) == nullptr || !Thread(0)->Options().IsSingleLCMode()) return;
    for (int32_t i = 0; i < NumThreads(); ++i) {
        TOpt* o = Thread(i);
        if (o == nullptr) continue;
        if (o->resultLoads.IsEmpty()) {
            --n;
        } else if (!o->resultLoads.First()->allIn) {
            o->resultLoads.ClearWithFree();
            --n;
            if (n == 1) break;
        }
    }
    TOpt& first = *Thread(0);
    // Starts at 1 because thread 0 already holds its own loads; the others are appended in thread
    // order.
    for (int32_t i = 1; i < NumThreads(); ++i) {
        TOpt* o = Thread(i);
        if (o == nullptr || o->resultLoads.IsEmpty()) continue;
        // The clone has to be made before the list is cleared, since clearing frees the load it is
        // taken from. Loads after the first are dropped.
        std::unique_ptr<TFinalLoad> clone = o->resultLoads.First()->Clone();
        o->resultLoads.ClearWithFree();
        // The merged load must refer to the data of thread 0, whose list now owns it. All four
        // pointers are set before Rebind runs.
        clone->boxData = &first.Boxes();
        clone->containerSet = &first.Containers();
        clone->options = &first.Options();
        clone->gapData = &first.GapData();
        clone->Rebind();
        first.resultLoads.Add(std::move(clone));
    }
}

}  // namespace trv::cle
