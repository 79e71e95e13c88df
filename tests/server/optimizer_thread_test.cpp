#include "server/optimizer_thread.hpp"

#include <gtest/gtest.h>

#include <map>
#include <pugixml.hpp>
#include <stdexcept>

#include "cle/vexlo.hpp"
#include "cle/vexlo_cle.hpp"
#include "formats/xml_writer.hpp"
#include "packing/space_data.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "worker_fixture.hpp"

namespace trv {

struct TOptimizerThreadTestAccess {
    static void Normalize(TOptimizerThread& w) { w.NormalizeProductsToLoad(); }
    static void MarkUnloadedReasons(TOptimizerThread& w) { w.MarkUnloadedReasons(); }
};

namespace test {
namespace {

using namespace std::chrono_literals;

// A started, unparked worker of index 0 with short pauses.
class TRunningWorker {
public:
    explicit TRunningWorker(bool asMPE = false)
        : FWorker(std::make_unique<TOptimizerThread>(0, asMPE, TOptimizerThreadOptions{1ms, 1ms})) {
        FWorker->pleaseWait = false;
        FWorker->Start();
    }
    ~TRunningWorker() { FWorker.reset(); }
    TOptimizerThread& operator*() { return *FWorker; }

private:
    std::unique_ptr<TOptimizerThread> FWorker;
};

// Queues the job and waits (bounded) until it is completed.
bool RunToCompletion(const std::shared_ptr<TJob>& job) {
    GetStaticData()->IncomingLoadList().Add(job);
    return WaitUntil([&] { return IsDone(*job); });
}

int32_t JobCount() {
    std::vector<TOptimizerStats> list;
    GetStats()->GetOptimizerStats(list);
    return list.empty() ? -1 : list[0].JobCount;
}

// Takes the container loading engine away for one test and puts it back after.
class TNoContainerEngine {
public:
    TNoContainerEngine() { SetContainerEngineFactory(nullptr); }
    ~TNoContainerEngine() { cle::InstallContainerEngine(); }
    TNoContainerEngine(const TNoContainerEngine&) = delete;
    TNoContainerEngine& operator=(const TNoContainerEngine&) = delete;
};

TEST(Worker, XmlJobWithoutEngineAnswersEveryUnitAsUnloaded) {
    TWorkerEnv env;
    TNoContainerEngine noEngine;
    TRunningWorker worker;
    auto job = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}, {1, 2, "LONG", 1}}));
    ASSERT_TRUE(RunToCompletion(job));
    EXPECT_EQ(job->Status.load(), jsCompleted);
    const std::string out = job->getPayloadOut();
    EXPECT_EQ(out.rfind("<vexlo>", 0), 0u) << out;
    EXPECT_NE(out.find("<unloadedproduct id=\"BOX\" autoid=\"1\" loadid=\"L1\" quantity=\"5\""), std::string::npos) << out;
    EXPECT_NE(out.find("<unloadedproduct id=\"LONG\" autoid=\"2\" loadid=\"L1\" quantity=\"1\""), std::string::npos) << out;
    EXPECT_EQ(job->getSolutionId(), "L1");
    EXPECT_TRUE(WaitUntil([] { return JobCount() == 1; }));
}

// The worker's own engine driver runs the container loading engine: the job is answered with what
// the engine loaded, and what it could not load (the product longer than the truck) as unloaded.
TEST(Worker, XmlJobRunsThroughTheContainerEngine) {
    TWorkerEnv env;
    TRunningWorker worker;
    auto job = MakeJob(JobXml("L2", {{1, 1, "BOX", 5}, {1, 2, "LONG", 1}}));
    ASSERT_TRUE(RunToCompletion(job));
    EXPECT_EQ(job->Status.load(), jsCompleted);
    const std::string out = job->getPayloadOut();
    EXPECT_EQ(out.rfind("<vexlo>", 0), 0u) << out;
    EXPECT_NE(out.find("<unloadedproduct id=\"LONG\" autoid=\"2\" loadid=\"L2\" quantity=\"1\""), std::string::npos)
        << out;
    for (const auto& m : env.log.Drain()) {
        EXPECT_EQ(m.msg.find("No container loading engine installed"), std::string::npos);
        EXPECT_EQ(m.msg.find("Exception caught"), std::string::npos) << m.msg;
    }
    EXPECT_FALSE(job->hasError.load());
}

// PROGRESS shows the search's figures as the result reads them, in per cent of the container in
// hand, in both engines: here weight binds nowhere, so the search weighs units by count.
TEST(Worker, SearchFiguresAreInPerCentAsTheResultReadsThem) {
    for (const bool asMPE : {false, true}) {
        SCOPED_TRACE(asMPE ? "pallet engine" : "container engine");
        TWorkerEnv env;
        TRunningWorker worker(asMPE);
        auto job = MakeJob(JobXml(asMPE ? "P3" : "L3", {{1, 1, "BOX", 200}}));
        ASSERT_TRUE(RunToCompletion(job));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(job->getPayloadOut().c_str()));
        const pugi::xml_node lc = doc.select_node("//loadedcontainer").node();
        ASSERT_TRUE(lc) << job->getPayloadOut();
        // 200 units of 6 kg in a 24,000-kg truck.
        EXPECT_NEAR(lc.attribute("weightutilization").as_double(), 5.0, 1e-6);
        EXPECT_NEAR(job->Progress.bestweightperc.load(), 5.0, 1e-6);
        EXPECT_GT(job->Progress.bestvolumeperc.load(), 0.0);
        EXPECT_LE(job->Progress.bestvolumeperc.load(), 100.0);
    }
}

TEST(Worker, NormalizingMergesLinesOfTheSameProductAndAutoId) {
    TWorkerEnv env;
    TOptimizerThread worker(0, false);
    TVolatileData& vd = worker.JobStateForTests();
    for (auto [autoid, qty] : {std::pair{1, 5}, {2, 3}, {1, 4}}) {
        auto line = std::make_unique<TXMLPtL>();
        line->productid = "P";
        line->autoid = autoid;
        line->quantity = qty;
        line->ponumber = "first-" + std::to_string(qty);
        vd.productsToLoadList.push_back(std::move(line));
    }
    TOptimizerThreadTestAccess::Normalize(worker);
    ASSERT_EQ(vd.productsToLoadList.size(), 2u);
    EXPECT_EQ(vd.productsToLoadList[0]->autoid, 1);
    EXPECT_EQ(vd.productsToLoadList[0]->quantity, 9);
    EXPECT_EQ(vd.productsToLoadList[0]->ponumber, "first-5");  // only the quantity is added
    EXPECT_EQ(vd.productsToLoadList[1]->autoid, 2);
    EXPECT_EQ(vd.productsToLoadList[1]->quantity, 3);
}

// The reason the worker gives a line of one unit of the product (with the line's own orientation
// set), none loaded, with the container to load.
std::string ReasonForOneUnit(const char* container, const char* product, const std::vector<int>& orientations = {}) {
    TOptimizerThread worker(0, false);
    TVolatileData& vd = worker.JobStateForTests();
    auto ctl = std::make_unique<TXMLCtL>();
    ctl->containerid = container;
    ctl->containernum = 1;
    vd.containersToLoadList.push_back(std::move(ctl));
    auto line = std::make_unique<TXMLPtL>();
    line->productid = product;
    line->quantity = 1;
    for (int o : orientations) line->orientations.Include(o);
    vd.productsToLoadList.push_back(std::move(line));
    TOptimizerThreadTestAccess::MarkUnloadedReasons(worker);
    return vd.productsToLoadList[0]->diagnostics;
}

TEST(Worker, MarkUnloadedReasons) {
    struct TCase {
        const char* name;
        std::vector<std::string> containers;  // containers to load (C is 10 x 6 x 2, max weight 50)
        double weight;
        std::string product;  // "" for one that is not in the master data
        std::string expected;
        bool full = false;  // a container of the run holds the most units a container is planned with
        int32_t containernum = 1;  // of each container line
    };
    const TCase cases[] = {
        {"fits when turned", {"C"}, 1, "P", ""},
        {"fits, but its container is full", {"C"}, 1, "P", "units ", true},
        {"too heavy for a full container", {"C"}, 60, "P", "weight ", true},
        {"too heavy", {"C"}, 60, "P", "weight "},
        {"too big", {"C"}, 1, "BIG", "dims "},
        {"unknown container", {"C", "NOPE"}, 60, "BIG", "bad_container "},
        {"no containers", {}, 1, "P", "weight dims "},
        {"unknown product", {"C"}, 1, "", "bad_product "},
        // Lines the stage preparation leaves out: with none left the container is the cause.
        {"no container of its line", {"C"}, 60, "BIG", "bad_container ", false, 0},
        {"a container that holds nothing", {"EMPTY"}, 60, "BIG", "bad_container "},
        {"beside one that holds nothing", {"EMPTY", "C"}, 60, "BIG", "weight dims "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkerEnv env;
        auto lh = GetListHandler();
        {
            TFacadeLock lock(*lh);
            auto container = std::make_unique<TXMLContainer>();
            container->containerid = "C";
            container->depth = 10;
            container->width = 6;
            container->height = 2;
            container->maxweight = 50;
            lh->addContainer(std::move(container));
            auto empty = std::make_unique<TXMLContainer>();
            empty->containerid = "EMPTY";
            empty->depth = 100;
            empty->width = 100;
            empty->height = 100;
            empty->maxweight = 0;  // it holds nothing
            lh->addContainer(std::move(empty));
            for (auto [id, l, w, h] : {std::tuple{"P", 10.0, 5.0, 1.0}, {"BIG", 11.0, 1.0, 1.0}}) {
                auto p = std::make_unique<TXMLProduct>();
                p->productid = id;
                p->length = l;
                p->width = w;
                p->height = h;
                p->weight = c.weight;
                lh->addProduct(std::move(p));
            }
        }
        TOptimizerThread worker(0, false);
        TVolatileData& vd = worker.JobStateForTests();
        for (const std::string& id : c.containers) {
            auto ctl = std::make_unique<TXMLCtL>();
            ctl->containerid = id;
            ctl->containernum = c.containernum;
            vd.containersToLoadList.push_back(std::move(ctl));
        }
        for (const auto& [id, loaded] : {std::pair{c.product.empty() ? std::string("MISSING") : c.product, 0},
                                         std::pair{std::string("P"), 2}}) {
            auto line = std::make_unique<TXMLPtL>();
            line->productid = id;
            line->quantity = 2;
            line->numloaded = loaded;
            vd.productsToLoadList.push_back(std::move(line));
        }
        if (c.full) {
            auto lc = std::make_unique<TXMLLoadedContainer>();
            lc->numunits = kMaxUnitsPerContainer;
            vd.loadedContainersList.push_back(std::move(lc));
        }
        TOptimizerThreadTestAccess::MarkUnloadedReasons(worker);
        EXPECT_EQ(vd.productsToLoadList[0]->diagnostics, c.expected);
        EXPECT_EQ(vd.productsToLoadList[1]->diagnostics, "");  // loaded in full: no reasons
    }
}

// A container is planned with at most a million units: a stage that leaves units while one of its
// containers holds that many says so in the answer, one warning a full container. Before, 10^9
// boxes loaded exactly 1,000,000 and listed the rest unloaded with no reason.
TEST(Worker, AFullContainerIsNamedWhenItsStageLeavesUnits) {
    struct TCase {
        const char* name;
        int32_t units;     // in container #1 of stage 1
        int32_t left;      // units of stage 1 not loaded
        int32_t stage;     // of the line
        std::size_t said;  // warnings
    };
    const TCase cases[] = {
        {"full, units left", kMaxUnitsPerContainer, 5, 1, 1},
        {"one short of full", kMaxUnitsPerContainer - 1, 5, 1, 0},
        {"full, everything loaded", kMaxUnitsPerContainer, 0, 1, 0},
        {"full, the units left are another stage's", kMaxUnitsPerContainer, 5, 2, 0},
    };
    for (const TCase& c : cases) {
        TVolatileData vd;
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->stage = 1;
        lc->seqno = 1;
        lc->containerid = "BIG";
        lc->numunits = c.units;
        vd.loadedContainersList.push_back(std::move(lc));
        auto line = std::make_unique<TXMLPtL>();
        line->stage = c.stage;
        line->quantity = c.units + c.left;
        line->numloaded = c.units;
        vd.productsToLoadList.push_back(std::move(line));
        const std::vector<std::string> said = FullContainerWarnings(vd, 1);
        ASSERT_EQ(said.size(), c.said) << c.name;
        if (c.said > 0) {
            EXPECT_EQ(said.front(), "container BIG #1 of stage 1 holds 1000000 units, the most a container is planned "
                                    "with: the units left over are not loaded in it");
        }
    }
}

// The crate of the reason tests: 60 deep, 40 wide, 40 high, 1,000 kg.
void AddCrate(IListHandler& lh) {
    auto container = std::make_unique<TXMLContainer>();
    container->containerid = "CRATE";
    container->depth = 60;
    container->width = 40;
    container->height = 40;
    container->maxweight = 1000;
    lh.addContainer(std::move(container));
}

// A unit fits a container only in an orientation it may take: the product's flags, the line's own
// orientation set in their place, or the product's orientation records. The crate is 60 deep, 40
// wide and 40 high.
TEST(Worker, MarkUnloadedReasonsReadsTheAllowedOrientations) {
    struct TRecord {
        double l, w, h;
        bool allowed;
    };
    struct TCase {
        const char* name;
        double l, w, h;
        bool turnable, mustturn, flatok, sideupok, endupok;
        std::vector<int> lineOrientations;  // the line's own set; empty: none
        std::vector<TRecord> records;       // the product's orientation records
        const char* expected;
    };
    const TCase cases[] = {
        {"fits as it stands", 60, 40, 40, false, false, true, false, false, {}, {}, ""},
        {"fits only turned, turning forbidden", 40, 60, 40, false, false, true, false, false, {}, {}, "dims "},
        {"fits turned, turning allowed", 40, 60, 40, true, false, true, false, false, {}, {}, ""},
        {"fits as it stands, but must turn", 60, 40, 40, false, true, true, false, false, {}, {}, "dims "},
        {"tall: upright only", 40, 40, 60, true, false, true, false, false, {}, {}, "dims "},
        {"tall: on its end", 40, 40, 60, false, false, true, false, true, {}, {}, ""},
        {"tall: on its side, not turned", 40, 40, 60, false, false, true, true, false, {}, {}, "dims "},
        {"tall: on its side, turned", 40, 40, 60, true, false, true, true, false, {}, {}, ""},
        {"only on its end, too tall so", 60, 40, 40, true, false, false, false, true, {}, {}, "dims "},
        {"larger than the crate any way", 70, 30, 30, true, false, true, true, true, {}, {}, "dims "},
        {"the line allows the upright only", 40, 60, 40, true, false, true, true, true, {1}, {}, "dims "},
        {"the line allows the turn", 40, 60, 40, false, false, true, false, false, {2}, {}, ""},
        {"an allowed record that fits", 40, 60, 40, false, false, true, false, false, {}, {{60, 40, 40, true}}, ""},
        {"records that fit only where not allowed", 60, 40, 40, true, false, true, true, true, {},
         {{40, 60, 40, true}, {60, 40, 40, false}}, "dims "},
        {"the line's set goes before the records", 40, 60, 40, true, false, true, true, true, {2},
         {{40, 60, 40, true}}, ""},
        // Orientation 6 alone (on the side, turned: 60 x 40 x 20) fits; 5, which the flags it maps to
        // would give, does not (40 x 60 x 20).
        {"the line allows only the side turned", 40, 20, 60, false, false, false, false, false, {6}, {}, ""},
        {"the line allows only the side not turned", 40, 20, 60, true, false, true, true, true, {5}, {}, "dims "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkerEnv env;
        auto lh = GetListHandler();
        {
            TFacadeLock lock(*lh);
            AddCrate(*lh);
            auto p = std::make_unique<TXMLProduct>();
            p->productid = "K";
            p->length = c.l;
            p->width = c.w;
            p->height = c.h;
            p->weight = 12;
            p->turnable = c.turnable;
            p->mustturn = c.mustturn;
            p->flatok = c.flatok;
            p->sideupok = c.sideupok;
            p->endupok = c.endupok;
            lh->addProduct(std::move(p));
            int32_t num = 0;
            for (const TRecord& r : c.records) {
                auto o = std::make_unique<TXMLOrientation>();
                o->productid = "K";
                o->orientationnum = ++num;
                o->length = r.l;
                o->width = r.w;
                o->height = r.h;
                o->allowed = r.allowed;
                lh->addOrientation(std::move(o));
            }
        }
        EXPECT_EQ(ReasonForOneUnit("CRATE", "K", c.lineOrientations), c.expected);
    }
}

// A product loaded by its configurations is placed only as them, each in the orientations its own
// flags allow: its unit's size and flags say nothing of what fits. The crate is 60 x 40 x 40.
TEST(Worker, MarkUnloadedReasonsReadsTheConfigurations) {
    struct TConfig {
        double l, w, h;
        bool turnable, onside;
    };
    struct TCase {
        const char* name;
        double unitL;  // the unit is unitL x 10 x 10 and may lie any way
        std::vector<TConfig> configs;
        const char* expected;
    };
    const TCase cases[] = {
        {"the unit fits, its one configuration not", 10, {{70, 40, 40, true, true}}, "dims "},
        {"the unit is too long, its configuration fits", 70, {{60, 40, 40, false, false}}, ""},
        {"fits only turned, turning forbidden", 10, {{40, 60, 40, false, false}}, "dims "},
        {"fits turned", 10, {{40, 60, 40, true, false}}, ""},
        {"tall, may not lie", 10, {{40, 40, 60, true, false}}, "dims "},
        {"tall, on its side but not turned", 10, {{40, 40, 60, false, true}}, "dims "},
        {"tall, on its side turned", 70, {{40, 40, 60, true, true}}, ""},
        {"one of two fits", 70, {{70, 40, 40, true, true}, {30, 20, 20, false, false}}, ""},
        {"a configuration without a size is not loaded", 10, {{0, 40, 40, true, true}}, "dims "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkerEnv env;
        auto lh = GetListHandler();
        {
            TFacadeLock lock(*lh);
            AddCrate(*lh);
            auto p = std::make_unique<TXMLProduct>();
            p->productid = "K";
            p->length = c.unitL;
            p->width = 10;
            p->height = 10;
            p->weight = 1;
            p->turnable = true;
            p->sideupok = true;
            p->endupok = true;
            p->useconfigs = true;
            lh->addProduct(std::move(p));
            int32_t index = 0;
            for (const TConfig& k : c.configs) {
                auto config = std::make_unique<TXMLConfig>();
                config->productid = "K";
                config->configindex = ++index;
                config->length = k.l;
                config->width = k.w;
                config->height = k.h;
                config->turnable = k.turnable;
                config->onsideok = k.onside;
                lh->addConfig(std::move(config));
            }
        }
        EXPECT_EQ(ReasonForOneUnit("CRATE", "K"), c.expected);
    }
}

// A unit fits a container only where it can stand: under the ceiling, on a part of the floor level
// enough for its base (the floor under it rising by no more than the settings' allowed step); one
// that fits but finds no such floor says "floor", not "dims". The truck is 600 deep, 240 wide and
// 240 high; the carton 60 x 40 x 40 may lie any way.
TEST(Worker, MarkUnloadedReasonsReadsTheContainersShape) {
    struct TPoint {
        double coord, height;
    };
    struct TCase {
        const char* name;
        std::vector<TPoint> ceiling, floor;
        double step;       // the settings' maxsupportheightdiff
        bool frontView;    // the profile runs across the width
        const char* expected;
    };
    const TCase cases[] = {
        {"no profile", {}, {}, 0, false, ""},
        {"a ceiling of 30 throughout", {{0, 30}, {600, 30}}, {}, 0, false, "dims "},
        {"a ceiling of 40 at one point", {{0, 40}}, {}, 0, false, ""},
        {"a ceiling down from 100 to 30", {{0, 100}, {600, 30}}, {}, 0, false, ""},
        {"a floor raised by 50", {}, {{0, 50}}, 0, false, ""},
        {"a floor raised by 210", {}, {{0, 210}}, 0, false, "dims "},
        {"a floor sloping 60 over the length", {}, {{0, 0}, {600, 60}}, 0, false, "floor "},
        {"the slope with a step of 4 allowed", {}, {{0, 0}, {600, 60}}, 4, false, ""},
        {"the slope with a step of 3.9 allowed", {}, {{0, 0}, {600, 60}}, 3.9, false, "floor "},
        {"flat to 300, then rising", {}, {{0, 0}, {300, 0}, {600, 30}}, 0, false, ""},
        {"a floor step at 300", {}, {{0, 0}, {300, 0}, {300, 20}, {600, 20}}, 0, false, ""},
        {"a ridge, flat nowhere", {}, {{0, 0}, {300, 60}, {600, 0}}, 0, false, "floor "},
        {"a floor sloping across the width", {}, {{0, 0}, {240, 60}}, 0, true, "floor "},
        {"a slope across with a step of 10, under a ceiling of 50", {{0, 50}, {240, 50}}, {{0, 0}, {240, 60}}, 10,
         true, ""},
        {"the same under a ceiling of 45", {{0, 45}, {240, 45}}, {{0, 0}, {240, 60}}, 10, true, "dims "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkerEnv env;
        auto lh = GetListHandler();
        {
            TFacadeLock lock(*lh);
            auto settings = std::make_unique<TXMLSettings>();
            settings->settingsid = "S";
            settings->maxsupportheightdiff = c.step;
            settings->maxsupportheightdiffattop = c.step;
            lh->addContainerSettings(std::move(settings));
            auto container = std::make_unique<TXMLContainer>();
            container->containerid = "T";
            container->settingsid = "S";
            container->depth = 600;
            container->width = 240;
            container->height = 240;
            container->irregularinfrontview = c.frontView;
            lh->addContainer(std::move(container));
            for (const auto& [points, ceiling] : {std::pair{&c.ceiling, true}, std::pair{&c.floor, false}})
                for (const TPoint& at : *points) {
                    auto point = std::make_unique<TXMLCeilingFloor>();
                    point->container = "T";
                    point->coord = at.coord;
                    point->height = at.height;
                    if (ceiling)
                        lh->addHighPoint(std::move(point));
                    else
                        lh->addLowPoint(std::move(point));
                }
            auto p = std::make_unique<TXMLProduct>();
            p->productid = "K";
            p->length = 60;
            p->width = 40;
            p->height = 40;
            p->weight = 10;
            p->turnable = true;
            p->sideupok = true;
            p->endupok = true;
            lh->addProduct(std::move(p));
        }
        EXPECT_EQ(ReasonForOneUnit("T", "K"), c.expected);
    }
}

// Jobs without usable data are answered with a document of their own, never with what the
// worker's previous job left behind.
TEST(Worker, JobsWithoutUsableDataGetTheirOwnAnswer) {
    TWorkerEnv env;
    TRunningWorker worker;
    auto good = MakeJob(JobXml("GOOD-LOAD", {{1, 1, "BOX", 5}}));
    ASSERT_TRUE(RunToCompletion(good));
    ASSERT_NE(good->getPayloadOut().find("GOOD-LOAD"), std::string::npos);

    struct TCase {
        const char* name;
        std::string payload;
        TPayloadType type;
        std::string expected;
    };
    const TCase cases[] = {
        // The failure documents peers know, with why behind their words.
        {"unknown document", "hello", JP_UNKNOWN,
         "<vexlo><status result=\"failed\" reason=\"invalid data: no job document: an XML job starts with &quot;&lt;&quot; "
         "and holds &lt;vexlo&gt;, a JSON job starts with &quot;{&quot;\"/></vexlo>"},
        {"CSV rows", "a;b;c", JP_CSV, std::string(kXMLInvalidDataResult)},
        {"all quantities zero", JobXml("ZERO", {{1, 1, "BOX", 0}}),
         JP_XML, "<vexlo><status result=\"empty\" reason=\"no packages need to be loaded\"/></vexlo>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = MakeJob(c.payload, c.type);
        ASSERT_TRUE(RunToCompletion(job));
        EXPECT_EQ(job->getPayloadOut(), c.expected);
    }

    // A JSON job without a load (an empty load array is none) gets the JSON error document with why.
    const std::string noLoad = "the job has no load: no \\\"load\\\" in \\\"loads\\\"";
    const std::pair<const char*, std::string> jsonCases[] = {
        {"{\"vexlo\":{\"loads\":[]}}", noLoad},
        {"{\"vexlo\":{}}", noLoad},
        {"[1,2", "not well-formed JSON: parse error at line 1, column 5: syntax error while parsing array - unexpected end "
                 "of input; expected ']'"},
    };
    for (const auto& [text, why] : jsonCases) {
        SCOPED_TRACE(text);
        auto json = MakeJob(text, JP_JSON);
        ASSERT_TRUE(RunToCompletion(json));
        const std::string failure(kJsonParsingErrorResult);
        EXPECT_EQ(json->getPayloadOut(), failure.substr(0, failure.size() - 2) + ": " + why + "\"}");
    }
}

TEST(Worker, AJobInterruptedBeforeItIsTakenIsDroppedWithoutStatistics) {
    TWorkerEnv env;
    TRunningWorker worker;
    auto interrupted = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    interrupted->putStatus(jsQueued | jsInterrupted);
    GetStaticData()->IncomingLoadList().Add(interrupted);
    auto next = MakeJob(JobXml("L2", {{1, 1, "BOX", 5}}));
    ASSERT_TRUE(RunToCompletion(next));  // one worker takes the queue in order
    EXPECT_EQ(interrupted->getPayloadOut(), "");
    EXPECT_FALSE(IsDone(*interrupted));
    EXPECT_TRUE(WaitUntil([] { return JobCount() == 1; }));
}

// An engine that fails does not end the worker: the job gets the answer of a job without usable
// data and the next job runs.
TEST(Worker, AFailingEngineRunIsAnsweredAndTheWorkerGoesOn) {
    TWorkerEnv env;
    std::atomic<int> runs{0};
    InstallDriver({[&](TJob&, int32_t, int32_t) {
                       if (runs++ == 0) throw std::runtime_error("engine failure");
                   },
                   nullptr});
    TRunningWorker worker;
    auto failing = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    ASSERT_TRUE(RunToCompletion(failing));
    EXPECT_NE(failing->getPayloadOut().find("<unloadedproduct id=\"BOX\""), std::string::npos);
    bool logged = false;
    for (const TLogMessage& m : env.log.Drain())
        if (m.level == LL_ERROR && m.msg.find("engine failure") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
    auto next = MakeJob(JobXml("L2", {{1, 1, "BOX", 5}}));
    ASSERT_TRUE(RunToCompletion(next));
    EXPECT_EQ(runs.load(), 2);
}

// "FFF": a first stage loaded completely into one container gets no next stage and keeps its
// container; loaded into two, the next-stage step runs and takes the first stage's containers out of
// the state (they become the second stage's units). Both described stages run either way.
TEST(Worker, FirstStageFitsInOneContainerUnderFFF) {
    for (const auto& [containers, kept] : {std::pair{1, 1u}, {2, 0u}}) {
        SCOPED_TRACE(containers);
        TWorkerEnv env("", "FFF");
        std::atomic<int> runs{0};
        InstallDriver({[&](TJob&, int32_t, int32_t) { ++runs; },
                       [n = containers](TVolatileData& vd, int32_t stage) { LoadEverything(vd, stage, n); }});
        TRunningWorker worker;
        auto job = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}, {2, 2, "BOX", 3}}, 2));
        ASSERT_TRUE(RunToCompletion(job));
        EXPECT_EQ(runs.load(), 2);
        std::size_t firstStage = 0;
        const std::string out = job->getPayloadOut();
        for (std::size_t at = out.find("<loadedcontainer "); at != std::string::npos;
             at = out.find("<loadedcontainer ", at + 1))
            if (out.compare(out.find(" stage=\"", at), 10, " stage=\"1\"") == 0) ++firstStage;
        EXPECT_EQ(firstStage, kept) << out;
    }
}

// A "D&Q" job is laid as whole pallets instead of an engine run. Pallets of two lines on trailers of
// 13.6 x 2.45 (34 floor places of 1.2 x 0.8, the last two rows crosswise): every unit ends in a block
// of a listed trailer, inside it and clear of the others, or is answered as unloaded only when the
// trailers are full.
TEST(Worker, PalletPatternJobAnswersTrailersAndBlocks) {
    struct TCase {
        const char* name;
        std::string codes;
        double heightA, heightB;  // 1.5 cannot stack in 2.7
        int32_t qtyA, qtyB, trailers;
        int expectedTrailers, expectedUnloaded;
    };
    const TCase cases[] = {
        {"stacked on one trailer", "D&Q", 1.0, 1.2, 10, 8, 1, 1, 0},
        {"spills onto a second trailer", "D&Q", 1.5, 1.5, 20, 20, 2, 2, 0},
        {"more than fit", "D&Q", 1.5, 1.5, 20, 20, 1, 1, 6},
        {"the newer code", "D&QNEW", 1.5, 1.5, 20, 20, 2, 2, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkerEnv env("", c.codes);
        std::atomic<int> runs{0};
        InstallDriver({[&](TJob&, int32_t, int32_t) { ++runs; }, nullptr});
        TRunningWorker worker;
        const auto product = [](const char* id, double height, int weight) {
            return std::string("<product productid=\"") + id + "\" length=\"1.2\" width=\"0.8\" height=\"" +
                   FormatGeneral(height) + "\" weight=\"" + std::to_string(weight) + "\"/>";
        };
        const auto line = [](int autoid, const char* id, int32_t qty) {
            return "<producttoload loadid=\"DQ\" stage=\"1\" autoid=\"" + std::to_string(autoid) + "\" productid=\"" +
                   id + "\" quantity=\"" + std::to_string(qty) + "\"/>";
        };
        const std::string payload =
            "<vexlo><containers><container containerid=\"TR\" type=\"Truck\" settingsid=\"STD\" depth=\"13.6\" "
            "width=\"2.45\" height=\"2.7\" maxweight=\"24000\"/></containers>"
            "<settings><setting settingsid=\"STD\" maxruntime=\"10\"/></settings><products>" +
            product("PA", c.heightA, 400) + product("PB", c.heightB, 300) +
            "</products><loads><load loadid=\"DQ\" numstages=\"1\" threadmask=\"1\"/></loads><containerstoload>"
            "<containertoload loadid=\"DQ\" stage=\"1\" containerid=\"TR\" containernum=\"" +
            std::to_string(c.trailers) + "\" sequence=\"1\"/></containerstoload><productstoload>" +
            line(1, "PA", c.qtyA) + line(2, "PB", c.qtyB) + "</productstoload></vexlo>";
        auto job = MakeJob(payload);
        ASSERT_TRUE(RunToCompletion(job));
        EXPECT_EQ(runs.load(), 0);  // no engine ran
        const std::string out = job->getPayloadOut();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(out.c_str())) << out;
        const pugi::xml_node root = doc.child("vexlo");

        std::map<int, int> unitsOfTrailer;  // seqno -> numunits as listed
        for (auto lc : root.child("loadedcontainers").children("loadedcontainer")) {
            EXPECT_STREQ(lc.attribute("containerid").value(), "TR");
            unitsOfTrailer[lc.attribute("seqno").as_int()] = lc.attribute("numunits").as_int();
        }
        EXPECT_EQ(static_cast<int>(unitsOfTrailer.size()), c.expectedTrailers) << out;

        struct TBox {
            double x0, y0, z0, x1, y1, z1;
        };
        std::map<int, std::vector<TBox>> boxes;
        std::map<int, double> placed;  // autoid -> units in blocks
        std::map<int, double> blockUnits;
        for (auto b : root.child("blocks").children("block")) {
            const int seq = b.attribute("containerseqno").as_int();
            ASSERT_TRUE(unitsOfTrailer.count(seq)) << "block in an unlisted trailer " << seq;
            placed[b.attribute("autoid").as_int()] += b.attribute("quantity").as_double();
            blockUnits[seq] += b.attribute("quantity").as_double();
            const double x = b.attribute("depthcoord").as_double(), y = b.attribute("widthcoord").as_double(),
                         z = b.attribute("heightcoord").as_double();
            const TBox box{x, y, z, x + b.attribute("length").as_double(), y + b.attribute("width").as_double(),
                           z + b.attribute("height").as_double()};
            const double eps = 1e-6;
            EXPECT_TRUE(box.x0 >= -eps && box.y0 >= -eps && box.z0 >= -eps && box.x1 <= 13.6 + eps &&
                        box.y1 <= 2.45 + eps && box.z1 <= 2.7 + eps)
                << "block outside its trailer " << seq;
            for (const TBox& o : boxes[seq])
                EXPECT_FALSE(box.x0 < o.x1 - eps && o.x0 < box.x1 - eps && box.y0 < o.y1 - eps &&
                             o.y0 < box.y1 - eps && box.z0 < o.z1 - eps && o.z0 < box.z1 - eps)
                    << "two blocks overlap in " << seq;
            boxes[seq].push_back(box);
        }
        for (const auto& [seq, units] : unitsOfTrailer) EXPECT_EQ(blockUnits[seq], units) << "trailer " << seq;

        std::map<int, double> unloaded;
        for (auto u : root.child("unloadedproducts").children("unloadedproduct"))
            unloaded[u.attribute("autoid").as_int()] += u.attribute("quantity").as_double();
        EXPECT_EQ(placed[1] + unloaded[1], c.qtyA);
        EXPECT_EQ(placed[2] + unloaded[2], c.qtyB);
        EXPECT_EQ(unloaded[1] + unloaded[2], c.expectedUnloaded) << out;
    }
}

// A manual "Brenn" load is not optimized: it goes back as it came, with the voice-pick message
// after the separator.
TEST(Worker, ManualBrennLoadPassesThrough) {
    TWorkerEnv env("", "Brenn");
    std::atomic<int> runs{0};
    InstallDriver({[&](TJob&, int32_t, int32_t) { ++runs; }, nullptr});
    TRunningWorker worker;
    std::string payload = JobXml("M1", {{1, 1, "BOX", 5}});
    payload.replace(payload.find("threadmask=\"1\""), 14, "threadmask=\"1\" userstring2=\"Manual\"");
    auto job = MakeJob(payload);
    ASSERT_TRUE(RunToCompletion(job));
    const std::string out = job->getPayloadOut();
    const std::string head = payload + std::string(kPartSeparator);
    ASSERT_EQ(out.substr(0, head.size()), head);
    EXPECT_NE(out.find("\"messageType\": \"routeAndLoadPlan\"", head.size()), std::string::npos) << out;
    EXPECT_TRUE(job->manual.load());
    EXPECT_EQ(runs.load(), 0);
}

TEST(Worker, EchoFormPutsTheJobsOwnSectionsFirst) {
    TWorkerEnv env("OutputFormat=xml", "013");
    TRunningWorker worker;
    auto job = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    ASSERT_TRUE(RunToCompletion(job));
    const std::string out = job->getPayloadOut();
    const std::string expectedStart =
        "<vexlo><containers><container containerid=\"T1\" type=\"Truck\" settingsid=\"STD\" depth=\"1360\" "
        "width=\"245\" height=\"270\" maxweight=\"24000\"/></containers>"
        "<settings><setting settingsid=\"STD\" maxruntime=\"10\"/></settings>"
        "<products><product productid=\"BOX\"";
    EXPECT_EQ(out.rfind(expectedStart, 0), 0u) << out;
    const std::size_t products = out.find("</products>");
    const std::size_t rest = out.find("<systeminformation");
    ASSERT_NE(rest, std::string::npos);
    EXPECT_LT(products, rest);
    EXPECT_EQ(out.find("<vexlo>", 1), std::string::npos);  // one root
}

// The result file is written before the job reads completed: a RESULTS that takes the job as soon
// as it is complete must never leave the file unwritten.
TEST(Worker, SaveToFileWritesTheFileBeforeTheJobIsComplete) {
    for (const bool deleteAfterSaving : {false, true}) {
        SCOPED_TRACE(deleteAfterSaving);
        TWorkerEnv env;
        TRunningWorker worker;
        auto job = MakeJob(JobXml("A/B:C", {{1, 1, "BOX", 5}}), JP_XML, CALLER_MAIN_THREAD);
        job->putSaveToFile(true, deleteAfterSaving);
        GetStaticData()->ASyncLoadList().Add(job);
        GetStaticData()->IncomingLoadList().Add(job);
        // Cleaning changes the id: the file carries the job's id as well.
        const std::string file = "out/C_" + job->getIdStr(JIF_SHORT) + ".xml";
        if (deleteAfterSaving) {
            ASSERT_TRUE(WaitUntil([] { return GetStaticData()->ASyncLoadList().Count() == 0; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return IsDone(*job); }));
        }
        ASSERT_TRUE(env.folders.Exists(file));
        const std::string text = env.folders.Read(file);
        EXPECT_EQ(text, job->getPayloadOut() + "\r\n");
        EXPECT_EQ(GetStaticData()->ASyncLoadList().Count(), deleteAfterSaving ? 0u : 1u);
    }
}

// An input file refused unread is not parsed: its job answers in the words of the failure
// documents, in a result file named after the input file.
TEST(Worker, AnInputRefusedUnreadIsAnsweredAsRefused) {
    TWorkerEnv env;
    TRunningWorker worker;
    for (const TPayloadType type : {JP_XML, JP_JSON}) {
        SCOPED_TRACE(int(type));
        auto job = MakeJob("", type, CALLER_MAIN_THREAD);
        job->putRefusal("too big");
        job->putInputFile(env.folders.Dir("input") + "big.xml");
        job->putSaveToFile(true, false);
        GetStaticData()->ASyncLoadList().Add(job);
        ASSERT_TRUE(RunToCompletion(job));
        const bool json = type == JP_JSON;
        const std::string expected =
            json ? "{ \"vexlo\": \"Error in Job " + job->getIdStr(JIF_LONG) + ": refused: too big\" }"
                 : "<vexlo><status result=\"failed\" reason=\"refused: too big\"/></vexlo>";
        EXPECT_EQ(job->getPayloadOut(), expected);
        EXPECT_EQ(env.folders.Read("out/big_" + job->getIdStr(JIF_SHORT) + (json ? ".json" : ".xml")), expected + "\r\n");
    }
}

// With FileAction=append a job's export goes into the file named after its own input file, not
// after whichever file was taken last.
TEST(Worker, AppendedExportsAreNamedAfterTheJobsOwnInputFile) {
    TWorkerEnv env("OutputFormat=customcsv\n[CustomOutput]\nFileAction=append\n[Data]");
    TRunningWorker worker;
    GetIO()->GetProperties().SetcurrentFilename("latest.csv");
    int n = 0;
    for (const char* input : {"first.xml", "second.csv"}) {
        auto job = MakeJob(JobXml("L" + std::to_string(++n), {{1, 1, "BOX", 5}}), JP_XML, CALLER_MAIN_THREAD);
        job->putInputFile(env.folders.Dir("input") + input);
        job->putSaveToFile(true, true);
        GetStaticData()->ASyncLoadList().Add(job);
        GetStaticData()->IncomingLoadList().Add(job);
        ASSERT_TRUE(WaitUntil([] { return GetStaticData()->ASyncLoadList().Count() == 0; })) << input;
    }
    EXPECT_TRUE(env.folders.Exists("out/first.csv"));
    EXPECT_TRUE(env.folders.Exists("out/second.csv"));
    EXPECT_FALSE(env.folders.Exists("out/latest.csv"));
}

}  // namespace
}  // namespace test
}  // namespace trv
