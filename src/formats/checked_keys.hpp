// Keys whose value, when given, must be of its kind, in XML and JSON documents alike. An item
// where one is not is refused with a warning naming it, never read with the default in the
// value's place: a quantity "x", 2.9 or -3 would be 0 (or subtract from the totals) and the line
// neither loaded nor listed; a length "NaN" would be 1. A refused product-to-load line stays,
// counts nothing and is listed unloaded with its reason (`TXMLPtL::Refuse`), a refused container
// line stays and offers no container, a load keeps the key's default and its answer says so; any
// other refused item is left out of its collection.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/text.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

struct TCheckedKey {
    std::string_view name;  // the row's main name (its alternative is checked with it)
    bool nullIsBad;         // JSON: null counts as a value that does not convert
    bool count;             // a whole number of zero or more
};

template <class T>
std::span<const TCheckedKey> CheckedKeys() {
    return {};
}
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLPtL>();
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLProduct>();
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLContainer>();
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLLoad>();
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLCtL>();

// The products of a job document refused for a checked key: product id -> the key. The lines
// naming one are refused with that key (bad_<key>), never planned with a stored product of the
// same id or listed as naming an unknown one.
using TRefusedProducts = std::map<std::string, std::string, std::less<>>;

// The answer's warning for a refused container: it is not used.
inline std::string RefusedContainerText(const TXMLContainer& c, const std::string& why) {
    return "container " + LogExcerpt(c.containerid, 100) + " refused: " + why + "; it is not used";
}

// A load cannot be refused as a line is: a checked key of the load that does not convert keeps
// its default, and the answer's warnings say so ("the load's threadmask "x" is not a whole number:
// planned with threadmask 1"). value: the value as the document writes it (a JSON string quoted).
inline std::string DefaultedLoadKeyText(std::string_view key, std::string_view value, int32_t planned) {
    return "the load's " + std::string(key) + " " + LogExcerpt(value, 100) + " is not a whole number: planned with " +
           std::string(key) + " " + std::to_string(planned);
}

// Refuses a container-to-load line for a checked key: it offers no container, and the stage's
// preparation says why in the answer.
inline void RefuseCheckedLine(TXMLCtL& line, std::string why) {
    line.containernum = 0;
    line.refused = std::move(why);
}

// Refuses each line of a refused product (one not refused already) and says so in the log.
void RefuseLinesOfRefusedProducts(const TRefusedProducts& refused, std::span<const std::unique_ptr<TXMLPtL>> lines);

// What a value under the key must be, as a warning says it.
inline const char* CheckedKindText(const TCheckedKey& key, bool integer) noexcept {
    return key.count ? "a whole number of zero or more" : integer ? "a whole number" : "a number";
}

// How a warning names a refused item: its place in the collection and its ids as read, as in
// "producttoload #5 (productid "P", autoid 9)".
template <class T>
std::string RefusedItemName(std::string_view singular, std::size_t index, const T& rec) {
    std::string name = std::string(singular) + " #" + std::to_string(index + 1);
    if constexpr (std::is_same_v<T, TXMLPtL>)
        name += " (productid \"" + LogExcerpt(rec.productid, 100) + "\", autoid " +
                std::to_string(rec.autoid) + ")";
    else if constexpr (std::is_same_v<T, TXMLProduct>)
        name += " (productid \"" + LogExcerpt(rec.productid, 100) + "\")";
    else if constexpr (std::is_same_v<T, TXMLContainer> || std::is_same_v<T, TXMLCtL>)
        name += " (containerid \"" + LogExcerpt(rec.containerid, 100) + "\")";
    return name;
}

}  // namespace trv
