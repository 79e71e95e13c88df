// Run options of one engine run and the multi-fork gripper parameters they carry.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/features.hpp"

namespace trv {

// Parameters of a multi-fork robot gripper. Field names are the keys of the gripper side file.
struct TXMLGripper {
    // The side file's pitch when its key is absent; stands in for a pitch that cannot be stepped by.
    static constexpr double kDefaultForkPitch = 35.0;
    // A real gripper has a few dozen fork positions; a fork walk stops after this many pitch steps,
    // since far more means the pitch is too small for the distances it has to cover.
    static constexpr int kMaxForkSteps = 100000;

    int32_t maxOverallRuntime = 999999;
    uint8_t frontLoadDirection = 0;
    uint8_t conveyorDirection = 0;
    double maxSpread = 0;
    double maxReach = 0;
    double distToStop = 0;
    int32_t numForks = 0;
    double forkBaseWidth = 0;
    double forkWidth = 0;
    double forkPitch = 0;
    double forkVerticalStroke = 0;
    double forkMinPickupSideGap = 0;
    double forkMinPickupTipGap = 0;
    double forkMinDistance = 0;
    int32_t dropDirections = 0;
    double singleForkMaxWeight = 0;
    double singleForkMaxWidth = 0;
    int32_t maxDropsPerPickup = 0;
    double clampLength = 0;
    double minclamping = 0;
    int32_t maxUnusedForksAtStart = 0;
    double minPickUpBracingFactor = 0;
    double minBoxSupportFactor = 0;
    double frameClearance = 0;
    int32_t outputspecversion = 1;
    std::string palletxyorigin;
    bool test1 = false;
    bool test2 = false;
    bool test3 = false;
    bool test4 = false;
    double lowForkOffset = 0;
    double highForkOffset = 0;

    // Copying is complete: every field, so the default copy is the record's Assign.
    bool operator==(const TXMLGripper&) const = default;

    // Symmetric: the two offsets lie the same whole number of pitches either side of distToStop.
    // Otherwise the high offset is the widest spread reachable in whole pitches and the low one 0.
    void CalcForkOffsets(bool symmetric);

    // A pitch that can be stepped by: positive and finite.
    static bool ForkPitchUsable(double pitch) noexcept;
    // forkPitch when usable; otherwise kDefaultForkPitch, with a warning.
    double UsableForkPitch() const;
    // The warning of a fork walk stopped after kMaxForkSteps.
    static void LogForkStepLimit();

    // Whether a box of this width and weight can be picked; twoForkMode asks for a second fork
    // when the box is forced to two forks or is too heavy or too wide for one.
    bool CanPickWidth(bool twoForkMode, bool forceTwoForks, double width, double weight) const;

    // Why no pick plan can be made with these settings; empty when one can. The settings after
    // construction have no forks (no side file was read); a conveyor that runs against the front
    // load direction plans no pickup at all.
    std::string WhyNoPickPlan() const;
};

// General options of one engine run, one copy per search thread.
struct TXMLOptInfo {
    // One flag per feature the engines test often; FeatureSetToFlags fills them from featureset.
    bool isKrelliv = false;
    bool isBramvel = false;
    bool isNisprel = false;
    bool isCartonThreads = false;
    bool isHZV = false;
    bool isCentering = false;
    bool isBazzick = false;
    bool isChimney = false;
    bool isQJW = false;
    bool isFandrel = false;
    bool isZuberai = false;
    bool isTavendor = false;
    bool isGlindor = false;
    bool isFlexiDimsSequenced = false;
    bool isFlexiZonesSeparated = false;
    bool isForceMaxNum = false;
    bool isVantric = false;
    bool isTepso = false;
    bool isQXW = false;
    bool isYondal = false;
    bool isTrasku = false;
    bool isVashtol = false;
    bool isVashtol2 = false;
    bool isMixOkWithMaxnumboxes = false;
    bool isCruvelin = false;
    bool isDolmeth = false;
    bool isQuorel = false;
    bool isTrabolen = false;
    bool isBelsingar = false;
    bool isPlosk = false;
    bool isOverSort = false;
    bool isJZN = false;
    bool isDabromit = false;
    bool isVemmacor = false;
    bool isQuarters = false;
    bool isCallomere = false;
    bool isLomberk = false;
    bool isVortanPLC = false;
    bool isDRoK = false;
    bool isSpreadTopLayer = false;
    bool isStablePallet = false;
    bool isMarnovi = false;
    bool isCorrith = false;
    bool isCorrith2 = false;
    bool isGorvath = false;
    bool isKetterow = false;
    bool isKettrival = false;
    bool isDEWNA = false;
    bool isSombrin = false;
    bool isTressunCarsProg = false;
    bool isTressunCarsResh = false;
    bool isWallLoading = false;
    bool isPendrowMfg = false;
    bool isZamble = false;
    bool isZZZ = false;

    int64_t starttick = 999999;  // milliseconds of the steady clock
    bool eachseqmustbefinished = true;
    int32_t maxseqlookahead = 0;
    bool boxseqiscontainerseq = false;
    bool checkfeasibilityonly = false;
    bool configsequenceisstrict = false;
    uint8_t containerselectionrule = 3;
    bool everythingmustbeloaded = false;
    TFeatureSet featureset{};
    TPalletModeSet palletmodes{};
    TThreadModeSet threadmodes{};
    bool groupnumberisprimarysequence = false;
    uint8_t groupsplittingrule = 1;
    bool loadfullstacksonly = false;
    int64_t maxoverallruntime = 999999000;  // milliseconds; a load's seconds times 1000 must fit
    // Units of a run above which the preprocessing would drop every supported-weight limit; no
    // input sets it and by default no count does (a plan must keep the limits whatever its size).
    // The weight-limit benchmark lowers it to measure what the limits cost.
    int32_t maxUnitsForWeightLimits = std::numeric_limits<int32_t>::max();
    bool neverexceedmaxvalue = false;
    int32_t numstagingpositions = 0;
    bool onecontainerperseqno = false;
    bool optimizeonvalue = false;
    uint8_t savedselectionrule = 0;
    double specialvalue = 0;
    std::string specialproductid;
    bool selectloadonvalue = false;
    bool sequencemeanspriority = false;
    bool sequencemixok = true;
    TThreadIx threadindex = 0;
    int32_t threadmask = 15;
    bool treatgroupsassets = false;
    bool usesequencewithingroups = false;
    bool secondgroupallowed = false;  // a pallet build may mix a second group in; no input key sets it yet
    TXMLGripper gripper;
    int32_t specialstackcodeseq = -1;
    std::string jobId;  // key of the job's thread barrier

    TXMLOptInfo() = default;
    // A plain copy would also carry the saved selection rule; Assign is the copy to use.
    TXMLOptInfo(const TXMLOptInfo&) = delete;
    TXMLOptInfo& operator=(const TXMLOptInfo&) = delete;

    // Copies every field except savedselectionrule, which belongs to the copy's own
    // save/restore pair. The gripper is copied, not shared.
    void Assign(const TXMLOptInfo& src);

    // Clears options that exclude each other; each step sees the results of the earlier ones.
    void ResolveConflicts();

    // The search variant this thread runs: the position of the threadindex-th set bit of threadmask.
    int ThreadVariant() const;

    // Ordinals outside the set's byte are never members.
    bool HasPalletMode(int mode) const;
    bool HasThreadMode(int mode) const;
    bool IsSingleLCMode() const;

    void StartTimer();
    bool WithinTimeLimit() const;
    // The same test against a given reading of the clock.
    bool WithinTimeLimitAt(int64_t nowMs) const;
    // Milliseconds of the steady clock, the time base of starttick.
    static int64_t TickCountMs();

    void SaveSelectionRule() { savedselectionrule = containerselectionrule; }
    void RestoreSelectionRule() { containerselectionrule = savedselectionrule; }

    void FeatureSetToFlags();
};

}  // namespace trv
