/*
 * Keeps the data model of one trailer's pallet pattern: the pallet list, the stacks that point
 * into it, and the sorts and neighbour lookups that tie them together. The list order carries
 * meaning, because the lookups find the pallet above or below by list position; lwhsorted records
 * whether the stack order holds and so which lookup may be used. IdentifyStacks brings the parts
 * together: it sorts the list, lays the grid, empties the stacks, fills them from runs of pallets
 * at one place and links the rows. Stacks and pallets refer to each other by raw pointer, so the
 * stacks must be rebuilt whenever the pallet list is replaced.
 */
#include "blocks/pallet_pattern_model.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry_basics.hpp"
#include "foundation/sort.hpp"

namespace trv {

// ---- tPalletData ----

tPalletData::tPalletData(double l, double w, double h, const T3DCoord& c) : TBlockData(l, w, h, c) {}

tPalletData::tPalletData(double l, double w, double h, double lc, double wc, double hc, double wght,
                         double maxSupportedWeight)
    : TBlockData(l, w, h, lc, wc, hc), msw(maxSupportedWeight) {
    // weight is a member of a base class, so it cannot stand in the initializer list above.
    weight = wght;
}

// The copy's stack pointer keeps its null default, because no stack lists the new pallet yet.
void tPalletData::DuplicateInto(std::unique_ptr<tPalletData>& target) const {
    target = std::make_unique<tPalletData>(length, width, height, crd);
    TBlockData::DuplicateInto(*target);
    target->msw = msw;
    target->placed = placed;
}

// ---- tStack ----

tStack::tStack(double lc, double wc, double footLength, double footWidth)
    : T3DBaseSpace(footLength, footWidth, 0, lc, wc, 0) {}

// The corner stays, and so do the stack pointers of the pallets that stood here; IdentifyStacks
// rewrites those as it walks the list.
void tStack::Clear() {
    height = 0;
    pallets.clear();
    backStack = nullptr;
    frontStack = nullptr;
    weight = 0;
    minbraceheight = 0;
}

bool tStack::AddPallet(tPalletData& p) {
    pallets.push_back(&p);
    const bool moved = !TolEqual(p.crd.lcoord, crd.lcoord) || !TolEqual(p.crd.wcoord, crd.wcoord);
    // Taking the whole corner lets a stack opened at a provisional place move to where its first
    // pallet really stands.
    if (moved) crd = p.crd;
    height += p.height;
    weight += p.weight;
    p.stack = this;
    return moved;
}

void tStack::RemovePallet(tPalletData& p) {
    const auto it = std::find(pallets.begin(), pallets.end(), &p);
    if (it == pallets.end()) return;
    pallets.erase(it);
    height -= p.height;
    weight -= p.weight;
    p.stack = nullptr;
}

void tStack::AlignPallets() {
    for (tPalletData* p : pallets) {
        p->crd.lcoord = crd.lcoord;
        p->crd.wcoord = crd.wcoord;
    }
}

void tStack::TurnPallets() {
    for (tPalletData* p : pallets) p->Turn();
}

tPalletData* tStack::TopPallet() const {
    // Pallets are added in stack order, but an exchange appends its newcomer wherever it stands.
    tPalletData* top = nullptr;
    // The strict comparison keeps the earliest added pallet when two bottoms are equal.
    for (tPalletData* p : pallets)
        if (!top || p->bottom() > top->bottom()) top = p;
    return top;
}

// ---- TPalletOpt ----

TPalletOpt::TPalletOpt(double clength, double cwidth, double cheight, double cweight, double tweight, double fweight,
                       double posmaxweight, double backheight)
    : weightCap(cweight),
      tareWeight(tweight),
      positionMaxweight(posmaxweight),
      heightAtBack(backheight),
      minFrontWeight(fweight) {
    fullLength = clength;
    fullWidth = cwidth;
    fullHeight = cheight;
    // The axles start at 10% and 90% of the length with limits far above ordinary loads, so they
    // hardly restrict anything until real values are set.
    rearaxle.depthcrd = 0.1 * clength;
    rearaxle.maxweight = 9999999.0;
    frontaxle.depthcrd = 0.9 * clength;
    frontaxle.maxweight = 9999999.0;
}

// The stacks point into the pallets; they go first.
TPalletOpt::~TPalletOpt() { stackList.clear(); }

// Compares addresses, not contents, so a duplicate of a listed pallet is not found.
int32_t TPalletOpt::IndexOf(const tPalletData& p) const noexcept {
    for (size_t i = 0; i < blockList.size(); ++i)
        if (blockList[i].get() == &p) return static_cast<int32_t>(i);
    return -1;
}

std::unique_ptr<tStack> TPalletOpt::NewStack(double lc, double wc) const {
    return std::make_unique<tStack>(lc, wc, stackFootLength, stackFootWidth);
}

// Missing stacks are appended at corner 0,0; AddPallet then moves them to their first pallet. k
// must not be negative.
tStack* TPalletOpt::StackAt(int32_t k) {
    while (stackList.size() <= static_cast<size_t>(k)) stackList.push_back(NewStack(0, 0));
    return stackList[static_cast<size_t>(k)].get();
}

void TPalletOpt::MovePallet(int32_t from, int32_t to) {
    if (from == to) return;
    auto moving = std::move(blockList[static_cast<size_t>(from)]);
    blockList.erase(blockList.begin() + from);
    // The target index counts after the removal, so it is the pallet's final index: moving 0 to 2
    // in A B C D gives B C A D.
    blockList.insert(blockList.begin() + to, std::move(moving));
}

// ---- orders ----

namespace {

// Puts the pallets of one place next to each other, bottom up, which the neighbour shortcuts and
// IdentifyStacks depend on.
bool StackOrderBefore(const tPalletData& a, const tPalletData& b) {
    if (a.placed != b.placed) return a.placed;
    if (!TolEqual(a.back(), b.back())) return a.back() < b.back();
    if (!TolEqual(a.left(), b.left())) return a.left() < b.left();
    return TolLess(a.bottom(), b.bottom());
}

bool FloorFirstBefore(const tPalletData& a, const tPalletData& b) {
    if (a.placed != b.placed) return a.placed;
    if (!TolEqual(a.back(), b.back())) return a.back() < b.back();
    const bool aFloor = TolEqual(a.bottom(), 0);
    const bool bFloor = TolEqual(b.bottom(), 0);
    if (aFloor != bFloor) return aFloor;
    if (!TolEqual(a.left(), b.left())) return a.left() < b.left();
    // Both pallets are on the floor or both are off it here; two floor pallets at the same place
    // count as equal.
    return !aFloor && TolLess(a.bottom(), b.bottom());
}

}  // namespace

void TPalletOpt::SortPallets(TPalletOrder order) {
    const auto by = [](auto before) {
        // The sort hands over plain blocks; the downcast holds because the list contains pallets
        // only.
        return [before](const TBlockData& a, const TBlockData& b) {
            return before(static_cast<const tPalletData&>(a), static_cast<const tPalletData&>(b));
        };
    };
    switch (order) {
        case TPalletOrder::Stack: SortBlocksBy(blockList, by(StackOrderBefore)); break;
        case TPalletOrder::FloorFirst: SortBlocksBy(blockList, by(FloorFirstBefore)); break;
        case TPalletOrder::Batch:
            SortBlocksBy(blockList, [](const TBlockData& a, const TBlockData& b) { return a.batch < b.batch; });
            break;
    }
    // Any other order clears the flag, which sends the neighbour lookups back to scanning.
    lwhsorted = order == TPalletOrder::Stack;
}

void TPalletOpt::CopyPalletList(TBlockDataList& target, const TBlockDataList& source) {
    // Copying a list onto itself would clear the source before it is read.
    if (&target == &source) return;
    target.clear();
    target.reserve(source.size());
    for (const auto& src : source) {
        std::unique_ptr<tPalletData> copy;
        static_cast<const tPalletData&>(*src).DuplicateInto(copy);
        target.push_back(std::move(copy));
    }
}

// ---- neighbour queries ----

int32_t TPalletOpt::AboveIxScan(int32_t i) const {
    const tPalletData& p = Pallet(i);
    const int32_t n = PalletCount();
    for (int32_t j = i + 1; j < n; ++j) {
        const tPalletData& q = Pallet(j);
        if (!q.placed) return -1;
        if (TolEqual(q.bottom(), p.top()) && TolEqual(q.left(), p.left()) && TolEqual(q.back(), p.back())) return j;
        if (TolGreater(q.back(), p.back())) return -1;
    }
    return -1;
}

int32_t TPalletOpt::BelowIx(int32_t i) const {
    const tPalletData& p = Pallet(i);
    if (TolEqual(p.bottom(), 0)) return -1;
    // In stack order the pallet underneath sorts directly before the one it carries, so no search
    // is needed once the floor case is out.
    if (lwhsorted) return i - 1;
    for (int32_t j = i - 1; j >= 0; --j) {
        const tPalletData& q = Pallet(j);
        if (TolEqual(q.top(), p.bottom()) && TolEqual(q.left(), p.left()) && TolEqual(q.back(), p.back())) return j;
        if (TolLess(q.back(), p.back())) return -1;
    }
    return -1;
}

tPalletData* TPalletOpt::PalletAbove(const tPalletData& p) const {
    const int32_t i = IndexOf(p);
    const int32_t j = i < 0 ? -1 : AboveIx(i);
    return j < 0 ? nullptr : &Pallet(j);
}

tPalletData* TPalletOpt::PalletBelow(const tPalletData& p) const {
    const int32_t i = IndexOf(p);
    const int32_t j = i < 0 ? -1 : BelowIx(i);
    return j < 0 ? nullptr : &Pallet(j);
}

double TPalletOpt::StackTopIx(int32_t i) const {
    // Starts from the pallet's own top, which already includes everything below it; only the
    // heights above are added.
    double top = Pallet(i).top();
    for (int32_t j = AboveIx(i); j >= 0; j = AboveIx(j)) top += Pallet(j).height;
    return top;
}

// Walks up and then down from the pallet, so each member of the stack gives the same sum.
double TPalletOpt::StackWeightIx(int32_t i) const {
    double w = Pallet(i).weight;
    for (int32_t j = AboveIx(i); j >= 0; j = AboveIx(j)) w += Pallet(j).weight;
    for (int32_t j = BelowIx(i); j >= 0; j = BelowIx(j)) w += Pallet(j).weight;
    return w;
}

double TPalletOpt::StackTop(const tPalletData& p) const {
    const int32_t i = IndexOf(p);
    return i < 0 ? p.top() : StackTopIx(i);
}

double TPalletOpt::StackWeight(const tPalletData& p) const {
    const int32_t i = IndexOf(p);
    return i < 0 ? p.weight : StackWeightIx(i);
}

// Finds the pallet by counting back in placement order, not by comparing coordinates, so it is
// meant for a running pass. With 5 pallets loaded and 3 places in a row it returns index 2.
tPalletData* TPalletOpt::PalletBelowPosition(const T3DCoord& position) const {
    if (TolEqual(position.hcoord, 0)) return nullptr;
    const int32_t ix = RowBehindIx();
    if (ix < 0 || ix >= PalletCount()) return nullptr;
    return &Pallet(ix);
}

// ---- stacks ----

void TPalletOpt::LinkRows(size_t first, size_t count) {
    const size_t end = std::min(stackList.size(), first + count);
    size_t prevRow = end;  // start of the row behind; end = none yet
    size_t rowStart = first;
    for (size_t i = first; i < end; ++i) {
        tStack& s = *stackList[i];
        if (i > first && !TolEqual(s.crd.lcoord, stackList[i - 1]->crd.lcoord)) {
            prevRow = rowStart;
            rowStart = i;
        }
        s.backStack = nullptr;
        s.frontStack = nullptr;
        if (prevRow == end) continue;
        // The offset within the row picks the partner behind: with rows of two, stack 3 starts
        // from row start 2 and gets stack 0 + (3 - 2) = 1. Where the row behind is shorter, the
        // index reaches the current row and the test below leaves the stack unlinked.
        const size_t behind = prevRow + (i - rowStart);
        if (behind < rowStart) {
            s.backStack = stackList[behind].get();
            s.backStack->frontStack = &s;
        }
    }
}

void TPalletOpt::PlaceStacks(bool create) {
    // Cleared before the early returns, since the assignment of pallets to stacks no longer counts
    // once the grid is to be laid anew.
    stacksinplace = false;
    if (blockList.empty()) return;
    const double L = Pallet(0).length;
    const double W = Pallet(0).width;
    // Without a footprint the walk would never advance.
    if (!(L > 0) || !(W > 0)) return;
    // No more positions than pallets: a trailer given in other units than its pallets would
    // otherwise ask for millions of stacks, and nothing can use more.
    const size_t limit = blockList.size();
    // With create the new grid goes behind the existing stacks; otherwise it overwrites their
    // corners from index 0.
    const size_t first = create ? stackList.size() : 0;
    size_t made = 0;
    double lc = 0;
    bool crosswise = false;
    while (made < limit && TolLessEqual(lc + std::min(L, W), fullLength)) {
        double wc = 0;
        while (made < limit && TolLess(wc + W, fullWidth)) {
            const size_t k = first + made;
            if (k >= stackList.size()) {
                stackList.push_back(NewStack(lc, wc));
            } else {
                stackList[k]->crd.lcoord = lc;
                stackList[k]->crd.wcoord = wc;
            }
            ++made;
            wc += crosswise ? L : W;
        }
        lc += L;
        // Once another lengthwise row no longer fits, the rest is laid crosswise. With L 1200, W
        // 800 and a length of 3200, rows start at 0 and 1200, and the one at 2400 is crosswise
        // because 3600 is too long while 3200 still fits.
        if (TolGreater(lc + L, fullLength)) crosswise = true;
    }
    LinkRows(first, made);
}

void TPalletOpt::IdentifyStacks() {
    // Stacks are formed from consecutive pallets, so one place split across the list would yield
    // several stacks.
    if (!lwhsorted) SortPallets(TPalletOrder::Stack);
    const bool large = fullLength > 5000;
    const double upper = large ? 500 : 50;
    const double lower = large ? 300 : 30;

    PlaceStacks(false);
    // Empties every stack, also those beyond the grid, so none keeps pallets or links from an
    // earlier run.
    for (auto& s : stackList) s->Clear();

    int32_t k = -1;
    tStack* s = nullptr;
    for (int32_t i = 0; i < PalletCount(); ++i) {
        tPalletData& p = Pallet(i);
        if (!p.placed) {
            p.stack = nullptr;
            continue;
        }
        // The first placed pallet opens the first stack wherever it stands (a load moved
        // forward no longer starts on the grid).
        if (!s || !TolEqual(p.crd.lcoord, s->crd.lcoord) || !TolEqual(p.crd.wcoord, s->crd.wcoord)) s = StackAt(++k);
        s->AddPallet(p);
        const double top = p.top();
        // The brace height is the largest value over the stack's pallets of top minus upper, and
        // of bottom plus lower capped at the top. With 500 and 300, a pallet 1000 high gives 500;
        // one 600 high on top of it gives the larger of 1100 and 1300, so 1300.
        if (TolGreater(top - upper, s->minbraceheight)) s->minbraceheight = top - upper;
        const double braced = std::min(top, p.bottom() + lower);
        if (TolGreater(braced, s->minbraceheight)) s->minbraceheight = braced;
    }
    // The links are made again because AddPallet may have moved stacks off the grid. k + 1 stacks
    // are in use, none when nothing is placed; the remaining ones stay empty and unlinked.
    LinkRows(0, static_cast<size_t>(k + 1));
    stacksinplace = true;
}

}  // namespace trv
