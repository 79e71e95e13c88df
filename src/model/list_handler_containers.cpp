// The facade itself and its container family: containers, settings sets, zones, lost spaces,
// height points, axle limits and container drawing boxes.
#include <mutex>

#include "foundation/sort.hpp"
#include "model/io.hpp"
#include "model/list_handler_impl.hpp"

namespace trv {

TListHandler::TListHandler(std::shared_ptr<IStaticData> store)
    : logger(GetBufferedLogger()), StaticData(std::move(store)) {}

void TListHandler::Lock() { Critical.lock(); }
void TListHandler::Unlock() { Critical.unlock(); }

void TListHandler::LogWarning(const std::string& s) { logger->Log(s, 0, LL_WARNING); }

// ---- containers and settings ----

void TListHandler::addContainer(std::unique_ptr<TXMLContainer> Container) {
    if (!Container) return;
    const std::string key = Container->containerid;
    StaticData->ContainerList().AddOrSetValue(key, Share(std::move(Container)));
}

bool TListHandler::GetContainer(std::string_view id, TRecordRef<TXMLContainer>& container) {
    return Lookup(StaticData->ContainerList(), id, container);
}

void TListHandler::addContainerSettings(std::unique_ptr<TXMLSettings> containerSettings) {
    if (!containerSettings) return;
    const std::string key = containerSettings->settingsid;
    StaticData->ContainerSettingsList().AddOrSetValue(key, Share(std::move(containerSettings)));
}

bool TListHandler::extractContainerSettings(std::string_view id, TRecordRef<TXMLSettings>& settings) {
    auto& list = StaticData->ContainerSettingsList();
    if (auto found = list.Find(id)) {
        settings = std::move(found);
        return true;
    }
    settings = list.At(0);
    return false;
}

void TListHandler::getDefaultSettings(TRecordRef<TXMLSettings>& /*settings*/) {}

// ---- zones ----

void TListHandler::addZone(std::unique_ptr<TXMLZone> zone) {
    if (!zone) return;
    const std::string id = zone->containerid;
    AddInner(StaticData->ZoneList(), id, ZoneKey(zone->sequence), std::move(zone));
}

int32_t TListHandler::CountLoadSpaces(std::string_view id) { return CountInner(StaticData->ZoneList(), id); }
int32_t TListHandler::CountZones(std::string_view id) { return CountLoadSpaces(id); }

bool TListHandler::GetLoadSpace(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& ls) {
    const auto inner = StaticData->ZoneList().Find(id);
    if (!inner || ix < 0) return false;
    auto zones = inner->Values();
    if (static_cast<std::size_t>(ix) >= zones.size()) return false;
    // Sequences are the zone keys, hence unique: the order is total.
    SafeSort(zones, [](const TRecordRef<TXMLZone>& a, const TRecordRef<TXMLZone>& b) {
        return a->sequence < b->sequence;
    });
    ls = zones[static_cast<std::size_t>(ix)];
    return true;
}

bool TListHandler::GetFirstLoadSpace(std::string_view id, TRecordRef<TXMLZone>& ls) {
    const auto inner = StaticData->ZoneList().Find(id);
    if (!inner) return false;
    TRecordRef<TXMLZone> best;
    int32_t bound = 999999;
    for (const auto& z : inner->Values()) {
        if (z->sequence < bound) {
            bound = z->sequence;
            best = z;
        }
    }
    if (!best) return false;
    ls = std::move(best);
    return true;
}

bool TListHandler::ExtractZone(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& zone) {
    const auto inner = StaticData->ZoneList().Find(id);
    if (!inner) return false;
    const auto zones = inner->Values();
    // The zone after the numbered ones may be stored as 999.
    const bool orLast = static_cast<std::size_t>(ix) == zones.size() && ix >= 0;
    for (const auto& z : zones) {
        if (z->sequence == ix || (orLast && z->sequence == 999)) {
            zone = z;
            return true;
        }
    }
    return false;
}

void TListHandler::DeleteLoadSpaces(std::string_view id) {
    try {
        ClearInner(StaticData->ZoneList(), id);
    } catch (...) {
    }
}

// ---- lost spaces ----

void TListHandler::addlostSpace(std::unique_ptr<TXMLLostSpace> ls) {
    if (!ls) return;
    const std::string id = ls->containerid;
    std::string key =
        LostSpaceKey(ls->depth, ls->width, ls->height, ls->depthcrd, ls->widthcrd, ls->heightcrd);
    AddInner(StaticData->LostSpaceList(), id, std::move(key), std::move(ls));
}

int32_t TListHandler::CountLostSpaces(std::string_view id) {
    return CountInner(StaticData->LostSpaceList(), id);
}

bool TListHandler::ExtractLostSpace(std::string_view id, int32_t ix, TRecordRef<TXMLLostSpace>& ls) {
    return ExtractInnerAt(StaticData->LostSpaceList(), id, ix, ls);
}

void TListHandler::DeleteLostSpaces(std::string_view id) {
    try {
        ClearInner(StaticData->LostSpaceList(), id);
    } catch (...) {
    }
}

// ---- height points ----

void TListHandler::addHighPoint(std::unique_ptr<TXMLCeilingFloor> point) {
    if (!point) return;
    const std::string id = point->container;
    AddInner(StaticData->HighPointList(), id, CeilingFloorKey(point->coord, point->height), std::move(point));
}

void TListHandler::addLowPoint(std::unique_ptr<TXMLCeilingFloor> point) {
    if (!point) return;
    const std::string id = point->container;
    AddInner(StaticData->LowPointList(), id, CeilingFloorKey(point->coord, point->height), std::move(point));
}

// A profile needs more than two points to say anything.
int32_t TListHandler::CountHighPoints(std::string_view id) {
    const int32_t n = CountInner(StaticData->HighPointList(), id);
    return n > 2 ? n : 0;
}

int32_t TListHandler::CountLowPoints(std::string_view id) {
    const int32_t n = CountInner(StaticData->LowPointList(), id);
    return n > 2 ? n : 0;
}

bool TListHandler::ExtractHighPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) {
    return ExtractInnerAt(StaticData->HighPointList(), id, ix, hp);
}

bool TListHandler::ExtractLowPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) {
    return ExtractInnerAt(StaticData->LowPointList(), id, ix, hp);
}

void TListHandler::DeleteHighPoints(std::string_view id) { ClearInner(StaticData->HighPointList(), id); }
void TListHandler::DeleteLowPoints(std::string_view id) { ClearInner(StaticData->LowPointList(), id); }

// ---- axle limits ----

void TListHandler::addAxle(std::unique_ptr<TXMLAxle> ax) {
    if (!ax) return;
    const std::string id = ax->containerid;
    AddInner(StaticData->AxleList(), id, AxleKey(ax->containerid, ax->depthcrd), std::move(ax));
}

int32_t TListHandler::CountAxles(std::string_view id) { return CountInner(StaticData->AxleList(), id); }

bool TListHandler::ExtractAxleLimit(std::string_view id, int32_t ix, TRecordRef<TXMLAxle>& ax) {
    ax.reset();
    return ExtractInnerAt(StaticData->AxleList(), id, ix, ax);
}

void TListHandler::DeleteAxles(std::string_view id) {
    auto& axles = StaticData->AxleList();
    try {
        const std::size_t before = axles.Count();
        if (before == 0) return;
        logger->Log(
            "Deleting existing Axles for " + std::string(id) + " (list size: " + std::to_string(before) + ")",
            8, LL_INFO);
        axles.Remove(id);
        logger->Log("Axle list size: " + std::to_string(axles.Count()), 8, LL_INFO);
    } catch (...) {
    }
}

// ---- container drawing boxes ----

void TListHandler::addCDraw(std::unique_ptr<TXMLCDraw> cDraw) {
    if (!cDraw) return;
    const std::string id = cDraw->containerid;
    std::string key = CDrawKey(cDraw->containerid, cDraw->depth, cDraw->width, cDraw->height, cDraw->depthcrd,
                               cDraw->widthcrd, cDraw->heightcrd);
    AddInner(StaticData->CDrawList(), id, std::move(key), std::move(cDraw));
}

int32_t TListHandler::CountCDraws(std::string_view id) { return CountInner(StaticData->CDrawList(), id); }

bool TListHandler::ExtractCDraw(std::string_view id, int32_t ix, TRecordRef<TXMLCDraw>& cDraw) {
    return ExtractInnerAt(StaticData->CDrawList(), id, ix, cDraw);
}

// ---- the process's facade ----

namespace {
std::mutex gListHandlerMutex;
std::shared_ptr<IListHandler> gListHandler;
}  // namespace

std::shared_ptr<IListHandler> CreateListHandler(std::shared_ptr<IStaticData> store) {
    return std::make_shared<TListHandler>(std::move(store));
}

std::shared_ptr<IListHandler> GetListHandler() {
    std::shared_ptr<IListHandler> facade;
    {
        std::lock_guard lock(gListHandlerMutex);
        if (gListHandler) return gListHandler;
        facade = gListHandler = CreateListHandler(GetStaticData());
    }
    // The roll-off timeout comes from the settings; subscribed outside the lock (it may run at once).
    AddSettingsHandOver([weak = std::weak_ptr<IListHandler>(facade)](const TTrevaloIniProperties& settings) {
        if (auto f = weak.lock()) f->setTempProductTimeout(settings.TempProductTimeout());
    });
    return facade;
}

void ResetListHandlerForTesting() {
    std::shared_ptr<IListHandler> old;
    std::lock_guard lock(gListHandlerMutex);
    old.swap(gListHandler);
}

}  // namespace trv
