// The vocabulary of XML job and master-data documents: the two generations of element names, the
// value syntax of attributes, and one table per section giving every attribute with its
// alternative name, kind, default, reading rule and the model field it fills. The reader walks
// these tables; the result writer takes its element and attribute names from them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

// ---- Generations of element names ----------------------------------------------------------

enum class TXMLGeneration : uint8_t { xgNew, xgOld };

// Old names when the raw text holds "<solution", "<package " or "<containersetting" anywhere
// (comments included), new names otherwise.
TXMLGeneration DetectXMLGeneration(std::string_view text) noexcept;

// The thirteen names that depend on the generation.
struct TXMLVocabulary {
    std::string_view xLoadsName, xLoadName, xLoadIdName;
    std::string_view xPtLsName, xPtLName;
    std::string_view xProductsName, xProductName;
    std::string_view xZonesName, xZoneName;
    std::string_view xParametersName, xParameterName;
    std::string_view xSettingsName, xSettingName;
};
const TXMLVocabulary& XMLVocabulary(TXMLGeneration generation) noexcept;

// Every section a document can carry, in the order the job parser asks for them, then the rest.
enum class TXMLSection : uint8_t {
    xsParameters,
    xsSettings,
    xsContainers,
    xsAxles,
    xsCeilingPoints,
    xsFloorPoints,
    xsLostSpaces,
    xsZones,
    xsProducts,
    xsConfigs,
    xsOrientations,
    xsPDraws,
    xsStackCodes,
    xsStackRules,
    xsCombineCodes,
    xsCombinations,
    xsLoads,
    xsStages,
    xsContainersToLoad,
    xsProductsToLoad,
    xsFixedBoxes,
    xsLoadedContainers,
    xsBlocks,
    xsCDraws,
    xsProductModels,
    xsItems,
    xsCustomers,
};
inline constexpr int kXMLSectionCount = 27;

// List element and item element of a section in one generation.
struct TXMLSectionNames {
    std::string_view list;
    std::string_view item;
};
TXMLSectionNames XMLSectionNames(TXMLSection section, TXMLGeneration generation) noexcept;

// Element names of the Brenn side documents (no list elements there).
inline constexpr std::string_view kXMLBrennTypeException = "brenntypeexception";
inline constexpr std::string_view kXMLBrennMaterialException = "brennmaterialexception";
inline constexpr std::string_view kXMLBrennRouteException = "brennrouteexception";
inline constexpr std::string_view kXMLBrennRecord = "xmlrecord";
inline constexpr std::string_view kXMLBrennPlant = "BrennBrennPlant";

// ---- Result and status documents ---------------------------------------------------------

// Roots of the result document and of the writer's status document.
inline constexpr std::string_view kXMLResultRoot = "vexlo";
inline constexpr std::string_view kXMLStatusRoot = "trevalo";
// Elements that only results carry; the same in both generations.
inline constexpr std::string_view kXMLSystemInformation = "systeminformation";
inline constexpr std::string_view kXMLStatus = "status";
inline constexpr TXMLSectionNames kXMLManifests{"manifests", "manifest"};
inline constexpr TXMLSectionNames kXMLUnloadedProducts{"unloadedproducts", "unloadedproduct"};

// ---- Value syntax ---------------------------------------------------------------------------

// An integer: under the main name the text is cut before its first "." (12.7 reads 12, .5 is no
// integer); under the alternative name it is read uncut. Anything that is not a 32-bit whole
// number gives def.
int32_t XMLIntValue(std::string_view text, bool mainName, int32_t def) noexcept;
// The same reading; false where XMLIntValue gives its default.
bool TryXMLIntValue(std::string_view text, bool mainName, int32_t& out) noexcept;
// A decimal number with "."; not a number, not finite or out of range gives def.
double XMLNumberValue(std::string_view text, double def) noexcept;
// True when the first character is t, T, y, Y or 1; the empty text is false.
bool XMLBoolValue(std::string_view text) noexcept;

// ---- Section tables -------------------------------------------------------------------------

enum class TXMLKind : uint8_t { xkInteger, xkNumber, xkBoolean, xkText };

// When a row is read at all.
enum class TXMLWhen : uint8_t {
    xwAlways,
    xwFieldEmpty,    // only while its field is still empty (it fills an earlier row's field)
    xwZoltup,        // only with the feature code "ZOLTUP"
    xwNumLoaded,     // only when the caller asks for the number loaded
    xwBrennAltOnly,  // with the feature code "Brenn" from the alternative name alone
};

// What happens to a value read before it is stored.
enum class TXMLRule : uint8_t {
    xrNone,
    xrLowerCase,     // text stored lower-cased
    xrZeroBecomes,   // 0 is stored as ruleValue
    xrBelowBecomes,  // a value below ruleLimit is stored as ruleValue
    xrMaxChars,      // text cut to ruleLimit characters
    xrIfNotEmpty,    // stored only when not empty, replacing the field
    xrPalletCase,    // "pallet" in any case is stored as "Pallet"
    xrAutoNumber,    // -1 takes the next automatic number of the document
};

// Where a row's value lands: one accessor of the model field, chosen by the field's type. A row
// without a field only contributes to derived values.
template <class T>
struct TXMLField {
    enum TStorage : uint8_t { fsNone, fsText, fsNumber, fsInteger, fsBoolean, fsByte };
    TStorage storage = fsNone;
    std::string& (*text)(T&) = nullptr;
    double& (*number)(T&) = nullptr;
    int32_t& (*integer)(T&) = nullptr;
    bool& (*boolean)(T&) = nullptr;
    uint8_t& (*byte)(T&) = nullptr;

    constexpr TXMLField() = default;
    constexpr TXMLField(std::string& (*f)(T&)) : storage(fsText), text(f) {}
    constexpr TXMLField(double& (*f)(T&)) : storage(fsNumber), number(f) {}
    constexpr TXMLField(int32_t& (*f)(T&)) : storage(fsInteger), integer(f) {}
    constexpr TXMLField(bool& (*f)(T&)) : storage(fsBoolean), boolean(f) {}
    constexpr TXMLField(uint8_t& (*f)(T&)) : storage(fsByte), byte(f) {}

    // Address of the field in rec, to tell rows that fill the same field apart.
    const void* Address(T& rec) const noexcept;
};

// One attribute of a section, in reading order.
template <class T>
struct TXMLAttr {
    std::string_view name;  // main name (case-sensitive)
    std::string_view alt;   // alternative name; empty: none
    TXMLKind kind = TXMLKind::xkText;
    // Literal default: integer and number kinds use number, booleans boolean, texts text.
    double defNumber = 0;
    bool defBoolean = false;
    std::string_view defText;
    std::string_view defFrom;  // not empty: the default is this earlier row's value as read
    TXMLField<T> field;
    TXMLWhen when = TXMLWhen::xwAlways;
    TXMLRule rule = TXMLRule::xrNone;
    double ruleLimit = 0;
    double ruleValue = 0;

    constexpr TXMLAttr ReadWhen(TXMLWhen w) const {
        TXMLAttr c = *this;
        c.when = w;
        return c;
    }
    constexpr TXMLAttr WithRule(TXMLRule r, double limit = 0, double value = 0) const {
        TXMLAttr c = *this;
        c.rule = r;
        c.ruleLimit = limit;
        c.ruleValue = value;
        return c;
    }
};

// Stores a text value into its field by the row's rule (the text rules; any other stores it as
// it is).
void StoreText(std::string& field, TXMLRule rule, double ruleLimit, std::string_view text);

// A row's value as read (or its default), kept for later defaults and derived values. text
// points into the document or the table and lives as long as the parsed document.
struct TXMLValue {
    int32_t integer = 0;
    double number = 0;
    bool boolean = false;
    std::string_view text;
    bool given = false;  // the document has the key (JSON reader); false for a default
};

// A section's table: the attribute rows, the fields that derived values fill (by name, for
// listing), and the step that computes them once every row is read.
template <class T>
struct TXMLSectionTable {
    std::span<const TXMLAttr<T>> attrs;
    std::span<const TXMLAttr<T>> derived;  // name and field only
    // Derived values; false drops the item. Null: none.
    bool (*finish)(T& rec, std::span<const TXMLValue> values) = nullptr;
};

// One table per record type (the ceiling and floor sections share theirs).
template <class T>
const TXMLSectionTable<T>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLParameters>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLSettings>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLContainer>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLAxle>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLCDraw>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLCeilingFloor>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLLostSpace>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLZone>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLProduct>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLConfig>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLOrientation>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLPDraw>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLItem>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLProductModel>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLCustomer>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLCombiCode>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLCombination>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLStackCode>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLStacking>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLLoad>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLStage>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLCtL>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLPtL>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLFixedBox>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLLoadedContainer>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLBlock>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLBrennTypeException>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLBrennMaterialException>& XMLTable() noexcept;
template <>
const TXMLSectionTable<TXMLBrennRouteException>& XMLTable() noexcept;

// Index of a row by main name in a table; -1 when absent.
template <class T>
int XMLRowIndex(const TXMLSectionTable<T>& table, std::string_view name) noexcept {
    for (size_t i = 0; i < table.attrs.size(); ++i)
        if (table.attrs[i].name == name) return static_cast<int>(i);
    return -1;
}

// The plant pallet table: one element per pallet material number, values as element text.
struct TXMLPlantPalletElement {
    std::string_view element;   // e.g. "BrennBrenn75000038"
    std::string_view material;  // e.g. "75000038"
    std::string& (*code)(TXMLBrennPlantPallet&);
};
std::span<const TXMLPlantPalletElement> XMLPlantPalletElements() noexcept;

template <class T>
const void* TXMLField<T>::Address(T& rec) const noexcept {
    switch (storage) {
        case fsText: return &text(rec);
        case fsNumber: return &number(rec);
        case fsInteger: return &integer(rec);
        case fsBoolean: return &boolean(rec);
        case fsByte: return &byte(rec);
        case fsNone: break;
    }
    return nullptr;
}

}  // namespace trv
