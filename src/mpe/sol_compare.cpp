// Candidate comparison of the pallet engine's per-container search: the ordered tests that decide
// whether the iteration's candidate replaces the best load of the height pass, and the pool of
// stored start points that later iterations and zones restart from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/later_carriers.hpp"
#include "engine/start_pool.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "engine/space_fill_rule.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

namespace {

bool Restricted(const tBlockInfo* b) noexcept { return b != nullptr && b->box != nullptr && b->box->cannotStandOnAll; }

int32_t StackCodeOf(const tBlockInfo& b) noexcept { return b.config != nullptr ? b.config->stackCode : 0; }

// Units of the load's blocks in the zone whose box type cannot stand on every other one.
int32_t RestrictedUnits(const tZoneLoad& x, int32_t zone) noexcept {
    int32_t r = 0;
    for (const auto& b : x.blocks)
        if (b->zoneix == zone && Restricted(b.get())) r += b->NumUnits();
    return r;
}

// Whether a layer whose last block is `base` and whose top covers `topArea` may carry a unit of
// the goods of block `goods`: their codes let it stand there, and the top holds its support share.
bool LayerCarries(const tBData& bd, const TContainerInfo& K, const tBlockInfo& base, double topArea,
                  const tBlockInfo& goods) noexcept {
    if (!bd.CanStackOn(StackCodeOf(goods), StackCodeOf(base), 1, 1)) return false;
    if (goods.box == nullptr) return true;
    for (const auto& k : goods.box->configs)
        if (!TolGreater(k->SupportFactor(K) * k->length * k->width, topArea)) return true;
    return goods.box->configs.empty();
}

// Whether a unit of box type x may stand on a unit of configuration c by the stacking codes (any
// of x's configurations).
bool MayStandOn(const tBData& bd, const tBoxInfo& x, const tConfigInfo* c) noexcept {
    if (c == nullptr) return true;
    for (const auto& k : x.configs)
        if (bd.CanStackOn(k->stackCode, c->stackCode, 1, 1)) return true;
    return false;
}

// The largest top area at any one height of the load's blocks whose configuration `on(config)`
// lets the goods stand on.
template <class TOn>
double LargestTop(const tZoneLoad& x, TOn on) {
    double top = 0;
    for (const auto& b : x.blocks) {
        if (!on(b->config)) continue;
        double at = 0;
        for (const auto& o : x.blocks)
            if (TolEqual(o->top(), b->top()) && on(o->config)) at += o->length * o->width;
        top = std::max(top, at);
    }
    return top;
}

// Units still to place on the pallet that can never find a place on it: too large for the floor
// its blocks leave free, and more than the tops at any one height that their codes let them stand
// on, with every such unit still to place added, carry by the unit's support share (bottom-only
// units: the tops of their own stack, the only units a raised one stands on). Both bounds
// only overestimate the room, so a unit counted here is surely left off. Pallets with an overhang
// allowance, and loads without blocks, count none.
int32_t StrandedUnits(const tZoneLoad& x, const tBData& bd, const TContainerInfo& K) noexcept {
    if (x.blocks.IsEmpty() || TolGreater(K.pallet.maxlengthoverhang, 0) || TolGreater(K.pallet.maxwidthoverhang, 0))
        return 0;
    const auto leastArea = [](const tBoxInfo& box) {
        double a = kUnlimitedValue;
        for (const auto& c : box.configs) a = std::min(a, c->length * c->width);
        return a;
    };
    double freeFloor = K.length * K.width;
    for (const auto& b : x.blocks)
        if (x.IsFloorLevel(b->bottom())) freeFloor -= b->length * b->width;
    int32_t stranded = 0;
    for (const auto& box : bd.boxes) {
        const int32_t n = x.RemainingOf(*box);
        if (n <= 0 || box->configs.empty()) continue;
        double carried = kUnlimitedValue;
        for (const auto& c : box->configs) carried = std::min(carried, c->SupportFactor(K) * c->length * c->width);
        if (!TolGreater(leastArea(*box), freeFloor)) continue;
        if (!box->bottomOnly) {
            // Units of other types it may stand on could still make a top of their own area.
            double later = 0;
            for (const auto& other : bd.boxes) {
                const int32_t m = other.get() == box.get() ? 0 : x.RemainingOf(*other);
                if (m <= 0) continue;
                for (const auto& k : other->configs) {
                    if (!MayStandOn(bd, *box, k.get())) continue;
                    later += m * leastArea(*other);
                    break;
                }
            }
            const double top = LargestTop(x, [&](const tConfigInfo* c) { return MayStandOn(bd, *box, c); });
            if (!TolGreater(carried, top + later)) continue;
        } else {
            // Raised, a bottom-only unit stands on units of its own stack only.
            const auto ownStack = [&box](const tConfigInfo* c) {
                if (c == nullptr) return false;
                for (const auto& k : box->configs)
                    if (k->stackId == c->stackId) return true;
                return false;
            };
            if (!TolGreater(carried, LargestTop(x, ownStack))) continue;
        }
        stranded += n;
    }
    return stranded;
}

// The last block of the zone, else the first block of the load.
const tBlockInfo* LastZoneBlock(const tZoneLoad& x, int32_t zone) noexcept {
    for (int32_t i = x.blocks.Count() - 1; i >= 0; --i)
        if (x.blocks[i]->zoneix == zone) return x.blocks[i];
    return x.blocks.IsEmpty() ? nullptr : x.blocks[0];
}

// The load space leaves part of the container out.
bool IsPartial(const tSpaceData& s, const TContainerInfo& c) noexcept {
    return !TolEqual(s.length, c.length) || !TolEqual(s.width, c.width) || !TolEqual(s.height, c.height);
}

// |(L - used length) - (W - used width)| of the zone: how far its footprint is from the pallet's shape.
double PalletFitGap(const tZoneLoad& x, const TContainerInfo& c) noexcept {
    return std::fabs((c.length - x.UsedLength) - (c.width - x.UsedWidth));
}

bool QUnder(double q) noexcept { return !TolGreater(q, 1.0); }

}  // namespace

struct tSol::tCompareMeasures {
    int32_t U = 0;   // units of the candidate
    int32_t RC = 0;  // stack-restricted units of the zone, candidate and best
    int32_t RB = 0;
    double fillC = 0;
    double fillB = 0;
    bool partial = false;
    int32_t mergedC = -1;  // MergedBlockCount of the candidate, once asked
};

int32_t tSol::CompareCountOf(const tZoneLoad& load) noexcept {
    constexpr uint64_t kIntMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (load.container == nullptr) return 0;
    uint32_t sum = 0;
    for (const auto& b : load.blocks) {
        const double len = b->config != nullptr ? b->config->length : b->length;
        const double gu = GridUnits(*load.container, len);
        const uint64_t g = gu <= 0 ? 0 : gu >= static_cast<double>(kIntMax) ? kIntMax : static_cast<uint64_t>(gu);
        const auto n = static_cast<uint64_t>(std::max(b->NumUnits(), 0));
        const uint64_t p = n * g;  // below 2^62
        // units x g x g where it stays an integer, else units x g.
        const uint64_t add = g != 0 && p <= kIntMax / g ? p * g : p;
        sum += static_cast<uint32_t>(add);
    }
    return static_cast<int32_t>(sum);
}

bool tSol::NotInPool(const tZoneLoad& load) const noexcept {
    for (const auto& e : Pool)
        if (e->CompareCount == load.CompareCount) return false;
    return true;
}

int64_t tSol::MergeDeadline(int64_t nowMs) const noexcept {
    int64_t deadline = TStopPoll::kNoDeadline;
    const int64_t own = StartTick + TimeLimit();
    if (own > nowMs) deadline = own;
    // The run is over one millisecond past its limit, as WithinTimeLimit reads it (a limit of 0 at
    // once: the merges then run whole, as past any limit).
    int64_t runEnd = 0;
    if (Options != nullptr && Options->WithinTimeLimitAt(nowMs) &&
        !__builtin_add_overflow(Options->starttick, Options->maxoverallruntime, &runEnd) &&
        runEnd < TStopPoll::kNoDeadline - 1 && runEnd + 1 > nowMs)
        deadline = std::min(deadline, runEnd + 1);
    return deadline;
}

int32_t tSol::MergedBlockCount(const tZoneLoad& load) {
    if (MergeScratch == nullptr) MergeScratch = NewZoneLoad();
    load.CopyTo(*MergeScratch, false);
    // The count only weighs candidates: a stop ends the merges early (every merge whole), so an
    // interrupt or the end of the search's time is never held up here.
    mergeStop.Arm(Progress != nullptr ? &Progress->quitting : nullptr, MergeDeadline(NowMs()), kMergeClockEvery);
    MergeScratch->stopPoll = &mergeStop;
    MergeScratch->MergeBlocks(true, false);
    MergeScratch->stopPoll = nullptr;
    return MergeScratch->blocks.Count();
}

void tSol::StoreInPool(bool clearPool) {
    // Entries the pool lets go serve the next stores.
    if (clearPool && !keepPool_)
        while (!Pool.IsEmpty()) KeepSpareLoad(Pool.DeleteButKeep(Pool.Count() - 1));
    if (Options->IsSingleLCMode() && !RunHasFeature(*Options, ftrMarnovi)) {
        while (Pool.Count() >= kStartPoolLimitSingleLC) KeepSpareLoad(Pool.DeleteButKeep(0));
    } else {
        while (Pool.Count() >= kStartPoolLimit) {
            int32_t k = 0;
            for (int32_t i = 1; i < Pool.Count(); ++i)
                if (Pool[i]->effvolume < Pool[k]->effvolume) k = i;
            KeepSpareLoad(Pool.DeleteButKeep(k));
        }
    }
    std::unique_ptr<tZoneLoad> z = TakeSpareLoad();
    z->ResetLoad();
    Candidate->CopyTo(*z, false);
    Pool.Add(std::move(z));
}

void tSol::KeepSpareLoad(std::unique_ptr<tZoneLoad> load) {
    if (load == nullptr || spareLoads_.size() >= static_cast<std::size_t>(kStartPoolLimit)) return;
    // Grows to the pool's size once.
    spareLoads_.reserve(static_cast<std::size_t>(kStartPoolLimit));
    spareLoads_.push_back(std::move(load));
}

std::unique_ptr<tZoneLoad> tSol::TakeSpareLoad() {
    const std::size_t boxes = BData != nullptr ? BData->boxes.size() : 0;
    while (!spareLoads_.empty()) {
        std::unique_ptr<tZoneLoad> z = std::move(spareLoads_.back());
        spareLoads_.pop_back();
        // One made on another model, or before the box types changed, is of no use.
        if (z->bdat != BData.get() || z->gdat != GData.get() || z->cdat != CData.get() ||
            z->optinfo != Options.get() || z->threadIx != ThreadIndex || z->TargetCount.size() != boxes ||
            z->representative.size() != boxes || z->savedtargets.size() != boxes)
            continue;
        // A pool entry was only copied into, turned, mirrored and had its targets saved: with the
        // settings, options and load space of a new load it stands for one. The copy that follows
        // replaces its blocks, pieces, totals and targets.
        z->buildOptions = BuildOpts;
        z->LoadSpace = tSpaceData{};
        z->LoadSpace.Startup(0, 0, 0, T3DCoord{});
        z->SeqFloor = 0;
        z->CurSeq = 0;
        SetupZoneLoad(*z);
        return z;
    }
    return NewZoneLoad();
}

void tSol::Accept(bool clearPool, std::string_view reason) {
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    if (Options->HasPalletMode(pmSpecialLayers) && Options->ThreadVariant() == 3 && !C.layered)
        LastImprovedIter = Iteration;
    compareTaken_ = true;
    Accepted = true;
    C.CopyTo(B, true);
    BestMergedBlocks = MergedBlockCount(B);
    const double f = C.FillRatio();
    if (f > BestFillRatio) BestFillRatio = f;
    if (BuildOpts.DebugTrace) {
        const std::string r(reason);
        if (reason == "force replacement")
            Logf(false, "%s - %d - ##%d## %d loaded", r.c_str(), Iteration, IterationsInContainer, C.numboxes);
        else
            Logf(false, "%s - it %d - ##%d##", r.c_str(), Iteration, IterationsInContainer);
        if (Container != nullptr && IsPartial(C.LoadSpace, *Container))
            Logf(false, "fill: %.2f", 100 * B.FillRatio());
        else
            Logf(false, "loaded - %d", B.numboxes);
        if (C.forcedrestart && Container != nullptr && Container->HasZones()) Log("=== no zones ===");
    }
    LastAcceptIter = Iteration;
    StoreInPool(clearPool);
}

int32_t tSol::CandidateMergedBlocks(tCompareMeasures& m) {
    if (m.mergedC < 0) m.mergedC = MergedBlockCount(*Candidate);
    return m.mergedC;
}

// The candidate was copied into the best by a tie chain or the mixed-fill rule: booked and kept as
// a start point.
bool tSol::BookTake() {
    LastAcceptIter = Iteration;
    StoreInPool(true);
    compareTaken_ = true;
    return true;
}

bool tSol::TakeWith(bool clearPool, const char* label, tCompareMeasures& m) {
    if (!BuildOpts.DebugTrace) {
        Accept(clearPool, label);
        return true;
    }
    const tZoneLoad& C = *Candidate;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s # %d %d - %.2f - %.2f - %.2f", label, C.numboxes, m.U,
                  C.UsedExtentAlongGrowth(), m.fillC, m.fillB);
    Accept(clearPool, buf);
    return true;
}

int32_t tSol::LaterShortfall(const tZoneLoad& load) const noexcept {
    if (BData == nullptr) return 0;
    const auto left = [&load](const tBoxInfo& b) {
        const auto ix = static_cast<std::size_t>(b.index);
        const int32_t target = b.index >= 0 && ix < load.TargetCount.size() ? load.TargetCount[ix] : 0;
        const int32_t placed = target - load.RemainingOf(b);
        return b.remaining - std::max(placed, 0);
    };
    return LaterShortfallOnPallet(Container, ContainersAvailable, load.volume, BData->boxes, left);
}

bool tSol::CompareCandidate() {
    compareTaken_ = false;
    keepPool_ = false;
    if (Candidate == nullptr || Best == nullptr || Container == nullptr) return false;
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;
    const bool pruvel = RunHasFeature(O, ftrPruvel);

    // Preparation.
    C.targetssaved = C.LoadSpace.compacting;
    if (C.numboxes == 0 || !C.GroupsComplete()) return false;
    if (B.effvolume > 0 && C.NoPlacementYet != 0) return false;
    C.RecomputeUsedExtents();
    C.CompareCount = CompareCountOf(C);
    C.CurLayer.FreeTopArea = 0;
    tCompareMeasures m;
    bool topLayerSeen = false;
    for (const auto& b : C.blocks) {
        if (b->layerix == C.LayerNo) {
            C.CurLayer.FreeTopArea += b->SpreadFootprintArea(K.settings.unitlengthmargin, K.settings.unitwidthmargin);
            topLayerSeen = true;
        }
        m.U += b->NumUnits();
        if (b->zoneix == ZoneIndex && Restricted(b.get())) m.RC += b->NumUnits();
    }
    // Under limiting supported weights the layer copies merge in height into the layer they copy,
    // keeping its number: the top layer is then the tops of those stacks. Counted as no area, a
    // copied layer never beat the first candidate of its zone.
    if (!topLayerSeen && C.LayerNo > 0) {
        for (const auto& b : C.blocks)
            if (b->layerix < C.LayerNo && b->UnitsAlong(kAxisHeight) > 1 && TolEqual(b->top(), C.usedheight))
                C.CurLayer.FreeTopArea +=
                    b->SpreadFootprintArea(K.settings.unitlengthmargin, K.settings.unitwidthmargin);
    }
    if (!O.HasPalletMode(pmSpecialLayers) && !pruvel && !C.FillTargetReached()) return false;
    m.RB = RestrictedUnits(B, ZoneIndex);
    if (pruvel) m.RC = m.RB = 1;
    C.AcceptCount = 0;
    if (K.settings.keepitemsinonecontainer || pruvel) {
        for (const auto& box : BData->boxes) box->visited = false;
        for (const auto& b : C.blocks) {
            tBoxInfo* box = b->box;
            if (box == nullptr || box->visited) continue;
            box->visited = true;
            const auto ix = static_cast<std::size_t>(box->index);
            const int32_t target = ix < C.TargetCount.size() ? C.TargetCount[ix] : 0;
            const int32_t left = C.RemainingOf(*box);
            if (box->MaxFitInContainer(K, target, O.configsequenceisstrict) > target - left) ++C.AcceptCount;
        }
    }
    if (O.boxseqiscontainerseq) {
        C.allloaded = true;
        for (const auto& b : BData->boxes)
            if (b->sequence == K.sequence && C.RemainingOf(*b) > 0) C.allloaded = false;
    } else if (O.containerselectionrule == 4) {
        C.allloaded = true;
        for (const auto& b : BData->boxes)
            if (SetsIntersect(b->matching, K.matching) && C.RemainingOf(*b) > 0) C.allloaded = false;
    } else {
        C.allloaded = C.numboxes == BData->totalUnits;
    }
    C.AllBoxesIn = C.numboxes == BData->loadTargetValue ? 1 : 0;
    m.fillC = C.FillRatio();
    m.fillB = B.FillRatio();
    m.partial = IsPartial(C.LoadSpace, K);

    // 1: the first candidate of a zone.
    if (ForceNext) {
        ForceNext = false;
        BestFillRatio = m.fillC;
        Accept(true, "force replacement");
        return true;
    }
    // 2: flexible containers: more boxes, else the smaller flexible volume.
    if (K.flexiDims.flexibledims) {
        if (C.numboxes > B.numboxes || (C.numboxes == B.numboxes && C.FlexVolume() < B.FlexVolume()))
            Accept(true, "flex - better");
        return compareTaken_;
    }
    // 3: HZV layers: the smaller stack count of the last block.
    if (RunHasFeature(O, ftrHZV) && K.pallet.loadinlayers && !B.blocks.IsEmpty()) {
        const int32_t pc = C.blocks.Last()->partgroup;
        const int32_t pb = B.blocks.Last()->partgroup;
        if (pc > 0 && pb > 0) {
            if (pb > pc) {
                Accept(true, "stack cnt better");
                return true;
            }
            if (pb < pc) return false;
        }
    }
    // 4: pallets that others of their type follow. Of two loads about as full, the one whose goods
    // left the later pallets can carry goes first: judged by its own fill, a pallet took the
    // carriers (or left more weak goods than the later pallets have columns for), and those goods
    // were left off.
    if (const int32_t shortB = LaterShortfall(B), shortC = LaterShortfall(C); shortB != shortC) {
        const int32_t r = LaterPalletRank(C.numboxes, C.volume, shortC, B.numboxes, B.volume, shortB);
        if (r > 0) {
            Accept(true, "leaves the later pallets their goods");
            return true;
        }
        if (r < 0) return compareTaken_;
    }
    // 4: layer zones. On the last pallet left, a layer that leaves goods no place loses to one that
    // carries them and leaves nothing without a place: taken first for its volume, a layer of a
    // few cartons left the slab that could carry them off the pallet. Where other pallets follow,
    // they take such goods.
    if (C.LoadSpace.layerLoading && K.isPallet && ContainersAvailable <= 1) {
        const tBlockInfo* c = LastZoneBlock(C, ZoneIndex);
        const tBlockInfo* b = LastZoneBlock(B, ZoneIndex);
        if (c != nullptr && b != nullptr) {
            if (LayerCarries(*BData, K, *c, C.CurLayer.FreeTopArea, *b) && StrandedUnits(B, *BData, K) > 0 &&
                StrandedUnits(C, *BData, K) == 0) {
                Accept(true, "leaves no goods without a place");
                return true;
            }
            if (LayerCarries(*BData, K, *b, B.CurLayer.FreeTopArea, *c) && StrandedUnits(C, *BData, K) > 0 &&
                StrandedUnits(B, *BData, K) == 0)
                return compareTaken_;
        }
    }
    if (C.LoadSpace.layerLoading) {
        bool decided = false;
        const bool r = CompareLayerStacking(m, decided);
        if (decided) return r;
        // The later tests read the best as it now stands.
        if (compareTaken_) RefreshBest(m);
    }
    // 5: dispatch.
    if (m.partial && !C.singleboxlayers) {
        const auto vol = [](const tSpaceData& s) { return s.length * s.width * s.height; };
        if (FillOnlyFromSmallerSpace({C.numboxes, C.volume, vol(C.LoadSpace)}, {B.numboxes, B.volume, vol(B.LoadSpace)}))
            return compareTaken_;
        return C.LoadSpace.layerLoading ? ComparePartialLayer(m) : ComparePartialZone(m);
    }
    return CompareWhole(m);
}

void tSol::RefreshBest(tCompareMeasures& m) {
    const bool pruvel = RunHasFeature(*Options, ftrPruvel);
    m.RB = pruvel ? 1 : RestrictedUnits(*Best, ZoneIndex);
    m.fillB = Best->FillRatio();
}

bool tSol::CompareLayerStacking(tCompareMeasures& m, bool& decided) {
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;
    decided = true;
    if (RunHasFeature(O, ftrPruvel) && C.LayerAreaReached() && (B.LayerAreaReached() || B.CurLayer.Units == 0)) {
        if (B.AcceptCount > C.AcceptCount)
            Accept(true, "lower split count");
        else if (B.AcceptCount < C.AcceptCount)
            return compareTaken_;
        if (C.CurLayer.MaxUnitFootprint > B.CurLayer.MaxUnitFootprint)
            Accept(true, "larger largest box");
        else if (C.CurLayer.MaxUnitFootprint < B.CurLayer.MaxUnitFootprint)
            return compareTaken_;
    }
    if (!C.LayerAreaReached()) return compareTaken_;
    if (B.CurLayer.Units == 0) {
        Accept(true, "first layer");
        return true;
    }
    if (!C.blocks.IsEmpty() && C.blocks[0]->box != nullptr) {
        const tBoxInfo& b0 = *C.blocks[0]->box;
        if (HasMaxPerContainer(*BData, b0) && b0.quantity >= b0.maxNumPerContainer &&
            B.numboxes == b0.maxNumPerContainer && C.numboxes < B.numboxes)
            return compareTaken_;
    }
    if (!C.singleboxlayers && !O.HasPalletMode(pmSpecialLayers) && !C.blocks.IsEmpty() &&
        C.blocks.Last()->bottom() < K.origHeight / 2) {
        const tBlockInfo* c = LastZoneBlock(C, ZoneIndex);
        const tBlockInfo* b = LastZoneBlock(B, ZoneIndex);
        const bool rc = Restricted(c);
        const bool rb = Restricted(b);
        if (rc && !rb) {
            if (BuildOpts.DebugTrace) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "better stack restr - %d %d - %.2f", C.numboxes, m.U,
                              C.UsedExtentAlongGrowth());
                Accept(true, buf);
            } else {
                Accept(true, "better stack restr");
            }
        } else if (rc && rb) {
            // The layer that carries the other's goods, by their codes and on its top area, where
            // the other cannot carry its own, is the better base: taken the other way round, goods
            // that may stand only on it lose their place.
            const bool r1 = LayerCarries(*BData, K, *c, C.CurLayer.FreeTopArea, *b);
            const bool r2 = LayerCarries(*BData, K, *b, B.CurLayer.FreeTopArea, *c);
            bool wins = r1 && !r2;
            if (!wins && r1 == r2) {
                if (RunHasFeature(O, ftrDRoK) && !WithinFraction(C.CurLayer.Weight, B.CurLayer.Weight, 0.1))
                    wins = TolGreater(C.CurLayer.Weight, B.CurLayer.Weight);
                else
                    wins = TolGreater(C.CurLayer.FreeTopArea, B.CurLayer.FreeTopArea);
            }
            if (!wins) return compareTaken_;
            if (BuildOpts.DebugTrace) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "better stacking - %d %d - %.2f", C.numboxes, m.U,
                              C.UsedExtentAlongGrowth());
                Accept(true, buf);
            } else {
                Accept(true, "better stacking");
            }
        } else if (rb) {
            return compareTaken_;
        }
    }
    // A layer of the best's goods that covers clearly more floor, yet carries fewer units with its
    // copies than the best's thinner layer does with its own, is kept as a start point of its own:
    // the thinner layer's copies can take the whole height and leave goods over that the fuller
    // layer leaves room for above it (7 cartons 60 x 40 x 50 on a pallet 100 high: 3 turned twice
    // carry 6; 4 and 3 on them carry all). The best stays; the later zones build on both. Layers of
    // a single product too: where the goods below limit the weight, three thinner layers can hold
    // more than two fuller ones, and only a part layer on the fuller ones holds all.
    const bool sameSingleBox = !O.HasPalletMode(pmSpecialLayers) && C.CurLayer.SingleBox != 0 &&
                               B.CurLayer.SingleBox != 0 && C.CurLayer.Box != nullptr &&
                               C.CurLayer.Box == B.CurLayer.Box;
    if (!compareTaken_ && sameSingleBox && TolGreater(C.CurLayer.FreeTopArea, 1.03 * B.CurLayer.FreeTopArea) &&
        C.numboxes < B.numboxes && NotInPool(C)) {
        Logf(false, "fuller layer - extra start - %d", IterationsInContainer);
        StoreInPool(false);
        return compareTaken_;
    }
    // The same met the other way round: a thinner layer that carries more replaces the fuller best,
    // which stays in the pool (a take would clear it) and the later zones build on both.
    if (!compareTaken_ && sameSingleBox && TolGreater(B.CurLayer.FreeTopArea, 1.03 * C.CurLayer.FreeTopArea) &&
        C.numboxes > B.numboxes)
        keepPool_ = true;
    decided = false;
    return false;
}

bool tSol::ComparePartialLayer(tCompareMeasures& m) {
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    if (RunHasFeature(*Options, ftrDRoK)) {
        const double rc = C.LayerWeightRatio();
        const double rb = B.LayerWeightRatio();
        if (rc > 1.2 * rb)
            TakeWith(true, "heavier layer", m);
        else if (1.2 * rc < rb)
            return compareTaken_;
        if (B.CurLayer.SingleBox == 0 && C.CurLayer.SingleBox != 0)
            TakeWith(true, "single product", m);
        else if (B.CurLayer.SingleBox != 0 && C.CurLayer.SingleBox == 0)
            return compareTaken_;
        if (compareTaken_) RefreshBest(m);
    }
    if (m.fillC > m.fillB + 0.05) return TakeWith(true, "better+ fill", m);
    if (BestFillRatio - 0.05 > m.fillC || C.AllBoxesIn != B.AllBoxesIn) return compareTaken_;
    const bool sameR = m.RC == m.RB;
    if (TolGreater(m.fillC, m.fillB) && sameR) return TakeWith(true, "more fill", m);
    const bool sameFill = TolEqual(m.fillC, m.fillB);
    if (sameFill && sameR && TolGreater(C.UsedExtentAlongGrowth(), B.UsedExtentAlongGrowth()))
        return TakeWith(true, "same fill/nsr - more in flex", m);
    if (m.fillC >= m.fillB - 0.05 && m.RC > m.RB) return TakeWith(true, "same fill - more restricted", m);
    if (!(sameFill && sameR)) return compareTaken_;
    if (C.cornerpattern != B.cornerpattern) {
        if (C.cornerpattern == 1 || B.cornerpattern != 1) return compareTaken_;
        return TakeWith(true, "better corners", m);
    }
    if (!TolEqual(std::fabs(C.UsedLength - C.UsedWidth), std::fabs(B.UsedLength - B.UsedWidth))) return compareTaken_;
    const double gc = PalletFitGap(C, K);
    const double gb = PalletFitGap(B, K);
    if (gb > gc) return TakeWith(true, "better pallet fit", m);
    if (K.pallet.fliplayers && TolEqual(gb, gc) && C.blocks.Count() > B.blocks.Count())
        return TakeWith(true, "more blocks", m);
    return compareTaken_;
}

bool tSol::ComparePartialZone(tCompareMeasures& m) {
    const tZoneLoad& C = *Candidate;
    const tZoneLoad& B = *Best;
    // Compaction packs the best's goods lower; a denser load that carries less (a weight-bound
    // pallet leaves a heavy unit off for light ones) is no better, whatever its fill.
    if (C.LoadSpace.compacting && TolLess(C.volume, B.volume)) return compareTaken_;
    if (TolGreater(m.fillC, m.fillB + 0.05)) return TakeWith(true, "better+ fill", m);
    // In a truck zone more fill that loads every unit beats a best that does not: a zone with little
    // in it never gains the 0.05, and its search kept the units it had started without.
    if (!Container->isPallet && C.AllBoxesIn != 0 && B.AllBoxesIn == 0 && TolGreater(m.fillC, m.fillB))
        return TakeWith(true, "better fill, all in", m);
    if (C.AllBoxesIn != B.AllBoxesIn || TolGreater(BestFillRatio - 0.05, m.fillC)) return compareTaken_;
    // A candidate with more restricted units is a start point of its own: the pool stays.
    if (m.fillC >= m.fillB - 0.05 && m.RC > m.RB) return TakeWith(false, "better 4 stack", m);
    if (m.RC != m.RB) return compareTaken_;
    if (m.fillC > m.fillB) return TakeWith(true, "better fill", m);
    return compareTaken_;
}

bool tSol::CompareWhole(tCompareMeasures& m) {
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;
    const tGData& G = *GData;
    if (TolGreater(B.value, 0)) {
        const bool c = K.WithinValueMax(C.value);
        const bool b = K.WithinValueMax(B.value);
        if (c && !b)
            Accept(true, "below value max");
        else if (!c && b)
            return compareTaken_;
    }
    if (TolGreater(B.qvalue, 0)) {
        if (QUnder(C.qvalue) && !QUnder(B.qvalue))
            Accept(true, "below Qvalue max");
        else if (!QUnder(C.qvalue) && QUnder(B.qvalue))
            return compareTaken_;
    }
    if (LastZone) {
        if (!RunHasFeature(O, ftrKettrival) && !O.HasPalletMode(pmSpecialLayers)) {
            const bool c = C.MinimumsReached();
            const bool b = B.MinimumsReached();
            if (c && !b)
                Accept(true, "min fill reached");
            else if (!c && b)
                return compareTaken_;
        }
        if (TolGreater(B.effvolume, 0)) {
            const double v = K.minVolumeToLoad;
            if (TolGreaterEqual(C.effvolume, v) && B.effvolume < v)
                Accept(true, "over min volume");
            else if (C.effvolume < v && TolGreaterEqual(B.effvolume, v))
                return compareTaken_;
        }
        if (TolGreater(B.weight, 0)) {
            const double w = K.minWeightToLoad;
            if (TolGreaterEqual(C.weight, w) && B.weight < w)
                Accept(true, "over min weight");
            else if (C.weight < w && TolGreaterEqual(B.weight, w))
                return compareTaken_;
        }
        if (!C.LoadSpace.compacting && K.settings.keepitemsinonecontainer) {
            if (B.AcceptCount > C.AcceptCount)
                Accept(true, "less splits");
            else if (B.AcceptCount < C.AcceptCount)
                return compareTaken_;
        }
    }
    const double w = DrawWeight;
    const double mfrC = C.MixedFillEffectiveRequired(w);
    const double mfrB = B.MixedFillEffectiveRequired(w);
    // An extra start point: as good as the best, yet another arrangement.
    if (!LastZone && C.AllBoxesIn == 0 && !m.partial && !C.LoadSpace.compacting && !K.separatorZones &&
        Pool.Count() < kStartPoolLimit && TolEqual(C.PlacedEffVolume, B.PlacedEffVolume) &&
        TolEqual(C.effvolume, B.effvolume) && G.WithinHalfGap(mfrC, mfrB) &&
        G.WithinHalfGap(C.MixedFillEffective(w), B.MixedFillEffective(w)) &&
        (K.WithinValueMax(BData->totalCost) || TolEqual(C.value, B.value)) &&
        (QUnder(BData->totalValue) || TolEqual(C.qvalue, B.qvalue)) && NotInPool(C)) {
        Logf(false, "extra sol - %d", IterationsInContainer);
        StoreInPool(false);
        return compareTaken_;
    }
    if (O.optimizeonvalue || O.selectloadonvalue) {
        if (C.value > B.value)
            Accept(true, "more value");
        else if (C.value < B.value)
            return compareTaken_;
    }
    if (C.AllBoxesIn != 0 && B.AllBoxesIn != 0 && G.WithinHalfGap(C.PlacedEffVolume, B.PlacedEffVolume) &&
        (G.WithinHalfGap(C.effvolume, B.effvolume) || G.LessByHalfGap(C.effvolume, B.effvolume)))
        return AllInTieChain(m);
    if (MixedFillRule(m)) return true;
    return EqualFillTieChain(m);
}

void tSol::LogNewBest(const char* label) {
    if (!BuildOpts.DebugTrace) return;
    const tZoneLoad& B = *Best;
    Logf(false, "%s - %d %d - %d loaded - %d - %.2f - %.2f", label, Iteration, IterationsInContainer, B.numboxes,
         BestMergedBlocks, B.usedlength, B.cogl);
    if (Container->compactInHeight) {
        if (Container->HasZones())
            Logf(false, "overall %.2f - space %.2f", B.usedheight, B.UsedHeight);
        else
            Logf(false, "overall %.2f", B.usedheight);
    }
}

bool tSol::AllInTieChain(tCompareMeasures& m) {
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    auto merged = [&] { return CandidateMergedBlocks(m); };
    int better = 0;  // 1 wins, -1 loses, 0 undecided
    auto decide = [&](bool win, bool lose) {
        if (better != 0) return;
        if (win)
            better = 1;
        else if (lose)
            better = -1;
    };
    if (C.singleboxlayers) {
        if (C.cornerpattern != B.cornerpattern)
            better = C.cornerpattern > B.cornerpattern ? 1 : -1;
        else
            better = merged() > BestMergedBlocks ? 1 : -1;
    } else {
        if (K.settings.pinwheelspreferred && !C.LoadSpace.compacting)
            decide(C.PlacementSteps > B.PlacementSteps, C.PlacementSteps < B.PlacementSteps);
        if (K.compactInHeight) {
            decide(C.usedheight < B.usedheight, TolGreater(C.usedheight, B.usedheight));
            decide(C.UsedHeight < B.UsedHeight, TolGreater(C.UsedHeight, B.UsedHeight));
            decide(TolGreater(0.97 * B.cogh, C.cogh), TolGreater(0.97 * C.cogh, B.cogh));
            if (better == 0) better = merged() < BestMergedBlocks ? 1 : -1;
        } else {
            decide(C.usedlength < B.usedlength, TolGreater(C.usedlength, B.usedlength));
            decide(C.UsedLength < B.UsedLength, TolGreater(C.UsedLength, B.UsedLength));
            if (better == 0) decide(merged() < BestMergedBlocks, merged() > BestMergedBlocks);
            if (better == 0) better = TolGreater(B.cogh, C.cogh) ? 1 : -1;
        }
    }
    if (better != 1) return compareTaken_;
    C.CopyTo(B, true);
    BestMergedBlocks = merged();
    if (K.isPallet && Options->HasPalletMode(pmSpecialLayers) && K.compactInHeight) {
        const int32_t N = K.settings.maxnonimproveiters;
        LastImprovedIter = std::min(LastImprovedIter, N - Iteration - N / 5);
    }
    LogNewBest("newsol4");
    Logf(false, "loaded: %d %d", B.numboxes, m.U);
    return BookTake();
}

bool tSol::MixedFillRule(tCompareMeasures& m) {
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    const tGData& G = *GData;
    const double w = DrawWeight;
    const double mfrC = C.MixedFillEffectiveRequired(w);
    const double mfrB = B.MixedFillEffectiveRequired(w);
    bool wins;
    if (C.numboxes > 0 && B.numboxes == 0)
        wins = true;
    else if (C.AllBoxesIn != 0 && B.AllBoxesIn != 0)
        wins = false;
    else if (G.GreaterByHalfGap(mfrC, mfrB))
        wins = true;
    else if (G.LessByHalfGap(mfrC, mfrB))
        wins = false;
    else
        wins = G.GreaterByHalfGap(C.MixedFillEffective(w), B.MixedFillEffective(w));
    if (!wins) return false;
    if (Options->HasPalletMode(pmSpecialLayers) && Options->ThreadVariant() == 3 && !C.layered)
        LastImprovedIter = Iteration;
    BestMergedBlocks = CandidateMergedBlocks(m);
    C.CopyTo(B, true);
    if (BuildOpts.DebugTrace) {
        Logf(false, "newsol6 | iter %d %d", Iteration, IterationsInContainer);
        Logf(false, "loaded %d  | %.1f%%", B.numboxes, 100 * mfrC);
        if (B.AllBoxesIn != 0 && Container->compactInHeight) {
            if (Container->HasZones())
                Logf(false, "overall %.2f - space %.2f", B.usedheight, B.UsedHeight);
            else
                Logf(false, "overall %.2f", B.usedheight);
        }
    }
    return BookTake();
}

bool tSol::EqualFillTieChain(tCompareMeasures& m) {
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    const tGData& G = *GData;
    const double w = DrawWeight;
    if (!G.WithinHalfGap(C.MixedFillEffectiveRequired(w), B.MixedFillEffectiveRequired(w)) ||
        !G.WithinHalfGap(C.PlacedEffVolume, B.PlacedEffVolume))
        return compareTaken_;
    if (K.settings.keepitemsinonecontainer && C.AcceptCount > B.AcceptCount) return compareTaken_;
    C.ComputeCentreOfGravity();
    auto merged = [&] { return CandidateMergedBlocks(m); };
    int better = 0;
    auto decide = [&](bool win, bool lose) {
        if (better != 0) return;
        if (win)
            better = 1;
        else if (lose)
            better = -1;
    };
    if (C.singleboxlayers) {
        better = C.cornerpattern > B.cornerpattern || (C.cornerpattern == B.cornerpattern && merged() > BestMergedBlocks)
                     ? 1
                     : -1;
    } else if (K.compactInHeight) {
        if (C.usedheight < B.usedheight) {
            better = 1;
            Logf(false, "overallheight %.2f (btcog %.2f)", C.usedheight, C.cogh);
        } else if (!TolEqual(C.usedheight, B.usedheight)) {
            better = -1;
        } else if (CData->containers.size() > 1) {
            const double vc = C.usedlength * C.usedwidth * C.usedheight;
            const double vb = B.usedlength * B.usedwidth * B.usedheight;
            if (TolGreater(vb, vc)) {
                better = 1;
                Logf(false, "load volume smaller %.2f", vc);
            } else {
                better = TolEqual(vc, vb) && merged() < BestMergedBlocks ? 1 : -1;
            }
        } else if (TolGreater(B.cogh, C.cogh)) {
            better = 1;
            Logf(false, "btcog %.2f (height %.2f)", C.cogh, C.usedheight);
        } else {
            better = TolEqual(B.cogh, C.cogh) && merged() < BestMergedBlocks ? 1 : -1;
        }
    } else {
        if (K.settings.pinwheelspreferred)
            decide(C.PlacementSteps > B.PlacementSteps, C.PlacementSteps < B.PlacementSteps);
        if (!BData->onlyRolls) {
            decide(TolGreater(0.98 * B.usedlength, C.usedlength), TolGreater(0.98 * C.usedlength, B.usedlength));
            if (better == 0) decide(merged() < BestMergedBlocks, merged() > BestMergedBlocks);
            if (better == 0) better = TolGreater(B.cogl, C.cogl) ? 1 : -1;
        } else {
            decide(TolGreater(B.cogh, C.cogh), TolGreater(C.cogh, B.cogh));
            if (better == 0) better = TolGreater(B.usedlength, C.usedlength) ? 1 : -1;
        }
    }
    if (better != 1) return compareTaken_;
    BestMergedBlocks = merged();
    C.CopyTo(B, true);
    LogNewBest("newsol7");
    return BookTake();
}

}  // namespace trv::mpe
