// Box preprocessing: the order of the steps, and the steps that give every box type its
// configurations and their defaults, order the box types and pair predefined layers.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "foundation/sort.hpp"
#include "foundation/stop_poll.hpp"
#include "packing/box_preprocess.hpp"
#include "packing/box_preprocess_internal.hpp"
#include "packing/load_targets.hpp"

namespace trv {

using namespace boxprep::detail;

// Prepares the box types of a run by calling the steps in an order where later ones read what
// earlier ones left. SetUp resets the run's counters, GenerateConfigs gives boxes their
// configurations, and SetConfigDefaults derives volumes, weights and main configurations from
// them. After sorting and profiling, PairPredefinedLayers disables layers that lack a partner
// before the container fit is judged. Unusable configurations are mostly kept and marked with
// kNeverUnits instead of being deleted. Data passes between steps through bd, cd and the local
// state st.
bool ProcessBoxData(tBData& bd, TCData& cd, TStopPoll* stop) {
    // Without run options there is no run to prepare.
    if (cd.containers.empty() || bd.options == nullptr) return true;
    const auto stopped = [stop] { return stop != nullptr && stop->Stopped(true); };
    boxprep::tPreprocessState st;
    boxprep::SetUp(bd, cd, st);
    boxprep::GenerateConfigs(bd, cd);
    boxprep::SetConfigDefaults(bd, cd);
    boxprep::SortBoxTypes(bd);
    boxprep::IndexAndProfile(bd, cd, st);
    boxprep::PairPredefinedLayers(bd, cd);
    boxprep::FitContainers(bd, cd, st);
    boxprep::LimitSupportedWeights(bd, cd, st);
    boxprep::AdjustContainerSettings(bd, cd, st);
    // Polled between steps as well as inside them, since a step that sees a stop returns early
    // without reporting it.
    if (stopped()) return false;
    boxprep::CountStacking(bd, stop);
    if (stopped()) return false;
    boxprep::FeatureSequences(bd, cd);
    boxprep::BuildBatches(bd);
    boxprep::BuildGroups(bd);
    boxprep::RenumberSequences(bd, stop);
    if (stopped()) return false;
    boxprep::ResolveFixedBoxes(bd);
    boxprep::CompactCombiCodes(bd, st);
    boxprep::SetReachDefault(bd, cd);
    boxprep::SimplifyWeights(bd, cd);
    boxprep::SimplifyStackCodes(bd, stop);
    // SimplifyStackCodes may itself have been cut short, so the last poll decides whether the
    // model is complete.
    return !stopped();
}

namespace boxprep {

void SetUp(tBData& bd, TCData& cd, tPreprocessState& st) {
    const auto n = static_cast<int32_t>(bd.boxes.size());
    bd.counts.assign(static_cast<std::size_t>(n), 0);
    bd.boxTypeCount = n;
    bd.numBoxTypes = n;
    bd.hasFixedBoxes = !bd.fixedBoxes.empty();
    // Taken before SortBoxTypes, which may bring another box type to the front.
    st.firstCombiCode = bd.boxes.empty() ? 0 : bd.boxes.front()->combiCode;
    const TContainerInfo& c0 = C0(cd);
    // Decided once for the run, before GenerateConfigs rewrites the weights and the bottomOnly and
    // maxStack values of the boxes.
    bd.unstackableFloorHeavy = Has(bd, ftrQuorel) && bd.UnstackableFloorArea(c0) > 0.5 * c0.FootPrint();
    // CollectPickZones only adds zones, so the union over the box types has to start empty.
    bd.pickZones.Clear();
    bd.numPickZones = 0;
}

namespace {

// Weights become stacking points: what a unit weighs goes into its cost, and a unit that may
// not be stacked on counts so heavily that nothing goes on it.
void MoveWeightIntoCost(tBoxInfo& box, const TContainerInfo& c0) {
    // The real weight must be saved before the points overwrite it; a second pass over the same
    // box would copy the points into the cost.
    box.cost = box.weight;
    // Two boxes must fit on top of each other to be stackable: in a container 240 high, a box of
    // 130 exceeds 120 and becomes bottom-only.
    if (!box.bottomOnly && box.maxStack != 1 && c0.height / 2 >= box.height) {
        box.weight = 1.0;
    } else {
        box.bottomOnly = true;
        box.maxStack = 1;
        box.weight = 100.0;
    }
}

void CollectPickZones(tBData& bd, tBoxInfo& box) {
    // The box's own list is rebuilt in ascending code order, while bd.pickZones gathers the
    // distinct zones of all box types.
    box.pickZoneCount = 0;
    if (!Has(bd, ftrFandrel)) return;
    const auto room = static_cast<int32_t>(box.pickZoneList.size());
    for (int z = 0; z <= 255; ++z) {
        if (!box.extraCodes.Contains(z)) continue;
        // The list has room for all 256 codes; the bound only guards the array.
        if (box.pickZoneCount < room)
            box.pickZoneList[static_cast<std::size_t>(box.pickZoneCount++)] = static_cast<uint8_t>(z);
        if (!bd.pickZones.Contains(z)) {
            bd.pickZones.Include(z);
            // 256 distinct zones would wrap the byte counter to "none".
            if (bd.numPickZones < 255) ++bd.numPickZones;
        }
    }
}

void LogWarning(const tBData& bd, const std::string& text) {
    // The preprocessing runs in each search thread; logging from thread 0 alone avoids the same
    // warning once per thread.
    if (bd.options->threadindex == 0) GetBufferedLogger()->Log(text, 4, LL_WARNING);
}

// Bulk goods without configurations: as many units per configuration as the strongest container
// carries.
void BulkConfigs(tBData& bd, TCData& cd, tBoxInfo& box) {
    double W = 0;
    for (const TContainerInfo& c : cd.containers) W = std::max(W, c.weightCapacity);
    // Also keeps the division below sound: a weight of 0 gives a product of 0 and returns here.
    if (TolLessEqual(box.origQuantity * box.weight, W)) {
        box.DeriveDimsFromVolume(cd, 3, box.origQuantity, 1);
        return;
    }
    const int32_t n = Trunc32(W / box.weight);
    if (n < 1) {
        // Not even one unit fits any container's weight: the box stays without configurations,
        // so the container fit cuts it to quantity 0 and it is left unloaded.
        LogWarning(bd, "Bulk product " + box.id + ": one unit weighs more than any container may carry");
        return;
    }
    box.DeriveDimsFromVolume(cd, 3, n, 1);
    // For 100 units of weight 30 and a limit of 1000, n is 33 and 100 % 33 leaves 1, so a second
    // configuration is requested for that single unit.
    const int32_t r = box.origQuantity % n;
    if (r > 0) box.DeriveDimsFromVolume(cd, 3, r, 9);
}

void MakeConfigs(tBData& bd, TCData& cd, tBoxInfo& box) {
    // Configurations already given take precedence, even for bulk goods; the branches below only
    // serve a box that has none.
    if (!box.configs.empty()) {
        if (Has(bd, ftrHulvane)) {
            const bool allSingle = std::none_of(box.configs.begin(), box.configs.end(),
                                                [](const auto& c) { return c->units > 1; });
            if (allSingle) box.DeriveDimsFromVolume(cd, 3, box.origQuantity, 1);
        }
    } else if (box.productType == ptBulk) {
        BulkConfigs(bd, cd, box);
    } else if (TolEqual(box.bulkVolume, 0)) {
        box.CreateOrientations(false, 1, 1);
    } else if (Has(bd, ftrBramvel)) {
        box.DeriveDimsFromVolume(cd, 2, 1, 1);
    } else {
        box.CreateVolumeConfig(box.origQuantity, box.bulkVolume);
    }
}

// The two parts of a sofa, each in the six orientations, for the overlap tests of the builders.
void AddSofaShapes(tBData& bd, tBoxInfo& box) {
    const double L = box.baseConfig.length;
    const double W = box.baseConfig.width;
    const double H = box.baseConfig.height;
    const double D = box.backDepth;
    const double S = box.seatHeight;
    // Shapes are referred to by index, so further sofas may grow the vector without disturbing
    // earlier references.
    const auto p = static_cast<int32_t>(bd.shapes.size());
    const auto addPart = [&](double a, double b, double c) {
        for (int32_t code = 1; code <= 6; ++code) {
            const TPlacedDims d = PlacedDims(code, a, b, c);
            bd.shapes.emplace_back(d.length, d.width, d.height);
        }
    };
    // The back takes depth D at full height and the seat takes the remaining width up to S. Each
    // part adds six shapes, so the seat's shapes start at p + 6.
    addPart(L, D, H);
    addPart(L, W - D, S);
    const int32_t q = p + 6;
    for (auto& cp : box.configs) {
        tConfigInfo& c = *cp;
        if (c.orientation < 1 || c.orientation > 6) continue;
        // Orientations 1 and 2 give offset 0, 3 and 4 give 2, 5 and 6 give 4. Both members of the
        // pair are entered for each part, so two orientations of the same pair share their shape
        // indexes.
        const int32_t off = 2 * ((c.orientation - 1) / 2);
        c.shapeIndex = {p + off, p + off + 1, p + off, p + off + 1,
                        q + off, q + off + 1, q + off, q + off + 1};
    }
}

}  // namespace

void GenerateConfigs(tBData& bd, TCData& cd) {
    const TContainerInfo& c0 = C0(cd);
    for (auto& bp : bd.boxes) {
        tBoxInfo& box = *bp;
        // Must precede MakeConfigs, because bulk configurations are sized by the box weight. The
        // sofa shapes come last, since they write indexes into configurations that must already
        // exist.
        if (bd.unstackableFloorHeavy) MoveWeightIntoCost(box, c0);
        CollectPickZones(bd, box);
        MakeConfigs(bd, cd, box);
        if (box.productType == ptSofa) AddSofaShapes(bd, box);
    }
}

namespace {

double UnitVolumeOf(const tBoxInfo& box) {
    const double L = box.baseConfig.length;
    const double W = box.baseConfig.width;
    const double H = box.baseConfig.height;
    switch (box.productType) {
        case ptLiquid:
        case ptBulk:
            return box.bulkVolume;
        case ptRoll:
            // Length and width are both diameters here, so the cylinder takes pi / 4 of its
            // enclosing block.
            return L * W * H * std::numbers::pi / 4;
        case ptSofa:
        case ptTrapezoid:
        case ptVirtual:
            // The full profile less the empty corner above the seat. With W 100, H 80, back depth
            // 20 and seat height 40 this is 8000 - 80 * 40 = 4800, the same as back 1600 plus seat
            // 3200.
            return (W * H - (W - box.backDepth) * (H - box.seatHeight)) * L;
        default:
            return L * W * H;
    }
}

// A predefined layer is measured by its part spaces and moved so that it starts at 0.
void FitLayerToPartSpaces(tConfigInfo& c) {
    double l0 = 0, l1 = 0, w0 = 0, w1 = 0;
    bool first = true;
    for (const t3DSpace& s : c.partSpaces) {
        // A diagonal space is anchored at its far corner: with coordinate 120 and length 80 it
        // covers 40 to 120.
        const double ls = s.diagonal ? s.crd.lcoord - s.length : s.crd.lcoord;
        const double le = s.diagonal ? s.crd.lcoord : s.crd.lcoord + s.length;
        const double ws = s.diagonal ? s.crd.wcoord - s.width : s.crd.wcoord;
        const double we = s.diagonal ? s.crd.wcoord : s.crd.wcoord + s.width;
        // The first space sets the bounds; starting from the zeros would wrongly stretch a layer
        // that begins at 40 back to 0.
        if (first) {
            l0 = ls, l1 = le, w0 = ws, w1 = we;
            first = false;
        } else {
            l0 = std::min(l0, ls), l1 = std::max(l1, le), w0 = std::min(w0, ws), w1 = std::max(w1, we);
        }
    }
    c.length = c.origLength = l1 - l0;
    c.width = c.origWidth = w1 - w0;
    // Shifted only after the bounds are known. Spaces covering 40 to 200 give a length of 160 and
    // then start at 0.
    for (t3DSpace& s : c.partSpaces) {
        s.crd.lcoord -= l0;
        s.crd.wcoord -= w0;
    }
}

void LinkTurnedConfig(tBoxInfo& box, tConfigInfo& c) {
    for (auto& op : box.configs) {
        tConfigInfo& o = *op;
        // The partner has the same height and units with length and width exchanged, and the link
        // is set on both sides. A square configuration meets this test itself and can end up
        // linked to itself.
        if (TolEqual(o.height, c.height) && TolEqual(o.length, c.width) && TolEqual(o.width, c.length) &&
            o.units == c.units) {
            c.linkedConfig = &o;
            o.linkedConfig = &c;
            return;
        }
    }
}

// One configuration, visited from the last to the first; largestLayer collects the largest
// predefined layer that the quantity fills.
void SetDefaultsOfConfig(tBData& bd, const TContainerInfo& c0, tBoxInfo& box, tConfigInfo& c,
                         int32_t& largestLayer) {
    box.maxPriority = std::max(box.maxPriority, c.priority);
    // Percentage configurations are exempt, as their units are a share of one unit and not a count
    // to compare with the quantity.
    if (!box.configUnitIsPerc && box.quantity < c.units) c.units = kNeverUnits;
    if (c.isPredefinedLayer && !c.HasPartSpaces()) c.units = kNeverUnits;
    if (c.units == 0) c.units = kNeverUnits;
    if (c.isPredefinedLayer && c.HasPartSpaces()) {
        // Recorded before variants 2 and 3 disable the layer below, because SetDefaultsOfBox still
        // needs its size for the quantity cut.
        if (box.quantity >= c.units) largestLayer = std::max(largestLayer, c.units);
        FitLayerToPartSpaces(c);
    }
    if (c.HasPartSpaces()) {
        const int v = Variant(bd);
        if (Has(bd, ftrHZV) && (v == 2 || v == 3) && c.isPredefinedLayer) {
            c.partSpaces.clear();
            c.units = kNeverUnits;
        } else {
            SafeSort(c.partSpaces, [](const t3DSpace& a, const t3DSpace& b) {
                return tBData::ComparePartSpaces(a, b) < 0;
            });
        }
    }
    // A weight of 0 counts as not given, and then the stacking data and own-box flag are taken
    // from the box too. A configuration with its own weight keeps all of these.
    if (TolEqual(c.weight, 0)) {
        c.weight = c.units * box.weight;
        c.volume = box.productType == ptSofa ? box.unitVolume : std::max(c.volume, box.unitVolume);
        c.stackQty = std::max(box.bundleQuantity, 1);
        c.stackId = box.stackIx;
        c.loadableInOwnBox = box.loadableInOwnBox;
    }
    c.stackWeight = c.weight;
    if (c.HasPartSpaces()) {
        c.volume = c.units * box.unitVolume;
    } else if (Has(bd, ftrVantric)) {
        c.volume = c.length * c.width * (c.stackCode == -1 ? 100 : 50);
    }
    if (box.configUnitIsPerc) c.volume = c.units / 100.0 * box.unitVolume;
    // Copied after the branches above have settled the volume; moved earlier, it would miss their
    // overrides.
    c.effVolume = c.volume;
    if (c.matching.IsEmpty()) c.matching = box.matching;
    if (box.productType == ptBox) {
        if (c.linkedConfig == nullptr) LinkTurnedConfig(box, c);
        // With configurations visited from last to first, one of orientation 1 replaces any
        // earlier choice. Otherwise the first upright one met is kept, and one that is not upright
        // only holds the place until another single-unit configuration comes.
        if (c.units == 1 &&
            (box.mainConfig == nullptr || !box.mainConfig->IsUpright() || c.orientation == 1)) {
            box.mainConfig = &c;
        }
    }
    box.minConfigUnits = std::min(box.minConfigUnits, c.units);
    if (RollLoadedAsBox(box, c0)) c.rollAxis = kNotRound;
}

}  // namespace

bool RollLoadedAsBox(const tBoxInfo& box, const TContainerInfo& c0) noexcept {
    // Holds for any product type under this rule, so a true result does not prove that the box is
    // a roll.
    if (c0.settings.rollloadingrule == 3) return true;
    return OrientationTypeOf(box.productType, box.baseConfig.length, box.baseConfig.width) != box.productType;
}

namespace {

void SetDefaultsOfBox(tBData& bd, TCData& cd, tBoxInfo& box) {
    const TContainerInfo& c0 = C0(cd);
    // Set before the configurations are visited, since SetDefaultsOfConfig builds their volumes
    // from it.
    box.unitVolume = UnitVolumeOf(box);
    box.effUnitVolume = box.unitVolume;
    const double L = box.baseConfig.length;
    const double W = box.baseConfig.width;
    box.nestedVolumeStep = box.hasStackHeight ? L * W * box.stackHeight : box.unitVolume;
    // A 120 x 80 box with 6 items has 1600 of area per item, so the step is 40.
    if (box.numItems > 1) {
        // The grid test divides by the step: a step that rounds to 0 would leave no grid at all.
        box.positionStep =
            std::max<double>(1, static_cast<double>(RoundHalfEven(std::sqrt(L * W / box.numItems))));
    }
    if (!TolEqual(box.bulkVolume, 0) && (Has(bd, ftrBramvel) || Has(bd, ftrPlosk))) {
        for (auto& c : box.configs) {
            // A restriction that no container meets is replaced by member 0 alone. This has to
            // happen before the loop below, which removes configurations that do not match a
            // single container type.
            if (!HasNonZeroMember(c->matching)) continue;
            const bool matchesAny =
                std::any_of(cd.containers.begin(), cd.containers.end(),
                            [&](const TContainerInfo& k) { return c->MatchesContainer(k); });
            if (!matchesAny) {
                c->matching.Clear();
                c->matching.Include(0);
            }
        }
    }
    if (SingleContainerType(cd)) {
        // Runs backwards because RemoveConfig shortens the list. Removal comes before the
        // defaults, so that the main configuration and links are chosen among the remaining ones.
        for (std::size_t i = box.configs.size(); i-- > 0;) {
            if (!box.configs[i]->MatchesContainer(c0)) box.RemoveConfig(box.configs[i].get());
        }
    }
    if (!box.configs.empty()) box.minConfigUnits = box.configs.front()->units;
    int32_t largestLayer = 0;
    for (std::size_t i = box.configs.size(); i-- > 0;)
        SetDefaultsOfConfig(bd, c0, box, *box.configs[i], largestLayer);

    if (Has(bd, ftrHZV) && !bd.layerQuantityCut) {
        const double lc = c0.length;
        const double wc = c0.width;
        const int v = Variant(bd);
        // Applies to a nearly square floor and more than two layers' worth of boxes: 120 x 100
        // passes because 150 > 120, and with a largest layer of 20 the quantity must exceed 41.
        // The flag then keeps later box types from being cut as well.
        if (1.5 * std::min(lc, wc) > std::max(lc, wc) && largestLayer > 0 &&
            2 * static_cast<int64_t>(largestLayer) + 1 < box.quantity && (v == 2 || v == 3)) {
            bd.layerQuantityCut = true;
            box.quantity = 0;
            TContainerInfo& first = C0(cd);
            first.settings.maxnonimproveiters = 5;
            first.savedMaxNonImproveIters = 5;
        }
    }
    const bool anyOwnBox = std::any_of(box.configs.begin(), box.configs.end(),
                                       [](const auto& c) { return c->loadableInOwnBox; });
    // The box flag is only ever cleared here; a configuration that allows it does not switch it
    // on.
    if (!anyOwnBox) box.loadableInOwnBox = false;
}

}  // namespace

void SetConfigDefaults(tBData& bd, TCData& cd) {
    for (auto& bp : bd.boxes) SetDefaultsOfBox(bd, cd, *bp);
}

void SortBoxTypes(tBData& bd) {
    using BoxPtr = std::unique_ptr<tBoxInfo>;
    if (Has(bd, ftrVashtol) || Has(bd, ftrDRoK)) {
        // The boxes are held by pointer, so sorting moves no box or configuration and the
        // mainConfig and linkedConfig pointers stay valid. When both sorts apply, the stack code
        // order is made last.
        SafeSort(bd.boxes,
                 [](const BoxPtr& a, const BoxPtr& b) { return tBData::CompareBoxesByVolume(*a, *b) < 0; });
    }
    if (Has(bd, ftrNupri2)) {
        SafeSort(bd.boxes, [](const BoxPtr& a, const BoxPtr& b) {
            return tBData::CompareBoxesByStackCode(*a, *b) < 0;
        });
        bd.ResetActiveBoxes();
    }
}

void PairPredefinedLayers(tBData& bd, TCData& cd) {
    if (!Has(bd, ftrHZV)) return;
    const TContainerInfo& c0 = C0(cd);
    const auto isLayerFor = [&](const tBoxInfo& owner, const tConfigInfo& d) {
        return d.isPredefinedLayer && Usable(owner, d) && d.MatchesContainer(c0);
    };
    for (auto& bp : bd.boxes) {
        tBoxInfo& b = *bp;
        for (auto& cp : b.configs) {
            tConfigInfo& c = *cp;
            if (!c.isPredefinedLayer || !Usable(b, c)) continue;
            // A single-stage layer needs just one usable layer of another box type that may lie on
            // it without the pair being blocked; the search stops at the first. Other layers get a
            // count of their possible partners instead.
            if (c.singleStageUse) {
                bool partner = false;
                for (const auto& op : bd.boxes) {
                    if (op.get() == &b) continue;
                    for (const auto& dp : op->configs) {
                        const tConfigInfo& d = *dp;
                        if (isLayerFor(*op, d) && bd.CanStackOn(d.stackCode, c.stackCode, 1, 1) &&
                            !OtherBoxBlocksPair(bd, d, c, c0)) {
                            partner = true;
                            break;
                        }
                    }
                    if (partner) break;
                }
                if (!partner) c.units = kNeverUnits;
            } else {
                int32_t count = 0;
                for (const auto& op : bd.boxes) {
                    if (op.get() == &b) continue;
                    for (const auto& dp : op->configs) {
                        const tConfigInfo& d = *dp;
                        if (!isLayerFor(*op, d) || !bd.CanStackOn(d.stackCode, c.stackCode, 1, 1)) continue;
                        ++count;
                        // A single-stage partner that works both above and below counts twice:
                        // three partners, one of them like this, give 4.
                        if (d.singleStageUse && bd.CanStackOn(c.stackCode, d.stackCode, 1, 1)) ++count;
                    }
                }
                c.stackPartnerCount = count;
            }
        }
    }

    // A single-stage layer left without a partner may have been the only one in use.
    bd.partSpacesUsed = false;
    for (const auto& bp : bd.boxes) {
        for (const auto& cp : bp->configs) {
            if (Usable(*bp, *cp) && cp->HasPartSpaces()) bd.partSpacesUsed = true;
        }
    }

    for (auto& bp : bd.boxes) {
        tBoxInfo& b = *bp;
        if (b.mainConfig == nullptr) continue;
        const tConfigInfo& m = *b.mainConfig;
        // The overhang that a single unit may have, as a length.
        const double d = (1 - m.SupportFactor(c0)) * std::min(m.length, m.width);
        for (auto& cp : b.configs) {
            tConfigInfo& c = *cp;
            // Predefined layers keep their support factor; only other composed configurations get
            // the derived one.
            if (!Usable(b, c) || !c.HasPartSpaces() || c.isPredefinedLayer) continue;
            // The allowed overhang stays the same length on a larger base. A 600 x 400 unit with
            // factor 0.8 may overhang 80; on a composed side of 800 that gives 1 - 80 / 800 = 0.9.
            const double side = std::min(c.length, c.width);
            // A composed configuration without floor extent has no overhang to speak of.
            if (side > 0) c.minSupportFactor = 1 - d / side;
        }
    }
}

}  // namespace boxprep
}  // namespace trv
