// Heap allocations counted for the benchmark that includes this header: it replaces the global
// new and delete, so include it in exactly one file of a benchmark executable.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace trv::bench {
inline std::atomic<uint64_t> g_allocations{0};
}  // namespace trv::bench

// Replaced for counting; kept out of line so that the pairs stay visible as new and delete.
[[gnu::noinline]] void* operator new(std::size_t n) {
    trv::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace trv::bench {

inline uint64_t Allocations() noexcept { return g_allocations.load(std::memory_order_relaxed); }

// Calls run after an untimed prepare() in each iteration; counts the allocations of run alone
// into the counter "allocs/call".
template <class Prepare, class Run>
void Measure(benchmark::State& state, Prepare prepare, Run run) {
    // The first call grows the lists to their size; the calls measured then reuse what they hold.
    prepare();
    run();
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        const uint64_t before = Allocations();
        state.ResumeTiming();
        run();
        state.PauseTiming();
        allocations += Allocations() - before;
        state.ResumeTiming();
    }
    state.counters["allocs/call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// Calls run in every iteration, nothing untimed between the calls; counts its allocations into
// the counter "allocs/call".
template <class Run>
void MeasureLoop(benchmark::State& state, Run run) {
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = Allocations();
        run();
        allocations += Allocations() - before;
    }
    state.counters["allocs/call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

}  // namespace trv::bench
