// The master-data store's dictionary: text key -> shared record, safe to use from any thread.
//
// Workers look records up while loaders add and the orchestrator clears or rolls products off.
// Readers take no lock and write nothing that other threads write (see model/store_reclaim.hpp):
// each shard publishes an index table that readers follow inside a read section. Writers hold
// the shard's own lock; they append to the current table or replace an entry in place, and a
// removal publishes a new table. Whatever a writer unlinks (a table, an entry) is retired and
// freed only after every reader that could see it has gone. Records leave the dictionary only as
// shared pointers: a record removed or replaced stays alive for whoever still holds it.
//
// The shard locks are leaves (no callback runs under them), so they never take part in the
// store's lock order. Large dictionaries are split into shards so that writers to different
// keys do not wait for each other.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/store_reclaim.hpp"

namespace trv {

template <class V>
class TStoreDictionary {
  public:
    using value_ptr = std::shared_ptr<V>;
    struct TEntry {
        std::string key;
        value_ptr value;
    };

    // shards is rounded up to a power of two; 1 keeps an exact insertion order.
    explicit TStoreDictionary(std::size_t shards = 1) {
        std::size_t n = 1;
        while (n < shards && n < 1024) n <<= 1;
        if (n > 1) FMore = std::vector<TShard>(n);
        FShards = n > 1 ? std::span<TShard>(FMore) : std::span<TShard>(&FSingle, 1);
        FMask = n - 1;
    }
    ~TStoreDictionary() {
        // Nobody reads a dictionary that is being destroyed.
        for (TShard& s : FShards) FreeWithNodes(s.table.load(kReadOrder));
    }
    TStoreDictionary(const TStoreDictionary&) = delete;
    TStoreDictionary& operator=(const TStoreDictionary&) = delete;

    // ---- reads: no lock, no write to memory that another thread writes ----

    value_ptr Find(std::string_view key) const {
        const TReadSection rs;
        const TNode* n = FindNode(key);
        return n ? LocalRef(n->value) : value_ptr();
    }

    bool Contains(std::string_view key) const {
        const TReadSection rs;
        return FindNode(key) != nullptr;
    }

    // The stored value under key (null when absent), for use inside the caller's read section
    // only: it must not be kept beyond it.
    const value_ptr* Peek(std::string_view key) const {
        assert(InReadSection());
        const TNode* n = FindNode(key);
        return n ? &n->value : nullptr;
    }

    // Calls f(const value_ptr&) for every entry in enumeration order until f returns true;
    // true when f stopped the walk. The values are valid inside the walk.
    template <class F>
    bool Scan(F&& f) const {
        return ScanNodes([&](const TNode& n) { return f(n.value); });
    }

    std::size_t Count() const {
        const TReadSection rs;
        std::size_t n = 0;
        for (const TShard& s : FShards) {
            const TTable* t = s.table.load(kReadOrder);
            if (t != nullptr) n += t->count.load(kReadOrder);
        }
        return n;
    }

    // The entry at position ix of the enumeration order (shard by shard, each in insertion
    // order, a removal moving the shard's last entry into the gap); empty when out of range.
    value_ptr At(std::ptrdiff_t ix) const {
        if (ix < 0) return {};
        std::size_t rest = static_cast<std::size_t>(ix);
        const TReadSection rs;
        for (const TShard& s : FShards) {
            const TTable* t = s.table.load(kReadOrder);
            const uint32_t n = t ? t->count.load(kReadOrder) : 0;
            if (rest < n) return LocalRef(t->Items()[rest].load(kReadOrder)->value);
            rest -= n;
        }
        return {};
    }

    // A copy of all entries in enumeration order; the walk runs on the copy.
    std::vector<TEntry> Entries() const {
        std::vector<TEntry> out;
        ScanNodes([&](const TNode& n) {
            out.push_back(TEntry{n.key, n.value});
            return false;
        });
        return out;
    }
    std::vector<value_ptr> Values() const {
        std::vector<value_ptr> out;
        ScanNodes([&](const TNode& n) {
            out.push_back(n.value);
            return false;
        });
        return out;
    }

    // ---- writes: under the shard's lock ----

    // Stores value under key; a value already there is replaced in place (same position).
    void AddOrSetValue(std::string_view key, value_ptr value) {
        const std::size_t h = HashOf(key);
        TShard& s = ShardOf(h);
        std::lock_guard lock(s.writeLock);
        Put(s, key, h, std::move(value));
    }

    // As AddOrSetValue, but refuses (false, value left with the caller) when limit or more entries
    // are stored. Exact for any number of shards.
    template <class U, class D>
    bool AddOrSetValueBounded(std::string_view key, std::unique_ptr<U, D>& value, std::size_t limit) {
        const std::size_t h = HashOf(key);
        TShard& s = ShardOf(h);
        // Every shard is held, always taken in index order, so the count is exact and two bounded
        // adds can never wait on each other.
        TAllShardsLock all(FShards);
        std::size_t count = 0;
        for (const TShard& each : FShards) {
            const TTable* t = each.table.load(std::memory_order_relaxed);
            if (t != nullptr) count += t->count.load(std::memory_order_relaxed);
        }
        if (count >= limit) return false;
        Put(s, key, h, value_ptr(std::move(value)));
        return true;
    }

    // The value under key, created by make() when absent; two racing callers get the same value.
    template <class Make>
    value_ptr GetOrAdd(std::string_view key, Make&& make) {
        const std::size_t h = HashOf(key);
        {
            const TReadSection rs;
            if (const TNode* n = FindIn(ShardOf(h).table.load(kReadOrder), key, h)) return n->value;
        }
        TShard& s = ShardOf(h);
        std::lock_guard lock(s.writeLock);
        if (const TNode* n = FindIn(s.table.load(std::memory_order_relaxed), key, h)) return n->value;
        value_ptr v = make();
        Append(s, key, h, v);
        return v;
    }

    // Removes key; the removed value is handed back (empty when absent).
    value_ptr Extract(std::string_view key) {
        value_ptr out;
        RemoveIf(key, [](const V&) { return true; }, &out);
        return out;
    }
    bool Remove(std::string_view key) { return RemoveIf(key, [](const V&) { return true; }); }

    // Removes key only while it still maps to expected (a replacement in between is kept).
    bool RemoveIfSame(std::string_view key, const V* expected) {
        return RemoveIf(key, [expected](const V& v) { return &v == expected; });
    }

    // Removes key only while pred(value) holds.
    template <class Pred>
    bool RemoveIf(std::string_view key, Pred&& pred, value_ptr* removed = nullptr) {
        const std::size_t h = HashOf(key);
        TShard& s = ShardOf(h);
        std::lock_guard lock(s.writeLock);
        TTable* t = s.table.load(std::memory_order_relaxed);
        TPlace at;
        const TNode* n = FindIn(t, key, h, &at);
        if (n == nullptr || !pred(*n->value)) return false;
        if (removed != nullptr) *removed = n->value;
        RemoveAt(s, t, at.pos);
        return true;
    }

    void Clear() {
        for (TShard& s : FShards) {
            std::lock_guard lock(s.writeLock);
            TTable* t = s.table.load(std::memory_order_relaxed);
            if (t == nullptr) continue;
            s.table.store(nullptr, kUnlinkOrder);
            Retire(t, &FreeWithNodes, t->Bytes());
        }
    }

  private:
    // Reads inside a section and the stores that unlink a table or an entry are sequentially
    // consistent, as the reclamation's announcements are: a reader whose announcement a collector
    // missed is then sure to see the unlink (a plain load on x86 and ARM64; only writers pay).
    static constexpr std::memory_order kReadOrder = std::memory_order_seq_cst;
    static constexpr std::memory_order kUnlinkOrder = std::memory_order_seq_cst;

    static std::size_t HashOf(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }
    // The shard takes the low bits, the slot home the middle ones, the tag the high half.
    static uint32_t Tag(std::size_t h) noexcept { return static_cast<uint32_t>(uint64_t(h) >> 32); }
    static std::size_t Home(std::size_t h) noexcept { return h >> 12; }

    // An entry, never changed once published: a new value comes in a new node.
    struct TNode {
        std::string key;
        value_ptr value;
        std::size_t hash;
    };

    // A shard's index: the entries in enumeration order and an open-addressing index over them.
    // Readers see count, items below it and slots only through atomics; capacity and slotCount
    // are fixed. The writer appends in place and replaces entries in place; anything else makes
    // a new table.
    struct TSlot {
        std::atomic<uint64_t> meta{0};      // the tag in the high half, position + 1 in the low; 0: free
        std::atomic<TNode*> node{nullptr};  // the entry itself, so that a lookup goes straight to it
    };
    struct alignas(16) TTable {
        uint32_t capacity;   // items
        uint32_t slotCount;  // a power of two, twice capacity: at most half full
        std::atomic<uint32_t> count{0};

        std::atomic<TNode*>* Items() const {
            return std::launder(reinterpret_cast<std::atomic<TNode*>*>(const_cast<TTable*>(this) + 1));
        }
        TSlot* Slots() const { return std::launder(reinterpret_cast<TSlot*>(Items() + capacity)); }
        std::size_t Bytes() const { return sizeof(TTable) + capacity * sizeof(void*) + slotCount * sizeof(TSlot); }

        static TTable* Make(uint32_t capacity) {
            const uint32_t slots = 2 * capacity;
            void* mem = ::operator new(sizeof(TTable) + capacity * sizeof(void*) + slots * sizeof(TSlot));
            TTable* t = new (mem) TTable{capacity, slots};
            auto* items = reinterpret_cast<std::atomic<TNode*>*>(t + 1);
            for (uint32_t i = 0; i < capacity; ++i) new (&items[i]) std::atomic<TNode*>(nullptr);
            auto* slotArray = reinterpret_cast<TSlot*>(items + capacity);
            for (uint32_t i = 0; i < slots; ++i) new (&slotArray[i]) TSlot();
            return t;
        }
        static void Free(void* p) noexcept { ::operator delete(p); }

        void PlaceSlot(uint32_t pos, TNode* n) {
            TSlot* slots = Slots();
            const std::size_t mask = slotCount - 1;
            std::size_t i = Home(n->hash) & mask;
            while (slots[i].meta.load(std::memory_order_relaxed) != 0) i = (i + 1) & mask;
            slots[i].node.store(n, std::memory_order_relaxed);
            // Readers that see the slot see its node.
            slots[i].meta.store((uint64_t(Tag(n->hash)) << 32) | (pos + 1), std::memory_order_release);
        }
    };

    // A table that has left its shard, freed with the entries it held at that moment (none of
    // which any newer table holds).
    static void FreeWithNodes(void* p) noexcept {
        auto* t = static_cast<TTable*>(p);
        if (t == nullptr) return;
        const uint32_t n = t->count.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < n; ++i) delete t->Items()[i].load(std::memory_order_relaxed);
        TTable::Free(t);
    }

    struct alignas(64) TShard {
        std::mutex writeLock;             // writers only
        std::atomic<TTable*> table{nullptr};  // null: empty
    };

    // Where an entry stands in a table: its position and its slot.
    struct TPlace {
        uint32_t pos = 0;
        std::size_t slot = 0;
    };

    // The node of key in t, and where it stands.
    static const TNode* FindIn(const TTable* t, std::string_view key, std::size_t h, TPlace* place = nullptr) {
        if (t == nullptr) return nullptr;
        const TSlot* slots = t->Slots();
        const std::size_t mask = t->slotCount - 1;
        const uint32_t tag = Tag(h);
        for (std::size_t i = Home(h) & mask;; i = (i + 1) & mask) {
            const uint64_t meta = slots[i].meta.load(kReadOrder);
            if (meta == 0) return nullptr;
            if (uint32_t(meta >> 32) != tag) continue;
            const TNode* n = slots[i].node.load(kReadOrder);
            if (n->key == key) {
                if (place != nullptr) *place = TPlace{uint32_t(meta) - 1, i};
                return n;
            }
        }
    }

    const TNode* FindNode(std::string_view key) const {
        const std::size_t h = HashOf(key);
        return FindIn(ShardOf(h).table.load(kReadOrder), key, h);
    }

    // Calls f(const TNode&) for every entry in enumeration order until f returns true.
    template <class F>
    bool ScanNodes(F&& f) const {
        const TReadSection rs;
        for (const TShard& s : FShards) {
            const TTable* t = s.table.load(kReadOrder);
            if (t == nullptr) continue;
            const uint32_t n = t->count.load(kReadOrder);
            for (uint32_t i = 0; i < n; ++i)
                if (f(*t->Items()[i].load(kReadOrder))) return true;
        }
        return false;
    }

    // Under the shard's lock: replaces the node of key in place, or appends one.
    void Put(TShard& s, std::string_view key, std::size_t h, value_ptr value) {
        TTable* t = s.table.load(std::memory_order_relaxed);
        TPlace at;
        if (const TNode* old = FindIn(t, key, h, &at)) {
            auto* node = new TNode{std::string(key), std::move(value), h};
            t->Items()[at.pos].store(node, kUnlinkOrder);
            t->Slots()[at.slot].node.store(node, kUnlinkOrder);
            RetireObject(const_cast<TNode*>(old));
            return;
        }
        Append(s, key, h, std::move(value));
    }

    // Under the shard's lock.
    void Append(TShard& s, std::string_view key, std::size_t h, value_ptr value) {
        auto* node = new TNode{std::string(key), std::move(value), h};
        TTable* t = s.table.load(std::memory_order_relaxed);
        const uint32_t n = t ? t->count.load(std::memory_order_relaxed) : 0;
        if (t != nullptr && n < t->capacity) {
            // Readers see the entry once its slot or the count says so.
            t->Items()[n].store(node, std::memory_order_release);
            t->PlaceSlot(n, node);
            t->count.store(n + 1, std::memory_order_release);
            return;
        }
        const uint32_t capacity = t ? 2 * t->capacity : kFirstCapacity;
        TTable* grown = TTable::Make(capacity);
        for (uint32_t i = 0; i < n; ++i) CopyEntry(*grown, i, t->Items()[i].load(std::memory_order_relaxed));
        CopyEntry(*grown, n, node);
        grown->count.store(n + 1, std::memory_order_relaxed);
        s.table.store(grown, kUnlinkOrder);
        if (t != nullptr) Retire(t, &TTable::Free, t->Bytes());
    }

    // Under the shard's lock: a new table without the entry at pos, the last entry moved into its
    // place.
    void RemoveAt(TShard& s, TTable* t, uint32_t pos) {
        TNode* gone = t->Items()[pos].load(std::memory_order_relaxed);
        const uint32_t n = t->count.load(std::memory_order_relaxed) - 1;
        TTable* next = nullptr;
        if (n > 0) {
            uint32_t capacity = t->capacity;
            while (capacity > kFirstCapacity && n * 4 <= capacity) capacity /= 2;
            next = TTable::Make(capacity);
            for (uint32_t i = 0; i < n; ++i)
                CopyEntry(*next, i, t->Items()[i == pos ? n : i].load(std::memory_order_relaxed));
            next->count.store(n, std::memory_order_relaxed);
        }
        s.table.store(next, kUnlinkOrder);
        Retire(t, &TTable::Free, t->Bytes());
        RetireObject(gone);
    }

    // Fills a table that is not published yet.
    static void CopyEntry(TTable& t, uint32_t pos, TNode* n) {
        t.Items()[pos].store(n, std::memory_order_relaxed);
        t.PlaceSlot(pos, n);
    }

    const TShard& ShardOf(std::size_t h) const { return FShards[h & FMask]; }
    TShard& ShardOf(std::size_t h) { return FShards[h & FMask]; }

    // Exclusive hold of every shard, taken in index order and released in reverse.
    class TAllShardsLock {
      public:
        explicit TAllShardsLock(std::span<TShard> shards) : FHeld(shards) {
            for (TShard& sh : FHeld) sh.writeLock.lock();
        }
        ~TAllShardsLock() {
            for (std::size_t i = FHeld.size(); i > 0; --i) FHeld[i - 1].writeLock.unlock();
        }
        TAllShardsLock(const TAllShardsLock&) = delete;
        TAllShardsLock& operator=(const TAllShardsLock&) = delete;

      private:
        std::span<TShard> FHeld;
    };

    static constexpr uint32_t kFirstCapacity = 4;

    // One shard lives inline, saving small inner dictionaries a hop through another allocation.
    TShard FSingle;
    std::vector<TShard> FMore;
    std::span<TShard> FShards;
    std::size_t FMask = 0;
};

}  // namespace trv
