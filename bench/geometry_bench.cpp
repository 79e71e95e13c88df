// Cost per call of the geometric predicates that run in every feasibility test of both engines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/shape_overlap.hpp"
#include "foundation/spatial_relations.hpp"

namespace {

using namespace trv;

constexpr size_t kCount = 1024;  // a power of two, so the index wraps with a mask

// Repeatable pseudo-random positions, so the branches are not all taken the same way.
struct Lcg {
    uint64_t s = 12345;
    double Next(double lo, double hi) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(s >> 11) / double(1ull << 53);
    }
};

std::vector<t3DSpace> MakeSpaces() {
    Lcg r;
    std::vector<t3DSpace> v;
    for (size_t i = 0; i < kCount; ++i)
        v.emplace_back(r.Next(10, 60), r.Next(10, 60), r.Next(10, 60), r.Next(0, 100), r.Next(0, 100), r.Next(0, 100));
    return v;
}

std::vector<t3DShape> MakeCylinders() {
    Lcg r;
    std::vector<t3DShape> v;
    for (size_t i = 0; i < kCount; ++i) {
        const double d = r.Next(10, 30);
        // Half upright, half lying along length, close together so circle tests decide.
        const auto axis = (i & 1) ? diBottomTop : diBackFront;
        const double l = axis == diBottomTop ? d : r.Next(20, 80);
        v.emplace_back(l, d, d, T3DCoord{r.Next(0, 40), r.Next(0, 40), r.Next(0, 10)}, axis, 0);
    }
    return v;
}

void BM_Overlaps3DSpace(benchmark::State& state) {
    const auto s = MakeSpaces();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s[i].Overlaps3DSpace(s[(i + 1) & (kCount - 1)]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Overlaps3DSpace);

void BM_ShapesOverlapCylinders(benchmark::State& state) {
    const auto s = MakeCylinders();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ShapesOverlap(s[i], s[(i + 3) & (kCount - 1)]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_ShapesOverlapCylinders);

void BM_TolLessEqual(benchmark::State& state) {
    Lcg r;
    std::vector<double> v(kCount);
    for (auto& x : v) x = r.Next(0, 1e-4);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TolLessEqual(v[i], v[(i + 1) & (kCount - 1)]));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_TolLessEqual);

void BM_Supports3DSpace(benchmark::State& state) {
    auto s = MakeSpaces();
    // Put every second space on top of its predecessor so the height test passes half the time.
    for (size_t i = 1; i < kCount; i += 2) s[i].crd.hcoord = s[i - 1].top();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s[i].Supports3DSpace(s[(i + 1) & (kCount - 1)], 0.5));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Supports3DSpace);

void BM_ContainsPoint(benchmark::State& state) {
    const auto s = MakeSpaces();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s[i].ContainsPoint(s[(i + 5) & (kCount - 1)].crd));
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_ContainsPoint);

}  // namespace

BENCHMARK_MAIN();
