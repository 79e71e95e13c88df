// The query and update facade over the master-data store: it forms the keys, keeps the
// per-container and per-product inner dictionaries and offers the facade lock.
//
// Records handed to an add become the store's (the unique_ptr moves in); a record that an add
// refuses is handed back. Records handed out stay shared with the store and are read-only: a
// change is made by adding a new record under the same key.
//
// Lock order: the store mutex (IStaticData::Lock) before the facade lock (Lock here), never the
// reverse. Loaders hold the facade lock while they add a batch, and whoever walks a container's
// or product's entries by position holds it so that the order stays put under the walk. Single
// operations are safe without it: every dictionary guards itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/static_data.hpp"

namespace trv {

template <class T>
using TRecordRef = std::shared_ptr<const T>;

class IListHandler {
  public:
    virtual ~IListHandler() = default;

    // ---- parameters ----
    virtual void addParameters(const TXMLParameters& Parameters) = 0;
    // A consistent snapshot of the parameters in force.
    virtual std::shared_ptr<const TXMLParameters> Parameters() = 0;

    // ---- containers and settings ----
    virtual void addContainer(std::unique_ptr<TXMLContainer> Container) = 0;
    virtual bool GetContainer(std::string_view id, TRecordRef<TXMLContainer>& container) = 0;
    // Every container, in the store's enumeration order.
    virtual std::vector<TRecordRef<TXMLContainer>> Containers() = 0;
    virtual void addContainerSettings(std::unique_ptr<TXMLSettings> containerSettings) = 0;
    // False when absent; then hands out the first settings set of the enumeration order, if any.
    virtual bool extractContainerSettings(std::string_view id, TRecordRef<TXMLSettings>& settings) = 0;
    // Leaves settings untouched.
    virtual void getDefaultSettings(TRecordRef<TXMLSettings>& settings) = 0;

    // ---- zones (load spaces) ----
    virtual void addZone(std::unique_ptr<TXMLZone> zone) = 0;
    virtual int32_t CountLoadSpaces(std::string_view id) = 0;
    virtual int32_t CountZones(std::string_view id) = 0;
    // The zone at position ix of the container's zones in ascending sequence.
    virtual bool GetLoadSpace(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& ls) = 0;
    // The zone with the smallest sequence below 999999.
    virtual bool GetFirstLoadSpace(std::string_view id, TRecordRef<TXMLZone>& ls) = 0;
    // The zone whose sequence is ix, or zone 999 when ix is the number of zones.
    virtual bool ExtractZone(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& zone) = 0;
    virtual void DeleteLoadSpaces(std::string_view id) = 0;

    // ---- lost spaces ----
    virtual void addlostSpace(std::unique_ptr<TXMLLostSpace> ls) = 0;
    virtual int32_t CountLostSpaces(std::string_view id) = 0;
    virtual bool ExtractLostSpace(std::string_view id, int32_t ix, TRecordRef<TXMLLostSpace>& ls) = 0;
    virtual void DeleteLostSpaces(std::string_view id) = 0;

    // ---- ceiling (high) and floor (low) height points ----
    virtual void addHighPoint(std::unique_ptr<TXMLCeilingFloor> point) = 0;
    virtual void addLowPoint(std::unique_ptr<TXMLCeilingFloor> point) = 0;
    // The number of points when more than 2, else 0.
    virtual int32_t CountHighPoints(std::string_view id) = 0;
    virtual int32_t CountLowPoints(std::string_view id) = 0;
    virtual bool ExtractHighPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) = 0;
    virtual bool ExtractLowPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) = 0;
    virtual void DeleteHighPoints(std::string_view id) = 0;
    virtual void DeleteLowPoints(std::string_view id) = 0;

    // ---- axle limits ----
    virtual void addAxle(std::unique_ptr<TXMLAxle> ax) = 0;
    virtual int32_t CountAxles(std::string_view id) = 0;
    virtual bool ExtractAxleLimit(std::string_view id, int32_t ix, TRecordRef<TXMLAxle>& ax) = 0;
    virtual void DeleteAxles(std::string_view id) = 0;

    // ---- container drawing boxes ----
    virtual void addCDraw(std::unique_ptr<TXMLCDraw> cDraw) = 0;
    virtual int32_t CountCDraws(std::string_view id) = 0;
    virtual bool ExtractCDraw(std::string_view id, int32_t ix, TRecordRef<TXMLCDraw>& cDraw) = 0;

    // ---- products ----
    virtual void addProduct(std::unique_ptr<TXMLProduct> product) = 0;
    virtual bool PackageExists(std::string_view id) = 0;
    // Renews the product's last use. The stamp is renewed in place while other threads may hold
    // the record: read lastused through std::atomic_ref where lookups can run at the same time.
    virtual bool extractPackage(std::string_view id, TRecordRef<TXMLProduct>& package) = 0;
    virtual bool GetProductByCategory(std::string_view category, TRecordRef<TXMLProduct>& product) = 0;
    virtual std::string GetProductDisplayString(std::string_view id, std::string_view field) = 0;
    // Red in the lowest byte, green in the next, blue in the third.
    virtual int32_t GetProductColour(std::string_view id) = 0;
    // Removes temporary products unused for the timeout; true when more may remain.
    virtual bool RollOffTempProducts() = 0;
    virtual void setTempProductTimeout(int32_t t) = 0;

    // ---- orientations ----
    virtual void addOrientation(std::unique_ptr<TXMLOrientation> orientation) = 0;
    virtual int32_t CountOrientations(std::string_view id) = 0;
    virtual bool extractOrientation(std::string_view id, int32_t ix,
                                    TRecordRef<TXMLOrientation>& orientation) = 0;
    virtual bool copyOrientation(std::string_view id, int32_t ix, TXMLOrientation& orientation) = 0;

    // ---- configurations ----
    virtual void addConfig(std::unique_ptr<TXMLConfig> config) = 0;
    virtual void addConfigAveraged(std::unique_ptr<TXMLConfig> config) = 0;
    virtual int32_t CountConfigs(std::string_view id) = 0;
    virtual TRecordRef<TXMLConfig> FindConfig(std::string_view id, int32_t ix) = 0;
    virtual bool extractConfig(std::string_view id, int32_t ix, TRecordRef<TXMLConfig>& config) = 0;
    // The largest configuration of at most numUnits units (pass-through ones only, if asked).
    virtual bool extractConfig(std::string_view id, int32_t numUnits, bool passThrough,
                               TRecordRef<TXMLConfig>& config) = 0;
    virtual bool GetLargestConfigForQuantity(std::string_view productId, int32_t qty, bool requirePassThrough,
                                             TRecordRef<TXMLConfig>& config) = 0;
    virtual bool extractSmallestPalletizedConfig(std::string_view id, TRecordRef<TXMLConfig>& config) = 0;
    virtual bool extractSmallestConfig(std::string_view id, TRecordRef<TXMLConfig>& config) = 0;
    virtual bool extractDoorwayConfig(std::string_view id, TRecordRef<TXMLConfig>& config) = 0;
    virtual bool ProductHasPassThroughConfig(std::string_view productId) = 0;
    virtual bool ProductHasDoorwayConfig(std::string_view productId) = 0;
    virtual bool getAllConfigs(std::string_view id, std::vector<TRecordRef<TXMLConfig>>& configs) = 0;
    virtual void DeleteConfigs(std::string_view id) = 0;
    virtual void TotalProductVolume(std::string_view productId, int32_t qty, double& volume,
                                    double& weight) = 0;
    virtual int32_t TotalContainersNeeded(std::string_view productId, int32_t qty) = 0;
    // Configuration units per bundle, from the product's attribute4; at least 1.
    virtual int32_t GetProductBundle(std::string_view productId, const TXMLConfig& config) = 0;
    virtual void DumpConfigs() = 0;
    virtual void ReDoBrennConfigs() = 0;

    // ---- product drawing elements ----
    virtual void addPDraw(std::unique_ptr<TXMLPDraw> pdraw) = 0;
    virtual bool HasPDraws(std::string_view id) = 0;
    virtual int32_t CountPDraws(std::string_view id) = 0;
    virtual bool extractPDraw(std::string_view id, int32_t ix, TRecordRef<TXMLPDraw>& pdraw) = 0;
    virtual std::vector<TRecordRef<TXMLPDraw>> extractAllPDrawsForConfig(std::string_view id,
                                                                         int32_t cfgIx) = 0;
    virtual void CalcPDraw(const TXMLPDraw& PDraw, int32_t orientation, double pckl, double pckw, double pckh,
                           double& x, double& y, double& z, double& l, double& w, double& h) = 0;

    // ---- stack codes and rules ----
    virtual void addStackCode(std::unique_ptr<TXMLStackCode> sc) = 0;
    virtual int32_t CountStackCodes() = 0;
    virtual bool ExtractStackCode(std::string_view id, TRecordRef<TXMLStackCode>& sc) = 0;
    virtual bool ExtractStackCodeBySeq(int32_t seq, TRecordRef<TXMLStackCode>& sc) = 0;
    virtual void AddStackRule(std::unique_ptr<TXMLStacking> stacking) = 0;
    virtual int32_t CountStackRules() = 0;
    virtual bool ExtractStackRule(int32_t ix, TRecordRef<TXMLStacking>& sr) = 0;
    // key as formed by StackRuleKey.
    virtual bool StackRuleExists(std::string_view key) = 0;

    // ---- combine codes and combinations (at most 1024 each) ----
    // Null when stored; the record itself when refused at the limit.
    [[nodiscard]] virtual std::unique_ptr<TXMLCombiCode> addCombiCode(std::unique_ptr<TXMLCombiCode> cc) = 0;
    virtual int32_t CountCombiCodes() = 0;
    // Every combine code, in enumeration order.
    virtual std::vector<TRecordRef<TXMLCombiCode>> CombiCodes() = 0;
    virtual bool ExtractCombiCode(std::string_view id, TRecordRef<TXMLCombiCode>& cc) = 0;
    virtual void DeleteCombiCode(std::string_view c) = 0;
    [[nodiscard]] virtual std::unique_ptr<TXMLCombination> addCombination(
        std::unique_ptr<TXMLCombination> c) = 0;
    virtual int32_t CountCombinations() = 0;
    virtual bool isCombination(std::string_view c1, std::string_view c2) = 0;
    virtual void DeleteCombination(std::string_view c1, std::string_view c2) = 0;

    // ---- customer tables ----
    virtual bool addBrennCustomer(std::unique_ptr<TXMLBrennCustomer> customer) = 0;
    virtual bool GetBrennCustomer(std::string_view customernumber,
                                  TRecordRef<TXMLBrennCustomer>& customer) = 0;
    virtual bool addBrennDepot(std::unique_ptr<TXMLBrennDepot> depot) = 0;
    virtual bool GetBrennDepot(std::string_view depotId, TRecordRef<TXMLBrennDepot>& depot) = 0;
    virtual bool addBrennPlant(std::unique_ptr<TXMLBrennPlant> plant) = 0;
    virtual bool GetPlant(std::string_view productid, std::string_view plantid,
                          TRecordRef<TXMLBrennPlant>& plant) = 0;
    virtual bool addBrennPlantPallet(std::unique_ptr<TXMLBrennPlantPallet> plantPallet) = 0;
    virtual std::string GetPalletReplacement(std::string_view plant, std::string_view pallet) = 0;
    virtual bool addBrennRouteException(std::unique_ptr<TXMLBrennRouteException> routeException) = 0;
    virtual bool GetBrennRouteException(std::string_view routeId) = 0;
    virtual bool addBrennTypeException(std::unique_ptr<TXMLBrennTypeException> typeException) = 0;
    virtual bool GetBrennTypeException(std::string_view productType, std::string_view plant,
                                       std::string_view pallet, std::string_view config,
                                       int32_t& quantity) = 0;
    virtual bool addBrennMaterialException(std::unique_ptr<TXMLBrennMaterialException> materialException) = 0;
    virtual bool GetBrennMaterialException(std::string_view material, std::string_view plant,
                                           std::string_view pallet, std::string_view config,
                                           int32_t& quantity) = 0;

    // ---- the facade lock (re-entrant; take the store mutex first when both are needed) ----
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// Holds the facade lock for a scope.
class TFacadeLock {
public:
    explicit TFacadeLock(IListHandler& lh) : FLh(lh) { FLh.Lock(); }
    ~TFacadeLock() { FLh.Unlock(); }
    TFacadeLock(const TFacadeLock&) = delete;
    TFacadeLock& operator=(const TFacadeLock&) = delete;

private:
    IListHandler& FLh;
};

// Calls f(orientation) for each of the product's allowed orientation records, in number order.
// Records are keyed by their number (1..6), which need not start at 1 nor run without gaps.
template <class F>
void ForEachAllowedOrientation(IListHandler& lh, std::string_view id, F&& f) {
    int32_t left = lh.CountOrientations(id);
    for (int32_t k = 1; k <= 6 && left > 0; ++k) {
        TXMLOrientation o;
        if (!lh.copyOrientation(id, k, o)) continue;
        --left;
        if (o.allowed) f(o);
    }
}

// The one facade of the process, created on first use over GetStaticData().
std::shared_ptr<IListHandler> GetListHandler();
// Test-only: drops the process's facade so that the next GetListHandler creates a fresh one.
void ResetListHandlerForTesting();

// The facade over a given store (the process's one is made by GetListHandler).
std::shared_ptr<IListHandler> CreateListHandler(std::shared_ptr<IStaticData> store);

}  // namespace trv
