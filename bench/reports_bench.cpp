// The PDF reports of a large job: 50 loaded trucks of 100 blocks (one unit each). FillDataSets for
// the load plan's and the diagram's requests; the whole load plan (a step picture per block, drawn
// by the cairo engine) and the whole diagram report (a picture per truck), each without and with
// labels and legend in the pictures. Counters: pages of the
// PDF, pictures drawn; the time column is ms per report.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "graphics/gfx.hpp"
#include "graphics/report_data.hpp"
#include "graphics/report_handler.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "truck_scratch.hpp"

namespace {

using namespace trv;
namespace fs = std::filesystem;

// prefix and number; appended, not concatenated (GCC 12 warns falsely on "x" + std::string).
std::string Numbered(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

constexpr int kContainers = 50;
constexpr int kBlocks = 100;  // per container: 10 x 5 x 2

class TReportBenchEnv : public bench::TTruckScratch {
public:
    // labels: the pictures show labels and the legend.
    explicit TReportBenchEnv(bool labels = false)
        : TTruckScratch("reports", labels ? "ShowIDs=1\nShowLegend=1\n" : "") {
        for (int i = 0; i < 8; ++i) {
            const std::string id = Numbered("P", i);
            auto p = std::make_unique<TXMLProduct>();
            p->productid = id;
            p->weight = 10 + i;
            p->description = Numbered("Product ", i);
            GetListHandler()->addProduct(std::move(p));
            auto line = std::make_unique<TXMLPtL>();
            line->productid = id;
            line->autoid = i + 1;
            line->descr = Numbered("Line ", i);
            vd.productsToLoadList.push_back(std::move(line));
        }
        vd.Solution = std::make_unique<TXMLLoad>();
        vd.Solution->loadid = "BENCH";
        const double bl = 136, bw = 49, bh = 135;
        int n = 0;
        for (int s = 1; s <= kContainers; ++s) {
            auto lc = std::make_unique<TXMLLoadedContainer>();
            lc->stage = 1, lc->seqno = s, lc->containerid = "TRUCK", lc->numunits = kBlocks;
            lc->loadedweight = 1500, lc->maxlength = 1360;
            vd.loadedContainersList.push_back(std::move(lc));
            int number = 0;
            for (int x = 0; x < 10; ++x)
                for (int y = 0; y < 5; ++y)
                    for (int z = 0; z < 2; ++z) {
                        auto b = std::make_unique<TXMLBlock>();
                        b->stage = 1, b->containerseqno = s, b->block = number++;
                        b->productid = Numbered("P", n % 8);
                        b->autoid = n % 8 + 1;
                        ++n;
                        b->length = bl, b->width = bw, b->height = bh;
                        b->unitlength = bl, b->unitwidth = bw, b->unitheight = bh;
                        b->depthcoord = x * bl, b->widthcoord = y * bw, b->heightcoord = z * bh;
                        b->quantity = 1;
                        vd.loadedPackagesList.push_back(std::move(b));
                    }
        }
    }
    TVolatileData vd;
};

int Pages(const std::string& pdf) {
    // The page count as the document states it: one "/Type /Page" object per page.
    std::ifstream in(pdf, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (std::size_t at = all.find("/Type /Page"); at != std::string::npos; at = all.find("/Type /Page", at + 1))
        if (all.compare(at, 12, "/Type /Pages") != 0) ++n;
    return n;
}

void BM_FillDataSets(benchmark::State& state) {
    TReportBenchEnv env;
    TDataReports data;
    const bool diagram = state.range(0) == 1;
    const TDataRequiredSet request = diagram ? TDataRequiredSet{DR_LOADS, DR_LCS_S1S2, DR_LPS_S1S2}
                                             : TDataRequiredSet{DR_LOADS, DR_LCS_S1S2, DR_BLOCKS_OWN_STAGE};
    for (auto _ : state) {
        FillReportDataSets(data, request, env.vd, *GetListHandler(), false);
        benchmark::DoNotOptimize(data.BlocksDataSet.RowCount());
    }
    state.counters["rows"] = double(diagram ? data.LPDataSet.RowCount() : data.BlocksDataSet.RowCount());
}
BENCHMARK(BM_FillDataSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Report(benchmark::State& state) {
    TReportBenchEnv env(state.range(1) == 1);
    TGFX gfx;
    TReportHandler handler(gfx);
    const bool diagram = state.range(0) == 1;
    const std::string name = env.File(diagram ? "bench-DD1" : "bench-LP");
    for (auto _ : state) {
        gfx.Lock(env.vd);
        handler.Lock(env.vd);
        if (diagram)
            handler.SaveDiagramDetailsReport(name, false, 1, 0);
        else
            handler.SaveLoadPlanReport(name, false, 0, 0);
        handler.Unlock();
        gfx.Unlock();
        env.DrainLog();
    }
    state.counters["pages"] = double(Pages(name + ".pdf"));
    state.counters["pictures"] = double(diagram ? kContainers : kContainers * kBlocks);
}
// Second argument 1: labels and legend on.
BENCHMARK(BM_Report)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

// The customer reports: 60 pallets (stage 1, three product lines each, bay positions in pairs) on
// two trucks of 30 pallets (stage 2). Arg 0: the pick report; 1: the load diagram.
void BM_BrennReport(benchmark::State& state) {
    TReportBenchEnv env;
    TVolatileData& vd = env.vd;
    vd.loadedContainersList.clear();
    vd.loadedPackagesList.clear();
    vd.Solution->loadid = "ROUTE0001-240315";
    constexpr int kPallets = 60;
    for (int s = 1; s <= kPallets; ++s) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->stage = 1, lc->seqno = s, lc->containerid = s % 2 ? "75000038" : "75001479", lc->numunits = 12;
        lc->cuserstring1 = Numbered("B", 10 + (s - 1) / 2);
        vd.loadedContainersList.push_back(std::move(lc));
        for (int k = 0; k < 3; ++k) {
            auto b = std::make_unique<TXMLBlock>();
            b->stage = 1, b->containerseqno = s, b->block = k, b->productid = Numbered("P", (s + k) % 8);
            b->autoid = (s + k) % 8 + 1, b->quantity = 4;
            vd.loadedPackagesList.push_back(std::move(b));
        }
    }
    for (int t = 1; t <= 2; ++t) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->stage = 2, lc->seqno = t, lc->containerid = "TRUCK123", lc->numunits = kPallets / 2;
        lc->physicalid = t == 1 ? "Bay" : "Trailer", lc->maxheight = 270;
        vd.loadedContainersList.push_back(std::move(lc));
        for (int k = 0; k < kPallets / 2; ++k) {
            auto b = std::make_unique<TXMLBlock>();
            b->stage = 2, b->containerseqno = t, b->block = k, b->productid = "P0";
            b->autoid = (t - 1) * kPallets / 2 + k + 1, b->quantity = 1;
            b->length = 48, b->width = 40, b->height = 60;
            b->depthcoord = (k / 2) * 48.0, b->widthcoord = (k % 2) * 40.0;
            vd.loadedPackagesList.push_back(std::move(b));
        }
    }
    TGFX gfx;
    TReportHandler handler(gfx);
    const bool diagram = state.range(0) == 1;
    const std::string name = env.File(diagram ? "bench-LD" : "bench-Pick");
    for (auto _ : state) {
        handler.Lock(env.vd);
        if (diagram)
            handler.SaveBrennLoadDiagram(name);
        else
            handler.SaveBrennPickReport(name);
        handler.Unlock();
        env.DrainLog();
    }
    state.counters["pages"] = double(Pages(name + ".pdf"));
}
BENCHMARK(BM_BrennReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
