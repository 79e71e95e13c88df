// The rules a job gives that the engine planning it does not hold are named in the answer's
// warnings, once each; a job that gives none gets none.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cle/optimizer.hpp"
#include "driver_stage.hpp"
#include "fake_engine.hpp"

namespace trv::test {
namespace {

// One stage of container C (settings S1) and product P, fed to the driver of one engine kind.
struct TRulesStage : TDriverStage {
    // A member of its own, beside the driver, so the engine is shared by both. The base part
    // TDriverStage is built first, which is why js is ready when the driver's services are put
    // together.
    std::shared_ptr<TFakeEngine> engine = std::make_shared<TFakeEngine>();
    TOptimizer driver{true, TOptimizerServices{js.lh, js.logger, js.store, nullptr}};

    // Leaves the stage fed with data but not yet planned. The driver is given pointers to js.vd
    // and cle, so what a case changes between construction and Feed is still seen.
    TRulesStage() {
        BeginStage();
        Container(1, "C");
        Box(1, "P", 2);
        driver.setStructs(engine, &js.vd, &cle);
    }
    // The warnings the job state holds after the stage was fed (tries times).
    const std::vector<std::string>& Feed(const std::string& kind, int32_t tries = 1) {
        // The kind is set before the first round because the wording of a warning depends on it:
        // the same minwidthgap is named under MPE and passes silently under CLE.
        driver.setEngineKind(kind);
        for (int32_t t = 1; t <= tries; ++t) {
            // The round number goes in as the try, and Finalize closes the round before the next
            // Optimize starts.
            driver.Optimize(job, t, 1);
            driver.Finalize();
        }
        return js.vd.warningList;
    }
    TXMLSettings& Settings() {
        // The cast lets a case edit the stored record in place. The reference outlives the local
        // s, so it relies on js.lh still holding the record S1.
        TRecordRef<TXMLSettings> s;
        js.lh->extractContainerSettings("S1", s);
        return const_cast<TXMLSettings&>(*s);
    }
    // To be called before Feed: it dereferences the front of cleContainers, which needs the
    // container added by the constructor and a list that has not been freed yet.
    TXMLContainer& StageContainer() { return *cle.cleContainers->front(); }
};

// Gripper settings with four forks whose conveyor runs in the front load direction.
TXMLGripper UsableGripper() {
    TXMLGripper g;
    g.numForks = 4;
    g.forkWidth = 9;
    g.forkPitch = 3.5;
    g.maxSpread = 125;
    g.distToStop = 62.5;
    // Both directions get the same value, which is what makes the conveyor run towards the front
    // load direction.
    g.frontLoadDirection = g.conveyorDirection = 1;
    return g;
}

TEST(RulesNotHeld, EachRuleIsNamedOnceWithItsReason) {
    // The common ending for rules that neither engine keeps. Rules kept by the other engine, or
    // refused for a reason of their own, spell out their full text in the table.
    const std::string noEngine = " is not held: no engine keeps it";
    struct TCase {
        const char* what;
        const char* kind;
        std::function<void(TRulesStage&)> give;
        std::string warning;  // empty: none
    };
    const TCase cases[] = {
        {"nothing given", "MPE", [](TRulesStage&) {}, ""},
        {"container engine's gap, pallet engine", "MPE", [](TRulesStage& t) { t.Settings().minwidthgap = 2; },
         "setting minwidthgap of container C is not held: the pallet building engine plans this job and does not keep "
         "it (the container loading engine does)"},
        {"container engine's gap, container engine", "CLE", [](TRulesStage& t) { t.Settings().minwidthgap = 2; }, ""},
        {"block cap, pallet engine", "MPE", [](TRulesStage& t) { t.Settings().maxnumblocksperlc = 5; },
         "setting maxnumblocksperlc of container C is not held: the pallet building engine plans this job and does "
         "not keep it (the container loading engine does)"},
        {"net weight", "CLE", [](TRulesStage& t) { t.Settings().loadbynetweight = true; },
         "setting loadbynetweight of container C" + noEngine},
        {"database record's clamp space", "CLE", [](TRulesStage& t) { t.Settings().defaultclampspace = 0; }, ""},
        {"preferred container, pallet engine", "MPE", [](TRulesStage& t) { t.StageContainer().preferred = true; },
         "container preferred of container C is not held: the pallet building engine plans this job and does not "
         "keep it (the container loading engine does)"},
        {"run time in milliseconds", "CLE",
         [](TRulesStage& t) {
             TXMLParameters p;
             p.runtimeunit = "ms";
             t.js.lh->addParameters(p);
         },
         "parameter runtimeunit is not held: every run time is read in seconds"},
        {"top space", "MPE", [](TRulesStage& t) { t.StageContainer().topspace = 5; },
         "container topspace of container C" + noEngine},
        {"proportional load", "CLE", [](TRulesStage& t) { t.js.vd.Solution->loadproportionally = true; },
         "load loadproportionally" + noEngine},
        {"stable mixed stage", "MPE", [](TRulesStage& t) { t.js.vd.StageList[0]->stablemixedpalletload = true; },
         "stage stablemixedpalletload" + noEngine},
        {"product kept from the doorway", "CLE", [](TRulesStage& t) { t.cle.cleBoxes.front()->neverindoorway = true; },
         "product neverindoorway of product P" + noEngine},
        {"gripper without settings", "MPE",
         [](TRulesStage& t) { t.StageContainer().pallet.palletloadingmode = "MCSGripper"; },
         "palletloadingmode \"mcsgripper\" of container C is not held: no gripper settings were read (gripper.ini in "
         "the working folder or beside the settings file, section Gripper); its load is not planned"},
        {"gripper with settings", "CLE",
         [](TRulesStage& t) {
             // The mode is written in lower case here and as MCSGripper in the case before, whose
             // warning nevertheless quotes it in lower case. Only the gripper settings make the
             // difference between a warning and none.
             t.StageContainer().pallet.palletloadingmode = "mcsgripper";
             t.cle.optInfo.gripper = UsableGripper();
         },
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new stage for each case, so neither a rule nor a warning carries over to the next one.
        TRulesStage t;
        c.give(t);
        const std::vector<std::string>& warnings = t.Feed(c.kind);
        if (c.warning.empty()) {
            // The streamed front() is evaluated only when the expectation fails, and then the list
            // has an element.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            // Stops the whole test on a wrong count, so front() below is never called on an empty
            // list; the remaining cases are then not run.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings.front(), c.warning);
        }
    }
}

// A rule given in every round of a stage is said once.
TEST(RulesNotHeld, SaidOncePerJob) {
    TRulesStage t;
    t.Settings().loadbynetweight = true;
    // Three rounds meet the same rule, yet the list must hold one entry and not three.
    EXPECT_EQ(t.Feed("CLE", 3).size(), 1u);
}

}  // namespace
}  // namespace trv::test
