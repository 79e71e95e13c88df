// What keeping every supported-weight limit costs on large jobs, in both engines. The preprocessing
// once dropped the limits of any run of more than 200 units; now it keeps them at any count. Each
// job runs in-process as a worker runs it (job parser, stage preparation, engine driver, one search
// thread), bounded by iterations (a time limit no rule reaches, `maxnonimproveiters` 20), once with
// the limits kept and once with the old cap of 200 put back (the run options'
// `maxUnitsForWeightLimits`), and the answer is judged by the plan checker.
//
// BM_WeightLimits (job, engine, cap): engine 0 the container engine, 1 the pallet engine; cap 0
// keeps the limits, 1 drops them above 200 units. Jobs:
//   0: every instance of the quality set of more than 200 units, as generated: no limits, the same
//      plans either way;
//   1: the same instances with a supported weight of three of its own units on every third box type;
//   2: 2,400 units in trailers (13.6 m): 600 of 30 kg, 900 of 3 kg that carry 10, 900 of 8 kg;
//   3: the same four times over, 9,600 units.
// Reported per job set: wall time and the process's CPU time (ms, the engine threads' work), the
// search iterations and CPU time per iteration, units loaded, containers, mean utilisation and the checker's stacking faults (units carrying
// more than their limit among them).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "cle/opt.hpp"
#include "e2e/mpe/driver_run.hpp"
#include "mpe/opt.hpp"
#include "mpe/sol.hpp"
#include "quality/check_documents.hpp"
#include "quality/instance_generator.hpp"
#include "quality/plan_checker.hpp"

namespace {

using namespace trv;

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// CPU time of the whole process: the engine threads' work, which the wall clock mixes with what
// other processes took.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

int64_t Units(const std::string& xml) {
    TCheckJob job;
    std::string error;
    if (!ReadCheckJob(xml, job, error)) return 0;
    int64_t n = 0;
    for (const TCheckLine& l : job.lines) n += l.quantity;
    return n;
}

// Search iterations of every engine thread of a run that has ended.
int64_t SearchIterations(IVexlo& engine) {
    int64_t n = 0;
    if (auto* m = dynamic_cast<mpe::TVexlo_MPE*>(&engine)) {
        for (int32_t t = 0; t < m->GetThreadCount(); ++t)
            if (m->Thread(t).sol != nullptr) n += m->Thread(t).sol->IterationsRun;
    } else if (auto* c = dynamic_cast<cle::TVexlo_CLE*>(&engine)) {
        for (const void* o : c->GetOptList()) n += static_cast<const cle::TOpt*>(o)->figures.searchIterations;
    }
    return n;
}

// Every third product carries at most three of its own units.
std::string WithLimits(const std::string& xml) {
    TCheckJob job;
    std::string error;
    if (!ReadCheckJob(xml, job, error)) return xml;
    std::string out = xml;
    for (size_t i = 0; i < job.products.size(); i += 3) {
        const std::string key = "productid=\"" + job.products[i].productid + "\"";
        const size_t at = out.find(key);
        if (at == std::string::npos) continue;
        out.insert(at + key.size(), " maxsupportedweight=\"" + Num(3 * job.products[i].weight) + "\"");
    }
    return out;
}

std::vector<std::string> QualityJobs(bool limits) {
    TQualityOptions o;
    o.timeLimit = 3600;
    o.maxNonImproving = 20;
    std::vector<std::string> jobs;
    for (int32_t types : kQualityClasses)
        for (int32_t index = 1; index <= kQualityInstancesPerClass; ++index) {
            const TQualityInstance inst = MakeQualityInstance(types, index, o);
            if (Units(inst.xml) <= 200) continue;
            jobs.push_back(limits ? WithLimits(inst.xml) : inst.xml);
        }
    return jobs;
}

// scale 1: 2,400 units on up to 3 trailers; scale 4: 9,600 units on up to 12.
std::string LargeJob(int32_t scale) {
    std::string x =
        "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"3600\" maxnonimproveiters=\"20\"/></settings>"
        "<containers><container containerid=\"TRAILER\" type=\"Truck\" settingsid=\"S\" depth=\"1360\" width=\"245\" "
        "height=\"270\" maxweight=\"40000\"/></containers><products>"
        "<product productid=\"HEAVY\" length=\"60\" width=\"40\" height=\"40\" weight=\"30\"/>"
        "<product productid=\"LIGHT\" length=\"40\" width=\"30\" height=\"30\" weight=\"3\" maxsupportedweight=\"10\"/>"
        "<product productid=\"MID\" length=\"30\" width=\"30\" height=\"30\" weight=\"8\"/></products>"
        "<loads><load loadid=\"L\" numstages=\"1\" threadmask=\"1\"/></loads><stages><stage loadid=\"L\" "
        "stage=\"1\"/></stages><containerstoload><containertoload loadid=\"L\" stage=\"1\" containerid=\"TRAILER\" "
        "containernum=\"" + std::to_string(3 * scale) + "\" sequence=\"1\"/></containerstoload><productstoload>";
    const char* products[] = {"HEAVY", "LIGHT", "MID"};
    const int32_t quantities[] = {600, 900, 900};
    for (int i = 0; i < 3; ++i)
        x += "<producttoload loadid=\"L\" stage=\"1\" autoid=\"" + std::to_string(i + 1) + "\" productid=\"" +
             products[i] + "\" quantity=\"" + std::to_string(quantities[i] * scale) + "\"/>";
    return x + "</productstoload></vexlo>";
}

void BM_WeightLimits(benchmark::State& state) {
    const int64_t which = state.range(0);
    const bool pallet = state.range(1) == 1;
    const bool capped = state.range(2) == 1;
    const std::vector<std::string> jobs =
        which >= 2 ? std::vector<std::string>{LargeJob(which == 2 ? 1 : 4)} : QualityJobs(which == 1);
    double ms = 0, cpuMs = 0, utilisation = 0;
    int64_t loaded = 0, ordered = 0, containers = 0, faults = 0, other = 0, iterations = 0;
    for (auto _ : state) {
        ms = cpuMs = utilisation = 0;
        loaded = ordered = containers = faults = other = iterations = 0;
        for (const std::string& xml : jobs) {
            TCheckResult result;
            std::string error;
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ProcessCpuMs();
            const bool ran = test::RunJobInProcess(
                xml, pallet, result, error,
                [&](TCLEData& cle) {
                    if (capped) cle.optInfo.maxUnitsForWeightLimits = 200;
                },
                [&](IVexlo& engine) { iterations += SearchIterations(engine); });
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            cpuMs += ProcessCpuMs() - c0;
            if (!ran) {
                state.SkipWithError(error.c_str());
                return;
            }
            TCheckJob job;
            ReadCheckJob(xml, job, error);
            const TCheckReport report = CheckPlan(job, result);
            for (const TContainerFigures& f : report.containers) {
                loaded += f.units * f.frequency;
                containers += f.frequency;
            }
            utilisation += report.OverallUtilisation() / double(jobs.size());
            ordered += Units(xml);
            faults += report.Count(TViolationKind::vkStacking);
            other += int64_t(report.violations.size()) - report.Count(TViolationKind::vkStacking);
        }
    }
    state.counters["jobs"] = double(jobs.size());
    state.counters["ms"] = ms;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["iterations"] = double(iterations);
    state.counters["cpu_ms_per_iteration"] = iterations > 0 ? cpuMs / double(iterations) : 0;
    state.counters["units_ordered"] = double(ordered);
    state.counters["units_loaded"] = double(loaded);
    state.counters["containers"] = double(containers);
    state.counters["utilisation_pct"] = utilisation;
    state.counters["stacking_faults"] = double(faults);
    state.counters["other_faults"] = double(other);
}

BENCHMARK(BM_WeightLimits)
    ->ArgNames({"job", "engine", "cap200"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
