// The kept load of a pass made ready for output (geometry, blocks, layers, gripper picks, loading
// sequence), its repeat count, and its place in the run's list of loaded containers.
#include <cmath>
#include <vector>

#include "cle/block_adapter.hpp"
#include "cle/opt.hpp"
#include "cle/opt_text.hpp"
#include "cle/sol.hpp"
#include "engine/run_loads.hpp"
#include "engine/container_shape.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_creation.hpp"

namespace trv::cle {

namespace {

// The box data keeps no split-at-end flag yet; read as off.
constexpr bool kSplitAtEnd = false;

// The pallet enlarged by its overhangs on both sides, as the gripper plan sees it.
void WidenByOverhangs(TContainerInfo& c) {
    c.length += 2 * c.pallet.maxlengthoverhang;
    c.width += 2 * c.pallet.maxwidthoverhang;
}

void GripperPlan(TFinalLoad& kept, TContainerInfo& c) {
    bool ok = false;
    PlanGripperPickups(kept, *kept.gripperSolution, ok);
    WidenByOverhangs(c);
    if (!ok) kept.Prepare();
}

}  // namespace

void TOpt::NumberSequenceGroupsOf(TFinalLoad& kept) { kept.NumberSequenceGroups(); }

int32_t TOpt::BoxesInLayer(const TFinalLoad& load, int32_t layer) {
    int32_t n = 0;
    for (const auto& b : load.blocks)
        if (b->layer == layer) n += b->NumBoxes();
    return n;
}

void TOpt::FinishLoadedContainer(TFinalLoad& kept) {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    tSol& s = *sol;
    TContainerInfo& c = *kept.container;
    const bool debugContainer = s.lcIndex == s.debugLC && s.debugIter >= 0;
    const bool chimney = opts.isChimney;
    const bool gripper = c.gripperLoaded;
    const bool singleUnit = c.settings.singleunitblocks;
    // The load may come from another container searched since, or from another thread.
    bd.UseContainerStackRules(c.settings.stacksamecodeonly, c.settings.stacksamesequenceonly);

    if (opts.isHZV && setFlagInOtherThreads && opts.ThreadVariant() < 2 && kept.allIn) {
        setFlagInOtherThreads(opts.threadindex, -1);
        setFlagInOtherThreads(-1, static_cast<TThreadIx>(WorkerOfSlot(opts.threadmask, 2)));
        setFlagInOtherThreads(-1, static_cast<TThreadIx>(WorkerOfSlot(opts.threadmask, 3)));
    }
    ApplyUnitSpacing(bd, c);
    kept.RestorePalletBase();
    kept.RaiseBy(GapData().extraHeight);
    if (!debugContainer && !chimney)
        kept.PositionLoad();
    else
        kept.MirrorFrame();
    kept.LogAllBlocks("postopt", true, -1.0);
    if (s.debugIter < 0) kept.SplitBlocks(false, false, false);
    kept.CountBoxes();

    if (!debugContainer) {
        const bool layers = c.pallet.loadinlayers;
        if (!layers && gripper) {
            kept.TakeOffUnitsShortOfRest();
            kept.ToPalletCoordinates();
            GripperPlan(kept, c);
        } else if (layers) {
            FinishPalletLayers(kept);
        } else if (c.isPallet) {
            if (!singleUnit) kept.MergeBlocks(2, false);
            if (!c.robotLoaded) kept.SortLoadingSequence(4, true, false);
        } else if (opts.isVantric) {
            kept.TurnBlocksIntoGaps();
            if (s.debugIter == -1) kept.PushRearHalfBack(true);
            if (singleUnit) kept.SplitBlocks(false, false, false);
            kept.SortIntoQuarters();
        } else {
            kept.MakeInterlocks();
            if (!singleUnit) {
                const bool bottomToTop = c.loadBottomToTop;
                if (RunHasFeature(opts, ftrSortBackFront)) c.loadBottomToTop = false;
                kept.MergeBlocks(c.loadBottomToTop ? 0 : 2, true);
                c.loadBottomToTop = bottomToTop;
            }
        }
    }

    // A unit short of its rest (a step of the build that no guard held) makes the plan wrong: it is
    // taken off, to be planned again in a later container or listed unloaded. A gripper pallet is
    // held to it before its picks are planned.
    if (!debugContainer && c.isPallet && !gripper) kept.TakeOffUnitsShortOfRest();
    kept.LogAllBlocks("done", true, -1.0);
    if (kSplitAtEnd)
        kept.SplitBlocks(false, true, false);
    else if (singleUnit && !opts.isVantric)
        kept.SplitBlocks(false, false, false);

    if (!opts.isVantric && !opts.isNisprel && !c.robotLoaded && !gripper && !opts.isJZN) {
        if (c.pallet.loadinlayers || c.loadBottomToTop)
            kept.SortLoadingSequence(4, true, false);
        else if (opts.isZuberai || opts.isTressunCarsProg || opts.isTressunCarsResh)
            kept.SortLoadingSequence(0, false, true);
        else
            kept.SortLoadingSequence(0, true, false);
    }

    const int32_t repeat = std::max(1, kept.RepeatCount());
    kept.frequency = repeat;
    if (repeat > 1) {
        s.Log(OptFmt("=== LC %d == %d times", s.lcIndex, repeat), false);
        LogFmt("opt - LC %d == %d times", s.lcIndex, repeat);
    }
}

void TOpt::FinishPalletLayers(TFinalLoad& kept) {
    TXMLOptInfo& opts = Options();
    TContainerInfo& c = *kept.container;
    const bool gripper = c.gripperLoaded;
    const bool hzvOrLomberk = opts.isHZV || opts.isLomberk;
    const bool compactPallet = RunHasFeature(opts, ftrCompactPallet);

    if (gripper) kept.ToPalletCoordinates();
    kept.SwapAndMergeBlocks(2, 9999999.0);
    kept.MergeAlongAxis(0, 9999999.0);
    kept.SortLoadingSequence(4, false, false);
    bool flat = true;
    bool mixed = false;
    kept.NumberLayers(flat, mixed);
    int32_t L = kept.numlayers - (flat ? 0 : 1);
    // Spreading, mirroring and compacting move blocks without asking what carries the layer above
    // (a layer over the gaps of a spread or mirrored layer below): each step is kept only when it
    // leaves no more units short of their support, nor more blocks on what may not carry them,
    // than before.
    std::vector<tSavedPlace> saved;
    const auto keepingSupport = [&](auto&& step) {
        const int32_t forbidden = BlocksOnForbiddenCarriers(kept);
        KeepingSupportInPlace(kept, saved, step, [&] { return BlocksOnForbiddenCarriers(kept) <= forbidden; });
    };

    if (c.pallet.spreadblocks && !hzvOrLomberk && !compactPallet) {
        kept.layerSpread = c.savedLayers;
        bool stop = false;
        for (int32_t layer = 1; layer <= L; ++layer) {
            keepingSupport([&] { kept.SpreadLayer(layer, stop); });
            if (stop) {
                L = layer - 1;
                break;
            }
        }
    }
    kept.LogAllBlocks("spread", true, -1.0);
    if (c.settings.singleunitblocks || opts.isCorrith) kept.SplitBlocks(false, false, false);
    if (c.pallet.spreadblocks && !hzvOrLomberk) {
        bool stop = false;
        for (int32_t layer = 1; layer <= L; ++layer) keepingSupport([&] { kept.SpreadLayer(layer, stop); });
    }

    if (opts.isCorrith) {
        for (int32_t layer = 1; layer <= L; ++layer) {
            if (TolEqual(kept.usedLength, kept.usedWidth))
                keepingSupport([&] { kept.CorrithMirrorLayer(4, layer, c.pallet.fliplayers); });
            else if (BoxesInLayer(kept, layer) == 5)
                keepingSupport([&] { kept.CorrithMirrorLayer(1, layer, c.pallet.fliplayers); });
        }
    } else if (c.pallet.fliplayers && !hzvOrLomberk) {
        double lastHeight = 0;
        int32_t counter = 0;
        int32_t cls = 0;
        for (int32_t layer = 1; layer <= L; ++layer) {
            const double h = kept.LayerHeight(layer);
            if (std::fabs(h - lastHeight) > 1e-5) {
                int32_t k = 0;
                kept.ClassifyLayerCorners(layer, k);
                if (k == 0) continue;
                lastHeight = h;
                counter = 0;
                cls = k;
            }
            if (cls == 0) continue;
            const bool even = layer % 2 == 0;
            const auto mirror = [&](bool inLength) { keepingSupport([&] { kept.MirrorLayer(layer, inLength); }); };
            if (cls == 1) {
                if (even) mirror(true);
            } else if (cls == 2) {
                if (even) mirror(false);
            } else {
                if (counter == 0 || counter == 2) mirror(true);
                if (counter == 1 || counter == 2) mirror(false);
                counter = (counter + 1) % 4;
            }
        }
    }

    if (compactPallet) {
        kept.SplitBlocks(false, false, false);
        keepingSupport([&] { CompactLoadBlocks(kept, !opts.isChimney); });
    }
    kept.LogAllBlocks("spread3", true, -1.0);
    if (!opts.isChimney) {
        // The first positioning left the blocks in the job's frame: back to the container's for this one.
        kept.MirrorFrame();
        kept.PositionLoad();
    }
    kept.LogAllBlocks("spread4", true, -1.0);
    if (gripper) {
        kept.TakeOffUnitsShortOfRest();
        GripperPlan(kept, c);
    }
}

void TOpt::MergeIdenticalLoads(std::unique_ptr<TFinalLoad>& load) {
    if (RunHasFeature(Options(), ftrXYZZY))
        trv::MergeIdenticalLoads(currentLoads, load,
                                 [](const TFinalLoad& a, const TFinalLoad& b) { return a.boxcounts == b.boxcounts; });
    else
        trv::MergeIdenticalLoads(currentLoads, load);
}

}  // namespace trv::cle
