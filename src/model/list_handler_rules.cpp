// The facade's rule and table family: parameters, stack codes and rules, combine codes and
// combinations, and the customer tables.
#include <exception>

#include "model/list_handler_impl.hpp"

namespace trv {

namespace {
// Upper bound handed to AddOrSetValueBounded by addCombiCode. The same constant goes into the
// warning text, so the limit and its message cannot drift apart.
constexpr std::size_t kMaxCombiCodes = 1024;
constexpr std::size_t kMaxCombinations = 1024;
}  // namespace

void TListHandler::addParameters(const TXMLParameters& Parameters) { StaticData->putParameters(Parameters); }

std::shared_ptr<const TXMLParameters> TListHandler::Parameters() { return StaticData->Parameters(); }

// ---- stack codes and rules ----

void TListHandler::addStackCode(std::unique_ptr<TXMLStackCode> sc) {
    // An empty pointer is dropped silently. The check has to come first because the key is read
    // from the record.
    if (!sc) return;
    // The key is built while sc still owns the record. Inside the call below, sc->code could be
    // read after the move, since C++ does not fix the order in which arguments are evaluated.
    const std::string key = StackCodeKey(sc->code);
    StaticData->StackCodeList().AddOrSetValue(key, Share(std::move(sc)));
}

// The result is an upper bound for sequence numbers, not an exact count. Three codes with
// sequences 1, 2 and 7 give 7, while three codes that all have sequence 0 give 3.
int32_t TListHandler::CountStackCodes() {
    // The highest sequence, but never fewer than there are codes.
    const auto& codes = StaticData->StackCodeList();
    const TReadSection rs;
    int32_t highest = static_cast<int32_t>(codes.Count());
    codes.Scan([&](const TRecordRef<TXMLStackCode>& c) {
        if (c->seq > highest) highest = c->seq;
        // False on every code keeps the scan from being told to stop, because the highest sequence
        // may sit on the last one.
        return false;
    });
    return highest;
}

// The id passes through StackCodeKey just as in addStackCode. Both sides must build the key the
// same way or stored codes are not found.
bool TListHandler::ExtractStackCode(std::string_view id, TRecordRef<TXMLStackCode>& sc) {
    return Lookup(StaticData->StackCodeList(), StackCodeKey(id), sc);
}

// Codes are filed by code, not by sequence, so this walks the list instead of looking up a key. On
// a miss sc is cleared, so a reference the caller passed in does not survive the call.
bool TListHandler::ExtractStackCodeBySeq(int32_t seq, TRecordRef<TXMLStackCode>& sc) {
    const TReadSection rs;
    // Points at the list's own entry, not at a copy. It is therefore turned into a reference by
    // LocalRef while the read section is still open.
    const TRecordRef<TXMLStackCode>* found = nullptr;
    StaticData->StackCodeList().Scan([&](const TRecordRef<TXMLStackCode>& c) {
        if (c->seq == seq) found = &c;
        return found != nullptr;
    });
    sc = found ? LocalRef(*found) : nullptr;
    return found != nullptr;
}

void TListHandler::AddStackRule(std::unique_ptr<TXMLStacking> stacking) {
    if (!stacking) return;
    // The top code comes first and the bottom code second. Swapping them here would file the rule
    // for the reverse stacking.
    const std::string key = StackRuleKey(stacking->topcode, stacking->bottomcode);
    StaticData->StackRuleList().AddOrSetValue(key, Share(std::move(stacking)));
}

int32_t TListHandler::CountStackRules() { return static_cast<int32_t>(StaticData->StackRuleList().Count()); }

// Fetches a rule by position, for callers that walk from 0 to CountStackRules() - 1. Unlike
// ExtractStackCodeBySeq, it leaves sr untouched when it returns false.
bool TListHandler::ExtractStackRule(int32_t ix, TRecordRef<TXMLStacking>& sr) {
    try {
        if (ix < 0 || ix >= CountStackRules()) return false;
        // The count and this access are two separate calls, so the range check alone does not
        // settle that an entry comes back. The null test below covers that case.
        auto rule = StaticData->StackRuleList().At(ix);
        if (!rule) return false;
        sr = std::move(rule);
        return true;
    } catch (...) {
        // Any exception ends here as a log entry and a plain false, so a caller cannot tell it
        // from an index out of range.
        logger->Log("Exception caught in ExtractStackRule", 0, LL_ERROR);
        return false;
    }
}

// Expects a finished key, not a pair of codes. It must have the form StackRuleKey gives for top
// and bottom code, since AddStackRule files rules under that.
bool TListHandler::StackRuleExists(std::string_view key) { return StaticData->StackRuleList().Contains(key); }

// ---- combine codes and combinations ----

std::unique_ptr<TXMLCombiCode> TListHandler::addCombiCode(std::unique_ptr<TXMLCombiCode> cc) {
    // Returns null for null input, which looks the same to the caller as an accepted code.
    if (!cc) return cc;
    const std::string key = cc->code;
    // The pointer is passed without a move so that the record is still here after a refusal. Null
    // returned means the list took it; a non-null result hands the refused record back to the
    // caller, who owns it again.
    if (StaticData->CombiCodeList().AddOrSetValueBounded(key, cc, kMaxCombiCodes)) return nullptr;
    LogWarning("Combine code " + key + " refused: the limit of " + std::to_string(kMaxCombiCodes) +
               " combine codes is reached");
    return cc;
}

int32_t TListHandler::CountCombiCodes() { return static_cast<int32_t>(StaticData->CombiCodeList().Count()); }

std::vector<TRecordRef<TXMLCombiCode>> TListHandler::CombiCodes() { return StaticData->CombiCodeList().Values(); }

// The id is used as it stands, matching addCombiCode, which files under the plain code. Stack
// codes differ, as they go through StackCodeKey on both sides.
bool TListHandler::ExtractCombiCode(std::string_view id, TRecordRef<TXMLCombiCode>& cc) {
    return Lookup(StaticData->CombiCodeList(), id, cc);
}

void TListHandler::DeleteCombiCode(std::string_view c) { StaticData->CombiCodeList().Remove(c); }

// Follows the ownership contract of addCombiCode: null means stored or nothing given, and a
// returned record was refused because of the limit.
std::unique_ptr<TXMLCombination> TListHandler::addCombination(std::unique_ptr<TXMLCombination> c) {
    if (!c) return c;
    const std::string key = CombinationKey(c->firstcode, c->secondcode);
    if (StaticData->CombinationList().AddOrSetValueBounded(key, c, kMaxCombinations)) return nullptr;
    // Reads the codes through c after the attempt to store, which relies on a refused record
    // staying with c.
    LogWarning("Combination " + c->firstcode + "/" + c->secondcode + " refused: the limit of " +
               std::to_string(kMaxCombinations) + " combinations is reached");
    return c;
}

int32_t TListHandler::CountCombinations() {
    return static_cast<int32_t>(StaticData->CombinationList().Count());
}

// Whether A/B and B/A count as the same pair is decided by CombinationKey alone. Adding, testing
// and deleting all go through it and so agree with each other.
bool TListHandler::isCombination(std::string_view c1, std::string_view c2) {
    return StaticData->CombinationList().Contains(CombinationKey(c1, c2));
}

void TListHandler::DeleteCombination(std::string_view c1, std::string_view c2) {
    StaticData->CombinationList().Remove(CombinationKey(c1, c2));
}

// ---- customer tables ----

bool TListHandler::addBrennCustomer(std::unique_ptr<TXMLBrennCustomer> customer) {
    // The result is true even when there is nothing to store, and this holds for all the customer
    // table adders below. It is no evidence that a record was added.
    if (!customer) return true;
    const std::string key = customer->customernumber;
    StaticData->BrennCustomerList().AddOrSetValue(key, Share(std::move(customer)));
    return true;
}

bool TListHandler::GetBrennCustomer(std::string_view customernumber,
                                    TRecordRef<TXMLBrennCustomer>& customer) {
    return Lookup(StaticData->BrennCustomerList(), customernumber, customer);
}

bool TListHandler::addBrennDepot(std::unique_ptr<TXMLBrennDepot> depot) {
    if (!depot) return true;
    const std::string key = depot->depotid;
    StaticData->BrennDepotList().AddOrSetValue(key, Share(std::move(depot)));
    return true;
}

bool TListHandler::GetBrennDepot(std::string_view depotId, TRecordRef<TXMLBrennDepot>& depot) {
    return Lookup(StaticData->BrennDepotList(), depotId, depot);
}

// Plants are held on two levels, first by product id and then by the text in plants. One product
// can thus have several plants, and GetPlant descends in the same order.
bool TListHandler::addBrennPlant(std::unique_ptr<TXMLBrennPlant> plant) {
    if (!plant) return true;
    const std::string id = plant->productid;
    // Not const, unlike id, so that the move into AddInner can really take the string over.
    std::string key = plant->plants;
    AddInner(StaticData->BrennPlantList(), id, std::move(key), std::move(plant));
    return true;
}

bool TListHandler::GetPlant(std::string_view productid, std::string_view plantid,
                            TRecordRef<TXMLBrennPlant>& plant) {
    // Opened before the inner list is peeked and held until the lookup ends, because inner is a
    // bare pointer into the outer list.
    const TReadSection rs;
    const auto* inner = PeekInner(StaticData->BrennPlantList(), productid);
    // An unknown product returns here with plant left as the caller passed it.
    if (!inner) return false;
    return Lookup(*inner, plantid, plant);
}

bool TListHandler::addBrennPlantPallet(std::unique_ptr<TXMLBrennPlantPallet> plantPallet) {
    if (!plantPallet) return true;
    const std::string key = plantPallet->plant;
    StaticData->BrennPlantPalletList().AddOrSetValue(key, Share(std::move(plantPallet)));
    return true;
}

// Translates a pallet number into the plant's own code. "STD" is the answer both for an unknown
// plant and for a pallet number outside the six below. A listed number returns its field
// unchecked, whatever the field holds.
std::string TListHandler::GetPalletReplacement(std::string_view plant, std::string_view pallet) {
    const TReadSection rs;
    const auto* found = StaticData->BrennPlantPalletList().Peek(plant);
    if (!found) return "STD";
    const TXMLBrennPlantPallet* r = found->get();
    // The numbers are compared as exact text and their order here is not ascending. For instance
    // 75000043 selects palletCode2 and 75000039 selects palletCode3, so the pairs must not be
    // sorted on one side only.
    if (pallet == "75000038") return r->palletCode1;
    if (pallet == "75000043") return r->palletCode2;
    if (pallet == "75000039") return r->palletCode3;
    if (pallet == "75000860") return r->palletCode4;
    if (pallet == "75001479") return r->palletCode5;
    if (pallet == "75001490") return r->palletCode6;
    return "STD";
}

bool TListHandler::addBrennRouteException(std::unique_ptr<TXMLBrennRouteException> routeException) {
    if (!routeException) return true;
    const std::string key = routeException->routeid;
    StaticData->BrennRouteExceptionList().AddOrSetValue(key, Share(std::move(routeException)));
    return true;
}

// Only the presence of the route matters here; the stored record itself is not handed out.
bool TListHandler::GetBrennRouteException(std::string_view routeId) {
    return StaticData->BrennRouteExceptionList().Contains(routeId);
}

bool TListHandler::addBrennTypeException(std::unique_ptr<TXMLBrennTypeException> typeException) {
    if (!typeException) return true;
    // All four fields make up the key, so one type can have separate quantities per plant, pallet
    // and configuration.
    const std::string key = TypeExceptionKey(typeException->type, typeException->plant, typeException->pallet,
                                             typeException->config);
    StaticData->BrennTypeExceptionList().AddOrSetValue(key, Share(std::move(typeException)));
    return true;
}

namespace {

// The exception for this pallet, else the one stored without a pallet.
template <class T, class Key>
bool FindQuantityException(const TRecordList<T>& list, Key&& key, std::string_view what,
                           std::string_view plant, std::string_view pallet, std::string_view config,
                           int32_t& quantity) {
    // The exact pallet is tried first so that a specific entry wins over the general one. Only the
    // pallet is relaxed in the second try; type or material, plant and configuration must match in
    // both. If both fail, quantity keeps the caller's value.
    auto found = list.Find(key(what, plant, pallet, config));
    if (!found) found = list.Find(key(what, plant, std::string_view(), config));
    if (!found) return false;
    quantity = found->quantity;
    return true;
}

}  // namespace

bool TListHandler::GetBrennTypeException(std::string_view productType, std::string_view plant,
                                         std::string_view pallet, std::string_view config,
                                         int32_t& quantity) {
    // The key function is passed along so that the search builds keys exactly as
    // addBrennTypeException did when storing.
    return FindQuantityException(StaticData->BrennTypeExceptionList(), TypeExceptionKey, productType, plant,
                                 pallet, config, quantity);
}

bool TListHandler::addBrennMaterialException(std::unique_ptr<TXMLBrennMaterialException> materialException) {
    if (!materialException) return true;
    const std::string key = MaterialExceptionKey(materialException->material, materialException->plant,
                                                 materialException->pallet, materialException->config);
    StaticData->BrennMaterialExceptionList().AddOrSetValue(key, Share(std::move(materialException)));
    return true;
}

bool TListHandler::GetBrennMaterialException(std::string_view material, std::string_view plant,
                                             std::string_view pallet, std::string_view config,
                                             int32_t& quantity) {
    // Same search as for types, but over the material list and with its own key function. The two
    // must be changed together with their adders.
    return FindQuantityException(StaticData->BrennMaterialExceptionList(), MaterialExceptionKey, material,
                                 plant, pallet, config, quantity);
}

}  // namespace trv
