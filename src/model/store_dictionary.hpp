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
#include <string>
#include <string_view>
#include <unordered_map>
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
        FShards = std::vector<TShard>(n);
        FMask = n - 1;
    }
    TStoreDictionary(const TStoreDictionary&) = delete;
    TStoreDictionary& operator=(const TStoreDictionary&) = delete;

    value_ptr Find(std::string_view key) const {
        const TShard& s = ShardOf(key);
        std::shared_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key);
        return ix == npos ? value_ptr() : s.items[ix].value;
    }

    bool Contains(std::string_view key) const {
        const TShard& s = ShardOf(key);
        std::shared_lock lock(s.mutex);
        return s.IndexOf(key) != npos;
    }

    // Stores value under key; a value already there is replaced in place (same position).
    void AddOrSetValue(std::string_view key, value_ptr value) {
        TShard& s = ShardOf(key);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key);
        if (ix != npos) {
            value.swap(s.items[ix].value);
            lock.unlock();  // the old value dies outside the lock
            return;
        }
        s.Append(std::string(key), std::move(value));
    }

    // As AddOrSetValue, but refuses (false, value left with the caller) when limit or more entries
    // are stored. Exact for single-shard dictionaries, where the count is taken under the lock.
    template <class U, class D>
    bool AddOrSetValueBounded(std::string_view key, std::unique_ptr<U, D>& value, std::size_t limit) {
        TShard& s = ShardOf(key);
        std::unique_lock lock(s.mutex);
        if (CountHolding(s) >= limit) return false;
        value_ptr stored(std::move(value));
        const std::size_t ix = s.IndexOf(key);
        if (ix != npos) {
            stored.swap(s.items[ix].value);
            lock.unlock();  // the old value dies outside the lock
            return true;
        }
        s.Append(std::string(key), std::move(stored));
        return true;
    }

    // The value under key, created by make() when absent; two racing callers get the same value.
    template <class Make>
    value_ptr GetOrAdd(std::string_view key, Make&& make) {
        if (value_ptr v = Find(key)) return v;
        TShard& s = ShardOf(key);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key);
        if (ix != npos) return s.items[ix].value;
        value_ptr v = make();
        s.Append(std::string(key), v);
        return v;
    }

    // Removes key; the removed value is handed back (empty when absent).
    value_ptr Extract(std::string_view key) {
        TShard& s = ShardOf(key);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key);
        if (ix == npos) return {};
        return s.RemoveAt(ix);
    }
    bool Remove(std::string_view key) { return Extract(key) != nullptr; }

    // Removes key only while it still maps to expected (a replacement in between is kept).
    bool RemoveIfSame(std::string_view key, const V* expected) {
        TShard& s = ShardOf(key);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key);
        if (ix == npos || s.items[ix].value.get() != expected) return false;
        value_ptr old = s.RemoveAt(ix);
        lock.unlock();
        return true;
    }

    // Removes key only while pred(value) holds.
    template <class Pred>
    bool RemoveIf(std::string_view key, Pred&& pred) {
        TShard& s = ShardOf(key);
        std::unique_lock lock(s.mutex);
        const std::size_t ix = s.IndexOf(key);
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
            std::vector<TEntry> old;
            {
                std::unique_lock lock(s.mutex);
                old.swap(s.items);
                s.index.clear();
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
            out.insert(out.end(), s.items.begin(), s.items.end());
        }
        return out;
    }
    std::vector<value_ptr> Values() const {
        std::vector<value_ptr> out;
        for (const TShard& s : FShards) {
            std::shared_lock lock(s.mutex);
            out.reserve(out.size() + s.items.size());
            for (const TEntry& e : s.items) out.push_back(e.value);
        }
        return out;
    }

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Below this size a shard is searched linearly: inner dictionaries hold a handful of records.
    static constexpr std::size_t kIndexFrom = 12;

    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    struct TEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };

    struct TShard {
        mutable std::shared_mutex mutex;
        std::vector<TEntry> items;
        std::unordered_map<std::string, std::size_t, THash, TEqual> index;  // only from kIndexFrom on

        std::size_t IndexOf(std::string_view key) const {
            if (index.empty()) {
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (items[i].key == key) return i;
                return npos;
            }
            const auto it = index.find(key);
            return it == index.end() ? npos : it->second;
        }
        void Append(std::string key, value_ptr value) {
            items.push_back(TEntry{std::move(key), std::move(value)});
            if (!index.empty()) {
                index.emplace(items.back().key, items.size() - 1);
            } else if (items.size() >= kIndexFrom) {
                index.reserve(items.size() * 2);
                for (std::size_t i = 0; i < items.size(); ++i) index.emplace(items[i].key, i);
            }
        }
        value_ptr RemoveAt(std::size_t ix) {
            value_ptr old = std::move(items[ix].value);
            if (!index.empty()) index.erase(items[ix].key);
            const std::size_t last = items.size() - 1;
            if (ix != last) {
                items[ix] = std::move(items[last]);
                if (!index.empty()) index[items[ix].key] = ix;
            }
            items.pop_back();
            if (items.empty()) index.clear();
            return old;
        }
    };

    const TShard& ShardOf(std::string_view key) const {
        return FMask == 0 ? FShards[0] : FShards[THash{}(key)&FMask];
    }
    TShard& ShardOf(std::string_view key) { return FMask == 0 ? FShards[0] : FShards[THash{}(key)&FMask]; }
    // Count while the caller holds held's lock; exact with one shard.
    std::size_t CountHolding(const TShard& held) const {
        std::size_t n = 0;
        for (const TShard& s : FShards) {
            if (&s == &held) {
                n += s.items.size();
            } else {
                std::shared_lock lock(s.mutex);
                n += s.items.size();
            }
        }
        return n;
    }

    std::vector<TShard> FShards;
    std::size_t FMask = 0;
};

}  // namespace trv
