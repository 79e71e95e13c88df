// A job stage run the way the engine facade runs it: one optimizer thread per engine thread, each
// with its own prepared model of a small job (one truck type, cartons), the shared rendezvous and
// the job's barrier; the per-container search replaced by a small deterministic stand-in.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cle/block_info.hpp"
#include "cle/check_thread_func.hpp"
#include "cle/final_load.hpp"
#include "cle/job_builder.hpp"
#include "cle/opt.hpp"
#include "foundation/thread_sync.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/progress.hpp"

namespace trv::cle::stage {

using namespace std::chrono_literals;

inline std::string UniqueJobId(const char* stem) {
    static std::atomic<int> seq{0};
    return std::string("opt-") + stem + "-" + std::to_string(seq++);
}

struct tTruck {
    double length = 590, width = 235, height = 239;
    int32_t available = 5;
    double cost = 0;
    int32_t sequence = 0;
};

using tCarton = test::tJobLine;

// Fills one thread's model: containers, boxes, options, then the preparation every thread makes;
// beforePrepare may add to the box types first.
inline void BuildModel(TOpt& o, const std::string& jobId, TThreadIx t, int32_t mask, const std::vector<tTruck>& trucks,
                       const std::vector<tCarton>& cartons,
                       const std::function<void(tBData&)>& beforePrepare = {}) {
    TXMLOptInfo& opts = o.Options();
    opts.jobId = jobId;
    opts.threadindex = t;
    opts.threadmask = mask;
    // The run clock starts as the thread's Execute starts it: a timer that never started counts as
    // over the limit, and the rounds would stop at their first stop test.
    opts.StartTimer();
    TCData& cd = o.Containers();
    for (const tTruck& tr : trucks) {
        TXMLContainer k;
        k.depth = tr.length;
        k.width = tr.width;
        k.height = tr.height;
        k.typeindex = 3;
        k.containertype = "Truck";
        k.numavailable = tr.available;
        k.maxweight = 28000;
        k.shippingcost = tr.cost;
        k.sequence = tr.sequence;
        k.pmatching.Include(0);
        const auto cix = static_cast<int32_t>(cd.containers.size());
        cd.containers.emplace_back(opts);
        cd.containers.back().PutContainer(cix, k);
        cd.containers.back().PutContainerSettings(cix, TXMLSettings());
    }
    tBData& bd = o.Boxes();
    test::PutBoxLines(bd, cartons);
    if (beforePrepare) beforePrepare(bd);
    PrepareThreadModel(cd, bd);
    for (auto& b : bd.boxes) b->roundQuantity = b->remaining;
}

// Puts n units of the first box type that has units left into the load as one block (a row along
// the length), as a search would leave it: totals, used extents, all-in flag.
inline void FillWithUnits(TFinalLoad& load, int32_t n) {
    load.Prepare();
    tBoxInfo* box = nullptr;
    for (auto& b : load.boxData->boxes)
        if (b->remaining > 0 && !b->configs.empty()) {
            box = b.get();
            break;
        }
    if (box == nullptr || n <= 0) return;
    n = std::min(n, box->remaining);
    const tConfigInfo& cfg = *box->configs.front();
    auto blk = std::make_unique<tBlockInfo>(T3DCoord{0, 0, 0}, n * cfg.length, cfg.width, cfg.height);
    blk->box = box;
    blk->config = box->configs.front().get();
    blk->numdeep = n;
    blk->numwide = 1;
    blk->numhigh = 1;
    blk->weight = cfg.weight * n;
    load.numUnits = n;
    load.loadedWeight = blk->weight;
    load.loadedVolume = blk->DimsVolume();
    load.usedLength = blk->length;
    load.usedWidth = blk->width;
    load.usedHeight = blk->height;
    int32_t left = 0;
    for (auto& b : load.boxData->boxes) left += b->remaining;
    load.allIn = n == left;
    load.blocks.Add(std::move(blk));
}

// Half of what is left, and one more: every container differs from the last, so none repeats.
inline void FillHalfOfWhatIsLeft(TFinalLoad& load) {
    int32_t left = 0;
    for (auto& b : load.boxData->boxes) left += b->remaining;
    FillWithUnits(load, left / 2 + 1);
}

// The engine facade's part for one stage: threads, rendezvous, barrier.
class Stage {
public:
    Stage(int32_t numThreads, const std::vector<tTruck>& trucks, const std::vector<tCarton>& cartons,
          int32_t mask = 15)
        : jobId(UniqueJobId("stage")), check(std::make_unique<TCheckThreadFunc>(&list)) {
        auto sync = GetThreadSync(jobId);
        sync->SetNumThreads(numThreads);
        for (int32_t t = 0; t < numThreads; ++t) {
            TCheckThreadFunc* cf = check.get();
            auto o = std::make_unique<TOpt>(
                nullptr, 0, "", nullptr, nullptr,
                [cf](TThreadIx ix, TFinalLoad& lc) { return cf->CheckThreads(ix, lc); },
                [cf](TThreadIx a, TThreadIx b) { cf->SetFlagInOtherThreads(a, b); }, static_cast<TThreadIx>(t));
            BuildModel(*o, jobId, static_cast<TThreadIx>(t), mask, trucks, cartons);
            list.push_back(o.get());
            threads.push_back(std::move(o));
        }
    }
    ~Stage() {
        // Never leave a thread behind, whatever the test asserted.
        if (!AllFinishedWithin(10s)) {
            ADD_FAILURE() << "a thread did not finish";
            Interrupt();
        }
        threads.clear();
        ReleaseThreadSync(jobId);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    void SetSearch(const TOpt::TSearchHook& hook) {
        for (auto& o : threads) o->SetSearchForTest(hook);
    }

    void Start() {
        GetThreadSync(jobId)->Start();
        for (auto& o : threads) o->Start();
    }

    bool AllFinishedWithin(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (auto& o : threads) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!o->WaitFor(std::max(left, std::chrono::milliseconds(0)))) return false;
        }
        return true;
    }

    // What the facade's interrupt does: every thread's quit flag, and the barrier ended.
    void Interrupt() {
        for (auto& o : threads) o->Progress().quitting = true;
        GetThreadSync(jobId)->Interrupt();
    }

    std::string jobId;
    std::vector<TOpt*> list;  // the facade's list of threads, as the rendezvous sees it
    std::unique_ptr<TCheckThreadFunc> check;
    std::vector<std::unique_ptr<TOpt>> threads;
};

}  // namespace trv::cle::stage
