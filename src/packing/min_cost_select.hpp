// Choice of the next container type when the run asks for the cheapest set of containers: every
// available type is rated by what one container of it would take of the remaining boxes and by its
// cost, a branch and bound finds the cheapest multiset of types that takes everything, and the
// answer is the type of that multiset that takes the largest share of what the caller allows now.
//
// One object per choice, on one engine thread; shares are kept in single precision.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/big_set.hpp"

namespace trv {

class TCData;
class tBData;

// SelectContainer's answer when no container type is available at all.
inline constexpr int32_t kNoContainerAvailable = 1025;

// One container type as the selection rates it.
struct tCont {
    int32_t available = 0;
    int32_t sequence = 0;
    double volume = 0;
    float contribution = 0;
    float correction = 0;
    float specialContribution = 0;
    float weightContribution = 0;
    double cost = 0;
    double costPerContribution = 0;
    double weightCap = 0;
};

// The fourth container of a cost-mode combination and more of its type after it, until the shares
// of volume, special volume and weight (each summed in single precision) all reach 1 while the cost
// stays below the best, and at least minCount containers. count is 4 on entry; the shares and the
// cost are those with four containers. False when it never completes: a share still short has
// stopped growing (once count has reached minCount). The steps are the shares and the cost one more
// container adds; the special step is 0 for a type the caller does not allow now.
bool FillWithType(float vol, float special, float weight, double& cost, float volStep, float specialStep,
                  float weightStep, double costStep, double bestCost, int32_t minCount, int32_t& count) noexcept;
// The same, container by container.
bool FillWithTypeOneByOne(float vol, float special, float weight, double& cost, float volStep, float specialStep,
                          float weightStep, double costStep, double bestCost, int32_t minCount, int32_t& count) noexcept;

class tMinCostSelect {
public:
    // None of the three is owned; all must outlive the object.
    tMinCostSelect(TCData& containers, tBData& boxes, const TBigSet& candidates);

    TCData* containers;
    tBData* boxes;
    const TBigSet* candidates;
    int32_t minCount = 0;

    // The index of the chosen type. found tells that a combination taking everything was found
    // (without one the answer is 0, which is also a valid index: test found, not the number);
    // with a single available type that type is the answer and found is true; with none the
    // answer is kNoContainerAvailable. lastContainer: one container of the answer is expected to
    // take all that remains. Sets the container set's currentTypes to the best combination.
    int32_t SelectContainer(bool& lastContainer, bool& found);

    // The ratings of the last SelectContainer call, by type index, and the search order.
    const std::vector<tCont>& Conts() const noexcept { return conts_; }
    const std::vector<int32_t>& Order() const noexcept { return order_; }

private:
    static constexpr int32_t kMaxEntries = 5;

    void RateTypes(double remainingWeight);
    void SortOrder();
    void RunSearch(bool withCandidates);
    void SearchCombination(int32_t d, int32_t c);
    void Record(int32_t count, double cost, bool atFourth);
    bool IsCandidate(int32_t t) const { return candidates->Contains(t); }
    bool Tracing() const noexcept;
    void Trace(const std::string& text) const;

    std::vector<tCont> conts_;
    std::vector<int32_t> order_;
    std::array<int32_t, kMaxEntries> current_{};
    std::array<int32_t, kMaxEntries> best_{};
    float volSum_ = 0;
    float specialSum_ = 0;
    float weightSum_ = 0;
    double costSum_ = 0;
    double bestCost_ = 8.98846567431158e307;
    int32_t bestCount_ = 99999;
    double bestRate_ = 9999999.0;
    int32_t totalAvailable_ = 0;
    int32_t m_ = 0;
    bool costMode_ = false;
    bool found_ = false;
};

}  // namespace trv
