#include "packing/min_cost_select.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/capacity_estimates.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_creation.hpp"
#include "packing/repeated_sum.hpp"

namespace trv {

namespace {

// A type that adds no more than this to the volume share is never searched.
bool Contributes(float contribution) noexcept { return static_cast<double>(contribution) > 1e-7; }

// numerator / x, x being how many containers the remaining boxes fill. Nothing to fill (x <= 0:
// nothing remains, or no container is available) leaves the numerator, the most one container
// of the kind is counted to take.
double ShareOf(double numerator, double x) noexcept { return x > 0 ? numerator / x : numerator; }

std::string Num(double v, int decimals) { return FormatFixed(v, decimals); }

// Additions of step after which a share starting at from has reached 1, or, when it never does,
// after which it has stopped growing (the share's term in the loop's progress test ends there).
// reached is -1 when it never reaches 1.
void ShareEnds(float from, float step, int64_t& reached, int64_t& growthEnds) noexcept {
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max() / 4;
    int64_t stuck = -1;
    reached = AdditionsToReach(from, step, 1.0f, kNever, &stuck);
    growthEnds = reached >= 0 ? reached : stuck;
}

}  // namespace

bool FillWithTypeOneByOne(float vol, float special, float weight, double& cost, float volStep, float specialStep,
                          float weightStep, double costStep, double bestCost, int32_t minCount, int32_t& count) noexcept {
    while (((vol < 1 || special < 1 || weight < 1) && cost < bestCost) || count < minCount) {
        const float nv = vol + volStep;
        const float ns = special + specialStep;
        const float nw = weight + weightStep;
        // A share that stopped growing below 1 can never complete the combination; adding cost until
        // it passes the best would not end where a container adds no cost.
        const bool progress = (vol < 1 && nv > vol) || (special < 1 && ns > special) || (weight < 1 && nw > weight);
        if (!progress && count >= minCount) return false;
        vol = nv;
        special = ns;
        weight = nw;
        cost += costStep;
        ++count;
    }
    return true;
}

// Where the loop above ends, from where each of its tests changes: every share and the cost move
// one way only, so each test holds up to some count and never again (or from some count on).
bool FillWithType(float vol, float special, float weight, double& cost, float volStep, float specialStep,
                  float weightStep, double costStep, double bestCost, int32_t minCount, int32_t& count) noexcept {
    // Steps that shrink a share or the cost (or are no number) would not move one way.
    if (!(volStep >= 0) || !(specialStep >= 0) || !(weightStep >= 0) || !(costStep >= 0) || std::isnan(vol) ||
        std::isnan(special) || std::isnan(weight) || std::isnan(cost) || std::isnan(bestCost)) {
        return FillWithTypeOneByOne(vol, special, weight, cost, volStep, specialStep, weightStep, costStep, bestCost,
                                    minCount, count);
    }
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max() / 4;
    int64_t reached[3];
    int64_t growth[3];
    ShareEnds(vol, volStep, reached[0], growth[0]);
    ShareEnds(special, specialStep, reached[1], growth[1]);
    ShareEnds(weight, weightStep, reached[2], growth[2]);
    // Some share is short below `shortUntil` more containers; some short share still grows below
    // `progressUntil`.
    int64_t shortUntil = 0;
    int64_t progressUntil = 0;
    for (int k = 0; k < 3; ++k) {
        shortUntil = std::max(shortUntil, reached[k] >= 0 ? reached[k] : kNever);
        progressUntil = std::max(progressUntil, growth[k]);
    }
    const int64_t c = AdditionsToReach(cost, costStep, bestCost, kNever);
    const int64_t costOkUntil = c >= 0 ? c : kNever;
    const int64_t toMinCount = std::max<int64_t>(int64_t{minCount} - count, 0);
    // The loop runs while k < ends, and gives up at the first k that has neither progress nor the
    // minimum count to reach.
    const int64_t ends = std::max(std::min(shortUntil, costOkUntil), toMinCount);
    const int64_t givesUp = std::max(progressUntil, toMinCount);
    if (givesUp < ends) return false;
    cost = RepeatedSum(cost, costStep, ends);
    count = static_cast<int32_t>(std::min<int64_t>(count + ends, std::numeric_limits<int32_t>::max()));
    return true;
}

tMinCostSelect::tMinCostSelect(TCData& cs, tBData& bd, const TBigSet& cand)
    : containers(&cs), boxes(&bd), candidates(&cand), minCount(MinContainersNeeded(bd)) {}

bool tMinCostSelect::Tracing() const noexcept { return containers->trace != nullptr; }

void tMinCostSelect::Trace(const std::string& text) const { containers->Trace(text); }

void tMinCostSelect::RateTypes(double remainingWeight) {
    const std::vector<TContainerInfo>& cs = containers->containers;
    const std::size_t n = cs.size();
    const double w = remainingWeight;
    conts_.assign(n, tCont{});
    order_.resize(n);

    // Survey of what is available.
    double maxMeasure = 0;
    bool weightShort = false;
    for (const TContainerInfo& c : cs) {
        if (c.availableCount <= 0) continue;
        maxMeasure = std::max(maxMeasure, costMode_ ? c.cost : c.usableVolume);
        if (c.weightCapacity < w) weightShort = true;
    }

    // Costs: the given ones, or the type's sequence with its size as the tie-break, made cheaper by
    // the weight it can carry when some type cannot carry everything.
    float minRate = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < n; ++i) {
        const TContainerInfo& c = cs[i];
        if (c.availableCount <= 0) continue;
        tCont& t = conts_[i];
        t.weightCap = std::min(c.weightCapacity, 2 * w);
        if (costMode_) {
            t.cost = c.cost;
        } else {
            // No usable volume or cost anywhere: the size adds nothing.
            t.cost = c.sequence * 100 + SafeDiv(10 * c.usableVolume, maxMeasure, 0);
            // A type that carries no weight has no rate per weight.
            if (t.weightCap > 0) minRate = std::min(minRate, static_cast<float>(0.01 * t.cost / t.weightCap));
        }
    }
    if (!costMode_ && weightShort && minRate != std::numeric_limits<float>::max()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (cs[i].availableCount > 0) conts_[i].cost -= minRate * conts_[i].weightCap;
        }
    }

    ComputeMaxPerContainer(*boxes, *containers);
    // Double: a type capped at its share must stay inside the correction band of that share.
    double fraction = 1.0;
    if (boxes->options != nullptr && RunHasFeature(*boxes->options, ftrCartonThreads)) {
        switch (boxes->options->ThreadVariant()) {
            case 3: fraction = 0.55; break;
            case 2: fraction = 0.7; break;
            case 1: fraction = 0.85; break;
            default: break;
        }
    }
    const bool nupri = boxes->options != nullptr && RunHasFeature(*boxes->options, ftrNupri1);
    const double m = m_;

    for (std::size_t i = 0; i < n; ++i) {
        order_[i] = static_cast<int32_t>(i);
        const TContainerInfo& c = cs[i];
        tCont& t = conts_[i];
        if (c.availableCount <= 0) {
            t.contribution = 0;
            t.correction = 1.0f;
            t.specialContribution = 0;
            t.weightContribution = 0;
            t.costPerContribution = 99999.99;
            continue;
        }
        t.available = c.availableCount;
        t.sequence = c.sequence;
        t.volume = c.VolumeCapacity();
        double a = 0;
        double b = 0;
        double total = 0;
        double specialTotal = 0;
        EstimateContainerVolumes(*boxes, c, static_cast<int32_t>(i), a, b, total, specialTotal, false);
        a = std::min(a, fraction * t.volume);
        b = std::min(b, t.volume);
        if (Tracing()) {
            Trace("=== container - " + std::to_string(i) + " - " + SpaceExtentsText(c, ""));
            Trace("---- vol for this cntnr " + std::to_string(i) + " : " + Num(a, 2));
            Trace("---- total volume : " + Num(total, 2));
            Trace("---- special vol for this cntnr " + std::to_string(i) + " : " + Num(b, 2));
            Trace("---- special total volume : " + Num(specialTotal, 2));
            Trace("---- vol cntnr : " + Num(t.volume, 2));
            Trace("---- vol cost : " + Num(t.cost, 2));
        }

        t.correction = 1.0f;
        if (a <= 0) {
            if (Tracing()) Trace("no volume");
            t.contribution = t.specialContribution = -0.0001f;
        } else if (!boxes->fromConfigsUsed && boxes->currentBox != nullptr) {
            // The one box type left: the share of it that one container takes; when none of it
            // remains, all of it.
            const tBoxInfo& cur = *boxes->currentBox;
            const double left = cur.remaining * cur.unitVolume;
            t.contribution = t.specialContribution =
                static_cast<float>(std::max(left > 0 ? a / left : 1.0, ShareOf(1.0, m)));
        } else if (!c.isPallet) {
            t.contribution = static_cast<float>(ShareOf(1.0, std::min(total / a, m)));
            if (nupri) {
                if (a > 0.85 * t.volume) {
                    t.correction = 0.8f;
                } else if (a > 0.7 * t.volume) {
                    t.correction = 0.85f;
                }
            }
            // No special volume in this type while some remains: the type's share of it is the
            // least any type gets.
            t.specialContribution =
                specialTotal == 0 ? 1.0f : static_cast<float>(ShareOf(1.0, b > 0 ? std::min(specialTotal / b, m) : m));
        } else {
            t.contribution = static_cast<float>(ShareOf(0.8, t.volume > 0 ? std::min(total / t.volume, m) : m));
            t.specialContribution = specialTotal == 0 ? 1.0f
                                                      : static_cast<float>(ShareOf(
                                                            0.8, t.volume > 0 ? std::min(specialTotal / t.volume, m) : m));
        }
        // Nothing with weight remains: weight never limits.
        t.weightContribution = w > 0 ? static_cast<float>(std::min(t.weightCap / w, m)) : 1.0f;
        t.costPerContribution = t.contribution <= 0 ? 9999999.0 : t.cost / t.contribution;
        bestRate_ = std::min(bestRate_, t.costPerContribution);
        if (Tracing()) {
            Trace("---- contr cntnr : " + Num(t.contribution, 6));
            Trace("---- correction : " + Num(t.correction, 6) + " - contribution : " + Num(t.contribution, 6));
            Trace("---- contr/cost : " + Num(SafeDiv(t.contribution, t.cost, 0), 6));
            Trace("---- cost/contrib : " + Num(t.costPerContribution, 6));
            Trace("---- special contr cntnr : " + Num(t.specialContribution, 6));
            Trace("---- weight contr cntnr : " + Num(t.weightContribution, 6));
        }
    }
}

// Neighbour swaps from the back: a lower sequence keeps its place unless it is more than 10 %
// dearer per contribution. The bands are not transitive, so the front advances past the lowest
// swap of each pass, which always ends the sorting.
void tMinCostSelect::SortOrder() {
    const auto swapNeeded = [this](const tCont& a, const tCont& b) {
        if (a.sequence == b.sequence) {
            return a.costPerContribution > b.costPerContribution ||
                   (a.costPerContribution == b.costPerContribution && a.volume > b.volume);
        }
        if (a.sequence > b.sequence) return a.costPerContribution > 0.9 * b.costPerContribution;
        return a.costPerContribution > 1.1 * b.costPerContribution;
    };
    std::ptrdiff_t front = 0;
    const auto n = static_cast<std::ptrdiff_t>(order_.size());
    while (front < n - 1) {
        std::ptrdiff_t lowest = -1;
        for (std::ptrdiff_t k = n - 2; k >= front; --k) {
            auto& a = order_[static_cast<std::size_t>(k)];
            auto& b = order_[static_cast<std::size_t>(k + 1)];
            if (swapNeeded(conts_[static_cast<std::size_t>(a)], conts_[static_cast<std::size_t>(b)])) {
                std::swap(a, b);
                lowest = k;
            }
        }
        if (lowest < 0) break;
        front = lowest + 1;
    }
}

void tMinCostSelect::RunSearch(bool withCandidates) {
    for (int32_t t : order_) {
        const tCont& ct = conts_[static_cast<std::size_t>(t)];
        if (ct.available <= 0 || !Contributes(ct.contribution)) continue;
        if (withCandidates && !IsCandidate(t)) continue;
        if (!costMode_ && !(ct.contribution * static_cast<float>(bestCount_) >= 1.0f)) continue;
        SearchCombination(1, t);
    }
}

void tMinCostSelect::Record(int32_t count, double cost, bool atFourth) {
    found_ = true;
    bestCount_ = count;
    const int32_t k = std::min(count - 1, kMaxEntries - 1);
    for (int32_t i = 0; i <= k; ++i) {
        best_[static_cast<std::size_t>(i)] = current_[static_cast<std::size_t>(i)];
        if (Tracing()) Trace("sel " + std::to_string(i) + " " + std::to_string(best_[static_cast<std::size_t>(i)]));
    }
    bestCost_ = cost;
    if (Tracing()) {
        if (atFourth) {
            Trace("== cost " + Num(cost, 2));
        } else {
            Trace("sel " + std::to_string(count) + " " + std::to_string(current_[static_cast<std::size_t>(count - 1)]) +
                  " - cost " + Num(cost, 2));
        }
    }
}

void tMinCostSelect::SearchCombination(int32_t d, int32_t c) {
    tCont& ct = conts_[static_cast<std::size_t>(c)];
    const bool cand = IsCandidate(c);
    current_[static_cast<std::size_t>(d - 1)] = c;

    float vol = volSum_ + ct.correction * ct.contribution;
    float special = cand ? specialSum_ + ct.specialContribution : specialSum_;
    float weight = weightSum_ + ct.weightContribution;
    double cost = costSum_ + ct.cost;

    if ((1.0 - static_cast<double>(vol)) * bestRate_ + cost > bestCost_) return;

    if (d >= minCount && ((vol >= 1 && special >= 1 && weight >= 1) || totalAvailable_ == 1)) {
        if ((!costMode_ && bestCount_ > d) || cost < bestCost_) Record(d, cost, false);
        return;
    }

    if (d == 4) {
        current_[3] = c;
        current_[4] = c;
        if (special < 1 && !cand) return;
        if (!costMode_) {
            if (cost < bestCost_) Record(4, cost, true);
            return;
        }
        // More containers of this type until everything is taken, as many as the count the
        // remaining units need at least; worked out at once, since that count can be a quantity.
        int32_t count = 4;
        if (!FillWithType(vol, special, weight, cost, ct.correction * ct.contribution,
                          cand ? ct.specialContribution : 0.0f, ct.weightContribution, ct.cost, bestCost_, minCount,
                          count)) {
            return;
        }
        if (cost < bestCost_) Record(count, cost, true);
        return;
    }

    if (!costMode_) {
        if (bestCount_ <= d) return;
        if (volSum_ + ct.correction * ct.contribution * static_cast<float>(bestCount_ - d + 1) < 1) return;
    }
    volSum_ = vol;
    specialSum_ = special;
    weightSum_ = weight;
    costSum_ = cost;
    --totalAvailable_;
    --ct.available;

    // Children without permutations: never a larger contribution after a smaller one, and types of
    // the same or a lower sequence first.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t t : order_) {
            const tCont& child = conts_[static_cast<std::size_t>(t)];
            const bool lowerSeq = child.sequence <= ct.sequence;
            if (lowerSeq != (pass == 0)) continue;
            if (child.available <= 0 || !Contributes(child.contribution)) continue;
            const bool ordered = child.contribution < ct.contribution || (child.contribution == ct.contribution && t >= c);
            if (ordered || (d == 1 && !IsCandidate(t))) SearchCombination(d + 1, t);
        }
    }

    volSum_ -= ct.correction * ct.contribution;
    if (cand) specialSum_ -= ct.specialContribution;
    weightSum_ -= ct.weightContribution;
    costSum_ -= ct.cost;
    ++ct.available;
    ++totalAvailable_;
}

int32_t tMinCostSelect::SelectContainer(bool& lastContainer, bool& found) {
    lastContainer = false;
    found = false;
    found_ = false;
    costMode_ = containers->costsInUse;
    const std::vector<TContainerInfo>& cs = containers->containers;

    int32_t available = 0;
    int32_t last = kNoContainerAvailable;
    int64_t availableSum = 0;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (cs[i].availableCount <= 0) continue;
        ++available;
        last = static_cast<int32_t>(i);
        availableSum += cs[i].availableCount;
    }
    if (available <= 1) {
        found = available == 1;
        return last;
    }

    const double w = TotalRemainingWeight(*boxes);
    m_ = static_cast<int32_t>(std::min<int64_t>(TotalRemainingUnits(*boxes), availableSum));
    bestCost_ = 8.98846567431158e307;
    bestCount_ = 99999;
    bestRate_ = 9999999.0;
    RateTypes(w);
    SortOrder();

    volSum_ = specialSum_ = weightSum_ = 0;
    costSum_ = 0;
    totalAvailable_ = static_cast<int32_t>(std::min<int64_t>(availableSum, std::numeric_limits<int32_t>::max()));
    RunSearch(true);
    if (!found_) {
        // No first container the caller allows completes: take any, and let the special volume be.
        specialSum_ = 1.1f;
        RunSearch(false);
    }
    if (!found_) return 0;
    found = true;

    const int32_t k = std::min(bestCount_ - 1, kMaxEntries - 1);
    const int32_t first = best_[0];
    const TContainerInfo& firstType = cs[static_cast<std::size_t>(first)];
    lastContainer = bestCount_ == 1 && !boxes->perContainerLimits && w <= firstType.weightCapacity &&
                    TotalRemainingValue(*boxes) <= 1 && firstType.WithinValueMax(TotalRemainingCost(*boxes));

    int32_t answer = -1;
    for (int32_t i = 0; i <= k; ++i) {
        const int32_t t = best_[static_cast<std::size_t>(i)];
        if (!IsCandidate(t)) continue;
        if (answer < 0 || conts_[static_cast<std::size_t>(t)].contribution > conts_[static_cast<std::size_t>(answer)].contribution) {
            answer = t;
        }
    }
    if (answer < 0) {
        // None allowed now: the type the combination holds most often.
        int32_t bestOccurrences = 0;
        for (std::size_t t = 0; t < cs.size(); ++t) {
            int32_t occurrences = 0;
            for (int32_t i = 0; i <= k; ++i) {
                if (best_[static_cast<std::size_t>(i)] == static_cast<int32_t>(t)) ++occurrences;
            }
            if (occurrences == 0) continue;
            if (occurrences > bestOccurrences ||
                (occurrences == bestOccurrences && conts_[t].contribution > conts_[static_cast<std::size_t>(answer)].contribution)) {
                bestOccurrences = occurrences;
                answer = static_cast<int32_t>(t);
            }
        }
    }

    containers->currentTypes.Clear();
    for (int32_t i = 0; i <= k; ++i) containers->currentTypes.Add(best_[static_cast<std::size_t>(i)]);
    return answer;
}

}  // namespace trv
