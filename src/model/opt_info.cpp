/*
 * Holds the working logic of the job options and of the gripper settings. One table links feature
 * ordinals to boolean flags and serves both filling the flags from the feature set and copying
 * them. ResolveConflicts reads the feature set as well as a flag, so the flags need to be filled
 * before it runs. For the gripper, CalcForkOffsets sets the low offset from which CanPickWidth
 * starts its walk, so it comes first. The time limit is measured from the tick that StartTimer
 * stores.
 */
#include "model/opt_info.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "foundation/thread_sync.hpp"

namespace trv {

namespace {

// A pitch of zero or less from the side file would make the fork walks endless or divide by
// zero; the side file's default pitch stands in for it.
double ReplacePitch(double pitch) {
    // Callers keep the returned value in a local variable and leave forkPitch alone. The warning
    // therefore appears once for each call that runs into the bad pitch, not once per gripper.
    GetBufferedLogger()->Log("Gripper forkPitch " + FormatGeneral(pitch) + " is invalid, using " +
                                 FormatGeneral(TXMLGripper::kDefaultForkPitch),
                             1, LL_WARNING);
    return TXMLGripper::kDefaultForkPitch;
}

using FlagField = bool TXMLOptInfo::*;

// The size must match the number of entries. Too many do not compile, but too few leave null
// member pointers at the end, which the loops in Assign and FeatureSetToFlags would then
// dereference. A flag without an entry here is neither copied nor filled.
constexpr std::array<std::pair<FlagField, TFeature>, 55> kFeatureFlags{{
    {&TXMLOptInfo::isKrelliv, ftrKrelliv},
    {&TXMLOptInfo::isBramvel, ftrBramvel},
    {&TXMLOptInfo::isNisprel, ftrNisprel},
    {&TXMLOptInfo::isCartonThreads, ftrCartonThreads},
    {&TXMLOptInfo::isHZV, ftrHZV},
    {&TXMLOptInfo::isCentering, ftrCentering},
    {&TXMLOptInfo::isBazzick, ftrBazzick},
    {&TXMLOptInfo::isChimney, ftrChimney},
    {&TXMLOptInfo::isQJW, ftrQJW},
    {&TXMLOptInfo::isFandrel, ftrFandrel},
    {&TXMLOptInfo::isZuberai, ftrZuberai},
    {&TXMLOptInfo::isTavendor, ftrTavendor},
    {&TXMLOptInfo::isGlindor, ftrGlindor},
    {&TXMLOptInfo::isFlexiDimsSequenced, ftrFlexiDimsSequenced},
    {&TXMLOptInfo::isFlexiZonesSeparated, ftrFlexiZonesSeparated},
    {&TXMLOptInfo::isForceMaxNum, ftrForceMaxNum},
    {&TXMLOptInfo::isVantric, ftrVantric},
    {&TXMLOptInfo::isTepso, ftrTepso},
    {&TXMLOptInfo::isQXW, ftrQXW},
    {&TXMLOptInfo::isYondal, ftrYondal},
    {&TXMLOptInfo::isTrasku, ftrTrasku},
    {&TXMLOptInfo::isVashtol, ftrVashtol},
    {&TXMLOptInfo::isVashtol2, ftrVashtol2},
    {&TXMLOptInfo::isMixOkWithMaxnumboxes, ftrMixOkWithMaxnumboxes},
    {&TXMLOptInfo::isCruvelin, ftrCruvelin},
    {&TXMLOptInfo::isDolmeth, ftrDolmeth},
    {&TXMLOptInfo::isQuorel, ftrQuorel},
    {&TXMLOptInfo::isTrabolen, ftrTrabolen},
    {&TXMLOptInfo::isBelsingar, ftrBelsingar},
    {&TXMLOptInfo::isPlosk, ftrPlosk},
    {&TXMLOptInfo::isOverSort, ftrOverSort},
    {&TXMLOptInfo::isJZN, ftrJZN},
    {&TXMLOptInfo::isDabromit, ftrDabromit},
    {&TXMLOptInfo::isVemmacor, ftrVemmacor},
    {&TXMLOptInfo::isQuarters, ftrQuarters},
    {&TXMLOptInfo::isCallomere, ftrCallomere},
    {&TXMLOptInfo::isLomberk, ftrLomberk},
    {&TXMLOptInfo::isVortanPLC, ftrVortanPLC},
    {&TXMLOptInfo::isDRoK, ftrDRoK},
    {&TXMLOptInfo::isSpreadTopLayer, ftrSpreadTopLayer},
    {&TXMLOptInfo::isStablePallet, ftrStablePallet},
    {&TXMLOptInfo::isMarnovi, ftrMarnovi},
    {&TXMLOptInfo::isCorrith, ftrCorrith},
    {&TXMLOptInfo::isCorrith2, ftrCorrith2},
    {&TXMLOptInfo::isGorvath, ftrGorvath},
    {&TXMLOptInfo::isKetterow, ftrKetterow},
    {&TXMLOptInfo::isKettrival, ftrKettrival},
    {&TXMLOptInfo::isDEWNA, ftrDEWNA},
    {&TXMLOptInfo::isSombrin, ftrSombrin},
    {&TXMLOptInfo::isTressunCarsProg, ftrTressunCarsProg},
    {&TXMLOptInfo::isTressunCarsResh, ftrTressunCarsResh},
    {&TXMLOptInfo::isWallLoading, ftrWallLoading},
    {&TXMLOptInfo::isPendrowMfg, ftrPendrowMfg},
    {&TXMLOptInfo::isZamble, ftrZamble},
    {&TXMLOptInfo::isZZZ, ftrZZZ},
}};

}  // namespace

// NaN fails the comparison with 0 and infinity fails isfinite, so only finite positive pitches
// pass.
bool TXMLGripper::ForkPitchUsable(double pitch) noexcept { return pitch > 0 && std::isfinite(pitch); }

double TXMLGripper::UsableForkPitch() const { return ForkPitchUsable(forkPitch) ? forkPitch : ReplacePitch(forkPitch); }

void TXMLGripper::LogForkStepLimit() {
    GetBufferedLogger()->Log("Gripper forkPitch too small for the gripper's distances, fork walk stopped after " +
                                 std::to_string(kMaxForkSteps) + " steps",
                             1, LL_WARNING);
}

// The pitch is checked only where it has to be stepped by or divided by, so a gripper whose
// walks never start (the all-zero record of an unread side file) answers exactly as before.
void TXMLGripper::CalcForkOffsets(bool symmetric) {
    // A local copy, so that a replaced pitch does not alter the stored setting.
    double pitch = forkPitch;
    if (symmetric) {
        double high = 0;
        int steps = 0;
        // Moves outward by whole pitches while the fork's outer half still fits within distToStop.
        // With pitch 50, forkWidth 100 and distToStop 200, high goes 50, 100, 150 and stops, as
        // 150 + 50 + 50 exceeds 200.
        while (high + pitch + forkWidth / 2 <= distToStop) {
            if (!ForkPitchUsable(pitch)) {
                pitch = ReplacePitch(pitch);
                // Tests the loop condition again with the new pitch before any step is taken, as
                // the replacement may already be too wide to fit.
                continue;
            }
            // Bounds a walk whose pitch is valid but tiny. The offsets are then worked out from
            // the position reached so far.
            if (++steps > kMaxForkSteps) {
                LogForkStepLimit();
                break;
            }
            high += pitch;
        }
        highForkOffset = high + distToStop;
        // Mirrors the high offset around distToStop. In the example above the high offset is 350
        // and the low one 2 * 200 - 350 = 50, each 150 away from 200.
        lowForkOffset = 2 * distToStop - highForkOffset;
    } else {
        if (!ForkPitchUsable(pitch)) pitch = ReplacePitch(pitch);
        // The largest whole number of pitches within maxSpread: a spread of 1000 with pitch 300
        // gives 3 * 300 = 900. The division is why the pitch is checked beforehand here.
        highForkOffset = double(Trunc64(maxSpread / pitch)) * pitch;
        lowForkOffset = 0;
    }
}

std::string TXMLGripper::WhyNoPickPlan() const {
    // The negated comparisons also catch NaN, which a test for <= 0 would let through.
    if (numForks <= 0 || !(forkWidth > 0) || !(maxSpread > 0))
        return "no gripper settings were read (gripper.ini in the working folder or beside the settings file, "
               "section Gripper)";
    // Stored in one byte each: 255 is -1.
    if (static_cast<int8_t>(conveyorDirection) != static_cast<int8_t>(frontLoadDirection))
        return "the gripper's conveyorDirection and frontLoadDirection differ (gripper.ini): no pickup can be planned";
    // An empty text means that neither obstacle was found.
    return {};
}

// Finds the fork position p nearest the stop side that satisfies the gaps, adds a second fork if
// needed, and tests whether the outermost fork still lies under the load.
bool TXMLGripper::CanPickWidth(bool twoForkMode, bool forceTwoForks, double width, double weight) const {
    double pitch = forkPitch;
    double p = lowForkOffset;
    int steps = 0;
    // Both conditions must be met before the walk ends: the fork's inner edge clears the side gap
    // and p reaches half the spread less distToStop. With p starting at 50, pitch 50, forkWidth
    // 100, gap 20, maxSpread 1000 and distToStop 400, one step to 100 is enough.
    while (TolLess(p - forkWidth / 2, forkMinPickupSideGap) || TolLess(p, maxSpread / 2 - distToStop)) {
        if (!ForkPitchUsable(pitch)) {
            pitch = ReplacePitch(pitch);
            continue;
        }
        if (++steps > kMaxForkSteps) {
            LogForkStepLimit();
            break;
        }
        p += pitch;
    }
    // Without twoForkMode even forceTwoForks has no effect. A load exactly at the weight or width
    // limit still counts as a single-fork load.
    if (twoForkMode && (forceTwoForks || weight > singleForkMaxWeight || width > singleForkMaxWidth)) {
        double q = p + pitch;
        // The second walk gets its own full step allowance.
        steps = 0;
        // Widens the distance between the forks until it holds one fork base plus the minimum gap.
        // Continuing from p = 100 with forkBaseWidth 120 and forkMinDistance 20, q goes 150, 200,
        // 250, where 150 covers the needed 140.
        while (forkBaseWidth + forkMinDistance > q - p) {
            if (!ForkPitchUsable(pitch)) {
                pitch = ReplacePitch(pitch);
                // q was built from the unusable pitch, so it restarts from p.
                q = p + pitch;
                continue;
            }
            if (++steps > kMaxForkSteps) {
                LogForkStepLimit();
                break;
            }
            q += pitch;
        }
        // The outer fork now decides whether the width suffices.
        p = q;
    }
    // The outer edge must stay the side gap away from the far side. In the running example one
    // fork needs a width of at least 100 + 50 + 20 = 170, two forks 250 + 50 + 20 = 320.
    return width - forkMinPickupSideGap >= p + forkWidth / 2;
}

void TXMLOptInfo::Assign(const TXMLOptInfo& src) {
    if (this == &src) return;
    // The flags are copied as they stand instead of being derived from featureset, so a flag
    // changed on its own survives the copy. The other fields are listed by hand, and a new one
    // needs its own line.
    for (const auto& flag : kFeatureFlags) this->*flag.first = src.*flag.first;
    starttick = src.starttick;
    eachseqmustbefinished = src.eachseqmustbefinished;
    maxseqlookahead = src.maxseqlookahead;
    boxseqiscontainerseq = src.boxseqiscontainerseq;
    checkfeasibilityonly = src.checkfeasibilityonly;
    configsequenceisstrict = src.configsequenceisstrict;
    containerselectionrule = src.containerselectionrule;
    everythingmustbeloaded = src.everythingmustbeloaded;
    featureset = src.featureset;
    palletmodes = src.palletmodes;
    threadmodes = src.threadmodes;
    groupnumberisprimarysequence = src.groupnumberisprimarysequence;
    groupsplittingrule = src.groupsplittingrule;
    loadfullstacksonly = src.loadfullstacksonly;
    maxoverallruntime = src.maxoverallruntime;
    maxUnitsForWeightLimits = src.maxUnitsForWeightLimits;
    neverexceedmaxvalue = src.neverexceedmaxvalue;
    numstagingpositions = src.numstagingpositions;
    onecontainerperseqno = src.onecontainerperseqno;
    optimizeonvalue = src.optimizeonvalue;
    // savedselectionrule is deliberately not copied: it is this copy's own save/restore slot.
    specialvalue = src.specialvalue;
    specialproductid = src.specialproductid;
    selectloadonvalue = src.selectloadonvalue;
    sequencemeanspriority = src.sequencemeanspriority;
    sequencemixok = src.sequencemixok;
    threadindex = src.threadindex;
    threadmask = src.threadmask;
    treatgroupsassets = src.treatgroupsassets;
    usesequencewithingroups = src.usesequencewithingroups;
    secondgroupallowed = src.secondgroupallowed;
    gripper = src.gripper;
    specialstackcodeseq = src.specialstackcodeseq;
    jobId = src.jobId;
}

// The order of the steps is the order of precedence, since each one tests values the earlier ones
// may have changed.
void TXMLOptInfo::ResolveConflicts() {
    if (sequencemeanspriority) eachseqmustbefinished = false;
    if (featureset.Contains(ftrVantric)) containerselectionrule = 2;
    // Runs before the test of onecontainerperseqno, so when both are set this one wins and the
    // block for the other is skipped.
    if (boxseqiscontainerseq) {
        onecontainerperseqno = false;
        sequencemixok = false;
    }
    if (groupnumberisprimarysequence) usesequencewithingroups = true;
    // Clearing the staging positions here makes the next block not apply. With 3 positions and a
    // lookahead of 2, the lookahead survives and reaches the last block.
    if (onecontainerperseqno) {
        numstagingpositions = 0;
        eachseqmustbefinished = false;
        sequencemixok = false;
    }
    // Setting the lookahead to 0 keeps the last block from running, so staging takes precedence
    // over lookahead.
    if (numstagingpositions > 0) {
        sequencemeanspriority = false;
        eachseqmustbefinished = false;
        maxseqlookahead = 0;
    }
    if (maxseqlookahead > 0) {
        sequencemeanspriority = false;
        // Can switch eachseqmustbefinished back on after an earlier step cleared it. It depends on
        // the flag and not on featureset, hence on FeatureSetToFlags having run.
        eachseqmustbefinished = isTressunCarsProg;
    }
}

int TXMLOptInfo::ThreadVariant() const { return SlotOfWorker(threadmask, threadindex); }

// Both sets are one byte: ordinals 0 to 7 are bits of it, anything else is never a member.
bool TXMLOptInfo::HasPalletMode(int mode) const {
    // The range is tested before the shift because shifting by a negative or too large count is
    // undefined. With a byte of 10 (binary 1010), mode 3 is a member and mode 2 is not.
    return mode >= 0 && mode <= 7 && ((palletmodes.bytes[0] >> mode) & 1u) != 0;
}

bool TXMLOptInfo::HasThreadMode(int mode) const {
    return mode >= 0 && mode <= 7 && ((threadmodes.bytes[0] >> mode) & 1u) != 0;
}

bool TXMLOptInfo::IsSingleLCMode() const {
    return HasThreadMode(thmBestSingleLC) || HasThreadMode(thmOneLCAllThreads);
}

// Steady clock milliseconds have no relation to the time of day; only differences between two
// readings mean anything.
int64_t TXMLOptInfo::TickCountMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TXMLOptInfo::StartTimer() { starttick = TickCountMs(); }

bool TXMLOptInfo::WithinTimeLimit() const { return WithinTimeLimitAt(TickCountMs()); }

// The steady clock never runs backwards; a start in the future (a timer never started) counts
// as outside the limit, as the wrapped unsigned difference of a 32-bit tick counter did. A limit
// of 0 leaves no time at all: read as "within" in the run's first millisecond, it let the search
// run for however much of that millisecond was left, and the plan changed from send to send.
bool TXMLOptInfo::WithinTimeLimitAt(int64_t nowMs) const {
    // A negative limit is treated like 0.
    if (maxoverallruntime <= 0) return false;
    int64_t elapsed = 0;
    // The builtin returns true when the difference does not fit into 64 bits, for example with a
    // hugely negative starttick. That counts as outside the limit instead of being undefined
    // behaviour.
    if (__builtin_sub_overflow(nowMs, starttick, &elapsed)) return false;
    // The end point is included: with a start of 5000 and a limit of 2000, 7000 is still within
    // and 7001 is not.
    return elapsed >= 0 && elapsed <= maxoverallruntime;
}

void TXMLOptInfo::FeatureSetToFlags() {
    // Writes every flag of the table, so flags missing from featureset are cleared and any value
    // set by hand before is lost.
    for (const auto& [field, feature] : kFeatureFlags) this->*field = featureset.Contains(feature);
}

}  // namespace trv
