// The per-thread preparation of the packing model before a search, and its text dump.
#include "packing/model_pipeline.hpp"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "foundation/format.hpp"
#include "foundation/prod_type.hpp"
#include "packing/auto_zones.hpp"
#include "packing/box_data.hpp"
#include "packing/box_preprocess.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {

// Prepares one thread's packing model in a fixed order of steps and writes the prepared model as
// plain text. The steps work on the same two objects in place: the containers are prepared first
// because box processing reads them, then they are adapted to the processed boxes, and automatic
// zones come last, from statistics of those boxes. The dump functions only read the model, and
// each builds its text from those for the nested items. Configurations appear by their position in
// the box, never by address, so dumps of separately built models can be compared line by line.
bool PrepareThreadModel(TCData& cd, tBData& bd, TStopPoll* stop) {
    // An empty side is no failure: true is returned with both objects untouched, so the result
    // alone doesn't tell that anything was prepared.
    if (cd.containers.empty() || bd.boxes.empty()) return true;
    // The container set learns only whether there are fixed boxes, not which ones.
    cd.Prepare(!bd.fixedBoxes.empty());
    // Leaving here skips both later steps, so the containers stay unadapted and get no automatic
    // zones from this call.
    if (!ProcessBoxData(bd, cd, stop)) return false;
    AdaptContainers(bd, cd);
    // Either roll flag is enough to skip the zones. The flags and the statistics are read only
    // now, after ProcessBoxData, so moving this step up would base the zones on unprocessed boxes.
    if (!bd.onlyRolls && !bd.rollsMixed) CreateAutoZones(cd, AutoZoneStatsOf(bd));
    return true;
}

namespace {

// Floating-point values go through here because std::to_string would write a double with six fixed
// decimals, turning 1.5 into 1.500000 and a very small value into 0.000000.
std::string Num(double v) { return FormatGeneral(v); }

// The switch has no default, so a compiler can warn when a new product type is not handled; such a
// value prints as "?". The views point to literals and stay valid, but need turning into
// std::string before they are joined with +.
std::string_view TypeName(TProdType t) {
    switch (t) {
        case ptBox:
            return "box";
        case ptRoll:
            return "roll";
        case ptPallet:
            return "pallet";
        case ptSofa:
            return "sofa";
        case ptTrapezoid:
            return "trapezoid";
        case ptComplex:
            return "complex";
        case ptLiquid:
            return "liquid";
        case ptVirtual:
            return "virtual";
        case ptBulk:
            return "bulk";
    }
    return "?";
}

std::string Dims(double l, double w, double h) { return Num(l) + " x " + Num(w) + " x " + Num(h); }
std::string At(const T3DCoord& c) {
    std::string s = "(";
    s += Num(c.lcoord) + ", " + Num(c.wcoord) + ", " + Num(c.hcoord) + ")";
    return s;
}

// Writes the members in ascending order, whatever order they were added in: 7 and 1 give {1,7}, an
// empty set gives {}.
std::string Codes(const TByteSet& s) {
    std::string out = "{";
    bool first = true;
    // The counter is an int on purpose: an 8-bit one would wrap from 255 to 0 and the loop would
    // not end.
    for (int z = 0; z <= 255; ++z) {
        if (!s.Contains(z)) continue;
        if (!first) out += ",";
        out += std::to_string(z);
        first = false;
    }
    return out + "}";
}

// Zero is asked for separately and written first; the others follow in the order GetElements
// returns them. This relies on GetElements leaving zero out, otherwise it would appear twice.
std::string Members(const TBigSet& s) {
    std::string out = "{";
    bool first = true;
    if (s.Contains(0)) {
        out += "0";
        first = false;
    }
    for (int32_t e : s.GetElements()) {
        if (!first) out += ",";
        out += std::to_string(e);
        first = false;
    }
    return out + "}";
}

// Names of the flags that are set, "-" when none is.
std::string SetFlags(std::initializer_list<std::pair<std::string_view, bool>> flags) {
    std::string out;
    for (const auto& [name, on] : flags) {
        if (!on) continue;
        if (!out.empty()) out += " ";
        out += name;
    }
    // The dash keeps a visible word after "flags", so an item with no flag set differs from a line
    // that was cut short.
    return out.empty() ? "-" : out;
}

// Finds a configuration by address, not by content, so two with equal dimensions keep different
// positions. The result is the index in box.configs, -1 for a null pointer such as a missing link,
// and -2 for a configuration that belongs elsewhere.
int32_t ConfigPosition(const tBoxInfo& box, const tConfigInfo* c) {
    if (c == nullptr) return -1;
    for (std::size_t i = 0; i < box.configs.size(); ++i) {
        if (box.configs[i].get() == c) return static_cast<int32_t>(i);
    }
    return -2;  // not one of the box's own
}

// Unlike the public dump functions this returns no line end; DumpContainer adds both the indent
// and the line break.
std::string ZoneLine(const tZoneInfo& z) {
    return "zone " + std::to_string(z.zoneIndex) + ": " + Dims(z.length, z.width, z.height) + " at " +
           At(z.crd) + " seq " + std::to_string(z.sequence) + " corner " + std::to_string(z.startCorner) +
           " kind " + std::to_string(z.kind) + " minFill " + Num(z.minFill) + " maxUnits " +
           std::to_string(z.maxUnits) + " maxStack " + std::to_string(z.maxStack) + " matching " +
           Codes(z.matching) + " flags " +
           SetFlags({{"fromRight", z.fromRight},
                     {"generated", z.generated},
                     {"flexible", z.flexible},
                     {"growL", z.growLength},
                     {"growW", z.growWidth},
                     {"growH", z.growHeight},
                     {"oneProduct", z.oneProductOnly},
                     {"flag1", z.zoneFlag1},
                     {"flag2", z.zoneFlag2}});
}

}  // namespace

// The box must be the owner of the configuration: its number, its link and the "main" flag are all
// worked out against that box. With another box the number would read -2.
std::string DumpConfig(const tBoxInfo& box, const tConfigInfo& c) {
    std::string s =
        "config " + std::to_string(ConfigPosition(box, &c)) + ": " + Dims(c.length, c.width, c.height) +
        " o" + std::to_string(c.orientation) + " units " + std::to_string(c.units) + " weight " +
        Num(c.weight) + " stackWeight " + Num(c.stackWeight) + " volume " + Num(c.volume) + " priority " +
        std::to_string(c.priority) + " maxStack " + std::to_string(c.maxStack) + " maxSupported " +
        Num(c.maxSupportedWeight) + " stackCode " + std::to_string(c.stackCode) + " stackQty " +
        std::to_string(c.stackQty) + " bottomTop " + std::to_string(c.bottomTopOnly) + " rollAxis " +
        std::to_string(c.rollAxis) + " matching " + Codes(c.matching) + " linked " +
        std::to_string(ConfigPosition(box, c.linkedConfig)) + " minSupport " + Num(c.minSupportFactor) +
        " partners " + std::to_string(c.stackPartnerCount) + " flags " +
        SetFlags({{"main", box.mainConfig == &c},
                  {"fromConfig", c.fromConfig},
                  {"layer", c.isPredefinedLayer},
                  {"ownBox", c.loadableInOwnBox}});
    s += "\n";
    // The four blanks are fixed here because DumpBox puts its two blanks only before the first
    // line of this text. Parts thus stand one level below their configuration in a full dump.
    for (const t3DSpace& p : c.partSpaces)
        s += "    part " + Dims(p.length, p.width, p.height) + " at " + At(p.crd) + "\n";
    return s;
}

// A missing container set prints as "-" and an existing but empty one as {}, so the two cases stay
// distinct.
std::string DumpBox(const tBoxInfo& b) {
    std::string s =
        "box " + std::to_string(b.index) + " \"" + b.id + "\": " + std::string(TypeName(b.productType)) +
        " " + Dims(b.length, b.width, b.height) + " weight " + Num(b.weight) + " cost " + Num(b.cost) +
        " quantity " + std::to_string(b.quantity) + " remaining " + std::to_string(b.remaining) +
        " sequence " + std::to_string(b.sequence) + " (was " + std::to_string(b.origSequence) + ")" +
        " group " + std::to_string(b.groupIndex) + " combi " + std::to_string(b.combiCode) + " po " +
        std::to_string(b.po) + " unitVolume " + Num(b.unitVolume) + " step " + Num(b.positionStep) +
        " minUnits " + std::to_string(b.minConfigUnits) + " maxPriority " + std::to_string(b.maxPriority) +
        " countLimit " + std::to_string(b.countLimit) + " containers " +
        (b.containerSet ? Members(*b.containerSet) : std::string("-")) + " flags " +
        SetFlags({{"optional", b.optional},
                  {"bottomOnly", b.bottomOnly},
                  {"ownBox", b.loadableInOwnBox},
                  {"weakTop", b.weakTop},
                  {"cannotStandOnAll", b.cannotStandOnAll},
                  {"fixedBox", b.hasFixedBox}});
    // Boxes without pick zones get no such section at all, rather than an empty one.
    if (b.pickZoneCount > 0) {
        s += " pickZones";
        // The count and the list are separate fields, so both limit the loop: a count of 3 with a
        // list of 2 entries writes two and doesn't read past the end.
        for (int32_t i = 0; i < b.pickZoneCount && i < static_cast<int32_t>(b.pickZoneList.size()); ++i) {
            s += ' ';
            s += std::to_string(b.pickZoneList[static_cast<std::size_t>(i)]);
        }
    }
    s += "\n";
    for (const auto& c : b.configs) s += "  " + DumpConfig(b, *c);
    return s;
}

// Both the current and the saved weight capacity are written, so a change to one of them shows. Of
// the middle gap only its presence appears, as a flag, not its size.
std::string DumpContainer(const TContainerInfo& k) {
    const TXMLSettings& st = k.settings;
    std::string s = "container " + std::to_string(k.index) + ": " + Dims(k.length, k.width, k.height) +
                    " available " + std::to_string(k.availability) + " weightCapacity " +
                    Num(k.weightCapacity) + " savedWeightCapacity " + Num(k.savedWeightCapacity) +
                    " valueMax " + Num(k.valueMax) + " cappedVolume " + Num(k.cappedVolume) +
                    " flexZoneVariation " + Num(k.flexZoneVariation) + " flags " +
                    SetFlags({{"pallet", k.isPallet},
                              {"autoZoned", k.autoZoned},
                              {"layerZones", k.hasLayerZones},
                              {"lengthSplit", k.lengthSplitZones},
                              {"separatorZones", k.separatorZones},
                              {"flexChain", k.flexZoneChain},
                              {"compactInHeight", k.compactInHeight},
                              {"separatorsUsable", k.separatorsUsable},
                              {"middleGap", k.middleGap.has_value()}}) +
                    "\n";
    // Only a selection of the settings is written: containers that differ just in unitlengthmargin
    // or stacksamecodeonly, for example, give the same text here.
    s += "  settings: overallmaxstack " + std::to_string(st.overallmaxstack) + " maxreach " +
         Num(st.maxreach) + " maxnonimproveiters " + std::to_string(st.maxnonimproveiters) +
         " seqseparatorthickness " + Num(st.seqseparatorthickness) + " flags " +
         SetFlags({{"loadproducttogether", st.loadproducttogether},
                   {"loadproductsconsecutively", st.loadproductsconsecutively},
                   {"keepitemsinonecontainer", st.keepitemsinonecontainer},
                   {"neversplitboxes", st.neversplitboxes}}) +
         "\n";
    s += "  pallet: maxlengthoverhang " + Num(k.pallet.maxlengthoverhang) + " maxwidthoverhang " +
         Num(k.pallet.maxwidthoverhang) + " flags " +
         SetFlags({{"loadinlayers", k.pallet.loadinlayers},
                   {"spreadblocks", k.pallet.spreadblocks},
                   {"fliplayers", k.pallet.fliplayers}}) +
         "\n";
    for (const tZoneInfo& z : k.zones) s += "  " + ZoneLine(z) + "\n";
    return s;
}

// Run-wide totals come first, then dimensions and flags, then one line per batch and per group in
// stored order.
std::string DumpRun(const tBData& bd) {
    std::string s = "run: boxTypes " + std::to_string(bd.numBoxTypes) + " requested " +
                    std::to_string(bd.requestedUnits) + " units " + std::to_string(bd.totalUnits) +
                    " volume " + Num(bd.totalVolume) + " avgUnitVolume " + Num(bd.avgUnitVolume) +
                    " avgUnitWeight " + Num(bd.avgUnitWeight) + " sequences " +
                    std::to_string(bd.numSequences) + " batches " + std::to_string(bd.numBatches) +
                    " combiCodes " + std::to_string(bd.numCombiCodes) + " highestComponent " +
                    std::to_string(bd.highestComponent) + " pickZones " + std::to_string(bd.numPickZones) +
                    "\n";
    // ApplyUnitSpacing stores these values after adding margins and padding to the units. It takes
    // footprintSide as the larger of the smallest length and the smallest width, so minima of 40
    // and 30 give 40.
    s += "  dims: length " + Num(bd.minUnitLength) + ".." + Num(bd.maxUnitLength) + " height " +
         Num(bd.minUnitHeight) + ".." + Num(bd.maxUnitHeight) + " footprintSide " + Num(bd.minFootprintSide) +
         "\n";
    // The labels are not always the field names: "stackingPoints" shows unstackableFloorHeavy.
    // Renaming a label changes the text that existing comparisons may rely on.
    s += "  flags " +
         SetFlags({{"optionalBoxes", bd.hasOptionalBoxes},
                   {"stackCodes", bd.stackCodesUsed},
                   {"severalCombiCodes", bd.severalCombiCodes},
                   {"percentUnits", bd.percentUnitsUsed},
                   {"sofas", bd.sofasUsed},
                   {"topTypes", bd.topTypesUsed},
                   {"structuredTops", bd.structuredTopsUsed},
                   {"mergedBoxes", bd.mergedBoxes},
                   {"partialPicks", bd.partialPicks},
                   {"footprintRules", bd.footprintRulesUsed},
                   {"nesting", bd.nestingUsed},
                   {"perContainerLimits", bd.perContainerLimits},
                   {"fromConfigs", bd.fromConfigsUsed},
                   {"keepBoxHeight", bd.configsKeepBoxHeight},
                   {"partSpaces", bd.partSpacesUsed},
                   {"prioritiesDiffer", bd.prioritiesDiffer},
                   {"bottomOnlyBox", bd.bottomOnlyBox},
                   {"singlePlainBoxType", bd.singlePlainBoxType},
                   {"allStandingRolls", bd.allStandingRolls},
                   {"onlyRolls", bd.onlyRolls},
                   {"rollsMixed", bd.rollsMixed},
                   {"hasRolls", bd.hasRolls},
                   {"heavyStackRisk", bd.heavyStackRisk},
                   {"mixedSequences", bd.mixedSequences},
                   {"finishEachSequence", bd.finishEachSequence},
                   {"groupsAsSets", bd.groupsAsSets},
                   {"stackingPoints", bd.unstackableFloorHeavy},
                   {"layerQuantityCut", bd.layerQuantityCut}}) +
         "\n";
    // Batches, groups and boxes are held through pointers that are followed unchecked, so none of
    // these lists may contain a null entry.
    for (const auto& b : bd.batches) {
        s += "  batch sequence " + std::to_string(b->sequence) + " group " + std::to_string(b->groupIndex) +
             " quantity " + std::to_string(b->quantityTotal) + " volume " + Num(b->volumeTotal) + "\n";
    }
    for (const auto& g : bd.groups) {
        s += "  group " + std::to_string(g->index) + " sequence " + std::to_string(g->sequence) +
             " quantity " + std::to_string(g->quantityTotal) + " footprint " + Num(g->footprintTotal) +
             " flags " + SetFlags({{"set", g->treatAsSet}}) + "\n";
    }
    return s;
}

// The parts can be joined without separators because each ends with its own line break. With no
// containers and no boxes the run section still appears.
std::string DumpPreparedModel(const TCData& cd, const tBData& bd) {
    std::string s;
    for (const TContainerInfo& k : cd.containers) s += DumpContainer(k);
    s += DumpRun(bd);
    for (const auto& b : bd.boxes) s += DumpBox(*b);
    return s;
}

}  // namespace trv
