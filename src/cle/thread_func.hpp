// The best fill any search thread of one job has reported for the container being loaded: its
// loaded volume, the top height of that load and whether it took everything. One object per job,
// shared by every optimizer thread; each search resets it when it starts and reports its best load
// when it ends, and a construction may read it to stop once some thread has loaded everything.
#pragma once

#include <vector>

#include "foundation/thread_sync.hpp"

namespace trv::cle {

class TOpt;

class TThreadFunc {
public:
    // opt: the job's optimizer threads; kept, not used here.
    explicit TThreadFunc(const std::vector<TOpt*>* aOpt = nullptr) : opt(aOpt) {}
    TThreadFunc(const TThreadFunc&) = delete;
    TThreadFunc& operator=(const TThreadFunc&) = delete;

    // A volume more than 0.001 above the best takes all three values; a volume below 0.001 resets
    // them; a volume not more than 0.001 below the best with a lower height lowers the height only.
    void SetFillVolume(double volume, double height, bool allin);
    // The three values, read together.
    void GetFillVolume(double& volume, double& height, bool& allin);

private:
    TOpportunisticMutex lock;                  // guards the three values below
    const std::vector<TOpt*>* opt = nullptr;   // the job's threads; not owned, not used
    double bestContainerHeight = 9999999.0;    // never read or changed
    double bestContainerHeight2 = 9999999.0;   // top height of the best reported load
    double bestFillVolume = 0;                 // loaded volume of the best reported load
    bool bestAllIn = false;                    // the best reported load took everything
};

}  // namespace trv::cle
