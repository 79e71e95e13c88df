// The candidate feasibility check over the open spots of seeded loads of 100, 200 and 300 placed
// blocks: boxes in a 40-ft container, cartons on a pallet, standing rolls in the container; and the
// support check alone over the raised spots. Reports checks per second (items), heap allocations
// per check and the share of each reject code (counter "rN", the accepted ones as "ok").
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cle/build_load.hpp"
#include "cle/reject_codes.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"
#include "alloc_count.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

// The values travel as the second benchmark argument and are cast back to Kind, hence the 64-bit
// base type.
enum Kind : int64_t { kBoxes = 0, kPallet = 1, kRolls = 2 };

// A filled load with everything needed to check candidates against it. The constructor sets up the
// container, then the single box type, then the load, its blocks and spots, and last the packages
// to try. The member order matters: cdata, bd and load are given the addresses of earlier members,
// so they must be created after those and destroyed before them.
struct Model {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;
    // Holds the box type only during setup. The constructor moves it into bd.boxes, after which
    // this pointer is null and the box is reached through bd.
    std::unique_ptr<tBoxInfo> box;
    // Points into the box type's own configs. It stays valid when the box moves into bd, since
    // only the owning pointer changes hands.
    tConfigInfo* cfg = nullptr;
    std::unique_ptr<tBuildLoad> load;
    std::vector<std::unique_ptr<tPackageInfo>> packages;
    std::vector<tSpotInfo> spots;

    Model(Kind kind, int32_t blocks) {
        TXMLContainer x;
        const bool pallet = kind == kPallet;
        x.depth = pallet ? 1200 : 1203;
        x.width = pallet ? 800 : 235;
        x.height = pallet ? 1800 : 239;
        x.typeindex = pallet ? 1 : 3;
        x.containertype = pallet ? "Pallet" : "Container";
        x.numavailable = 1;
        x.maxweight = 26000;
        x.pmatching.Include(0);
        cdata.containers.emplace_back(options);
        c = &cdata.containers.back();
        c->PutContainer(0, x);
        TXMLSettings st;
        st.minsupportrequired = 0.75;
        c->PutContainerSettings(0, st);
        c->isPallet = pallet;
        // These sizes and the volumes below are copied from the container's current length, width
        // and height, so PutContainer has to come first.
        c->savedLength = c->origLength = c->length;
        c->savedWidth = c->origWidth = c->width;
        c->savedHeight = c->height;
        c->volumeCapacity = c->cappedVolume = c->length * c->width * c->height;
        c->minSupportFactor = 0.75;

        // Units: 60 x 40 x 40 boxes, 200 x 200 x 120 pallet cartons, rolls of diameter 50.
        const double ul = kind == kPallet ? 200 : kind == kRolls ? 50 : 60;
        const double uw = kind == kPallet ? 200 : kind == kRolls ? 50 : 40;
        const double uh = kind == kPallet ? 120 : kind == kRolls ? 80 : 40;
        box = std::make_unique<tBoxInfo>();
        box->SetDims(ul, uw, uh);
        box->productType = kind == kRolls ? ptRoll : ptBox;
        box->configs.push_back(std::make_unique<tConfigInfo>(box.get(), ul, uw, uh, false));
        cfg = box->configs.back().get();
        cfg->orientation = 1;
        cfg->volume = ul * uw * uh;
        cfg->weight = cfg->stackWeight = 12;
        cfg->maxStack = 999999;
        cfg->maxSupportedWeight = 9999999;
        if (kind == kRolls) cfg->rollAxis = 2;
        bd.boxes.emplace_back(std::move(box));
        tBoxInfo& b = *bd.boxes.back();
        b.index = 0;
        b.remaining = 100000;
        bd.activeBoxes.push_back(&b);
        bd.numBoxTypes = 1;
        bd.counts.assign(1, 100000);
        bd.minLength = ul;
        bd.minWidth = uw;
        bd.minHeight = uh;

        // Built only after bd holds the box type, its counts and its minimum sizes. Fill then
        // needs both this load and cfg.
        load = std::make_unique<tBuildLoad>(0, c, tRunSettings(), &options, &gap, &cdata, &bd);
        load->space.SetFromContainer(*c, false);
        load->boxTarget = {100000};
        load->boxRemaining = {100000};
        Fill(blocks, b, ul, uw, uh);

        // Packages of 1, 2 and 4 units, so every spot is tried with a single unit, a row along the
        // length and a two-high wall across the width.
        for (const auto& dims : {std::array<int32_t, 3>{1, 1, 1}, std::array<int32_t, 3>{2, 1, 1},
                                 std::array<int32_t, 3>{1, 2, 2}}) {
            packages.push_back(MakePackage(b, dims[0], dims[1], dims[2]));
        }
    }

    std::unique_ptr<tPackageInfo> MakePackage(tBoxInfo& b, int32_t nl, int32_t nw, int32_t nh) const {
        auto p = std::make_unique<tPackageInfo>(nl * cfg->length, nw * cfg->width, nh * cfg->height);
        p->nl = nl;
        p->nw = nw;
        p->nh = nh;
        p->slotCount = nl * nw * nh;
        p->box = &b;
        p->config = cfg;
        p->rollAxis = cfg->rollAxis;
        p->productType = b.productType;
        // Room for all slots is set up first, because the loops below write them by index.
        p->StoreSlots(p->slotCount);
        std::size_t i = 0;
        // Length runs fastest and height slowest, so the bottom slots come first. For 1 x 2 x 2,
        // slots 0 and 1 lie at the bottom and 2 and 3 on top of them.
        for (int32_t k = 0; k < nh; ++k)
            for (int32_t j = 0; j < nw; ++j)
                for (int32_t l = 0; l < nl; ++l) {
                    tBoxinpack s;
                    s.box = &b;
                    s.config = cfg;
                    s.offL = l * cfg->length;
                    s.offW = j * cfg->width;
                    s.offH = k * cfg->height;
                    s.indexL = l;
                    s.indexW = j;
                    s.firstInRow = l == 0;
                    s.atBottom = k == 0;
                    // The support area is drawn in by an eighth of the unit on each side. For a 60
                    // long unit it runs from 7.5 to 52.5; for the second unit in a row, from 67.5
                    // to 112.5.
                    s.supportStartL = s.offL + 0.125 * cfg->length;
                    s.supportStartW = s.offW + 0.125 * cfg->width;
                    s.supportEndL = s.offL + 0.875 * cfg->length;
                    s.supportEndW = s.offW + 0.875 * cfg->width;
                    p->StoredSlots()[i++] = s;
                }
        p->supportStartL = 0.125 * cfg->length;
        p->supportStartW = 0.125 * cfg->width;
        p->units = p->slotCount;
        p->volume = p->length * p->width * p->height;
        p->weight = 12.0 * p->slotCount;
        return p;
    }

    // Blocks row by row across the floor, then layer on layer; a seeded few are left out so that
    // some spots stand on gaps. Every block gets its footprint piece; three spots per block.
    void Fill(int32_t n, tBoxInfo& b, double ul, double uw, double uh) {
        bench::Lcg rnd(17);
        // The division is cut down to whole units. A length of 1203 and a width of 235 take 20 x 5
        // boxes of 60 x 40, so 100 to a layer.
        const int32_t alongL = static_cast<int32_t>(c->length / ul);
        const int32_t acrossW = static_cast<int32_t>(c->width / uw);
        const int32_t perLayer = alongL * acrossW;
        int32_t placed = 0;
        // i walks the cells while placed counts the blocks, so skipped cells don't reduce the
        // total of n.
        for (int32_t i = 0; placed < n; ++i) {
            const int32_t layer = i / perLayer;
            const int32_t cell = i % perLayer;
            // Whole division gives the row and the remainder the place across. Box cell 107 is
            // layer 1, cell 7, so it lies at 60, 80, 40.
            const T3DCoord at{(cell / acrossW) * ul, (cell % acrossW) * uw, layer * uh};
            // The floor layer is always complete, and its cells draw no random number because the
            // layer test comes first.
            if (layer > 0 && rnd.Range(0, 9) == 0) continue;
            auto blk = load->blocks.NewBlock(at, ul, uw, uh);
            blk->box = &b;
            blk->config = cfg;
            blk->numdeep = blk->numwide = blk->numhigh = 1;
            blk->weight = 12;
            blk->extraHigh = 99;
            blk->stackid = cfg->stackId;
            load->blocks.Add(std::move(blk));
            ++load->numUnits;
            load->loadedWeight += 12;
            load->loadedVolume += ul * uw * uh;
            // Layers are filled from the bottom up, so the pieces below a block already exist when
            // its own is set up. The config is assigned before that setup.
            tOverlapInfo& p = load->AddFootprintPiece(at, 0, cfg->rollAxis, ul, uw, uh);
            p.config = cfg;
            load->SetupFootprintPiece(p, false, false);
            // Spots lie in front of the block, beside it and on top, each reaching to the
            // container's far sides whatever stands there. Later blocks may cover them: the first
            // box's front spot at 60, 0, 0 is taken by the sixth box, which gives the check
            // occupied spots to refuse.
            for (const T3DCoord& s : {T3DCoord{at.lcoord + ul, at.wcoord, at.hcoord},
                                      T3DCoord{at.lcoord, at.wcoord + uw, at.hcoord},
                                      T3DCoord{at.lcoord, at.wcoord, at.hcoord + uh}})
                spots.emplace_back(s, c->length - s.lcoord, c->width - s.wcoord, c->height - s.hcoord);
            ++placed;
        }
        load->RecomputeUsedExtents();
    }
};

void BM_CheckCandidate(benchmark::State& state) {
    Model m(static_cast<Kind>(state.range(1)), static_cast<int32_t>(state.range(0)));
    std::array<int64_t, 128> counts{};  // reason + 1; 105..108 kept apart
    int64_t accepted = 0;
    int64_t checks = 0;
    t3DSpace cand;
    const auto run = [&] {
        for (const auto& pkg : m.packages) {
            // The size is kept per package because the same package object is tried at every spot
            // and must start each check at its own size.
            const double l = pkg->length;
            const double w = pkg->width;
            for (const tSpotInfo& spot : m.spots) {
                m.load->PositionAtSpot(*pkg, spot, cand);
                bool shifted = false;
                // Cleared for each check, so a code from an earlier spot can't be counted again.
                int32_t reason = 0;
                const bool ok = m.load->CheckCandidate(*pkg, spot, cand, shifted, reason);
                benchmark::DoNotOptimize(ok);
                // A refusal is counted one place above its code, so that -1 lands at index 0 and
                // 105 at 106. The mask keeps the index inside the array.
                if (ok)
                    ++accepted;
                else
                    ++counts[static_cast<std::size_t>((reason + 1) & 127)];
                ++checks;
                pkg->length = l;  // a spread package grows in the check
                pkg->width = w;
            }
        }
    };
    // The first pass grows the scratch lists to their size; the measured passes reuse them.
    run();
    // Drops the first pass from the counts, so the shares cover only the measured checks.
    counts.fill(0);
    accepted = checks = 0;
    bench::MeasureLoop(state, run);
    state.SetItemsProcessed(checks);
    // One iteration runs every package over every spot: 100 blocks give 300 spots and, with 3
    // packages, 900 checks. MeasureLoop's allocation counter is divided by this to give a value
    // per check.
    const double perIteration = static_cast<double>(checks) / static_cast<double>(state.iterations());
    state.counters["allocs/call"] = state.counters["allocs/call"] / perIteration;
    state.counters["ok"] = static_cast<double>(accepted) / static_cast<double>(checks);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        std::string key(1, 'r');
        // Takes the offset of one back off, so index 106 is reported as "r105".
        key += std::to_string(static_cast<int32_t>(i) - 1);
        state.counters[key] = static_cast<double>(counts[i]) / static_cast<double>(checks);
    }
}

void BM_SupportOk(benchmark::State& state) {
    Model m(static_cast<Kind>(state.range(1)), static_cast<int32_t>(state.range(0)));
    int64_t checks = 0;
    int64_t supported = 0;
    const auto run = [&] {
        for (const auto& pkg : m.packages) {
            for (const tSpotInfo& spot : m.spots) {
                // Floor spots are skipped and not counted. With 100 boxes, all on the floor, only
                // the 100 top spots remain, which makes 300 checks for the 3 packages.
                if (spot.crd.hcoord <= 0) continue;
                const bool ok = m.load->SupportOk(*pkg, spot.crd);
                benchmark::DoNotOptimize(ok);
                supported += ok ? 1 : 0;
                ++checks;
            }
        }
    };
    // As in BM_CheckCandidate, an unmeasured pass runs first and its counts are then cleared.
    run();
    checks = supported = 0;
    bench::MeasureLoop(state, run);
    state.SetItemsProcessed(checks);
    const double perIteration = static_cast<double>(checks) / static_cast<double>(state.iterations());
    state.counters["allocs/call"] = state.counters["allocs/call"] / perIteration;
    state.counters["ok"] = static_cast<double>(supported) / static_cast<double>(checks);
}

// Registers nine cases per benchmark. The block count goes first and the kind second, the order in
// which the benchmarks read range(0) and range(1).
void Cases(benchmark::internal::Benchmark* b) {
    for (const int64_t kind : {kBoxes, kPallet, kRolls})
        for (const int64_t n : {100, 200, 300}) b->Args({n, kind});
    b->ArgNames({"blocks", "kind"});
}

}  // namespace

BENCHMARK(BM_CheckCandidate)->Apply(Cases);
BENCHMARK(BM_SupportOk)->Apply(Cases);

BENCHMARK_MAIN();
