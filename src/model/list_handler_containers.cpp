// The facade itself and its container family: containers, settings sets, zones, lost spaces,
// height points, axle limits and container drawing boxes.
#include <mutex>
#include <span>
#include <vector>

#include "foundation/sort.hpp"
#include "model/io.hpp"
#include "model/list_handler_impl.hpp"

namespace trv {

// Serves container master data by forwarding to the lists of the store handed to the constructor.
// Containers and settings sets sit in flat lists under their own id, while zones, lost spaces,
// height points, axles and drawing boxes sit in an inner dictionary per container id, under a key
// formed from the record's own values. An add takes the record over, ignores null and files it
// under that key. Reads count the inner entries, pick one by position, or scan them when the zone
// sequence decides. The functions at the end create and drop the one facade the process shares.
TListHandler::TListHandler(std::shared_ptr<IStaticData> store)
    : logger(GetBufferedLogger()), StaticData(std::move(store)) {}

// The method bodies below do not take this lock themselves, so a caller that counts entries and
// then extracts them by position must hold it across the whole walk. Each Lock needs its Unlock on
// the same thread, which TFacadeLock ensures.
void TListHandler::Lock() { Critical.lock(); }
void TListHandler::Unlock() { Critical.unlock(); }

void TListHandler::LogWarning(const std::string& s) { logger->Log(s, 0, LL_WARNING); }

// ---- containers and settings ----

void TListHandler::addContainer(std::unique_ptr<TXMLContainer> Container) {
    if (!Container) return;
    // The id is copied out first because the order in which call arguments are evaluated is not
    // fixed: reading it inside the call below could happen after the record has been moved away.
    const std::string key = Container->containerid;
    StaticData->ContainerList().AddOrSetValue(key, Share(std::move(Container)));
}

bool TListHandler::GetContainer(std::string_view id, TRecordRef<TXMLContainer>& container) {
    return Lookup(StaticData->ContainerList(), id, container);
}

std::vector<TRecordRef<TXMLContainer>> TListHandler::Containers() { return StaticData->ContainerList().Values(); }

void TListHandler::addContainerSettings(std::unique_ptr<TXMLSettings> containerSettings) {
    if (!containerSettings) return;
    const std::string key = containerSettings->settingsid;
    StaticData->ContainerSettingsList().AddOrSetValue(key, Share(std::move(containerSettings)));
}

bool TListHandler::extractContainerSettings(std::string_view id, TRecordRef<TXMLSettings>& settings) {
    auto& list = StaticData->ContainerSettingsList();
    // One Find both tests and fetches, so the set cannot vanish between a check and a second
    // lookup.
    if (auto found = list.Find(id)) {
        settings = std::move(found);
        return true;
    }
    // A miss still overwrites settings, so callers must go by the return value and not by whether
    // settings is filled.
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

// Here ix is a position, not a sequence: with sequences 30, 10 and 20, ix 1 gives the zone with
// sequence 20.
bool TListHandler::GetLoadSpace(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& ls) {
    const TReadSection rs;
    const auto* inner = PeekInner(StaticData->ZoneList(), id);
    if (!inner || ix < 0 || static_cast<std::size_t>(ix) >= inner->Count()) return false;
    // Sequences are the zone keys, hence unique: the zone at position ix is the one with exactly
    // ix smaller sequences. A short list is ordered in place, without allocating.
    constexpr std::size_t kInPlace = 32;
    const TRecordRef<TXMLZone>* small[kInPlace];
    std::vector<const TRecordRef<TXMLZone>*> large;
    std::size_t n = 0;
    // The kept pointers refer to references inside the dictionary, so they may only be used while
    // rs is in scope. Returning false keeps the scan going, since every zone is needed for the
    // ordering.
    inner->Scan([&](const TRecordRef<TXMLZone>& z) {
        if (n < kInPlace) {
            small[n] = &z;
        } else {
            // Runs once, at the 33rd zone: n is 32, the 32 pointers gathered so far are copied
            // over and the new one is appended. From then on large holds the complete set and
            // small is no longer read.
            if (large.empty()) large.assign(small, small + kInPlace);
            large.push_back(&z);
        }
        ++n;
        return false;
    });
    // Checked again against the number actually scanned, as that can differ from the earlier Count
    // when another thread changes the zones in between; without it the indexing below could run
    // past the end.
    if (static_cast<std::size_t>(ix) >= n) return false;
    const auto bySequence = [](const TRecordRef<TXMLZone>* a, const TRecordRef<TXMLZone>* b) {
        return (*a)->sequence < (*b)->sequence;
    };
    // Only pointers are swapped while sorting, and just the chosen zone becomes a reference for
    // the caller.
    if (large.empty()) {
        std::span<const TRecordRef<TXMLZone>*> zones(small, n);
        // Insertion sort: a handful of zones, a total order.
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = i; j > 0 && bySequence(zones[j], zones[j - 1]); --j) std::swap(zones[j], zones[j - 1]);
        ls = LocalRef(*zones[static_cast<std::size_t>(ix)]);
    } else {
        SafeSort(large, bySequence);
        ls = LocalRef(*large[static_cast<std::size_t>(ix)]);
    }
    return true;
}

// With sequences 3, 1 and 999999, 3 gives way to 1 and 999999 is never taken; a container whose
// only zone has sequence 999999 has no first load space.
bool TListHandler::GetFirstLoadSpace(std::string_view id, TRecordRef<TXMLZone>& ls) {
    // Only a sequence below the bound counts, and only a strictly smaller one replaces the kept zone.
    return BestInner(
        StaticData->ZoneList(), id,
        [](const TXMLZone& z, const TXMLZone* kept) { return z.sequence < (kept ? kept->sequence : 999999); },
        ls);
}

// Matches the sequence itself, unlike GetLoadSpace: with sequences 10 and 20, ix 0 finds nothing
// here but gives zone 10 there.
bool TListHandler::ExtractZone(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& zone) {
    const TReadSection rs;
    const auto* inner = PeekInner(StaticData->ZoneList(), id);
    if (!inner) return false;
    // The zone after the numbered ones may be stored as 999.
    const bool orLast = ix >= 0 && static_cast<std::size_t>(ix) == inner->Count();
    const TRecordRef<TXMLZone>* found = nullptr;
    inner->Scan([&](const TRecordRef<TXMLZone>& z) {
        if (z->sequence == ix || (orLast && z->sequence == 999)) found = &z;
        return found != nullptr;
    });
    if (!found) return false;
    zone = LocalRef(*found);
    return true;
}

void TListHandler::DeleteLoadSpaces(std::string_view id) {
    // An exception ends here, so the caller gets no sign of a failed clearing; the height point
    // deletes let theirs through.
    try {
        ClearInner(StaticData->ZoneList(), id);
    } catch (...) {
    }
}

// ---- lost spaces ----

void TListHandler::addlostSpace(std::unique_ptr<TXMLLostSpace> ls) {
    if (!ls) return;
    const std::string id = ls->containerid;
    // Size and position both enter the key, so equal spaces at different places stay separate
    // entries. It is formed before the record is moved into the list.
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
    // Two points count as 0, three as 3. The extract methods do not apply this threshold, so with
    // two points ExtractHighPoint can still succeed although the count is 0.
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
    // Within a container the key varies only with depthcrd, so two axles at the same depthcrd
    // share one key.
    AddInner(StaticData->AxleList(), id, AxleKey(ax->containerid, ax->depthcrd), std::move(ax));
}

int32_t TListHandler::CountAxles(std::string_view id) { return CountInner(StaticData->AxleList(), id); }

bool TListHandler::ExtractAxleLimit(std::string_view id, int32_t ix, TRecordRef<TXMLAxle>& ax) {
    // Dropped before the lookup so that a miss cannot leave the axle of an earlier call in ax.
    ax.reset();
    return ExtractInnerAt(StaticData->AxleList(), id, ix, ax);
}

void TListHandler::DeleteAxles(std::string_view id) {
    auto& axles = StaticData->AxleList();
    try {
        // This counts the outer list, which has an entry per container id, so the logged sizes are
        // numbers of containers and not of axles.
        const std::size_t before = axles.Count();
        if (before == 0) return;
        logger->Log(
            "Deleting existing Axles for " + std::string(id) + " (list size: " + std::to_string(before) + ")",
            8, LL_INFO);
        // Takes out the container's whole entry, so the size logged next is one lower if the id
        // was present and no other thread changed the list meanwhile.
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
// Read and written only under gListHandlerMutex.
std::shared_ptr<IListHandler> gListHandler;
}  // namespace

// Each call makes a new facade and leaves gListHandler alone.
std::shared_ptr<IListHandler> CreateListHandler(std::shared_ptr<IStaticData> store) {
    return std::make_shared<TListHandler>(std::move(store));
}

std::shared_ptr<IListHandler> GetListHandler() {
    std::shared_ptr<IListHandler> facade;
    {
        std::lock_guard lock(gListHandlerMutex);
        if (gListHandler) return gListHandler;
        // GetStaticData runs with the mutex held and must not call back into GetListHandler, as
        // std::mutex is not re-entrant.
        facade = gListHandler = CreateListHandler(GetStaticData());
    }
    // The roll-off timeout comes from the settings; subscribed outside the lock (it may run at once).
    AddSettingsHandOver([weak = std::weak_ptr<IListHandler>(facade)](const TTrevaloIniProperties& settings) {
        if (auto f = weak.lock()) f->setTempProductTimeout(settings.TempProductTimeout());
    });
    return facade;
}

void ResetListHandlerForTesting() {
    // Declared before the lock so that it is destroyed after it: if this was the last reference,
    // the facade is torn down with the mutex already released.
    std::shared_ptr<IListHandler> old;
    std::lock_guard lock(gListHandlerMutex);
    old.swap(gListHandler);
}

}  // namespace trv
