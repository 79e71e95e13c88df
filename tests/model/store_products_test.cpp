// The facade's product family.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <type_traits>

#include "store_fixture.hpp"

namespace trv {
namespace {

using namespace testing_store;

using TStamp = std::remove_cvref_t<decltype(std::declval<TXMLProduct&>().lastused)>;

// Works for a time stamp held either as a floating-point count of days or as a chrono time point;
// the type is taken from the argument.
template <class T = TStamp>
T MinutesAgo(T now, double minutes) {
    // This has to be a compile-time choice inside a template: a floating-point type has no
    // duration member, so the other branch would not compile for it. In days, 36 minutes is 36 /
    // 1440 = 0.025.
    if constexpr (std::is_floating_point_v<T>) {
        return now - minutes / 1440.0;
    } else {
        // The cast brings fractional seconds back to the time point's own tick. Without it the
        // subtraction would yield a time point with a floating-point duration, which does not
        // convert implicitly to an integral T.
        return now -
               std::chrono::duration_cast<typename T::duration>(std::chrono::duration<double>(minutes * 60));
    }
}

// Adds what the roll-off tests need: stamps measured against the store's own time, and temporary
// products of a chosen age.
class ProductTest : public StoreTest {
  protected:
    // The store's idea of "now", read back from a product it has just renewed.
    TStamp Now() {
        // The helper product is added once and stays in the store, so product counts after a call
        // to Now include it. It is not marked temporary and survives roll-offs. extractPackage
        // stamps it on each call, which is what makes the value current.
        if (!lh->PackageExists("clock")) lh->addProduct(Product("clock"));
        TRecordRef<TXMLProduct> p;
        lh->extractPackage("clock", p);
        return p->lastused;
    }
    void AddTemp(const std::string& id, TStamp lastused, const std::string& category = "") {
        auto p = Product(id, category);
        // This flag is what makes a product subject to roll-off. addProduct keeps the given last
        // use, so the age set here is the age the roll-off sees.
        p->deletewithload = true;
        p->lastused = lastused;
        lh->addProduct(std::move(p));
    }
};

TEST_F(StoreTest, ProductsByIdAndCategory) {
    FillMasterData();
    TRecordRef<TXMLProduct> p;
    EXPECT_TRUE(lh->PackageExists("P1"));
    EXPECT_FALSE(lh->PackageExists("p1"));
    ASSERT_TRUE(lh->GetProductByCategory("CAT", p));
    EXPECT_EQ(p->productid, "P1");
    lh->addProduct(Product("P2", "CAT"));  // a later product takes the category over
    ASSERT_TRUE(lh->GetProductByCategory("CAT", p));
    EXPECT_EQ(p->productid, "P2");
    lh->addProduct(Product("P3"));  // the empty category is a key like any other
    ASSERT_TRUE(lh->GetProductByCategory("", p));
    EXPECT_EQ(p->productid, "P3");
    const auto kept = p;
    EXPECT_FALSE(lh->GetProductByCategory("none", p));
    EXPECT_EQ(p, kept);  // absent category: untouched
    // Removing the product behind the facade's back leaves its category entry in place. That is
    // how the lookup reaches its third outcome, a category that names a missing product.
    store->ProductList().Remove("P3");
    EXPECT_FALSE(lh->GetProductByCategory("", p));
    EXPECT_EQ(p, nullptr);  // category found, product gone: emptied
    EXPECT_FALSE(lh->extractPackage("nope", p));
    EXPECT_EQ(p, nullptr);
}

TEST_F(ProductTest, LookupRenewsLastUse) {
    auto p = Product("P");
    lh->addProduct(std::move(p));
    TRecordRef<TXMLProduct> r;
    ASSERT_TRUE(store->ProductList().Find("P"));
    // Find reads the record without renewing it, so the stamp is still the default value.
    // PackageExists below must not change it either.
    EXPECT_EQ(store->ProductList().Find("P")->lastused, TStamp{});
    lh->PackageExists("P");
    EXPECT_EQ(store->ProductList().Find("P")->lastused, TStamp{});
    ASSERT_TRUE(lh->extractPackage("P", r));
    // Now stamps the clock product after "P" was stamped, so the two times may differ slightly;
    // one minute of slack absorbs that.
    EXPECT_GT(r->lastused, MinutesAgo(Now(), 1));
}

TEST_F(StoreTest, DisplayStringByFieldName) {
    auto p = Product("P");
    p->description = "desc";
    p->attribute3 = "a3";
    p->picklocation = "loc";
    p->displaystring = "shown";
    lh->addProduct(std::move(p));
    lh->addProduct(Product("Q"));
    struct Case {
        const char* id;
        const char* field;
        const char* expected;
    };
    // The named field is returned when it has text, and otherwise the id. An empty field name
    // selects displaystring, again with the id as fallback, and an unknown product gives back the
    // id that was asked for.
    const Case cases[] = {
        {"P", "description", "desc"},
        {"P", "Description", "P"},  // names compare exactly
        {"P", "attribute3", "a3"},
        {"P", "attribute1", "P"},  // empty: the id
        {"P", "picklocation", "loc"},
        {"P", "productid", "P"},
        {"P", "", "shown"},
        {"P", "colour", "P"},
        {"Q", "", "Q"},
        {"absent", "description", "absent"},
    };
    for (const auto& c : cases) EXPECT_EQ(lh->GetProductDisplayString(c.id, c.field), c.expected) << c.field;
}

TEST_F(StoreTest, ColourFromTextOrIdHash) {
    struct Case {
        const char* colour;
        int32_t expected;
    };
    // Red sits in the low byte, green in the next and blue above it. "#300#20#10" caps 300 at 255
    // and gives 255 + 5120 + 655360 = 660735. The hexadecimal form is read as one number, so in
    // "#0A0B0C" red is 0x0C. Characters after a complete form are ignored.
    const Case cases[] = {
        {"#300#20#10", 255 | (20 << 8) | (10 << 16)},
        {"#1#2#3 trailing", 1 | (2 << 8) | (3 << 16)},
        {"#1#2#3456", 1 | (2 << 8) | (255 << 16)},  // at most three digits, capped at 255
        {"#0A0B0C", 0x0A0B0C},                      // first pair lands in blue
        {"#ff00ffzz", 0xFF00FF},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto p = Product("C" + std::to_string(n));
        p->color = c.colour;
        lh->addProduct(std::move(p));
        EXPECT_EQ(lh->GetProductColour("C" + std::to_string(n++)), c.expected) << c.colour;
    }
    // An unknown product gets plain red and not the hash of its id.
    EXPECT_EQ(lh->GetProductColour("absent"), 255);

    // Neither form: a hash of the id. Empty id: red 97, green 118, blue 30.
    lh->addProduct(Product(""));
    // With no characters to mix in, the starting values 97, 37 and 113 remain. Green is 37 + 81 =
    // 118 and blue is (113 + 173) mod 256 = 30.
    EXPECT_EQ(lh->GetProductColour(""), 97 | (118 << 8) | (30 << 16));
    // "A" (65): a = 97*65 mod 1101 = 800, b = 37*65 mod 1011 = 383, c = 113*65 mod 1010 = 275.
    auto a = Product("A");
    a->color = "#12345";  // five hex digits: no colour form
    lh->addProduct(std::move(a));
    // The remainders 800, 383 and 275 become red 32, green 464 mod 256 = 208 and blue 448 mod 256
    // = 192.
    EXPECT_EQ(lh->GetProductColour("A"),
              (800 % 256) | (((383 + 81) % 256) << 8) | (((275 + 173) % 256) << 16));
    // The hash runs over UTF-16 code units: "é" is one unit, 233.
    lh->addProduct(Product("\xc3\xa9"));
    // The remainders are 581, 533 and 69, which give red 69, green 614 mod 256 = 102 and blue 242.
    // Hashing the two UTF-8 bytes would take two rounds instead of one.
    const int32_t ra = 97 * 233 % 1101, rb = 37 * 233 % 1011, rc = 113 * 233 % 1010;
    EXPECT_EQ(lh->GetProductColour("\xc3\xa9"),
              (ra % 256) | (((rb + 81) % 256) << 8) | (((rc + 173) % 256) << 16));
}

TEST_F(StoreTest, OrientationsByNumber) {
    auto o = Orientation("P", 2);
    o->length = 7;
    lh->addOrientation(std::move(o));
    lh->addOrientation(Orientation("P", 5));
    EXPECT_EQ(lh->CountOrientations("P"), 2);
    TRecordRef<TXMLOrientation> r;
    ASSERT_TRUE(lh->extractOrientation("P", 2, r));
    EXPECT_EQ(r->length, 7);
    EXPECT_FALSE(lh->extractOrientation("P", 3, r));
    EXPECT_EQ(r, nullptr);  // product known, number not: emptied
    // The failed lookup above left r null, so a fresh record is put in it. Otherwise "untouched"
    // and "emptied" would look the same.
    auto kept = std::make_shared<const TXMLOrientation>();
    r = kept;
    EXPECT_FALSE(lh->extractOrientation("X", 2, r));
    EXPECT_EQ(r, kept);  // product unknown: untouched

    // copyOrientation fills an object the caller owns and may change, unlike the shared reference
    // from extractOrientation. The length is then set to 1 to show that a failed copy leaves the
    // target as it was.
    TXMLOrientation mine;
    EXPECT_TRUE(lh->copyOrientation("P", 2, mine));
    EXPECT_EQ(mine.length, 7);
    EXPECT_EQ(mine.productid, "P");
    mine.length = 1;
    EXPECT_FALSE(lh->copyOrientation("P", 9, mine));
    EXPECT_EQ(mine.length, 1);
}

TEST_F(StoreTest, LargestAndSmallestConfigurations) {
    // Four configurations cover the choices: 1 unit, 6 units for pass-through only, 24 units
    // palletized, and 0 units.
    lh->addConfig(Config("P", 1, 1));
    auto six = Config("P", 2, 6);
    six->passthroughonly = true;
    lh->addConfig(std::move(six));
    auto big = Config("P", 3, 24);
    big->palletized = true;
    lh->addConfig(std::move(big));
    lh->addConfig(Config("P", 4, 0));

    struct Case {
        int32_t units;
        bool passThrough;
        int32_t expected;  // 0: none
    };
    // The largest configuration that does not exceed the quantity wins, so 23 gives 6 and 24 gives
    // 24. Without pass-through the 6-unit one still counts; with it nothing else does, so 100
    // gives 6 and 5 gives none. A quantity of 0 finds nothing, although a configuration with 0
    // units exists.
    for (const Case c : {Case{23, false, 6}, Case{24, false, 24}, Case{100, false, 24}, Case{0, false, 0},
                         Case{5, false, 1}, Case{100, true, 6}, Case{5, true, 0}}) {
        TRecordRef<TXMLConfig> r;
        EXPECT_EQ(lh->extractConfig("P", c.units, c.passThrough, r), c.expected != 0) << c.units;
        if (c.expected) {
            EXPECT_EQ(r->numunits, c.expected);
        }
    }
    TRecordRef<TXMLConfig> r;
    EXPECT_FALSE(lh->GetLargestConfigForQuantity("P", 0, false, r));
    EXPECT_TRUE(lh->GetLargestConfigForQuantity("P", 7, false, r));
    EXPECT_EQ(r->numunits, 6);

    // The search for the smallest takes the 0-unit configuration as well, so a caller that divides
    // by numunits has to check it first.
    ASSERT_TRUE(lh->extractSmallestConfig("P", r));
    EXPECT_EQ(r->numunits, 0);
    ASSERT_TRUE(lh->extractSmallestPalletizedConfig("P", r));
    EXPECT_EQ(r->numunits, 24);
    EXPECT_FALSE(lh->extractSmallestPalletizedConfig("X", r));
    EXPECT_FALSE(lh->extractDoorwayConfig("P", r));
    EXPECT_FALSE(lh->ProductHasDoorwayConfig("P"));
    EXPECT_TRUE(lh->ProductHasPassThroughConfig("P"));
    EXPECT_FALSE(lh->ProductHasPassThroughConfig("X"));

    EXPECT_EQ(lh->CountConfigs("P"), 4);
    ASSERT_NE(lh->FindConfig("P", 3), nullptr);
    EXPECT_EQ(lh->FindConfig("P", 3)->numunits, 24);
    EXPECT_EQ(lh->FindConfig("P", 9), nullptr);
    // Without the pass-through argument the number is a configuration index, not a quantity: index
    // 2 is the one with 6 units. A miss leaves r alone, whereas extractOrientation empties it for
    // an unknown number.
    EXPECT_TRUE(lh->extractConfig("P", 2, r));
    EXPECT_EQ(r->numunits, 6);
    EXPECT_FALSE(lh->extractConfig("P", 9, r));
    EXPECT_EQ(r->numunits, 6);  // untouched

    std::vector<TRecordRef<TXMLConfig>> all;
    EXPECT_TRUE(lh->getAllConfigs("P", all));
    EXPECT_EQ(all.size(), 4u);
    // An unknown product returns false and leaves the caller's vector with the four entries it
    // had.
    EXPECT_FALSE(lh->getAllConfigs("X", all));
    EXPECT_EQ(all.size(), 4u);
    lh->DeleteConfigs("P");
    EXPECT_FALSE(lh->getAllConfigs("P", all));
    EXPECT_EQ(lh->CountConfigs("P"), 0);
}

TEST_F(StoreTest, VolumeWeightAndContainerCounts) {
    auto p = Product("P");
    p->useconfigs = true;
    p->weight = 2;
    p->volume = 5;
    // Two filled configurations go into one container. The product's own weight and volume above
    // play no part while useconfigs is set.
    p->attribute4 = "ooo2";
    lh->addProduct(std::move(p));
    auto c24 = Config("P", 1, 24, 10, 10, 100);
    c24->weight = 30;
    lh->addConfig(std::move(c24));
    auto c6 = Config("P", 2, 6, 10, 10, 20);
    c6->weight = 8;
    lh->addConfig(std::move(c6));

    struct Case {
        int32_t qty;
        double volume, weight;
        int32_t containers;
    };
    // The quantity is split from the largest configuration down: 54 is two of 24 and one of 6, so
    // the weight is 60 + 8 = 68. Containers are rounded up per configuration, 2 / 2 = 1 plus 1 / 2
    // up to 1, making 2. A rest that fits no configuration is dropped: 31 gives the same as 30,
    // and 5 gives zero.
    for (const Case c : {Case{30, 10000 + 2000, 38, 2}, Case{31, 12000, 38, 2}, Case{48, 20000, 60, 1},
                         Case{54, 22000, 68, 2}, Case{5, 0, 0, 0}}) {
        double volume = -1, weight = -1;
        lh->TotalProductVolume("P", c.qty, volume, weight);
        EXPECT_DOUBLE_EQ(volume, c.volume) << c.qty;
        EXPECT_DOUBLE_EQ(weight, c.weight) << c.qty;
        EXPECT_EQ(lh->TotalContainersNeeded("P", c.qty), c.containers) << c.qty;
    }

    // Without configurations in use: the product's own volume and weight.
    auto q = Product("Q");
    q->volume = 3;
    q->weight = 2;
    lh->addProduct(std::move(q));
    double volume = -1, weight = -1;
    lh->TotalProductVolume("Q", 4, volume, weight);
    EXPECT_DOUBLE_EQ(volume, 12);
    EXPECT_DOUBLE_EQ(weight, 8);
    // The value -1 cannot come from a real total, so finding it again shows that an unknown
    // product leaves both outputs unwritten.
    volume = weight = -1;
    lh->TotalProductVolume("absent", 4, volume, weight);
    EXPECT_EQ(volume, -1);
    EXPECT_EQ(weight, -1);
}

TEST_F(StoreTest, NestedUnitsAddOnlyTheStackHeight) {
    auto p = Product("P");
    p->useconfigs = true;
    p->stackheight = 2;
    lh->addProduct(std::move(p));
    lh->addConfig(Config("P", 1, 1, 10, 10, 10));
    double volume = 0, weight = 0;
    lh->TotalProductVolume("P", 5, volume, weight);
    // The first unit counts in full, 10 * 10 * 10 = 1000, and the other four add their footprint
    // times the stack height of 2, 200 each. The total is 1800.
    EXPECT_DOUBLE_EQ(volume, 1000 + 4 * 10 * 10 * 2);
    lh->TotalProductVolume("P", 1, volume, weight);
    EXPECT_DOUBLE_EQ(volume, 1000);
}

TEST_F(StoreTest, BundleFromAttributeAndItsBadForms) {
    struct Case {
        const char* attribute4;
        bool passThrough;
        int32_t expected;
        bool warned;
    };
    // The digits after "ppp" apply to pass-through configurations and those after "ooo" to the
    // others, in either letter case, and the first match wins. A missing tag quietly means 1. A
    // tag without a usable number also means 1 but logs a warning, and it does not fall back to
    // the other tag: "ppp0ooo2" with pass-through gives 1.
    const Case cases[] = {
        {"xxPPP4", true, 4, false}, {"ppp4", false, 1, false},   {"ppp4ooo3", false, 3, false},
        {"", false, 1, false},      {"oooX", false, 1, true},    {"ooo", false, 1, true},
        {"ooo0", false, 1, true},   {"ppp0ooo2", true, 1, true}, {"OOO9ooo1", false, 9, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "B" + std::to_string(n++);
        auto p = Product(id);
        p->attribute4 = c.attribute4;
        lh->addProduct(std::move(p));
        TXMLConfig cfg;
        cfg.passthroughonly = c.passThrough;
        // Drops earlier messages, so that a warning found below belongs to this case.
        DrainLog();
        EXPECT_EQ(lh->GetProductBundle(id, cfg), c.expected) << c.attribute4;
        EXPECT_EQ(Logged(DrainLog(), "bundle", LL_WARNING), c.warned) << c.attribute4;
    }
    TXMLConfig cfg;
    EXPECT_EQ(lh->GetProductBundle("absent", cfg), 1);

    // A bundle of 0 no longer divides by zero: it counts as 1.
    auto p = Product("Z");
    p->attribute4 = "ooo0";
    lh->addProduct(std::move(p));
    lh->addConfig(Config("Z", 1, 4));
    // Eight units fill two configurations of 4, and with a bundle of 1 each takes its own
    // container.
    EXPECT_EQ(lh->TotalContainersNeeded("Z", 8), 2);
}

TEST_F(StoreTest, AveragedConfigurationsEndWithTheMeanHeight) {
    // Adding under the same index accumulates: the height becomes the sum 100 + 110 + 120 = 330
    // and averagedcount becomes 3. The height is not a usable size until ReDoBrennConfigs has
    // divided it.
    for (double h : {100.0, 110.0, 120.0}) {
        auto c = Config("P", 1, 6, 10, 10, h);
        c->name = "cfg";
        lh->addConfigAveraged(std::move(c));
    }
    lh->addConfigAveraged(Config("P", 2, 1, 10, 10, 50));
    EXPECT_EQ(lh->FindConfig("P", 1)->averagedcount, 3);
    EXPECT_DOUBLE_EQ(lh->FindConfig("P", 1)->height, 330);
    // Held across the recalculation to show that the store puts a new record in place instead of
    // editing the one a reader may hold.
    const auto before = lh->FindConfig("P", 1);
    lh->ReDoBrennConfigs();
    EXPECT_DOUBLE_EQ(lh->FindConfig("P", 1)->height, 110);
    EXPECT_EQ(lh->FindConfig("P", 1)->averagedcount, 1);
    EXPECT_DOUBLE_EQ(lh->FindConfig("P", 2)->height, 50);
    EXPECT_DOUBLE_EQ(before->height, 330);  // a reader's record does not change under it

    DrainLog();
    lh->DumpConfigs();
    const auto log = DrainLog();
    // A set makes the comparison independent of the order in which the configurations are dumped.
    // The fields are product, name, height to two decimals and count.
    std::set<std::string> lines;
    for (const auto& m : log) lines.insert(m.msg);
    EXPECT_EQ(lines, (std::set<std::string>{"P, cfg, 110.00, 1", "P, , 50.00, 1"}));
}

TEST_F(StoreTest, DrawingElementsPerConfiguration) {
    EXPECT_FALSE(lh->HasPDraws("P"));
    // Product, configuration and size together tell elements apart: depth 10 is stored under both
    // configurations, while 20 and 20.001 are both 20.00 and share one entry. That leaves two
    // elements for configuration 1 and one for configuration 2.
    lh->addPDraw(PDraw("P", 1, 10));
    lh->addPDraw(PDraw("P", 1, 20));
    lh->addPDraw(PDraw("P", 2, 10));
    lh->addPDraw(PDraw("P", 1, 20.001));  // same to two decimals: replaces
    EXPECT_TRUE(lh->HasPDraws("P"));
    EXPECT_EQ(lh->CountPDraws("P"), 3);
    EXPECT_EQ(lh->extractAllPDrawsForConfig("P", 1).size(), 2u);
    EXPECT_EQ(lh->extractAllPDrawsForConfig("P", 3).size(), 0u);
    EXPECT_EQ(lh->extractAllPDrawsForConfig("X", 1).size(), 0u);
    TRecordRef<TXMLPDraw> d;
    EXPECT_TRUE(lh->extractPDraw("P", 2, d));
    EXPECT_FALSE(lh->extractPDraw("P", 3, d));
    EXPECT_EQ(d, nullptr);
}

TEST_F(StoreTest, DrawingElementInEachOrientation) {
    // Sizes, positions and package dimensions all differ, so a swapped axis shows up in the
    // result.
    TXMLPDraw e;
    e.depth = 1;   // L
    e.width = 2;   // W
    e.height = 3;  // H
    e.depthcrd = 10;
    e.widthcrd = 20;
    e.heightcrd = 30;
    const double pl = 100, pw = 200, ph = 300;
    struct Case {
        int32_t orientation;
        double x, y, z, l, w, h;
    };
    // Turning the package permutes the axes, and some are also mirrored: the new position is the
    // package dimension minus the old position minus the element's size. In orientation 2, y is
    // 100 - 10 - 1 = 89. Values outside 1 to 6, here 0 and 7, are handled like 6.
    const Case cases[] = {
        {1, 10, 20, 30, 1, 2, 3},
        {2, 20, pl - 10 - 1, 30, 2, 1, 3},
        {3, 30, 20, pl - 10 - 1, 3, 2, 1},
        {4, 20, ph - 30 - 3, pl - 10 - 1, 2, 3, 1},
        {5, 10, 30, pw - 20 - 2, 1, 3, 2},
        {6, 30, pl - 10 - 1, pw - 20 - 2, 3, 1, 2},
        {0, 30, pl - 10 - 1, pw - 20 - 2, 3, 1, 2},
        {7, 30, pl - 10 - 1, pw - 20 - 2, 3, 1, 2},
    };
    for (const auto& c : cases) {
        // Left uninitialised, so CalcPDraw has to write all six outputs whatever the orientation.
        double x, y, z, l, w, h;
        lh->CalcPDraw(e, c.orientation, pl, pw, ph, x, y, z, l, w, h);
        EXPECT_EQ((std::vector<double>{x, y, z, l, w, h}),
                  (std::vector<double>{c.x, c.y, c.z, c.l, c.w, c.h}))
            << c.orientation;
    }
}

TEST_F(ProductTest, RollOffRemovesExpiredTemporaryProductsWithTheirData) {
    const TStamp now = Now();
    // With no settings loaded the time-out is 30 minutes, so ages of 31 and 29 lie just on either
    // side of it.
    AddTemp("old", MinutesAgo(now, 31), "CAT");
    AddTemp("recent", MinutesAgo(now, 29));
    auto keep = Product("masterdata");
    keep->lastused = MinutesAgo(now, 600);  // not temporary: stays
    lh->addProduct(std::move(keep));
    lh->addOrientation(Orientation("old", 1));
    lh->addConfig(Config("old", 1, 6));
    lh->addPDraw(PDraw("old", 1, 5));

    TRecordRef<TXMLProduct> held;
    ASSERT_TRUE(store->ProductList().Find("old"));
    // Find is used because extractPackage would renew the last use, and "old" would then not
    // expire.
    held = store->ProductList().Find("old");
    DrainLog();
    EXPECT_FALSE(lh->RollOffTempProducts());
    const auto log = DrainLog();
    EXPECT_TRUE(Logged(log, "Temp Product rolloff start 1", LL_INFO));
    EXPECT_TRUE(Logged(log, "Temp Product rolloff start 2 (timeout is 30)", LL_INFO));
    // Three products remain: "clock", "recent" and "masterdata". The 1 in the last message is the
    // number removed.
    EXPECT_TRUE(Logged(log, "PackageList compacted: 3", LL_INFO));
    EXPECT_TRUE(Logged(log, "Temp Product rolloff complete: 1", LL_INFO));

    EXPECT_FALSE(lh->PackageExists("old"));
    EXPECT_TRUE(lh->PackageExists("recent"));
    EXPECT_TRUE(lh->PackageExists("masterdata"));
    EXPECT_EQ(held->productid, "old");  // a holder's record stays valid

    // Sent again under the same id, the product starts clean.
    AddTemp("old", now);
    // Leftover orientations, configurations or drawing elements would attach themselves to the new
    // product, since they are looked up by product id.
    EXPECT_EQ(lh->CountOrientations("old"), 0);
    EXPECT_EQ(lh->CountConfigs("old"), 0);
    EXPECT_FALSE(lh->HasPDraws("old"));
    TRecordRef<TXMLProduct> p;
    EXPECT_FALSE(lh->GetProductByCategory("CAT", p));
}

TEST_F(ProductTest, RollOffKeepsACategoryTakenOverByAnotherProduct) {
    const TStamp now = Now();
    AddTemp("old", MinutesAgo(now, 60), "CAT");
    // "CAT" now points to "new". Rolling off "old" may drop a category entry only while that entry
    // still names the product being removed.
    lh->addProduct(Product("new", "CAT"));
    lh->RollOffTempProducts();
    TRecordRef<TXMLProduct> p;
    ASSERT_TRUE(lh->GetProductByCategory("CAT", p));
    EXPECT_EQ(p->productid, "new");
}

TEST_F(ProductTest, RollOffRemovesAtMost2001PerCall) {
    const TStamp old = MinutesAgo(Now(), 45);
    for (int i = 0; i < 2500; ++i) AddTemp("T" + std::to_string(i), old);
    // True tells the caller that the limit ended the pass and another call is needed. The second
    // call removes the remaining 499 and returns false.
    EXPECT_TRUE(lh->RollOffTempProducts());
    EXPECT_EQ(store->ProductList().Count(), 2500u - 2001u + 1u);  // + the clock product
    EXPECT_FALSE(lh->RollOffTempProducts());
    EXPECT_EQ(store->ProductList().Count(), 1u);
}

TEST_F(ProductTest, RollOffFollowsTheTimeout) {
    const TStamp now = Now();
    AddTemp("A", MinutesAgo(now, 10));
    lh->setTempProductTimeout(15);
    lh->RollOffTempProducts();
    // PackageExists does not renew the last use, so this check leaves "A" 10 minutes old: inside a
    // time-out of 15, beyond the 5 set next.
    EXPECT_TRUE(lh->PackageExists("A"));
    lh->setTempProductTimeout(5);
    lh->RollOffTempProducts();
    EXPECT_FALSE(lh->PackageExists("A"));
}

TEST_F(ProductTest, TimeoutIsBoundedAndAgesNeverOverflow) {
    // A huge time-out once wrapped the cut-off time around and rolled off a product in use; a
    // negative one expired everything.
    struct Case {
        int32_t timeout;
        int32_t used;          // the time-out the roll-off works with
        double staleMinutes;   // a product last used this long ago rolls off
        bool warned;
    };
    // The upper bound of 5256000 minutes is 3650 days, and the stale product of the first case is
    // twice that old. A negative value is raised to 5, which still keeps the product used 4
    // minutes ago.
    const Case cases[] = {
        {2147483647, 5256000, 20.0 * 365 * 24 * 60, true},
        {-5, 5, 10, true},
        {30, 30, 31, false},
    };
    for (const auto& c : cases) {
        const TStamp now = Now();
        // The cases share one store, so products that survived the previous round are added again
        // here with new stamps.
        AddTemp("inuse", now);
        AddTemp("stale", MinutesAgo(now, c.staleMinutes));
        AddTemp("fresh", MinutesAgo(now, 4));  // younger than any time-out
        DrainLog();
        lh->setTempProductTimeout(c.timeout);
        lh->RollOffTempProducts();
        const auto log = DrainLog();
        // The warning quotes the requested time-out, while the roll-off message quotes the bounded
        // one actually used.
        EXPECT_EQ(Logged(log, "Temp. product timeout " + std::to_string(c.timeout), LL_WARNING), c.warned)
            << c.timeout;
        EXPECT_TRUE(Logged(log, "(timeout is " + std::to_string(c.used) + ")", LL_INFO)) << c.timeout;
        EXPECT_TRUE(lh->PackageExists("inuse")) << c.timeout;
        EXPECT_TRUE(lh->PackageExists("fresh")) << c.timeout;
        EXPECT_FALSE(lh->PackageExists("stale")) << c.timeout;
    }
}

}  // namespace
}  // namespace trv
