// Steps of the loaded-container loop that both engines take alike: a container type taken out of
// the run, a box type that no container takes dropped with its group, the pick of the candidate
// types for the next loaded container, and a type shut after an empty try opened again when the
// rendezvous brought a load. Each engine keeps its own steps around them (what counts as a
// candidate before the pick, the hard minimum fill, the finishing).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/big_set.hpp"

namespace trv {

class TCData;
class tBData;
class tBoxInfo;

inline bool RuleIn(uint8_t rule, std::initializer_list<uint8_t> rules) {
    return std::find(rules.begin(), rules.end(), rule) != rules.end();
}

// The type leaves the run's choice: marked in excluded, no availability, out of the job's allowed
// types and, with alsoBoxes, out of every box type's allowed containers.
void ExcludeContainerType(TCData& cd, tBData& bd, std::vector<uint8_t>& excluded, int32_t i, bool alsoBoxes);

// The types marked in excluded leave the candidate set.
void RemoveExcludedTypes(TBigSet& cand, const std::vector<uint8_t>& excluded);

// The box type's remaining units leave the run's totals.
void DropRemainingUnits(tBData& bd, tBoxInfo& b, int32_t& nonOptionalRemaining);

// A box type without any allowed container leaves the run; its whole group leaves with it unless
// an open group may be split over containers.
void DropUnplaceable(tBData& bd, tBoxInfo& b, bool groupSplitAllowed, int32_t& nonOptionalRemaining);

// The candidate types of the next loaded container: the allowed types of the most restricted box
// type, where a box type whose count per container binds (more units left than one container may
// take) comes first: the first binding one, then only smaller sets of binding ones.
class tCandidatePick {
public:
    // cand is cleared and receives the pick.
    explicit tCandidatePick(TBigSet& cand) : cand_(cand) { cand_.Clear(); }
    // One box type's types still open to it; an empty set is passed over.
    void Offer(const tBData& bd, const tBoxInfo& b, TBigSet&& types);

private:
    TBigSet& cand_;
    bool priority_ = false;
    int32_t bestCount_ = 1025;  // above any type count
};

// After a rendezvous brought a loaded container: a type shut in this iteration because it stayed
// empty (ix, in cd.extraTypes while retry is set) is open again, with its availability, and the
// retry is off.
void ReopenRetriedType(TCData& cd, TBigSet& cand, int32_t ix, bool& retry);

}  // namespace trv
