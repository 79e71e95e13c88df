/*
 * Reads XML documents through one reused reader and spreads their records over a facade and a
 * worker's job state. ParseVolatileData begins with ParseStaticData, which makes the only parse of
 * the job document and stores its master data in the job's own facade; the load, stages, container
 * lines and product lines are then taken from that same parse. A second parse in between would
 * replace the document under the later getters, which is why the whole sequence runs under one
 * hold of the parser lock. The feature codes "Brenn" and "023" switch which sections are read and
 * what is added to them.
 */
#include "formats/job_parser.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "formats/document_fault.hpp"
#include "formats/job_reading.hpp"
#include "foundation/format.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// The six pallet containers a Brenn job may always use, in the order they are added.
constexpr std::string_view kBrennPalletContainers[] = {"75000043", "75000039", "75000860",
                                                       "75001479", "75001490", "75000038"};

bool IsLeapYear(int32_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month is checked before it indexes kDays, so the order of the tests matters. February gets
// its extra day only in a leap year: 2024-02-29 passes, 2023-02-29 fails against a last day of 28,
// and 1900 is not a leap year while 2000 is.
bool IsValidDate(int32_t y, int32_t m, int32_t d) noexcept {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const int32_t last = kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
    return d <= last;
}

// Guards only the creation and the dropping of gJobParser; work with the parser itself goes under
// the parser's own lock.
std::mutex gJobParserMutex;
std::shared_ptr<ITRV5Parser> gJobParser;

}  // namespace

TTRV5Parser::TTRV5Parser() : TTRV5Parser(GetBufferedLogger(), GetListHandler(), GetStaticData(), GetIO()) {}

// Parser is built from the member StaticData, not from the parameter, which has been moved from by
// then. This relies on StaticData being declared before Parser in the class.
TTRV5Parser::TTRV5Parser(std::shared_ptr<IBufferedLogger> logger_, std::shared_ptr<IListHandler> listHandler_,
                         std::shared_ptr<IStaticData> staticData, std::shared_ptr<IIO> io)
    : logger(std::move(logger_)),
      listHandler(std::move(listHandler_)),
      StaticData(std::move(staticData)),
      IO(std::move(io)),
      Parser(StaticData) {}

void TTRV5Parser::LogParseFailure(std::string_view source, const TJoinedLineEnds* ends) {
    const TXMLParseStatus& status = Parser.LastParseStatus();
    // A negative offset becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const std::size_t offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(status.offset, 0));
    logger->Log(std::string(source) + " is not well-formed XML: " + status.description + " at offset " +
                    std::to_string(ends != nullptr ? ends->FileOffset(offset) : offset),
                0, LL_ERROR);
}

void TTRV5Parser::ParseStaticData(std::string_view XMLBuffer, bool fromLoad) {
    ParseStaticData(XMLBuffer, fromLoad, *listHandler);
}

// The result of the parse is not tested here: ParseVolatileData and GetStaticXMLFromFile look at
// LastParseStatus after the call. Each section is read into an optional list, and StoreSection
// does nothing for a list that stayed empty, so a section missing from the document leaves the
// facade as it was.
void TTRV5Parser::ParseStaticData(std::string_view XMLBuffer, bool fromLoad, IListHandler& lh) {
    Parser.Parse(XMLBuffer, kAutoIncStart);
    const bool brenn = StaticData->IsFeatureCode("Brenn");

    std::unique_ptr<TXMLParameters> parameters;
    if (Parser.GetParameters(parameters)) {
        TFacadeLock lock(lh);
        lh.addParameters(*parameters);
    }
    // Stays unset under Brenn, which turns the later StoreSection call for containers into a
    // no-op.
    std::optional<TXMLOwnedList<TXMLContainer>> containers;
    if (!brenn) {
        std::optional<TXMLOwnedList<TXMLSettings>> settings;
        Parser.GetSettings(settings);
        StoreSection(lh, settings, [&](auto r) { lh.addContainerSettings(std::move(r)); });
        Parser.GetContainers(containers);
    } else if (!fromLoad) {
        // Under "Brenn" containers and their settings come from the container feed alone; a
        // master-data document's are passed over, and said to be, so a lookup that finds none of
        // them has its reason in the log.
        std::optional<TXMLOwnedList<TXMLSettings>> settings;
        Parser.GetSettings(settings);
        std::optional<TXMLOwnedList<TXMLContainer>> passed;
        Parser.GetContainers(passed);
        // An absent section counts as 0, and the warning is left out when both counts are 0.
        const std::size_t nSettings = settings ? settings->size() : 0, nContainers = passed ? passed->size() : 0;
        if (nSettings + nContainers > 0)
            logger->Log("Feature code Brenn: " + std::to_string(nContainers) + " container(s) and " +
                            std::to_string(nSettings) +
                            " container setting(s) of this master-data document are not read (Brenn takes them "
                            "from the container feed only)",
                        0, LL_WARNING);
    }
    std::optional<TXMLOwnedList<TXMLAxle>> axles;
    Parser.GetAxles(axles);
    std::optional<TXMLOwnedList<TXMLCeilingFloor>> ceilingPoints;
    Parser.GetCeilingPoints(ceilingPoints);
    std::optional<TXMLOwnedList<TXMLCeilingFloor>> floorPoints;
    Parser.GetFloorPoints(floorPoints);
    std::optional<TXMLOwnedList<TXMLLostSpace>> lostSpaces;
    Parser.GetLostSpaces(lostSpaces);
    std::optional<TXMLOwnedList<TXMLZone>> zones;
    Parser.GetZones(zones);
    StoreSection(lh, containers, [&](auto r) { lh.addContainer(std::move(r)); });
    StoreSection(lh, axles, [&](auto r) { lh.addAxle(std::move(r)); });
    StoreSection(lh, ceilingPoints, [&](auto r) { lh.addHighPoint(std::move(r)); });
    StoreSection(lh, floorPoints, [&](auto r) { lh.addLowPoint(std::move(r)); });
    StoreSection(lh, lostSpaces, [&](auto r) { lh.addlostSpace(std::move(r)); });
    StoreSection(lh, zones, [&](auto r) { lh.addZone(std::move(r)); });

    std::optional<TXMLOwnedList<TXMLProduct>> products;
    Parser.GetProducts(products);
    StoreProducts(lh, products, StoredProductsFirst(fromLoad, IO.get()));
    std::optional<TXMLOwnedList<TXMLConfig>> configs;
    Parser.GetConfigs(configs);
    StoreSection(lh, configs, [&](auto r) { lh.addConfig(std::move(r)); });
    std::optional<TXMLOwnedList<TXMLOrientation>> orientations;
    Parser.GetOrientations(orientations);
    StoreSection(lh, orientations, [&](auto r) { lh.addOrientation(std::move(r)); });
    std::optional<TXMLOwnedList<TXMLPDraw>> pdraws;
    Parser.GetPDraws(pdraws);
    StoreSection(lh, pdraws, [&](auto r) { lh.addPDraw(std::move(r)); });
    std::optional<TXMLOwnedList<TXMLStackCode>> stackCodes;
    Parser.GetStackCodes(stackCodes);
    StoreSection(lh, stackCodes, [&](auto r) { lh.addStackCode(std::move(r)); });
    std::optional<TXMLOwnedList<TXMLStacking>> stackRules;
    Parser.GetStackRules(stackRules);
    StoreSection(lh, stackRules, [&](auto r) { lh.AddStackRule(std::move(r)); });
    // Codes and combinations beyond the store's limit are refused (and logged there); dropped.
    std::optional<TXMLOwnedList<TXMLCombiCode>> combiCodes;
    Parser.GetCombineCodes(combiCodes);
    StoreSection(lh, combiCodes, [&](auto r) { (void)lh.addCombiCode(std::move(r)); });
    std::optional<TXMLOwnedList<TXMLCombination>> combinations;
    Parser.GetCombinations(combinations);
    StoreSection(lh, combinations, [&](auto r) { (void)lh.addCombination(std::move(r)); });
}

// Example: an id whose characters 11 to 16 are "240229" gives year "2024", month 2 and day 29,
// hence "2024-02-29". With "241301" the numbers parse but month 13 is no date, so today's date is
// used. When a part is not a number at all, shipdate keeps the value the document gave.
void TTRV5Parser::SetBrennShipDate(TXMLLoad& load) {
    // Characters (not bytes) 11 to 16 of the id are YYMMDD; a short id gives short or empty parts.
    const std::string_view id = load.loadid;
    const auto part = [&](std::size_t from) { return Utf8Mid(id, from, 2); };
    const std::string year = "20" + std::string(part(10));
    int32_t y = 0;
    int32_t m = 0;
    int32_t d = 0;
    if (!TryParseInt32(year, y) || !TryParseInt32(part(12), m) || !TryParseInt32(part(14), d)) return;
    if (!IsValidDate(y, m, d)) {
        load.shipdate = TodayDateText();
        return;
    }
    // The padding restores the leading zeros lost in parsing, so month 2 is written "02".
    load.shipdate = FormatZeroPad(y, 4) + "-" + FormatZeroPad(m, 2) + "-" + FormatZeroPad(d, 2);
}

bool TTRV5Parser::ParseVolatileData(std::string_view XMLBuffer, TVolatileData& VolatileData, std::string* fault) {
    // Cleared first, so that both early returns below leave the job without a load, even when this
    // job state held one from an earlier document.
    VolatileData.Solution.reset();
    VolatileData.GetGripperReady();

    const bool brenn = StaticData->IsFeatureCode("Brenn");
    // Quoted as JSON jobs are: a document of megabytes is never copied into the log whole.
    if (!(brenn && XMLBuffer.find("_Planning") != std::string_view::npos))
        logger->Log(LogExcerpt(XMLBuffer, kLoggedDocumentBytes), 4, LL_INFO);

    // The job's master data goes into its own facade, never into the shared store.
    ParseStaticData(XMLBuffer, true, *VolatileData.lh);
    // The status of the parse made inside ParseStaticData just above; a reference into the reader,
    // valid for this document until the next parse.
    const TXMLParseStatus& status = Parser.LastParseStatus();
    if (!status.ok) {
        const std::string why =
            XmlReadFault(XMLBuffer, status.description, static_cast<std::size_t>(std::max<std::ptrdiff_t>(status.offset, 0)));
        // A caller that takes the reason logs it with the job's id.
        if (fault != nullptr)
            *fault = why;
        else
            logger->Log("Job document is " + why, 0, LL_ERROR);
        return false;
    }

    std::optional<TXMLOwnedList<TXMLLoad>> loads;
    if (!Parser.GetLoads(loads) || loads->empty()) {
        if (fault != nullptr) *fault = NoLoadFault(false);
        return false;
    }
    // Only the first load is kept; further ones in the document are dropped with the list. The
    // reference taken next lets the Brenn changes below act on the stored load itself.
    VolatileData.Solution = std::move(loads->front());
    TXMLLoad& load = *VolatileData.Solution;

    if (brenn) {
        TRecordRef<TXMLBrennDepot> depot;
        // The notes serve as the lookup key and are overwritten by the description found; without
        // a match they stay as read.
        if (VolatileData.lh->GetBrennDepot(load.notes, depot)) load.notes = depot->description;
        SetBrennShipDate(load);
    }

    std::optional<TXMLOwnedList<TXMLStage>> stages;
    Parser.GetStages(stages);
    // Has to follow the storing of the load, because the default stage copies its id from
    // Solution.
    AddStages(stages, VolatileData);

    // Under this code the document's own container lines are not read; each container in the job's
    // facade becomes a line instead.
    if (StaticData->IsFeatureCode("023")) {
        AddStoredContainerLines(load, VolatileData);
    } else {
        std::optional<TXMLOwnedList<TXMLCtL>> ctls;
        if (Parser.GetContainersToLoad(ctls)) {
            for (auto& c : *ctls) VolatileData.containersToLoadList.push_back(std::move(c));
            // The pallet lines are added only when GetContainersToLoad succeeded, and after the
            // document's own lines.
            if (brenn) {
                for (std::string_view id : kBrennPalletContainers)
                    VolatileData.containersToLoadList.push_back(NewContainerLine(load, id));
            }
        }
    }

    // An exact, case-sensitive match. It affects how product lines are read and, together with
    // Brenn, whether a finished plan is taken from the document further down.
    const bool manual = load.userstring2 == "Manual";
    std::optional<TXMLOwnedList<TXMLPtL>> ptls;
    if (Parser.GetProductsToLoad(ptls, manual)) {
        if (brenn) {
            for (auto& p : *ptls) {
                // A line without a customer number keeps both fields as they are; swapping would
                // empty its puserstring1.
                if (p->CustomerNumber.empty()) continue;
                std::swap(p->CustomerNumber, p->puserstring1);
                // After the swap this holds the former puserstring1, cut to 255 characters. The
                // size is counted in bytes of whole characters: 300 characters of two bytes each
                // shrink from 600 to 510 bytes, and no character is split.
                p->CustomerNumber.resize(Utf8Left(p->CustomerNumber, 255).size());
            }
        }
        // Must run while the list still owns the lines; the loop below moves them out and leaves
        // null pointers behind.
        RefuseLinesOfRefusedProducts(Parser.RefusedProducts(), *ptls);
        // Held just for the appending, not while the lines are read or adjusted.
        std::unique_lock lock(VolatileData.PtLLock);
        for (auto& p : *ptls) VolatileData.productsToLoadList.push_back(std::move(p));
    }
    // A load key read with its default, and a container the job gave that is refused, are said in
    // the answer too, not only in the log.
    for (const std::string& defaulted : Parser.LoadWarnings()) VolatileData.warningList.push_back(defaulted);
    for (const std::string& refused : Parser.RefusedContainers()) VolatileData.warningList.push_back(refused);

    std::optional<TXMLOwnedList<TXMLFixedBox>> fixedBoxes;
    if (Parser.GetFixedBoxes(fixedBoxes)) StoreFixedBoxes(fixedBoxes, VolatileData);

    // Loaded containers and blocks of the document are taken only for a manual Brenn job. Every
    // other job goes through GetCoreDataReady instead, so such records in its document are ignored
    // here.
    if (manual && brenn) {
        std::optional<TXMLOwnedList<TXMLLoadedContainer>> loaded;
        if (Parser.GetLoadedContainers(loaded))
            for (auto& lc : *loaded) VolatileData.loadedContainersList.push_back(std::move(lc));
        std::optional<TXMLOwnedList<TXMLBlock>> blocks;
        if (Parser.GetBlocks(blocks))
            for (auto& b : *blocks) VolatileData.addBlock(std::move(b));
    } else {
        VolatileData.GetCoreDataReady(0, true);
    }
    return true;
}

// Creation happens under the mutex, so two first callers cannot build two parsers. The returned
// shared_ptr keeps its parser alive even if ResetJobParserForTesting drops the global one
// meanwhile.
std::shared_ptr<ITRV5Parser> GetJobParser() {
    std::lock_guard lock(gJobParserMutex);
    if (!gJobParser) gJobParser = std::make_shared<TTRV5Parser>();
    return gJobParser;
}

void ResetJobParserForTesting() {
    // Declared before the lock so that it is destroyed after it: when this was the last reference,
    // the old parser is torn down with the mutex already released.
    std::shared_ptr<ITRV5Parser> old;
    std::lock_guard lock(gJobParserMutex);
    old.swap(gJobParser);
}

}  // namespace trv
