// Pick-zone matching of container-selection rule 10: the boxes of a stage come from warehouse pick
// zones and each container should take whole zones. tZoneThing works out, once per run of an
// optimizer thread, a short list of zone-to-container matchings; the thread runs one search per
// matching and keeps the best. While a matching is run, its resources steer the choice of the next
// container.
//
// Every optimizer thread owns one tZoneThing. It works on the thread's own box data and container
// set (observed, not owned) and writes only the boxes' allocated zones and sequence and its own
// fields. Zones are the pick-zone codes 0..255 the box preprocessing keeps; per-zone figures cover
// all 256 codes and "no zone" is -1.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry_basics.hpp"
#include "packing/box_info.hpp"

namespace trv {
class IMyCodesite;
class TCData;
class TContainerInfo;
class TProgress;
class tBData;
class tGData;
struct TXMLOptInfo;
}  // namespace trv

namespace trv::cle {

// Volume compares of the matching. Volumes are in the job's unit (up to ~1e9 for cubic
// millimetres), so the margin is a small absolute one, apart from the engine's 1e-5 lengths.
namespace zonevol {
inline constexpr double kTol = 5e-9;
inline bool eq(double a, double b) noexcept { return (a > b ? a - b : b - a) <= kTol; }
inline bool ne(double a, double b) noexcept { return !eq(a, b); }
inline bool lt(double a, double b) noexcept { return a + kTol < b; }
inline bool gt(double a, double b) noexcept { return a - kTol > b; }
inline bool le(double a, double b) noexcept { return a <= b + kTol; }
inline bool ge(double a, double b) noexcept { return a + kTol >= b; }
}  // namespace zonevol

// Per-zone volumes, indexed by zone code.
using tPickZoneVolumeArray = std::array<double, kMaxPickZones>;
// The zone of every box type, indexed by box index; -1: none.
using tPickZoneArray = std::vector<int32_t>;

// One container of a matching and the zones it takes.
struct tResource {
    int32_t cntnrix = 0;     // container type index in the thread's container set
    TByteSet zones;          // zones this container takes, wholly or in part; emptied once used
    TByteSet priorityzones;  // zones it takes wholly
};
using tResourceArray = std::vector<tResource>;

// The matching prepared last; read by the container choice of rule 10, which empties the zones of
// a resource it has used.
struct tAvailableResources {
    int32_t count = 0;      // resources in use (== source.size())
    double score = 0;       // the matching's score; 9999999.0 for the largest-first matching
    tResourceArray source;  // the resources, in the matching's order
};

// One candidate matching.
class tPickZoneMatching {
public:
    int32_t enumindex = -1;      // container enumeration it was built from; -1: largest-first
    double matchingscore = 0;    // lower is better
    tPickZoneArray selectedZone; // by box index; -1 for box types without run quantity
    int32_t numMatchings = 0;    // resources in use (== matching.size())
    tResourceArray matching;
};

// Counters of the last MatchBoxZones, for measurements and the interrupt/limit guards.
struct tZoneMatchStats {
    int64_t evaluations = 0;   // allocations evaluated
    int64_t assignSteps = 0;   // whole-zone assignment steps taken
    int64_t steps = 0;         // steps of the whole matching, counted against its budget
    bool stepLimitReached = false;
    bool budgetReached = false;     // the whole matching ran out of steps; what was stored stays
    bool timeLimitReached = false;  // the run's time limit passed; what was stored stays
    bool interrupted = false;  // the progress record asked to quit; what was stored stays
};

class tZoneThing {
public:
    // At most this many container enumerations are stored.
    static constexpr int32_t kMaxEnumerations = 9;
    // Matchings kept in zoneMatchList; per enumeration on insertion.
    static constexpr int32_t kMaxMatchings = 10;
    static constexpr int32_t kMaxMatchingsPerEnumeration = 5;
    // Multi-zone box types whose zones are combined.
    static constexpr int32_t kTopListSize = 5;
    // Whole-zone assignment steps of one enumeration's search; far above what ordinary jobs need
    // (the search is exponential in the zones).
    static constexpr int64_t kMaxAssignSteps = 100'000;
    // Steps of one whole matching (assignment steps, evaluations, split steps): the combinations
    // multiply the searches, so a job with many zones would otherwise spend far longer matching
    // than its time limit allows. Counted, not timed, so that a result never depends on the clock.
    static constexpr int64_t kMaxMatchSteps = 2'000'000;
    // Resources of the largest-first matching: a volume cap tiny against the remaining volume
    // would ask for more containers than a run can load.
    static constexpr int32_t kMaxLargestFirstResources = 10'000;

    // Create: keeps the references; useCS switches the trace facade (no lines are written here).
    tZoneThing(tBData* bptr, TCData* cptr, tGData* gptr, TXMLOptInfo* opti, bool useCS);
    virtual ~tZoneThing();
    tZoneThing(const tZoneThing&) = delete;
    tZoneThing& operator=(const tZoneThing&) = delete;

    TCData* cdat = nullptr;       // the thread's container set; not owned
    tBData* bdat = nullptr;       // the thread's box data; not owned
    tGData* gdat = nullptr;       // the thread's tolerance data; not owned, kept
    std::shared_ptr<IMyCodesite> CS;  // trace facade
    TXMLOptInfo* optinfo = nullptr;   // the thread's run options; not owned
    std::vector<uint8_t> origzone;    // zone codes by zone index, ascending (refreshed by MatchBoxZones)
    std::vector<std::unique_ptr<tPickZoneMatching>> zoneMatchList;  // the candidate matchings; owned
    tAvailableResources resources;    // the matching prepared last
    double utilizationestimate = 0;   // expected fill ratio of a container; set before MatchBoxZones
    int32_t numCntnrEnumerations = 0; // enumerations stored (at most kMaxEnumerations)
    std::array<int32_t, kMaxEnumerations + 1> cntnrEnumerationCount{};         // containers of enumeration e
    std::array<std::vector<int32_t>, kMaxEnumerations + 1> cntnrEnumeration;   // container types of e, in order
    std::array<int32_t, kMaxEnumerations + 1> cntnrEnumerationNumMatchings{};  // list entries built from e

    // When set, an interrupt (quitting) or the run's time limit (optinfo) ends the matching with
    // what was stored; not owned.
    const TProgress* progress = nullptr;
    tZoneMatchStats stats;
    int64_t assignStepLimit = kMaxAssignSteps;  // steps of one whole-zone search
    int64_t matchStepBudget = kMaxMatchSteps;   // steps of the whole matching
    // Skips whole-zone branches none of whose assignments could be stored; off only to check
    // that the matchings kept are the same either way.
    bool pruneAssignments = true;

    void MatchBoxZones();
    // Loads matching m into the boxes and into resources; std::out_of_range for an m outside the list.
    void PrepareMatchingInfo(int32_t m);
    void CalcZoneMinMaxVolumes(tPickZoneVolumeArray& zonemustvol, tPickZoneVolumeArray& zonemayvol) const;
    bool ZoneExistsInList(uint8_t origz, int32_t& ix) const;
    void DeallocateBoxZone(tBoxInfo& binfo) const noexcept;
    bool BoxZoneAllocated(const tBoxInfo& binfo) const noexcept;
    // -1 when the container set is empty.
    int32_t LargestContainer() const noexcept;
    double UsableVolume(int32_t c) const noexcept;
    void EnumContainers();
    static bool BoxFits(const tBoxInfo& binfo, const TContainerInfo& cntnr) noexcept;
    void CalcZoneAllocatedVolumes(tPickZoneVolumeArray& zonevol) const;
    void CreateLargestFirstMatching();
    void NoSplitMatchingFound(int32_t selcntnrix);
    void RemoveLastMatching();
    void RemoveWorstMatching(int32_t enumIx);
    bool ZoneCntnrFitComplete(uint8_t z, int32_t c) const;
    double MaxZoneCntnrVolume(uint8_t z, int32_t c, double maxvol) const;
    bool SplitMatchingFound(int32_t selcntnrix, std::unique_ptr<tPickZoneMatching>& zm);
    // Stores m, built from enumeration e, by the whole-zone rule or (split) the split rule.
    void StoreMatching(std::unique_ptr<tPickZoneMatching> m, int32_t e, bool split);

private:
    // A container of the enumeration under assignment.
    struct tWorkResource {
        int32_t cntnrix = 0;
        double free = 0;
        int32_t zoneCount = 0;
        TByteSet zones;
        TByteSet priorityzones;
    };

    // Whole-zone assignment of the current enumeration (NoSplitMatchingFound).
    void Assign();
    // Stores the complete assignment under way by the whole-zone rule.
    void StoreNoSplit();
    // Whether a matching of this score would be kept by the storing rules.
    bool WouldStore(double score, int32_t e, bool split) const;
    // One container of a path of the enumeration search.
    void Step(int32_t d, int32_t a);
    void EvaluateAllocation();
    void CombineTopList(std::size_t k);
    void InitWorkState(int32_t e);
    double FreeVolumeScore() const noexcept;
    std::unique_ptr<tPickZoneMatching> NewMatching(int32_t e, double score) const;
    bool QuitRequested() const noexcept;
    // Counts one step of the whole matching; true when the matching must end (budget, interrupt,
    // or with readClock the time limit, which is otherwise read every 1024 steps).
    bool MatchStep(bool readClock);
    // Ends the matching with what was stored, and says why in the log.
    void StopMatching(bool& reason, const std::string& text);
    // Whether no assignment below the current one can be stored (or completed at all).
    bool BranchIsUseless() const;
    void RefreshStoreThreshold();
    bool FitsComplete(uint8_t z, int32_t c);
    void RefreshZoneCodes();

    // Zone working state of one enumeration's assignment.
    tPickZoneVolumeArray zv_{};
    // The order the assignment takes the zones in (largest first, equal volumes by code); the
    // zones already placed are the first depth_ of it.
    std::vector<uint8_t> zoneOrder_;
    int32_t depth_ = 0;
    // From position k of zoneOrder_ on: the volume of the zones every complete assignment must
    // place, and that volume plus 100 per such zone; requiredZones_ of them lead the order.
    std::vector<double> requiredFrom_;
    std::vector<double> penaltyFrom_;
    int32_t requiredZones_ = 0;
    double roundingMargin_ = 0;  // above any rounding of the sums at this job's volume scale
    std::size_t emptyResources_ = 0;  // containers of the enumeration without a zone yet
    double finalFreeScore_ = 0;       // least free-volume terms of a complete assignment's score
    bool listClosed_ = false;         // the list takes this enumeration's matchings only by insertion
    double worstKept_ = 0;            // then: the score to beat
    std::vector<bool> taken_;
    double total_ = 0;
    double score_ = 0;
    int32_t curEnum_ = -1;
    std::vector<tWorkResource> work_;
    int64_t stepsThisSearch_ = 0;
    bool stopSearch_ = false;   // interrupt: no further search in this matching
    bool limitHit_ = false;     // the whole-zone search under way reached its step limit
    bool limitLogged_ = false;
    // Cache of ZoneCntnrFitComplete per (zone, container type) for the allocation under evaluation;
    // 0 unknown, 1 fits, 2 does not.
    std::vector<uint8_t> fitCache_;

    // Enumeration search state.
    std::vector<double> usable_;      // usable volume per container type
    std::vector<int32_t> volOrder_;   // container types, largest usable volume first
    std::vector<int32_t> path_;
    double enumTotal_ = 0;
    double enumSum_ = 0;
    int32_t depthLimit_ = 255;

    // Top-list combination state.
    std::vector<int32_t> topList_;
    std::vector<int32_t> savedZones_;
};

}  // namespace trv::cle
