// How the master-data store's readers stay off each other's cache lines.
//
// Readers take no lock and write no memory that another thread writes:
// - A reader marks only its own slot while it reads (TReadSection). A writer that unlinks an
//   index table or an entry hands it to Retire, and it is freed only once every reader that
//   could have seen it has left its read section (epoch-based reclamation). Writers never wait
//   for readers.
// - A record handed out of the store is a std::shared_ptr, as before, but its count lives in the
//   reading thread: LocalRef gives out aliases of a per-thread holder, and only the holder counts
//   on the record's own shared count (once, when a thread first reads the record).
//
// Invariants:
// 1. Inside a read section, every table and entry reached from a dictionary stays allocated,
//    and so does the record an entry holds.
// 2. Outside read sections nothing of a dictionary's insides may be used; what a caller keeps
//    beyond the section is a shared_ptr (from LocalRef), which keeps the record alive.
// 3. A read section is short: it never waits for another thread's progress and never takes a
//    lock of the store's order (a leaf lock such as the logger's at most). Writers never wait for
//    readers; a reader that stays long only delays freeing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trv {

// Marks the calling thread as reading the store for the object's lifetime. Sections nest.
class TReadSection {
  public:
    TReadSection();
    ~TReadSection();
    TReadSection(const TReadSection&) = delete;
    TReadSection& operator=(const TReadSection&) = delete;

  private:
    void* FSlot;            // the reader slot announced in
    bool FOwnSlot = false;  // taken for this section alone (the thread is ending)
};

// True while the calling thread is inside a read section.
bool InReadSection() noexcept;

// Frees p with release once no reader can still see it. Called by writers after unlinking p.
void Retire(void* p, void (*release)(void*) noexcept, std::size_t bytes);

template <class T>
void RetireObject(T* p) {
    if (p != nullptr) Retire(p, [](void* q) noexcept { delete static_cast<T*>(q); }, sizeof(T));
}

// Frees what no reader can see any more; returns the number of retired objects still waiting.
// Writers call it now and then by themselves; tests and the store's clearing call it directly.
std::size_t CollectRetired();

namespace store_detail {

// The calling thread's holder slot for the record at raw (a small direct-mapped cache); null
// while the thread is ending.
struct TLocalHolder {
    const void* raw = nullptr;
    std::shared_ptr<const void> holder;  // owns a copy of the store's shared_ptr to raw
};
TLocalHolder* LocalHolderFor(const void* raw);

// Storage of the holders: a per-thread free list, so that a thread reading new records does
// not go to the heap for each.
void* AllocateHolder(std::size_t bytes);
void FreeHolder(void* p, std::size_t bytes) noexcept;

template <class U>
struct THolderAllocator {
    using value_type = U;
    THolderAllocator() = default;
    template <class W>
    THolderAllocator(const THolderAllocator<W>&) noexcept {}
    U* allocate(std::size_t n) { return static_cast<U*>(AllocateHolder(n * sizeof(U))); }
    void deallocate(U* p, std::size_t n) noexcept { FreeHolder(p, n * sizeof(U)); }
    template <class W>
    bool operator==(const THolderAllocator<W>&) const noexcept {
        return true;
    }
};

}  // namespace store_detail

// A reference to a stored record whose counting stays in the calling thread. Call it inside a
// read section (stored must be alive while it runs).
template <class V>
std::shared_ptr<V> LocalRef(const std::shared_ptr<V>& stored) {
    V* raw = stored.get();
    if (raw == nullptr) return {};
    store_detail::TLocalHolder* slot = store_detail::LocalHolderFor(raw);
    if (slot == nullptr) return stored;
    if (slot->raw != raw) {
        // The address is a safe key: the holder keeps the record there alive.
        slot->holder = std::allocate_shared<std::shared_ptr<V>>(
            store_detail::THolderAllocator<std::shared_ptr<V>>(), stored);
        slot->raw = raw;
    }
    return std::shared_ptr<V>(slot->holder, raw);
}

}  // namespace trv
