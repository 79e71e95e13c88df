// The facade's implementation, shared by its three source files (containers, products, rules).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/store_reclaim.hpp"

namespace trv {

// Serves the program's master data from one shared store: each record sits in a dictionary by key,
// or, for lists that belong to an id, in an inner dictionary found through an outer one. An add
// method takes sole ownership of a record and the store then holds it by shared reference, so a
// record handed out earlier outlives its replacement or removal. The static helpers below carry
// the common paths, and the product methods build on them. Pointers that helpers return point into
// the store and need an open read section, whereas a TRecordRef may be kept after it.
class TListHandler final : public IListHandler {
  public:
    explicit TListHandler(std::shared_ptr<IStaticData> store);

    void addParameters(const TXMLParameters& Parameters) override;
    std::shared_ptr<const TXMLParameters> Parameters() override;
    void addContainer(std::unique_ptr<TXMLContainer> Container) override;
    bool GetContainer(std::string_view id, TRecordRef<TXMLContainer>& container) override;
    std::vector<TRecordRef<TXMLContainer>> Containers() override;
    void addContainerSettings(std::unique_ptr<TXMLSettings> containerSettings) override;
    bool extractContainerSettings(std::string_view id, TRecordRef<TXMLSettings>& settings) override;
    void getDefaultSettings(TRecordRef<TXMLSettings>& settings) override;
    void addZone(std::unique_ptr<TXMLZone> zone) override;
    int32_t CountLoadSpaces(std::string_view id) override;
    int32_t CountZones(std::string_view id) override;
    bool GetLoadSpace(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& ls) override;
    bool GetFirstLoadSpace(std::string_view id, TRecordRef<TXMLZone>& ls) override;
    bool ExtractZone(std::string_view id, int32_t ix, TRecordRef<TXMLZone>& zone) override;
    void DeleteLoadSpaces(std::string_view id) override;
    void addlostSpace(std::unique_ptr<TXMLLostSpace> ls) override;
    int32_t CountLostSpaces(std::string_view id) override;
    bool ExtractLostSpace(std::string_view id, int32_t ix, TRecordRef<TXMLLostSpace>& ls) override;
    void DeleteLostSpaces(std::string_view id) override;
    void addHighPoint(std::unique_ptr<TXMLCeilingFloor> point) override;
    void addLowPoint(std::unique_ptr<TXMLCeilingFloor> point) override;
    int32_t CountHighPoints(std::string_view id) override;
    int32_t CountLowPoints(std::string_view id) override;
    bool ExtractHighPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) override;
    bool ExtractLowPoint(std::string_view id, int32_t ix, TRecordRef<TXMLCeilingFloor>& hp) override;
    void DeleteHighPoints(std::string_view id) override;
    void DeleteLowPoints(std::string_view id) override;
    void addAxle(std::unique_ptr<TXMLAxle> ax) override;
    int32_t CountAxles(std::string_view id) override;
    bool ExtractAxleLimit(std::string_view id, int32_t ix, TRecordRef<TXMLAxle>& ax) override;
    void DeleteAxles(std::string_view id) override;
    void addCDraw(std::unique_ptr<TXMLCDraw> cDraw) override;
    int32_t CountCDraws(std::string_view id) override;
    bool ExtractCDraw(std::string_view id, int32_t ix, TRecordRef<TXMLCDraw>& cDraw) override;
    void addProduct(std::unique_ptr<TXMLProduct> product) override;
    bool PackageExists(std::string_view id) override;
    bool extractPackage(std::string_view id, TRecordRef<TXMLProduct>& package) override;
    bool GetProductByCategory(std::string_view category, TRecordRef<TXMLProduct>& product) override;
    std::string GetProductDisplayString(std::string_view id, std::string_view field) override;
    int32_t GetProductColour(std::string_view id) override;
    // True says that the pass stopped at its size limit and that more products may be waiting, not
    // that something was removed. A caller that wants the store cleared has to call again until it
    // gets false.
    bool RollOffTempProducts() override;
    void setTempProductTimeout(int32_t t) override;
    void addOrientation(std::unique_ptr<TXMLOrientation> orientation) override;
    int32_t CountOrientations(std::string_view id) override;
    bool extractOrientation(std::string_view id, int32_t ix,
                            TRecordRef<TXMLOrientation>& orientation) override;
    // Fills a record of the caller's own, which may then be altered; extractOrientation hands out
    // the stored one that other readers share.
    bool copyOrientation(std::string_view id, int32_t ix, TXMLOrientation& orientation) override;
    void addConfig(std::unique_ptr<TXMLConfig> config) override;
    // Until ReDoBrennConfigs has run, the stored height is the sum of the heights added under this
    // key, not their mean.
    void addConfigAveraged(std::unique_ptr<TXMLConfig> config) override;
    int32_t CountConfigs(std::string_view id) override;
    TRecordRef<TXMLConfig> FindConfig(std::string_view id, int32_t ix) override;
    bool extractConfig(std::string_view id, int32_t ix, TRecordRef<TXMLConfig>& config) override;
    // Searches by unit count, while the three-argument form looks up a configuration index. The
    // second argument is an int32_t in both, so dropping passThrough from a call still compiles
    // and changes its meaning.
    bool extractConfig(std::string_view id, int32_t numUnits, bool passThrough,
                       TRecordRef<TXMLConfig>& config) override;
    bool GetLargestConfigForQuantity(std::string_view productId, int32_t qty, bool requirePassThrough,
                                     TRecordRef<TXMLConfig>& config) override;
    bool extractSmallestPalletizedConfig(std::string_view id, TRecordRef<TXMLConfig>& config) override;
    bool extractSmallestConfig(std::string_view id, TRecordRef<TXMLConfig>& config) override;
    bool extractDoorwayConfig(std::string_view id, TRecordRef<TXMLConfig>& config) override;
    bool ProductHasPassThroughConfig(std::string_view productId) override;
    bool ProductHasDoorwayConfig(std::string_view productId) override;
    bool getAllConfigs(std::string_view id, std::vector<TRecordRef<TXMLConfig>>& configs) override;
    void DeleteConfigs(std::string_view id) override;
    // For an unknown product neither output is written, so the caller has to set volume and weight
    // beforehand.
    void TotalProductVolume(std::string_view productId, int32_t qty, double& volume, double& weight) override;
    int32_t TotalContainersNeeded(std::string_view productId, int32_t qty) override;
    int32_t GetProductBundle(std::string_view productId, const TXMLConfig& config) override;
    void DumpConfigs() override;
    // Belongs after the last addConfigAveraged of a load. A second run changes nothing, because
    // the first one leaves each count at 1.
    void ReDoBrennConfigs() override;
    void addPDraw(std::unique_ptr<TXMLPDraw> pdraw) override;
    bool HasPDraws(std::string_view id) override;
    int32_t CountPDraws(std::string_view id) override;
    bool extractPDraw(std::string_view id, int32_t ix, TRecordRef<TXMLPDraw>& pdraw) override;
    std::vector<TRecordRef<TXMLPDraw>> extractAllPDrawsForConfig(std::string_view id, int32_t cfgIx) override;
    // Works from its arguments alone: the element as stored, the orientation number and the size
    // of the unturned package. It writes all six outputs for any orientation value.
    void CalcPDraw(const TXMLPDraw& PDraw, int32_t orientation, double pckl, double pckw, double pckh,
                   double& x, double& y, double& z, double& l, double& w, double& h) override;
    void addStackCode(std::unique_ptr<TXMLStackCode> sc) override;
    int32_t CountStackCodes() override;
    bool ExtractStackCode(std::string_view id, TRecordRef<TXMLStackCode>& sc) override;
    bool ExtractStackCodeBySeq(int32_t seq, TRecordRef<TXMLStackCode>& sc) override;
    void AddStackRule(std::unique_ptr<TXMLStacking> stacking) override;
    int32_t CountStackRules() override;
    bool ExtractStackRule(int32_t ix, TRecordRef<TXMLStacking>& sr) override;
    bool StackRuleExists(std::string_view key) override;
    std::unique_ptr<TXMLCombiCode> addCombiCode(std::unique_ptr<TXMLCombiCode> cc) override;
    int32_t CountCombiCodes() override;
    std::vector<TRecordRef<TXMLCombiCode>> CombiCodes() override;
    bool ExtractCombiCode(std::string_view id, TRecordRef<TXMLCombiCode>& cc) override;
    void DeleteCombiCode(std::string_view c) override;
    std::unique_ptr<TXMLCombination> addCombination(std::unique_ptr<TXMLCombination> c) override;
    int32_t CountCombinations() override;
    bool isCombination(std::string_view c1, std::string_view c2) override;
    void DeleteCombination(std::string_view c1, std::string_view c2) override;
    bool addBrennCustomer(std::unique_ptr<TXMLBrennCustomer> customer) override;
    bool GetBrennCustomer(std::string_view customernumber, TRecordRef<TXMLBrennCustomer>& customer) override;
    bool addBrennDepot(std::unique_ptr<TXMLBrennDepot> depot) override;
    bool GetBrennDepot(std::string_view depotId, TRecordRef<TXMLBrennDepot>& depot) override;
    bool addBrennPlant(std::unique_ptr<TXMLBrennPlant> plant) override;
    bool GetPlant(std::string_view productid, std::string_view plantid,
                  TRecordRef<TXMLBrennPlant>& plant) override;
    bool addBrennPlantPallet(std::unique_ptr<TXMLBrennPlantPallet> plantPallet) override;
    std::string GetPalletReplacement(std::string_view plant, std::string_view pallet) override;
    bool addBrennRouteException(std::unique_ptr<TXMLBrennRouteException> routeException) override;
    bool GetBrennRouteException(std::string_view routeId) override;
    bool addBrennTypeException(std::unique_ptr<TXMLBrennTypeException> typeException) override;
    bool GetBrennTypeException(std::string_view productType, std::string_view plant, std::string_view pallet,
                               std::string_view config, int32_t& quantity) override;
    bool addBrennMaterialException(std::unique_ptr<TXMLBrennMaterialException> materialException) override;
    bool GetBrennMaterialException(std::string_view material, std::string_view plant, std::string_view pallet,
                                   std::string_view config, int32_t& quantity) override;
    void Lock() override;
    void Unlock() override;

  private:
    // The record moved into one allocation with its reference count, so that a lookup touches
    // one block of memory, not two. Not const-made: a product's last-use stamp is renewed in place.
    template <class T>
    static TRecordRef<T> Share(std::unique_ptr<T>&& value) {
        // value is dereferenced without a test, so callers rule out null first. As value is only a
        // reference, the emptied shell still belongs to the caller's unique_ptr and is freed with
        // it.
        return std::make_shared<T>(std::move(*value));
    }

    // Adds value under key in the inner dictionary of outer (created on first use).
    template <class T>
    static void AddInner(TRecordList2<T>& outer, std::string_view outerKey, const std::string& key,
                         std::unique_ptr<T>&& value) {
        // value by reference: callers form the key from the record in the same call
        if (!value) return;
        // The inner dictionary comes back as a shared reference, not a borrowed pointer, so no
        // read section is needed to keep it alive for the next step.
        auto inner = outer.GetOrAdd(outerKey, [] { return std::make_shared<TRecordList<T>>(); });
        // A record already under key is replaced, not edited. Readers who hold the old one go on
        // seeing it unchanged.
        inner->AddOrSetValue(key, Share(std::move(value)));
    }
    // The inner dictionary of id, for use inside the caller's read section only; null when absent.
    template <class T>
    static const TRecordList<T>* PeekInner(const TRecordList2<T>& outer, std::string_view id) {
        // Peek yields the address of the stored reference without taking a share in it, which is
        // why the result must not leave the caller's read section.
        const auto* inner = outer.Peek(id);
        return inner ? inner->get() : nullptr;
    }
    template <class T>
    static int32_t CountInner(const TRecordList2<T>& outer, std::string_view id) {
        // Has to be open before PeekInner runs, since the raw pointer it returns keeps nothing
        // alive by itself.
        const TReadSection rs;
        const auto* inner = PeekInner(outer, id);
        // An id without an inner dictionary and one whose dictionary is empty both count as 0.
        return inner ? static_cast<int32_t>(inner->Count()) : 0;
    }
    // The entry at position ix; out stays as it is on false.
    template <class T>
    static bool ExtractInnerAt(const TRecordList2<T>& outer, std::string_view id, int32_t ix,
                               TRecordRef<T>& out) {
        const TReadSection rs;
        const auto* inner = PeekInner(outer, id);
        // Only the lower bound is tested here; a position without an entry shows up as the empty
        // reference tested below.
        if (!inner || ix < 0) return false;
        // ix is a position in enumeration order, not a number stored in the record. Lookups such
        // as extractOrientation, which form a key from their number, are a different matter.
        auto v = inner->At(ix);
        if (!v) return false;
        out = std::move(v);
        return true;
    }
    template <class T>
    static void ClearInner(TRecordList2<T>& outer, std::string_view id) {
        // Only the inner dictionary is emptied. The id keeps its place in outer, so a Contains on
        // outer still finds it, unlike after DeleteConfigs, which removes the whole entry. Find
        // gives an owning reference, so this works without a read section.
        if (const auto inner = outer.Find(id)) inner->Clear();
    }
    // Plain lookup: out is emptied when the key is absent.
    template <class T>
    static bool Lookup(const TRecordList<T>& list, std::string_view key, TRecordRef<T>& out) {
        // Assigned whether or not the key is found, so a record the caller held in out before the
        // call is let go either way.
        out = list.Find(key);
        return out != nullptr;
    }
    // The first entry of id's inner dictionary (in enumeration order) for which better(candidate,
    // kept) holds against the one kept so far (null at first); handed out in out. False, out
    // untouched, when none qualifies. Walks the entries in place: no copy of the list.
    template <class T, class Better>
    static bool BestInner(const TRecordList2<T>& outer, std::string_view id, Better&& better,
                          TRecordRef<T>& out) {
        const TReadSection rs;
        const auto* inner = PeekInner(outer, id);
        if (!inner) return false;
        // better goes on as an lvalue and is called once for each entry, so it must not use itself
        // up on the first call.
        const TRecordRef<T>* best = BestOf(*inner, better);
        if (!best) return false;
        // best points into the dictionary, so the caller's own reference has to be made before rs
        // ends.
        out = LocalRef(*best);
        return true;
    }
    // The same over one dictionary, inside the caller's read section; null when none qualifies.
    template <class T, class Better>
    static const TRecordRef<T>* BestOf(const TRecordList<T>& list, Better&& better) {
        const TRecordRef<T>* best = nullptr;
        // The callback's false tells Scan to go on; a true would end the walk at this entry,
        // although a later one may be better.
        list.Scan([&](const TRecordRef<T>& c) {
            // Only the address of the stored reference is kept, which costs no reference counting.
            // better has to cope with a null second argument and may refuse even the first
            // candidate. With unit counts 4, 2, 2 and a strict "fewer" test, 4 is kept, then the
            // first 2, and the second 2 does not displace it.
            if (better(*c, best ? best->get() : nullptr)) best = &c;
            return false;
        });
        return best;
    }

    // The product under id with its last use renewed, inside the caller's read section; null
    // when absent.
    const TRecordRef<TXMLProduct>* UseProduct(std::string_view id);
    // The largest configuration of at most numUnits units, inside the caller's read section.
    const TRecordRef<TXMLConfig>* LargestConfig(std::string_view id, int32_t numUnits, bool passThrough);
    // Result is 1 to 9, never 0, so callers may divide by it. product may be null, which gives 1;
    // otherwise it is borrowed and the caller's read section must cover the call.
    int32_t ProductBundle(std::string_view productId, const TXMLProduct* product, const TXMLConfig& config);

    void LogWarning(const std::string& s);

    decltype(GetBufferedLogger()) logger;
    // The roll-off takes this after the store's own lock. Code that needs both must keep that
    // order, or two threads could wait for each other for good.
    std::recursive_mutex Critical;
    // In minutes. setTempProductTimeout stores a bounded value here while a roll-off may be
    // reading it on another thread, hence the atomic.
    std::atomic<int32_t> TempProductTimeout{30};
    // The facade keeps no records itself, so facades built on the same store see the same data.
    std::shared_ptr<IStaticData> StaticData;
};

}  // namespace trv
