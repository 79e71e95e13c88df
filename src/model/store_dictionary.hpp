// The master-data store's dictionary: text key -> shared record, safe to use from any thread.
//
// Workers look records up while loaders add and the orchestrator clears or rolls products off,
// so every operation takes the dictionary's own reader-writer lock and records leave it only as
// shared pointers: a record removed or replaced stays alive for whoever still holds it. The locks
// are leaves (no callback runs under them), so they never take part in the store's lock order.
// Large dictionaries are split into shards to keep eight readers from fighting over one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trv {

template <class V>
class TStoreDictionary {
  public:
    using value_ptr = std::shared_ptr<V>;
    struct TEntry {
        std::string key;
        value_ptr value;
    };

    // shards is rounded up to a power of two; 1 keeps one lock and an exact insertion order.
    explicit TStoreDictionary(std::size_t shards = 1) {
        std::size_t n = 1;
        while (n < shards && n < 1024) n <<= 1;
        if (n > 1) FMore = std::vector<TShard>(n);
        FShards = n > 1 ? std::span<TShard>(FMore) : std::span<TShard>(&FSingle, 1);
        FMask = n - 1;
    }
    TStoreDictionary(const TStoreDictionary&) = delete;
    TStoreDictionary& operator=(const TStoreDictionary&) = delete;

    value_ptr Find(std::string_view key) const {
        const std::size_t h = HashOf(key);
        const TShard& s = ShardOf(h);
        std::shared_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key, h);
        return ix == npos ? value_ptr() : s.items[ix].value;
    }

    bool Contains(std::string_view key) const {
        const std::size_t h = HashOf(key);
        const TShard& s = ShardOf(h);
        std::shared_lock lock(s.mutex);
        return s.IndexOf(key, h) != npos;
    }

    // Stores value under key; a value already there is replaced in place (same position).
    void AddOrSetValue(std::string_view key, value_ptr value) {
        const std::size_t h = HashOf(key);
        TShard& s = ShardOf(h);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key, h);
        if (ix != npos) {
            value.swap(s.items[ix].value);
            lock.unlock();  // the old value dies outside the lock
            return;
        }
        s.Append(key, h, std::move(value));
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
        for (const TShard& each : FShards) count += each.items.size();
        if (count >= limit) return false;
        value_ptr stored(std::move(value));
        const std::size_t ix = s.IndexOf(key, h);
        if (ix != npos) {
            stored.swap(s.items[ix].value);
            all.Release();  // the replaced record is freed outside the locks
            return true;
        }
        s.Append(key, h, std::move(stored));
        return true;
    }

    // The value under key, created by make() when absent; two racing callers get the same value.
    template <class Make>
    value_ptr GetOrAdd(std::string_view key, Make&& make) {
        const std::size_t h = HashOf(key);
        TShard& s = ShardOf(h);
        {
            std::shared_lock lock(s.mutex);
            const std::size_t ix = s.IndexOf(key, h);
            if (ix != npos) return s.items[ix].value;
        }
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key, h);
        if (ix != npos) return s.items[ix].value;
        value_ptr v = make();
        s.Append(key, h, v);
        return v;
    }

    // Removes key; the removed value is handed back (empty when absent).
    value_ptr Extract(std::string_view key) {
        const std::size_t h = HashOf(key);
        TShard& s = ShardOf(h);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key, h);
        if (ix == npos) return {};
        return s.RemoveAt(ix);
    }
    bool Remove(std::string_view key) { return Extract(key) != nullptr; }

    // Removes key only while it still maps to expected (a replacement in between is kept).
    bool RemoveIfSame(std::string_view key, const V* expected) {
        return RemoveIf(key, [expected](const V& v) { return &v == expected; });
    }

    // Removes key only while pred(value) holds.
    template <class Pred>
    bool RemoveIf(std::string_view key, Pred&& pred) {
        const std::size_t h = HashOf(key);
        TShard& s = ShardOf(h);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key, h);
        if (ix == npos || !pred(*s.items[ix].value)) return false;
        value_ptr old = s.RemoveAt(ix);
        lock.unlock();
        return true;
    }

    std::size_t Count() const {
        std::size_t n = 0;
        for (const TShard& s : FShards) {
            std::shared_lock lock(s.mutex);
            n += s.items.size();
        }
        return n;
    }

    void Clear() {
        for (TShard& s : FShards) {
            std::vector<TItem> old;
            {
                std::unique_lock lock(s.mutex);
                old.swap(s.items);
                s.slots.clear();
            }
        }
    }

    // The entry at position ix of the enumeration order (shard by shard, each in insertion
    // order, a removal moving the shard's last entry into the gap); empty when out of range.
    value_ptr At(std::ptrdiff_t ix) const {
        if (ix < 0) return {};
        std::size_t rest = static_cast<std::size_t>(ix);
        for (const TShard& s : FShards) {
            std::shared_lock lock(s.mutex);
            if (rest < s.items.size()) return s.items[rest].value;
            rest -= s.items.size();
        }
        return {};
    }

    // A copy of all entries in enumeration order; the walk runs on the copy, outside the locks.
    std::vector<TEntry> Entries() const {
        std::vector<TEntry> out;
        for (const TShard& s : FShards) {
            std::shared_lock lock(s.mutex);
            out.reserve(out.size() + s.items.size());
            for (const TItem& e : s.items) out.push_back(TEntry{e.key, e.value});
        }
        return out;
    }
    std::vector<value_ptr> Values() const {
        std::vector<value_ptr> out;
        for (const TShard& s : FShards) {
            std::shared_lock lock(s.mutex);
            out.reserve(out.size() + s.items.size());
            for (const TItem& e : s.items) out.push_back(e.value);
        }
        return out;
    }

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Below this size a shard is searched linearly: inner dictionaries hold a handful of records.
    static constexpr std::size_t kIndexFrom = 12;

    static std::size_t HashOf(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

    struct TItem {
        std::string key;
        value_ptr value;
        uint32_t hash;  // bits 8..39 of the key's hash: the slot tag and home
    };
    // Open addressing with linear probing over positions in items: a lookup touches one slot
    // and the entry it names, no chain of nodes.
    struct TSlot {
        uint32_t hash = 0;
        uint32_t pos1 = 0;  // position in items + 1; 0: free
    };

    struct TShard {
        mutable std::shared_mutex mutex;
        std::vector<TItem> items;
        std::vector<TSlot> slots;  // a power of two, at most half full; empty below kIndexFrom items

        static uint32_t Tag(std::size_t h) noexcept { return static_cast<uint32_t>(h >> 8); }

        std::size_t IndexOf(std::string_view key, std::size_t h) const {
            if (slots.empty()) {
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (items[i].key == key) return i;
                return npos;
            }
            const uint32_t tag = Tag(h);
            const std::size_t mask = slots.size() - 1;
            for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
                const TSlot& sl = slots[i];
                if (sl.pos1 == 0) return npos;
                if (sl.hash == tag && items[sl.pos1 - 1].key == key) return sl.pos1 - 1;
            }
        }
        std::size_t SlotOf(std::size_t pos) const {
            const std::size_t mask = slots.size() - 1;
            for (std::size_t i = items[pos].hash & mask;; i = (i + 1) & mask)
                if (slots[i].pos1 == pos + 1) return i;
        }
        void PlaceSlot(std::size_t pos) {
            const std::size_t mask = slots.size() - 1;
            std::size_t i = items[pos].hash & mask;
            while (slots[i].pos1 != 0) i = (i + 1) & mask;
            slots[i] = TSlot{items[pos].hash, static_cast<uint32_t>(pos + 1)};
        }
        void Rebuild(std::size_t capacity) {
            slots.assign(capacity, TSlot{});
            for (std::size_t p = 0; p < items.size(); ++p) PlaceSlot(p);
        }
        void Append(std::string_view key, std::size_t h, value_ptr value) {
            items.push_back(TItem{std::string(key), std::move(value), Tag(h)});
            if (!slots.empty() && items.size() * 2 <= slots.size()) {
                PlaceSlot(items.size() - 1);
            } else if (items.size() >= kIndexFrom) {
                std::size_t cap = 32;
                while (cap < items.size() * 2) cap <<= 1;
                Rebuild(cap);
            }
        }
        // Frees slot i, shifting later entries of its probe run back so that no run breaks.
        void EraseSlot(std::size_t i) {
            const std::size_t mask = slots.size() - 1;
            for (std::size_t j = (i + 1) & mask; slots[j].pos1 != 0; j = (j + 1) & mask) {
                const std::size_t home = slots[j].hash & mask;
                const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
                if (stays) continue;
                slots[i] = slots[j];
                i = j;
            }
            slots[i] = TSlot{};
        }
        value_ptr RemoveAt(std::size_t ix) {
            value_ptr old = std::move(items[ix].value);
            const std::size_t last = items.size() - 1;
            if (!slots.empty()) {
                EraseSlot(SlotOf(ix));
                if (ix != last) slots[SlotOf(last)].pos1 = static_cast<uint32_t>(ix + 1);
            }
            if (ix != last) items[ix] = std::move(items[last]);
            items.pop_back();
            if (items.empty()) slots.clear();
            return old;
        }
    };

    const TShard& ShardOf(std::size_t h) const { return FShards[h & FMask]; }
    TShard& ShardOf(std::size_t h) { return FShards[h & FMask]; }
    // Exclusive hold of every shard, taken in index order and released in reverse.
    class TAllShardsLock {
    public:
        explicit TAllShardsLock(std::span<TShard> shards) : FHeld(shards) {
            for (TShard& sh : FHeld) sh.mutex.lock();
        }
        ~TAllShardsLock() { Release(); }
        TAllShardsLock(const TAllShardsLock&) = delete;
        TAllShardsLock& operator=(const TAllShardsLock&) = delete;
        void Release() {
            for (std::size_t i = FHeld.size(); i > 0; --i) FHeld[i - 1].mutex.unlock();
            FHeld = {};
        }

    private:
        std::span<TShard> FHeld;
    };

    // One shard lives inline, saving small inner dictionaries a hop through another allocation.
    TShard FSingle;
    std::vector<TShard> FMore;
    std::span<TShard> FShards;
    std::size_t FMask = 0;
};

}  // namespace trv
