// The checker's judgement of the job's own rules on small hand-made answers: axle limits, zones,
// stop order, fixed boxes, block weights and stages. Each rule has an answer that keeps it and one
// that breaks it (the latter the wrong answers the engines once gave).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"

namespace trv {
namespace {

// A job with one container C (600 x 240 x 240 unless given) and the products and lines given.
std::string RulesJob(const std::string& container, const std::string& sections, const std::string& products,
                     const std::string& lines, const std::string& load = R"(numstages="1")") {
    return R"(<vexlo><settings><setting settingsid="S"/></settings><containers>)" + container + "</containers>" + sections +
           "<products>" + products + R"(</products><loads><load loadid="L" )" + load + "/></loads><productstoload>" +
           lines + "</productstoload></vexlo>";
}

constexpr const char* kTruck =
    R"(<container containerid="C" type="Truck" settingsid="S" depth="600" width="240" height="240" maxweight="20000"/>)";

// One block of n units of l x w x h lying along the length, its back-left-bottom corner at (x, y, z).
std::string RulesBlock(const std::string& product, int autoid, double x, double y, double z, double l, double w,
                       double h, const std::string& extra = "", int seqno = 1, int stage = 1) {
    const auto n = [](double v) { return std::to_string(v); };
    return R"(<block productid=")" + product + R"(" autoid=")" + std::to_string(autoid) + R"(" stage=")" +
           std::to_string(stage) + R"(" containerseqno=")" + std::to_string(seqno) +
           R"(" orientationindex="1" numdeep="1" numwide="1" numhigh="1" length=")" + n(l) + R"(" width=")" + n(w) +
           R"(" height=")" + n(h) + R"(" unitlength=")" + n(l) + R"(" unitwidth=")" + n(w) + R"(" unitheight=")" + n(h) +
           R"(" depthcoord=")" + n(x) + R"(" widthcoord=")" + n(y) + R"(" heightcoord=")" + n(z) + "\" " + extra + "/>";
}

std::string RulesResult(const std::string& containers, const std::string& blocks, const std::string& more = "") {
    return "<vexlo><loadedcontainers>" + containers + "</loadedcontainers><blocks>" + blocks + "</blocks>" + more +
           "</vexlo>";
}

constexpr const char* kOneContainer = R"(<loadedcontainer stage="1" seqno="1" containerid="C"/>)";

struct TRuleCase {
    const char* name;
    std::string job, result;
    TViolationKind kind;  // the rule under test
    bool broken;          // the answer breaks it
};

std::vector<TRuleCase> RuleCases() {
    // Axles at 100 (1,000) and 1,200 (1,500) under a 2,000 unit: its centre must lie in 650..925.
    const std::string axleJob = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="1360" width="245" height="270" maxweight="24000"/>)",
        R"(<axles><axle containerid="C" depthcrd="100" maxweight="1000"/><axle containerid="C" depthcrd="1200" maxweight="1500"/></axles>)",
        R"(<product productid="H" length="120" width="100" height="100" weight="2000"/>)",
        R"(<producttoload autoid="1" productid="H" quantity="1"/>)");
    // Three axles: 100 (1,000) alone, 1,200 and 1,300 (1,500 each) a group at 1,250 that shares alike:
    // a 2,000 unit keeps them with its centre from 675 on. The first two alone (a lever 100..1,200)
    // would pass a centre of 650.
    const std::string threeAxleJob = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="1360" width="245" height="270" maxweight="24000"/>)",
        R"(<axles><axle containerid="C" depthcrd="100" maxweight="1000"/><axle containerid="C" depthcrd="1200" maxweight="1500"/>)"
        R"(<axle containerid="C" depthcrd="1300" maxweight="1500"/></axles>)",
        R"(<product productid="H" length="120" width="100" height="100" weight="2000"/>)",
        R"(<producttoload autoid="1" productid="H" quantity="1"/>)");
    // A single axle at 1,200 carries the whole 2,000 unit wherever it stands: 2,000 holds it, 1,999
    // does not.
    const auto oneAxleJob = [](const char* limit) {
        return RulesJob(
            R"(<container containerid="C" type="Truck" settingsid="S" depth="1360" width="245" height="270" maxweight="24000"/>)",
            std::string(R"(<axles><axle containerid="C" depthcrd="1200" maxweight=")") + limit + R"("/></axles>)",
            R"(<product productid="H" length="120" width="100" height="100" weight="2000"/>)",
            R"(<producttoload autoid="1" productid="H" quantity="1"/>)");
    };
    // Zone 1 (0..300) takes "F", zone 2 (300..600) "D".
    const std::string zoneJob = RulesJob(
        kTruck,
        R"(<zones><zone containerid="C" sequence="1" depthcrd="0" depth="300" width="240" height="240" pckmatchingcode="F"/>)"
        R"(<zone containerid="C" sequence="2" depthcrd="300" depth="300" width="240" height="240" pckmatchingcode="D"/></zones>)",
        R"(<product productid="DRY" length="60" width="40" height="40" weight="10" cntnrmatchingcode="d"/>)",
        R"(<producttoload autoid="1" productid="DRY" quantity="1"/>)");
    // Batch 2 listed first; batch 1 is loaded first, toward the front.
    const std::string stopJob = RulesJob(
        kTruck, "",
        R"(<product productid="S1" length="60" width="40" height="40" weight="10"/><product productid="S2" length="60" width="40" height="40" weight="10"/>)",
        R"(<producttoload autoid="1" productid="S2" quantity="2" batch="2"/><producttoload autoid="2" productid="S1" quantity="1" batch="1"/>)");
    const std::string s1 = "S1", s2 = "S2";
    // S1 (stop 1) rests 50 of its 60 on B1 (stop 1) and overhangs the front S2 (stop 2), 20 high.
    const std::string overhangJob = RulesJob(
        kTruck, "",
        R"(<product productid="B1" length="100" width="40" height="40" weight="10"/><product productid="S1" length="60" width="40" height="40" weight="10"/><product productid="S2" length="40" width="40" height="20" weight="10"/>)",
        R"(<producttoload autoid="1" productid="B1" quantity="1" batch="1"/><producttoload autoid="2" productid="S1" quantity="1" batch="1"/><producttoload autoid="3" productid="S2" quantity="2" batch="2"/>)");
    // A pallet fixed at 600 / 80.
    const std::string fixedJob = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="1360" width="245" height="270" maxweight="24000"/>)",
        R"(<fixedboxes><fixedbox productid="EP" containerseqno="1" length="120" width="80" height="150" lcoord="600" wcoord="80" hcoord="0"/></fixedboxes>)",
        R"(<product productid="EP" length="120" width="80" height="150" weight="300" sideupok="false" endupok="false"/>)",
        R"(<producttoload autoid="1" productid="EP" quantity="1"/>)");
    // Two fixed boxes: the pallet at 600 / 80, and a second one (of another product, or of the same).
    const auto twoFixed = [](const std::string& second) {
        return RulesJob(
            R"(<container containerid="C" type="Truck" settingsid="S" depth="1360" width="245" height="270" maxweight="24000"/>)",
            R"(<fixedboxes><fixedbox productid="EP" containerseqno="1" length="120" width="80" height="150" lcoord="600" wcoord="80" hcoord="0"/>)"
            R"(<fixedbox productid=")" + second + R"(" containerseqno="1" length="120" width="80" height="150" lcoord="0" wcoord="0" hcoord="0"/></fixedboxes>)",
            R"(<product productid="EP" length="120" width="80" height="150" weight="300" sideupok="false" endupok="false"/>)"
            R"(<product productid="CP" length="120" width="80" height="150" weight="300" sideupok="false" endupok="false"/>)",
            R"(<producttoload autoid="1" productid="EP" quantity="2"/><producttoload autoid="2" productid="CP" quantity="1"/>)");
    };
    const std::string epHeld = RulesBlock("EP", 1, 600, 80, 0, 120, 80, 150);
    // Two trucks, the pallet fixed in the second at 600 / 80; a free pallet of the first stands at the
    // same place in its own truck.
    const std::string fixedInSecondJob = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="1360" width="245" height="270" maxweight="24000"/>)",
        R"(<fixedboxes><fixedbox productid="EP" containerseqno="2" length="120" width="80" height="150" lcoord="600" wcoord="80" hcoord="0"/></fixedboxes>)",
        R"(<product productid="EP" length="120" width="80" height="150" weight="300" sideupok="false" endupok="false"/>)",
        R"(<producttoload autoid="1" productid="EP" quantity="2"/>)");
    const auto twoTrucks = [](int fixedFirst, int fixedSecond) {
        return R"(<loadedcontainer stage="1" seqno="1" containerid="C" numfixed=")" + std::to_string(fixedFirst) +
               R"("/><loadedcontainer stage="1" seqno="2" containerid="C" numfixed=")" + std::to_string(fixedSecond) + R"("/>)";
    };
    const std::string bothAtTheFixedPlace = RulesBlock("EP", 1, 600, 80, 0, 120, 80, 150, "", 1) +
                                            RulesBlock("EP", 1, 600, 80, 0, 120, 80, 150, "", 2);
    const std::string cpUnloaded = R"(<unloadedproducts><unloadedproduct id="CP" autoid="2" quantity="1"/></unloadedproducts>)";
    const auto warning = [](const std::string& reason) {
        return R"(<warnings><warning reason=")" + reason + R"("/></warnings>)";
    };
    // Zones that take "D": equal and flexible (each holds its bounds), or a chain of flexible zones
    // of other sizes, one behind the other (the bound between them may move).
    const auto flexibleZones = [](double first) {
        return RulesJob(
            kTruck,
            R"(<zones><zone containerid="C" sequence="1" depthcrd="0" depth=")" + std::to_string(first) +
                R"(" width="240" height="240" pckmatchingcode="D" flexible="true"/>)"
                R"(<zone containerid="C" sequence="2" depthcrd=")" + std::to_string(first) + R"(" depth=")" +
                std::to_string(600 - first) + R"(" width="240" height="240" pckmatchingcode="D" flexible="true"/></zones>)",
            R"(<product productid="DRY" length="60" width="40" height="40" weight="10" cntnrmatchingcode="d"/>)",
            R"(<producttoload autoid="1" productid="DRY" quantity="1"/>)");
    };
    const std::string unit = R"(<product productid="K" length="60" width="40" height="50" weight="20"/>)";
    const std::string unitLine = R"(<producttoload autoid="1" stage="1" productid="K" quantity="1"/>)";
    const std::string pallet =
        R"(<container containerid="P" type="Pallet" settingsid="S" depth="120" width="80" height="150" maxweight="1000"/>)";
    const std::string twoStageJob = RulesJob(pallet + kTruck, "", unit, unitLine, R"(numstages="2")");
    const std::string onPallet = RulesBlock("K", 1, 0, 0, 0, 60, 40, 50, R"(weight="20")");
    const std::string palletLoaded = R"(<loadedcontainer stage="1" seqno="1" containerid="P"/>)";
    const std::string truckLoaded = R"(<loadedcontainer stage="2" seqno="1" containerid="C"/>)";
    const std::string palletOnTruck = RulesBlock("L-stage2-1", 1, 0, 0, 0, 120, 80, 150, R"(weight="20")", 1, 2);
    const std::string stage1 = R"(<stages><stage stage="1" totalunits="1" loadedunits="1"/>)";
    // A flexible crate 120 x 80 x 100; with maxlength 240 it may grow to 240 long, without maxima
    // it keeps its own size.
    const std::string crateUnit = R"(<product productid="K" length="60" width="40" height="50" weight="10"/>)";
    const std::string crateLine = R"(<producttoload autoid="1" productid="K" quantity="4"/>)";
    const auto crateJob = [&](const std::string& maxima) {
        return RulesJob(R"(<container containerid="C" type="Rectangular" settingsid="S" depth="120" width="80" height="100" flexibledims="true" )" +
                            maxima + "/>",
                        "", crateUnit, crateLine);
    };
    const std::string row4 = R"(<block productid="K" autoid="1" containerseqno="1" orientationindex="1" numdeep="4" numwide="1" numhigh="1" length="240" width="40" height="50" unitlength="60" unitwidth="40" unitheight="50" depthcoord="0" widthcoord="0" heightcoord="0"/>)";
    // Two stops on two pallets, the pallets on a truck: each pallet takes the stop of its goods.
    const std::string stopsTwoStageJob = RulesJob(
        pallet + kTruck, "",
        R"(<product productid="S1" length="60" width="40" height="50" weight="20"/><product productid="S2" length="60" width="40" height="50" weight="20"/>)",
        R"(<producttoload autoid="1" productid="S2" quantity="1" batch="2"/><producttoload autoid="2" productid="S1" quantity="1" batch="1"/>)",
        R"(numstages="2")");
    const std::string twoPallets = R"(<loadedcontainer stage="1" seqno="1" containerid="P"/>)"
                                   R"(<loadedcontainer stage="1" seqno="2" containerid="P"/>)" +
                                   std::string(truckLoaded);
    const std::string stopGoods = RulesBlock("S2", 1, 0, 0, 0, 60, 40, 50) + RulesBlock("S1", 2, 0, 0, 0, 60, 40, 50, "", 2);
    // Margins of 40 to 60 % of the length and 30 to 70 % of the width under one 2,000 unit: its
    // centre must lie in 544..816 along the length and 73.5..171.5 across.
    std::string marginJob = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="1360" width="245" height="270" maxweight="24000"/>)",
        "", R"(<product productid="H" length="120" width="100" height="100" weight="2000"/>)",
        R"(<producttoload autoid="1" productid="H" quantity="1"/>)");
    marginJob.replace(marginJob.find(R"(<setting settingsid="S"/>)"), 25,
                      R"(<setting settingsid="S" lengthcogbackmargin="40" lengthcogfrontmargin="60" )"
                      R"(widthcogleftmargin="30" widthcogrightmargin="70"/>)");
    const auto heavyAt = [](double x, double y) {
        return RulesResult(kOneContainer, RulesBlock("H", 1, x, y, 0, 120, 100, 100));
    };
    return {
        {"centre within the margins", marginJob, heavyAt(620, 72.5), TViolationKind::vkBalance, false},
        {"centre on the back and left margins", marginJob, heavyAt(484, 23.5), TViolationKind::vkBalance, false},
        {"centre short of the back margin", marginJob, heavyAt(0, 72.5), TViolationKind::vkBalance, true},
        {"centre beyond the front margin", marginJob, heavyAt(1240, 72.5), TViolationKind::vkBalance, true},
        {"centre short of the left margin", marginJob, heavyAt(620, 0), TViolationKind::vkBalance, true},
        {"centre beyond the right margin", marginJob, heavyAt(620, 145), TViolationKind::vkBalance, true},
        {"axles kept", axleJob, RulesResult(kOneContainer, RulesBlock("H", 1, 727.5, 0, 0, 120, 100, 100)),
         TViolationKind::vkAxle, false},
        {"axle 1 over its limit", axleJob, RulesResult(kOneContainer, RulesBlock("H", 1, 0, 0, 0, 120, 100, 100)),
         TViolationKind::vkAxle, true},
        {"three axles kept", threeAxleJob, RulesResult(kOneContainer, RulesBlock("H", 1, 680, 0, 0, 120, 100, 100)),
         TViolationKind::vkAxle, false},
        {"the lone axle of three over its limit", threeAxleJob,
         RulesResult(kOneContainer, RulesBlock("H", 1, 590, 0, 0, 120, 100, 100)), TViolationKind::vkAxle, true},
        {"a single axle at its limit", oneAxleJob("2000"),
         RulesResult(kOneContainer, RulesBlock("H", 1, 0, 0, 0, 120, 100, 100)), TViolationKind::vkAxle, false},
        {"a single axle over its limit, the unit over it", oneAxleJob("1999"),
         RulesResult(kOneContainer, RulesBlock("H", 1, 1140, 0, 0, 120, 100, 100)), TViolationKind::vkAxle, true},
        {"unit in its zone", zoneJob, RulesResult(kOneContainer, RulesBlock("DRY", 1, 400, 0, 0, 60, 40, 40)),
         TViolationKind::vkZone, false},
        {"unit in the other zone", zoneJob, RulesResult(kOneContainer, RulesBlock("DRY", 1, 40, 0, 0, 60, 40, 40)),
         TViolationKind::vkZone, true},
        {"unit across the zones' bound", zoneJob, RulesResult(kOneContainer, RulesBlock("DRY", 1, 280, 0, 0, 60, 40, 40)),
         TViolationKind::vkZone, true},
        {"stops in order", stopJob,
         RulesResult(kOneContainer, RulesBlock(s1, 2, 0, 0, 0, 60, 40, 40) + RulesBlock(s2, 1, 60, 0, 0, 60, 40, 40) +
                                        RulesBlock(s2, 1, 0, 0, 40, 60, 40, 40)),
         TViolationKind::vkBatch, false},
        {"the later stop in front", stopJob,
         RulesResult(kOneContainer, RulesBlock(s2, 1, 0, 0, 0, 60, 40, 40) + RulesBlock(s1, 2, 60, 0, 0, 60, 40, 40) +
                                        RulesBlock(s2, 1, 0, 40, 0, 60, 40, 40)),
         TViolationKind::vkBatch, true},
        {"the earlier stop on the later", stopJob,
         RulesResult(kOneContainer, RulesBlock(s2, 1, 0, 0, 0, 60, 40, 40) + RulesBlock(s1, 2, 0, 0, 40, 60, 40, 40) +
                                        RulesBlock(s2, 1, 60, 0, 0, 60, 40, 40)),
         TViolationKind::vkBatch, true},
        {"the earlier stop over the later with room between", overhangJob,
         RulesResult(kOneContainer, RulesBlock("B1", 1, 0, 0, 0, 100, 40, 40) + RulesBlock(s1, 2, 50, 0, 40, 60, 40, 40) +
                                        RulesBlock(s2, 3, 100, 0, 0, 40, 40, 20) + RulesBlock(s2, 3, 100, 40, 0, 40, 40, 20)),
         TViolationKind::vkBatch, false},
        {"the earlier stop over the later, resting on it", overhangJob,
         RulesResult(kOneContainer, RulesBlock("B1", 1, 0, 0, 0, 100, 40, 40) + RulesBlock(s1, 2, 50, 0, 40, 60, 40, 40) +
                                        RulesBlock(s2, 3, 100, 0, 0, 40, 40, 20) + RulesBlock(s2, 3, 100, 0, 20, 40, 40, 20)),
         TViolationKind::vkBatch, true},
        {"fixed box held", fixedJob, RulesResult(kOneContainer, RulesBlock("EP", 1, 600, 80, 0, 120, 80, 150)),
         TViolationKind::vkFixed, false},
        {"fixed box moved", fixedJob, RulesResult(kOneContainer, RulesBlock("EP", 1, 0, 0, 0, 120, 80, 150)),
         TViolationKind::vkFixed, true},
        {"fixed box moved, the answer says so", fixedJob,
         RulesResult(kOneContainer, RulesBlock("EP", 1, 0, 0, 0, 120, 80, 150),
                     R"(<warnings><warning reason="the fixed box of EP was not held"/></warnings>)"),
         TViolationKind::vkFixed, false},
        // numfixed counts the fixed boxes the container holds, when the answer gives it.
        {"numfixed counts the held fixed box", fixedJob,
         RulesResult(R"(<loadedcontainer stage="1" seqno="1" containerid="C" numfixed="1"/>)",
                     RulesBlock("EP", 1, 600, 80, 0, 120, 80, 150)),
         TViolationKind::vkFixed, false},
        {"numfixed 0 with the fixed box held", fixedJob,
         RulesResult(R"(<loadedcontainer stage="1" seqno="1" containerid="C" numfixed="0"/>)",
                     RulesBlock("EP", 1, 600, 80, 0, 120, 80, 150)),
         TViolationKind::vkFixed, true},
        {"numfixed 1 with the fixed box moved, the answer says so", fixedJob,
         RulesResult(R"(<loadedcontainer stage="1" seqno="1" containerid="C" numfixed="1"/>)",
                     RulesBlock("EP", 1, 0, 0, 0, 120, 80, 150),
                     R"(<warnings><warning reason="the fixed box of EP was not held"/></warnings>)"),
         TViolationKind::vkFixed, true},
        // A fixed box is held in one container: a unit at its place in another is a free unit.
        {"numfixed only in the container holding the fixed box", fixedInSecondJob,
         RulesResult(twoTrucks(0, 1), bothAtTheFixedPlace), TViolationKind::vkFixed, false},
        {"numfixed counted in the container whose free unit shares the place", fixedInSecondJob,
         RulesResult(twoTrucks(1, 1), bothAtTheFixedPlace), TViolationKind::vkFixed, true},
        {"numfixed of the box held in the first container, not the one named", fixedInSecondJob,
         RulesResult(twoTrucks(1, 0), RulesBlock("EP", 1, 600, 80, 0, 120, 80, 150, "", 1) +
                                          RulesBlock("EP", 1, 0, 0, 0, 120, 80, 150, "", 2),
                     warning("fixed box of product EP at 600.00/80.00/0.00 is held in container 1, not in container 2")),
         TViolationKind::vkFixed, false},
        // A warning excuses the fixed box it names, no other.
        {"a warning names one fixed box, another was moved", twoFixed("CP"),
         RulesResult(kOneContainer, epHeld + RulesBlock("EP", 1, 300, 0, 0, 120, 80, 150) + RulesBlock("CP", 2, 900, 0, 0, 120, 80, 150),
                     warning("fixed box of product EP at 600.00/80.00/0.00 is not held")),
         TViolationKind::vkFixed, true},
        {"a warning names the fixed box that was moved", twoFixed("CP"),
         RulesResult(kOneContainer, epHeld + RulesBlock("EP", 1, 300, 0, 0, 120, 80, 150) + RulesBlock("CP", 2, 900, 0, 0, 120, 80, 150),
                     warning("fixed box of product CP at 0.00/0.00/0.00 is not held")),
         TViolationKind::vkFixed, false},
        {"of two fixed boxes of a product, a warning names the other's place", twoFixed("EP"),
         RulesResult(kOneContainer, epHeld + RulesBlock("EP", 1, 300, 0, 0, 120, 80, 150),
                     cpUnloaded + warning("fixed box of product EP at 600.00/80.00/0.00 is not held")),
         TViolationKind::vkFixed, true},
        {"of two fixed boxes of a product, a warning names the moved one's place", twoFixed("EP"),
         RulesResult(kOneContainer, epHeld + RulesBlock("EP", 1, 300, 0, 0, 120, 80, 150),
                     cpUnloaded + warning("fixed box of product EP at 0.00/0.00/0.00 is not held")),
         TViolationKind::vkFixed, false},
        // Only a chain of flexible zones moves its bounds.
        {"equal flexible zones hold their bounds", flexibleZones(300),
         RulesResult(kOneContainer, RulesBlock("DRY", 1, 280, 0, 0, 60, 40, 40)), TViolationKind::vkZone, true},
        {"a chain of flexible zones moves the bound between them", flexibleZones(200),
         RulesResult(kOneContainer, RulesBlock("DRY", 1, 180, 0, 0, 60, 40, 40)), TViolationKind::vkZone, false},
        {"block weight of its units", RulesJob(pallet, "", unit, unitLine),
         RulesResult(palletLoaded, onPallet), TViolationKind::vkStage, false},
        {"block weight 0", RulesJob(pallet, "", unit, unitLine),
         RulesResult(palletLoaded, RulesBlock("K", 1, 0, 0, 0, 60, 40, 50, R"(weight="0.00")")), TViolationKind::vkStage,
         true},
        {"two stages answered", twoStageJob,
         RulesResult(palletLoaded + truckLoaded, onPallet + palletOnTruck,
                     stage1 + R"(<stage stage="2" totalunits="1" loadedunits="1"/></stages>)"),
         TViolationKind::vkStage, false},
        {"second stage dropped without a word", twoStageJob, RulesResult(palletLoaded, onPallet, stage1 + "</stages>"),
         TViolationKind::vkStage, true},
        {"second stage dropped with a warning", twoStageJob,
         RulesResult(palletLoaded, onPallet,
                     stage1 + R"(</stages><warnings><warning reason="stage 2 not planned"/></warnings>)"),
         TViolationKind::vkStage, false},
        {"second stage dropped, the warning about something else", twoStageJob,
         RulesResult(palletLoaded, onPallet, stage1 + "</stages>" + warning("the truck is full")),
         TViolationKind::vkStage, true},
        {"three stages asked, the warning names stage 2 only", RulesJob(pallet + kTruck, "", unit, unitLine, R"(numstages="3")"),
         RulesResult(palletLoaded, onPallet, stage1 + "</stages>" + warning("stage 2 not planned")),
         TViolationKind::vkStage, true},
        {"three stages asked, the warning names stages 2 to 3", RulesJob(pallet + kTruck, "", unit, unitLine, R"(numstages="3")"),
         RulesResult(palletLoaded, onPallet, stage1 + "</stages>" + warning("stages 2 to 3 not planned")),
         TViolationKind::vkStage, false},
        {"a flexible crate grown within its maxima", crateJob(R"(maxlength="240")"),
         RulesResult(kOneContainer, row4), TViolationKind::vkOutside, false},
        {"a flexible crate grown past its maxima", crateJob(R"(maxlength="200")"),
         RulesResult(kOneContainer, row4), TViolationKind::vkOutside, true},
        {"a flexible crate without maxima grown past its size", crateJob(""),
         RulesResult(kOneContainer, row4), TViolationKind::vkOutside, true},
        {"stage-2 pallets in stop order", stopsTwoStageJob,
         RulesResult(twoPallets, stopGoods + RulesBlock("L-stage2-2", 1, 0, 0, 0, 120, 80, 150, "", 1, 2) +
                                     RulesBlock("L-stage2-1", 2, 120, 0, 0, 120, 80, 150, "", 1, 2)),
         TViolationKind::vkBatch, false},
        {"a stage-2 pallet of the first stop nearer the door", stopsTwoStageJob,
         RulesResult(twoPallets, stopGoods + RulesBlock("L-stage2-1", 1, 0, 0, 0, 120, 80, 150, "", 1, 2) +
                                     RulesBlock("L-stage2-2", 2, 120, 0, 0, 120, 80, 150, "", 1, 2)),
         TViolationKind::vkBatch, true},
        {"stage total without units", RulesJob(pallet, "", unit, unitLine),
         RulesResult(palletLoaded, onPallet, R"(<stages><stage stage="1" totalunits="0" loadedunits="1"/></stages>)"),
         TViolationKind::vkStage, true},
    };
}

TEST(JobRules, EachRuleKeptAndBroken) {
    for (const TRuleCase& c : RuleCases()) {
        SCOPED_TRACE(c.name);
        TCheckJob job;
        TCheckResult result;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(c.job, job, error)) << error;
        ASSERT_TRUE(ReadCheckResult(c.result, result, error)) << error;
        const TCheckReport report = CheckPlan(job, result);
        EXPECT_EQ(report.Count(c.kind) > 0, c.broken);
        // Nothing else is wrong with these answers.
        for (const TViolation& v : report.violations)
            if (v.kind != c.kind) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
    }
}

// One zone over the truck, loaded from the corner its loadstart names: its units leave by the side
// opposite that corner (the far end for corner 1, the left side for 2, the near end for 3, the right
// side for 4, from the left or the right alike), so a unit of stop 1 must not stand nearer that side
// than a unit of stop 2 in its lane. Each case puts stop 1 at the inner place and stop 2 at the
// outer, then the other way round.
TEST(JobRules, StopsInAZoneAreJudgedFromTheSideItIsLoadedFrom) {
    struct TSideCase {
        int loadstart;
        double innerX, innerY, outerX, outerY;
    };
    const TSideCase cases[] = {
        {0, 0, 0, 60, 0},    {1, 0, 0, 60, 0},      {-1, 0, 0, 60, 0},    {2, 0, 200, 0, 160}, {-2, 0, 200, 0, 160},
        {3, 540, 0, 480, 0}, {-3, 540, 0, 480, 0},  {4, 0, 0, 0, 40},     {-4, 0, 0, 0, 40},
    };
    for (const TSideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "loadstart " << c.loadstart);
        const std::string job = RulesJob(
            kTruck,
            R"(<zones><zone containerid="C" sequence="1" depthcrd="0" depth="600" width="240" height="240" loadstart=")" +
                std::to_string(c.loadstart) + R"("/></zones>)",
            R"(<product productid="S1" length="60" width="40" height="40" weight="10"/><product productid="S2" length="60" width="40" height="40" weight="10"/>)",
            R"(<producttoload autoid="1" productid="S2" quantity="2" batch="2"/><producttoload autoid="2" productid="S1" quantity="1" batch="1"/>)");
        for (const bool inOrder : {true, false}) {
            SCOPED_TRACE(inOrder ? "stop 1 inside" : "stop 1 nearer the door");
            const std::string first = inOrder ? "S1" : "S2";
            const std::string second = inOrder ? "S2" : "S1";
            const int firstId = inOrder ? 2 : 1;
            const int secondId = inOrder ? 1 : 2;
            // The other unit of stop 2 stands on the one of stop 2.
            const double onX = inOrder ? c.outerX : c.innerX;
            const double onY = inOrder ? c.outerY : c.innerY;
            const std::string result = RulesResult(
                kOneContainer, RulesBlock(first, firstId, c.innerX, c.innerY, 0, 60, 40, 40) +
                                   RulesBlock(second, secondId, c.outerX, c.outerY, 0, 60, 40, 40) +
                                   RulesBlock("S2", 1, onX, onY, 40, 60, 40, 40));
            TCheckJob parsed;
            TCheckResult answer;
            std::string error;
            ASSERT_TRUE(ReadCheckJob(job, parsed, error)) << error;
            ASSERT_TRUE(ReadCheckResult(result, answer, error)) << error;
            const TCheckReport report = CheckPlan(parsed, answer);
            EXPECT_EQ(report.Count(TViolationKind::vkBatch) > 0, !inOrder);
            for (const TViolation& v : report.violations)
                if (v.kind != TViolationKind::vkBatch) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        }
    }
}

// A stage-2 answer numbers its containers from 1 again: its blocks belong to the stage-2 truck, not
// to the stage-1 pallet of the same number, and a stage-1 pallet carried twice is a fault.
TEST(JobRules, StagesKeepTheirOwnContainers) {
    const std::string job = RulesJob(
        R"(<container containerid="P" type="Pallet" settingsid="S" depth="120" width="80" height="150" maxweight="1000"/>)" +
            std::string(kTruck),
        "", R"(<product productid="K" length="60" width="40" height="50" weight="20"/>)",
        R"(<producttoload autoid="1" stage="1" productid="K" quantity="2"/>)", R"(numstages="2")");
    const std::string pallets = R"(<loadedcontainer stage="1" seqno="1" containerid="P"/>)"
                                R"(<loadedcontainer stage="1" seqno="2" containerid="P"/>)"
                                R"(<loadedcontainer stage="2" seqno="1" containerid="C"/>)";
    const std::string units = RulesBlock("K", 1, 0, 0, 0, 60, 40, 50) + RulesBlock("K", 1, 0, 0, 0, 60, 40, 50, "", 2);
    const auto check = [&](const std::string& truck) {
        TCheckJob j;
        TCheckResult r;
        std::string error;
        EXPECT_TRUE(ReadCheckJob(job, j, error));
        EXPECT_TRUE(ReadCheckResult(RulesResult(pallets, units + truck), r, error));
        return CheckPlan(j, r);
    };
    const TCheckReport sound = check(RulesBlock("L-stage2-1", 1, 0, 0, 0, 120, 80, 150, R"(weight="20")", 1, 2) +
                                     RulesBlock("L-stage2-2", 2, 120, 0, 0, 120, 80, 150, R"(weight="20")", 1, 2));
    for (const TViolation& v : sound.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
    ASSERT_EQ(sound.containers.size(), 3u);
    EXPECT_EQ(sound.containers[2].units, 2);
    EXPECT_DOUBLE_EQ(sound.containers[2].weight, 40);
    const TCheckReport twice = check(RulesBlock("L-stage2-1", 1, 0, 0, 0, 120, 80, 150, "", 1, 2) +
                                     RulesBlock("L-stage2-1", 1, 120, 0, 0, 120, 80, 150, "", 1, 2));
    EXPECT_GE(twice.Count(TViolationKind::vkQuantity), 1);
}

// Lying rolls 100 long and 30 across in a container 90 wide: three on the floor, and rolls above
// in the grooves between them (their bottoms 25.98 up, the writer's two decimals). A roll sunk
// deeper shares volume with those below; one in a groove at the side without a roll or wall on its
// other side, or one hanging above the grooves, rests on nothing.
TEST(JobRules, LyingRollsNestInTheGrooves) {
    const std::string job = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="100" width="90" height="100" maxweight="20000"/>)",
        "", R"(<product productid="R" type="Cylinder/Roll/Tube" length="100" width="30" height="30" weight="10"/>)",
        R"(<producttoload autoid="1" productid="R" quantity="6"/>)");
    const auto rolls = [](int n, double y, double z) {
        const auto t = [](double v) { return std::to_string(v); };
        return R"(<block productid="R" autoid="1" containerseqno="1" orientationindex="1" numdeep="1" numwide=")" +
               std::to_string(n) + R"(" numhigh="1" length="100" width=")" + t(30.0 * n) +
               R"(" height="30" unitlength="100" unitwidth="30" unitheight="30" depthcoord="0" widthcoord=")" + t(y) +
               R"(" heightcoord=")" + t(z) + R"("/>)";
    };
    struct TCase {
        const char* name;
        std::string blocks;
        int overlaps, floating;
    };
    const std::string floorRow = rolls(3, 0, 0);
    const TCase cases[] = {
        {"two rolls in the two grooves", floorRow + rolls(2, 15, 25.98), 0, 0},
        {"a third row in the groove of the second", floorRow + rolls(2, 15, 25.98) + rolls(1, 30, 51.96), 0, 0},
        {"two rolls on the floor, one against the wall", rolls(2, 0, 0) + rolls(1, 60, 0) + rolls(1, 45, 25.98), 0, 0},
        {"sunk into the rolls below", floorRow + rolls(1, 15, 20), 1, 1},
        {"above the grooves", floorRow + rolls(1, 15, 32), 0, 1},
        {"in a groove at the side with nothing beyond", rolls(2, 0, 0) + rolls(1, 45, 25.98), 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCheckJob j;
        TCheckResult r;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(job, j, error)) << error;
        ASSERT_TRUE(ReadCheckResult(RulesResult(kOneContainer, c.blocks), r, error)) << error;
        const TCheckReport report = CheckPlan(j, r);
        EXPECT_EQ(report.Count(TViolationKind::vkOverlap), c.overlaps);
        EXPECT_EQ(report.Count(TViolationKind::vkFloating) + report.Count(TViolationKind::vkSupport), c.floating);
        for (const TViolation& v : report.violations)
            if (v.kind != TViolationKind::vkOverlap && v.kind != TViolationKind::vkFloating &&
                v.kind != TViolationKind::vkSupport && v.kind != TViolationKind::vkQuantity)
                ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        // As boxes the rolls above the floor share volume with the row below and rest on nothing.
        for (TCheckProduct& p : j.products) p.roll = false;
        if (c.overlaps == 0 && c.floating == 0) {
            EXPECT_GE(CheckPlan(j, r).Count(TViolationKind::vkOverlap), 1);
        }
    }
}

// The checker's report on blocks in the one container C of job.
TCheckReport CheckInOneContainer(const std::string& job, const std::string& blocks) {
    TCheckJob j;
    TCheckResult r;
    std::string error;
    EXPECT_TRUE(ReadCheckJob(job, j, error)) << error;
    EXPECT_TRUE(ReadCheckResult(RulesResult(kOneContainer, blocks), r, error)) << error;
    return CheckPlan(j, r);
}

// A roll in the groove of two rolls stands on them as on a top: their stack codes must let it, by
// the job's matrix or, where the container stacks only the same code, by being its own. Rolls 100
// long and 30 across in a truck 60 wide: two on the floor, one in their groove 25.98 up, and a
// cube of rolls 30 across that may lie either way (its axis from the answer's orientation alone).
TEST(JobRules, ARollInAGrooveKeepsTheStackCodes) {
    const auto roll = [](const char* product, int autoid, double y, double z) {
        const auto t = [](double v) { return std::to_string(v); };
        return std::string(R"(<block productid=")") + product + R"(" autoid=")" + std::to_string(autoid) +
               R"(" containerseqno="1" orientationindex="3" numdeep="1" numwide="1" numhigh="1" length="100" width="30" height="30" unitlength="100" unitwidth="30" unitheight="30" depthcoord="0" widthcoord=")" +
               t(y) + R"(" heightcoord=")" + t(z) + R"("/>)";
    };
    const std::string products =
        R"(<product productid="X" type="Cylinder/Roll/Tube" length="30" width="30" height="100" weight="10" stackcode="X"/>)"
        R"(<product productid="Y" type="Cylinder/Roll/Tube" length="30" width="30" height="100" weight="10" stackcode="Y"/>)";
    const std::string lines = R"(<producttoload autoid="1" productid="X" quantity="3"/><producttoload autoid="2" productid="Y" quantity="1"/>)";
    const std::string codes = R"(<stackcodes><stackcode seq="1" code="X"/><stackcode seq="2" code="Y"/></stackcodes>)";
    const auto matrix = [&](const std::string& pairs) { return codes + "<stackmatrix>" + pairs + "</stackmatrix>"; };
    const std::string ownOnly = R"(<stack topcode="X" bottomcode="X"/><stack topcode="Y" bottomcode="Y"/>)";
    const std::string yOnX = ownOnly + R"(<stack topcode="Y" bottomcode="X"/>)";
    const char* truck = R"(<container containerid="C" type="Truck" settingsid="S" depth="100" width="60" height="100" maxweight="20000"/>)";
    const std::string xx = roll("X", 1, 0, 0) + roll("X", 1, 30, 0);
    const std::string xy = roll("X", 1, 0, 0) + roll("Y", 2, 30, 0);
    struct TCase {
        const char* name;
        std::string sections, blocks;
        bool sameCodeOnly;
        int stacking;
    };
    const TCase cases[] = {
        {"Y in the groove of X, the matrix lets it", matrix(yOnX), xx + roll("Y", 2, 15, 25.98), false, 0},
        {"Y in the groove of X, the matrix does not", matrix(ownOnly), xx + roll("Y", 2, 15, 25.98), false, 1},
        {"X in the groove of X and Y, X may not lie on Y", matrix(yOnX), xy + roll("X", 1, 15, 25.98), false, 1},
        {"X in the groove of X, same code only", codes, xx + roll("X", 1, 15, 25.98), true, 0},
        {"Y in the groove of X, same code only", codes, xx + roll("Y", 2, 15, 25.98), true, 1},
        // Straight on the crest of the one below, a roll stands on its top as on any box's.
        {"Y straight on X, the matrix does not let it", matrix(ownOnly), roll("X", 1, 0, 0) + roll("Y", 2, 0, 30), false, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string job = RulesJob(truck, c.sections, products, lines);
        if (c.sameCodeOnly) job.replace(job.find(R"(settingsid="S"/>)"), 16, R"(settingsid="S" stacksamecodeonly="true"/>)");
        const TCheckReport report = CheckInOneContainer(job, c.blocks);
        EXPECT_EQ(report.Count(TViolationKind::vkStacking), c.stacking);
        for (const TViolation& v : report.violations)
            if (v.kind != TViolationKind::vkStacking && v.kind != TViolationKind::vkQuantity)
                ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
    }
}

// Rolls 40 x 40 x 40, as long as they are round: the sizes cannot tell standing from lying, the
// answer's orientation does. Two lying along the length side by side and one in their groove; the
// same three as a column standing on end would share volume.
TEST(JobRules, ACubeRollTakesItsAxisFromTheOrientation) {
    const std::string job = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="100" width="80" height="100" maxweight="20000"/>)", "",
        R"(<product productid="R" type="Cylinder/Roll/Tube" length="40" width="40" height="40" weight="10"/>)",
        R"(<producttoload autoid="1" productid="R" quantity="3"/>)");
    const auto cube = [](int orientation, double y, double z) {
        const auto t = [](double v) { return std::to_string(v); };
        return R"(<block productid="R" autoid="1" containerseqno="1" orientationindex=")" + std::to_string(orientation) +
               R"(" numdeep="1" numwide="1" numhigh="1" length="40" width="40" height="40" unitlength="40" unitwidth="40" unitheight="40" depthcoord="0" widthcoord=")" +
               t(y) + R"(" heightcoord=")" + t(z) + R"("/>)";
    };
    const double nest = 20 * std::sqrt(3.0);
    struct TCase {
        const char* name;
        int orientation;  // of all three
        bool sound;
    };
    const TCase cases[] = {
        // Lying along the length (code 3): the third nests.
        {"lying along the length", 3, true},
        // Standing (code 1) the third is a circle in plan over the two below, its bottom sunk into
        // their tops.
        {"standing", 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TCheckReport report =
            CheckInOneContainer(job, cube(c.orientation, 0, 0) + cube(c.orientation, 40, 0) + cube(c.orientation, 20, nest));
        if (c.sound) {
            for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        } else {
            EXPECT_GE(report.Count(TViolationKind::vkOverlap), 1);
        }
    }
}

// Rolls 30 across standing on end in a truck 120 x 90: circles in plan. Staggered rows of 4 and 3
// (the second 25.98 across, the writer's two decimals) touch and share nothing; a roll set into the
// row beside it, or one of a second level sunk into the first, does.
TEST(JobRules, StandingRollsAreCirclesInPlan) {
    const std::string job = RulesJob(
        R"(<container containerid="C" type="Truck" settingsid="S" depth="120" width="90" height="200" maxweight="20000"/>)",
        "", R"(<product productid="R" type="Cylinder/Roll/Tube" length="30" width="30" height="100" weight="10"/>)",
        R"(<producttoload autoid="1" productid="R" quantity="12"/>)");
    const auto row = [](int n, double x, double y, double z = 0, int high = 1) {
        const auto t = [](double v) { return std::to_string(v); };
        return R"(<block productid="R" autoid="1" containerseqno="1" orientationindex="1" numdeep=")" +
               std::to_string(n) + R"(" numwide="1" numhigh=")" + std::to_string(high) + R"(" length=")" +
               t(30.0 * n) + R"(" width="30" height=")" + t(100.0 * high) +
               R"(" unitlength="30" unitwidth="30" unitheight="100" depthcoord=")" + t(x) + R"(" widthcoord=")" +
               t(y) + R"(" heightcoord=")" + t(z) + R"("/>)";
    };
    struct TCase {
        const char* name;
        std::string blocks;
        int overlaps;
    };
    const TCase cases[] = {
        {"staggered rows of 4, 3 and 4", row(4, 0, 0) + row(3, 15, 25.98) + row(4, 0, 51.96), 0},
        {"a square grid of 4 x 3", row(4, 0, 0) + row(4, 0, 30) + row(4, 0, 60), 0},
        {"the second row 20 across", row(4, 0, 0) + row(3, 15, 20), 1},
        {"a second level on the first", row(4, 0, 0, 0, 2), 0},
        {"a roll of the second level sunk into the first", row(4, 0, 0) + row(1, 15, 0, 90), 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCheckJob j;
        TCheckResult r;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(job, j, error)) << error;
        ASSERT_TRUE(ReadCheckResult(RulesResult(kOneContainer, c.blocks), r, error)) << error;
        EXPECT_EQ(CheckPlan(j, r).Count(TViolationKind::vkOverlap), c.overlaps);
        // As boxes the staggered rows share volume.
        if (c.overlaps == 0 && c.blocks.find("25.98") != std::string::npos) {
            for (TCheckProduct& p : j.products) p.roll = false;
            EXPECT_GE(CheckPlan(j, r).Count(TViolationKind::vkOverlap), 1);
        }
    }
}

std::string ReadAnswerFile(const std::string& name) {
    std::ifstream in(std::string(TRV_CHECKER_ANSWERS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers the servers gave to jobs of the fixture table: the wrong ones fail on their rule alone,
// the sound two-stage answers pass.
TEST(JobRules, ServerAnswers) {
    struct TAnswerRow {
        const char* job;
        const char* answer;
        int kind;  // the one rule the answer breaks; -1: sound
    };
    const TAnswerRow rows[] = {
        {"pallet-engine-axle-overload.xml", "pallet-engine-axle-overload.answer.xml", int(TViolationKind::vkAxle)},
        {"container-engine-zone-crossed.xml", "container-engine-zone-crossed.answer.xml", int(TViolationKind::vkZone)},
        {"container-engine-stop-order.xml", "container-engine-stop-order.answer.xml", int(TViolationKind::vkBatch)},
        {"container-engine-fixed-box.xml", "container-engine-fixed-box.answer.xml", int(TViolationKind::vkFixed)},
        {"two-stages.xml", "two-stages.answer.xml", -1},
        {"two-stages-without-stages.xml", "two-stages-without-stages.answer.xml", -1},
    };
    for (const TAnswerRow& row : rows) {
        SCOPED_TRACE(row.answer);
        TCheckJob job;
        TCheckResult result;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(ReadAnswerFile(row.job), job, error)) << error;
        ASSERT_TRUE(ReadCheckResult(ReadAnswerFile(row.answer), result, error)) << error;
        const TCheckReport report = CheckPlan(job, result);
        if (row.kind >= 0) {
            EXPECT_GE(report.Count(TViolationKind(row.kind)), 1);
        }
        for (const TViolation& v : report.violations)
            if (int(v.kind) != row.kind) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        // Without its warning the answer that leaves out a stage is a fault.
        if (!result.warnings.empty()) {
            result.warnings.clear();
            EXPECT_EQ(CheckPlan(job, result).Count(TViolationKind::vkStage), 1);
        }
    }
}

}  // namespace
}  // namespace trv
