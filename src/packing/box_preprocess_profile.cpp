// Box preprocessing: indexes and the run profile, the container types each box type fits, the
// totals, the supported-weight limits and the container settings the boxes make pointless.
#include <algorithm>
#include <cmath>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_preprocess.hpp"
#include "packing/box_preprocess_internal.hpp"
#include "packing/load_targets.hpp"

namespace trv::boxprep {

using namespace detail;

// One pass over the box types sets indexes, sequences and the run flags in bd and st. The weakTop
// marks need a second pass, because they compare each box with an average known only at the end.
// The flags here are only ever raised or cleared one way, so st.nothingStacks and
// st.firstCombiCode must hold their starting values before the call. cd must not be empty, since
// C0 takes its first container.
void IndexAndProfile(tBData& bd, TCData& cd, tPreprocessState& st) {
    const TContainerInfo& c0 = C0(cd);
    const bool callomere = Has(bd, ftrCallomere);
    double S = 0;
    for (std::size_t i = 0; i < bd.boxes.size(); ++i) {
        tBoxInfo& box = *bd.boxes[i];
        box.index = static_cast<int32_t>(i);
        if (i < bd.counts.size()) bd.counts[i] = 0;
        if (callomere) {
            box.noSequence = false;
            if (box.maxNumPerContainer == 1) {
                // One unit, loaded before everything else.
                box.sequence = 1;
                box.quantity = box.roundQuantity = box.remaining = 1;
            } else {
                // Moving the other box types up by one keeps them behind the single units: a box
                // sent with sequence 1 becomes 2, and 3 becomes 4.
                box.sequence += 1;
            }
        } else if (box.sequence < 1) {
            box.sequence = 1;
        }
        // The type is settled before anything reads it, as the sofa flag below and the roll flags
        // of FitContainers go by productType.
        if (box.productType == ptRoll && RollLoadedAsBox(box, c0)) box.productType = ptBox;
        bd.highestComponent = std::max(bd.highestComponent, box.po);
        // Must come before the two topType tests below, or such a box would still count as having
        // a structured top.
        if (box.HasStructuredTop() && box.supportsSameFootprintOnly) box.topType = ttFull;

        if (box.optional) bd.hasOptionalBoxes = true;
        if (box.stackCode != -1) bd.stackCodesUsed = true;
        if (box.combiCode != st.firstCombiCode) bd.severalCombiCodes = true;
        if (box.configUnitIsPerc) bd.percentUnitsUsed = true;
        if (box.productType == ptSofa) bd.sofasUsed = true;
        if (box.topType != ttFull) bd.topTypesUsed = true;
        if (box.topType != ttFull && box.topType != ttTapered) bd.structuredTopsUsed = true;
        if (box.mergedLines) bd.mergedBoxes = true;
        // Picking one unit at a time or the whole quantity at once is not a partial pick: with 20
        // units, a pick quantity of 5 sets the flag, while 1 and 20 do not.
        if (box.pickQuantity > 1 && box.pickQuantity < box.quantity) bd.partialPicks = true;
        if (box.sameFootprintIfSameStack || box.supportsSameFootprintOnly || box.boltedInPlace ||
            box.thirdFootprintFlag) {
            bd.footprintRulesUsed = true;
        }
        if (box.hasStackHeight) bd.nestingUsed = true;
        if (HasMaxPerContainer(bd, box)) bd.perContainerLimits = true;

        bool allBottom = true;
        double s = 0;
        // The reference is the priority of the front configuration, or 0 when there is none or it
        // needs more units than the box has. One usable configuration with another priority is
        // enough to set prioritiesDiffer.
        const int32_t firstPriority =
            box.configs.empty() || !Usable(box, *box.configs.front()) ? 0 : box.configs.front()->priority;
        for (auto& cp : box.configs) {
            tConfigInfo& c = *cp;
            if (c.fromConfig) bd.fromConfigsUsed = true;
            if (!TolEqual(c.height, box.height)) bd.configsKeepBoxHeight = false;
            // A configuration without footprint says nothing about weight per area.
            s += SafeDiv(c.maxSupportedWeight, c.FootPrint(), 0);
            // With a single container type, a configuration that does not match it has no other
            // container to go to. Its units are overwritten before the Usable test on the next
            // line reads them.
            if (SingleContainerType(cd) && !c.MatchesContainer(c0)) c.units = kNeverUnits;
            if (!Usable(box, c)) continue;
            if (c.HasPartSpaces()) bd.partSpacesUsed = true;
            if (c.priority != firstPriority) bd.prioritiesDiffer = true;
            if (c.bottomTopOnly != kBottomOnlyBit) allBottom = false;
            // One usable configuration that may stand elsewhere than on the bottom, or may be
            // stacked more than one high, clears this for the whole run. AdjustContainerSettings
            // then leaves the stacking limits of the containers alone.
            if (c.bottomTopOnly != kBottomOnlyBit || c.maxStack != 1) st.nothingStacks = false;
            if (c.fromConfig && c.stackCode != -1) bd.stackCodesUsed = true;
        }
        // The sum s was taken over all configurations, before the unusable ones were skipped, so
        // dividing by the full count gives the true mean. S thus adds one mean per box type,
        // whatever its quantity.
        if (!box.configs.empty()) S += s / static_cast<double>(box.configs.size());
        if (allBottom) bd.bottomOnlyBox = true;
    }

    // A maximum of 0 means that no box has a po above 0, so the boxes and the maximum all get -1
    // instead.
    if (bd.highestComponent == 0) {
        bd.highestComponent = -1;
        for (auto& bp : bd.boxes) bp->po = -1;
    }
    if (!bd.boxes.empty()) S /= static_cast<double>(bd.boxes.size());
    for (auto& bp : bd.boxes) {
        tBoxInfo& box = *bp;
        if (box.configs.empty()) continue;
        const tConfigInfo& f = *box.configs.front();
        // A top is weak when its front configuration carries less than a quarter of the average
        // weight per area. With an average of 400 the bound is 100: a box that carries 80 is weak,
        // one that carries exactly 100 is not.
        box.weakTop = S / 4 > SafeDiv(f.maxSupportedWeight, f.FootPrint(), 0);
    }
}

namespace {

// Container-fit tests of one configuration against one container type; w is the configuration's
// weight, or the box's for a configuration without one.
struct tFit {
    // These three are borrowed references, so a tFit may not outlive the objects it was built
    // from. It is made on the stack for one configuration and then asked about one container after
    // another.
    const tBData& bd;
    const tBoxInfo& box;
    const tConfigInfo& c;
    double w;

    tFit(const tBData& b, const tBoxInfo& bx, const tConfigInfo& cf)
        : bd(b), box(bx), c(cf), w(TolEqual(cf.weight, 0) ? bx.weight : cf.weight) {}

    // A container not loaded by gripper passes at once. Otherwise the longer of the two floor
    // sides decides, together with the weight w.
    bool Gripper(const TContainerInfo& k) const {
        if (!k.gripperLoaded) return true;
        const TXMLOptInfo& o = Opts(bd);
        return o.gripper.CanPickWidth(o.isHZV, box.userFlag, std::max(c.length, c.width), w);
    }
    // The margins shrink the floor first. Sofas and complex products may also be turned: on a
    // floor of 590 by 235 after margins, a sofa of 230 by 580 fits turned, while a box with that
    // length and width fails on its width. With ftrDiagonallyOk the length is not tested for other
    // products, but the width still is.
    bool Floor(const TContainerInfo& k) const {
        const double lm = k.length - k.settings.unitlengthmargin;
        const double wm = k.width - k.settings.unitwidthmargin;
        if (box.IsSofaOrComplex()) {
            return (TolLessEqual(c.length, lm) && TolLessEqual(c.width, wm)) ||
                   (TolLessEqual(c.length, wm) && TolLessEqual(c.width, lm));
        }
        return (Has(bd, ftrDiagonallyOk) || TolLessEqual(c.length, lm)) && TolLessEqual(c.width, wm);
    }
    bool Height(const TContainerInfo& k) const {
        return TolLessEqual(c.height, k.height - k.settings.unitheightmargin);
    }
    bool Volume(const TContainerInfo& k) const { return TolLessEqual(c.volume, k.cappedVolume); }
    bool Weight(const TContainerInfo& k) const { return TolLessEqual(w, k.savedWeightCapacity); }
};

}  // namespace

// All tests must hold for the same container type. Whether the box has enough units for the
// configuration is not asked here; callers test Usable themselves.
bool ConfigFitsContainer(const tBData& bd, const tBoxInfo& box, const tConfigInfo& config,
                         const TContainerInfo& k) {
    const tFit f(bd, box, config);
    return f.Gripper(k) && f.Floor(k) && f.Height(k) && f.Volume(k) && f.Weight(k) &&
           config.MatchesContainer(k) && k.FitsInSomeZone(config);
}

namespace {

// Collects the indexes of the container types that take at least one usable configuration, then
// removes the configurations that fit none of them. A box left without containers or without
// configurations gets quantity 0, which keeps it out of the unit totals of FitContainers.
void FitBoxToContainers(tBData& bd, TCData& cd, tBoxInfo& box) {
    const auto nk = static_cast<int32_t>(cd.containers.size());
    box.containerSet.emplace(nk);
    box.containerSetSaved.emplace(nk);
    TBigSet& set = *box.containerSet;
    const bool locus = Has(bd, ftrLocus);
    const bool seqIsContainerSeq = Opts(bd).boxseqiscontainerseq;
    int32_t locusIx = -1;

    if (box.configs.empty()) {
        box.quantity = 0;
    } else {
        for (int32_t k = 0; k < nk; ++k) {
            const TContainerInfo& cont = cd.containers[static_cast<std::size_t>(k)];
            if (cont.availability <= 0) continue;
            // Noted before the sequence test below, so the fallback may be a container type of
            // another sequence. It must still be available, and the last of several wins.
            if (locus && cont.length == 99) locusIx = k;
            if (seqIsContainerSeq && cont.sequence != box.sequence) continue;
            for (const auto& cp : box.configs) {
                if (Usable(box, *cp) && ConfigFitsContainer(bd, box, *cp, cont)) {
                    set.Add(k);
                    break;
                }
            }
        }
    }
    if (locus && set.IsEmpty() && locusIx >= 0) {
        // Without a container type exactly 99 long there is nothing to fall back to: the box fits
        // no container.
        const TContainerInfo& fallback = cd.containers[static_cast<std::size_t>(locusIx)];
        // keptBy calls MatchesContainer again further down, so the configurations take over the
        // fallback's matching value before that test.
        box.matching = fallback.matching;
        for (auto& cp : box.configs) cp->matching = fallback.matching;
        set.Add(locusIx);
    }
    box.containerSetSaved->Assign(set);

    if (set.IsEmpty()) {
        box.quantity = 0;
        return;
    }
    // Looser than ConfigFitsContainer: gripper, volume, zones and the number of units are not
    // tested, and the floor only on request. Only container types already in the set count.
    const auto keptBy = [&](const tConfigInfo& c, bool withFloor) {
        const tFit f(bd, box, c);
        for (int32_t k = 0; k < nk; ++k) {
            if (!set.Contains(k)) continue;
            const TContainerInfo& cont = cd.containers[static_cast<std::size_t>(k)];
            if ((!withFloor || f.Floor(cont)) && f.Height(cont) && f.Weight(cont) && c.MatchesContainer(cont))
                return true;
        }
        return false;
    };
    if (!Has(bd, ftrHZV)) {
        // RemoveConfig changes the list being walked, so the loop runs from the end, where a
        // removal does not shift the entries still to come. The form of the condition also stops
        // an unsigned index at 0 without wrapping.
        for (std::size_t i = box.configs.size(); i-- > 0;) {
            if (!keptBy(*box.configs[i], true)) box.RemoveConfig(box.configs[i].get());
        }
    }
    // This pass matters under ftrHZV, where configurations too large for the floor are kept and
    // only height, weight and matching can remove them. Otherwise the stricter pass above has
    // already removed whatever would fail here.
    for (std::size_t i = box.configs.size(); i-- > 0;) {
        if (!keptBy(*box.configs[i], false)) box.RemoveConfig(box.configs[i].get());
    }
    if (box.configs.empty()) box.quantity = 0;
}

// A lying roll that cannot take a pyramid of three rolls under the roof may not carry anything.
void LyingRollsBottomOnly(tBoxInfo& box, const TContainerInfo& c0) {
    for (auto& cp : box.configs) {
        tConfigInfo& c = *cp;
        if (c.rollAxis == diBottomTop) continue;
        const double h = c.height;
        // The height of a lying roll is its diameter. Two touching rolls with a third resting
        // between them reach about 1.87 diameters, so rolls of 100 need a roof at about 187. The
        // container height is taken without its margin.
        if (TolGreater(h / 2 + CircleEdgeAt(h, h / 2, h / 2, h), c0.height)) c.bottomTopOnly = kBottomOnlyBit;
    }
}

}  // namespace

// Fits each box to the containers and builds the totals over what is left. It relies on
// IndexAndProfile having set stackCodesUsed. avgUnitWeight leaves here as a plain sum, which
// AdjustContainerSettings later divides by totalUnits. volumeSum, totalQuantity and the largest
// and smallest box dimensions are not reset here and go on from the values bd brings.
void FitContainers(tBData& bd, TCData& cd, tPreprocessState& st) {
    const TContainerInfo& c0 = C0(cd);
    // Starts true for a single box type and can only be cleared below, by the product type, a
    // stack height or a configuration with a restriction or another height.
    bd.singlePlainBoxType = bd.boxes.size() == 1;
    bool heightRecorded = false;
    double firstHeight = 0;
    bd.requestedUnits = bd.totalUnits = 0;
    bd.totalVolume = bd.avgBaseHeight = bd.avgUnitVolume = bd.avgUnitWeight = bd.loadableFootprint = 0;
    bd.maxUnitWeight = 0;
    bd.avgUnitFootprint = 1.0;
    // RenumberSequences replaces this only when it numbers across all boxes; with sequences within
    // groups it stays -1.
    bd.numSequences = -1;
    // Job-wide preparation keeps what any container may stack; each search applies its container's rules.
    const auto every = [&cd](bool TXMLSettings::*rule) {
        // std::all_of is true for an empty range, hence the separate test: no containers must not
        // mean that every container has the rule.
        return !cd.containers.empty() && std::all_of(cd.containers.begin(), cd.containers.end(),
                                                     [rule](const TContainerInfo& k) { return k.settings.*rule; });
    };
    bd.stackSameCodeOnly = every(&TXMLSettings::stacksamecodeonly);
    bd.stackSameSequenceOnly = every(&TXMLSettings::stacksamesequenceonly);
    // If two of three containers have the rule, stackSameCodeOnly is false and this is true.
    bd.someStackSameCodeOnly = std::any_of(cd.containers.begin(), cd.containers.end(),
                                           [](const TContainerInfo& k) { return k.settings.stacksamecodeonly; });
    // Unlike the stacking rules, a single container with this rule switches it on for the whole
    // run. The set of codes in use is then made with size 0 and not filled.
    bd.combineSameCodeOnly =
        std::any_of(cd.containers.begin(), cd.containers.end(),
                    [](const TContainerInfo& k) { return k.settings.combinesamecodeonly; });
    st.codesInUse.emplace(bd.combineSameCodeOnly ? 0 : bd.numCombiCodes);
    bd.totalCost = bd.totalValue = 0;
    // A small positive start keeps the density above 0 even when no configuration has both a
    // weight and a volume.
    st.largestDensity = 1e-6;

    bool firstSeen = false;
    int32_t firstSequence = 0;
    for (auto& bp : bd.boxes) {
        tBoxInfo& box = *bp;
        // Counted before the fit, which may set the quantity to 0: ten units that fit no container
        // add 10 to requestedUnits and nothing to totalUnits.
        bd.requestedUnits += box.quantity;
        bd.maxUnitWeight = std::max(bd.maxUnitWeight, box.weight);
        FitBoxToContainers(bd, cd, box);

        bd.totalCost += box.quantity * box.cost;
        bd.totalValue += box.quantity * box.qValue;
        bd.volumeSum += box.quantity * box.unitVolume;
        bd.totalQuantity += box.quantity;
        bd.avgBaseHeight += box.baseConfig.height;
        const bool plainType =
            box.productType == ptBox || box.productType == ptPallet || box.productType == ptComplex;
        if (!plainType || box.hasStackHeight) bd.singlePlainBoxType = false;
        box.largestBlock = 0;
        if (!bd.combineSameCodeOnly && box.combiCode <= st.codesInUse->Size())
            st.codesInUse->Add(box.combiCode);

        if (box.quantity > 0) {
            bd.avgUnitWeight += box.quantity * box.weight;
            bd.totalUnits += box.quantity;
            bd.totalVolume += box.quantity * box.unitVolume;
            bd.loadableFootprint += box.length * box.width * box.quantity;
            const tConfigInfo& base = box.baseConfig;
            const double d = std::min({base.length, base.width, base.height});
            bd.largestMinBoxDim = std::max(bd.largestMinBoxDim, d);
            bd.smallestMinBoxDim = std::min(bd.smallestMinBoxDim, d);
            for (double dim : {base.length, base.width, base.height}) {
                if (TolGreater(dim, bd.largestBoxDim)) bd.largestBoxDim = dim;
            }
            if (box.productType == ptRoll) {
                st.hasRollBoxes = true;
            } else {
                st.hasOtherBoxes = true;
            }
            for (auto& cp : box.configs) {
                tConfigInfo& c = *cp;
                if (c.rollAxis != diBottomTop) bd.allStandingRolls = false;
                if (!heightRecorded) {
                    // The first configuration of the first box that still has units sets the
                    // height that all later ones are compared with.
                    heightRecorded = true;
                    firstHeight = c.height;
                }
                if (c.bottomTopOnly != 0 || !TolEqual(c.height, firstHeight) || c.HasMaxSupportedWeight()) {
                    bd.singlePlainBoxType = false;
                }
                // A product sent without weight puts nothing on the unit below: no cap from it.
                if (c.maxSupportedWeight < kNoWeightLimit && TolGreater(c.stackWeight, 0)) {
                    // The whole units that the lowest one can carry, plus that one itself: a limit
                    // of 250 with units of 100 gives 2 on top, so a stack of at most 3. The
                    // comparison is made in 64 bits, so only a value below the current maxStack is
                    // narrowed.
                    const int64_t n = Trunc64(c.maxSupportedWeight / c.stackWeight);
                    if (n + 1 < c.maxStack) c.maxStack = static_cast<int32_t>(n + 1);
                }
                if (c.stackQty > 1 && !bd.CanStackOn(c.stackCode, c.stackCode, 1, 1)) c.stackQty = 1;
                // A configuration without a code of its own takes the code of its box, but one
                // that has its own keeps it.
                if (bd.stackCodesUsed && box.stackCode != -1 && c.stackCode < 1) c.stackCode = box.stackCode;
                // A configuration without volume has no density.
                if (TolGreater(c.volume, 0))
                    st.largestDensity = std::max(st.largestDensity, c.stackWeight / c.volume);
            }
        }
        // Taken again from the quantity, since the fit above may have set it to 0.
        box.roundQuantity = box.quantity;
        box.remaining = box.roundQuantity;
        box.priorityLevel = -1;
        if (box.productType == ptRoll && SingleContainerType(cd)) LyingRollsBottomOnly(box, c0);
        if (!firstSeen) {
            firstSeen = true;
            firstSequence = box.sequence;
        } else if (box.sequence != firstSequence && !Opts(bd).usesequencewithingroups) {
            bd.mixedSequences = true;
        }
    }
    if (!bd.boxes.empty()) bd.avgBaseHeight /= static_cast<double>(bd.boxes.size());
    if (bd.boxes.size() == 1) bd.boxes.front()->masterId = -1;
}

// Drops the weight limits that cannot be exceeded, so that heavyStackRisk is set only when some
// limit can really bind. It needs totalUnits and largestDensity from FitContainers.
void LimitSupportedWeights(tBData& bd, TCData& cd, const tPreprocessState& st) {
    for (auto& bp : bd.boxes) {
        for (auto& cp : bp->configs) {
            tConfigInfo& c = *cp;
            // A configuration that carries practically nothing is expressed by its position
            // instead of a limit: it may only be on top, and one that was bottom only becomes both
            // bottom and top. The bits must be set before the limit is lifted, or the ban on
            // loading it would be lost.
            if (c.maxSupportedWeight >= 0.001) continue;
            // Nothing may stand on it, so no weight limit is needed.
            if (c.bottomTopOnly == kBottomOnlyBit) {
                c.bottomTopOnly = kBottomOnlyBit | kTopOnlyBit;
            } else if (c.bottomTopOnly != (kBottomOnlyBit | kTopOnlyBit)) {
                c.bottomTopOnly = kTopOnlyBit;
            }
            c.maxSupportedWeight = kNoWeightLimit;
        }
    }
    bd.heavyStackRisk = false;
    // With too many units all limits are given up and the risk flag stays false. The position bits
    // set above remain, so configurations that carry nothing are still marked.
    if (bd.totalUnits > Opts(bd).maxUnitsForWeightLimits) {
        for (auto& bp : bd.boxes) {
            for (auto& cp : bp->configs) cp->maxSupportedWeight = kNoWeightLimit;
        }
        return;
    }
    const double W = TotalRemainingWeight(bd);
    double H = 0;
    // The tallest container gives the worst case for the room above a configuration.
    for (const TContainerInfo& k : cd.containers) H = std::max(H, k.height);
    for (auto& bp : bd.boxes) {
        for (auto& cp : bp->configs) {
            tConfigInfo& c = *cp;
            // Could a column of the densest load on top of it exceed what it carries?
            if (c.maxSupportedWeight <= W &&
                c.FootPrint() * st.largestDensity * (H - c.height) >= c.maxSupportedWeight) {
                bd.heavyStackRisk = true;
            } else {
                c.maxSupportedWeight = kNoWeightLimit;
            }
        }
    }
}

// Runs after FitContainers, whose sums it turns into averages and whose roll flags it combines.
void AdjustContainerSettings(tBData& bd, TCData& cd, const tPreprocessState& st) {
    TXMLOptInfo& o = Opts(bd);
    for (TContainerInfo& k : cd.containers) {
        if (st.nothingStacks) {
            k.settings.overallmaxstack = 1;
            for (tZoneInfo& z : k.zones) z.maxStack = 1;
        }
        if (bd.boxes.size() == 1) {
            k.settings.loadproducttogether = false;
            k.settings.keepitemsinonecontainer = false;
        }
        // One container type with zones is enough to switch this off for the whole job, as the
        // option is shared by all containers.
        if (k.HasZones()) o.treatgroupsassets = false;
    }
    // The copies below read the minimum and maximum dimensions, so these are updated first, after
    // the fit has removed configurations.
    bd.UpdateDimensionStats();
    bd.minLengthAtPrep = bd.minLength;
    bd.minWidthAtPrep = bd.minWidth;
    bd.minHeightAtPrep = bd.minHeight;
    bd.minUnitLength = bd.minLength;
    bd.maxUnitLength = bd.maxLength;
    bd.minUnitHeight = bd.minHeight;
    bd.maxUnitHeight = bd.maxHeight;
    // The larger of the two minima: a smallest length of 40 and a smallest width of 30 give 40.
    bd.minFootprintSide = std::max(bd.minLength, bd.minWidth);

    TContainerInfo& c0 = C0(cd);
    if (Has(bd, ftrQuarters) || o.HasPalletMode(pmLayersFirst)) {
        bd.QuarterDims(c0);
    } else if (!bd.boxes.empty() &&
               (bd.boxes.front()->HasStructuredTop() || bd.boxes.front()->supportsSameFootprintOnly)) {
        c0.pallet.spreadblocks = false;
        c0.pallet.fliplayers = false;
    }
    // The two st flags were set only by boxes with units left, so rolls that fit no container do
    // not count here.
    bd.onlyRolls = st.hasRollBoxes && !st.hasOtherBoxes;
    bd.rollsMixed = st.hasRollBoxes && st.hasOtherBoxes;
    bd.hasRolls = st.hasRollBoxes;
    // Quarters are given up when the load covers less than one and a half floors: with a floor of
    // 12 the bound is 18, so a loadable footprint of 17 switches them off and 18 does not.
    if (Has(bd, ftrMarnovi) && 1.5 * c0.FootPrint() > bd.loadableFootprint) o.isQuarters = false;
    // Without units there is nothing to divide by: the average footprint then stays at 1.0, and
    // the average weight and volume at 0.
    if (bd.totalUnits > 0) {
        bd.avgUnitWeight /= bd.totalUnits;
        bd.avgUnitVolume = bd.totalVolume / bd.totalUnits;
        bd.avgUnitFootprint = bd.loadableFootprint / bd.totalUnits;
    }
}

}  // namespace trv::boxprep
