// The gripper of a side file whose keys are all absent, for the tests of every layer.
#pragma once

#include "model/opt_info.hpp"

namespace trv::testgripper {

// The gripper as the side file describes it when every key is absent.
inline TXMLGripper SideFileGripper() {
    TXMLGripper g;
    g.maxOverallRuntime = 999999;
    g.frontLoadDirection = 255;
    g.conveyorDirection = 1;
    g.maxSpread = 1250;
    g.maxReach = 600;
    g.distToStop = 625;
    g.numForks = 4;
    g.forkWidth = 90;
    g.forkBaseWidth = 90;
    g.forkPitch = 35;
    g.forkVerticalStroke = 200;
    g.forkMinPickupSideGap = 25;
    g.forkMinPickupTipGap = 30;
    g.forkMinDistance = 15;
    g.dropDirections = 2;
    g.singleForkMaxWeight = 17.5;
    g.singleForkMaxWidth = 350;
    g.maxDropsPerPickup = 1;
    g.clampLength = 200;
    g.minclamping = 40;
    g.maxUnusedForksAtStart = 3;
    g.minPickUpBracingFactor = 0.5;
    g.minBoxSupportFactor = 0.7;
    g.palletxyorigin = "far-right";
    g.CalcForkOffsets(true);
    return g;
}

}  // namespace trv::testgripper
