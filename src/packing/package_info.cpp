#include "packing/package_info.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include "foundation/features.hpp"
#include "packing/space_data.hpp"

namespace trv {

tPackageInfo::tPackageInfo(double l, double w, double h)
    : t3DObject(l, w, h), origLength(l), origWidth(w), origHeight(h), minUnitHeight(h) {}

void tPackageInfo::Renew(double l, double w, double h, int32_t storedSlots) {
    std::vector<tBoxinpack> keep = std::move(moreSlots_);
    *this = tPackageInfo(l, w, h);
    moreSlots_ = std::move(keep);
    StoreSlots(storedSlots);
}

void tPackageInfo::StoreSlots(int32_t n) {
    n = std::max(n, 0);
    if (n <= kInlineSlots) {
        std::fill_n(inlineSlots_.begin(), n, tBoxinpack{});
        moreSlots_.clear();
    } else {
        moreSlots_.assign(static_cast<std::size_t>(n), tBoxinpack{});
    }
    storedSlots_ = n;
}

void tPackageInfo::SetBlockLayout(const tBlockLayout& layout) noexcept {
    storedSlots_ = 0;
    moreSlots_.clear();
    layout_ = layout;
    laidOut_ = true;
}

bool tPackageInfo::ConfigWiderThanLong() const noexcept {
    return config != nullptr && TolGreater(0.98 * config->width, config->length);
}

double tPackageInfo::NetFootprintArea(double lengthMargin, double widthMargin) const noexcept {
    double l = length;
    double w = width;
    if (singleBox && config != nullptr) {
        // Spread units keep at most a quarter unit between them.
        const double ul = config->length;
        const double uw = config->width;
        l = std::min(length, nl * ul + 0.25 * (nl - 1) * ul);
        w = std::min(width, nw * uw + 0.25 * (nw - 1) * uw);
    }
    return (l - lengthMargin) * (w - widthMargin);
}

bool tPackageInfo::MatchesSpace(const tSpaceData& space) const noexcept { return SetsIntersect(matching, space.matching); }

// ---- package list ---------------------------------------------------------------------------------

namespace {

// Chunks grow with the list, from a few packages for a small job to a few megabytes for a large
// one. A large list's first fill is mostly first-touch page faults, one per 4 KB page: a chunk of
// whole huge pages, marked for them, takes one fault per 2 MB instead.
constexpr std::size_t kFirstChunk = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargestChunkBytes = 2 * kHugePage;
static_assert(alignof(tPackageInfo) <= alignof(std::max_align_t));

std::byte* AllocateChunk(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= kHugePage) {
        p = std::aligned_alloc(kHugePage, bytes);
        if (p != nullptr) ::madvise(p, bytes, MADV_HUGEPAGE);  // a refusal only costs speed
    } else {
        p = std::malloc(bytes);
    }
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<std::byte*>(p);
}

}  // namespace

void tPackageList::tChunkFree::operator()(std::byte* p) const noexcept { std::free(p); }

tPackageList::~tPackageList() {
    for (tPackageInfo* p : items_) p->~tPackageInfo();
}

void tPackageList::Swap(tPackageList& other) noexcept {
    items_.swap(other.items_);
    std::swap(live_, other.live_);
    chunks_.swap(other.chunks_);
    std::swap(lastChunkSize_, other.lastChunkSize_);
    std::swap(lastChunkUsed_, other.lastChunkUsed_);
}

void* tPackageList::NewRoom() {
    // items_ grows first, so that registering the package cannot fail once it is made.
    if (items_.size() == items_.capacity()) items_.reserve(std::max(kFirstChunk, 2 * items_.capacity()));
    if (lastChunkUsed_ == lastChunkSize_) {
        constexpr std::size_t kLargest = kLargestChunkBytes / sizeof(tPackageInfo);
        const std::size_t n = chunks_.empty() ? kFirstChunk : std::min(kLargest, 2 * lastChunkSize_);
        const std::size_t bytes = n * sizeof(tPackageInfo);
        // Huge-page chunks are whole huge pages: the rest of the last one holds no package.
        std::unique_ptr<std::byte, tChunkFree> chunk(
            AllocateChunk(bytes >= kHugePage ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes));
        chunks_.push_back(std::move(chunk));
        lastChunkSize_ = n;
        lastChunkUsed_ = 0;
    }
    return chunks_.back().get() + sizeof(tPackageInfo) * lastChunkUsed_++;
}

tPackageInfo& tPackageList::Add(double l, double w, double h, int32_t storedSlots) {
    if (live_ < items_.size()) {
        items_[live_]->Renew(l, w, h, storedSlots);
    } else {
        tPackageInfo* p = new (NewRoom()) tPackageInfo(l, w, h);
        items_.push_back(p);
        p->StoreSlots(storedSlots);
    }
    return *items_[live_++];
}

tPackageInfo& tPackageList::AddCopy(const tPackageInfo& p) {
    if (live_ < items_.size()) {
        *items_[live_] = p;
    } else {
        items_.push_back(new (NewRoom()) tPackageInfo(p));
    }
    return *items_[live_++];
}

tPackageList::const_iterator tPackageList::erase(const_iterator pos) {
    // The removed package moves behind the live ones, to be reused.
    const auto at = items_.begin() + (pos - items_.cbegin());
    std::rotate(at, at + 1, items_.begin() + static_cast<std::ptrdiff_t>(live_));
    --live_;
    return at;
}

void tPackageList::EraseAt(std::span<const int32_t> positions) {
    if (positions.empty()) return;
    removed_.clear();
    auto next = positions.rbegin();  // ascending from here
    auto kept = static_cast<std::size_t>(*next);
    for (std::size_t i = kept; i < live_; ++i) {
        if (next != positions.rend() && static_cast<std::size_t>(*next) == i) {
            removed_.push_back(items_[i]);
            ++next;
        } else {
            items_[kept++] = items_[i];
        }
    }
    // The removed packages go behind the live ones, to be reused.
    std::copy(removed_.begin(), removed_.end(), items_.begin() + static_cast<std::ptrdiff_t>(kept));
    live_ = kept;
}

void tPackageRefs::EraseAt(std::span<const int32_t> positions) noexcept {
    if (positions.empty()) return;
    auto next = positions.rbegin();  // ascending from here
    auto kept = static_cast<std::size_t>(*next);
    for (std::size_t i = kept; i < items_.size(); ++i) {
        if (next != positions.rend() && static_cast<std::size_t>(*next) == i) {
            ++next;
        } else {
            items_[kept++] = items_[i];
        }
    }
    items_.resize(kept);
}

}  // namespace trv
