// The container loading engine's side of the threads' meeting point (the protocol itself is the
// shared one of engine/check_thread_func.hpp): its offer comparison, its best-thread rules and its
// merge of single-container results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cle/final_load.hpp"
#include "engine/check_thread_func.hpp"
#include "foundation/features.hpp"

namespace trv::cle {

class TOpt;

class TCheckThreadFunc : public TCheckThreadFuncBase<TCheckThreadFunc, TFinalLoad, TOpt> {
public:
    explicit TCheckThreadFunc(const std::vector<TOpt*>* aOpt = nullptr);
    ~TCheckThreadFunc();

    // Gathers the first loaded container of every thread into thread 0 in the single-container
    // thread modes. Kept for the interface; the facade has its own.
    void CombineThreadResults();

    // The comparison of an offer against the best so far; a is the weighting of the mixed fill
    // (0.66666 once weight plays a role, else 1.0) and t the offering thread's index.
    static bool OfferIsBetter(const TFinalLoad& cur, TThreadIx t, const TFinalLoad& best, double a);
    // An offer that is weight-limited: 75 % of the weight capacity and of the volume cap, and a
    // volume fraction below its weight fraction.
    static bool WeightLimited(const TFinalLoad& load);

    // ---- the protocol's hooks ----
    static std::unique_ptr<TFinalLoad> EmptyOffer();
    static bool Competes(const TFinalLoad& x) noexcept { return x.container != nullptr; }
    static TThreadIx OfferThread(const TFinalLoad& x, TThreadIx fallback) noexcept;
    static std::string JobIdOf(const TFinalLoad& x);
    void Consider(TThreadIx t, TFinalLoad& cur, double a);
    void CopyOffer(TThreadIx t, TFinalLoad& cur);
    void Note(TRendezvousStep step, TThreadIx t, const TFinalLoad& cur);
    void OnWaited(TThreadIx t, int64_t ns);
    TProgress* ProgressOf(int32_t i);
    bool RaisesRobotFlag(int32_t i);
    bool QuitsWholeRun(int32_t i);

    // What the best-thread walk keeps of the best thread so far.
    struct TBestFigures {
        int32_t picks = 999;
        double volume = 0, height = 0, containerVolume = 0, cost = 0, weightSlack = 0;
        int32_t units = 0, containers = 0, variant = 0;
        bool allIn = false, multiLayer = false;
    };
    bool HasResult(int32_t i);
    void Take(int32_t i, TBestFigures& best);
    bool Beats(int32_t j, const TBestFigures& best);
};

}  // namespace trv::cle
