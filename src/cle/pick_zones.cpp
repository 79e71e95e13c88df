/*
 * Searches for ways to share the pick zones of the remaining boxes out over combinations of
 * containers, and keeps the best as a scored list in which lower is better. MatchBoxZones drives
 * it: it enumerates container combinations that cover the volume, puts a simple largest-container
 * matching at the head of the list, then tries zone choices for the largest box types that have
 * several zones. For each choice every combination gets a backtracking search that keeps zones
 * whole and a greedy pass that may split them. The trial allocation lives in the boxes' own
 * pickZone, which the volume sums and fit tests read, so it must be set before a search starts.
 * PrepareMatchingInfo afterwards writes one chosen matching back to the boxes and resources.
 */
#include "cle/pick_zones.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "foundation/helpers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

using namespace zonevol;

namespace {

// Handed out as the score of list entry 0, whose stored score of 0 was never computed and would
// otherwise look like the best.
constexpr double kNoScore = 9999999.0;

// Counts roundQuantity, whereas the must, may and allocated zone volumes below count remaining, so
// the two kinds of sum can differ for the same boxes.
double RunVolume(const tBoxInfo& b) noexcept { return b.roundQuantity * b.UnitVolume(); }

// Guards array indexing: an unallocated box carries pickZone -1.
bool ZoneCode(int32_t z) noexcept { return z >= 0 && z < kMaxPickZones; }

}  // namespace

tZoneThing::tZoneThing(tBData* bptr, TCData* cptr, tGData* gptr, TXMLOptInfo* opti, bool useCS)
    : cdat(cptr), bdat(bptr), gdat(gptr), CS(GetMyCodesite()), optinfo(opti) {
    if (CS) CS->SetOnOff(useCS);
}

tZoneThing::~tZoneThing() = default;

// ---- small queries -------------------------------------------------------------------------------

void tZoneThing::RefreshZoneCodes() {
    origzone.clear();
    for (int z = 0; z < kMaxPickZones; ++z)
        if (bdat->pickZones.Contains(z)) origzone.push_back(static_cast<uint8_t>(z));
}

bool tZoneThing::ZoneExistsInList(uint8_t origz, int32_t& ix) const {
    for (std::size_t i = 0; i < origzone.size(); ++i) {
        if (origzone[i] == origz) {
            ix = static_cast<int32_t>(i);
            return true;
        }
    }
    ix = -1;
    return false;
}

void tZoneThing::DeallocateBoxZone(tBoxInfo& binfo) const noexcept { binfo.pickZone = -1; }

bool tZoneThing::BoxZoneAllocated(const tBoxInfo& binfo) const noexcept { return binfo.pickZone >= 0; }

// Returns -1 when there are no containers. Among equal capped volumes the first one wins, because
// a later one must be clearly larger.
int32_t tZoneThing::LargestContainer() const noexcept {
    int32_t best = -1;
    const auto& cs = cdat->containers;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (best < 0 || gt(cs[i].cappedVolume, cs[static_cast<std::size_t>(best)].cappedVolume))
            best = static_cast<int32_t>(i);
    }
    return best;
}

// The estimate of what can really be filled, limited from two sides. With an estimate of 0.8, a
// usable volume of 100 and a capped volume of 80 the result is min(80, 0.95 * 80) = 76. An index
// out of range or a type with availability 0 gives 0.
double tZoneThing::UsableVolume(int32_t c) const noexcept {
    if (c < 0 || static_cast<std::size_t>(c) >= cdat->containers.size()) return 0;
    const TContainerInfo& ci = cdat->containers[static_cast<std::size_t>(c)];
    if (ci.availability == 0) return 0;
    const double u = utilizationestimate;
    return std::min(u * ci.usableVolume, (u + 0.15) * ci.cappedVolume);
}

// Tests a single unit: its weight, then whether one configuration fits side by side with the
// container's axes. A box without configurations does not fit.
bool tZoneThing::BoxFits(const tBoxInfo& binfo, const TContainerInfo& cntnr) noexcept {
    if (!TolLessEqual(binfo.UnitWeight(), cntnr.weightCapacity)) return false;
    for (const auto& cfg : binfo.configs) {
        if (TolLessEqual(cfg->length, cntnr.length) && TolLessEqual(cfg->width, cntnr.width) &&
            TolLessEqual(cfg->height, cntnr.height))
            return true;
    }
    return false;
}

// A box type with one zone counts as must volume there; its volume also counts as may volume in
// each listed zone not yet matched. Ten units of volume 2 that list zones 3 and 5 add 20 to the
// may volume of both and nothing to must, so the may volumes can add up to more than the goods.
void tZoneThing::CalcZoneMinMaxVolumes(tPickZoneVolumeArray& zonemustvol, tPickZoneVolumeArray& zonemayvol) const {
    zonemustvol.fill(0);
    zonemayvol.fill(0);
    for (const auto& bp : bdat->boxes) {
        const tBoxInfo& b = *bp;
        if (b.remaining <= 0) continue;
        const double v = b.remaining * b.UnitVolume();
        const int32_t n = std::clamp(b.pickZoneCount, 0, kMaxPickZones);
        if (n == 1) zonemustvol[b.pickZoneList[0]] += v;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t z = b.pickZoneList[static_cast<std::size_t>(i)];
            if (!bdat->matchedZones.Contains(z)) zonemayvol[z] += v;
        }
    }
}

void tZoneThing::CalcZoneAllocatedVolumes(tPickZoneVolumeArray& zonevol) const {
    zonevol.fill(0);
    for (const auto& bp : bdat->boxes) {
        const tBoxInfo& b = *bp;
        if (b.remaining > 0 && ZoneCode(b.pickZone))
            zonevol[static_cast<std::size_t>(b.pickZone)] += b.remaining * b.UnitVolume();
    }
}

// Reads the current trial allocation: one box type of the zone that does not fit makes the answer
// false, and a zone that no box is allocated to gives true.
bool tZoneThing::ZoneCntnrFitComplete(uint8_t z, int32_t c) const {
    if (c < 0 || static_cast<std::size_t>(c) >= cdat->containers.size()) return false;
    const TContainerInfo& ci = cdat->containers[static_cast<std::size_t>(c)];
    for (const auto& bp : bdat->boxes) {
        if (bp->pickZone == z && !BoxFits(*bp, ci)) return false;
    }
    return true;
}

// The volume of the zone's box types that fit the container, capped at maxvol: fitting types of 30
// and 40 with maxvol 50 give 50.
double tZoneThing::MaxZoneCntnrVolume(uint8_t z, int32_t c, double maxvol) const {
    if (c < 0 || static_cast<std::size_t>(c) >= cdat->containers.size()) return 0;
    const TContainerInfo& ci = cdat->containers[static_cast<std::size_t>(c)];
    double sum = 0;
    for (const auto& bp : bdat->boxes) {
        if (bp->pickZone != z || !BoxFits(*bp, ci)) continue;
        sum += RunVolume(*bp);
        if (sum > maxvol) return maxvol;
    }
    return sum;
}

// Remembers ZoneCntnrFitComplete per zone and container type: 0 is not asked yet, 1 fits, 2 does
// not. The answers hold only while the boxes' pickZone stays the same, which is why InitWorkState
// clears the cache.
bool tZoneThing::FitsComplete(uint8_t z, int32_t c) {
    const std::size_t nc = cdat->containers.size();
    if (c < 0 || static_cast<std::size_t>(c) >= nc) return false;
    uint8_t& slot = fitCache_[static_cast<std::size_t>(z) * nc + static_cast<std::size_t>(c)];
    if (slot == 0) slot = ZoneCntnrFitComplete(z, c) ? 1 : 2;
    return slot == 1;
}

bool tZoneThing::QuitRequested() const noexcept {
    return progress != nullptr && progress->quitting.load(std::memory_order_relaxed);
}

// The reason is a reference to the stats flag to raise. With several optimizer threads only thread
// 0 logs, so the message does not repeat per thread.
void tZoneThing::StopMatching(bool& reason, const std::string& text) {
    reason = true;
    stopSearch_ = true;
    if (optinfo == nullptr || optinfo->threadindex == 0) GetBufferedLogger()->Log(text, 4, LL_WARNING);
}

// Counts one step and returns true when the caller must give up. The stop is sticky: once
// stopSearch_ is set, each later call returns true without counting. The clock is read on every
// 1024th step, or at once when readClock is set, to keep the check cheap inside the recursion.
bool tZoneThing::MatchStep(bool readClock) {
    if (stopSearch_) return true;
    ++stats.steps;
    if (stats.steps > matchStepBudget) {
        StopMatching(stats.budgetReached, "Pick-zone matching: stopped after " + std::to_string(matchStepBudget) +
                                              " steps; the matchings found so far are kept");
        return true;
    }
    if (QuitRequested()) {
        stats.interrupted = true;
        stopSearch_ = true;
        return true;
    }
    // Only a matcher running for an optimizer thread (progress set) is bound by the run's clock.
    if ((readClock || (stats.steps & 1023) == 0) && progress != nullptr && optinfo != nullptr &&
        !optinfo->WithinTimeLimit()) {
        StopMatching(stats.timeLimitReached, "Pick-zone matching: stopped at the time limit; the matchings found so far are kept");
        return true;
    }
    return false;
}

// ---- container enumerations ----------------------------------------------------------------------

void tZoneThing::EnumContainers() {
    const auto n = static_cast<int32_t>(cdat->containers.size());
    enumTotal_ = TotalRemainingVolume(*bdat);
    usable_.assign(static_cast<std::size_t>(n), 0);
    volOrder_.resize(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        usable_[static_cast<std::size_t>(i)] = UsableVolume(i);
        volOrder_[static_cast<std::size_t>(i)] = i;
    }
    // Exchange sort: a type moves forward only past a clearly smaller one, so equal volumes keep
    // the input order. Every exchange removes one inversion of the exact order, so it ends.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t j = 0; j + 1 < n; ++j) {
            auto& a = volOrder_[static_cast<std::size_t>(j)];
            auto& b = volOrder_[static_cast<std::size_t>(j + 1)];
            if (gt(usable_[static_cast<std::size_t>(b)], usable_[static_cast<std::size_t>(a)])) {
                std::swap(a, b);
                swapped = true;
            }
        }
    }
    numCntnrEnumerations = 0;
    for (auto& e : cntnrEnumeration) e.clear();
    cntnrEnumerationCount.fill(0);
    cntnrEnumerationNumMatchings.fill(0);
    depthLimit_ = 255;
    enumSum_ = 0;
    path_.assign(256, 0);
    // An enumeration starts with its largest container, so a type that cannot cover the volume 255
    // times over cannot start one. For a total of 10000 the type needs a usable volume of about
    // 39.2.
    for (int32_t a : volOrder_) {
        if (cdat->containers[static_cast<std::size_t>(a)].availability > 0 &&
            le(enumTotal_, 255 * usable_[static_cast<std::size_t>(a)]))
            Step(1, a);
    }
}

// Puts container type a at position d, counted from 1, of the combination being built; enumSum_
// holds the usable volume of the positions before it. Once the sum covers the total, the
// combination is stored. With a total of 100 and types of 60 and 50 this yields 60+50, 60+60 and
// 50+50.
void tZoneThing::Step(int32_t d, int32_t a) {
    if (numCntnrEnumerations >= kMaxEnumerations || QuitRequested()) return;
    const double ua = usable_[static_cast<std::size_t>(a)];
    const double S1 = enumSum_ + ua;
    if (le(enumTotal_, S1)) {
        // The shortest combination found so far limits the later ones. Longer ones stored earlier
        // stay in the list.
        depthLimit_ = std::min(depthLimit_, d);
        auto& e = cntnrEnumeration[static_cast<std::size_t>(numCntnrEnumerations)];
        e.assign(path_.begin(), path_.begin() + (d - 1));
        e.push_back(a);
        cntnrEnumerationCount[static_cast<std::size_t>(numCntnrEnumerations)] = d;
        cntnrEnumerationNumMatchings[static_cast<std::size_t>(numCntnrEnumerations)] = 0;
        ++numCntnrEnumerations;
        return;
    }
    if (d >= depthLimit_) return;
    path_[static_cast<std::size_t>(d - 1)] = a;
    enumSum_ = S1;
    const int32_t seqA = cdat->containers[static_cast<std::size_t>(a)].sequence;
    const auto n = static_cast<int32_t>(volOrder_.size());
    // The next type may not be larger than the last, so combinations come in falling volume and
    // their permutations are not listed again, except among equal volumes. The first pass takes
    // types whose sequence is not above that of the last one, the second pass the rest.
    auto candidate = [&](int32_t b, bool firstPass) {
        const TContainerInfo& cb = cdat->containers[static_cast<std::size_t>(b)];
        if (cb.availability <= 0 || !ge(ua, usable_[static_cast<std::size_t>(b)])) return false;
        return firstPass ? cb.sequence <= seqA : cb.sequence > seqA;
    };
    // One more container of this type would finish, so the next one can be the last: going from
    // the smallest type upwards stores the tightest finish of the pass first.
    if (le(enumTotal_, enumSum_ + ua)) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t k = n - 1; k >= 0; --k) {
                const int32_t b = volOrder_[static_cast<std::size_t>(k)];
                if (candidate(b, pass == 0) && le(enumTotal_, enumSum_ + usable_[static_cast<std::size_t>(b)]))
                    Step(d + 1, b);
            }
        }
    } else {
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t k = 0; k < n; ++k) {
                const int32_t b = volOrder_[static_cast<std::size_t>(k)];
                if (!candidate(b, pass == 0)) continue;
                // The first pass drops a type that cannot reach the total within the depth limit.
                // With a total of 100, a sum of 40, d 1, a limit of 3 and a type of 25, 40 + 2 *
                // 25 = 90 falls short. The second pass leaves this to the depth test in Step.
                if (pass == 1 || le(enumTotal_, enumSum_ + (depthLimit_ - d) * usable_[static_cast<std::size_t>(b)]))
                    Step(d + 1, b);
            }
        }
    }
    // Restores the sum for the caller's next candidate. path_ needs no undo, since a position is
    // overwritten before deeper levels read it.
    enumSum_ -= ua;
}

// ---- the matching list -----------------------------------------------------------------------------

void tZoneThing::RemoveLastMatching() {
    if (zoneMatchList.empty()) return;
    const int32_t e = zoneMatchList.back()->enumindex;
    // The largest-first matching has enumindex -1 and no counter.
    if (e >= 0 && e <= kMaxEnumerations) --cntnrEnumerationNumMatchings[static_cast<std::size_t>(e)];
    zoneMatchList.pop_back();
}

// The entries from index 1 on are sorted by rising score, so the last one of this enumeration is
// its worst. Entry 0 is out of reach of the loop.
void tZoneThing::RemoveWorstMatching(int32_t enumIx) {
    for (std::size_t i = zoneMatchList.size(); i-- > 1;) {
        if (zoneMatchList[i]->enumindex == enumIx) {
            zoneMatchList.erase(zoneMatchList.begin() + static_cast<std::ptrdiff_t>(i));
            if (enumIx >= 0 && enumIx <= kMaxEnumerations) --cntnrEnumerationNumMatchings[static_cast<std::size_t>(enumIx)];
            return;
        }
    }
}

// Asks beforehand what StoreMatching would do, so that a matching that would be dropped need not
// be built. The two must keep the same conditions.
bool tZoneThing::WouldStore(double score, int32_t e, bool split) const {
    for (std::size_t i = 1; i < zoneMatchList.size(); ++i)
        if (score < zoneMatchList[i]->matchingscore) return true;
    if (static_cast<int32_t>(zoneMatchList.size()) >= kMaxMatchings) return false;
    return split || cntnrEnumerationNumMatchings[static_cast<std::size_t>(e)] < kMaxMatchingsPerEnumeration;
}

// Inserts before the first entry with a higher score, which keeps the list from index 1 on sorted;
// an equal score goes behind the older one. An insertion may push out this enumeration's worst
// entry, while an append needs free room. A split matching is exempt from the limit per
// enumeration when appended, not when inserted.
void tZoneThing::StoreMatching(std::unique_ptr<tPickZoneMatching> m, int32_t e, bool split) {
    int32_t& count = cntnrEnumerationNumMatchings[static_cast<std::size_t>(e)];
    for (std::size_t i = 1; i < zoneMatchList.size(); ++i) {
        if (m->matchingscore < zoneMatchList[i]->matchingscore) {
            zoneMatchList.insert(zoneMatchList.begin() + static_cast<std::ptrdiff_t>(i), std::move(m));
            ++count;
            if (count > kMaxMatchingsPerEnumeration) {
                RemoveWorstMatching(e);
            } else {
                while (static_cast<int32_t>(zoneMatchList.size()) >= kMaxMatchings) RemoveLastMatching();
            }
            return;
        }
    }
    if (static_cast<int32_t>(zoneMatchList.size()) >= kMaxMatchings) return;
    if (split || count < kMaxMatchingsPerEnumeration) {
        zoneMatchList.push_back(std::move(m));
        ++count;
    }
}

// Takes a snapshot of the trial allocation, so it must run before EvaluateAllocation puts the
// saved zones back. Box types without quantity keep -1.
std::unique_ptr<tPickZoneMatching> tZoneThing::NewMatching(int32_t e, double score) const {
    auto m = std::make_unique<tPickZoneMatching>();
    m->enumindex = e;
    m->matchingscore = score;
    m->selectedZone.assign(bdat->boxes.size(), -1);
    for (std::size_t i = 0; i < bdat->boxes.size(); ++i) {
        const tBoxInfo& b = *bdat->boxes[i];
        if (b.roundQuantity > 0) m->selectedZone[i] = b.pickZone;
    }
    return m;
}

// ---- largest-first matching --------------------------------------------------------------------------

void tZoneThing::CreateLargestFirstMatching() {
    auto M = std::make_unique<tPickZoneMatching>();
    // Belongs to no enumeration. It is stored first in an empty list and so becomes entry 0, which
    // the scoring and storing code steps over.
    M->enumindex = -1;
    M->matchingscore = 0;
    M->selectedZone.assign(bdat->boxes.size(), -1);
    const int32_t L = LargestContainer();
    const double cap = L >= 0 ? cdat->containers[static_cast<std::size_t>(L)].cappedVolume : 0;
    tPickZoneVolumeArray must{}, may{};
    CalcZoneMinMaxVolumes(must, may);
    double V = 0;
    for (std::size_t i = 0; i < bdat->boxes.size(); ++i) {
        const tBoxInfo& b = *bdat->boxes[i];
        if (b.roundQuantity <= 0) continue;
        V += RunVolume(b);
        const int32_t n = std::clamp(b.pickZoneCount, 0, kMaxPickZones);
        if (n == 0) continue;
        uint8_t z = b.pickZoneList[0];
        for (int32_t k = 1; k < n; ++k) {
            const uint8_t y = b.pickZoneList[static_cast<std::size_t>(k)];
            // Prefers the zone that must be visited anyway for the most volume, and on a tie the
            // one with more may volume. With must volumes of 50 for zone 2 and 80 for zone 4 the
            // box goes to zone 4.
            if (lt(must[z], must[y]) || (eq(must[z], must[y]) && lt(may[z], may[y]))) z = y;
        }
        M->selectedZone[i] = z;
    }
    if (L >= 0) {
        // A cap of 0 or below never brings V down: one container then. A tiny cap would ask for
        // more containers than any run can load: the count stops at a bound.
        tResource r;
        r.cntnrix = L;
        r.zones = bdat->pickZones;
        // Runs at least once, and gives each container all pick zones. A volume of 250 with a cap
        // of 100 goes to 150, 50 and -50, which makes three containers.
        do {
            V -= cap;
            M->matching.push_back(r);
        } while (!ge(0, V) && cap > 0 && static_cast<int32_t>(M->matching.size()) < kMaxLargestFirstResources);
    }
    M->numMatchings = static_cast<int32_t>(M->matching.size());
    zoneMatchList.push_back(std::move(M));
}

// ---- whole-zone assignment -----------------------------------------------------------------------------

void tZoneThing::InitWorkState(int32_t e) {
    // Rebuilds the whole work state for enumeration e from the boxes' present pickZone, so nothing
    // is carried over from the search before. Both the whole-zone search and the greedy pass start
    // here.
    zv_.fill(0);
    total_ = 0;
    for (const auto& bp : bdat->boxes) {
        const tBoxInfo& b = *bp;
        if (b.roundQuantity > 0 && ZoneCode(b.pickZone)) zv_[static_cast<std::size_t>(b.pickZone)] += RunVolume(b);
    }
    zoneOrder_.clear();
    double scale = 0;
    for (int z = 0; z < kMaxPickZones; ++z) {
        const double v = zv_[static_cast<std::size_t>(z)];
        total_ += v;
        scale += std::abs(v);
        if (lt(0, v)) zoneOrder_.push_back(static_cast<uint8_t>(z));  // a zone without volume is done
    }
    scale += 100.0 * static_cast<double>(zoneOrder_.size());
    // Allocations may have changed since the last search.
    fitCache_.assign(static_cast<std::size_t>(kMaxPickZones) * cdat->containers.size(), 0);
    work_.clear();
    const auto& en = cntnrEnumeration[static_cast<std::size_t>(e)];
    for (int32_t c : en) {
        tWorkResource r;
        r.cntnrix = c;
        r.free = UsableVolume(c);
        scale += std::abs(r.free);
        work_.push_back(r);
    }
    score_ = 0;
    curEnum_ = e;

    // The assignment always takes the largest zone left, the earlier code among equals: one fixed
    // order, so the zones placed at depth k are the first k of it.
    std::stable_sort(zoneOrder_.begin(), zoneOrder_.end(),
                     [&](uint8_t a, uint8_t b) { return zv_[a] > zv_[b]; });
    depth_ = 0;
    // Rounding of sums of these volumes stays far below a billionth of their scale.
    roundingMargin_ = 1e-9 * scale;
    // A zone larger than the completion margin must be placed by every complete assignment.
    const double mustPlace = 1e-5 + roundingMargin_;
    const std::size_t n = zoneOrder_.size();
    requiredZones_ = 0;
    while (static_cast<std::size_t>(requiredZones_) < n && zv_[zoneOrder_[static_cast<std::size_t>(requiredZones_)]] > mustPlace)
        ++requiredZones_;
    requiredFrom_.assign(n + 1, 0);
    penaltyFrom_.assign(n + 1, 0);
    // Sums from the back, so entry k covers the required zones from k on. Volumes 50, 30 and 20
    // give requiredFrom_ 100, 50, 20, 0 and penaltyFrom_ 400, 250, 120, 0.
    for (auto k = static_cast<std::size_t>(requiredZones_); k-- > 0;) {
        requiredFrom_[k] = requiredFrom_[k + 1] + zv_[zoneOrder_[k]];
        penaltyFrom_[k] = penaltyFrom_[k + 1] + zv_[zoneOrder_[k]] + 100;
    }
    emptyResources_ = work_.size();
    double sumFree = 0;
    for (const tWorkResource& r : work_) sumFree += r.free;
    // The free volume that remains once everything is placed is the same for every complete
    // assignment, and the largest single remainder is at least the average. Two containers of 60
    // for a volume of 100 leave 20, so the final free score is at least 20 + 10 = 30, less the
    // tolerances.
    const double freeLeft = sumFree - total_ - 1e-5;
    finalFreeScore_ = work_.empty() ? 0 : freeLeft + std::max(0.0, freeLeft / static_cast<double>(work_.size()) - kTol);
    RefreshStoreThreshold();
}

// Sound bounds only: a branch is skipped when none of its complete assignments could be stored,
// so the matchings kept are those of the full search.
bool tZoneThing::BranchIsUseless() const {
    const auto k = static_cast<std::size_t>(depth_);
    const auto required = static_cast<std::size_t>(requiredZones_);
    // Once the list takes this enumeration's matchings only by insertion, an assignment must
    // score below the worst entry. Its score is at least what it has, plus 100 and the volume of
    // every zone beyond the first in a container (the largest zones left may still open the empty
    // ones), plus the free volume left when all is placed (what is free now less what is left to
    // place, the same all through the search) and the largest free volume, at least its share.
    if (listClosed_) {
        // The next zones can each open an empty container without penalty, so the penalties start
        // that many places later. With zones 50, 30 and 20 to place and two empty containers, only
        // penaltyFrom_[2] = 120 is certain.
        const double bound = score_ + penaltyFrom_[std::min(k + emptyResources_, required)] + finalFreeScore_;
        if (bound - roundingMargin_ >= worstKept_) return true;
    }
    // Every zone still to place needs a container with room for it; room below the smallest of
    // them is lost.
    if (k < required) {
        // If the smallest required zone has volume 20, a container with 15 free adds nothing.
        // Together with one that has 70 free the room is 70, and 90 still to place cuts the
        // branch.
        const double smallest = zv_[zoneOrder_[required - 1]];
        double room = 0;
        for (const tWorkResource& r : work_)
            if (r.free + kTol >= smallest) room += r.free + kTol;
        if (requiredFrom_[k] > room + roundingMargin_) return true;
    }
    return false;
}

// Keeps the pruning bound in step with the list, so it must run again whenever the list changes
// during a search. Entry 0 is left out because its score means nothing, hence the demand for at
// least two entries.
void tZoneThing::RefreshStoreThreshold() {
    listClosed_ = zoneMatchList.size() >= 2 &&
                  (static_cast<int32_t>(zoneMatchList.size()) >= kMaxMatchings ||
                   cntnrEnumerationNumMatchings[static_cast<std::size_t>(curEnum_)] >= kMaxMatchingsPerEnumeration);
    worstKept_ = 0;
    if (!listClosed_) return;
    worstKept_ = zoneMatchList[1]->matchingscore;
    for (std::size_t i = 2; i < zoneMatchList.size(); ++i) worstKept_ = std::max(worstKept_, zoneMatchList[i]->matchingscore);
}

// Counts the largest remainder twice. Free volumes of 10 and 30 score 40 + 30 = 70, while 20 and
// 20 score 60, so at equal total an even spread ranks better.
double tZoneThing::FreeVolumeScore() const noexcept {
    double sum = 0, largest = 0;
    for (const tWorkResource& r : work_) {
        sum += r.free;
        if (lt(largest, r.free)) largest = r.free;
    }
    return sum + largest;
}

// The step limit applies to this enumeration alone and is reset here, whereas stopSearch_ ends the
// whole matching.
void tZoneThing::NoSplitMatchingFound(int32_t selcntnrix) {
    if (selcntnrix < 0 || selcntnrix >= numCntnrEnumerations) return;
    InitWorkState(selcntnrix);
    stepsThisSearch_ = 0;
    limitHit_ = false;
    Assign();
}

// Depth-first search: puts the zone at depth_ into each container with room in turn, recurses for
// the next zone and undoes the step. Matchings are stored as soon as the volume left is nil within
// 1e-5.
void tZoneThing::Assign() {
    if (stopSearch_ || limitHit_) return;
    ++stats.assignSteps;
    if (++stepsThisSearch_ > assignStepLimit) {
        stats.stepLimitReached = true;
        limitHit_ = true;
        if (!limitLogged_) {
            limitLogged_ = true;
            if (optinfo == nullptr || optinfo->threadindex == 0)
                GetBufferedLogger()->Log("Pick-zone matching: whole-zone search stopped after " +
                                             std::to_string(assignStepLimit) + " steps",
                                         4, LL_WARNING);
        }
        return;
    }
    if (MatchStep(false)) return;
    if (static_cast<std::size_t>(depth_) >= zoneOrder_.size()) return;
    const uint8_t z = zoneOrder_[static_cast<std::size_t>(depth_)];
    // Zones come in falling volume, so when this one is negligible the later ones are too.
    if (zv_[z] < 1e-5) return;
    if (pruneAssignments && BranchIsUseless()) return;
    const double v = zv_[z];
    ++depth_;
    for (std::size_t i = 0; i < work_.size() && !stopSearch_ && !limitHit_; ++i) {
        tWorkResource& r = work_[i];
        // An identical container with the same room was tried just before.
        if (i > 0 && r.cntnrix == work_[i - 1].cntnrix && eq(work_[i - 1].free, r.free)) continue;
        if (!ge(r.free, v) || !FitsComplete(z, r.cntnrix)) continue;
        const double scoreBefore = score_;
        // Sharing a container costs the added zone's volume plus 100: zones 50 and 30 together add
        // 130 for the second one. BranchIsUseless relies on this same amount.
        if (r.zoneCount > 0) score_ += v + 100;
        r.free -= v;
        total_ -= v;
        if (r.zoneCount++ == 0) --emptyResources_;
        const bool hadZone = r.zones.Contains(z);
        const bool hadPriority = r.priorityzones.Contains(z);
        r.zones.Include(z);
        r.priorityzones.Include(z);
        // total_ is kept by adding and subtracting, so it may miss an exact 0 by a rounding
        // residue.
        if (std::abs(total_) <= 1e-5) {
            StoreNoSplit();
        } else {
            Assign();
        }
        // The score comes back from a saved copy, and the zone bits are taken out only if this
        // step put them in, so the next container starts from the same state.
        score_ = scoreBefore;
        r.free += v;
        total_ += v;
        if (--r.zoneCount == 0) ++emptyResources_;
        if (!hadZone) r.zones.Exclude(z);
        if (!hadPriority) r.priorityzones.Exclude(z);
    }
    --depth_;
}

void tZoneThing::StoreNoSplit() {
    const double score = score_ + FreeVolumeScore();
    if (!WouldStore(score, curEnum_, false)) return;
    auto M = NewMatching(curEnum_, score);
    // Fewest zones first, then the larger free volume, then the earlier container.
    taken_.assign(work_.size(), false);
    for (;;) {
        int32_t best = -1;
        for (std::size_t i = 0; i < work_.size(); ++i) {
            const tWorkResource& r = work_[i];
            if (taken_[i] || r.zoneCount == 0) continue;
            if (best < 0) {
                best = static_cast<int32_t>(i);
                continue;
            }
            const tWorkResource& b = work_[static_cast<std::size_t>(best)];
            if (r.zoneCount < b.zoneCount || (r.zoneCount == b.zoneCount && r.free > b.free))
                best = static_cast<int32_t>(i);
        }
        if (best < 0) break;
        taken_[static_cast<std::size_t>(best)] = true;
        const tWorkResource& r = work_[static_cast<std::size_t>(best)];
        M->matching.push_back(tResource{r.cntnrix, r.zones, r.priorityzones});
    }
    M->numMatchings = static_cast<int32_t>(M->matching.size());
    StoreMatching(std::move(M), curEnum_, false);
    // Tightens the bound at once, so the rest of the running search is already pruned against the
    // new list.
    RefreshStoreThreshold();
}

// ---- greedy assignment that may split zones -----------------------------------------------------

bool tZoneThing::SplitMatchingFound(int32_t selcntnrix, std::unique_ptr<tPickZoneMatching>& zm) {
    // Greedy, without backtracking: takes the largest zone left, tries a tight fit, then the
    // roomiest container, then a split, and finally drops the volume at a high penalty. Returns
    // true only if some zone was split, since whole-zone matchings are the task of Assign.
    if (selcntnrix < 0 || selcntnrix >= numCntnrEnumerations) return false;
    InitWorkState(selcntnrix);
    bool split = false;
    auto assignWhole = [&](tWorkResource& r, uint8_t z, double v) {
        if (r.zoneCount > 0) score_ += v + 100;
        r.free -= v;
        total_ -= v;
        zv_[z] = 0;
        ++r.zoneCount;
        r.zones.Include(z);
        r.priorityzones.Include(z);
    };
    while (lt(0, total_)) {
        if (MatchStep(false)) return false;
        uint8_t z = 0;
        for (int k = 1; k < kMaxPickZones; ++k)
            if (lt(zv_[z], zv_[static_cast<std::size_t>(k)])) z = static_cast<uint8_t>(k);
        const double v = zv_[z];
        // Total is kept by subtraction: a rounding residue can stay above the margin after every
        // zone is placed.
        if (!(v > 0)) break;

        tWorkResource* bestFit = nullptr;
        double bestSurplus = 999999900.0;
        tWorkResource* worstFit = nullptr;
        double worstSurplus = -9999999.0;
        for (tWorkResource& r : work_) {
            if (!lt(0, r.free) || r.zones.Contains(z) || !ge(r.free, v) || !FitsComplete(z, r.cntnrix)) continue;
            const double surplus = r.free - v;
            if (lt(surplus, bestSurplus)) {
                bestSurplus = surplus;
                bestFit = &r;
            }
            if (lt(worstSurplus, surplus)) {
                worstSurplus = surplus;
                worstFit = &r;
            }
        }
        // A fit counts as tight when less than a fifth of the container's usable volume stays
        // free. In an empty container of 100 a zone of 85 leaves 15 and is tight; one of 60 leaves
        // 40, so the zone goes to the container with the largest surplus and keeps the small gaps
        // for others.
        if (bestFit != nullptr && gt(0.2 * UsableVolume(bestFit->cntnrix), bestSurplus)) {
            assignWhole(*bestFit, z, v);
            continue;
        }
        if (worstFit != nullptr && lt(0, worstSurplus)) {
            assignWhole(*worstFit, z, v);
            continue;
        }
        // No container takes the zone whole. The smallest shortfall is the container with the most
        // free volume; those already holding a part of the zone are passed over, so a container
        // gets at most one part of it.
        tWorkResource* w = nullptr;
        double shortfall = 999999900.0;
        for (tWorkResource& r : work_) {
            if (r.zones.Contains(z) || !lt(0, r.free)) continue;
            if (gt(shortfall, v - r.free)) {
                shortfall = v - r.free;
                w = &r;
            }
        }
        if (w != nullptr) {
            split = true;
            // The part can be 0 when no box of the zone fits. Marking the zone in the container
            // below still rules it out for the next round, so the loop moves on.
            const double part = MaxZoneCntnrVolume(z, w->cntnrix, std::min(w->free, v));
            zv_[z] -= part;
            // A split costs the volume left over plus 100: a zone of 90 with a part of 60 adds
            // 130. The zone is not entered in priorityzones, which here holds zones assigned
            // whole.
            score_ += zv_[z] + 100;
            total_ -= part;
            w->free -= part;
            ++w->zoneCount;
            w->zones.Include(z);
            // A part as large as the remainder drops the remainder.
            if (eq(part, zv_[z])) {
                score_ += 25 * zv_[z];
                total_ -= zv_[z];
                zv_[z] = 0;
            }
        } else {
            // No container is left for this zone, so its volume is given up at 25 times its size:
            // 40 costs 1000. Setting it to 0 lets the loop turn to the other zones.
            score_ += 25 * v;
            total_ -= v;
            zv_[z] = 0;
        }
    }
    if (!split) return false;
    const double score = score_ + FreeVolumeScore();
    zm = NewMatching(selcntnrix, score);
    // Lists the containers with the fewest zones first, then those with more free volume. Clearing
    // zones marks a container as taken, which uses up work_; the next InitWorkState rebuilds it.
    for (;;) {
        tWorkResource* best = nullptr;
        for (tWorkResource& r : work_) {
            if (r.zones.IsEmpty()) continue;
            if (best == nullptr || r.zoneCount < best->zoneCount ||
                (r.zoneCount == best->zoneCount && lt(best->free, r.free)))
                best = &r;
        }
        if (best == nullptr) break;
        zm->matching.push_back(tResource{best->cntnrix, best->zones, best->priorityzones});
        best->zones.Clear();
    }
    zm->numMatchings = static_cast<int32_t>(zm->matching.size());
    return true;
}

// ---- the whole matching ------------------------------------------------------------------------------

void tZoneThing::EvaluateAllocation() {
    // Works out one full zone choice, and reads the clock here because a choice can cost a search
    // per enumeration.
    if (MatchStep(true)) return;
    ++stats.evaluations;
    const std::size_t nb = bdat->boxes.size();
    savedZones_.resize(nb);
    for (std::size_t i = 0; i < nb; ++i) savedZones_[i] = bdat->boxes[i]->pickZone;
    // Taken once, before the open boxes get a zone, so their choices do not depend on one another
    // or on the order of the boxes.
    tPickZoneVolumeArray zonevol{};
    CalcZoneAllocatedVolumes(zonevol);
    for (const auto& bp : bdat->boxes) {
        tBoxInfo& b = *bp;
        if (BoxZoneAllocated(b)) continue;
        const int32_t n = std::clamp(b.pickZoneCount, 0, kMaxPickZones);
        if (n == 0) continue;
        b.pickZone = b.pickZoneList[0];
        // Prefers the first listed zone that already has volume, so that no further zone is
        // opened. For the list 2, 5, 7 with volume only in 5 the box goes to 5; without a match it
        // stays with the first entry.
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t z = b.pickZoneList[static_cast<std::size_t>(k)];
            if (lt(0, zonevol[z])) {
                b.pickZone = z;
                break;
            }
        }
    }
    for (int32_t e = 0; e < numCntnrEnumerations && !stopSearch_; ++e) {
        NoSplitMatchingFound(e);
        if (stopSearch_) break;
        std::unique_ptr<tPickZoneMatching> zm;
        if (SplitMatchingFound(e, zm)) StoreMatching(std::move(zm), e, true);
    }
    // Boxes filled in above become unallocated again, so the next combination chooses for them
    // afresh.
    for (std::size_t i = 0; i < nb; ++i) bdat->boxes[i]->pickZone = savedZones_[i];
}

// Walks through the combinations of zones for the top box types by recursion. Two types with 3 and
// 2 open zones lead to 6 evaluations. A box's zone is set anew before each deeper call, so values
// left from earlier rounds do no harm.
void tZoneThing::CombineTopList(std::size_t k) {
    if (stopSearch_) return;
    if (k == topList_.size()) {
        EvaluateAllocation();
        return;
    }
    tBoxInfo& b = *bdat->boxes[static_cast<std::size_t>(topList_[k])];
    const int32_t n = std::clamp(b.pickZoneCount, 0, kMaxPickZones);
    for (int32_t i = 0; i < n && !stopSearch_; ++i) {
        const uint8_t z = b.pickZoneList[static_cast<std::size_t>(i)];
        if (bdat->matchedZones.Contains(z)) continue;
        b.pickZone = z;
        CombineTopList(k + 1);
    }
}

// The list is emptied and the largest-first matching stored before any search, because entry 0 is
// treated as that matching throughout. Box types with a single zone are fixed, and the others
// start unallocated.
void tZoneThing::MatchBoxZones() {
    stats = tZoneMatchStats{};
    stopSearch_ = false;
    limitLogged_ = false;
    zoneMatchList.clear();
    RefreshZoneCodes();
    EnumContainers();
    CreateLargestFirstMatching();

    for (const auto& bp : bdat->boxes) {
        tBoxInfo& b = *bp;
        if (b.roundQuantity <= 0) continue;
        if (b.pickZoneCount == 1)
            b.pickZone = b.pickZoneList[0];
        else
            DeallocateBoxZone(b);
    }

    // The multi-zone box types of largest run volume, largest first.
    topList_.clear();
    // Only these few types are tried in all their zones, since the number of combinations
    // multiplies with each one; the remaining types get a zone in EvaluateAllocation. Equal
    // volumes keep the input order.
    for (std::size_t i = 0; i < bdat->boxes.size(); ++i) {
        const tBoxInfo& b = *bdat->boxes[i];
        if (b.roundQuantity <= 0 || b.pickZoneCount <= 1) continue;
        const double v = RunVolume(b);
        bool inserted = false;
        for (std::size_t k = 0; k < topList_.size(); ++k) {
            if (lt(RunVolume(*bdat->boxes[static_cast<std::size_t>(topList_[k])]), v)) {
                topList_.insert(topList_.begin() + static_cast<std::ptrdiff_t>(k), static_cast<int32_t>(i));
                if (static_cast<int32_t>(topList_.size()) > kTopListSize) topList_.pop_back();
                inserted = true;
                break;
            }
        }
        if (!inserted && static_cast<int32_t>(topList_.size()) < kTopListSize) topList_.push_back(static_cast<int32_t>(i));
    }

    if (topList_.empty())
        EvaluateAllocation();
    else
        CombineTopList(0);

    while (static_cast<int32_t>(zoneMatchList.size()) > kMaxMatchings) RemoveLastMatching();
}

// Overwrites the trial zones the search left in the boxes, so it must run before their pickZone is
// used for loading. An index outside the list throws; box types without quantity are left
// untouched.
void tZoneThing::PrepareMatchingInfo(int32_t m) {
    if (m < 0 || static_cast<std::size_t>(m) >= zoneMatchList.size()) throw std::out_of_range("zone matching index");
    const tPickZoneMatching& M = *zoneMatchList[static_cast<std::size_t>(m)];
    for (std::size_t i = 0; i < bdat->boxes.size(); ++i) {
        tBoxInfo& b = *bdat->boxes[i];
        if (b.roundQuantity <= 0) continue;
        b.pickZone = i < M.selectedZone.size() ? M.selectedZone[i] : -1;
        b.sequence = 1;
    }
    resources.score = m == 0 ? kNoScore : M.matchingscore;
    resources.source = M.matching;
    resources.count = static_cast<int32_t>(resources.source.size());
}

}  // namespace trv::cle
