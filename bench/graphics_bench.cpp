// Load-plan pictures at 640 x 480: a container of 100 or 1,000 blocks of 4 or 24 units drawn as a
// view image (scene through the renderer, DrawScene, SaveJpeg), the same split into the engine's
// DrawScene (also with every unit labelled) and SaveJpeg alone, the step images of 60 blocks, an
// 8-bit bitmap at 1920 x 1080, and a top view of 1,000 units. Counters: ms per picture (the time column) and units per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "graphics/cairo_rendix.hpp"
#include "graphics/gfx.hpp"
#include "graphics/top_view.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "truck_scratch.hpp"

namespace {

using namespace trv;
namespace fs = std::filesystem;

const char* const kProducts[8] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"};

// Scratch folders, settings and master data for one benchmark; the job state holds one loaded
// truck (1360 x 245 x 270) with blocks in a grid.
class TBenchEnv : public bench::TTruckScratch {
public:
    TBenchEnv() : TTruckScratch("gfx", "SplitBlocks=1\nView=DEFAULT\n") {
        for (int i = 0; i < 8; ++i) {
            auto p = std::make_unique<TXMLProduct>();
            p->productid = kProducts[i];
            GetListHandler()->addProduct(std::move(p));
        }
        vd = std::make_unique<TVolatileData>();
        vd->Solution = std::make_unique<TXMLLoad>();
        vd->Solution->loadid = "L1";
    }
    ~TBenchEnv() { vd.reset(); }

    // blocks in a grid of nx x ny x nz, each of d x w x h units; returns the number of units.
    int64_t Load(int nx, int ny, int nz, int d, int w, int h) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->stage = 1, lc->seqno = 1, lc->containerid = "TRUCK", lc->numunits = nx * ny * nz * d * w * h;
        vd->loadedContainersList.push_back(std::move(lc));
        const double bl = 1360.0 / nx, bw = 245.0 / ny, bh = 270.0 / nz;
        int n = 0;
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z) {
                    auto b = std::make_unique<TXMLBlock>();
                    b->stage = 1, b->containerseqno = 1;
                    b->productid = kProducts[n++ % 8];
                    b->numdeep = d, b->numwide = w, b->numhigh = h;
                    b->length = bl, b->width = bw, b->height = bh;
                    b->unitlength = bl / d, b->unitwidth = bw / w, b->unitheight = bh / h;
                    b->depthcoord = x * bl, b->widthcoord = y * bw, b->heightcoord = z * bh;
                    b->quantity = d * w * h;
                    vd->loadedPackagesList.push_back(std::move(b));
                }
        return int64_t(nx) * ny * nz * d * w * h;
    }
    std::string Base() const { return File("J1_L1"); }

    std::unique_ptr<TVolatileData> vd;
};

// Blocks in grids that fill the truck: 100 = 10 x 5 x 2, 1,000 = 20 x 10 x 5.
int64_t LoadBlocks(TBenchEnv& env, int blocks, int units) {
    const int d = 2, w = units == 24 ? 3 : 2, h = units == 24 ? 4 : 1;
    return blocks == 100 ? env.Load(10, 5, 2, d, w, h) : env.Load(20, 10, 5, d, w, h);
}

// One view image per iteration through the renderer: the scene, DrawScene and SaveJpeg.
void BM_ViewImage(benchmark::State& state) {
    TBenchEnv env;
    const int64_t units = LoadBlocks(env, int(state.range(0)), int(state.range(1)));
    TGFX gfx;
    for (auto _ : state) {
        gfx.Lock(*env.vd);
        gfx.Render(false, env.Base(), "", 1, true);
        gfx.Unlock();
        env.DrainLog();
    }
    state.SetItemsProcessed(state.iterations() * units);
    state.counters["units"] = double(units);
}
BENCHMARK(BM_ViewImage)->ArgsProduct({{100, 1000}, {4, 24}})->Unit(benchmark::kMillisecond);

// The engine alone on a scene of the same units: DrawScene only, then SaveJpeg only.
void EngineScene(TCairoRendix& e, TBenchEnv& env) {
    e.Initialize(640, 480);
    e.SetMagnification(0.85);
    e.ClearScene();
    e.SetViewAngles(300, 0, 135);
    e.AddContainer("TRUCK", 1360, 245, 270);
    for (const auto& b : env.vd->loadedPackagesList)
        for (int d = 0; d < b->numdeep; ++d)
            for (int w = 0; w < b->numwide; ++w)
                for (int h = 0; h < b->numhigh; ++h)
                    e.AddBox(b->productid, b->unitlength, b->unitwidth, b->unitheight, b->depthcoord + d * b->unitlength,
                             b->widthcoord + w * b->unitwidth, b->heightcoord + h * b->unitheight, 1,
                             0x3080C0 + 0x101010 * (b->productid.back() - '0'), false, false);
}

void BM_EngineDrawScene(benchmark::State& state) {
    TBenchEnv env;
    const int64_t units = LoadBlocks(env, int(state.range(0)), int(state.range(1)));
    TCairoRendix e;
    EngineScene(e, env);
    for (auto _ : state) e.DrawScene(false, true, int32_t(units), 99999);
    state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_EngineDrawScene)->ArgsProduct({{100, 1000}, {4, 24}})->Unit(benchmark::kMillisecond);

// The same with every unit labelled, the legend and the rulers: what placing the labels costs.
void BM_EngineDrawSceneLabelled(benchmark::State& state) {
    TBenchEnv env;
    const int64_t units = LoadBlocks(env, int(state.range(0)), int(state.range(1)));
    TCairoRendix e;
    EngineScene(e, env);
    e.SetLabelsVisible(true);
    e.SetLegendVisible(true);
    for (auto _ : state) e.DrawScene(true, true, int32_t(units), 99999);
    state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_EngineDrawSceneLabelled)->ArgsProduct({{100, 1000}, {4, 24}})->Unit(benchmark::kMillisecond);

void BM_EngineSaveJpeg(benchmark::State& state) {
    TBenchEnv env;
    LoadBlocks(env, 1000, 24);
    TCairoRendix e;
    EngineScene(e, env);
    e.DrawScene(false, true, 0, 99999);
    const std::string file = env.Base() + ".jpg";
    for (auto _ : state) e.SaveJpeg(file, false, false);
}
BENCHMARK(BM_EngineSaveJpeg)->Unit(benchmark::kMillisecond);

// The step images of 60 blocks of 4 units: 60 pictures per iteration.
void BM_StepImages60(benchmark::State& state) {
    TBenchEnv env;
    const int64_t units = env.Load(10, 3, 2, 2, 2, 1);
    TGFX gfx;
    for (auto _ : state) {
        gfx.Lock(*env.vd);
        gfx.RenderSeparately(false, env.Base(), "");
        gfx.Unlock();
        env.DrainLog();
    }
    state.SetItemsProcessed(state.iterations() * units);
    // Seconds per picture.
    state.counters["s_per_picture"] =
        benchmark::Counter(60, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepImages60)->Unit(benchmark::kMillisecond);

void BM_SaveBitmap8FullHd(benchmark::State& state) {
    TBenchEnv env;
    LoadBlocks(env, 100, 24);
    TCairoRendix e;
    EngineScene(e, env);
    e.SetImageSize(1920, 1080);
    e.DrawScene(false, true, 0, 99999);
    const std::string file = env.Base() + ".bmp";
    for (auto _ : state) e.SaveBitmap8(file);
}
BENCHMARK(BM_SaveBitmap8FullHd)->Unit(benchmark::kMillisecond);

// A top view of 1,000 units: 500 blocks of two units on top of each other, 50 x 10 on the floor.
void BM_TopView1000Units(benchmark::State& state) {
    TBenchEnv env;
    const int64_t units = env.Load(50, 10, 1, 1, 1, 2);
    TTopView tv(800, 600);
    for (auto _ : state) tv.Save(*env.vd, env.Base(), "", false);
    state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_TopView1000Units)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
