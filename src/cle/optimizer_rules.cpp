// The engine driver's account of the rules a job gives that the engine planning it does not hold:
// each is named in the answer's warnings, never dropped in silence. The design record's table of
// the job vocabulary (job-rules.md) says for every rule who keeps it.
#include <set>
#include <string>

#include "cle/optimizer.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

constexpr double kNoLimit = 9999999;

// A rule of one record type, when the job gives it (a value other than the documents' default),
// and why it is not held when that is not that no engine keeps it.
template <class T>
struct TGivenRule {
    const char* name;
    bool (*given)(const T& r);
    const char* why = nullptr;
};

// Rules the container loading engine alone holds; the pallet building engine's runs say so: the
// gaps across the width between the units of a row and along the length between zone pairs, the
// cap on blocks per container, preferred containers (its rounds), clamp space of configurations.
constexpr TGivenRule<TXMLSettings> kContainerEngineSettings[] = {
    {"minwidthgap", [](const TXMLSettings& s) { return s.minwidthgap != 0; }},
    // 0 reads as no limit, as the readers read it.
    {"maxwidthgap", [](const TXMLSettings& s) { return s.maxwidthgap > 0 && s.maxwidthgap < kNoLimit; }},
    {"minlengthgap", [](const TXMLSettings& s) { return s.minlengthgap != 0; }},
    {"maxlengthgap", [](const TXMLSettings& s) { return s.maxlengthgap > 0 && s.maxlengthgap < kNoLimit; }},
    {"maxnumblocksperlc", [](const TXMLSettings& s) { return s.maxnumblocksperlc < 999999; }},
};
constexpr TGivenRule<TXMLContainer> kContainerEngineContainer[] = {
    {"preferred", [](const TXMLContainer& c) { return c.preferred; }},
};
constexpr TGivenRule<TXMLConfig> kContainerEngineConfig[] = {
    {"clampspace", [](const TXMLConfig& c) { return c.clampspace > 0; }},
};

// Rules of the vocabulary that both readers take and no engine keeps.
constexpr TGivenRule<TXMLSettings> kUnkeptSettings[] = {
    {"estimatepercentage", [](const TXMLSettings& s) { return s.estimatepercentage != 80; }},
    {"unloadedunitstonextstage", [](const TXMLSettings& s) { return s.unloadedunitstonextstage; }},
    {"loadbynetweight", [](const TXMLSettings& s) { return s.loadbynetweight; }},
    // Records made without a document (database rows) hold 0 for these two: not given either.
    {"maxpalletoverhang",
     [](const TXMLSettings& s) { return s.maxpalletoverhang > 0 && s.maxpalletoverhang < kNoLimit; }},
    {"defaultclampspace", [](const TXMLSettings& s) { return s.defaultclampspace != 8 && s.defaultclampspace != 0; }},
};
constexpr TGivenRule<TXMLContainer> kUnkeptContainer[] = {
    {"topspace", [](const TXMLContainer& c) { return c.topspace != 0; }},
    {"maxvolumetoload", [](const TXMLContainer& c) { return c.maxvolumetoload > 0; }},
    {"defaultnum", [](const TXMLContainer& c) { return c.defaultnum != 999999; }},
    {"minfrontaxleweightperc", [](const TXMLContainer& c) { return c.minfrontaxleweightperc > 0; },
     "only the truck pallet patterns (feature code D&Q) keep it"},
};
constexpr TGivenRule<TXMLParameters> kUnkeptParameters[] = {
    {"featurescode", [](const TXMLParameters& p) { return !p.featurescode.empty(); }},
    {"runtimeunit", [](const TXMLParameters& p) { return !p.runtimeunit.empty() && !SameText(p.runtimeunit, "sec"); },
     "every run time is read in seconds"},
    {"minbottomonlyweight", [](const TXMLParameters& p) { return p.minbottomonlyweight != 0; }},
    {"palletsalwaysstraightup", [](const TXMLParameters& p) { return p.palletsalwaysstraightup; }},
    {"standarddoorwaypallet", [](const TXMLParameters& p) { return !p.standarddoorwaypallet.empty(); }},
    {"sequencemeansdrop", [](const TXMLParameters& p) { return p.sequencemeansdrop; }},
    {"configpriorityisstage", [](const TXMLParameters& p) { return p.configpriorityisstage; }},
    {"combineposonlyinlaststage", [](const TXMLParameters& p) { return p.combineposonlyinlaststage; }},
};
constexpr TGivenRule<TXMLLoad> kUnkeptLoad[] = {
    {"stablemixedpalletload", [](const TXMLLoad& l) { return l.stablemixedpalletload; }},
    {"loadproportionally", [](const TXMLLoad& l) { return l.loadproportionally; }},
};
constexpr TGivenRule<TXMLStage> kUnkeptStage[] = {
    {"stablemixedpalletload", [](const TXMLStage& s) { return s.stablemixedpalletload; }},
    {"loadproportionally", [](const TXMLStage& s) { return s.loadproportionally; }},
};
constexpr TGivenRule<TXMLProduct> kUnkeptProduct[] = {
    {"neverindoorway", [](const TXMLProduct& p) { return p.neverindoorway; }},
    {"itemsareset", [](const TXMLProduct& p) { return p.itemsareset; }},
    {"handlingedge", [](const TXMLProduct& p) { return p.handlingedge > 0; }},
};
constexpr TGivenRule<TXMLConfig> kUnkeptConfig[] = {
    {"lengthandwidthswapped", [](const TXMLConfig& c) { return c.lengthandwidthswapped; }},
    {"numunitsmax", [](const TXMLConfig& c) { return c.numunitsmax > c.numunits; }},
};

constexpr const char* kNoEngine = "no engine keeps it";

std::string EngineName(std::string_view kind) {
    return kind == "MPE" ? "the pallet building engine" : "the container loading engine";
}

template <class T>
std::string WhyNot(const TGivenRule<T>& rule) {
    return rule.why != nullptr ? rule.why : kNoEngine;
}

// Not kept by the engine of this run, kept by the container loading engine.
std::string OnlyTheContainerEngine(std::string_view kind) {
    return EngineName(kind) + " plans this job and does not keep it (" + EngineName("CLE") + " does)";
}

}  // namespace

void TOptimizer::WarnRulesNotHeld(const TXMLContainer& c, const TXMLSettings& s) {
    if (!VolatileData) return;
    const std::string kind = FEngineKind.empty() ? std::string("CLE") : FEngineKind;
    const std::string of = " of container " + c.containerid;
    if (kind != "CLE") {
        for (const auto& rule : kContainerEngineSettings)
            if (rule.given(s))
                VolatileData->WarnRuleNotHeld("setting " + std::string(rule.name) + of, OnlyTheContainerEngine(kind));
        for (const auto& rule : kContainerEngineContainer)
            if (rule.given(c))
                VolatileData->WarnRuleNotHeld("container " + std::string(rule.name) + of, OnlyTheContainerEngine(kind));
    }
    for (const auto& rule : kUnkeptSettings)
        if (rule.given(s)) VolatileData->WarnRuleNotHeld("setting " + std::string(rule.name) + of, WhyNot(rule));
    for (const auto& rule : kUnkeptContainer)
        if (rule.given(c)) VolatileData->WarnRuleNotHeld("container " + std::string(rule.name) + of, WhyNot(rule));
    if (SameText(c.pallet.palletloadingmode, "mcsgripper") && CLEData) {
        const std::string why = CLEData->optInfo.gripper.WhyNoPickPlan();
        if (!why.empty())
            VolatileData->WarnRuleNotHeld("palletloadingmode \"mcsgripper\"" + of, why + "; its load is not planned");
    }
}

void TOptimizer::WarnJobRulesNotHeld(int32_t stageIndex) {
    if (!VolatileData || !CLEData) return;
    TVolatileData& vd = *VolatileData;
    if (const std::shared_ptr<const TXMLParameters> p = MasterData().Parameters())
        for (const auto& rule : kUnkeptParameters)
            if (rule.given(*p)) vd.WarnRuleNotHeld("parameter " + std::string(rule.name), WhyNot(rule));
    if (vd.Solution)
        for (const auto& rule : kUnkeptLoad)
            if (rule.given(*vd.Solution)) vd.WarnRuleNotHeld("load " + std::string(rule.name), kNoEngine);
    if (stageIndex >= 1 && static_cast<std::size_t>(stageIndex) <= vd.StageList.size())
        for (const auto& rule : kUnkeptStage)
            if (rule.given(*vd.StageList[static_cast<std::size_t>(stageIndex - 1)]))
                vd.WarnRuleNotHeld("stage " + std::string(rule.name), kNoEngine);
    std::set<std::string> products;
    for (const auto& box : CLEData->cleBoxes) {
        if (!products.insert(box->productid).second) continue;
        const std::string of = " of product " + box->productid;
        for (const auto& rule : kUnkeptProduct)
            if (rule.given(*box)) vd.WarnRuleNotHeld("product " + std::string(rule.name) + of, kNoEngine);
        std::vector<TRecordRef<TXMLConfig>> configs;
        if (!MasterData().getAllConfigs(box->productid, configs)) continue;
        const std::string kind = FEngineKind.empty() ? std::string("CLE") : FEngineKind;
        for (const auto& config : configs) {
            if (!config) continue;
            for (const auto& rule : kUnkeptConfig)
                if (rule.given(*config))
                    vd.WarnRuleNotHeld("configuration " + std::string(rule.name) + of, WhyNot(rule));
            if (kind == "CLE") continue;
            for (const auto& rule : kContainerEngineConfig)
                if (rule.given(*config))
                    vd.WarnRuleNotHeld("configuration " + std::string(rule.name) + of, OnlyTheContainerEngine(kind));
        }
    }
}

}  // namespace trv
