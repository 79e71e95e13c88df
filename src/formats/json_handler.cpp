/*
 * Moves JSON documents into the planner's records and finished results back out as text. A
 * master-data file goes through ParseStaticData and the extra readers into the shared store; a job
 * goes through the same ParseStaticData but into the facade of its own TVolatileData, followed by
 * its load, stages, container lines and product lines. A Locus order job skips the section readers
 * and has its load, stage, products and lines made from its tasks. Reading fills local lists
 * first, and the facade lock is taken when they are stored. The answer for a Locus job relies on
 * the order job and the line numbering left behind by the reading.
 */
#include "formats/json_handler.hpp"

#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>

#include "formats/document_fault.hpp"
#include "formats/job_parser.hpp"
#include "formats/job_reading.hpp"
#include "formats/json_new_parser.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// The length is tested first because the subtraction would wrap around for a text shorter than the
// tail. A path such as "data/BrennProducts.json" matches by its end, whatever the directory.
bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

constexpr std::string_view kBrennCustomersFile = "BrennCustomers.json";
constexpr std::string_view kBrennProductsFile = "BrennProducts.json";

// An empty list returns before the lock is taken; otherwise one lock covers the whole list. Moving
// the records out leaves null pointers behind, so the list is cleared for the caller.
template <class T, class Add>
void StoreAll(IListHandler& lh, TJsonList<T>& list, Add&& add) {
    if (list.empty()) return;
    TFacadeLock lock(lh);
    for (auto& record : list) add(std::move(record));
    list.clear();
}

}  // namespace

TJsonHandler::TJsonHandler() : TJsonHandler(GetBufferedLogger(), GetListHandler(), GetStaticData(), GetIO()) {}

// Parser is built from the members, not from the parameters, which have been moved from by then.
// This works because Parser is declared last in the class, after the members it takes.
TJsonHandler::TJsonHandler(std::shared_ptr<IBufferedLogger> logger_, std::shared_ptr<IListHandler> listHandler_,
                           std::shared_ptr<IStaticData> staticData, std::shared_ptr<IIO> io)
    : logger(std::move(logger_)),
      listHandler(std::move(listHandler_)),
      StaticData(std::move(staticData)),
      IO(std::move(io)),
      Parser(listHandler, StaticData, IO) {}

TJsonHandler::~TJsonHandler() = default;

std::unique_ptr<TJsonHandler> TJsonHandler::Create() { return std::make_unique<TJsonHandler>(); }

void TJsonHandler::ParseStaticData(const TJsonDocument& Json, bool fromLoad) {
    ParseStaticData(Json, fromLoad, *listHandler);
}

// Sections are read and stored in a fixed order, and a structural fault raised by a reader leaves
// the sections stored before it in lh. The status text is overwritten from reader to reader and
// not looked at; an unset list is how a missing section reaches the storing step.
void TJsonHandler::ParseStaticData(const TJsonDocument& Json, bool fromLoad, IListHandler& lh) {
    const TJsonDocument* json = &Json;
    std::string status;

    std::unique_ptr<TXMLParameters> parameters;
    if (Parser.GetParameters(json, parameters, status) && parameters) {
        TFacadeLock lock(lh);
        lh.addParameters(*parameters);
    }
    std::optional<TJsonList<TXMLSettings>> settings;
    Parser.GetSettings(json, settings, status);
    StoreSection(lh, settings, [&](auto r) { lh.addContainerSettings(std::move(r)); });
    // Containers and everything that belongs to them are read before the first of them is stored,
    // so a fault raised while reading the axles or lost spaces leaves none of this group in the
    // store.
    std::optional<TJsonList<TXMLContainer>> containers;
    Parser.GetContainers(json, containers, status);
    std::optional<TJsonList<TXMLAxle>> axles;
    Parser.GetAxles(json, axles, status);
    std::optional<TJsonList<TXMLCeilingFloor>> ceilingPoints;
    Parser.GetCeilingPoints(json, ceilingPoints, status);
    std::optional<TJsonList<TXMLCeilingFloor>> floorPoints;
    Parser.GetFloorPoints(json, floorPoints, status);
    std::optional<TJsonList<TXMLLostSpace>> lostSpaces;
    Parser.GetLostSpaces(json, lostSpaces, status);
    // A job's zones and drawing boxes are read with its containers (a master-data file's by the
    // path reader, after this).
    std::optional<TJsonList<TXMLZone>> zones;
    std::optional<TJsonList<TXMLCDraw>> cDraws;
    // emplace() sets the optional to an empty list for the reader to fill. For a master-data file
    // both optionals stay unset.
    if (fromLoad) {
        TJsonNewParser reader(listHandler, StaticData);
        std::string readStatus;
        reader.GetZones(Json, zones.emplace(), readStatus);
        reader.GetCDraws(Json, cDraws.emplace(), readStatus);
    }
    StoreSection(lh, containers, [&](auto r) { lh.addContainer(std::move(r)); });
    StoreSection(lh, axles, [&](auto r) { lh.addAxle(std::move(r)); });
    StoreSection(lh, ceilingPoints, [&](auto r) { lh.addHighPoint(std::move(r)); });
    StoreSection(lh, floorPoints, [&](auto r) { lh.addLowPoint(std::move(r)); });
    StoreSection(lh, lostSpaces, [&](auto r) { lh.addlostSpace(std::move(r)); });
    StoreSection(lh, zones, [&](auto r) { lh.addZone(std::move(r)); });
    StoreSection(lh, cDraws, [&](auto r) { lh.addCDraw(std::move(r)); });
    // Codes and combinations beyond the store's limit are refused (and logged there); dropped.
    std::optional<TJsonList<TXMLCombiCode>> combiCodes;
    Parser.GetCombineCodes(json, combiCodes, status);
    StoreSection(lh, combiCodes, [&](auto r) { (void)lh.addCombiCode(std::move(r)); });
    std::optional<TJsonList<TXMLCombination>> combinations;
    Parser.GetCombinations(json, combinations, status);
    StoreSection(lh, combinations, [&](auto r) { (void)lh.addCombination(std::move(r)); });
    std::optional<TJsonList<TXMLStackCode>> stackCodes;
    Parser.GetStackCodes(json, stackCodes, status);
    StoreSection(lh, stackCodes, [&](auto r) { lh.addStackCode(std::move(r)); });
    std::optional<TJsonList<TXMLStacking>> stackRules;
    Parser.GetStackMatrix(json, stackRules, status);
    StoreSection(lh, stackRules, [&](auto r) { lh.AddStackRule(std::move(r)); });

    std::optional<TJsonList<TXMLProduct>> products;
    std::optional<TJsonList<TXMLOrientation>> embedded;
    Parser.GetProducts(json, products, embedded, status);
    // Whether a product already stored wins over the document's own depends on fromLoad and on the
    // settings.
    StoreProducts(lh, products, StoredProductsFirst(fromLoad, IO.get()));
    // Added also for a product the store kept.
    StoreSection(lh, embedded, [&](auto r) { lh.addOrientation(std::move(r)); });

    std::optional<TJsonList<TXMLConfig>> configs;
    Parser.GetConfigs(json, configs, status);
    StoreSection(lh, configs, [&](auto r) { lh.addConfig(std::move(r)); });
    std::optional<TJsonList<TXMLOrientation>> orientations;
    // The feature code takes the place of the inferOrientations flag of DumpJsonSections.
    Parser.GetOrientations(json, StaticData->IsFeatureCode("TressunCars"), orientations, status);
    StoreSection(lh, orientations, [&](auto r) { lh.addOrientation(std::move(r)); });
    std::optional<TJsonList<TXMLPDraw>> pdraws;
    Parser.GetPDraws(json, pdraws, status);
    StoreSection(lh, pdraws, [&](auto r) { lh.addPDraw(std::move(r)); });
}

// Loads one file in steps: join its lines, parse once, store the general sections, then the
// products, zones and drawing boxes of the second reader, then the Brenn data. What goes wrong
// inside the try block ends in one log entry, and the caller gets no result to test.
void TJsonHandler::GetStaticJsonFromFile(const std::string& filename) {
    std::error_code ec;
    // With an error code exists() reports trouble through ec instead of raising, so a path that
    // cannot be examined is passed over just like one that does not exist.
    if (!std::filesystem::exists(filename, ec)) return;
    try {
        logger->Log("Loading and parsing static data: " + filename, 4, LL_INFO);
        std::string text;
        std::string error;
        TJoinedLineEnds ends;
        // The parser sees the joined text, so its error message refers to that text; ends is
        // filled here so that the message can be put in terms of the file below.
        if (!ReadJoinedLines(filename, text, error, &ends)) throw std::runtime_error(error);
        const bool customersFile = EndsWith(filename, kBrennCustomersFile);
        const bool productsFile = EndsWith(filename, kBrennProductsFile);
        // One parse serves every reader.
        const std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(text, &error);
        // The two Brenn files are told by name alone and skip the general sections, whatever the
        // feature codes. The product, zone and drawing-box readers below still run on them.
        if (doc && !customersFile && !productsFile) ParseStaticData(*doc, false);
        if (!doc) throw EJsonTypeError("Invalid JSON: " + ends.JsonMessageInFile(error));

        IListHandler& lh = *listHandler;
        TJsonNewParser reader(listHandler, StaticData);
        std::string status;
        TJsonList<TXMLProduct> products;
        TJsonList<TXMLOrientation> orientations;
        reader.getProducts(*doc, products, orientations, status);
        // Both lists go in under one lock, so whoever takes the same lock does not find the
        // products without their orientations.
        if (!products.empty() || !orientations.empty()) {
            TFacadeLock lock(lh);
            for (auto& p : products) lh.addProduct(std::move(p));
            for (auto& o : orientations) lh.addOrientation(std::move(o));
        }
        TJsonList<TXMLZone> zones;
        reader.GetZones(*doc, zones, status);
        StoreAll(lh, zones, [&](auto r) { lh.addZone(std::move(r)); });
        TJsonList<TXMLCDraw> cDraws;
        reader.GetCDraws(*doc, cDraws, status);
        StoreAll(lh, cDraws, [&](auto r) { lh.addCDraw(std::move(r)); });

        const bool brenn = StaticData->IsFeatureCode("Brenn");
        // Customers and Brenn products need both the feature code and the matching file name.
        if (brenn && customersFile) {
            TJsonList<TXMLBrennCustomer> customers;
            reader.GetBrennCustomers(*doc, customers, status);
            StoreAll(lh, customers, [&](auto r) { (void)lh.addBrennCustomer(std::move(r)); });
        }
        if (brenn && productsFile) StoreBrennProducts(*doc);
        logger->Log("Static data loaded", 4, LL_INFO);
    } catch (const std::exception& e) {
        // This takes the errors thrown above as well as the structural faults raised by the
        // readers.
        logger->Log(e.what(), 0, LL_ERROR);
    }
}

void TJsonHandler::StoreBrennProducts(const TJsonDocument& doc) {
    IListHandler& lh = *listHandler;
    TJsonNewParser reader(listHandler, StaticData);
    std::string status;
    TJsonList<TXMLBrennPlant> plants;
    if (reader.GetBrennPlants(doc, plants, status)) {
        logger->Log("Plant data load...", 4, LL_INFO);
        StoreAll(lh, plants, [&](auto r) { (void)lh.addBrennPlant(std::move(r)); });
    }
    TJsonList<TXMLBrennDepot> depots;
    if (reader.GetBrennDepots(doc, depots, status)) {
        logger->Log("Depot data load...", 4, LL_INFO);
        StoreAll(lh, depots, [&](auto r) { (void)lh.addBrennDepot(std::move(r)); });
    }
    logger->Log("Config data load...", 4, LL_INFO);
    const bool masterIds = StaticData->IsFeatureCode("BrennMasterId");
    TJsonList<TXMLConfig> configs;
    reader.getBrennConfigs(doc, masterIds, configs, status);
    {
        TFacadeLock lock(lh);
        for (auto& c : configs) {
            // A configuration of a product type: the product that stands for the type is made
            // from the first stored product of that category.
            if (masterIds && !lh.PackageExists(c->productid)) {
                TRecordRef<TXMLProduct> byCategory;
                if (lh.GetProductByCategory(c->productid, byCategory)) {
                    auto copy = std::make_unique<TXMLProduct>(*byCategory);
                    copy->productid = c->productid;
                    copy->useconfigs = true;
                    lh.addProduct(std::move(copy));
                }
            }
            // The record is moved away here, so the uses of c->productid have to come before.
            lh.addConfigAveraged(std::move(c));
        }
        if (masterIds) {
            // Stored records are shared read-only: each changed product is stored as a copy.
            for (const auto& p : StaticData->ProductList().Values()) {
                // A product without a category has nothing to take as masterid and keeps its
                // record unchanged.
                if (p->category.empty()) continue;
                auto copy = std::make_unique<TXMLProduct>(*p);
                copy->masterid = copy->category;
                copy->useconfigs = true;
                lh.addProduct(std::move(copy));
            }
        }
    }
    // Called once for the whole file, after the last configuration and product are in and the lock
    // above is released.
    lh.ReDoBrennConfigs();
}

// Fills the job state step by step: master data, load, stages, container lines, product lines,
// warnings, fixed boxes, and at the end the preparation of the stage. A text that cannot be parsed
// leaves VolatileData untouched; a document without a load has by then already put its master data
// into the job's facade and cleared the previous Solution.
bool TJsonHandler::ParseVolatileData(const std::string& JsonString, TVolatileData& VolatileData, std::string* fault) {
    std::string error;
    const std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(JsonString, &error);
    if (!doc) {
        if (fault != nullptr) *fault = JsonReadFault(error);
        return false;
    }
    // The job's master data goes into its own facade, never into the shared store.
    ParseStaticData(*doc, true, *VolatileData.lh);

    // Dropped before the new load is read, so a failure below does not leave the previous job's
    // load in place.
    VolatileData.Solution.reset();
    VolatileData.GetGripperReady();
    const TJsonDocument* json = doc.get();
    std::string status;
    std::optional<TJsonList<TXMLLoad>> loads;
    // An empty load array is no load: the job has nothing to plan.
    if (!Parser.GetLoads(json, loads, status) || !loads || loads->empty()) {
        if (fault != nullptr) *fault = NoLoadFault(true);
        return false;
    }
    // The first load is taken; further ones in the array are discarded with the list. The
    // reference below stays valid as long as Solution is not replaced.
    VolatileData.Solution = std::move(loads->front());
    const TXMLLoad& load = *VolatileData.Solution;

    std::optional<TJsonList<TXMLStage>> stages;
    Parser.GetStages(json, stages, status);
    AddStages(stages, VolatileData);

    // With this feature code the document's own containers to load are not read, and the lines are
    // made by the helper the Locus reader uses too.
    if (StaticData->IsFeatureCode("023")) {
        AddStoredContainerLines(load, VolatileData);
    } else {
        std::optional<TJsonList<TXMLCtL>> ctls;
        if (Parser.GetContainersToLoad(json, ctls, status) && ctls)
            for (auto& c : *ctls) VolatileData.containersToLoadList.push_back(std::move(c));
    }

    std::optional<TJsonList<TXMLPtL>> ptls;
    if (Parser.GetProductsToLoad(json, ptls, status) && ptls) {
        // RefusedProducts comes from the same Parser that read the products in ParseStaticData
        // above, so that call must come first. The lines are marked before the loop below moves
        // them out of the list.
        RefuseLinesOfRefusedProducts(Parser.RefusedProducts(), *ptls);
        // PtLLock guards productsToLoadList; the lines are read before it is taken, so it is held
        // just for the moves.
        std::unique_lock lock(VolatileData.PtLLock);
        for (auto& p : *ptls) VolatileData.productsToLoadList.push_back(std::move(p));
    }
    // A load key read with its default, and a container the job gave that is refused, are said in
    // the answer too, not only in the log.
    for (const std::string& defaulted : Parser.LoadWarnings()) VolatileData.warningList.push_back(defaulted);
    for (const std::string& refused : Parser.RefusedContainers()) VolatileData.warningList.push_back(refused);
    std::optional<TJsonList<TXMLFixedBox>> fixedBoxes;
    if (Parser.GetFixedBoxes(json, fixedBoxes, status)) StoreFixedBoxes(fixedBoxes, VolatileData);

    // Runs last because it works on the job state that the steps above have put together.
    VolatileData.GetCoreDataReady(0, true);
    return true;
}

// Turns each task into one product and one line, under a made-up load with a single stage. It
// returns false without a reason for a text that is no JSON, and for an order job without tasks.
bool TJsonHandler::ParseVolatileDataLocus(const std::string& JsonString, TVolatileData& VolatileData) {
    const std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(JsonString);
    if (!doc) return false;
    VolatileData.Solution.reset();
    VolatileData.GetGripperReady();
    std::string status;
    std::unique_ptr<TLocusOrderJob> orderJob;
    // GetOrderJob returns true when it has read at least one task, so JobTasks is set and may be
    // dereferenced below.
    if (!Parser.GetOrderJob(doc.get(), orderJob, status) || !orderJob) return false;

    auto load = std::make_unique<TXMLLoad>();
    // The load, its stage and its lines all carry the JobId as loadid, which ties them together.
    load->loadid = orderJob->JobId;
    VolatileData.Solution = std::move(load);
    const TXMLLoad& l = *VolatileData.Solution;
    auto stage = std::make_unique<TXMLStage>();
    stage->loadid = l.loadid;
    stage->stage = 1;
    VolatileData.StageList.push_back(std::move(stage));
    AddStoredContainerLines(l, VolatileData);

    IListHandler& lh = *VolatileData.lh;
    const std::vector<TLocusOrderJobTask>& tasks = orderJob->JobTasks->orderJobTask;
    TJsonList<TXMLProduct> products;
    TJsonList<TXMLPtL> lines;
    products.reserve(tasks.size());
    lines.reserve(tasks.size());
    // Taken once, so that all products of the job carry the same time.
    const auto now = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const TLocusOrderJobTask& t = tasks[i];
        auto p = std::make_unique<TXMLProduct>();
        // ItemNo "4711" with custom10 "EA" gives "4711-UOM-EA". EncodeOptimizedLoadLocus cuts the
        // ItemNo out again at "-UOM-", so the marker must be the same in both places.
        p->productid = t.ItemNo + "-UOM-" + t.custom10;
        p->length = t.ItemLength;
        p->width = t.ItemWidth;
        p->height = t.ItemHeight;
        p->weight = t.ItemWeight;
        p->stackheight = t.ItemStackHeight;
        // One value serves as both codes; the task reader puts "T" there when the document has no
        // custom4.
        p->cntnrmatchingcode = t.custom4;
        p->combinecode = t.custom4;
        p->deletewithload = true;
        p->lastused = now;
        auto line = std::make_unique<TXMLPtL>();
        // The autoid is the task's index counted from 0. The answer uses the autoid of blocks and
        // lines as an index into the order job's tasks, so it must not be renumbered; the log text
        // below counts from 1 instead.
        line->autoid = static_cast<int32_t>(i);
        line->batch = t.custom3;
        line->descr = t.ItemDesc;
        line->loadid = orderJob->JobId;
        line->productid = p->productid;
        line->quantity = t.TaskQty;
        line->savedquantity = t.TaskQty;
        line->stage = 1;
        // A negative quantity is refused, as the job readers refuse it: never counted below 0.
        if (t.TaskQty < 0) {
            logger->Log("Locus task #" + std::to_string(i + 1) + " (productid \"" +
                            LogExcerpt(line->productid, 100) + "\") refused: \"TaskQty\" is " +
                            std::to_string(t.TaskQty) + ", not a whole number of zero or more",
                        0, LL_WARNING);
            // The refused line and its product are still added to the lists, so there is one line
            // for each task.
            line->Refuse("TaskQty");
        }
        products.push_back(std::move(p));
        lines.push_back(std::move(line));
    }
    {
        // The job's own products, as any job's: never into the shared store.
        TFacadeLock lock(lh);
        for (auto& p : products) lh.addProduct(std::move(p));
    }
    {
        std::unique_lock lock(VolatileData.PtLLock);
        for (auto& line : lines) VolatileData.productsToLoadList.push_back(std::move(line));
    }
    // The order job is kept because the answer copies its header and task fields from it. It is
    // moved at the end because the loop above still reads the tasks and the JobId through it.
    VolatileData.orderJob = std::move(orderJob);
    return true;
}

// Chooses the output form: one order job per loaded container for Locus, otherwise a single
// document from the general encoder.
std::string TJsonHandler::BuildCaseIntoJsonString(TJob& Job, int32_t WhatToEcho, TVolatileData& VolatileData,
                                                  int32_t, std::string_view PayloadIn) {
    // Done before either encoder runs, since both read the product lines. It changes VolatileData,
    // not a copy.
    LowerLinesByLoadedBlocks(VolatileData);
    // Without settings the general JSON form is written.
    if (IO && IO->GetProperties().OutputFormat() == TOutputFormat::locus) {
        std::string out;
        const std::string jobId = Job.getId();
        const int32_t count = static_cast<int32_t>(VolatileData.loadedContainersList.size());
        // Containers are numbered from 1, and number 1 has to be encoded first: that call works
        // out the label total which the later ones reuse. With no loaded container the result is
        // an empty text.
        for (int32_t n = 1; n <= count; ++n) {
            out += Parser.EncodeOptimizedLoadLocus(jobId, n, VolatileData);
            out += kLocusOrderJobSeparator;
        }
        return out;
    }
    return Parser.EncodeOptimizedLoad(Job.getId(), PayloadIn, WhatToEcho, VolatileData.Solution.get(),
                                      VolatileData.StageList, VolatileData.containersToLoadList,
                                      VolatileData.productsToLoadList, VolatileData.loadedContainersList,
                                      VolatileData.loadedPackagesList, VolatileData.dropList,
                                      &VolatileData.warningList, VolatileData.lh.get());
}

}  // namespace trv
