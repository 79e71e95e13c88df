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

constexpr double kTol = 1e-5;

bool Near(double a, double b) noexcept { return std::fabs(a - b) <= kTol; }
bool Exceeds(double a, double b) noexcept { return a - b > kTol; }

double ContainerVolume(const TFinalLoad& x) noexcept { return x.container != nullptr ? x.container->usableVolume : 0; }

int32_t Picks(const TFinalLoad& x) noexcept {
    return x.gripperSolution ? static_cast<int32_t>(x.gripperSolution->pickupList.size()) : 999;
}

bool Gripper(const TFinalLoad& x) noexcept { return x.container != nullptr && x.container->gripperLoaded; }

int64_t WaitedNs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
}

TThreadIx OfferThread(const TFinalLoad& x, TThreadIx fallback) noexcept {
    return x.options != nullptr ? x.options->threadindex : fallback;
}

}  // namespace

TCheckThreadFunc::TCheckThreadFunc(const std::vector<TOpt*>* aOpt) : Logger(GetBufferedLogger()), opt(aOpt) {
    ResetBest();
}

TCheckThreadFunc::~TCheckThreadFunc() = default;

void TCheckThreadFunc::ResetBest() {
    // A fresh load without container or model: no blocks, volume and weight 0, so nothing of an
    // earlier winner can be adopted again.
    bestCurLC = std::make_unique<TFinalLoad>(nullptr, false, nullptr, nullptr, nullptr, nullptr);
}

bool TCheckThreadFunc::WeightLimited(const TFinalLoad& load) {
    if (load.container == nullptr) return false;
    const TContainerInfo& c = *load.container;
    return load.loadedWeight >= 0.75 * c.weightCapacity && load.loadedVolume >= 0.75 * c.cappedVolume &&
           load.VolumeFraction() < load.WeightFraction();
}

bool TCheckThreadFunc::OfferIsBetter(const TFinalLoad& cur, TThreadIx t, const TFinalLoad& best, double a) {
    if (best.container == nullptr || Near(best.loadedVolume, 0)) return true;
    const double mfCur = cur.MixedFill(a);
    const double mfBest = best.MixedFill(a);
    if (Exceeds(mfCur, mfBest)) return true;
    if (Exceeds(mfBest, mfCur)) return false;
    const double vCur = ContainerVolume(cur);
    const double vBest = ContainerVolume(best);
    if (Exceeds(vBest, vCur)) return true;
    if (Exceeds(vCur, vBest)) return false;
    const double hCur = cur.usedHeight;
    const double hBest = best.usedHeight;
    if (Gripper(cur) && Gripper(best)) {
        if (0.9 * hBest > hCur) return true;
        if (1.1 * hBest < hCur) return false;
        const int32_t pBest = Picks(best);
        const int32_t pCur = Picks(cur);
        if (pBest > pCur) return true;
        if (pBest < pCur) return false;
        if (hCur < hBest) return true;
        if (hCur > hBest) return false;
        return cur.cogHeight < best.cogHeight;
    }
    if (Exceeds(hBest, hCur)) return true;
    if (Exceeds(hCur, hBest)) return false;
    return t < OfferThread(best, t);
}

bool TCheckThreadFunc::CheckThreads(TThreadIx threadIx, TFinalLoad& curLC) {
    const TThreadIx t = OfferThread(curLC, threadIx);
    const bool competes = curLC.container != nullptr;
    const std::shared_ptr<TThreadSync> sync = GetThreadSync(curLC.options != nullptr ? curLC.options->jobId : "");
    const bool weightLimited = competes && WeightLimited(curLC);

    if (competes) {
        std::lock_guard guard(lock);
        curLC.Log(OptFmt("##ABCD AAA Arrived## - Thread %d %d - cur vol %.2f %d - cur hght %.2f", threadIx, t,
                         curLC.loadedVolume, curLC.numUnits, curLC.usedHeight),
                  true);
        const double a = weightplaysarole ? 0.66666 : 1.0;
        // A failure must not stop this thread short of the barrier: the others wait there.
        try {
            if (OfferIsBetter(curLC, t, *bestCurLC, a)) bestCurLC = curLC.Clone();
        } catch (const std::exception& e) {
            curLC.Log(std::string("##ABCD offer not taken: ") + e.what(), true);
        }
    }

    sync->Signal(t);

    TOpt* const self = Thread(t);
    if (self != nullptr) {
        TProgress& mine = self->Progress();
        if (mine.quitting.load()) {
            std::lock_guard guard(lock);
            const bool curOnly = mine.quitIsCurLC.load();
            for (int32_t i = 0; i < NumThreads(); ++i) {
                TOpt* o = Thread(i);
                if (o == nullptr || !o->sol) continue;
                o->Progress().quitting.store(true);
                o->Progress().quitIsCurLC.store(curOnly);
            }
        }
    }

    // An ended barrier (an interrupt) has no best offer to hand out.
    const TThreadSync::TGoOnEvent first = sync->GetEventId(t);
    auto waitStart = std::chrono::steady_clock::now();
    const bool firstReleased = first && first.Wait();
    if (self != nullptr) self->figures.rendezvousWaitNs += WaitedNs(waitStart);
    if (!firstReleased) return false;

    bool offered = false;
    {
        std::lock_guard guard(lock);
        offered = bestCurLC->container != nullptr;
        if (competes && offered) {
            try {
                bestCurLC->CopyTo(curLC, true);
                curLC.Log(OptFmt("##ABCD BBB Copied## - Thread %d - vol %.2f - hght %.2f", t, curLC.loadedVolume,
                                 curLC.usedHeight),
                          true);
            } catch (const std::exception& e) {
                // A copy that cannot be made into this thread's model leaves it without a load.
                curLC.Prepare();
                curLC.Log(std::string("##ABCD copy failed: ") + e.what(), true);
            }
        }
        // Every offer has been compared by now (the release needs every arrival), so the switch
        // can only affect the next rendezvous.
        weightplaysarole = weightplaysarole || weightLimited;
        // The last thread to copy resets before anybody can be released into the next rendezvous.
        if (++LCCopyCnt >= sync->Participants()) {
            LCCopyCnt = 0;
            ResetBest();
        }
    }

    sync->Signal(t);
    const TThreadSync::TGoOnEvent second = sync->GetEventId(t);
    waitStart = std::chrono::steady_clock::now();
    const bool secondReleased = second && second.Wait();
    if (self != nullptr) self->figures.rendezvousWaitNs += WaitedNs(waitStart);
    if (!secondReleased) return false;
    curLC.Log(OptFmt("##ABCD CCC P## %d", t), true);
    return offered;
}

void TCheckThreadFunc::SetFlagInOtherThreads(TThreadIx notthisthread, TThreadIx specificthread) {
    const int32_t n = NumThreads();
    if (notthisthread >= 0 && notthisthread < n) {
        TOpt* self = Thread(notthisthread);
        if (self == nullptr || !self->Options().isHZV) return;
        for (int32_t i = 0; i < n; ++i) {
            TOpt* o = Thread(i);
            if (i == notthisthread || o == nullptr || !o->sol) continue;
            o->Progress().robotokfound.store(true);
        }
    } else if (specificthread >= 0 && specificthread < n) {
        TOpt* o = Thread(specificthread);
        if (o == nullptr || !o->sol) return;
        const bool selvorn = RunHasFeature(o->Options(), ftrSelvorn);
        // The aim before the quit itself, so that no reader takes a current-container quit for a stop of the run.
        o->Progress().quitIsCurLC.store(!selvorn);
        o->Progress().quitting.store(true);
    }
}

namespace {

// The box preprocessing keeps no exclusion flag yet; read as unset.
constexpr bool kBoxDataExcluded = false;

double WeightSlack(const TObjList<TFinalLoad>& list) {
    double ws = 0;
    for (int32_t i = 0; i < list.Count(); ++i) ws += std::max(0.0, 32 - list[i]->loadedWeight);
    return ws;
}

double ContainerVolumes(const TObjList<TFinalLoad>& list) {
    double v = 0;
    for (int32_t i = 0; i < list.Count(); ++i) v += ContainerVolume(*list[i]);
    return v;
}

}  // namespace

TThreadIx TCheckThreadFunc::FindBestThreadIndex() {
    const int32_t n = NumThreads();
    if (n < 2) return 0;
    int32_t best = -1;
    for (int32_t i = 0; i < n && best < 0; ++i)
        if (Thread(i) != nullptr && !Thread(i)->resultLoads.IsEmpty()) best = i;
    if (best < 0) return 0;

    // The figures of the best thread so far, from its totals and its last loaded container.
    int32_t picks = 999;
    double volB = 0, hB = 0, cvolB = 0, costB = 0, wsB = 0;
    int32_t unitsB = 0, contB = 0, varB = 0;
    bool allB = false, multiB = false;
    auto take = [&](int32_t i) {
        const TOpt& o = *Thread(i);
        const TFinalLoad& L = *o.resultLoads.Last();
        if (L.gripperSolution) picks = Picks(L);
        volB = L.loadedVolume;
        hB = L.usedHeight;
        unitsB = o.bestTotals.units + o.bestTotals.ownBoxUnits;
        contB = o.bestTotals.containers + o.bestTotals.ownBoxCount;
        allB = unitsB == o.Boxes().requestedUnits;
        multiB = L.numlayers > 1;
        varB = L.options != nullptr ? L.options->ThreadVariant() : 0;
        cvolB = o.bestTotals.containerVolume;
        costB = o.bestTotals.shippingCost;
        wsB = WeightSlack(o.resultLoads);
    };
    take(best);
    allB = allB && !kBoxDataExcluded;

    for (int32_t j = best + 1; j < n; ++j) {
        TOpt* oj = Thread(j);
        if (oj == nullptr || oj->resultLoads.IsEmpty() || kBoxDataExcluded) continue;
        const TFinalLoad& L = *oj->resultLoads.Last();
        const TXMLOptInfo& lo = *L.options;
        const int32_t U = oj->bestTotals.units + oj->bestTotals.ownBoxUnits;
        const int32_t C = oj->bestTotals.containers + oj->bestTotals.ownBoxCount;
        const int32_t T = oj->Boxes().totalUnits;
        const double h = L.usedHeight;
        const double vol = L.loadedVolume;
        const int32_t p = Picks(L);
        const int32_t var = lo.ThreadVariant();

        auto judge = [&]() -> bool {
            if (!allB && U == T) return true;
            if (allB && U < T) return false;
            if (allB && C < contB) return true;
            if (allB && C > contB) return false;
            if (!allB && U > unitsB) return true;
            if (!allB && U < unitsB) return false;
            L.Log(OptFmt("##P## %d - vol %.2f - hght %.2f - num %d", static_cast<int>(lo.threadindex), vol, h, L.numUnits),
                  true);
            if (lo.isBazzick) {
                const double ws = WeightSlack(oj->resultLoads);
                if (Near(ws, wsB)) return ContainerVolumes(oj->resultLoads) < cvolB;
                return ws < wsB;
            }
            if (lo.isHZV) {
                const bool lateVariant = multiB && varB < 2 && (var == 2 || var == 3);
                if (allB && lateVariant) {
                    if (0.92 * hB > h || (0.96 * hB > h && p <= picks + 1)) return true;
                    return !(0.98 * hB <= h || p >= picks);
                }
                if (allB) {
                    if (0.96 * hB > h || (0.98 * hB > h && p <= picks + 1)) return true;
                    return !(1.02 * hB <= h || p >= picks);
                }
                if (lateVariant) {
                    if (1.03 * volB < vol || (1.01 * volB < vol && 1.01 * hB > h)) return true;
                    if (0.99 * volB >= vol) return false;
                    return 0.97 * hB > h;
                }
                return vol > volB || (Near(vol, volB) && h < hB) || (WithinFraction(vol, volB, 0.01) && 0.98 * hB > h);
            }
            if (!allB && Exceeds(vol, volB)) return true;
            if (!allB && Exceeds(volB, vol)) return false;
            const bool costMode = oj->Containers().costsInUse;
            const double mine = costMode ? oj->bestTotals.shippingCost : oj->bestTotals.containerVolume;
            const double theirs = costMode ? costB : cvolB;
            if (Exceeds(theirs, mine)) return true;
            if (Exceeds(mine, theirs)) return false;
            if (!Gripper(L)) return h < hB;
            if (0.9 * hB > h) return true;
            if (0.9 * h > hB) return false;
            if (p >= picks + 2) return false;
            if (p <= picks - 2) return true;
            return h < hB;
        };
        if (!judge()) continue;
        best = j;
        take(j);
    }
    return static_cast<TThreadIx>(best);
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
    for (int32_t i = 1; i < NumThreads(); ++i) {
        TOpt* o = Thread(i);
        if (o == nullptr || o->resultLoads.IsEmpty()) continue;
        std::unique_ptr<TFinalLoad> clone = o->resultLoads.First()->Clone();
        o->resultLoads.ClearWithFree();
        clone->boxData = &first.Boxes();
        clone->containerSet = &first.Containers();
        clone->options = &first.Options();
        clone->gapData = &first.GapData();
        clone->Rebind();
        first.resultLoads.Add(std::move(clone));
    }
}

}  // namespace trv::cle
