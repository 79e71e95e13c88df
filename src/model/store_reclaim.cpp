#include "model/store_reclaim.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace trv {

namespace {

// One reader's announcement, on a cache line of its own. Only its thread writes it; writers
// that collect read it.
struct alignas(64) TReaderSlot {
    // 0: not reading; else (epoch << 1) | 1, the global epoch the reader saw when it began.
    std::atomic<uint64_t> state{0};
    uint32_t nesting = 0;  // owner thread only
    bool taken = false;  // guarded by the domain's slotsLock
};

struct TRetired {
    void* p;
    void (*release)(void*) noexcept;
    uint64_t epoch;  // the global epoch after p was unlinked
    std::size_t bytes;
};

// Collection starts when this much waits, and again each time the waiting amount doubles.
constexpr std::size_t kCollectFrom = 64;
constexpr std::size_t kCollectFromBytes = 1 << 20;

struct TDomain {
    std::atomic<uint64_t> epoch{1};

    std::mutex slotsLock;  // guards slots and serializes advancing the epoch
    std::deque<TReaderSlot> slots;

    std::mutex retiredLock;  // guards the fields below
    std::vector<TRetired> retired;
    std::size_t retiredBytes = 0;
    std::size_t collectAt = kCollectFrom;
    std::size_t collectAtBytes = kCollectFromBytes;

    TReaderSlot* TakeSlot() {
        std::lock_guard lock(slotsLock);
        for (TReaderSlot& s : slots) {
            if (!s.taken) {
                s.taken = true;
                return &s;
            }
        }
        TReaderSlot& s = slots.emplace_back();
        s.taken = true;
        return &s;
    }

    void GiveBack(TReaderSlot* s) {
        std::lock_guard lock(slotsLock);
        s->state.store(0, std::memory_order_release);
        s->nesting = 0;
        s->taken = false;
    }

    // Moves the epoch on when every reader inside a section has seen the current one.
    uint64_t TryAdvance() {
        std::lock_guard lock(slotsLock);
        const uint64_t current = epoch.load(std::memory_order_seq_cst);
        for (const TReaderSlot& s : slots) {
            // Also an acquire: a reader's accesses before it left (or moved on) come before
            // whatever is freed after this.
            const uint64_t st = s.state.load(std::memory_order_seq_cst);
            if ((st & 1) != 0 && (st >> 1) != current) return current;
        }
        epoch.store(current + 1, std::memory_order_seq_cst);
        return current + 1;
    }

    std::size_t Collect() {
        const uint64_t now = TryAdvance();
        std::vector<TRetired> expired;
        std::size_t waiting = 0;
        {
            std::lock_guard lock(retiredLock);
            // Retired at epoch e: a reader that could see it began at e or earlier, and the
            // epoch has moved past every such reader once it reads e + 2.
            const auto firstKept = std::partition(retired.begin(), retired.end(),
                                                  [now](const TRetired& r) { return now - r.epoch >= 2; });
            expired.assign(retired.begin(), firstKept);
            retired.erase(retired.begin(), firstKept);
            for (const TRetired& r : expired) retiredBytes -= r.bytes;
            waiting = retired.size();
            collectAt = std::max(kCollectFrom, 2 * waiting);
            collectAtBytes = std::max(kCollectFromBytes, 2 * retiredBytes);
        }
        // Freed outside the lock: a record's destructor may retire further objects.
        for (const TRetired& r : expired) r.release(r.p);
        return waiting;
    }
};

// Never destroyed: stores held by statics are destroyed at exit and still read and retire then.
TDomain& Domain() {
    static TDomain* const domain = new TDomain;
    return *domain;
}

// Holder blocks kept per thread; the rest go back to the heap.
constexpr std::size_t kHolderBlock = 64;
constexpr std::size_t kKeptHolderBlocks = 256;
constexpr std::size_t kLocalHolders = 64;  // a power of two

struct TThreadState {
    TReaderSlot* slot = nullptr;
    store_detail::TLocalHolder holders[kLocalHolders];
    std::vector<void*> freeBlocks;  // its room reserved up front: keeping a block never allocates

    TThreadState() { freeBlocks.reserve(kKeptHolderBlocks); }
    ~TThreadState();
};

// Set once the thread's state is gone: frees after that go straight to the heap.
thread_local bool tStateGone = false;
thread_local TThreadState tState;

TThreadState::~TThreadState() {
    for (auto& h : holders) {
        h.holder.reset();
        h.raw = nullptr;
    }
    tStateGone = true;
    for (void* p : freeBlocks) ::operator delete(p);
    freeBlocks.clear();
    if (slot != nullptr) Domain().GiveBack(slot);
}

}  // namespace

TReadSection::TReadSection() {
    if (tStateGone) {
        // The thread is ending (or the process, for the main thread): a slot for this section only.
        FSlot = Domain().TakeSlot();
        FOwnSlot = true;
    } else {
        TThreadState& st = tState;
        if (st.slot == nullptr) st.slot = Domain().TakeSlot();
        FSlot = st.slot;
    }
    auto& s = *static_cast<TReaderSlot*>(FSlot);
    if (s.nesting++ != 0) return;
    const uint64_t e = Domain().epoch.load(std::memory_order_seq_cst);
    // Sequentially consistent, as the section's reads and the writers' unlinks are: a collector
    // either sees this announcement, or every read of the section sees what was unlinked before
    // the collector looked. It is also a release: a collector that reads it sees everything this
    // thread did before.
    s.state.store((e << 1) | 1, std::memory_order_seq_cst);
}

TReadSection::~TReadSection() {
    auto& s = *static_cast<TReaderSlot*>(FSlot);
    if (--s.nesting == 0) s.state.store(0, std::memory_order_release);
    if (FOwnSlot) Domain().GiveBack(&s);
}

bool InReadSection() noexcept {
    if (tStateGone) return false;
    const TReaderSlot* s = tState.slot;
    return s != nullptr && s->nesting > 0;
}

void Retire(void* p, void (*release)(void*) noexcept, std::size_t bytes) {
    if (p == nullptr) return;
    TDomain& d = Domain();
    // Read after the (sequentially consistent) unlink that came before.
    const uint64_t e = d.epoch.load(std::memory_order_seq_cst);
    bool due = false;
    {
        std::lock_guard lock(d.retiredLock);
        d.retired.push_back(TRetired{p, release, e, bytes});
        d.retiredBytes += bytes;
        due = d.retired.size() >= d.collectAt || d.retiredBytes >= d.collectAtBytes;
    }
    if (due) d.Collect();
}

std::size_t CollectRetired() {
    // An object waits for two moves of the epoch; a third try covers a reader that just left.
    std::size_t waiting = 0;
    for (int i = 0; i < 3; ++i) waiting = Domain().Collect();
    return waiting;
}

namespace store_detail {

TLocalHolder* LocalHolderFor(const void* raw) {
    if (tStateGone) return nullptr;
    const auto key = reinterpret_cast<uintptr_t>(raw);
    // Records are at least 16-byte aligned: the low bits say nothing.
    const std::size_t ix = ((key >> 4) ^ (key >> 12)) & (kLocalHolders - 1);
    return &tState.holders[ix];
}

// Every holder of up to kHolderBlock bytes gets a whole block, so any block can serve any holder.
void* AllocateHolder(std::size_t bytes) {
    if (bytes > kHolderBlock) return ::operator new(bytes);
    if (!tStateGone) {
        auto& blocks = tState.freeBlocks;
        if (!blocks.empty()) {
            void* p = blocks.back();
            blocks.pop_back();
            return p;
        }
    }
    return ::operator new(kHolderBlock);
}

void FreeHolder(void* p, std::size_t bytes) noexcept {
    if (bytes <= kHolderBlock && !tStateGone) {
        auto& blocks = tState.freeBlocks;
        if (blocks.size() < kKeptHolderBlocks) {
            blocks.push_back(p);
            return;
        }
    }
    ::operator delete(p);
}

}  // namespace store_detail

}  // namespace trv
