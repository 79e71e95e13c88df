// A fresh master-data store and facade per test, a small set of master data touching every
// dictionary, and a way to read what was logged.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace trv::testing_store {

// Supplies the records and the clean state that store tests run on. Small factory functions return
// partly filled records in unique pointers, which a test can adjust before moving them into the
// facade. StoreTest resets the process-wide instances around each test and holds shared pointers
// to the new store and facade in between. DrainLog takes the queued messages out of the logger and
// Logged searches the list it returns, so a test drains before an action to drop older messages
// and again after it to see what the action logged.
struct TLogged {
    std::string msg;
    int32_t verbosity = 0;
    TLogLevel level = LL_INFO;
};

// Everything queued in the process's logger since the last drain.
inline std::vector<TLogged> DrainLog() {
    std::vector<TLogged> out;
    // Dequeue removes what it returns, and the loop ends at the first empty result. A second call
    // therefore misses everything the first one returned; keep the vector when several checks need
    // the same messages.
    auto logger = GetBufferedLogger();
    while (auto m = logger->Dequeue()) out.push_back(TLogged{m->msg, m->verbosity, m->level});
    return out;
}

// Text and level must match in the same message, and the text may be any part of it: "bundle" at
// LL_WARNING passes over an LL_INFO message containing that word.
inline bool Logged(const std::vector<TLogged>& log, const std::string& text, TLogLevel level) {
    for (const auto& m : log)
        if (m.msg.find(text) != std::string::npos && m.level == level) return true;
    return false;
}

inline std::unique_ptr<TXMLZone> Zone(const std::string& c, int32_t seq) {
    auto z = std::make_unique<TXMLZone>();
    z->containerid = c;
    z->sequence = seq;
    return z;
}

// Size and position both run in the order depth, width, height: LostSpace("C1", 10, 20, 30) is 10
// deep, 20 wide and 30 high at position 0, 0, 0.
inline std::unique_ptr<TXMLLostSpace> LostSpace(const std::string& c, double l, double w, double h,
                                                double x = 0, double y = 0, double z = 0) {
    auto r = std::make_unique<TXMLLostSpace>();
    r->containerid = c;
    r->depth = l;
    r->width = w;
    r->height = h;
    r->depthcrd = x;
    r->widthcrd = y;
    r->heightcrd = z;
    return r;
}

// The record does not say whether it is a high or a low point; that is decided by passing it to
// addHighPoint or addLowPoint.
inline std::unique_ptr<TXMLCeilingFloor> Point(const std::string& c, double coord, double height) {
    auto r = std::make_unique<TXMLCeilingFloor>();
    r->container = c;
    r->coord = coord;
    r->height = height;
    return r;
}

inline std::unique_ptr<TXMLAxle> Axle(const std::string& c, double at, double maxweight) {
    auto r = std::make_unique<TXMLAxle>();
    r->containerid = c;
    r->depthcrd = at;
    r->maxweight = maxweight;
    return r;
}

// The default category is a real key in the store, so products made without one share it and the
// last one added holds it.
inline std::unique_ptr<TXMLProduct> Product(const std::string& id, const std::string& category = "") {
    auto r = std::make_unique<TXMLProduct>();
    r->productid = id;
    r->category = category;
    return r;
}

// The index identifies a configuration within its product, while the units drive the choice by
// quantity. The default size gives a volume of 10 * 10 * 10 = 1000.
inline std::unique_ptr<TXMLConfig> Config(const std::string& p, int32_t ix, int32_t units, double l = 10,
                                          double w = 10, double h = 10) {
    auto r = std::make_unique<TXMLConfig>();
    r->productid = p;
    r->configindex = ix;
    r->numunits = units;
    r->length = l;
    r->width = w;
    r->height = h;
    return r;
}

inline std::unique_ptr<TXMLOrientation> Orientation(const std::string& p, int32_t num) {
    auto r = std::make_unique<TXMLOrientation>();
    r->productid = p;
    r->orientationnum = num;
    return r;
}

// The depth comes first among the sizes because tests use it to tell apart elements of one
// configuration; the position keeps the record's defaults.
inline std::unique_ptr<TXMLPDraw> PDraw(const std::string& p, int32_t cfg, double l, double w = 1,
                                        double h = 1) {
    auto r = std::make_unique<TXMLPDraw>();
    r->productid = p;
    r->configindex = cfg;
    r->depth = l;
    r->width = w;
    r->height = h;
    return r;
}

inline std::unique_ptr<TXMLStackCode> StackCode(const std::string& code, int32_t seq) {
    auto r = std::make_unique<TXMLStackCode>();
    r->code = code;
    r->seq = seq;
    return r;
}

inline std::unique_ptr<TXMLStacking> Rule(const std::string& top, const std::string& bottom) {
    auto r = std::make_unique<TXMLStacking>();
    r->topcode = top;
    r->bottomcode = bottom;
    return r;
}

inline std::unique_ptr<TXMLCombiCode> CombiCode(const std::string& code, int32_t seq = 0) {
    auto r = std::make_unique<TXMLCombiCode>();
    r->code = code;
    r->seq = seq;
    return r;
}

inline std::unique_ptr<TXMLCombination> Combination(const std::string& a, const std::string& b) {
    auto r = std::make_unique<TXMLCombination>();
    r->firstcode = a;
    r->secondcode = b;
    return r;
}

inline std::unique_ptr<TXMLContainer> Container(const std::string& id, double depth = 0) {
    auto r = std::make_unique<TXMLContainer>();
    r->containerid = id;
    r->depth = depth;
    return r;
}

// Each test starts with a new store and facade (and an empty log).
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The resets come before the two getters: pointers fetched earlier would refer to the
        // previous test's instances.
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        SetBufferedLoggerForTest(nullptr);  // nobody drains the log in tests: start each one empty
        ResetIOForTests();                  // no settings loaded: the store keeps its own defaults
        store = GetStaticData();
        lh = GetListHandler();
    }
    void TearDown() override {
        // The fixture lets go of its own references first, so that it does not keep the old
        // instances alive past the resets.
        lh.reset();
        store.reset();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        SetBufferedLoggerForTest(nullptr);
    }

    // One or more records in every dictionary of the store.
    void FillMasterData() {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = "C1";
        c->settingsid = "S1";
        lh->addContainer(std::move(c));
        auto s = std::make_unique<TXMLSettings>();
        s->settingsid = "S1";
        lh->addContainerSettings(std::move(s));
        // The sequence numbers arrive out of order, so insertion order and sequence order differ
        // for whoever reads the zones back.
        for (int seq : {3, 1, 2}) lh->addZone(Zone("C1", seq));
        lh->addlostSpace(LostSpace("C1", 10, 20, 30));
        // Both lists get a point at the same three coordinates, with heights 250 and 10.
        for (double x : {0.0, 50.0, 100.0}) {
            lh->addHighPoint(Point("C1", x, 250));
            lh->addLowPoint(Point("C1", x, 10));
        }
        lh->addAxle(Axle("C1", 100, 8000));
        auto cd = std::make_unique<TXMLCDraw>();
        cd->containerid = "C1";
        lh->addCDraw(std::move(cd));

        lh->addProduct(Product("P1", "CAT"));
        lh->addOrientation(Orientation("P1", 1));
        // Indexes 1, 2 and 3 hold 1, 6 and 24 units. The drawing element added next belongs to
        // index 1.
        for (auto [ix, units] : {std::pair{1, 1}, std::pair{2, 6}, std::pair{3, 24}})
            lh->addConfig(Config("P1", ix, units));
        lh->addPDraw(PDraw("P1", 1, 5));

        auto sc = std::make_unique<TXMLStackCode>();
        sc->seq = 1;
        sc->code = "SC1";
        lh->addStackCode(std::move(sc));
        auto sr = std::make_unique<TXMLStacking>();
        sr->topcode = "SC1";
        sr->bottomcode = "SC1";
        lh->AddStackRule(std::move(sr));
        auto cc = std::make_unique<TXMLCombiCode>();
        cc->code = "K1";
        // A null result is the expected outcome here. EXPECT rather than ASSERT reports anything
        // else but lets the rest of the data be added.
        EXPECT_EQ(lh->addCombiCode(std::move(cc)), nullptr);
        auto cb = std::make_unique<TXMLCombination>();
        cb->firstcode = "K1";
        cb->secondcode = "K1";
        EXPECT_EQ(lh->addCombination(std::move(cb)), nullptr);

        // The records below are tied together by the product "P1" and the plant "PL1". The type
        // and material exceptions carry different quantities, 5 and 7, so a result shows which of
        // them it came from.
        auto cust = std::make_unique<TXMLBrennCustomer>();
        cust->customernumber = "CU1";
        lh->addBrennCustomer(std::move(cust));
        auto depot = std::make_unique<TXMLBrennDepot>();
        depot->depotid = "D1";
        lh->addBrennDepot(std::move(depot));
        auto plant = std::make_unique<TXMLBrennPlant>();
        plant->productid = "P1";
        plant->plants = "PL1";
        lh->addBrennPlant(std::move(plant));
        auto pp = std::make_unique<TXMLBrennPlantPallet>();
        pp->plant = "PL1";
        lh->addBrennPlantPallet(std::move(pp));
        auto route = std::make_unique<TXMLBrennRouteException>();
        route->routeid = "R1";
        lh->addBrennRouteException(std::move(route));
        auto te = std::make_unique<TXMLBrennTypeException>();
        te->type = "T";
        te->plant = "PL1";
        te->config = "Pallet";
        te->quantity = 5;
        lh->addBrennTypeException(std::move(te));
        auto me = std::make_unique<TXMLBrennMaterialException>();
        me->material = "M";
        me->plant = "PL1";
        me->config = "Pallet";
        me->quantity = 7;
        lh->addBrennMaterialException(std::move(me));
    }

    // Direct access to the dictionaries behind the facade. It skips the facade's side effects:
    // finding a product here leaves its last use alone, while extractPackage renews it.
    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
};

}  // namespace trv::testing_store
