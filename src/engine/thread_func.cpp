/*
 * Merges the loads reported by search threads into one shared best; each method holds the lock for
 * its whole body, so the three fill values are never read half updated.
 */
#include "engine/thread_func.hpp"

#include <mutex>

namespace trv {

void TThreadFunc::SetFillVolume(double volume, double height, bool allin) {
    std::lock_guard<TOpportunisticMutex> guard(lock);
    // Extended precision and exact compares: threads must agree on who improved.
    const long double v = volume;
    const long double best = bestFillVolume;
    if (best + 0.001L < v) {
        bestFillVolume = volume;
        bestContainerHeight2 = height;
        bestAllIn = allin;
    } else if (v < 0.001L) {
        bestFillVolume = 0;
        bestContainerHeight2 = 9999999.0;
        bestAllIn = false;
    } else if (v >= best - 0.001L && static_cast<long double>(height) < bestContainerHeight2) {
        // The stored volume and flag stay as they are: with a best of 10, a report of 9.9995 can
        // still lower the height.
        bestContainerHeight2 = height;
    }
}

void TThreadFunc::GetFillVolume(double& volume, double& height, bool& allin) {
    std::lock_guard<TOpportunisticMutex> guard(lock);
    volume = bestFillVolume;
    height = bestContainerHeight2;
    allin = bestAllIn;
}

double TThreadFunc::GetAndSetContainerHeight(double height, double correction) {
    std::lock_guard<TOpportunisticMutex> guard(lock);
    // Makes heights with different corrections comparable: 250 with 10 stores 240, and a later 260
    // with 5 is answered 245.
    const double h = height - correction;
    if (h <= bestContainerHeight) bestContainerHeight = h;
    return bestContainerHeight + correction;
}

}  // namespace trv
