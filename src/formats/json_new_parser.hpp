// TJsonNewParser: master data in JSON documents addressed by dotted paths ("vexlo.zones.zone"),
// read into the master-data model, and incremental updates merged into a full document.
//
// Every call parses its own text (or reads the document given) and keeps nothing. A path that is missing reads as an empty
// array. Values: a missing or null key reads as empty text, 0 or false, except where a default
// is given, which applies only when the key is absent (null still reads as the empty value). A
// decimal read as a whole number is cut toward zero; a number read as text is its JSON text.
// A text that is no JSON object (for the readers: nor an array whose first element is one)
// raises EJsonTypeError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json_parser.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_product.hpp"

namespace trv {

// An update document cut by the master-data document each collection belongs to: containers (with
// zones and drawing boxes) to the container document, customers to the customer document, products
// and configurations to the product document, depots to the product document's depots. Each part
// that is not empty is a document {"vexlo":{...}} holding its collections as the update had them.
struct TUpdateParts {
    std::string containers, customers, products, depots;
    int32_t Count() const {
        return !containers.empty() + !customers.empty() + !products.empty() + !depots.empty();
    }
};

// False (parts left empty) when the text is no JSON object with a "vexlo" object.
bool SplitUpdateDocument(std::string_view text, TUpdateParts& parts);

// Several updates merged into one full document in turn, the document read once and written once:
// the same result as MergeJson applied to each update in its order.
class TJsonMergeSession {
public:
    // Raises, as MergeJson does, when the full document is no JSON object.
    explicit TJsonMergeSession(std::string_view oldJson);
    ~TJsonMergeSession();
    TJsonMergeSession(const TJsonMergeSession&) = delete;
    TJsonMergeSession& operator=(const TJsonMergeSession&) = delete;
    // One update, as MergeJson does it; an update that is no JSON object raises and changes nothing.
    void Merge(std::string_view newJson, std::string& status);
    // The merged document, compact.
    std::string Text() const;

    struct TState;  // the parsed document and its key indexes

private:
    std::unique_ptr<TState> FState;
};

class TJsonNewParser {
public:
    TJsonNewParser() = default;
    // The facade and the store are not used by the operations.
    TJsonNewParser(std::shared_ptr<IListHandler> listHandler, std::shared_ptr<IStaticData> staticData);

    // Each reader replaces its list; true when the collection held at least one item.
    bool GetZones(std::string_view json, TJsonList<TXMLZone>& zones, std::string& status);
    bool GetCDraws(std::string_view json, TJsonList<TXMLCDraw>& cDraws, std::string& status);
    bool getProducts(std::string_view json, TJsonList<TXMLProduct>& products, TJsonList<TXMLOrientation>& orientations,
                     std::string& status);
    // True when at least one product yielded configurations. newStyle: the configurations belong
    // to the product's prdtype instead of its productid.
    bool getBrennConfigs(std::string_view json, bool newStyle, TJsonList<TXMLConfig>& configs, std::string& status);
    bool GetBrennCustomers(std::string_view json, TJsonList<TXMLBrennCustomer>& brennCustomers, std::string& status);
    bool GetBrennPlants(std::string_view json, TJsonList<TXMLBrennPlant>& plants, std::string& status);
    bool GetBrennDepots(std::string_view json, TJsonList<TXMLBrennDepot>& depots, std::string& status);

    // The same readers on a document parsed once (a caller reading several collections).
    bool GetZones(const TJsonDocument& doc, TJsonList<TXMLZone>& zones, std::string& status);
    bool GetCDraws(const TJsonDocument& doc, TJsonList<TXMLCDraw>& cDraws, std::string& status);
    bool getProducts(const TJsonDocument& doc, TJsonList<TXMLProduct>& products,
                     TJsonList<TXMLOrientation>& orientations, std::string& status);
    bool getBrennConfigs(const TJsonDocument& doc, bool newStyle, TJsonList<TXMLConfig>& configs, std::string& status);
    bool GetBrennCustomers(const TJsonDocument& doc, TJsonList<TXMLBrennCustomer>& brennCustomers,
                           std::string& status);
    bool GetBrennPlants(const TJsonDocument& doc, TJsonList<TXMLBrennPlant>& plants, std::string& status);
    bool GetBrennDepots(const TJsonDocument& doc, TJsonList<TXMLBrennDepot>& depots, std::string& status);

    // Merges the update document newJson into the full document oldJson; resultJson is the
    // merged document, compact. status is the counts line, followed by the message of each
    // collection whose merge failed ("; " before each). A text that is no JSON object raises.
    void MergeJson(std::string_view newJson, std::string_view oldJson, std::string& resultJson, std::string& status);
    // Removes repeated customer records (the last of each customernumber stays); a record
    // without customernumber counts as the empty number. Returns how many were removed.
    int32_t DedupeJson(std::string_view oldJson, std::string& resultJson, std::string& status);
    // Writes "zones.csv" into the current folder: per product its id and, for each plant, the
    // warehouse of its material plant entry for that plant.
    void ExtractWarehouseZones(std::string_view json, const std::vector<std::string>& plants);
    // Accepts every text: msg empty, status 400.
    bool Validate(std::string_view jsonString, int32_t& status, std::string& msg);

private:
    std::shared_ptr<IListHandler> FListHandler;
    std::shared_ptr<IStaticData> FStaticData;
};

}  // namespace trv
