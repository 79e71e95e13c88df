// The plan-quality jobs (bench/quality) searched by the per-container search driven directly, as
// the search benchmark drives it, instead of through the server: the job's container and box
// types (sizes, weights, allowed turns, quantities, one stack id per product as the job
// preparation gives them) put straight into one thread's model. Set beside the server's figures
// of the same instances (`trevalo-quality`), it shows which of the job document's defaults make
// the server's plans differ from the direct search's.
//
// BM_Direct (types, time limit in s, settings): mean volume utilisation over the instances.
// settings 0: as the XML job gives them: `maxnumpospercontainer` 1 (no two-box packages),
//             `partialloadonfloor` true (the search compacts in height), `maxnonimproveiters` 100;
// settings 1: the same with `maxnumpospercontainer` 0;
// settings 2: the same as 0 with `partialloadonfloor` false (the search compacts in length);
// settings 3: both changes: the model of the search benchmark (the records' construction
//             defaults) apart from its non-improvement limit.
// Reported: utilisation_pct (mean), min_pct, iterations (mean per search).
//
// TRV_QUALITY_DIRECT_INSTANCES: instances per class (1 to 10, default 3).
// TRV_QUALITY_DIRECT_NONIMPROVING: `maxnonimproveiters` instead of 100; with the long limit of
// the last rows the searches are bounded by iterations, repeat exactly and match the server's
// plans of the same jobs sent with `trevalo-quality --limits 3600 --non-improving N`.
// TRV_QUALITY_DIRECT_VERBOSE: one line per instance on stderr.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/job_builder.hpp"
#include "cle/sol.hpp"
#include "quality/check_documents.hpp"
#include "quality/instance_generator.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

int32_t EnvInt(const char* name, int32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::atoi(v) : fallback;
}

int32_t Instances() { return std::clamp(EnvInt("TRV_QUALITY_DIRECT_INSTANCES", 3), 1, kQualityInstancesPerClass); }

// What the XML reader gives a settings element that names nothing but the time limit.
TXMLSettings XmlSettings(int32_t kind) {
    TXMLSettings st;
    st.maxnonimproveiters = EnvInt("TRV_QUALITY_DIRECT_NONIMPROVING", 100);
    st.maxnumpospercontainer = kind == 1 || kind == 3 ? 0 : 1;
    st.defaultclampspace = 8;
    st.maxpalletoverhang = 9999999;
    st.maxwidthgap = 9999999;
    st.maxlengthgap = 9999999;
    return st;
}

struct Search {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> final;

    bool Prepare(const TQualityInstance& inst, int32_t seconds, int32_t kind) {
        TCheckJob job;
        std::string error;
        if (!ReadCheckJob(inst.xml, job, error) || job.containers.empty()) return false;
        TXMLOptInfo& o = *sol.optInfo;
        o.threadmask = 1;
        o.threadindex = 0;
        o.maxoverallruntime = 999999000;
        const TCheckContainer& c = job.containers.front();
        TContainerInfo& k =
            trv::test::PutBoxContainer(o, *sol.cData, c.depth, c.width, c.height, c.maxweight, XmlSettings(kind));
        k.settings.maxruntime = seconds * 1000;
        // The XML default of `partialloadonfloor`; the container record's own default is false.
        k.compactInHeight = kind == 0 || kind == 1;
        for (std::size_t i = 0; i < job.lines.size(); ++i) {
            const TCheckLine& line = job.lines[i];
            const auto p = std::find_if(job.products.begin(), job.products.end(),
                                        [&](const TCheckProduct& x) { return x.productid == line.productid; });
            if (p == job.products.end()) return false;
            TCLEBox b;
            b.productid = p->productid;
            b.length = p->length;
            b.width = p->width;
            b.height = p->height;
            b.weight = p->weight;
            b.turnable = p->turnable;
            b.flatok = p->flatok;
            b.sideupok = p->sideupok;
            b.endupok = p->endupok;
            b.stackcodeix = -1;
            b.stackindex = -1;
            b.stackix = static_cast<int32_t>(i);  // one stack id per product
            b.cmatching.Include(0);
            b.ptl.productid = p->productid;
            b.ptl.quantity = static_cast<int32_t>(line.quantity);
            b.ptl.batch = 1;
            sol.bData->PutBox(b, false);
        }
        PrepareThreadModel(*sol.cData, *sol.bData);
        sol.gData->gap = 1e-6;  // the server's: two relevant decimals
        sol.container = &sol.cData->containers.front();
        sol.containerIndex = 0;
        sol.containersAvailable = 1;
        final = std::make_unique<TFinalLoad>(sol.bData.get(), false, sol.container, sol.optInfo.get(), sol.gData.get(),
                                             sol.cData.get());
        sol.finalLoad = final.get();
        o.StartTimer();
        return true;
    }
};

void BM_Direct(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const auto seconds = static_cast<int32_t>(state.range(1));
    const auto kind = static_cast<int32_t>(state.range(2));
    const int32_t n = Instances();
    const bool verbose = std::getenv("TRV_QUALITY_DIRECT_VERBOSE") != nullptr;
    double sum = 0, worst = 100, iterations = 0;
    int32_t runs = 0;
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i) {
            Search s;
            const TQualityInstance inst = MakeQualityInstance(types, i, TQualityOptions{seconds, 1});
            if (!s.Prepare(inst, seconds, kind)) {
                state.SkipWithError("the quality job could not be read");
                return;
            }
            s.sol.Search();
            const double u = 100 * s.final->VolumeFraction();
            if (verbose)
                std::fprintf(stderr, "%s settings %d: %.1f %% (%d units, %d iterations)\n", inst.name.c_str(), kind, u,
                             s.final->numUnits, s.sol.iterationCount);
            sum += u;
            worst = std::min(worst, u);
            iterations += s.sol.iterationCount;
            ++runs;
        }
    }
    state.counters["utilisation_pct"] = runs > 0 ? sum / runs : 0;
    state.counters["min_pct"] = runs > 0 ? worst : 0;
    state.counters["iterations"] = runs > 0 ? iterations / runs : 0;
}

BENCHMARK(BM_Direct)
    ->ArgsProduct({{10, 30, 100}, {2}, {0, 1, 2, 3}})
    ->ArgsProduct({{10, 30, 100}, {3600}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
