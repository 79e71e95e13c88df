// TJsonParser: the reader of JSON job and master-data documents into the job and master-data
// model, and the writer of JSON results. Each owner (a worker's JSON job handler, the file
// intake) has its own; one thread uses it at a time. The readers touch no shared state; adding
// what they return to the master data, under the facade lock, is the caller's task.
//
// Documents are parsed once (TJsonDocument::Parse) and handed to every reader. A reader that
// finds its collection creates a new list (replacing what the optional held) and returns true as
// its table below says; otherwise it leaves the list alone and may leave a message in status,
// which no reader ever clears. Structural faults of the document (an item that is not an object,
// a single object where an array is needed, a "vexlo" that is not an object, ...) raise
// EJsonTypeError out of the reader; the list may then hold the items read so far.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checked_keys.hpp"
#include "formats/json_value.hpp"
#include "formats/json_vocabulary.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

// A list that owns its records; the caller takes it over.
template <class T>
using TJsonList = std::vector<std::unique_ptr<T>>;

// What EncodeOptimizedLoad answers for a job state without a load.
inline constexpr std::string_view kJsonParsingErrorResult =
    "{\"vexlo\":\"Error encountered during parsing of input\"}";
// What EncodeOptimizedLoadLocus answers for a job state without a load or without an order job.
inline constexpr std::string_view kLocusParsingErrorResult =
    "{\"OrderJob\":\"Error encountered during parsing of input\"}";

// A product's "orientations" number 0 or above: useorientations is set and six orientations are
// appended, allowed where the number's decimal text holds their digit, sized by permuting the
// product's length, width and height. Below 0 nothing happens.
void AddDerivedOrientations(TXMLProduct& p, int32_t number, TJsonList<TXMLOrientation>& out);

// Orientation record n (1..6) of a product, sized l x w x h, with the product's stacking rules
// (bottom-only, top-only, maximum stack, supported weight, stack index); not allowed, no matching
// code, on the floor.
std::unique_ptr<TXMLOrientation> ProductOrientation(const TXMLProduct& p, int32_t n, double l, double w, double h);

// The walk of DedupeJson; with missingNumberIsEmpty a record without customernumber counts as
// the empty number instead of ending the walk.
int32_t DedupeCustomers(std::string_view oldJson, std::string& resultJson, std::string& status,
                        bool missingNumberIsEmpty);

// Why the master-data reader would refuse this item of "products" or "containers" for a checked
// key it holds, as the reader's warning says it ("\"length\" is 1e400, not a number"); empty when it
// would not, or for another collection. A null counts as not held, as the update merge takes it.
std::string CheckedItemRefusal(std::string_view plural, TJsonValue item);

class TJsonParser {
public:
    // Takes the process's master-data facade and store; the settings (for the image server's
    // address) are the process's unless given.
    TJsonParser();
    TJsonParser(std::shared_ptr<IListHandler> listHandler, std::shared_ptr<IStaticData> staticData,
                std::shared_ptr<IIO> io = nullptr);
    TJsonParser(const TJsonParser&) = delete;
    TJsonParser& operator=(const TJsonParser&) = delete;
    ~TJsonParser();

    // The label total of the order-job answers: set by the answer for container 1, kept for
    // the following containers of the same job.
    int32_t labelTotal = 0;

    // ---- Typed getters: name, else altname (empty: none), else the default -------------------
    static int32_t get(std::string_view name, TJsonValue attribute, int32_t def, std::string_view altname = {});
    static double get(std::string_view name, TJsonValue attribute, double def, std::string_view altname = {});
    static bool get(std::string_view name, TJsonValue attribute, bool def, std::string_view altname = {});
    // A present object or array gives the empty text, not the default.
    static std::string get(std::string_view name, TJsonValue attribute, std::string_view def,
                           std::string_view altname = {});
    static std::string get(std::string_view name, TJsonValue attribute, const char* def,
                           std::string_view altname = {}) {
        return get(name, attribute, std::string_view(def), altname);
    }

    // The value that holds a collection's items (normally the array), or none with a message in
    // status: "Invalid JSON string" (json null), "{\"vexlo\"} element missing", "{\"NAME\"}
    // element missing"; a null collection gives none without a message.
    static TJsonValue FindCollection(const TJsonDocument* json, std::string_view plural, std::string& status,
                                     std::string_view singular);

    // ---- Job collections ----
    bool GetLoads(const TJsonDocument* json, std::optional<TJsonList<TXMLLoad>>& loads, std::string& status);
    bool GetStages(const TJsonDocument* json, std::optional<TJsonList<TXMLStage>>& stages, std::string& status);
    bool GetContainersToLoad(const TJsonDocument* json, std::optional<TJsonList<TXMLCtL>>& CtLs, std::string& status);
    bool GetProductsToLoad(const TJsonDocument* json, std::optional<TJsonList<TXMLPtL>>& PtLs, std::string& status);
    bool GetFixedBoxes(const TJsonDocument* json, std::optional<TJsonList<TXMLFixedBox>>& fixedBoxes,
                       std::string& status);
    bool GetLoadedContainers(const TJsonDocument* json, std::optional<TJsonList<TXMLLoadedContainer>>& LCs,
                             std::string& status);
    bool GetBlocks(const TJsonDocument* json, std::optional<TJsonList<TXMLBlock>>& Blocks, std::string& status);

    // ---- Master-data collections ----
    bool GetParameters(const TJsonDocument* json, std::unique_ptr<TXMLParameters>& Parameters, std::string& status);
    bool GetSettings(const TJsonDocument* json, std::optional<TJsonList<TXMLSettings>>& settings, std::string& status);
    bool GetContainers(const TJsonDocument* json, std::optional<TJsonList<TXMLContainer>>& containers,
                       std::string& status);
    // Axle limits, ceiling and floor points and product drawing elements: a collection that is
    // not an array counts as absent.
    bool GetAxles(const TJsonDocument* json, std::optional<TJsonList<TXMLAxle>>& axles, std::string& status);
    bool GetCeilingPoints(const TJsonDocument* json, std::optional<TJsonList<TXMLCeilingFloor>>& points,
                          std::string& status);
    bool GetFloorPoints(const TJsonDocument* json, std::optional<TJsonList<TXMLCeilingFloor>>& points,
                        std::string& status);
    bool GetPDraws(const TJsonDocument* json, std::optional<TJsonList<TXMLPDraw>>& pdraws, std::string& status);
    bool GetLostSpaces(const TJsonDocument* json, std::optional<TJsonList<TXMLLostSpace>>& lostSpaces,
                       std::string& status);
    bool GetZones(const TJsonDocument* json, std::optional<TJsonList<TXMLZone>>& zones, std::string& status);
    bool GetCombineCodes(const TJsonDocument* json, std::optional<TJsonList<TXMLCombiCode>>& combineCodes,
                         std::string& status);
    bool GetCombinations(const TJsonDocument* json, std::optional<TJsonList<TXMLCombination>>& combinations,
                         std::string& status);
    bool GetStackCodes(const TJsonDocument* json, std::optional<TJsonList<TXMLStackCode>>& stackCodes,
                       std::string& status);
    bool GetStackMatrix(const TJsonDocument* json, std::optional<TJsonList<TXMLStacking>>& stackMatrix,
                        std::string& status);
    // products is emptied first in every case; both lists are created together.
    // The products refused so far for a checked key.
    const TRefusedProducts& RefusedProducts() const noexcept { return refusedProducts; }
    // What the answer says of each container refused so far.
    const std::vector<std::string>& RefusedContainers() const noexcept { return refusedContainers; }
    // What the answer says of each key of the first load read with its default (GetLoads).
    const std::vector<std::string>& LoadWarnings() const noexcept { return loadWarnings; }
    bool GetProducts(const TJsonDocument* json, std::optional<TJsonList<TXMLProduct>>& products,
                     std::optional<TJsonList<TXMLOrientation>>& orientations, std::string& status);
    bool GetConfigs(const TJsonDocument* json, std::optional<TJsonList<TXMLConfig>>& configs, std::string& status);
    // With inferOrientations ("TressunCars") orientation 2 has its length and width exchanged.
    bool GetOrientations(const TJsonDocument* json, bool inferOrientations,
                         std::optional<TJsonList<TXMLOrientation>>& orientations, std::string& status);

    // Removes repeated records (same customernumber, case ignored; the last in document order
    // stays) from vexlo.brenncustomers.brenncustomer; returns how many.
    static int32_t DedupeJson(std::string_view oldJson, std::string& resultJson, std::string& status);

    // ---- Locus order job ----
    // Reads the document's "OrderJob" into orderJob (replaced). False without "OrderJob" (no
    // order job is made), without "JobTasks" or with an "OrderJobTask" that is no array, or
    // without a task. A task that is no object, or an "OrderJob" that is none, raises.
    bool GetOrderJob(const TJsonDocument* json, std::unique_ptr<TLocusOrderJob>& orderJob, std::string& status);
    // The order-job answer for loaded container lcIndex (from 1): the tasks it holds with their
    // quantities in it. The call for 1 computes labelTotal, later calls reuse it. JobId is not
    // used. A product missing from the store raises.
    std::string EncodeOptimizedLoadLocus(std::string_view JobId, int32_t lcIndex, const TVolatileData& VolatileData);

    // ---- VoicePick message ----
    // The route and load plan message of a finished two-stage "Brenn" job (stage-1 pallets,
    // stage-2 trucks); empty for a state without a load. JobId is not used. A product missing
    // from the store or an impossible route date raises.
    static std::string EncodeOptimizedLoadBrennVoicePick(std::string_view JobId, const TVolatileData& VolatileData);

    // ---- Tenwisk saved-search export ----
    // One product-to-load line per record whose location is wanted ("All", or a location text
    // starting with one of locations). The five lists are made afresh (only ptls is filled);
    // recordCount is the number of records. False, logged, when the text is no JSON or a
    // member is missing; ptls keeps the lines read until then.
    bool GetTenwiskPayload(std::string_view jsonString, bool isSalesOrder, const std::vector<std::string>& locations,
                           TJsonList<TXMLPtL>& ptls, TJsonList<TXMLProduct>& products, TJsonList<TXMLConfig>& configs,
                           TJsonList<TXMLLoad>& orders, TJsonList<TXMLCustomer>& customers, int32_t& recordCount);
    // Empty: the feed is never answered.
    std::string EncodeTenwiskPayload(const TXMLLoad* Load, const TJsonList<TXMLPtL>& ProductsToLoad,
                                     const TJsonList<TXMLLoadedContainer>& LoadedContainers,
                                     const TJsonList<TXMLBlock>& Blocks, const TJsonList<TXMLCustomer>& customers);

    // ---- Result document ----
    // The whole result of one stage. whatToEcho: 1 re-encodes the container and product lines,
    // 2 echoes the input's settings, containers and products. Load null: kJsonParsingErrorResult.
    // masterData: the job's facade (its own containers and products); null: the parser's.
    std::string EncodeOptimizedLoad(std::string_view JobId, std::string_view PayloadIn, int32_t whatToEcho,
                                    const TXMLLoad* Load, const TJsonList<TXMLStage>& StageList,
                                    const TJsonList<TXMLCtL>& ContainersToLoad,
                                    const TJsonList<TXMLPtL>& ProductsToLoad,
                                    const TJsonList<TXMLLoadedContainer>& LoadedContainers,
                                    const TJsonList<TXMLBlock>& Blocks, const TJsonList<TXMLDrop>& Drops,
                                    const std::vector<std::string>* Warnings = nullptr,
                                    IListHandler* masterData = nullptr);

    // Fragments, each as its own text; booleans follow the document's mode ("Gravimor").
    std::string EncodeLoad(const TXMLLoad& Load, std::string_view JobId);
    std::string EncodeStages(const TJsonList<TXMLStage>& Stages);
    std::string EncodeContainersToLoad(const TJsonList<TXMLCtL>& ContainersToLoad);
    std::string EncodeContainersToLoad(const std::vector<TXMLCtL>& ContainersToLoad);
    std::string EncodeProductsToLoad(const TJsonList<TXMLPtL>& ProductsToLoad);
    // The typed overload writes frompreviousstage as true/false always and closes with " ] } ".
    std::string EncodeProductsToLoad(const std::vector<TXMLPtL>& ProductsToLoad);
    std::string EncodeLoadedContainers(const TJsonList<TXMLLoadedContainer>& LoadedContainers,
                                       const TJsonList<TXMLBlock>& Blocks);
    std::string EncodeBlocks(const TJsonList<TXMLBlock>& Blocks);
    std::string EncodeDrops(const TJsonList<TXMLDrop>& Drops);
    // One entry of the unloaded products; product null leaves out the product's members.
    std::string EncodeUnloadedProduct(const TXMLPtL& PtL, const TXMLProduct* product, bool passThroughOnly);
    // The images fragment (it begins with ","); empty without loaded containers.
    std::string EncodeImagePaths(std::string_view JobId, const TJsonList<TXMLLoadedContainer>& LoadedContainers);

    // One member "\"name\": value". Texts are escaped; numbers have four decimals (a value that
    // is not finite is written 0.0000); useInts writes booleans as -1 and 0.
    static std::string jstring(std::string_view name, std::string_view value);
    static std::string jstring(std::string_view name, int32_t value);
    static std::string jstring(std::string_view name, double value);
    static std::string jstring(std::string_view name, bool value, bool useInts);

private:
    // Feature codes of one document, tested once.
    struct TCodes {
        bool useInts = false;  // "Gravimor"
        bool embeddedBlocks = false;
        bool zoltup = false;
        bool quandrell = false;
        bool images = false;  // "Mirtal" or "ImageURLs"
    };
    TCodes ReadCodes() const;

    template <class T>
    bool ReadCollection(const TJsonDocument* json, TJsonCollectionNames names, bool testArray, bool needItems,
                        std::size_t maxItems, std::optional<TJsonList<T>>& out, std::string& status);

    void AppendLoad(std::string& out, const TXMLLoad& Load, std::string_view JobId, const TCodes& codes);
    void AppendStages(std::string& out, const TJsonList<TXMLStage>& Stages, const TCodes& codes);
    void AppendProductLine(std::string& out, const TXMLPtL& p, bool useInts);
    void AppendLoadedContainers(std::string& out, const TJsonList<TXMLLoadedContainer>& LoadedContainers,
                                const TJsonList<TXMLBlock>& Blocks, const TCodes& codes);
    void AppendBlocks(std::string& out, const TJsonList<TXMLBlock>& Blocks, const TCodes& codes);
    void AppendDrops(std::string& out, const TJsonList<TXMLDrop>& Drops);
    void AppendUnloadedProducts(std::string& out, const TJsonList<TXMLPtL>& ProductsToLoad, const TCodes& codes);
    void AppendEcho(std::string& out, std::string_view PayloadIn);

    IListHandler& MasterData() const { return FMasterData ? *FMasterData : *listHandler; }

    std::shared_ptr<IListHandler> listHandler;
    std::shared_ptr<IStaticData> staticData;
    TRefusedProducts refusedProducts;
    std::vector<std::string> refusedContainers;
    std::vector<std::string> loadWarnings;
    std::shared_ptr<IIO> io;  // null: the process's, taken when an image address is written
    IListHandler* FMasterData = nullptr;  // the job's facade while a result is written
};

}  // namespace trv
