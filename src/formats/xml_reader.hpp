// The XML reader: parses a job or master-data document once and hands out one new list of model
// records per section. The job parser owns the process's one reader and calls it under its own
// lock; the reader itself locks nothing and serves one caller at a time.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/checked_keys.hpp"
#include "formats/xml_vocabulary.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

class IStaticData;

// A list that owns its records; the caller takes it over.
template <class T>
using TXMLOwnedList = std::vector<std::unique_ptr<T>>;

// Outcome of the last Parse, for the caller's log.
struct TXMLParseStatus {
    bool ok = false;            // a document was read; false leaves every section absent
    std::string description;    // the parser's message ("No error" when ok)
    std::ptrdiff_t offset = 0;  // byte offset in the text where reading failed
};

class TOXMLParser {
public:
    // Takes the process's master-data store (or the one given) for its feature-code test.
    TOXMLParser();
    explicit TOXMLParser(std::shared_ptr<IStaticData> staticData);
    TOXMLParser(const TOXMLParser&) = delete;
    TOXMLParser& operator=(const TOXMLParser&) = delete;
    ~TOXMLParser();

    // Replaces the document. Automatic numbers restart at AutoInc. A text that is not
    // well-formed up to the end of its first root element leaves an empty document (every
    // section absent); anything behind that root is ignored.
    void Parse(std::string_view XMLString, int32_t AutoInc);
    const TXMLParseStatus& LastParseStatus() const noexcept { return FStatus; }
    TXMLGeneration Generation() const noexcept { return FGeneration; }
    // The products refused so far for a checked key.
    const TRefusedProducts& RefusedProducts() const noexcept { return FRefusedProducts; }
    // What the answer says of each container refused so far.
    const std::vector<std::string>& RefusedContainers() const noexcept { return FRefusedContainers; }
    // What the answer says of each key of the first load read with its default (GetLoads).
    const std::vector<std::string>& LoadWarnings() const noexcept { return FLoadWarnings; }

    // Section operations: true when the section is there, and then a new list in the output
    // (replacing what it held). Absent: false, the output is left alone.
    bool GetParameters(std::unique_ptr<TXMLParameters>& Parameters);  // the first item only
    bool GetSettings(std::optional<TXMLOwnedList<TXMLSettings>>& Settings);
    bool GetContainers(std::optional<TXMLOwnedList<TXMLContainer>>& Containers);
    bool GetAxles(std::optional<TXMLOwnedList<TXMLAxle>>& Axles);
    bool GetCDraws(std::optional<TXMLOwnedList<TXMLCDraw>>& CDraws);
    bool GetCeilingPoints(std::optional<TXMLOwnedList<TXMLCeilingFloor>>& CeilingPoints);
    bool GetFloorPoints(std::optional<TXMLOwnedList<TXMLCeilingFloor>>& FloorPoints);
    bool GetLostSpaces(std::optional<TXMLOwnedList<TXMLLostSpace>>& LostSpaces);
    bool GetZones(std::optional<TXMLOwnedList<TXMLZone>>& Zones);
    bool GetProducts(std::optional<TXMLOwnedList<TXMLProduct>>& Products);
    bool GetProductModels(std::optional<TXMLOwnedList<TXMLProductModel>>& ProductModels);
    bool GetConfigs(std::optional<TXMLOwnedList<TXMLConfig>>& Configs);
    bool GetItems(std::optional<TXMLOwnedList<TXMLItem>>& Items);
    bool GetOrientations(std::optional<TXMLOwnedList<TXMLOrientation>>& Orientations);
    bool GetPDraws(std::optional<TXMLOwnedList<TXMLPDraw>>& PDraws);
    bool GetCustomers(std::optional<TXMLOwnedList<TXMLCustomer>>& Customers);
    bool GetCombineCodes(std::optional<TXMLOwnedList<TXMLCombiCode>>& CombineCodes);
    bool GetCombinations(std::optional<TXMLOwnedList<TXMLCombination>>& Combinations);
    bool GetStackCodes(std::optional<TXMLOwnedList<TXMLStackCode>>& StackCodes);
    bool GetStackRules(std::optional<TXMLOwnedList<TXMLStacking>>& StackRules);
    bool GetLoads(std::optional<TXMLOwnedList<TXMLLoad>>& Loads);
    bool GetStages(std::optional<TXMLOwnedList<TXMLStage>>& Stages);
    bool GetContainersToLoad(std::optional<TXMLOwnedList<TXMLCtL>>& CtLs);
    // numloaded is read only with includeNumLoaded (a manual plan), else 0.
    bool GetProductsToLoad(std::optional<TXMLOwnedList<TXMLPtL>>& PtLs, bool includeNumLoaded);
    bool GetLoadedContainers(std::optional<TXMLOwnedList<TXMLLoadedContainer>>& LoadedContainers);
    bool GetFixedBoxes(std::optional<TXMLOwnedList<TXMLFixedBox>>& FixedBoxes);
    bool GetBlocks(std::optional<TXMLOwnedList<TXMLBlock>>& Blocks);
    // True when any of the three element kinds occurs; a list is made only for a kind that does.
    bool GetBrennExceptions(std::optional<TXMLOwnedList<TXMLBrennTypeException>>& typeExceptions,
                            std::optional<TXMLOwnedList<TXMLBrennMaterialException>>& materialExceptions,
                            std::optional<TXMLOwnedList<TXMLBrennRouteException>>& routeExceptions);
    // One entry per record; a record without a plant element is skipped with a warning.
    bool GetBrennPlantPallets(std::optional<TXMLOwnedList<TXMLBrennPlantPallet>>& plantPallets);

    // Number of item elements of a section, 0 when absent.
    int32_t GetNumLoads() const;
    int32_t GetNumStages() const;
    int32_t GetNumLoadedContainers() const;
    int32_t GetNumFixedBoxes() const;

    // The item elements of a section: every itemName element, at any depth and in document order,
    // inside the first listName element below the root. The span lives until the next Parse.
    bool GetItemNodes(std::string_view listName, std::string_view itemName,
                      std::span<const pugi::xml_node>& items) const;

    // One attribute under its main name, else its alternative name, else def; value syntax of
    // the document vocabulary.
    static int32_t GetIntAttr(pugi::xml_node item, std::string_view name, int32_t def, std::string_view alt = {});
    static bool GetBoolAttr(pugi::xml_node item, std::string_view name, bool def, std::string_view alt = {});
    static double GetFloatAttr(pugi::xml_node item, std::string_view name, double def, std::string_view alt = {});
    static std::string GetStrAttr(pugi::xml_node item, std::string_view name, std::string_view def,
                                  std::string_view alt = {});

    // The document's next automatic number.
    int32_t NextAutoInc() noexcept { return FAutoInc++; }
    static std::string FirstNonEmpty(std::initializer_list<std::string_view> texts);
    // Sets the thirteen generation-dependent names.
    void SetVocabulary(TXMLGeneration generation) noexcept;
    const TXMLVocabulary& Vocabulary() const noexcept { return FNames; }

private:
    TRefusedProducts FRefusedProducts;
    std::vector<std::string> FRefusedContainers;
    std::vector<std::string> FLoadWarnings;
    // Per item: whether the conditional rows are read.
    struct TItemFlags {
        bool brenn = false;
        bool zoltup = false;
        bool numLoaded = false;
    };
    // Elements of one name below the root, in document order.
    struct TNamedElements {
        std::vector<uint32_t> pre;  // preorder numbers, ascending
        std::vector<pugi::xml_node> nodes;
    };

    bool BuildIndex(pugi::xml_node root);
    void ClearDocument() noexcept;
    const TNamedElements* Named(std::string_view name) const;
    // Elements named name inside the element with preorder number pre.
    std::span<const pugi::xml_node> Inside(uint32_t pre, std::string_view name) const;
    int32_t CountItems(TXMLSection section) const;

    template <class T>
    bool ReadSection(TXMLSection section, std::optional<TXMLOwnedList<T>>& out, bool numLoaded = false);
    template <class T>
    bool ReadElements(std::string_view name, std::optional<TXMLOwnedList<T>>& out);
    template <class T>
    bool ReadItem(pugi::xml_node item, T& rec, const TItemFlags& flags);
    // After ReadItem: whether the item stays despite its checked keys (formats/checked_keys.hpp).
    // A refused item is named in a warning; a refused product-to-load line stays, refused.
    template <class T>
    bool KeepChecked(T& rec, std::string_view singular, std::size_t index);

    std::shared_ptr<IStaticData> StaticData;  // only for its feature-code test
    int32_t FAutoInc = 0;                      // the next automatic number of the document
    TXMLGeneration FGeneration = TXMLGeneration::xgNew;
    TXMLVocabulary FNames{};                   // the names of FGeneration
    pugi::xml_document XMLDoc;                 // empty after a failed parse
    TXMLParseStatus FStatus;

    // Index of the parsed document, built once per Parse so that a section does not walk the
    // whole tree.
    std::unordered_map<std::string_view, TNamedElements> FByName;  // names point into the DOM
    std::vector<uint32_t> FSubtreeEnd;  // by preorder number: the last preorder number inside it

    // Scratch of ReadItem, reused between items.
    std::vector<const char*> FMainValue;
    std::vector<const char*> FAltValue;
    std::vector<TXMLValue> FValues;
};

}  // namespace trv
