/*
 * Gives one job its own view of the master data: what the job adds is kept in a private record
 * store, and the rest is read from the shared handler. Reads choose between the two facades by
 * product or container id, or by a flag for a whole list of codes, without taking the write lock.
 * An add takes that lock, first copies into the job's store the stored entries that must stay
 * visible beside the new one, then adds the record there. Ids and flags are published with release
 * ordering after that copying, which is what lets readers switch over without a lock.
 */
#include "model/job_master_data.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trv {

namespace {

// The parts of a container, one bit each.
enum : uint32_t {
    kAxles = 1u << 0,
    kZones = 1u << 1,
    kLostSpaces = 1u << 2,
    kCeiling = 1u << 3,
    kFloor = 1u << 4,
    kDrawings = 1u << 5,
    // Six parts make this 63, the mask of bits 0 to 5. A seventh part needs the shift raised here,
    // a line in ForEachPart and a line in the copying of GivePart.
    kAllParts = (1u << 6) - 1,
};

// The stored entries of id's inner dictionary, appended to the job's in their order.
template <class T>
void TakeInner(const TRecordList2<T>& from, TRecordList2<T>& to, std::string_view id) {
    // An id with nothing stored returns before GetOrAdd, so no empty inner dictionary is made for
    // it in the job's store.
    const auto inner = from.Find(id);
    if (!inner) return;
    const auto own = to.GetOrAdd(id, [] { return std::make_shared<TRecordList<T>>(); });
    // The stored keys are kept, because an entry the job gives later must meet the stored one
    // under the same key to replace it.
    for (auto& e : inner->Entries()) own->AddOrSetValue(e.key, std::move(e.value));
}

template <class T>
void TakeList(const TRecordList<T>& from, TRecordList<T>& to) {
    // Used for the lists that have no inner dictionary per id. It removes nothing from the target,
    // so it has to run before the job's first own entry, or a stored entry would overwrite a job's
    // entry of the same key.
    for (auto& e : from.Entries()) to.AddOrSetValue(e.key, std::move(e.value));
}

// Ownership is the rule everything here rests on. A product or container id, or a whole list of
// codes, belongs either to the shared handler or to the job, and it passes to the job once and
// never back. From then on reads of it go to FOwn alone, so entries added to the store later for
// that id are not seen by this job.
class TJobListHandler final : public IListHandler {
  public:
    // FOwn is built over FRecords, so FRecords must stay declared before FOwn: members are
    // initialized in the order of their declaration, not in the order of this list.
    TJobListHandler(std::shared_ptr<IListHandler> shared, std::shared_ptr<IStaticData> store)
        : FShared(std::move(shared)),
          FStore(std::move(store)),
          FRecords(CreateJobRecordStore()),
          FOwn(CreateListHandler(FRecords)) {}

    // ---- parameters ----
    void addParameters(const TXMLParameters& Parameters) override {
        // The copy is made before the lock is taken, so the lock covers only the swap of a
        // pointer. A reader that already holds the former set keeps it whole, since a set is
        // replaced and not edited.
        auto copy = std::make_shared<const TXMLParameters>(Parameters);
        std::lock_guard lock(FParametersLock);
        FParameters = std::move(copy);
    }
    std::shared_ptr<const TXMLParameters> Parameters() override {
        {
            std::lock_guard lock(FParametersLock);
            if (FParameters) return FParameters;
        }
        // The two sets are not merged field by field: either the job's set is returned whole or
        // the stored one. The lock is already released here, so it is not held during the call
        // into the shared handler.
        return FShared->Parameters();
    }

    // ---- containers and settings ----
    void addContainer(std::unique_ptr<TXMLContainer> Container) override {
        if (!Container) return;
        // Copied out because Container is moved away below, while the id is still needed to
        // publish it.
        const std::string id = Container->containerid;
        std::lock_guard lock(FWrite);
        // Parts the job gave before the container itself survive. With axles given first, given is
        // 1 and the mask below is 63 & ~1 = 62, so the zones, lost spaces, height points and
        // drawings that came along from the store are removed and the job's axles stay.
        TContainerState& state = FContainerStates[id];
        // Defined by the job: none of the parts stored for the id, only those the job gives.
        ForEachPart(kAllParts & ~state.given, [&](auto& list) { list.Remove(id); });
        state.defined = true;
        FOwn->addContainer(std::move(Container));
        // Comes last because publishing sends readers to FOwn: for an id new to the job, the
        // record has to be there before they arrive.
        Publish(FContainers, FContainerCount, id);
    }
    bool GetContainer(std::string_view id, TRecordRef<TXMLContainer>& container) override {
        return ForContainer(id).GetContainer(id, container);
    }
    std::vector<TRecordRef<TXMLContainer>> Containers() override {
        // The stored order, a container the job holds in its stored place, the job's new ones after.
        std::vector<TRecordRef<TXMLContainer>> all = FShared->Containers();
        // A job without containers of its own gets the shared list as it is, with no lookup per
        // container.
        if (FContainerCount.load(std::memory_order_acquire) == 0) return all;
        // With A, B and C stored, and a job that gives its own B and a new D, the result is A, the
        // job's B, C, D.
        std::vector<TRecordRef<TXMLContainer>> out;
        out.reserve(all.size());
        for (auto& c : all) {
            if (!OwnsContainer(c->containerid)) {
                out.push_back(std::move(c));
            } else if (auto own = FRecords->ContainerList().Find(c->containerid)) {
                out.push_back(std::move(own));
            }
        }
        for (auto& c : FRecords->ContainerList().Values()) {
            TRecordRef<TXMLContainer> stored;
            // Only the returned flag counts here. An id the shared handler knows was already
            // placed by the loop above, so adding it again would list the container twice.
            if (!FShared->GetContainer(c->containerid, stored)) out.push_back(std::move(c));
        }
        return out;
    }
    void addContainerSettings(std::unique_ptr<TXMLSettings> containerSettings) override {
        if (!containerSettings) return;
        std::lock_guard lock(FWrite);
        FOwn->addContainerSettings(std::move(containerSettings));
        // Counts adds, not distinct ids: a set that replaces another of the same id raises it too.
        // Readers only ask whether it is zero, and the release makes the added set visible to a
        // reader that sees the new count.
        FSettingsCount.fetch_add(1, std::memory_order_release);
    }
    bool extractContainerSettings(std::string_view id, TRecordRef<TXMLSettings>& settings) override {
        if (FSettingsCount.load(std::memory_order_acquire) == 0) return FShared->extractContainerSettings(id, settings);
        if (auto own = FRecords->ContainerSettingsList().Find(id)) {
            settings = std::move(own);
            return true;
        }
        // True means the id itself was found. On the way to the false below, settings may still
        // receive a substitute, so a caller must look at the result and not only at the reference.
        if (FShared->extractContainerSettings(id, settings)) return true;
        // Absent: the first set of the enumeration order, the job's in place of a stored one it replaces.
        if (settings) {
            if (auto own = FRecords->ContainerSettingsList().Find(settings->settingsid)) settings = std::move(own);
        } else {
            // Reached when the shared handler left no set at all; the first of the job's own then
            // serves as the substitute.
            settings = FRecords->ContainerSettingsList().At(0);
        }
        return false;
    }
    // Settings the job adds have no influence on the default, which is the shared handler's in
    // every case.
    void getDefaultSettings(TRecordRef<TXMLSettings>& settings) override { FShared->getDefaultSettings(settings); }

    // ---- zones ----
    void addZone(std::unique_ptr<TXMLZone> zone) override {
        AddContainerPart(std::move(zone), &TXMLZone::containerid, kZones, &IListHandler::addZone);
    }
    int32_t CountLoadSpaces(std::string_view id) override { return ForContainer(id).CountLoadSpaces(id); }
    int32_t CountZones(std::string_view id) override { return ForContainer(id).CountZones(id); }
    bool GetLoadSpace(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& ls) override {
        return ForContainer(id).GetLoadSpace(id, ix, ls);
    }
    bool GetFirstLoadSpace(std::string_view id, TRecordRef<TXMLZone>& ls) override {
        return ForContainer(id).GetFirstLoadSpace(id, ls);
    }
    bool ExtractZone(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& zone) override {
        return ForContainer(id).ExtractZone(id, ix, zone);
    }
    // Works on the job's view only. The container becomes the job's with an empty part, while the
    // stored zones remain for whoever reads the shared handler.
    void DeleteLoadSpaces(std::string_view id) override { GiveNone(id, kZones); }

    // ---- lost spaces ----
    void addlostSpace(std::unique_ptr<TXMLLostSpace> ls) override {
        AddContainerPart(std::move(ls), &TXMLLostSpace::containerid, kLostSpaces, &IListHandler::addlostSpace);
    }
    int32_t CountLostSpaces(std::string_view id) override { return ForContainer(id).CountLostSpaces(id); }
    bool ExtractLostSpace(std::string_view id, int32_t ix, TRecordRef<TXMLLostSpace>& ls) override {
        return ForContainer(id).ExtractLostSpace(id, ix, ls);
    }
    void DeleteLostSpaces(std::string_view id) override { GiveNone(id, kLostSpaces); }

    // ---- height points ----
    void addHighPoint(std::unique_ptr<TXMLCeilingFloor> point) override {
        AddContainerPart(std::move(point), &TXMLCeilingFloor::container, kCeiling, &IListHandler::addHighPoint);
    }
    void addLowPoint(std::unique_ptr<TXMLCeilingFloor> point) override {
        AddContainerPart(std::move(point), &TXMLCeilingFloor::container, kFloor, &IListHandler::addLowPoint);
    }
    int32_t CountHighPoints(std::string_view id) override { return ForContainer(id).CountHighPoints(id); }
    int32_t CountLowPoints(std::string_view id) override { return ForContainer(id).CountLowPoints(id); }
    bool ExtractHighPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) override {
        return ForContainer(id).ExtractHighPoint(id, ix, hp);
    }
    bool ExtractLowPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) override {
        return ForContainer(id).ExtractLowPoint(id, ix, hp);
    }
    void DeleteHighPoints(std::string_view id) override { GiveNone(id, kCeiling); }
    void DeleteLowPoints(std::string_view id) override { GiveNone(id, kFloor); }

    // ---- axle limits ----
    void addAxle(std::unique_ptr<TXMLAxle> ax) override {
        AddContainerPart(std::move(ax), &TXMLAxle::containerid, kAxles, &IListHandler::addAxle);
    }
    int32_t CountAxles(std::string_view id) override { return ForContainer(id).CountAxles(id); }
    bool ExtractAxleLimit(std::string_view id, int32_t ix, TRecordRef<TXMLAxle>& ax) override {
        return ForContainer(id).ExtractAxleLimit(id, ix, ax);
    }
    void DeleteAxles(std::string_view id) override { GiveNone(id, kAxles); }

    // ---- container drawing boxes ----
    void addCDraw(std::unique_ptr<TXMLCDraw> cDraw) override {
        AddContainerPart(std::move(cDraw), &TXMLCDraw::containerid, kDrawings, &IListHandler::addCDraw);
    }
    int32_t CountCDraws(std::string_view id) override { return ForContainer(id).CountCDraws(id); }
    bool ExtractCDraw(std::string_view id, int32_t ix, TRecordRef<TXMLCDraw>& cDraw) override {
        return ForContainer(id).ExtractCDraw(id, ix, cDraw);
    }

    // ---- products ----
    void addProduct(std::unique_ptr<TXMLProduct> product) override {
        // The only add that passes true, so the stored product record is not copied first. Unlike
        // a container defined by the job, the product still keeps its stored orientations,
        // configurations and drawing elements.
        AddProductPart(std::move(product), &TXMLProduct::productid, true, &IListHandler::addProduct);
    }
    bool PackageExists(std::string_view id) override { return ForProduct(id).PackageExists(id); }
    bool extractPackage(std::string_view id, TRecordRef<TXMLProduct>& package) override {
        return ForProduct(id).extractPackage(id, package);
    }
    bool GetProductByCategory(std::string_view category, TRecordRef<TXMLProduct>& product) override {
        // The job's products are searched first, so a job's product in the category wins over a
        // stored one.
        if (FProductCount.load(std::memory_order_acquire) != 0 && FOwn->GetProductByCategory(category, product))
            return true;
        if (!FShared->GetProductByCategory(category, product)) return false;
        // The stored category names an id the job gives a product of its own.
        if (OwnsProduct(product->productid)) product = FRecords->ProductList().Find(product->productid);
        // An id can be the job's through an orientation or configuration alone, with no product
        // record behind it. The lookup above may then give null, which has to be reported as not
        // found.
        return product != nullptr;
    }
    std::string GetProductDisplayString(std::string_view id, std::string_view field) override {
        return ForProduct(id).GetProductDisplayString(id, field);
    }
    int32_t GetProductColour(std::string_view id) override { return ForProduct(id).GetProductColour(id); }
    // This and the timeout act on the shared handler; the job's own products are not touched by
    // either.
    bool RollOffTempProducts() override { return FShared->RollOffTempProducts(); }
    void setTempProductTimeout(int32_t t) override { FShared->setTempProductTimeout(t); }

    // ---- orientations ----
    void addOrientation(std::unique_ptr<TXMLOrientation> orientation) override {
        AddProductPart(std::move(orientation), &TXMLOrientation::productid, false, &IListHandler::addOrientation);
    }
    int32_t CountOrientations(std::string_view id) override { return ForProduct(id).CountOrientations(id); }
    bool extractOrientation(std::string_view id, int32_t ix, TRecordRef<TXMLOrientation>& orientation) override {
        return ForProduct(id).extractOrientation(id, ix, orientation);
    }
    bool copyOrientation(std::string_view id, int32_t ix, TXMLOrientation& orientation) override {
        return ForProduct(id).copyOrientation(id, ix, orientation);
    }

    // ---- configurations ----
    void addConfig(std::unique_ptr<TXMLConfig> config) override {
        AddProductPart(std::move(config), &TXMLConfig::productid, false, &IListHandler::addConfig);
    }
    void addConfigAveraged(std::unique_ptr<TXMLConfig> config) override {
        AddProductPart(std::move(config), &TXMLConfig::productid, false, &IListHandler::addConfigAveraged);
    }
    int32_t CountConfigs(std::string_view id) override { return ForProduct(id).CountConfigs(id); }
    TRecordRef<TXMLConfig> FindConfig(std::string_view id, int32_t ix) override {
        return ForProduct(id).FindConfig(id, ix);
    }
    bool extractConfig(std::string_view id, int32_t ix, TRecordRef<TXMLConfig>& config) override {
        return ForProduct(id).extractConfig(id, ix, config);
    }
    bool extractConfig(std::string_view id, int32_t numUnits, bool passThrough,
                       TRecordRef<TXMLConfig>& config) override {
        return ForProduct(id).extractConfig(id, numUnits, passThrough, config);
    }
    bool GetLargestConfigForQuantity(std::string_view productId, int32_t qty, bool requirePassThrough,
                                     TRecordRef<TXMLConfig>& config) override {
        return ForProduct(productId).GetLargestConfigForQuantity(productId, qty, requirePassThrough, config);
    }
    bool extractSmallestPalletizedConfig(std::string_view id, TRecordRef<TXMLConfig>& config) override {
        return ForProduct(id).extractSmallestPalletizedConfig(id, config);
    }
    bool extractSmallestConfig(std::string_view id, TRecordRef<TXMLConfig>& config) override {
        return ForProduct(id).extractSmallestConfig(id, config);
    }
    bool extractDoorwayConfig(std::string_view id, TRecordRef<TXMLConfig>& config) override {
        return ForProduct(id).extractDoorwayConfig(id, config);
    }
    bool ProductHasPassThroughConfig(std::string_view productId) override {
        return ForProduct(productId).ProductHasPassThroughConfig(productId);
    }
    bool ProductHasDoorwayConfig(std::string_view productId) override {
        return ForProduct(productId).ProductHasDoorwayConfig(productId);
    }
    bool getAllConfigs(std::string_view id, std::vector<TRecordRef<TXMLConfig>>& configs) override {
        return ForProduct(id).getAllConfigs(id, configs);
    }
    void DeleteConfigs(std::string_view id) override {
        std::lock_guard lock(FWrite);
        // Without this step the id could still be the shared handler's, and reads would go on
        // finding the stored configurations. Taking the product first also keeps its record,
        // orientations and drawing elements readable after the configurations are gone.
        TakeProduct(id, false);
        FOwn->DeleteConfigs(id);
    }
    void TotalProductVolume(std::string_view productId, int32_t qty, double& volume, double& weight) override {
        ForProduct(productId).TotalProductVolume(productId, qty, volume, weight);
    }
    int32_t TotalContainersNeeded(std::string_view productId, int32_t qty) override {
        return ForProduct(productId).TotalContainersNeeded(productId, qty);
    }
    int32_t GetProductBundle(std::string_view productId, const TXMLConfig& config) override {
        return ForProduct(productId).GetProductBundle(productId, config);
    }
    // Both work on the master data as loaded.
    void DumpConfigs() override { FShared->DumpConfigs(); }
    void ReDoBrennConfigs() override { FShared->ReDoBrennConfigs(); }

    // ---- product drawing elements ----
    void addPDraw(std::unique_ptr<TXMLPDraw> pdraw) override {
        AddProductPart(std::move(pdraw), &TXMLPDraw::productid, false, &IListHandler::addPDraw);
    }
    bool HasPDraws(std::string_view id) override { return ForProduct(id).HasPDraws(id); }
    int32_t CountPDraws(std::string_view id) override { return ForProduct(id).CountPDraws(id); }
    bool extractPDraw(std::string_view id, int32_t ix, TRecordRef<TXMLPDraw>& pdraw) override {
        return ForProduct(id).extractPDraw(id, ix, pdraw);
    }
    std::vector<TRecordRef<TXMLPDraw>> extractAllPDrawsForConfig(std::string_view id, int32_t cfgIx) override {
        return ForProduct(id).extractAllPDrawsForConfig(id, cfgIx);
    }
    void CalcPDraw(const TXMLPDraw& PDraw, int32_t orientation, double pckl, double pckw, double pckh, double& x,
                   double& y, double& z, double& l, double& w, double& h) override {
        // All input comes through the arguments and no id is looked up, so there is nothing to
        // choose between the job and the store.
        FShared->CalcPDraw(PDraw, orientation, pckl, pckw, pckh, x, y, z, l, w, h);
    }

    // ---- stack codes and rules ----
    void addStackCode(std::unique_ptr<TXMLStackCode> sc) override {
        if (!sc) return;
        std::lock_guard lock(FWrite);
        TakeCodes(FStackCodes, [&] { TakeList(FStore->StackCodeList(), FRecords->StackCodeList()); });
        // The key is built while sc still holds the code; the next line moves it into the record.
        const std::string key = StackCodeKey(sc->code);
        TRecordRef<TXMLStackCode> record(std::move(sc));
        // The same record goes into two lists: this one holds the job's codes alone, for the
        // search by number, and the other holds them together with the stored ones for every other
        // read.
        FJobStackCodes.AddOrSetValue(key, record);
        FRecords->StackCodeList().AddOrSetValue(key, std::move(record));
    }
    int32_t CountStackCodes() override { return ForCodes(FStackCodes).CountStackCodes(); }
    bool ExtractStackCode(std::string_view id, TRecordRef<TXMLStackCode>& sc) override {
        return ForCodes(FStackCodes).ExtractStackCode(id, sc);
    }
    bool ExtractStackCodeBySeq(int32_t seq, TRecordRef<TXMLStackCode>& sc) override {
        if (!FStackCodes.load(std::memory_order_acquire)) return FShared->ExtractStackCodeBySeq(seq, sc);
        // The job's own code of that number comes before a stored one.
        const TRecordRef<TXMLStackCode>* found = nullptr;
        // Opened before the scan and kept until LocalRef has made its reference, because found
        // points at an entry inside the list and not at a reference of our own.
        const TReadSection rs;
        FJobStackCodes.Scan([&](const TRecordRef<TXMLStackCode>& c) {
            if (c->seq == seq) found = &c;
            return found != nullptr;
        });
        if (found) {
            sc = LocalRef(*found);
            return true;
        }
        // None of the job's codes has the number, so the combined list is searched, which holds
        // the stored codes as well.
        return FOwn->ExtractStackCodeBySeq(seq, sc);
    }
    void AddStackRule(std::unique_ptr<TXMLStacking> stacking) override {
        if (!stacking) return;
        std::lock_guard lock(FWrite);
        // The rules are read by position, so stored and job's rules must stand in one list. The
        // stored ones go in first, and the job's follow or replace them.
        TakeCodes(FStackRules, [&] { TakeList(FStore->StackRuleList(), FRecords->StackRuleList()); });
        FOwn->AddStackRule(std::move(stacking));
    }
    int32_t CountStackRules() override { return ForCodes(FStackRules).CountStackRules(); }
    bool ExtractStackRule(int32_t ix, TRecordRef<TXMLStacking>& sr) override {
        return ForCodes(FStackRules).ExtractStackRule(ix, sr);
    }
    bool StackRuleExists(std::string_view key) override { return ForCodes(FStackRules).StackRuleExists(key); }

    // ---- combine codes and combinations ----
    std::unique_ptr<TXMLCombiCode> addCombiCode(std::unique_ptr<TXMLCombiCode> cc) override {
        // Null comes straight back, before the lock and before the stored codes are taken, so it
        // does not switch the job to a list of its own.
        if (!cc) return cc;
        std::lock_guard lock(FWrite);
        TakeCodes(FCombiCodes, [&] { TakeList(FStore->CombiCodeList(), FRecords->CombiCodeList()); });
        return FOwn->addCombiCode(std::move(cc));
    }
    int32_t CountCombiCodes() override { return ForCodes(FCombiCodes).CountCombiCodes(); }
    std::vector<TRecordRef<TXMLCombiCode>> CombiCodes() override { return ForCodes(FCombiCodes).CombiCodes(); }
    bool ExtractCombiCode(std::string_view id, TRecordRef<TXMLCombiCode>& cc) override {
        return ForCodes(FCombiCodes).ExtractCombiCode(id, cc);
    }
    void DeleteCombiCode(std::string_view c) override {
        std::lock_guard lock(FWrite);
        // The deletion must hit the job's list and not the shared one. Even deleting a code that
        // does not exist makes the whole list the job's, and later reads come from there.
        TakeCodes(FCombiCodes, [&] { TakeList(FStore->CombiCodeList(), FRecords->CombiCodeList()); });
        FOwn->DeleteCombiCode(c);
    }
    std::unique_ptr<TXMLCombination> addCombination(std::unique_ptr<TXMLCombination> c) override {
        if (!c) return c;
        std::lock_guard lock(FWrite);
        TakeCodes(FCombinations, [&] { TakeList(FStore->CombinationList(), FRecords->CombinationList()); });
        return FOwn->addCombination(std::move(c));
    }
    int32_t CountCombinations() override { return ForCodes(FCombinations).CountCombinations(); }
    bool isCombination(std::string_view c1, std::string_view c2) override {
        return ForCodes(FCombinations).isCombination(c1, c2);
    }
    void DeleteCombination(std::string_view c1, std::string_view c2) override {
        std::lock_guard lock(FWrite);
        // As with the combine codes, the stored combinations are copied first, so that the pair
        // disappears for this job only and the others stay visible to it.
        TakeCodes(FCombinations, [&] { TakeList(FStore->CombinationList(), FRecords->CombinationList()); });
        FOwn->DeleteCombination(c1, c2);
    }

    // ---- customer tables: fed by side files and feeds only, never by a job ----
    bool addBrennCustomer(std::unique_ptr<TXMLBrennCustomer> customer) override {
        return FShared->addBrennCustomer(std::move(customer));
    }
    bool GetBrennCustomer(std::string_view customernumber, TRecordRef<TXMLBrennCustomer>& customer) override {
        return FShared->GetBrennCustomer(customernumber, customer);
    }
    bool addBrennDepot(std::unique_ptr<TXMLBrennDepot> depot) override { return FShared->addBrennDepot(std::move(depot)); }
    bool GetBrennDepot(std::string_view depotId, TRecordRef<TXMLBrennDepot>& depot) override {
        return FShared->GetBrennDepot(depotId, depot);
    }
    bool addBrennPlant(std::unique_ptr<TXMLBrennPlant> plant) override { return FShared->addBrennPlant(std::move(plant)); }
    bool GetPlant(std::string_view productid, std::string_view plantid, TRecordRef<TXMLBrennPlant>& plant) override {
        return FShared->GetPlant(productid, plantid, plant);
    }
    bool addBrennPlantPallet(std::unique_ptr<TXMLBrennPlantPallet> plantPallet) override {
        return FShared->addBrennPlantPallet(std::move(plantPallet));
    }
    std::string GetPalletReplacement(std::string_view plant, std::string_view pallet) override {
        return FShared->GetPalletReplacement(plant, pallet);
    }
    bool addBrennRouteException(std::unique_ptr<TXMLBrennRouteException> routeException) override {
        return FShared->addBrennRouteException(std::move(routeException));
    }
    bool GetBrennRouteException(std::string_view routeId) override { return FShared->GetBrennRouteException(routeId); }
    bool addBrennTypeException(std::unique_ptr<TXMLBrennTypeException> typeException) override {
        return FShared->addBrennTypeException(std::move(typeException));
    }
    bool GetBrennTypeException(std::string_view productType, std::string_view plant, std::string_view pallet,
                               std::string_view config, int32_t& quantity) override {
        return FShared->GetBrennTypeException(productType, plant, pallet, config, quantity);
    }
    bool addBrennMaterialException(std::unique_ptr<TXMLBrennMaterialException> materialException) override {
        return FShared->addBrennMaterialException(std::move(materialException));
    }
    bool GetBrennMaterialException(std::string_view material, std::string_view plant, std::string_view pallet,
                                   std::string_view config, int32_t& quantity) override {
        return FShared->GetBrennMaterialException(material, plant, pallet, config, quantity);
    }

    // A walk by position over stored entries needs the stored order held, the job's own too.
    void Lock() override {
        // The shared handler is locked first and released last. Keep this order for every job: two
        // threads that took the two locks in opposite orders could wait for each other.
        FShared->Lock();
        FOwn->Lock();
    }
    void Unlock() override {
        FOwn->Unlock();
        FShared->Unlock();
    }

  private:
    struct TContainerState {
        // Bits are only added, never cleared: axles and zones give 1 | 2 = 3. A part the job
        // emptied counts as given too, which keeps it from being treated as stored again.
        uint32_t given = 0;  // the parts the job gives
        bool defined = false;
    };
    using TIds = TStoreDictionary<const char>;

    // The dictionary serves as a set: only its keys matter, and one mark is shared as the value of
    // all of them. No method here removes an id, which is why ownership never goes back.
    static void Publish(TIds& ids, std::atomic<uint32_t>& count, std::string_view id) {
        // Keeps the count equal to the number of distinct ids and makes repeated calls for the
        // same id harmless. Checking and adding in two steps relies on the caller holding FWrite.
        if (ids.Contains(id)) return;
        static const auto kMark = std::make_shared<const char>('x');
        ids.AddOrSetValue(id, kMark);
        count.fetch_add(1, std::memory_order_release);
    }

    bool OwnsProduct(std::string_view id) const {
        // While the job has no products, the count alone answers and the dictionary is not
        // searched, so a job that adds none pays one atomic load per read.
        return FProductCount.load(std::memory_order_acquire) != 0 && FProducts.Contains(id);
    }
    bool OwnsContainer(std::string_view id) const {
        return FContainerCount.load(std::memory_order_acquire) != 0 && FContainers.Contains(id);
    }
    // The choice is made anew on each call. A count followed by a walk by index refers to the same
    // records only if the job does not take over the id in between.
    IListHandler& ForProduct(std::string_view id) { return OwnsProduct(id) ? *FOwn : *FShared; }
    IListHandler& ForContainer(std::string_view id) { return OwnsContainer(id) ? *FOwn : *FShared; }
    // Codes, rules and combinations change hands as a whole list and not per id, since they are
    // also counted and enumerated as a whole.
    IListHandler& ForCodes(const std::atomic<bool>& taken) {
        return taken.load(std::memory_order_acquire) ? *FOwn : *FShared;
    }

    // Under FWrite. The product's stored record (unless the job gives its own) and its stored
    // orientations, configurations and drawing elements become the job's, which its own then
    // join or replace by key.
    void TakeProduct(std::string_view id, bool defining) {
        // The copying happens once per id. Repeating it would put stored entries back over those
        // the job has replaced or deleted since.
        if (FProducts.Contains(id)) return;
        // When a job adds just an orientation to a stored product, reads of the product itself
        // also move to FOwn, so its record has to come along. When the job defines the product,
        // its own record follows from the caller.
        if (!defining)
            if (auto stored = FStore->ProductList().Find(id)) FRecords->ProductList().AddOrSetValue(id, std::move(stored));
        TakeInner(FStore->OrientationList(), FRecords->OrientationList(), id);
        TakeInner(FStore->ConfigList(), FRecords->ConfigList(), id);
        TakeInner(FStore->PDrawList(), FRecords->PDrawList(), id);
        // Until this line readers are still sent to the shared handler, so they do not meet a
        // half-copied set of stored parts.
        Publish(FProducts, FProductCount, id);
    }

    // Under FWrite: calls f with each part dictionary (records) named in parts.
    template <class F>
    void ForEachPart(uint32_t parts, F&& f) {
        // The lists hold different record types, so f has to accept each of them; the callers pass
        // lambdas with an auto& parameter.
        if (parts & kAxles) f(FRecords->AxleList());
        if (parts & kZones) f(FRecords->ZoneList());
        if (parts & kLostSpaces) f(FRecords->LostSpaceList());
        if (parts & kCeiling) f(FRecords->HighPointList());
        if (parts & kFloor) f(FRecords->LowPointList());
        if (parts & kDrawings) f(FRecords->CDrawList());
    }

    // Under FWrite: the job gives the part of container id; what was stored of that part goes.
    // A stored container the job does not define keeps its record and its other parts.
    void GivePart(std::string_view id, uint32_t part) {
        auto it = FContainerStates.find(id);
        // True only on the first contact with the id. A state made by addContainer counts as well,
        // so a container the job has defined does not get the stored parts back when its own parts
        // follow.
        if (it == FContainerStates.end()) {
            it = FContainerStates.emplace(std::string(id), TContainerState{}).first;
            if (auto stored = FStore->ContainerList().Find(id)) FRecords->ContainerList().AddOrSetValue(id, std::move(stored));
            // The part being given is left out, as its stored entries would be dropped at once.
            // For zones that leaves 63 & ~2 = 61, every part but the zones.
            const uint32_t others = kAllParts & ~part;
            if (others & kAxles) TakeInner(FStore->AxleList(), FRecords->AxleList(), id);
            if (others & kZones) TakeInner(FStore->ZoneList(), FRecords->ZoneList(), id);
            if (others & kLostSpaces) TakeInner(FStore->LostSpaceList(), FRecords->LostSpaceList(), id);
            if (others & kCeiling) TakeInner(FStore->HighPointList(), FRecords->HighPointList(), id);
            if (others & kFloor) TakeInner(FStore->LowPointList(), FRecords->LowPointList(), id);
            if (others & kDrawings) TakeInner(FStore->CDrawList(), FRecords->CDrawList(), id);
        }
        TContainerState& state = it->second;
        // Clears the part only the first time it is given. If axles came first, the stored zones
        // were copied along: the first zone finds bit 2 unset, removes them and sets it, and the
        // second zone finds it set and joins the first.
        if ((state.given & part) == 0) {
            ForEachPart(part, [&](auto& list) { list.Remove(id); });
            state.given |= part;
        }
        Publish(FContainers, FContainerCount, id);
    }
    template <class T>
    using TAdd = void (IListHandler::*)(std::unique_ptr<T>);
    // A record the job gives: under FWrite, take(record) makes what it belongs to the job's, then
    // the record joins the job's own through add.
    template <class T, class Take>
    void AddRecord(std::unique_ptr<T> x, Take&& take, TAdd<T> add) {
        if (!x) return;
        std::lock_guard lock(FWrite);
        // Must precede the add, for two reasons: it reads the id from the record, which the add
        // moves away, and it copies stored entries that would otherwise overwrite the new one.
        take(*x);
        ((*FOwn).*add)(std::move(x));
    }
    // A record of a container's part (id: its field naming the container).
    template <class T, class IdField>
    void AddContainerPart(std::unique_ptr<T> x, IdField id, uint32_t part, TAdd<T> add) {
        // The id is given as a pointer to a member, so one template serves records that name their
        // container in different fields, such as containerid and container.
        AddRecord(std::move(x), [&](const T& r) { GivePart(r.*id, part); }, add);
    }
    // A product's record (defining) or one of its parts (id: its field naming the product).
    template <class T, class IdField>
    void AddProductPart(std::unique_ptr<T> x, IdField id, bool defining, TAdd<T> add) {
        AddRecord(std::move(x), [&](const T& r) { TakeProduct(r.*id, defining); }, add);
    }
    void GiveNone(std::string_view id, uint32_t part) {
        std::lock_guard lock(FWrite);
        GivePart(id, part);
        // GivePart clears a part only when it is first given. After the job has added zones of its
        // own it leaves them alone, and this second removal is what deletes them.
        ForEachPart(part, [&](auto& list) { list.Remove(id); });
    }

    // Under FWrite: the stored list of a kind becomes the job's before the job's first entry.
    template <class Take>
    static void TakeCodes(std::atomic<bool>& taken, Take&& take) {
        // Relaxed is enough, because the flag is changed only under FWrite, which the caller
        // holds.
        if (taken.load(std::memory_order_relaxed)) return;
        take();
        // Set after the copy and with release, so that a reader in ForCodes that sees true also
        // sees the complete stored list in FRecords.
        taken.store(true, std::memory_order_release);
    }

    const std::shared_ptr<IListHandler> FShared;
    // The source of the copies, while FShared answers the reads. Both must stand for the same
    // master data, or the stored entries of an id would change at the moment the job takes it
    // over.
    const std::shared_ptr<IStaticData> FStore;
    const std::shared_ptr<IStaticData> FRecords;  // the job's own records
    const std::shared_ptr<IListHandler> FOwn;     // the facade over them

    std::mutex FWrite;  // the job's adds, one at a time; a leaf under the facade locks
    std::map<std::string, TContainerState, std::less<>> FContainerStates;  // under FWrite
    TIds FProducts, FContainers;  // ids the job holds: read without a lock
    // These only grow. Zero lets a read go past the job's records without a search.
    std::atomic<uint32_t> FProductCount{0}, FContainerCount{0}, FSettingsCount{0};
    std::atomic<bool> FStackCodes{false}, FStackRules{false}, FCombiCodes{false}, FCombinations{false};
    TRecordList<TXMLStackCode> FJobStackCodes;  // the codes the job gives, in its order

    // Separate from FWrite, so that fetching the parameters does not wait while an add copies
    // stored lists.
    std::mutex FParametersLock;
    std::shared_ptr<const TXMLParameters> FParameters;  // null: the stored ones
};

}  // namespace

std::shared_ptr<IListHandler> CreateJobListHandler(std::shared_ptr<IListHandler> shared,
                                                   std::shared_ptr<IStaticData> store) {
    // The new handler holds nothing of its own, so reads show the shared data until the job's
    // first add. It shares ownership of both arguments and keeps them alive as long as it lives.
    return std::make_shared<TJobListHandler>(std::move(shared), std::move(store));
}

}  // namespace trv
