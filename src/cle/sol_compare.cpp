// Which of two loaded containers is better: the rule both engines share, on this engine's loads.
#include "cle/sol.hpp"

#include "engine/loaded_container_rule.hpp"

namespace trv::cle {

namespace {

tLoadedContainerFigures FiguresOf(const TFinalLoad& x, double volumeWeight) {
    tLoadedContainerFigures f;
    f.container = x.container;
    f.allIn = x.allIn;
    f.minimumsReached = x.MinimumsReached();
    f.volume = x.loadedVolume;
    f.effVolume = x.effectiveVolume;
    f.value = x.loadedCost;
    f.qValue = x.loadedQValue;
    f.usedLength = x.usedLength;
    f.usedHeight = x.usedHeight;
    f.density = x.FootprintDensity();
    f.mixedFill = x.MixedFill(volumeWeight);
    return f;
}

}  // namespace

bool tSol::IsBetterLoadedContainer(const TFinalLoad& a, const TFinalLoad& b) const {
    return trv::IsBetterLoadedContainer(FiguresOf(a, volumeWeight), FiguresOf(b, volumeWeight), *container, *optInfo,
                                        *cData, *gData);
}

}  // namespace trv::cle
