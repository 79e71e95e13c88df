// The state of one result reading of the engine driver, shared by the files of its steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cle/optimizer.hpp"
#include "foundation/numbers.hpp"
#include "foundation/prod_type.hpp"
#include "foundation/text.hpp"

namespace trv {

struct TOptimizer::TResultRun {
    TXMLLoad& load;
    std::vector<std::shared_ptr<tGripperFunctions>>& gripperSolution;
    const int32_t stageIndex;
    std::string_view step = "1";  // names the step in the error line
    int32_t t = 0;                // the engine thread whose result counts
    TXMLStage acc;                // the stage's totals as they are read
    int32_t seqno = 0;            // of the last loaded container written
    TCLELoadingList records;      // the engine's loaded containers

    // The loaded container being written.
    TXMLLoadedContainer* lc = nullptr;
    int32_t factor = 1;  // identical containers it stands for: its units count that often
    std::set<std::string, CaseInsensitiveLess> products;
    int32_t blockCounter = 0;
    double sumL = 0, sumW = 0, sumH = 0;  // weight x centre, per axis
    double axleMoment = 0;
    double footprint = 0;                 // area of the blocks standing on the floor
    double farL = 0, farW = 0, farH = 0;  // largest far edges
    double nearL = 9999999, nearW = 9999999;
    bool anyBlock = false;
    std::vector<std::pair<TXMLPtL*, int32_t>> counted;  // units added to lines, to withdraw

    TResultRun(TXMLLoad& l, std::vector<std::shared_ptr<tGripperFunctions>>& g, int32_t s)
        : load(l), gripperSolution(g), stageIndex(s) {}

    void StartContainer(TXMLLoadedContainer& container, int32_t times) {
        lc = &container;
        factor = times;
        products.clear();
        blockCounter = 0;
        sumL = sumW = sumH = axleMoment = footprint = farL = farW = farH = 0;
        nearL = nearW = 9999999;
        anyBlock = false;
        counted.clear();
    }

    // units x factor more on the line, kept so that they can be withdrawn.
    void Count(TXMLPtL& line, int64_t units) {
        const int32_t before = line.numloaded;
        line.numloaded = Saturated(int64_t(before) + units * factor);
        counted.emplace_back(&line, line.numloaded - before);
    }

    static int32_t Saturated(int64_t v) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
};

namespace optimizer_detail {

// The nearest integer, a half going to the even one.
inline int32_t Nint(double v) { return RoundHalfEven32(v); }

// A roll's volume is that of its cylinder.
inline double ProductVolume(const TXMLProduct& p) {
    if (StrToProdType(p.type) == ptRoll) return std::numbers::pi * (p.length / 2) * (p.width / 2) * p.height;
    return p.length * p.width * p.height;
}

}  // namespace optimizer_detail

}  // namespace trv
