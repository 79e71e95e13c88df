// The engine driver's word on the centre-of-gravity margins of a stage's plan, whichever engine
// made it: the margins a loaded container breaks, and the units left off that no place could take
// with the goods' centre within them (engine/cog_warnings.hpp judges both).
#include <algorithm>
#include <string>
#include <vector>

#include "cle/optimizer.hpp"
#include "engine/cog_warnings.hpp"

namespace trv {

namespace {

// A container's two axes of margins, or none when its settings give none (or it is flexible: its
// size is the engine's choice, so its margins are not judged).
struct tContainerCog {
    std::string containerid;
    tCogAxis axis[2];  // along the length, across the width
    bool Limited() const noexcept { return axis[0].limited || axis[1].limited; }
};

}  // namespace

void TOptimizer::WarnCogMarginsNotKept(int32_t stageIndex) {
    const TXMLLoad* load = VolatileData->Solution.get();
    const TXMLStage* stage = stageIndex >= 1 && static_cast<std::size_t>(stageIndex) <= VolatileData->StageList.size()
                                 ? VolatileData->StageList[static_cast<std::size_t>(stageIndex - 1)].get()
                                 : nullptr;
    // The settings the engine was given for the container: the stage's or the load's override first.
    const auto cogOf = [&](const std::string& containerid) {
        tContainerCog cog;
        cog.containerid = containerid;
        TXMLContainer C;
        TXMLSettings S;
        {
            TFacadeLock lock(MasterData());
            TRecordRef<TXMLContainer> master;
            if (!MasterData().GetContainer(containerid, master) || !master) return cog;
            C.Assign(*master);
            TRecordRef<TXMLSettings> found;
            if (!(stage && MasterData().extractContainerSettings(stage->overridesettings, found)) &&
                !(load && MasterData().extractContainerSettings(load->overridesettings, found)))
                MasterData().extractContainerSettings(C.settingsid, found);
            if (found) S = *found;
        }
        if (C.flexiDims.flexibledims) return cog;
        // The job gives per cent; the engines read fractions.
        const double back = S.lengthcogbackmargin / 100, front = S.lengthcogfrontmargin / 100;
        const double left = S.widthcogleftmargin / 100, right = S.widthcogrightmargin / 100;
        cog.axis[0] = {back > 0 || front < 1, back, front, C.depth};
        cog.axis[1] = {left > 0 || right < 1, left, right, C.width};
        return cog;
    };

    const auto warn = [&](const std::string& text) {
        Logger->Log("WARNING: " + text, 0, LL_WARNING);
        VolatileData->warningList.push_back(text);
    };

    // The loaded containers of the stage: each with its margins and its load along both axes.
    struct tLoaded {
        tContainerCog cog;
        tCogLoad along[2];
        std::string name;
    };
    std::vector<tLoaded> loaded;
    for (const auto& lc : VolatileData->loadedContainersList) {
        if (lc->stage != stageIndex) continue;
        tLoaded x;
        x.cog = cogOf(lc->containerid);
        if (!x.cog.Limited()) continue;
        x.name = "container " + lc->containerid + " #" + std::to_string(lc->seqno);
        const double weight = lc->loadedweight;
        // A load holding fixed boxes is never moved as a whole; another may be, within its room.
        const bool fixed = lc->numfixed > 0;
        const double centres[2] = {lc->lengthgravitycentreperc / 100 * x.cog.axis[0].size,
                                   lc->widthgravitycentreperc / 100 * x.cog.axis[1].size};
        const double nears[2] = {lc->maxlength - lc->overalllength, lc->maxwidth - lc->overallwidth};
        const double fars[2] = {lc->maxlength, lc->maxwidth};
        for (int a = 0; a < 2; ++a) {
            const double c = centres[a];
            const double back = fixed ? 0 : std::max(nears[a], 0.0);
            const double ahead = fixed ? 0 : std::max(x.cog.axis[a].size - fars[a], 0.0);
            x.along[a] = {weight, c, c - back, c + ahead};
            if (weight > 0 && !CentreWithinMargins(x.cog.axis[a], c))
                warn(CentreOutsideWarning(x.name, x.cog.axis[a], a == 1, c, fixed));
        }
        loaded.push_back(std::move(x));
    }

    // The units left off, line by line; each line's least side bounds its centre toward either end.
    std::vector<const TXMLPtL*> lines;
    std::vector<tCogUnits> left;
    for (const auto& p : VolatileData->productsToLoadList) {
        if (p->stage != stageIndex || p->refused || p->numloaded >= p->quantity) continue;
        TRecordRef<TXMLProduct> product;
        if (!MasterData().extractPackage(p->productid, product) || !product) continue;
        const auto dim = [](double over, double own) { return over > 0.0001 ? over : own; };
        const double least = std::min({dim(p->overridelength, product->length), dim(p->overridewidth, product->width),
                                       dim(p->overrideheight, product->height)});
        const double weight = p->overrideweight > 0.0001 ? p->overrideweight : product->weight;
        lines.push_back(p.get());
        left.push_back({weight, std::max(least, 0.0), int64_t(p->quantity) - p->numloaded});
    }
    if (left.empty()) return;

    // Where the units might still go: every loaded container, and an empty one of each line of
    // containers the stage has not used up.
    struct tPlace {
        const tContainerCog* cog;
        tCogLoad along[2];
        std::string name;
    };
    std::vector<tContainerCog> empties;
    empties.reserve(VolatileData->containersToLoadList.size());
    for (const auto& L : VolatileData->containersToLoadList) {
        if (L->stage != stageIndex || L->containernum == 0 || !L->refused.empty()) continue;
        if (L->containernum > 0 && L->numused >= L->containernum) continue;
        empties.push_back(cogOf(L->containerid));
    }
    std::vector<tPlace> places;
    for (const tLoaded& x : loaded) places.push_back({&x.cog, {x.along[0], x.along[1]}, x.name});
    for (const tContainerCog& c : empties) places.push_back({&c, {}, "an empty container " + c.containerid});
    if (places.empty()) return;
    // A container without margins, or of a stage without loaded ones, puts no bound on them.
    const bool everyLimited = std::all_of(places.begin(), places.end(), [](const tPlace& p) { return p.cog->Limited(); });
    const bool unlimitedLoaded = std::any_of(VolatileData->loadedContainersList.begin(),
                                             VolatileData->loadedContainersList.end(), [&](const auto& lc) {
                                                 return lc->stage == stageIndex && !cogOf(lc->containerid).Limited();
                                             });
    if (!everyLimited || unlimitedLoaded) return;

    for (std::size_t j = 0; j < left.size(); ++j) {
        // Said only when no place reaches the margins on some axis: a true reason, never a guess.
        std::string why;
        bool none = true;
        for (const tPlace& place : places) {
            std::string axes;
            for (int a = 0; a < 2; ++a) {
                if (MarginsReachable(place.cog->axis[a], place.along[a], left, j)) continue;
                axes += (axes.empty() ? "" : " and ") + MarginsText(place.cog->axis[a], a == 1);
            }
            if (axes.empty()) {
                none = false;
                break;
            }
            why += (why.empty() ? "" : "; in ") + place.name + ", the goods' centre lies outside its margins " + axes;
        }
        if (!none) continue;
        const TXMLPtL& p = *lines[j];
        const bool one = left[j].count == 1;
        warn(std::to_string(left[j].count) + (one ? " unit" : " units") + " of product " + p.productid + " (line " +
             std::to_string(p.autoid) + (one ? ") is" : ") are") + " not loaded: the centre-of-gravity margins cannot be kept with " +
             (one ? "it" : "them") + ": wherever " + (one ? "it stands" : "they stand") + " in " + why);
    }
}

}  // namespace trv
