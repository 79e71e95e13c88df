// The local state of one Search call, shared by its robot rounds, zones and iterations. Private
// to the search's own files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cle/overlap_check.hpp"
#include "cle/sol.hpp"
#include "cle/zone_load.hpp"
#include "foundation/geometry_basics.hpp"
#include "engine/search_support.hpp"
#include "foundation/obj_list.hpp"

namespace trv::cle {

struct tSol::tSearchState {
    uint32_t searchStart = 0;                 // tick of the search's start; reset when the box-type target rises
    std::unique_ptr<tOverlapCheck> overlap;   // bound to cur
    TObjList<tZoneLoad> startLoads;           // the loads the iterations of the current zone start from
    std::unique_ptr<tZoneLoad> zoneStart;     // cur as the round's first zone began
    std::unique_ptr<tZoneLoad> preBuild;      // cur before the iteration's construction
    int32_t robotRound = 0;
    int32_t robotRoundsAllowed = kRobotRounds;
    double roundHeight = 0;                   // container height at the round's start
    int32_t itersBeforeZone = 0;              // zone iterations of the round's finished zones
    int32_t bestCountBeforeZone = 0;          // units of best at the end of the previous zone
    bool addLayerZone = false;                // the next zone is to be a new layer
    bool layersGivenUp = false;               // a layer zone gained nothing: the rest is loaded freely
    double separatorLength = 0;               // length best used in the previous zone
    int32_t firstSequence = -1;               // sequence of the first targeted box type; -1: sequences mix
    bool ok = false;                          // the round's finishing check passed
    bool forceMax = false;                    // the box data's force-max answer of the round's targets
    int32_t buildArg = -1;                    // the construction's argument
    // iterations
    bool compactionSwitched = false;          // the round's compaction switch has happened
    int32_t restartIndex = -1;                // start load of this iteration; -1: the zone start load
    int32_t acceptedRestartIndex = -1;        // restart index of the last accepted candidate
    int32_t lastChosenStart = -1;             // start load chosen most recently in the zone
    uint32_t zoneStartTick = 0;
    uint32_t zoneElapsed = 0;
    uint32_t elapsed = 0;
    int32_t diffBoxIters = 0;                 // iterations under the current box-type target
    uint32_t lastProgressStep = 0;            // elapsed div 250 at the last progress report
    int64_t progressMax = 0;                  // estimated iterations of the round
    bool centreInLength = false;              // the zone's post-processing flags
    bool spreadInLength = false;
    bool floorRowToEnd = false;
    std::vector<T3DCoord> fixedPlaces;        // the fixed boxes' places as the job gives them, over a zone
    // A zone after the first starts from best as the earlier zones left it; kept here, so that a zone
    // a stop cuts before its first candidate keeps it (the zone's head empties best).
    std::unique_ptr<tZoneLoad> priorBest;
    bool judged = false;                      // a candidate of the current zone was compared
    bool cutBeforeCandidate = false;          // a stop ended the zone's set-up or its first iteration unjudged
};

}  // namespace trv::cle
