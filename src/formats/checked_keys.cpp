#include "formats/checked_keys.hpp"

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
                                           {"height", true, false}};
    return keys;
}

}  // namespace trv
