// The vocabulary of JSON job and master-data documents: the collection keys, the value syntax of
// the four kinds, and one table per collection giving every key with its alternative name,
// kind, default, rule and the model field it fills. The tables have the row type of the XML
// tables but are their own: JSON defaults differ from XML on purpose. The collections JSON reads
// as XML does (axles, ceiling and floor points, product drawing elements) share XML's tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/json_value.hpp"
#include "formats/xml_vocabulary.hpp"

namespace trv {

// The plural key under "vexlo" and the singular key inside it.
struct TJsonCollectionNames {
    std::string_view plural;
    std::string_view singular;
};

inline constexpr std::string_view kJsonRoot = "vexlo";

inline constexpr TJsonCollectionNames kJsonParameters{"parameters", "parameter"};
inline constexpr TJsonCollectionNames kJsonSettings{"settings", "setting"};
inline constexpr TJsonCollectionNames kJsonContainers{"containers", "container"};
inline constexpr TJsonCollectionNames kJsonAxles{"axles", "axle"};
inline constexpr TJsonCollectionNames kJsonCeilingPoints{"ceilingheights", "ceilingheight"};
inline constexpr TJsonCollectionNames kJsonFloorPoints{"floorheights", "floorheight"};
inline constexpr TJsonCollectionNames kJsonLostSpaces{"lostspaces", "lostspace"};
inline constexpr TJsonCollectionNames kJsonZones{"zones", "zone"};
inline constexpr TJsonCollectionNames kJsonCombineCodes{"combinecodes", "combinecode"};
inline constexpr TJsonCollectionNames kJsonCombinations{"combinations", "combination"};
inline constexpr TJsonCollectionNames kJsonStackCodes{"stackcodes", "stackcode"};
inline constexpr TJsonCollectionNames kJsonStackMatrix{"stackmatrix", "stack"};
inline constexpr TJsonCollectionNames kJsonProducts{"products", "product"};
inline constexpr TJsonCollectionNames kJsonConfigs{"configs", "config"};
inline constexpr TJsonCollectionNames kJsonOrientations{"orientations", "orientation"};
inline constexpr TJsonCollectionNames kJsonPDraws{"pdrawboxes", "pdrawbox"};
inline constexpr TJsonCollectionNames kJsonLoads{"loads", "load"};
inline constexpr TJsonCollectionNames kJsonStages{"stages", "stage"};
inline constexpr TJsonCollectionNames kJsonContainersToLoad{"containerstoload", "containertoload"};
inline constexpr TJsonCollectionNames kJsonProductsToLoad{"productstoload", "producttoload"};
inline constexpr TJsonCollectionNames kJsonFixedBoxes{"fixedboxes", "fixedbox"};
inline constexpr TJsonCollectionNames kJsonLoadedContainers{"loadedcontainers", "loadedcontainer"};
inline constexpr TJsonCollectionNames kJsonBlocks{"blocks", "block"};
// Only results carry these.
inline constexpr TJsonCollectionNames kJsonDrops{"drops", "drop"};
inline constexpr TJsonCollectionNames kJsonUnloadedProducts{"unloadedproducts", "unloadedproduct"};

// ---- Value syntax ---------------------------------------------------------------------------
// Each gives true and the value when v converts; false leaves out unchanged (the caller's
// default). None (an absent key) never converts.

// A number whose literal is a whole number (digits with an optional sign; no fraction, no
// exponent: 12.0 and 1e2 are not whole), a string holding one, true (1), false (0); a whole
// number outside 32 bits does not convert.
bool JsonIntValue(TJsonValue v, int32_t& out) noexcept;
// A count, read as XML reads one (TryParseCount): a number or a string of digits, optionally "+"
// before, a fraction of zeros after and blanks around ("12.0", 12.0, " 12 "), within 32 bits;
// true (1), false (0). A sign "-", another fraction or an exponent does not convert.
bool JsonCountValue(TJsonValue v, int32_t& out) noexcept;
// A number, a string holding a decimal number with "." (exponent allowed), true (1), false (0).
bool JsonNumberValue(TJsonValue v, double& out) noexcept;
// true, false; a string "true"/"false" in any case; a number or a string holding a number:
// false when it is 0, true otherwise.
bool JsonBoolValue(TJsonValue v, bool& out) noexcept;
// A string (its value), a number (its literal), true/false ("true", "false"), null (empty).
// An object or an array does not convert (the text getter then gives the empty text).
bool JsonTextValue(TJsonValue v, std::string_view& out) noexcept;

// ---- Collection tables ----------------------------------------------------------------------
// Rows in reading order. Every attribute the XML reader takes for a job is a key here (under its
// XML name, or as a further name of the JSON key that fills the same field), so a job says the
// same in either format; the defaults of keys a job leaves out stay each format's own. Conditions
// used: xwFieldEmpty (a row that fills an earlier row's field only while it is empty).

template <class T>
const TXMLSectionTable<T>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLParameters>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLSettings>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLContainer>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLAxle>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLCeilingFloor>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLLostSpace>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLZone>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLCombiCode>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLCombination>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLStackCode>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLStacking>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLProduct>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLConfig>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLOrientation>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLPDraw>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLLoad>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLStage>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLCtL>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLPtL>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLFixedBox>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLLoadedContainer>& JsonTable() noexcept;
template <>
const TXMLSectionTable<TXMLBlock>& JsonTable() noexcept;

// Further names of a key, read when neither its main nor its alternative name is there: the XML
// reader's alternative names where the JSON key has an alternative of its own. Several further
// names of one key count in document order (the first present one).
struct TJsonAlias {
    std::string_view name;
    std::string_view row;  // the main name of the key it is read for
};
template <class T>
std::span<const TJsonAlias> JsonAliases() noexcept {
    return {};
}
template <>
std::span<const TJsonAlias> JsonAliases<TXMLProduct>() noexcept;
template <>
std::span<const TJsonAlias> JsonAliases<TXMLFixedBox>() noexcept;

}  // namespace trv
