// Costs of the runtime foundations: the integer set on the engines' hot paths, the log queue under
// many producers, and one barrier cycle of a job's search threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/big_set.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"

namespace {

using namespace trv;
namespace fs = std::filesystem;

// Every other member of 1..size.
TBigSet HalfFull(int32_t size) {
    TBigSet s(size);
    for (int32_t e = 1; e <= size; e += 2) s.Add(e);
    return s;
}

void BM_BigSetContains(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    const TBigSet s = HalfFull(size);
    int32_t e = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Contains(e));
        if (++e > size) e = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BigSetContains)->Arg(100)->Arg(2000);

void BM_BigSetAdd(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    TBigSet s(size);
    int32_t e = 0;
    for (auto _ : state) {
        s.Add(e);
        benchmark::ClobberMemory();
        if (++e > size) e = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BigSetAdd)->Arg(100)->Arg(2000);

void BM_BigSetCount(benchmark::State& state) {
    const TBigSet s = HalfFull(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(s.Count());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BigSetCount)->Arg(100)->Arg(2000);

// A process-wide logger drained by a log thread into a temp folder, for the logger benchmarks.
struct LogRig {
    fs::path folder;
    std::shared_ptr<IBufferedLogger> previous;
    std::unique_ptr<TLogThread> thread;

    LogRig() {
        folder = fs::temp_directory_path() / ("trv_bench_log_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        previous = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
        const std::string f = folder.string();
        SetLogSettingsProvider([f] { return TLogSettings{f, 15, false}; });
        thread = std::make_unique<TLogThread>();
        thread->Start();
    }
    ~LogRig() {
        thread.reset();
        SetLogSettingsProvider(nullptr);
        SetBufferedLoggerForTest(previous);
        fs::remove_all(folder);
    }
};

// Caller-side cost of Log with 8 threads appending at once (the log thread drains meanwhile).
std::unique_ptr<LogRig> gRig;
void BM_LogProducers(benchmark::State& state) {
    if (state.thread_index() == 0) gRig = std::make_unique<LogRig>();
    std::shared_ptr<IBufferedLogger> logger;
    for (auto _ : state) {
        if (!logger) logger = GetBufferedLogger();
        logger->Log("optimizer worker 3: container 17 loaded, 42 blocks, volume 87.25 %", 4, LL_INFO);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        gRig->thread->WaitUntilWritten(std::chrono::minutes(5));
        gRig.reset();
    }
}
BENCHMARK(BM_LogProducers)->Threads(8)->UseRealTime();

// End to end: 8 producers log 10,000 lines each, timed until every line is in the file.
void BM_LogEndToEnd8Producers(benchmark::State& state) {
    constexpr int kProducers = 8;
    constexpr int kEach = 10000;
    LogRig rig;
    auto logger = GetBufferedLogger();
    for (auto _ : state) {
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&logger] {
                for (int i = 0; i < kEach; ++i)
                    logger->Log("optimizer worker 3: container 17 loaded, 42 blocks, volume 87.25 %", 4, LL_INFO);
            });
        for (auto& t : producers) t.join();
        rig.thread->WaitUntilWritten(std::chrono::minutes(5));
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kEach);
}
BENCHMARK(BM_LogEndToEnd8Producers)->UseRealTime()->Unit(benchmark::kMillisecond);

// One barrier cycle: every one of 4 threads arrives and waits for the release.
std::shared_ptr<TThreadSync> gSync;
void BM_BarrierCycle4Threads(benchmark::State& state) {
    if (state.thread_index() == 0) {
        gSync = TThreadSync::Create("bench");
        gSync->SetNumThreads(state.threads());
        gSync->Start();
    }
    const int32_t me = static_cast<int32_t>(state.thread_index());
    for (auto _ : state) {
        gSync->Signal(me);
        gSync->GetEventId(me).Wait();
    }
    if (state.thread_index() == 0) {
        gSync->SignalDone();
        gSync.reset();
    }
}
BENCHMARK(BM_BarrierCycle4Threads)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
