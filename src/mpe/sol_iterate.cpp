// One iteration of the pallet engine's zone search and what supports it: the start point, the
// drawn load space, the targets of optional box types, the build with its repairs and layer
// checks, the comparison; the compaction switch, the weighting of the mixed fill, the optional
// budget, the pre-placed boxes and the height class of a stable pallet's zone.
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/container_shape.hpp"
#include "engine/search_support.hpp"
#include "engine/unit_loads.hpp"
#include "engine/unit_rest.hpp"
#include "engine/zone_targets.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_adapter.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_generation.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

namespace {

TShapeState LoadShapeState(tZoneLoad& l) { return l.ShapeState(); }

constexpr double kTol = 0.00001;

bool Near(double a, double b) noexcept { return std::fabs(a - b) <= kTol; }

// The load space leaves part of the container out.
bool SpacePartial(const tSpaceData& s, const TContainerInfo& c) noexcept {
    return !TolEqual(s.length, c.length) || !TolEqual(s.width, c.width) || !TolEqual(s.height, c.height);
}

int32_t PerBox(const std::vector<int32_t>& counts, const tBoxInfo& b) noexcept {
    return b.index >= 0 && static_cast<std::size_t>(b.index) < counts.size() ? counts[static_cast<std::size_t>(b.index)]
                                                                              : 0;
}

double FirstConfigHeight(const tBoxInfo& b) noexcept { return b.configs.empty() ? b.height : b.configs[0]->height; }
double FirstConfigFootprint(const tBoxInfo& b) noexcept {
    return b.configs.empty() ? b.length * b.width : b.configs[0]->length * b.configs[0]->width;
}

void CopySpace(T3DBaseSpace& dest, const T3DBaseSpace& src) noexcept {
    dest.crd = src.crd;
    dest.diagonal = src.diagonal;
    dest.length = src.length;
    dest.width = src.width;
    dest.height = src.height;
}

}  // namespace

// ---- the restart from the zone start ----

void tSol::CopyStartLoad(int32_t q) {
    tZoneLoad& C = *Candidate;
    if (q < 0 || q >= ZoneStarts.Count()) {
        // Without start points (or past their end) the zone start serves.
        if (ZoneStart != nullptr) ZoneStart->CopyTo(C, false);
        return;
    }
    StartLoad = ZoneStarts[q];
    StartLoad->CopyTo(C, false);
}

void tSol::ReconcileTotals(tZoneLoad& load) noexcept {
    load.numboxes = 0;
    load.volume = load.effvolume = load.PlacedEffVolume = 0;
    load.PlacedVolume = load.OptionalVolume = load.OptionalWeight = load.PlacedVolumeOptional = 0;
    load.weight = load.value = load.qvalue = 0;
    load.ZoneUnits = 0;
    load.ZoneVolume = load.ZoneWeight = 0;
    const std::size_t n = std::min(load.Remaining.size(), load.TargetCount.size());
    std::copy_n(load.TargetCount.begin(), n, load.Remaining.begin());
    for (const auto& bp : load.blocks) {
        const tBlockInfo& b = *bp;
        const int32_t boxes = b.NumBoxes();
        const int32_t units = b.NumUnits();
        const double v = b.config != nullptr ? units * b.config->volume : b.length * b.width * b.height;
        const double e = b.config != nullptr ? units * b.config->effVolume : v;
        load.numboxes += boxes;
        load.volume += v;
        load.effvolume += e;
        load.PlacedEffVolume += e;
        load.weight += b.weight;
        if (b.box != nullptr) {
            if (b.box->optional) {
                load.OptionalVolume += v;
                load.OptionalWeight += b.weight;
                load.PlacedVolumeOptional += v;
            } else {
                load.PlacedVolume += v;
            }
            load.value += boxes * b.box->cost;
            load.qvalue += boxes * b.box->qValue;
            const int32_t ix = b.box->index;
            if (ix >= 0 && static_cast<std::size_t>(ix) < n) load.Remaining[static_cast<std::size_t>(ix)] -= boxes;
        }
        if (b.zoneix == load.ZoneIndex) {
            load.ZoneUnits += boxes;
            load.ZoneVolume += v;
            load.ZoneWeight += b.weight;
        }
    }
    load.RecomputeUsedExtents();
    load.ComputeCentreOfGravity();
    load.allloaded = false;
    load.AllBoxesIn = 0;
}

// ---- one iteration ----

void tSol::Iterate() {
    if (Candidate == nullptr || Best == nullptr || Container == nullptr) return;
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    TContainerInfo& K = *Container;
    const TXMLSettings& S = K.settings;
    const TXMLOptInfo& O = *Options;
    const bool quarters = RunHasFeature(O, ftrQuarters);
    const int32_t T = TimeLimit();
    const int32_t N = S.maxnonimproveiters;

    // 1.-2. the start point; a draw is made only once every other condition holds
    C.forcedrestart = false;
    int32_t q = -1;
    const bool restartable = !quarters && K.isPallet && !K.savedLayers && !SpacePartial(C.LoadSpace, K);
    if (C.LoadSpace.compacting) {
        if (Compacting && restartable && C.NextRandom() < 0.1) {
            CopyStartLoad(-1);
            RestartIndex = -1;
            C.forcedrestart = true;
        } else {
            if (B.AllBoxesIn != 0)
                q = C.NextRandom() >= 0.5 ? C.RandomInt(ZoneStarts.Count() - 1) : 0;
            else
                q = RestartIndex;
            CopyStartLoad(q);
        }
        C.targetssaved = true;
        if (!Compacting && !O.usesequencewithingroups && !quarters && (!RunHasFeature(O, ftrWexamor) || B.allloaded)) {
            Logf(false, "========================= compacting ===== th %d - it %d", static_cast<int>(O.threadindex),
                 IterationsInContainer);
            Compacting = true;
            KeepTargets = true;
            C.SaveTargets();
            B.SaveTargets();
            for (const auto& p : Pool) p->SaveTargets();
            if (RunHasFeature(O, ftrMixGroups)) C.SearchFlag = 1;
            tZoneLoad* into = RestartIndex == -1 || StartLoad == nullptr ? ZoneStart.get() : StartLoad;
            if (into != nullptr && into != &C) {
                into->TargetCount = C.TargetCount;
                into->savedtargets = C.savedtargets;
                into->Remaining = C.Remaining;
            }
        }
    } else if (restartable && C.NextRandom() < 0.1) {
        CopyStartLoad(-1);
        q = -1;
        C.forcedrestart = true;
    } else {
        q = C.RandomInt(ZoneStarts.Count() - 1);
        CopyStartLoad(q);
    }

    // 3.-6. the load space
    tSpaceData& sp = C.LoadSpace;
    C.layered = sp.layerLoading;
    C.NoPlacementYet = 1;
    if (O.HasPalletMode(pmSpecialLayers) && !sp.layerLoading) {
        const double top = sp.top();
        const double start =
            std::max(0.0, std::min(B.frontlayertop, B.backlayertop) - BData->avgBaseHeight / 10);
        sp.crd.hcoord = start;
        sp.height = std::max(0.0, top - start);
        sp.notGenerated = Near(start, 0);
    }
    if (K.flexiDims.flexibledims)
        C.DrawFlexibleDims(B);
    else if (K.lengthSplitZones || K.flexZoneChain)
        C.AdvanceSpacePastBlocks();
    if (!RunHasFeature(O, ftrHZV)) C.DrawSpaceExtents();
    C.ResetZoneCounters();
    if (LastZone && K.HasZones() && ZoneIndex >= 0 && static_cast<std::size_t>(ZoneIndex) < K.zones.size())
        sp.weightLimit = std::min(K.weightCapacity - C.weight, K.zones[static_cast<std::size_t>(ZoneIndex)].weightLimit);

    // 7. the group the last block leaves open
    C.CurGroup = nullptr;
    if (!C.blocks.IsEmpty() && C.blocks.Last()->box != nullptr) {
        const tBoxInfo& last = *C.blocks.Last()->box;
        tGroupInfo* g = last.group;
        if (g != nullptr && g->IsGroup()) {
            for (const tBoxInfo* b : BData->activeBoxes) {
                if (b->group != g || PerBox(C.Remaining, *b) <= 0) continue;
                if (O.usesequencewithingroups || b->sequence == last.sequence) {
                    C.CurGroup = g;
                    break;
                }
            }
        }
    }

    // 8.-9. the optional budget and the targets
    C.TargetVolume = MaxFillVolume();
    if (!KeepTargets) {
        C.SelectBoxesForVolume(B.volume);
        if (BData->hasOptionalBoxes) {
            BData->ClearPackages();
            for (const tBoxInfo* b : BData->activeBoxes) {
                if (!b->optional) continue;
                const auto i = static_cast<std::size_t>(b->index);
                if (b->index < 0 || i >= C.TargetCount.size() || i >= C.Remaining.size()) continue;
                C.Remaining[i] -= C.TargetCount[i];
                C.TargetCount[i] = 0;
            }
            double added = 0;
            const auto open = [&] {
                for (const tBoxInfo* b : BData->activeBoxes)
                    if (b->optional && PerBox(C.TargetCount, *b) < b->quantity) return true;
                return false;
            };
            bool within = true;
            while (within && open()) {
                for (const tBoxInfo* b : BData->activeBoxes) {
                    const auto i = static_cast<std::size_t>(b->index);
                    if (!b->optional || b->index < 0 || i >= C.TargetCount.size() || i >= C.Remaining.size() ||
                        C.TargetCount[i] >= b->quantity)
                        continue;
                    if (C.NextRandom() >= 0.5) continue;
                    C.TargetCount[i] += 1;
                    C.Remaining[i] += 1;
                    added += b->unitVolume;
                    if (added > C.TargetVolume) {
                        within = false;
                        break;
                    }
                }
            }
            int32_t n = 0;
            // A quit cuts the generation short and leaves a partial list no build may use: the
            // iteration ends unbuilt, and the zone's stop rules end the zone.
            if (!CreatePackages(*BData, C.TargetCount, K, sp, O.loadfullstacksonly, false, C.singleboxlayers, n,
                                &Progress->quitting))
                return;
        }
    }

    // 10. a poor fill in the last zone of a load that must keep its items together
    if (LastZone && S.keepitemsinonecontainer && (ElapsedMs >= T / 3 || Iteration >= N / 3 + LastImprovedIter) &&
        B.AllBoxesIn == 0) {
        const bool poor = B.VolumeFraction() <= 0.6;
        if (C.LowFill == 0 && poor) B.AcceptCount = 999999;
        C.LowFill = C.LowFill != 0 || poor ? 1 : 0;
    }

    // 11. the build
    if (SavedCandidate == nullptr) SavedCandidate = NewZoneLoad();
    C.CopyTo(*SavedCandidate, true);
    C.RefLoad = &B;
    C.Progress = Progress.get();
    const tHeldLine held = HoldHeavyLine();
    try {
        C.Build(BuildArg);
        if (held.index >= 0) C.Remaining[static_cast<std::size_t>(held.index)] += held.units;
    } catch (const std::exception& e) {
        Logf(false, "= CRASH = iter %d", IterationsInContainer);
        Logf(false, "%s", e.what());
        // A placement cut short can leave totals the blocks do not add up to: the candidate is
        // judged by what it holds.
        ReconcileTotals(C);
    }

    // 12. repairs; the steps that move blocks keep the container's shape and a load its axles and
    // margins can still be kept for.
    if (MergeScratch == nullptr) MergeScratch = NewZoneLoad();
    const auto keepingShape = [&](auto&& step) { KeepingShape(C, *MergeScratch, step, LoadShapeState); };
    keepingShape([](tZoneLoad& l) { l.PushZoneToContainerEnd(); });
    C.RepairAfterBuild();

    // 13. the layer of a layer zone
    bool isShort = false;
    if (C.LoadSpace.layerLoading) isShort = LayerZoneShort(C, B);

    // 14. clean-up of a candidate worth judging
    if (!isShort) {
        if (LastZone) C.RemoveBlocksAfterWeightMark();
        if (LastZone && (S.neversplitboxes || S.keepitemsinonecontainer)) C.RemovePartialBoxBlocks(false);
        if (ZoneFlags[0]) keepingShape([](tZoneLoad& l) { l.CenterZoneInLength(); });
        if (ZoneFlags[1]) keepingShape([](tZoneLoad& l) { l.SpreadZoneInLength(); });
        if (ZoneFlags[2]) keepingShape([](tZoneLoad& l) { l.MoveFloorRowToSpaceEnd(); });
        if (C.singleboxlayers) C.ClassifyFirstLayerCorners();
        if (LastZone && !ReuseOpenGroup) {
            C.curgroup = nullptr;
            C.RemoveIncompleteGroup();
        }
        C.RemoveUnreachableBlocks(LastZone);
        if (C.LoadSpace.layerLoading && !C.singleboxlayers && !O.HasPalletMode(pmSpecialLayers)) {
            if (LayerRef == nullptr) LayerRef = std::make_unique<T3DBaseSpace>(0, 0, 0, T3DCoord{});
            CopySpace(*LayerRef, C.LoadSpace);
            if (C.LoadSpace.growLength) LayerRef->length = C.UsedLength;
            const double need = std::max(1.0, K.pallet.minutilforlayers) / 100 * LayerRef->length * LayerRef->width;
            isShort = TolGreater(need, C.CurLayer.FreeTopArea);
        }
    }

    // 15. the comparison and what follows a take. A pallet whose build, layer spreading or copies
    // left a unit short of its rest is no candidate, unless the load it started from had one.
    if (!isShort && K.isPallet && UnitsLeftShort(C) > 0 && UnitsLeftShort(*SavedCandidate) == 0) isShort = true;
    // Nor one that left a unit carrying more than it may, counted column by column, where the start
    // carried none so: on spread layers the build's load network can rate a unit's load lower.
    if (!isShort && K.isPallet && BData->heavyStackRisk) {
        thread_local tUnitLoadScratch loads;
        if (ColumnsOverSupportedWeight(C.blocks, K, loads) > 0 &&
            ColumnsOverSupportedWeight(SavedCandidate->blocks, K, loads) == 0)
            isShort = true;
    }
    if (!isShort && CompareCandidate()) {
        LastZone = B.allloaded || ZoneIndex >= static_cast<int32_t>(K.zones.size()) - 1;
        if (B.allloaded && O.HasPalletMode(pmSpecialLayers)) {
            if (LCIndex == 0 && B.usedheight < LowestTop) {
                // Not connected: the lowest top known is this thread's own.
                LowestTop = OnGetAndSetContainerHeight ? OnGetAndSetContainerHeight(B.usedheight, 0) : B.usedheight;
                Logf(true, "####### thread %d - iter %d - height %.2f", ThreadIndex, IterationsInContainer, LowestTop);
            }
            const bool layer = C.LoadSpace.layerLoading;
            C.LoadSpace.SetFromContainer(K, false);
            C.LoadSpace.layerLoading = layer;
            C.LoadSpace.notGenerated = Near(C.LoadSpace.bottom(), 0);
        }
        BestVolumeFraction = B.VolumeFraction();
        SetDrawWeight(RemainingWeight, RemainingVolume);
        RestartIndex = q;
    }

    // 16. back to the load before the build; the load space keeps what the take gave it
    SavedCandidate->CopyTo(C, false);
}

tSol::tHeldLine tSol::HoldHeavyLine() {
    tHeldLine held;
    tZoneLoad& C = *Candidate;
    const tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    // Where another pallet follows it takes what this one leaves: the weight stop holds there.
    const bool last = K.availableCount <= 1 && (CData == nullptr || CData->containers.size() == 1);
    if (!last || B.allloaded || B.numboxes == 0 || !TolGreater(K.weightCapacity, 0)) return held;
    int32_t loaded = 0;
    const int32_t i = HeavyLineToHold(*BData, B.TargetCount, B.Remaining, K.weightCapacity - B.weight, loaded);
    if (i < 0 || C.NextRandom() >= 0.5) return held;
    // Every other build holds the best's heaviest line to as many units as the best carries or one
    // fewer, so that the weight goes to the lighter goods left. One at a time: a deeper cut trades
    // units for the lighter goods' volume, which the comparison may take.
    const auto ix = static_cast<std::size_t>(i);
    if (ix >= C.Remaining.size() || ix >= C.TargetCount.size() || C.Remaining[ix] <= 0) return held;
    const int32_t cap = loaded - C.RandomInt(1);
    const int32_t placed = C.TargetCount[ix] - C.Remaining[ix];
    const int32_t left = std::clamp(cap - placed, 0, C.Remaining[ix]);
    held.index = i;
    held.units = C.Remaining[ix] - left;
    C.Remaining[ix] = left;
    return held;
}

bool tSol::LayerZoneShort(tZoneLoad& C, const tZoneLoad& B) {
    const TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;
    const tSpaceData& sp = C.LoadSpace;
    const bool exactQuarters = O.HasPalletMode(pmExactQuartersOnly);
    const double gap = K.pallet.palletmaxspreadgap;
    if (LayerRef == nullptr) LayerRef = std::make_unique<T3DBaseSpace>(0, 0, 0, T3DCoord{});
    T3DBaseSpace& R = *LayerRef;

    // 1. the reference extent of the layer
    CopySpace(R, sp);
    if (!exactQuarters) {
        if (sp.growLength && sp.length < 0.95 * K.length && Near(sp.back(), K.back()))
            R.length = std::max(C.UsedLength, K.length / 8);
        else if (K.length - gap > sp.length && sp.length - 2 * gap > C.UsedLength)
            R.length = std::max(sp.length - gap, C.UsedLength);
    }

    // 2. short by its area
    const auto areaShort = [&] {
        return TolGreater(std::max(1.0, K.pallet.minutilforlayers) / 100 * R.length * R.width, C.CurLayer.FreeTopArea);
    };
    bool isShort = false;
    if (!O.onecontainerperseqno) isShort = C.ZoneUnits == 0 || areaShort();

    // 3. towards the lower layer stack
    if (!exactQuarters && ((B.backside && B.backlayertop > B.frontlayertop) ||
                           (!B.backside && B.backlayertop < B.frontlayertop)))
        R.length = std::min(R.length + gap, K.length - R.back());

    // 4. spread, improved and checked
    if (!isShort) {
        const bool spread = O.onecontainerperseqno || K.top() - BData->maxUnitHeight > sp.bottom() + C.UsedHeight;
        if (spread) {
            if (MergeScratch == nullptr) MergeScratch = NewZoneLoad();
            KeepingShape(C, *MergeScratch, [&R](tZoneLoad& l) { SpreadAndImproveLayer(l, R); }, LoadShapeState);
            if (RunHasFeature(O, ftrMarnovi)) C.SplitBlocks(false, false, false);
        }
        if (!O.onecontainerperseqno) {
            if (layerCheck_ == nullptr) layerCheck_ = std::make_unique<tLayerCheckScratch>();
            isShort = !CheckLayerStable(C, R, *layerCheck_);
        }
    }

    // 5. copies of a layer that covers the floor
    if (!isShort && R.length * R.width >= 0.95 * K.UsableFloorArea()) {
        if (MergeScratch == nullptr) MergeScratch = NewZoneLoad();
        KeepingShape(C, *MergeScratch, [&K](tZoneLoad& l) { l.DuplicateLayers(std::min(l.HeightLimit, K.height)); },
                     LoadShapeState);
    }
    return isShort;
}

// ---- the compaction switch ----

bool tSol::TryShrinkLoadSpace(int32_t elapsedInZone) {
    if (Candidate == nullptr || Best == nullptr || Container == nullptr) return false;
    tZoneLoad& C = *Candidate;
    const tZoneLoad& B = *Best;
    const TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;

    // 1. never
    if (RunHasFeature(O, ftrPruvel) && K.compactInHeight) return false;
    if (K.flexiDims.flexibledims || ReplaceTest) return false;
    if (K.zones.size() > 1 && C.NoPlacementYet != 0) return false;
    if (Iteration == 0) return false;
    if (RunHasFeature(O, ftrQuarters) && !LastZone) return false;
    if (Near(B.ZoneVolume, 0)) return false;
    if (SpacePartial(C.LoadSpace, K) && !LastZone) return false;
    if (BData->hasFixedBoxes) return false;
    if (!RunHasFeature(O, ftrHZV) && BData->prioritiesDiffer && !O.configsequenceisstrict) return false;

    // 2. the iteration budget of the zone
    const int32_t T = TimeLimit();
    int64_t k = static_cast<int64_t>(LastImprovedIter) + Container->settings.maxnonimproveiters;
    if (T <= 998000) k = std::min(k, RoundUp64(T / ((elapsedInZone + 0.01) / Iteration)));

    // 3. due
    const tSpaceData& bs = B.LoadSpace;
    const double spaceVolume = bs.length * bs.width * bs.height;
    // A space without a weight limit or a volume is never weight-bound.
    const bool weightBound = bs.weightLimit > 0 && spaceVolume > 0 &&
                             TolGreater(0.8 * B.ZoneWeight / bs.weightLimit, B.ZoneVolume / spaceVolume);
    const bool allIn = B.AllBoxesIn != 0;
    const bool due = bs.compacting || (!K.gripperLoaded && allIn && B.container != nullptr && B.container->isPallet) ||
                     (allIn && Iteration >= k / 5) || (k >= 50 && Iteration >= 4 * k / 5) ||
                     (weightBound && (Iteration >= 2 * k / 3 || (0 < LastShrinkIter && LastShrinkIter < LastAcceptIter)));
    if (!due) return false;

    // 4. not again too soon without a take
    if (LastShrinkIter >= LastAcceptIter && Iteration < LastShrinkIter + std::min<int64_t>(k / 30, 10)) return false;

    // 5. the height factor, once per zone
    BData->ResetRemovedCounts();
    if (K.compactInHeight && ShrinkFactor < 0) {
        // Without a usable volume the load counts as filling it.
        const double used = SafeDiv(B.UsedLength * B.UsedWidth * B.UsedHeight, K.usableVolume, 1);
        const int64_t steps = std::max<int64_t>(10, (k - Iteration) / 10);
        ShrinkFactor = 1 - (1 - used) / static_cast<double>(steps);
    }

    // 6. the shrink
    tSpaceData& sp = C.LoadSpace;
    if (LastAcceptIter > LastShrinkIter) {
        if (K.compactInHeight) {
            sp.height = ShrinkFactor * B.UsedHeight;
            double mh = 0;
            for (const auto& bp : B.blocks) {
                const tBlockInfo& b = *bp;
                if (b.zoneix != ZoneIndex || b.box == nullptr) continue;
                mh = std::max(mh, b.box->MinHeightForUnits(b.NumUnits()));
            }
            if (sp.height < mh) sp.height = mh;
        } else {
            sp.length = 0.98 * B.UsedLength;
        }
    } else if (K.compactInHeight) {
        if (C.NextRandom() < 0.25)
            sp.height = B.UsedHeight + GData->extraHeight;
        else
            sp.height = std::min(1.01 * sp.height, 0.999 * B.UsedHeight);
    } else {
        sp.length = std::min(1.01 * sp.length, 0.999 * B.UsedLength);
    }
    LastShrinkIter = Iteration;
    return true;
}

// ---- weighting and budget ----

void tSol::SetDrawWeight(double remainingWeight, double remainingVolume) {
    if (Container == nullptr) {
        DrawWeight = 1.0;
        return;
    }
    tDrawWeightFigures k;
    k.minFillHard = Container->minFillIsHard;
    k.minFillFraction = Container->minFillFraction;
    k.usableVolume = Container->usableVolume;
    k.weightCapacity = Container->weightCapacity;
    k.rolls = BData->hasRolls || BData->onlyRolls || BData->rollsMixed;
    // The typical fill stands in for a full best only here: the best's fraction stays as it is.
    double f = BestVolumeFraction;
    DrawWeight = DrawWeightFor(f, remainingVolume, remainingWeight, k);
}

void tSol::RaiseDrawWeight() {
    if (Container == nullptr || Best == nullptr) return;
    DrawWeight = RaisedDrawWeight(DrawWeight, Container->minFillIsHard, Best->MinimumsReached());
}

double tSol::MaxFillVolume() const {
    if (Container == nullptr) return 0;
    tOptionalBudgetFigures f;
    if (Best != nullptr) {
        f.loadedVolume = Best->volume;
        f.bestFraction = Best->VolumeFraction();
    }
    f.usableVolume = Container->usableVolume;
    f.maxNonImproveIters = Container->settings.maxnonimproveiters;
    f.itersSinceImprovement = Iteration - LastImprovedIter;
    return OptionalVolumeBudget(*BData, f);
}

// ---- pre-placed boxes ----

void tSol::PrepareFixedBoxes() {
    if (Container == nullptr) return;
    const TContainerInfo& K = *Container;
    tBData& bd = *BData;
    // Quantities from the job's fixed boxes and sizes from their spacing base: both once, whatever
    // the number of zones and passes.
    RaiseQuantitiesToFixedBoxes(bd);
    SizeFixedBoxes(bd, K);
    // The mirror is kept per box: a repeated call applies none twice, and one for a container that
    // asks for none (or for another extent) takes back what is applied.
    bool same = fixedMirrors_.size() == bd.fixedBoxes.size();
    for (std::size_t i = 0; same && i < bd.fixedBoxes.size(); ++i) same = fixedMirrors_[i].box == bd.fixedBoxes[i].get();
    if (!same) {
        fixedMirrors_.assign(bd.fixedBoxes.size(), tFixedMirror{});
        for (std::size_t i = 0; i < bd.fixedBoxes.size(); ++i) fixedMirrors_[i].box = bd.fixedBoxes[i].get();
    }
    // The mirror flags name the job's axes; a zone turned by a quarter has them exchanged.
    const bool turned = K.rotation % 2 != 0;
    const double jobWidth = turned ? K.length : K.width;
    const double jobLength = turned ? K.width : K.length;
    const auto mirrorWidth = [turned](tFixedboxInfo& f, double extent) {
        if (turned)
            f.crd.lcoord = extent - (f.crd.lcoord + f.length);
        else
            f.crd.wcoord = extent - (f.crd.wcoord + f.width);
    };
    const auto mirrorLength = [turned](tFixedboxInfo& f, double extent) {
        if (turned)
            f.crd.wcoord = extent - (f.crd.wcoord + f.width);
        else
            f.crd.lcoord = extent - (f.crd.lcoord + f.length);
    };
    for (std::size_t i = 0; i < bd.fixedBoxes.size(); ++i) {
        tFixedboxInfo& f = *bd.fixedBoxes[i];
        tFixedMirror& m = fixedMirrors_[i];
        if (m.inWidth && (!K.mirroredInWidth || m.width != jobWidth)) {
            mirrorWidth(f, m.width);
            m.inWidth = false;
        }
        if (K.mirroredInWidth && !m.inWidth) {
            mirrorWidth(f, jobWidth);
            m.inWidth = true;
            m.width = jobWidth;
        }
        if (m.inLength && (!K.mirroredInLength || m.length != jobLength)) {
            mirrorLength(f, m.length);
            m.inLength = false;
        }
        if (K.mirroredInLength && !m.inLength) {
            mirrorLength(f, jobLength);
            m.inLength = true;
            m.length = jobLength;
        }
    }
}

// ---- stable pallets ----

void tSol::PlanStablePalletZone() {
    if (Candidate == nullptr || Container == nullptr) return;
    tZoneLoad& C = *Candidate;
    TContainerInfo& K = *Container;
    tSpaceData& sp = C.LoadSpace;

    // 1. pallets needed and the height share that ends the tiers
    double total = 0;
    for (const auto& b : BData->boxes) total += b->unitVolume * b->quantity;
    // Without a usable volume one pallet is all that is counted.
    const int64_t n = K.usableVolume > 0 ? RoundUp64(total / K.usableVolume) : 1;
    const double fr =
        (0.45 * static_cast<double>(n + LCIndex) > 0.6 * (LCIndex + 1) || n <= 2) ? 0.6 : 0.45;

    // 2. the corner where the previous zone ended starts the next one
    const auto cornerRule = [&] {
        if (!K.pallet.fliplayers || ZoneIndex <= 0) return;
        for (int32_t i = C.blocks.Count() - 1; i >= 0; --i) {
            const tBlockInfo& b = *C.blocks[i];
            if (b.zoneix != ZoneIndex - 1) continue;
            if (Near(b.front(), K.front()) && Near(b.right(), K.right())) {
                sp.startCorner = 2;
                return;
            }
            if (Near(b.back(), K.back()) && Near(b.right(), K.right())) {
                sp.startCorner = 3;
                return;
            }
            if (Near(b.front(), K.front()) && Near(b.left(), K.left())) {
                sp.startCorner = 1;
                return;
            }
        }
    };
    const auto z = static_cast<std::size_t>(std::max(ZoneIndex, 0));
    const bool hasPrev = ZoneIndex > 0 && z - 1 < K.zones.size();
    const bool hasCur = ZoneIndex >= 0 && z < K.zones.size();

    // 3. a tall previous zone: the rest is one zone
    if (hasPrev && TolGreater(K.zones[z - 1].height, fr * K.height)) {
        sp.zoneFlag1 = false;
        sp.height = K.height;
        K.zones[z - 1].height = K.height;
        cornerRule();
        return;
    }

    // 4. the height class with the largest area (odd zones: the most units)
    const double half = K.settings.maxsupportheightdiff / 2;
    const double f = n <= 2 ? 0.9 : 1.33;
    const double floor = f * sp.length * sp.width;
    double bestArea = 0;
    int32_t bestCount = 0;
    double bestHeight = 0;
    const bool odd = ZoneIndex % 2 != 0;
    for (const auto& tp : BData->boxes) {
        const tBoxInfo& t = *tp;
        if (PerBox(C.Remaining, t) <= 0 || (FirstSeqGroup != -1 && t.sequence != FirstSeqGroup)) continue;
        double area = 0;
        int32_t count = 0;
        for (const auto& up : BData->boxes) {
            const tBoxInfo& u = *up;
            const int32_t left = PerBox(C.Remaining, u);
            if (left <= 0 || u.sequence != t.sequence || u.groupIndex != t.groupIndex) continue;
            if (std::fabs(FirstConfigHeight(u) - FirstConfigHeight(t)) > half + kTol) continue;
            count += left;
            area += left * FirstConfigFootprint(u);
        }
        if (TolGreater(area, floor) && ((odd && count > bestCount) || (!odd && TolGreater(area, bestArea)))) {
            bestArea = area;
            bestCount = count;
            bestHeight = FirstConfigHeight(t);
        }
    }

    // 5. a tier of that height, or the rest as one zone
    if (TolGreater(bestArea, floor)) {
        sp.zoneFlag1 = true;
        sp.initialHeight = bestHeight;
        if (ZoneIndex > 0) {
            if (hasPrev) bestHeight += K.zones[z - 1].height;
            cornerRule();
        }
        sp.height = bestHeight + half;
        if (hasCur) K.zones[z].height = bestHeight + half;
    } else {
        sp.zoneFlag1 = false;
        sp.height = K.height;
        if (hasCur) K.zones[z].height = K.height;
    }
}

}  // namespace trv::mpe
