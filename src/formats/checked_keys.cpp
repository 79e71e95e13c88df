#include "formats/checked_keys.hpp"

#include "foundation/buffered_logger.hpp"

namespace trv {

template <>
std::span<const TCheckedKey> CheckedKeys<TXMLPtL>() {
    static constexpr TCheckedKey keys[] = {
        {"productid", false, false},     {"quantity", true, true},         {"overridelength", false, false},
        {"overridewidth", false, false}, {"overrideheight", false, false}, {"overrideweight", false, false}};
    return keys;
}

template <>
std::span<const TCheckedKey> CheckedKeys<TXMLProduct>() {
    static constexpr TCheckedKey keys[] = {{"productid", false, false},
                                           {"length", true, false},
                                           {"width", true, false},
                                           {"height", true, false},
                                           {"weight", true, false}};
    return keys;
}

// A container with a size or payload that is no number is refused and never used: a payload
// "x" read as no limit would carry any weight.
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLContainer>() {
    static constexpr TCheckedKey keys[] = {{"containerid", false, false},
                                           {"depth", true, false},
                                           {"width", true, false},
                                           {"height", true, false},
                                           {"maxweight", false, false}};
    return keys;
}

// Keys of the load header that steer the whole run; one that is no whole number keeps its default
// with a warning in the answer.
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLLoad>() {
    static constexpr TCheckedKey keys[] = {
        {"numstages", false, false}, {"threadmask", false, false}, {"maxoverallruntime", false, false}};
    return keys;
}

// A container line whose containernum is no whole number offers no container, as one of 0 does:
// the default (one container in XML, as many as needed in JSON) would be a plan no one asked for.
template <>
std::span<const TCheckedKey> CheckedKeys<TXMLCtL>() {
    static constexpr TCheckedKey keys[] = {{"containernum", false, false}};
    return keys;
}

void RefuseLinesOfRefusedProducts(const TRefusedProducts& refused, std::span<const std::unique_ptr<TXMLPtL>> lines) {
    if (refused.empty()) return;
    for (const auto& line : lines) {
        if (!line || line->refused) continue;
        const auto found = refused.find(line->productid);
        if (found == refused.end()) continue;
        line->Refuse(found->second);
        GetBufferedLogger()->Log("Product-to-load line autoid " + std::to_string(line->autoid) + " (product \"" +
                                     LogExcerpt(line->productid, 100) + "\") refused with its product, for \"" +
                                     found->second + "\"",
                                 0, LL_WARNING);
    }
}

}  // namespace trv
