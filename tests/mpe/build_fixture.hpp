// Whole builds of the pallet engine's construction: one thread's model with a load over the whole
// container, reset as the search resets it before a build, and what any build must leave (no
// overlap, every raised block carried, totals that are the sums over the blocks, no box type over
// its count). Needs no test framework, so that bench/ can include it as well.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/job_builder.hpp"
#include "foundation/engine_geometry.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_load.hpp"
#include "mpe/overlap_check.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_generation.hpp"

namespace trv::mpe::test {

using trv::test::tJobLine;

struct tSpaceCase {
    const char* name;
    double L, W, H;
    bool pallet;
    bool layers;
    uint8_t boxtype;  // 1: rolls
    std::vector<tJobLine> lines;
};

// The space's container (a pallet or a closed box container; one available, pallet matching code
// 0) appended to the container set with the settings given.
inline TContainerInfo& PutSpaceContainer(TXMLOptInfo& options, TCData& cdata, const tSpaceCase& k,
                                         const TXMLSettings& settings = TXMLSettings(), double maxWeight = 100000) {
    TXMLContainer x;
    x.depth = k.L;
    x.width = k.W;
    x.height = k.H;
    x.typeindex = k.pallet ? 4 : 3;
    x.containertype = k.pallet ? "Pallet" : "Truck";
    x.numavailable = 1;
    x.maxweight = maxWeight;
    x.pmatching.Include(0);
    x.pallet.loadinlayers = k.layers;
    cdata.containers.emplace_back(options);
    TContainerInfo& ci = cdata.containers.back();
    const auto cix = static_cast<int32_t>(cdata.containers.size() - 1);
    ci.PutContainer(cix, x);
    ci.PutContainerSettings(cix, settings);
    return ci;
}

// One thread's model with a pallet-engine load over the first container: a zone load, the one load
// class the search builds on.
struct tMpeThread : trv::test::tThreadModel {
    std::unique_ptr<tBuildLoad> load;
    std::unique_ptr<tOverlapCheck> check;  // attached to the load, as the search attaches one
    std::vector<int32_t> targets;          // every unit of every box type, by box index

    tMpeThread() = default;
    // The space's container and box lines, the model prepared and the load made.
    explicit tMpeThread(const tSpaceCase& k) {
        PutSpaceContainer(options, cdata, k);
        trv::test::PutBoxLines(bd, k.lines, k.boxtype);
        PrepareModel();
        MakeLoad();
    }

    // Once the model is prepared: the load over its first container.
    void MakeLoad() {
        load = std::make_unique<tZoneLoad>(0, c, BuildOptions(), &options, &gap, &cdata, &bd);
        check = std::make_unique<tOverlapCheck>(*load);
        load->SetOverlapCheck(check.get());
        targets.clear();
        for (const auto& b : bd.boxes) targets.push_back(b->remaining);
    }

    tZoneLoad& Zone() { return static_cast<tZoneLoad&>(*load); }

    // An empty load over the whole container with the packages made for the targets. The draw
    // state goes on where it was.
    void Reset() {
        tBuildLoad& L = *load;
        L.ResetLoad();
        L.LoadSpace.SetFromContainer(*c, false);
        L.LoadSpace.matching.Include(0);
        L.TargetCount = targets;
        L.Remaining = targets;
        L.ZoneFlag = 1;
        // The zone's counters belong to the search, which clears them before each build.
        L.ZoneVolume = L.ZoneWeight = 0;
        int32_t pairBonus = 0;
        CreatePackages(bd, targets, *c, L.LoadSpace, false, false, false, pairBonus);
    }
};

inline bool BoxesApart(const T3DBaseSpace& a, const T3DBaseSpace& b) {
    return TolLessEqual(a.front(), b.back()) || TolLessEqual(b.front(), a.back()) || TolLessEqual(a.right(), b.left()) ||
           TolLessEqual(b.right(), a.left()) || TolLessEqual(a.top(), b.bottom()) || TolLessEqual(b.top(), a.bottom());
}

// Rolls of one axis nest: their bounding boxes may overlap while the rolls stay apart. Units are
// compared one by one, rolls of a common axis by their circles.
inline bool Apart(const tBlockInfo& a, const tBlockInfo& b) {
    if (BoxesApart(a, b)) return true;
    const uint8_t axis = a.config->rollAxis;
    if (axis == kNotRound || b.config->rollAxis != axis) return false;
    auto unit = [](const tBlockInfo& k, int32_t i, int32_t j, int32_t h) {
        const tConfigInfo& c = *k.config;
        return t3DSpace(c.length, c.width, c.height,
                        T3DCoord{k.crd.lcoord + i * c.length, k.crd.wcoord + j * c.width, k.crd.hcoord + h * c.height});
    };
    auto centre = [axis](const t3DSpace& u, int32_t n) {
        const double m[3] = {(u.back() + u.front()) / 2, (u.left() + u.right()) / 2, (u.bottom() + u.top()) / 2};
        int32_t k = 0;
        for (int32_t d = 0; d < 3; ++d)
            if (d != axis && k++ == n) return m[d];
        return 0.0;
    };
    const double dia = axis == 0 ? a.config->width : a.config->length;
    for (int32_t i = 0; i < a.numl; ++i)
        for (int32_t j = 0; j < a.numw; ++j)
            for (int32_t h = 0; h < a.numh; ++h)
                for (int32_t x = 0; x < b.numl; ++x)
                    for (int32_t y = 0; y < b.numw; ++y)
                        for (int32_t z = 0; z < b.numh; ++z) {
                            const t3DSpace u = unit(a, i, j, h), v = unit(b, x, y, z);
                            if (BoxesApart(u, v)) continue;
                            const double d0 = centre(u, 0) - centre(v, 0), d1 = centre(u, 1) - centre(v, 1);
                            if (d0 * d0 + d1 * d1 < dia * dia - 1e-3) return false;
                        }
    return true;
}

// A block above the floor has a block whose top meets its bottom under its footprint.
inline bool Carried(const tBaseLoad& L, const tBlockInfo& b) {
    if (TolLessEqual(b.bottom(), L.container->crd.hcoord)) return true;
    for (const auto& o : L.blocks) {
        if (o.get() == &b || !TolEqual(o->top(), b.bottom())) continue;
        if (TolLess(o->back(), b.front()) && TolLess(b.back(), o->front()) && TolLess(o->left(), b.right()) &&
            TolLess(b.left(), o->right()))
            return true;
    }
    return false;
}

// What is wrong with a load built for targets (empty when nothing): a block outside the container,
// two blocks overlapping, a raised block that nothing carries, totals other than the sums over the
// blocks, a box type placed beyond its target, and (when remaining is given) remaining and placed
// units that do not add up to the targets.
inline std::vector<std::string> LoadFaults(const tBaseLoad& L, const std::vector<int32_t>& targets,
                                           const std::vector<int32_t>* remaining) {
    std::vector<std::string> faults;
    const TContainerInfo& C = *L.container;
    int32_t boxes = 0;
    double weight = 0, volume = 0;
    std::vector<int32_t> placed(targets.size(), 0);
    for (int32_t i = 0; i < L.blocks.Count(); ++i) {
        const tBlockInfo& b = *L.blocks[i];
        const std::string at = "block " + std::to_string(i) + ": ";
        if (b.box == nullptr || b.config == nullptr) {
            faults.push_back(at + "no box type or configuration");
            continue;
        }
        if (!(TolGreaterEqual(b.back(), C.back()) && TolLessEqual(b.front(), C.front()) &&
              TolGreaterEqual(b.left(), C.left()) && TolLessEqual(b.right(), C.right()) &&
              TolGreaterEqual(b.bottom(), C.bottom()) && TolLessEqual(b.top(), C.top())))
            faults.push_back(at + "outside the container");
        for (int32_t j = i + 1; j < L.blocks.Count(); ++j)
            if (L.blocks[j]->config != nullptr && !Apart(b, *L.blocks[j]))
                faults.push_back(at + "overlaps block " + std::to_string(j));
        if (!Carried(L, b)) faults.push_back(at + "floats");
        boxes += b.NumBoxes();
        weight += b.weight;
        volume += b.NumUnits() * b.config->volume;
        const auto k = static_cast<std::size_t>(b.box->index);
        if (k < placed.size()) placed[k] += b.NumUnits();
        else faults.push_back(at + "box index outside the targets");
    }
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * (1 + std::abs(b)); };
    if (L.numboxes != boxes) faults.push_back("box count " + std::to_string(L.numboxes) + ", blocks hold " + std::to_string(boxes));
    if (!near(L.weight, weight)) faults.push_back("weight " + std::to_string(L.weight) + ", blocks weigh " + std::to_string(weight));
    if (!near(L.volume, volume)) faults.push_back("volume " + std::to_string(L.volume) + ", blocks fill " + std::to_string(volume));
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const std::string box = "box " + std::to_string(k) + ": ";
        if (placed[k] > targets[k]) faults.push_back(box + std::to_string(placed[k]) + " placed over its count " + std::to_string(targets[k]));
        if (remaining != nullptr && (*remaining)[k] + placed[k] != targets[k])
            faults.push_back(box + "remaining and placed do not add up to the target");
    }
    return faults;
}

inline std::vector<std::string> LoadFaults(const tMpeThread& m) { return LoadFaults(*m.load, m.targets, &m.load->Remaining); }

// A block as the repetition compares it: corner, size, box type and units, bit for bit.
struct tBlockKey {
    double l, w, h, L, W, H;
    int32_t box, units;
    bool operator==(const tBlockKey&) const = default;
};

inline std::vector<tBlockKey> Keys(const tBaseLoad& L) {
    std::vector<tBlockKey> keys;
    for (const auto& b : L.blocks)
        keys.push_back({b->crd.lcoord, b->crd.wcoord, b->crd.hcoord, b->length, b->width, b->height,
                        b->box != nullptr ? b->box->index : -1, b->NumUnits()});
    return keys;
}

}  // namespace trv::mpe::test
