// The engine driver's account of the rules a job gives that the engine planning it does not hold:
// each is named in the answer's warnings, never dropped in silence.
#include <string>

#include "cle/optimizer.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

constexpr double kNoLimit = 9999999;

// A rule of a container's settings that one engine alone holds, and when the job gives it.
struct TOneEngineRule {
    const char* name;    // the setting as the job gives it
    const char* heldBy;  // the engine kind that holds it
    bool (*given)(const TXMLSettings& s);
};

// The gaps across the width between the units of a row and the cap on blocks per container are
// kept by the container loading engine's construction alone.
constexpr TOneEngineRule kOneEngineRules[] = {
    {"minwidthgap", "CLE", [](const TXMLSettings& s) { return s.minwidthgap != 0; }},
    {"maxwidthgap", "CLE", [](const TXMLSettings& s) { return s.maxwidthgap < kNoLimit; }},
    {"maxnumblocksperlc", "CLE", [](const TXMLSettings& s) { return s.maxnumblocksperlc < 999999; }},
};

std::string EngineName(const std::string& kind) {
    return kind == "MPE" ? "the pallet building engine" : "the container loading engine";
}

}  // namespace

void TOptimizer::WarnRulesNotHeld(const TXMLContainer& c, const TXMLSettings& s) {
    if (!VolatileData) return;
    const std::string kind = FEngineKind.empty() ? std::string("CLE") : FEngineKind;
    for (const TOneEngineRule& rule : kOneEngineRules) {
        if (kind == rule.heldBy || !rule.given(s)) continue;
        VolatileData->WarnRuleNotHeld("setting " + std::string(rule.name) + " of container " + c.containerid,
                                      EngineName(kind) + " plans this job and does not keep it (" +
                                          EngineName(rule.heldBy) + " does)");
    }
    if (SameText(c.pallet.palletloadingmode, "mcsgripper") && CLEData) {
        const std::string why = CLEData->optInfo.gripper.WhyNoPickPlan();
        if (!why.empty())
            VolatileData->WarnRuleNotHeld("palletloadingmode \"mcsgripper\" of container " + c.containerid,
                                          why + "; its load is not planned");
    }
}

}  // namespace trv
