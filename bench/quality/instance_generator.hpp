// The plan-quality instances: heterogeneous box sets for one 587 x 233 x 220 container, eleven
// classes by the number of box types, ten instances per class, each drawn from a fixed seed. Each
// instance is a self-contained job document on one line, as a client sends it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trv {

inline constexpr std::array<int32_t, 11> kQualityClasses = {3, 5, 8, 10, 12, 15, 20, 30, 40, 50, 100};
inline constexpr int32_t kQualityInstancesPerClass = 10;

inline constexpr double kQualityContainerLength = 587;
inline constexpr double kQualityContainerWidth = 233;
inline constexpr double kQualityContainerHeight = 220;

struct TQualityOptions {
    int32_t timeLimit = 10;  // s, the settings' `maxruntime`
    int32_t threadMask = 1;  // the load's `threadmask`
    // The settings' `maxnumpospercontainer`; -1 leaves it out (the XML default 1, which keeps
    // two-box packages off).
    int32_t maxPosPerContainer = -1;
    // The settings' `maxnonimproveiters`; -1 leaves it out (the XML default 100). With a time
    // limit that never decides, the search is bounded by iterations and repeats exactly.
    int32_t maxNonImproving = -1;
};

struct TQualityInstance {
    std::string name;    // "t003-01": class (box types) and instance number
    int32_t types = 0;
    int32_t index = 0;   // 1..kQualityInstancesPerClass
    double volumeRatio = 0;  // total box volume / container volume, 1.2 to 1.5
    std::string xml;     // the job, one line without a line end
};

TQualityInstance MakeQualityInstance(int32_t types, int32_t index, const TQualityOptions& options);
// Every class, every instance, in class order.
std::vector<TQualityInstance> MakeQualityInstances(const TQualityOptions& options);
// One job of exactly `units` boxes of ten smaller types ("b500"), for timing the server's own
// steps against the engine's.
TQualityInstance MakeTimingInstance(int32_t units, const TQualityOptions& options);

}  // namespace trv
