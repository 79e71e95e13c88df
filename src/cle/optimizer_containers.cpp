// The engine driver's container step: how many container types the engine gets, each container
// of the stage with its settings and customer rules, its ceiling and floor profile, axles, lost
// spaces, tube corners and zones, and the way back from an engine container to its line.
#include <algorithm>
#include <stdexcept>

#include "blocks/block_list_functions.hpp"
#include "cle/optimizer.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

bool IsPrepackaged(const TXMLContainer& c) { return LowerCase(c.containerid) == "prepackaged"; }

double Volume(const TXMLContainer& c) { return c.depth * c.width * c.height; }

// The height of a first-stage container of the customer's "YARGH" loads.
double BrennYarghHeight(std::string_view containerid, double maxh) {
    if (containerid == "75000038" || containerid == "75000043" || containerid == "75001490" ||
        containerid == "75000039")
        return std::min(maxh, 66.0);
    if (containerid == "75000860" || containerid == "75001479") return std::min(maxh, 60.0);
    return 65;
}

// Both walls of a profile point: across the width at both ends of the length when the container
// is irregular in front view, else along the length at both side walls.
void PutProfilePoint(IVexlo& engine, bool ceiling, int32_t base, const TXMLContainer& c, const TXMLCeilingFloor& p) {
    const T3DCoord a = c.irregularinfrontview ? T3DCoord{0, p.coord, p.height} : T3DCoord{p.coord, 0, p.height};
    const T3DCoord b =
        c.irregularinfrontview ? T3DCoord{c.depth, p.coord, p.height} : T3DCoord{p.coord, c.width, p.height};
    if (ceiling) {
        engine.PutHeightPoint(base, a);
        engine.PutHeightPoint(base, b);
    } else {
        engine.PutFloorPoint(base, a);
        engine.PutFloorPoint(base, b);
    }
}

}  // namespace

int32_t TOptimizer::CountContainers(int32_t stageIndex, TRecordRef<TXMLContainer>& stageTwoMaster,
                                    int32_t& smallest) {
    auto& containers = *Containers();
    auto& lines = VolatileData->containersToLoadList;
    int32_t count = 0;
    smallest = -1;
    if (FCodes.Voske) {
        for (const auto& c : containers)
            if (!IsPrepackaged(*c) && c->numavailable != 0) ++count;
        return count;
    }
    if (FCodes.Brenn && stageIndex == 1) {
        for (std::size_t i = 0; i < containers.size(); ++i) {
            const TXMLCtL& line = *lines.at(i);
            if (line.stage == 1) {
                ++count;
            } else {
                TRecordRef<TXMLContainer> master;
                if (MasterData().GetContainer(line.containerid, master) && master) stageTwoMaster = master;
            }
        }
        if (stageTwoMaster) {
            const int32_t zones = MasterData().CountZones(stageTwoMaster->containerid);
            if (zones > 1) count = zones * static_cast<int32_t>(containers.size());
        }
        return count;
    }
    double smallestVolume = 0;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        TXMLCtL& line = *lines.at(i);
        const TXMLContainer& c = *containers[i];
        if (FCodes.Brenn && stageIndex == 2 && (c.depth < 2 || c.width < 2)) {
            if (line.stage == 2) line.containernum = 0;
            continue;
        }
        if (smallest < 0 || Volume(c) < smallestVolume) {
            smallest = static_cast<int32_t>(i);
            smallestVolume = Volume(c);
        }
        if (line.stage == stageIndex && c.numavailable > 0) {
            ++count;
            if (FCodes.Morquell && c.dividerthickness > 0) count += 4;
        }
    }
    return count;
}

void TOptimizer::PutContainers(int32_t tryCount, int32_t stageIndex, TFeedState& feed) {
    IVexlo& engine = *CurrentEngine();
    auto* list = Containers();
    if (!list) throw std::runtime_error("the stage has no container list");
    auto& containers = *list;
    auto& lines = VolatileData->containersToLoadList;
    const TXMLLoad* load = VolatileData->Solution.get();
    const TXMLStage* stage = stageIndex >= 1 && static_cast<std::size_t>(stageIndex) <= VolatileData->StageList.size()
                                 ? VolatileData->StageList[static_cast<std::size_t>(stageIndex - 1)].get()
                                 : nullptr;

    TRecordRef<TXMLContainer> stageTwoMaster;
    int32_t smallest = -1;
    engine.InitContainers(CountContainers(stageIndex, stageTwoMaster, smallest));
    WarnJobRulesNotHeld(stageIndex);

    int32_t X = 0;  // the next engine container index
    for (std::size_t i = 0; i < containers.size(); ++i) {
        TXMLCtL& L = *lines.at(i);
        TXMLContainer& C = *containers[i];
        if (L.containernum == 0 || L.stage != stageIndex) continue;

        // The first id that names a set wins; a miss still hands back the first stored set.
        TRecordRef<TXMLSettings> found;
        if (!(stage && MasterData().extractContainerSettings(stage->overridesettings, found)) &&
            !(load && MasterData().extractContainerSettings(load->overridesettings, found)))
            MasterData().extractContainerSettings(C.settingsid, found);
        // A copy: the customer rules below adjust it for this container only; the stored set
        // stays as it is.
        TXMLSettings S = found ? *found : TXMLSettings{};
        feed.settingsFound = found != nullptr;
        feed.settings = S;

        const auto put = [&](TXMLContainer& c) {
            c.puttoengine = true;
            engine.PutContainer(X, c, S);
            WarnRulesNotHeld(c, S);
            return X++;
        };

        if (FCodes.Voske) {
            if (IsPrepackaged(C)) continue;
            PutSpaces(put(C), L, C);
            continue;
        }

        if (FCodes.Brenn) {
            double maxh = 99999;
            S.overallmaxstack = stageIndex == 2 ? 1 : 999999;
            for (const auto& p : VolatileData->productsToLoadList) {
                if (p->stage != 1) continue;
                TRecordRef<TXMLBrennCustomer> customer;
                if (!MasterData().GetBrennCustomer(p->puserstring1, customer) || !customer ||
                    customer->singleskuperpallet != "Y")
                    continue;
                if (stageIndex == 2) {
                    S.overallmaxstack = 2;
                    C.height = 80;
                } else {
                    C.height = 65;
                }
                C.highestplacecoordinate = C.height;
                maxh = 65;
                break;
            }
            S.maxnonimproveiters = stageIndex == 2 && StageTwoContainerHasZones() ? 64 : 22;
            if (stageIndex == 1) {
                const int32_t zones = stageTwoMaster ? MasterData().CountZones(stageTwoMaster->containerid) : 0;
                if (zones > 1) {
                    // One pallet per bay of the second-stage truck that takes this container.
                    for (int32_t z = 1; z <= zones; ++z) {
                        TRecordRef<TXMLZone> zone;
                        {
                            TFacadeLock lock(MasterData());
                            if (!MasterData().ExtractZone(stageTwoMaster->containerid, z, zone)) zone.reset();
                        }
                        if (!zone || !(zone->pckmatchingcode.empty() || zone->pckmatchingcode == C.containerid))
                            continue;
                        if (!zone->pckmatchingcode.empty()) feed.zoneMatch = true;
                        C.typeindex = ContainerTypeCode("pallet");
                        C.numavailable = 1;
                        C.height = std::min(zone->height - 5, 65.0);
                        C.highestplacecoordinate = C.height;
                        C.dividerindex = z;
                        put(C);
                    }
                    continue;
                }
                if (stageTwoMaster && load && load->loadid.starts_with("YARGH"))
                    C.height = BrennYarghHeight(C.containerid, maxh);
                // A line the rebalance did not mark keeps its caps.
                if (tryCount > 1 && L.rebalancevolumecap > 0) {
                    C.volumecapperc = L.rebalancevolumecap;
                    C.volumecapperciffinal = std::min(100.0, L.rebalancevolumecap * 1.2);
                }
                C.highestplacecoordinate = C.height;
            }
        }

        if (FCodes.OneCperP) {
            C.numavailable = 1;
            C.sequence = static_cast<int32_t>(i);
            double boxVolume = 0;
            if (!CLEData->cleBoxes.empty()) {
                const TCLEBox& first = *CLEData->cleBoxes.front();
                boxVolume = first.length * first.width * first.height;
            }
            if (Volume(C) > 9999 * boxVolume && static_cast<int32_t>(i) != smallest) continue;
            S.maxruntime = 2;
            S.maxnonimproveiters = 2;
        }
        if (FCodes.Gravimor) C.numavailable = 99;
        if (FCodes.Locus && VolatileData->orderJob && VolatileData->orderJob->JobTasks &&
            !VolatileData->orderJob->JobTasks->orderJobTask.empty() && C.containerid == "TOTE") {
            const std::string& site = VolatileData->orderJob->JobTasks->orderJobTask.front().SiteId;
            if (site == "VORQ") C.maxweight = 20;
            if (site == "PEMR" || site == "YORL") C.maxweight = 32;
        }

        const int32_t base = put(C);
        if (FCodes.Morquell && C.dividerthickness > 0) {
            for (int32_t d = 1; d <= 4; ++d) {
                C.dividerindex = d;
                put(C);
            }
        }
        PutSpaces(base, L, C);
    }
}

void TOptimizer::PutSpaces(int32_t base, const TXMLCtL& line, const TXMLContainer& c) {
    IVexlo& engine = *CurrentEngine();
    const std::string& id = line.containerid;

    // Every point the job gives: the store's count leaves out profiles of one or two points, yet two
    // points are a slope and one a height throughout, rules of the job all the same.
    for (const bool ceiling : {true, false}) {
        for (int32_t k = 0;; ++k) {
            TRecordRef<TXMLCeilingFloor> point;
            bool found;
            {
                TFacadeLock lock(MasterData());
                found = ceiling ? MasterData().ExtractHighPoint(id, k, point) : MasterData().ExtractLowPoint(id, k, point);
            }
            if (!found) break;
            if (point) PutProfilePoint(engine, ceiling, base, c, *point);
        }
    }

    // Records are taken under the facade lock and handed to the engine after it.
    std::vector<TRecordRef<TXMLAxle>> axles;
    std::vector<TRecordRef<TXMLLostSpace>> lostSpaces;
    std::vector<TRecordRef<TXMLZone>> zones;
    {
        TFacadeLock lock(MasterData());
        // Every axle: the engines hold two or more as two groups, a single one as carrying the whole load.
        TRecordRef<TXMLAxle> axle;
        for (int32_t k = 0; MasterData().ExtractAxleLimit(id, k, axle) && axle; ++k) axles.push_back(axle);
        TRecordRef<TXMLLostSpace> space;
        for (int32_t k = 0; MasterData().ExtractLostSpace(id, k, space) && space; ++k) lostSpaces.push_back(space);
        TRecordRef<TXMLZone> zone;
        for (int32_t k = 0; MasterData().GetLoadSpace(id, k, zone) && zone; ++k) zones.push_back(zone);
    }
    for (const auto& axle : axles) engine.PutAxleLimit(base, *axle);
    for (const auto& space : lostSpaces) engine.PutLostSpace(base, *space);
    if (LowerCase(c.containertype) == "tube") PutTubeCorners(base, c);
    for (const auto& stored : zones) {
        // Stored zones are read-only: the matching codes go on the copy put.
        TXMLZone zone = *stored;
        MatchingNamesToSet(zone.pckmatchingcode, c.treatblankasmatchingcode, zone.pmatching);
        engine.PutLoadSpace(base, zone);
    }
}

void TOptimizer::PutTubeCorners(int32_t base, const TXMLContainer& c) {
    IVexlo& engine = *CurrentEngine();
    // The four corners of the round cross-section, in slices of 5 degrees.
    for (int32_t angle = 0; angle < 90; angle += 5) {
        TXMLLostSpace ls;
        TBlockListFunctions::GetLostSpaceForTube(c, angle, ls);
        engine.PutLostSpace(base, ls);
        ls.depthcrd = c.depth - ls.depth;
        engine.PutLostSpace(base, ls);
        ls.depthcrd = 0;
        ls.widthcrd = 0;
        std::swap(ls.depth, ls.width);
        engine.PutLostSpace(base, ls);
        ls.depthcrd = c.depth - ls.depth;
        engine.PutLostSpace(base, ls);
    }
}

int32_t TOptimizer::ContainerToLoadIndex(int32_t engineIndex, int32_t stage) const {
    const auto* containers = Containers();
    if (!containers || !VolatileData) return -1;
    const auto& lines = VolatileData->containersToLoadList;
    const std::size_t n = std::min(containers->size(), lines.size());
    if (n == 0) return -1;
    const bool morquell = StaticData->IsFeatureCode("MORQUELL");
    const bool corrith = StaticData->IsFeatureCode("CORRITH");
    const bool brenn = StaticData->IsFeatureCode("Brenn");
    int64_t counter = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const TXMLCtL& line = *lines[i];
        const TXMLContainer& c = *(*containers)[i];
        if (line.stage == stage && c.puttoengine) {
            if (c.numavailable > 0) counter += 1;
            if (morquell && c.dividerthickness > 0) counter += 4;
            if (corrith && stage == 1 && c.dividerindex > 0) counter += c.dividerindex;
            if (brenn && stage == 1 && c.dividerindex > 0) counter += c.dividerindex - 1;
        }
        if (counter >= engineIndex) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(n - 1);
}

}  // namespace trv
