// Pick groups and pick numbers of a finished pallet: successive height bands, and the picks within
// a band, the units of one package kept under one number.
#include <algorithm>

#include "blocks/layers_functions.hpp"

namespace trv {

namespace {

constexpr int32_t kNoGroup = -1;
constexpr int32_t kNoBatch = 999999;
constexpr int32_t kStackLowFirst = 4;  // bands of this stack index come first, lowest first
constexpr int32_t kStackLast = 1;      // this stack index comes after all others
constexpr double kBandBottom = 6;     // a block joins its band when its bottom is this close above the seed's
constexpr double kBandTopStack = 50;  // or its top this close, for the two special stack indexes
constexpr double kBandTopBatch = 25;  // or its top this close, for a batch band

// Empties both work lists whatever way the step ends.
class TWorkLists {
public:
    TWorkLists(std::vector<TBlockData*>& a, std::vector<TBlockData*>& b) : FA(a), FB(b) {}
    TWorkLists(const TWorkLists&) = delete;
    TWorkLists& operator=(const TWorkLists&) = delete;
    ~TWorkLists() {
        FA.clear();
        FB.clear();
    }

private:
    std::vector<TBlockData*>& FA;
    std::vector<TBlockData*>& FB;
};

}  // namespace

void tLayersFunctions::DoPruvelSeqGroups() {
    const TWorkLists lists(bList, bList2);
    bList.clear();
    bList2.clear();
    for (const auto& b : blockList) {
        b->pruvelSeqgroup = kNoGroup;
        bList.push_back(b.get());
    }
    const auto grouped = [](const TBlockData* b) { return b->pruvelSeqgroup != kNoGroup; };

    int32_t g = -1;
    while (!bList.empty()) {
        ++g;
        // The seed: the lowest block of stack index 4, else the block of the lowest batch (lowest
        // among equal batches) outside stack index 1, else the lowest block of stack index 1.
        const TBlockData* seed = nullptr;
        double h = 9999999.0;
        int32_t batch = kNoBatch;
        int32_t stack = -1;
        for (const TBlockData* c : bList) {
            bool take;
            if (stack == kStackLowFirst)
                take = c->origstackindex == kStackLowFirst && TolLess(c->bottom(), h);
            else if (c->origstackindex == kStackLowFirst)
                take = true;
            else if (stack == kStackLast)
                take = c->origstackindex != kStackLast || TolLess(c->bottom(), h);
            else if (c->origstackindex == kStackLast && stack != -1)
                take = false;
            else
                take = c->batch < batch || (c->batch == batch && TolLess(c->bottom(), h));
            if (take) {
                seed = c;
                stack = c->origstackindex;
                batch = c->batch;
                h = c->bottom();
            }
        }
        // Batches beyond the none value qualify nowhere: the first remaining block seeds the band,
        // so every band holds at least its seed and the loop ends.
        if (seed == nullptr) {
            seed = bList.front();
            stack = seed->origstackindex;
            batch = seed->batch;
            h = seed->bottom();
        }

        const bool byStack = stack == kStackLowFirst || stack == kStackLast;
        for (TBlockData* c : bList) {
            const bool member =
                byStack ? c->origstackindex == stack && (TolLessEqual(c->bottom(), h + kBandBottom) ||
                                                         TolLessEqual(c->top(), h + kBandTopStack))
                        : c->batch == batch && c->origstackindex != kStackLast &&
                              (TolLessEqual(c->bottom(), h + kBandBottom) ||
                               TolLessEqual(c->top(), h + kBandTopBatch));
            if (member) c->pruvelSeqgroup = g;
        }
        for (size_t i = bList.size(); i-- > 0;) {
            TBlockData* c = bList[i];
            if (!grouped(c)) continue;
            bList.erase(bList.begin() + static_cast<std::ptrdiff_t>(i));
            bList2.push_back(c);
            c->pruvelSeqgroup = kNoGroup;
        }

        int32_t seq = -1;
        for (TBlockData* x : bList2) {
            if (grouped(x)) continue;
            ++seq;
            x->pruvelSeqgroup = g;
            x->pruvelSeq = seq;
            // The rest of the package under the same number, from this band first; the fill ends
            // when no block of the product is left.
            int32_t numbered = 1;
            const auto pull = [&](std::vector<TBlockData*>& from) {
                for (TBlockData* y : from) {
                    if (numbered >= x->pckqty) return;
                    if (grouped(y) || y->id != x->id) continue;
                    y->pruvelSeqgroup = g;
                    y->pruvelSeq = seq;
                    ++numbered;
                }
            };
            pull(bList2);
            pull(bList);
        }
        std::erase_if(bList2, grouped);
        std::erase_if(bList, grouped);
    }
}

}  // namespace trv
