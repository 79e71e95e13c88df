// The store under concurrent use: lookups racing the roll-off, loaders and clearing. Run under
// ASan a freed record read by a worker shows up; under TSan any unguarded access does.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/store_reclaim.hpp"

#include "store_fixture.hpp"

namespace trv {
namespace {

using namespace testing_store;

// Four threads offer 800 different keys to a limit of 100, so 700 adds are refused whatever the
// interleaving.
TEST(StoreDictionary, BoundedAddsHoldTheLimitExactlyAcrossShards) {
    // Racing bounded adds on a sharded dictionary must neither overshoot the limit nor block each
    // other (each takes every shard's lock).
    for (std::size_t shards : {1u, 8u}) {
        TStoreDictionary<const int> d(shards);
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    auto v = std::make_unique<const int>(i);
                    // No key is offered twice, so an accepted add is always a new entry and the
                    // number accepted must equal the final count.
                    if (d.AddOrSetValueBounded("t" + std::to_string(t) + "-" + std::to_string(i), v, 100))
                        accepted.fetch_add(1);
                    else
                        EXPECT_NE(v, nullptr);  // a refused record stays with the caller
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(d.Count(), 100u) << shards;
        EXPECT_EQ(accepted.load(), 100) << shards;
    }
}

// Removing the multiples of 3 from 0 to 99 takes out 34 keys and leaves 66. It runs with one shard
// and with eight, since positions have to run on across shard borders.
TEST(StoreDictionary, KeysPositionsAndRemovalStayConsistent) {
    for (std::size_t shards : {1u, 8u}) {
        TStoreDictionary<const int> d(shards);
        for (int i = 0; i < 100; ++i)
            d.AddOrSetValue("k" + std::to_string(i), std::make_shared<const int>(i));
        for (int i = 0; i < 100; i += 3) EXPECT_TRUE(d.Remove("k" + std::to_string(i)));
        EXPECT_FALSE(d.Remove("k0"));
        // k1 was not among the removed keys, so this add changes its value and leaves the count at
        // 66.
        d.AddOrSetValue("k1", std::make_shared<const int>(1001));  // replaced in place
        EXPECT_EQ(d.Count(), 66u);
        std::set<int> viaAt, viaEntries;
        // The stored values all differ, so 66 positions giving 66 different values means that no
        // position repeats or skips an entry.
        for (std::ptrdiff_t ix = 0; ix < 66; ++ix) viaAt.insert(*d.At(ix));
        EXPECT_EQ(d.At(66), nullptr);
        EXPECT_EQ(d.At(-1), nullptr);
        for (const auto& e : d.Entries()) {
            viaEntries.insert(*e.value);
            EXPECT_EQ(*d.Find(e.key), *e.value);
        }
        EXPECT_EQ(viaAt, viaEntries);
        EXPECT_EQ(viaAt.size(), 66u);
        EXPECT_EQ(*d.Find("k1"), 1001);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(d.Contains("k" + std::to_string(i)), i % 3 != 0) << i;
        // Shrinking below the indexed size and growing again keeps lookups right.
        for (int i = 0; i < 100; ++i) d.Remove("k" + std::to_string(i));
        EXPECT_EQ(d.Count(), 0u);
        d.AddOrSetValue("z", std::make_shared<const int>(5));
        EXPECT_EQ(*d.Find("z"), 5);
        d.Clear();
        EXPECT_EQ(d.Find("z"), nullptr);
    }
}

TEST(StoreDictionary, RemoveIfSameSparesAReplacement) {
    TStoreDictionary<const int> d;
    // Holding the first record keeps its address in use. Otherwise the second could be allocated
    // at the same address and pass for the first in the pointer comparison below.
    auto first = std::make_shared<const int>(1);
    d.AddOrSetValue("a", first);
    d.AddOrSetValue("a", std::make_shared<const int>(2));
    EXPECT_FALSE(d.RemoveIfSame("a", first.get()));
    EXPECT_EQ(*d.Find("a"), 2);
    // The temporary reference from Find lives until the end of the full expression, so the pointer
    // stays valid during the call.
    EXPECT_TRUE(d.RemoveIfSame("a", d.Find("a").get()));
    EXPECT_EQ(d.Count(), 0u);
}

TEST(StoreDictionary, RacingCreatorsShareOneInnerDictionary) {
    TStoreDictionary<TStoreDictionary<const int>> outer(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&outer, t] {
            for (int i = 0; i < 200; ++i) {
                // Eight threads ask for the same ten keys. If two of them got different inner
                // dictionaries for one key, the entries put into the one not stored would be
                // missing from the total of 1600.
                auto inner = outer.GetOrAdd("P" + std::to_string(i % 10),
                                            [] { return std::make_shared<TStoreDictionary<const int>>(); });
                // The inner keys never collide because i stays below 1000: thread 3 at i = 57 adds
                // "3057" under "P7".
                inner->AddOrSetValue(std::to_string(t * 1000 + i), std::make_shared<const int>(i));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(outer.Count(), 10u);
    std::size_t total = 0;
    for (const auto& inner : outer.Values()) total += inner->Count();
    EXPECT_EQ(total, 8u * 200u);
}

// A record that says when it dies.
struct TTracked {
    explicit TTracked(std::atomic<int>* deaths) : FDeaths(deaths) {}
    ~TTracked() { FDeaths->fetch_add(1); }
    std::string payload = std::string(64, 'x');  // on the heap: a read after free is seen

  private:
    // Borrowed from the test, so the counter has to outlive every record that points to it.
    std::atomic<int>* FDeaths;
};

// The latches fix the order: the reader gets its pointer, the main thread unlinks the entry and
// collects, the reader reads and leaves, and only then is the entry collected for good. The three
// rounds cover the three ways an entry can be unlinked.
TEST(StoreDictionary, AnEntryUnlinkedUnderAReaderIsFreedOnlyAfterTheReaderLeaves) {
    enum TUnlink { removed, replaced, cleared };
    for (TUnlink how : {removed, replaced, cleared}) {
        // Declared before the dictionary, so it is destroyed after it and the records can still
        // count their deaths.
        std::atomic<int> deaths{0};
        auto d = std::make_unique<TStoreDictionary<const TTracked>>(4);
        for (int i = 0; i < 40; ++i)  // enough entries for the shards' tables to be indexed
            d->AddOrSetValue("k" + std::to_string(i), std::make_shared<const TTracked>(&deaths));
        std::latch entered(1), unlinked(1), left(1);
        std::thread reader([&] {
            {
                // Peek gives the address of the stored handle and no counted reference, so the
                // read section alone keeps the entry alive while v is used.
                const TReadSection rs;
                const auto* v = d->Peek("k7");
                ASSERT_NE(v, nullptr);
                entered.count_down();
                unlinked.wait();
                EXPECT_EQ((*v)->payload, std::string(64, 'x')) << how;
            }
            // Counted down outside the inner scope, when the read section has already ended.
            left.count_down();
        });
        // Unlinking before the reader has its pointer would let Peek miss the entry and the test
        // would prove nothing.
        entered.wait();
        if (how == removed) {
            EXPECT_TRUE(d->Remove("k7"));
        } else if (how == replaced) {
            d->AddOrSetValue("k7", std::make_shared<const TTracked>(&deaths));
        } else {
            d->Clear();
        }
        CollectRetired();
        EXPECT_EQ(deaths.load(), 0) << how;  // the reader is still inside
        unlinked.count_down();
        left.wait();
        reader.join();
        CollectRetired();
        // Clearing kills all 40 records, the other two ways just the one under k7. A replacement
        // makes 41 records in total, of which one dies and 40 stay stored.
        EXPECT_EQ(deaths.load(), how == cleared ? 40 : 1) << how;
        EXPECT_EQ(d->Count(), how == cleared ? 0u : how == removed ? 39u : 40u) << how;
    }
}

TEST(StoreDictionary, ARecordHandedOutOutlivesItsRemoval) {
    std::atomic<int> deaths{0};
    TStoreDictionary<const TTracked> d;
    d.AddOrSetValue("a", std::make_shared<const TTracked>(&deaths));
    std::latch found(1), removed(1);
    std::thread worker([&] {
        // No read section here: the reference returned by Find must keep the record alive by
        // itself after the removal.
        auto r = d.Find("a");
        auto copy = r;  // counted in this thread, not on the record
        found.count_down();
        removed.wait();
        EXPECT_EQ(copy->payload, std::string(64, 'x'));
    });  // the thread's own references end with it
    found.wait();
    EXPECT_TRUE(d.Remove("a"));
    CollectRetired();
    EXPECT_EQ(deaths.load(), 0);
    removed.count_down();
    // The thread's references must be gone before the second collection, or the record could not
    // be freed yet.
    worker.join();
    CollectRetired();
    EXPECT_EQ(deaths.load(), 1);
}

class RollOffRaceTest : public StoreTest {
  protected:
    void AddTempProduct(int i) {
        const std::string id = "T" + std::to_string(i);
        auto p = Product(id, "CAT" + std::to_string(i % 7));
        p->deletewithload = true;  // last used long ago: due for the roll-off at once
        p->color = "#1#2#3";
        p->description = "temporary " + id;
        // One lock spans the product and its parts, so a thread holding the same lock finds the
        // product with both configurations, never half loaded.
        lh->Lock();
        lh->addProduct(std::move(p));
        lh->addOrientation(Orientation(id, 1));
        lh->addConfig(Config(id, 1, 6));
        lh->addConfig(Config(id, 2, 24));
        lh->addPDraw(PDraw(id, 1, 5));
        lh->Unlock();
    }
};

TEST_F(RollOffRaceTest, LookupsNeverSeeAFreedRecord) {
    constexpr int kProducts = 64;
    for (int i = 0; i < kProducts; ++i) AddTempProduct(i);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};

    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            long n = 0;
            // Each reader starts at a different product so that they spread out. Relaxed order is
            // enough because the flag only ends the loop and publishes no other data.
            for (int i = t; !stop.load(std::memory_order_relaxed); i = (i + 1) % kProducts) {
                const std::string id = "T" + std::to_string(i);
                TRecordRef<TXMLProduct> p;
                if (lh->extractPackage(id, p)) {
                    // Touch the whole record: a freed one would be caught here.
                    EXPECT_EQ(p->productid, id);
                    n += static_cast<long>(p->description.size());
                }
                // The product may vanish or return between any two calls, so a miss is fine and
                // only a record that was found is checked.
                if (auto c = lh->FindConfig(id, 2)) {
                    EXPECT_EQ(c->numunits, 24);
                }
                TRecordRef<TXMLConfig> largest;
                if (lh->extractConfig(id, 30, false, largest)) {
                    EXPECT_EQ(largest->productid, id);
                }
                TRecordRef<TXMLOrientation> o;
                if (lh->extractOrientation(id, 1, o)) {
                    EXPECT_EQ(o->productid, id);
                }
                // "#1#2#3" becomes 1 + 2 * 256 + 3 * 65536 = 197121, the first number in the
                // lowest byte. 255 is accepted too, for a moment when the product is gone.
                const int32_t colour = lh->GetProductColour(id);
                EXPECT_TRUE(colour == (1 | (2 << 8) | (3 << 16)) || colour == 255);
                const std::string shown = lh->GetProductDisplayString(id, "description");
                EXPECT_TRUE(shown == id || shown == "temporary " + id);
                double volume = 0, weight = 0;
                // The totals depend on timing and are not checked; the calls are here to walk the
                // records during the race.
                lh->TotalProductVolume(id, 30, volume, weight);
                lh->TotalContainersNeeded(id, 30);
                TRecordRef<TXMLProduct> byCategory;
                lh->GetProductByCategory("CAT" + std::to_string(i % 7), byCategory);
                ++n;
            }
            reads += n;
        });
    }
    // The intake keeps sending the same temporary products again.
    std::thread loader([&] {
        for (int round = 0; round < 30; ++round)
            for (int i = 0; i < kProducts; ++i) AddTempProduct(i);
    });

    for (int round = 0; round < 40; ++round) lh->RollOffTempProducts();
    // The readers are stopped only after the loader has ended, so they read during the whole of
    // the loading and the roll-offs.
    loader.join();
    stop.store(true);
    for (auto& th : readers) th.join();
    // Guards against an empty pass in which no reader completed a round.
    EXPECT_GT(reads.load(), 0);

    // Whatever is left is whole: every product still stored has its configurations.
    lh->Lock();
    // Two, however often the product was loaded: a configuration sent again replaces the one with
    // the same number.
    for (const auto& p : store->ProductList().Values()) EXPECT_EQ(lh->CountConfigs(p->productid), 2);
    lh->Unlock();
}

TEST_F(RollOffRaceTest, ClearWhileWorkersRead) {
    FillMasterData();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            TRecordRef<TXMLZone> z;
            // The reader takes no lock and may look between the clearing and the refill, so
            // finding nothing is allowed.
            if (lh->GetLoadSpace("C1", 0, z)) {
                EXPECT_EQ(z->containerid, "C1");
            }
            TRecordRef<TXMLContainer> c;
            if (lh->GetContainer("C1", c)) {
                EXPECT_EQ(c->containerid, "C1");
            }
            lh->CountStackRules();
            TRecordRef<TXMLStacking> sr;
            lh->ExtractStackRule(0, sr);
        }
    });
    for (int i = 0; i < 50; ++i) {
        // Clearing and refilling happen under both locks, the store's taken first and released
        // last.
        store->Lock();
        lh->Lock();
        store->Clear(false);
        FillMasterData();
        lh->Unlock();
        store->Unlock();
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(store->ContainerList().Count(), 1u);
}

TEST_F(StoreTest, CombineCodeLimitHoldsUnderConcurrentAdds) {
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto cc = std::make_unique<TXMLCombiCode>();
                cc->code = std::to_string(t) + "-" + std::to_string(i);
                // True means refused here, the reverse of AddOrSetValueBounded. The 1200 codes all
                // differ, so 1024 are stored and 176 refused.
                if (lh->addCombiCode(std::move(cc))) ++refused;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(lh->CountCombiCodes(), 1024);
    EXPECT_EQ(refused.load(), 1200 - 1024);
}

}  // namespace
}  // namespace trv
