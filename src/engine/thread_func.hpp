// The best fill any search thread of one job has reported for the container being loaded: its
// loaded volume, the top height of that load and whether it took everything; and, for the pallet
// engine, the lowest container height any thread settled on. One object per job stage, shared by
// every optimizer thread of either engine; each search resets the fill when it starts and reports
// its best load when it ends, and a construction may read it to stop once some thread has loaded
// everything.
#pragma once

#include "foundation/thread_sync.hpp"

namespace trv {

class TThreadFunc {
public:
    TThreadFunc() = default;
    TThreadFunc(const TThreadFunc&) = delete;
    TThreadFunc& operator=(const TThreadFunc&) = delete;

    // A volume more than 0.001 above the best takes all three values; a volume below 0.001 resets
    // them; a volume not more than 0.001 below the best with a lower height lowers the height only.
    void SetFillVolume(double volume, double height, bool allin);
    // The three values, read together.
    void GetFillVolume(double& volume, double& height, bool& allin);
    // Keeps height - correction when it is not above the lowest kept so far (never reset during a
    // run) and answers the lowest + correction. Only the pallet engine asks.
    double GetAndSetContainerHeight(double height, double correction);

private:
    TOpportunisticMutex lock;                  // guards the four values below
    double bestContainerHeight = 9999999.0;    // lowest height - correction reported
    double bestContainerHeight2 = 9999999.0;   // top height of the best reported load
    double bestFillVolume = 0;                 // loaded volume of the best reported load
    bool bestAllIn = false;                    // the best reported load took everything
};

}  // namespace trv
