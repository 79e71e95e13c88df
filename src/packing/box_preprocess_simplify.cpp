// Box preprocessing: fixed boxes tied to their box types, compaction of the combination codes, and
// switching off what the job makes pointless (an automatic reach, weights that never bind, stack
// codes that never forbid anything).
#include <algorithm>
#include <vector>

#include "foundation/geometry_basics.hpp"
#include "foundation/stop_poll.hpp"
#include "packing/box_preprocess.hpp"
#include "packing/box_preprocess_internal.hpp"

namespace trv::boxprep {

using namespace detail;

void ResolveFixedBoxes(tBData& bd) {
    for (auto& fp : bd.fixedBoxes) {
        tFixedboxInfo& f = *fp;
        f.box = nullptr;
        for (auto& bp : bd.boxes) {
            // The job preparation points a fixed box at its line's position, which is the box
            // type's autoId; sourceAutoId is 0 for every line, so only the first line's box would
            // ever be found.
            if (bp->autoId == f.origBoxIndex) {
                f.box = bp.get();
                bp->hasFixedBox = true;
                break;
            }
        }
        if (f.box == nullptr) f.origBoxIndex = -1;
    }
    for (std::size_t i = bd.fixedBoxes.size(); i-- > 0;) {
        if (bd.fixedBoxes[i]->origBoxIndex == -1)
            bd.fixedBoxes.erase(bd.fixedBoxes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Lowest first: a box fixed on another is placed once the one under it stands, which is what
    // it rests on.
    std::stable_sort(bd.fixedBoxes.begin(), bd.fixedBoxes.end(),
                     [](const auto& a, const auto& b) { return a->crd.hcoord < b->crd.hcoord; });
}

namespace {

// Codes 1 .. n that have a set; the sets exist only once the engine interface created them.
int32_t SetCount(const tBData& bd) {
    return std::min<int32_t>(bd.numCombiCodes, static_cast<int32_t>(bd.combiSets.size()));
}

TBigSet& SetOf(tBData& bd, int32_t code) { return bd.combiSets[static_cast<std::size_t>(code - 1)]; }

// Members c + 1 .. upTo of the set, ascending.
std::vector<int32_t> MembersAbove(const TBigSet& s, int32_t c, int32_t upTo) {
    std::vector<int32_t> out;
    for (int32_t e : s.GetElements()) {
        if (e > c && e <= upTo) out.push_back(e);
    }
    return out;
}

}  // namespace

void RemoveCombiCode(tBData& bd, tPreprocessState& st, int32_t c) {
    const int32_t n = SetCount(bd);
    // Each set moves its members c + 1 .. n down by one, lowest first; sets do not affect each
    // other, so this is done set by set. Once cut to the codes in use the sets hold no other
    // codes, and only those need to be looked at.
    const std::vector<int32_t> inUseAbove =
        st.codesInUse ? MembersAbove(*st.codesInUse, c, n) : std::vector<int32_t>{};
    for (int32_t i = 1; i <= n; ++i) {
        TBigSet& s = SetOf(bd, i);
        if (s.IsEmpty()) continue;
        for (int32_t e : st.codesInUse ? inUseAbove : MembersAbove(s, c, n)) {
            if (!s.Contains(e)) continue;
            s.Remove(e);
            s.Add(e - 1);
        }
    }
    // The sets of the codes above c move down by one; the last keeps its old contents.
    if (c >= 1 && c < n) {
        const auto first = bd.combiSets.begin() + (c - 1);
        const auto end = bd.combiSets.begin() + n;
        std::move(first + 1, end, first);
        *(end - 1) = *(end - 2);
    }
    if (st.codesInUse) {
        for (int32_t e : MembersAbove(*st.codesInUse, c, st.codesInUse->Size())) {
            st.codesInUse->Remove(e);
            st.codesInUse->Add(e - 1);
        }
    }
    bd.numCombiCodes -= 1;
    for (auto& bp : bd.boxes) {
        if (bp->combiCode > c) bp->combiCode -= 1;
    }
}

void CompactCombiCodes(tBData& bd, tPreprocessState& st) {
    if (!bd.combineSameCodeOnly && bd.severalCombiCodes && st.codesInUse) {
        TBigSet& inUse = *st.codesInUse;
        for (int32_t i = 1; i <= SetCount(bd); ++i) SetOf(bd, i) = SetOf(bd, i).Intersection(inUse);
        for (int32_t c = SetCount(bd); c >= 1; --c) {
            if (!inUse.Contains(c)) RemoveCombiCode(bd, st, c);
        }
        // A code that may combine with every code in use is as good as no code.
        for (int32_t c = SetCount(bd); c >= 1; --c) {
            if (!SetOf(bd, c).Equals(inUse)) continue;
            for (int32_t i = 1; i <= SetCount(bd); ++i) SetOf(bd, i).Remove(c);
            inUse.Remove(c);
            for (auto& bp : bd.boxes) {
                if (bp->combiCode == c) bp->combiCode = 0;
            }
            RemoveCombiCode(bd, st, c);
        }
        // Codes with identical rules are one code.
        if (SetCount(bd) > 1) {
            for (int32_t c = SetCount(bd); c >= 2; --c) {
                int32_t j = c - 1;
                while (j >= 1 && !SetOf(bd, j).Equals(SetOf(bd, c))) --j;
                if (j < 1) continue;
                for (int32_t i = 1; i <= SetCount(bd); ++i) {
                    TBigSet& s = SetOf(bd, i);
                    if (s.Contains(c)) {
                        s.Remove(c);
                        s.Add(j);
                    }
                }
                for (auto& bp : bd.boxes) {
                    if (bp->combiCode == c) bp->combiCode = j;
                }
                RemoveCombiCode(bd, st, c);
            }
        }
    }
    st.codesInUse.reset();
}

void SetReachDefault(tBData& bd, TCData& cd) {
    for (TContainerInfo& k : cd.containers) {
        if (TolEqual(k.settings.maxreach, 9999998)) k.settings.maxreach = bd.maxLength;
    }
}

void SimplifyWeights(tBData& bd, TCData& cd) {
    const bool nests =
        std::any_of(bd.boxes.begin(), bd.boxes.end(), [](const auto& b) { return b->hasStackHeight; });
    const bool plain = !bd.heavyStackRisk && !cd.hasAxleLimits && !cd.hasCOGLimits && !nests &&
                       !Has(bd, ftrQuorel) && !Has(bd, ftrTrasku);
    if (!plain && !Has(bd, ftrCorrith2)) return;

    bool anyConfig = false;
    double v = 0;
    double W = 0;
    double wMax = 0;
    for (const auto& bp : bd.boxes) {
        double b = 0;
        for (const auto& cp : bp->configs) {
            const tConfigInfo& c = *cp;
            if (c.units == 0) continue;  // holds nothing, says nothing per unit
            const double perUnitVolume = c.volume / c.units;
            v = anyConfig ? std::min(v, perUnitVolume) : perUnitVolume;
            anyConfig = true;
            b = std::max(b, c.weight / c.units);
        }
        W += bp->remaining * b;
        wMax = std::max(wMax, b);
    }

    bool bindsSomewhere = false;
    for (TContainerInfo& k : cd.containers) {
        bool binds = k.minWeightToLoad != 0;
        if (!binds && W >= k.weightCapacity) {
            // A container filled with the smallest units at the largest unit weight. Without any
            // weight nothing binds; units without volume could fill it without end.
            if (wMax > 0) binds = !anyConfig || v <= 0 || k.usableVolume / v * wMax > k.weightCapacity;
        }
        if (binds) {
            bindsSomewhere = true;
        } else {
            k.weightCapacity = std::max(k.weightCapacity, 4999999.5);
            k.savedWeightCapacity = k.weightCapacity;
        }
    }
    if (bindsSomewhere) return;
    // Weights only count units from now on.
    for (auto& bp : bd.boxes) {
        bp->weight = 1.0;
        for (auto& cp : bp->configs) cp->weight = cp->units;
    }
}

void SimplifyStackCodes(tBData& bd, TStopPoll* stop) {
    // One code for all would let a same-code-only container stack any unit on any other.
    if (!bd.stackCodesUsed || bd.someStackSameCodeOnly) return;
    for (const auto& ap : bd.boxes) {
        // Every pair of box types: a stop leaves the codes as they are.
        if (stop != nullptr && stop->Stopped()) return;
        for (const auto& a : ap->configs) {
            for (const auto& bp : bd.boxes) {
                for (const auto& b : bp->configs) {
                    if (!bd.CanStackOn(a->stackCode, b->stackCode, 1, 1)) return;
                }
            }
        }
    }
    bd.stackCodesUsed = false;
    for (auto& bp : bd.boxes) {
        for (auto& cp : bp->configs) cp->stackCode = 1;
    }
}

}  // namespace trv::boxprep
