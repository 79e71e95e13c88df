// Product shapes and the parser of a product's type text.
#pragma once

#include <cstdint>
#include <string_view>

namespace trv {

enum TProdType : uint8_t {
    ptBox,
    ptRoll,
    ptPallet,
    ptSofa,
    ptTrapezoid,
    ptComplex,
    ptLiquid,
    ptVirtual,
    ptBulk,
};

// Case-insensitive; unknown text (and the empty text) is a box. No text gives ptTrapezoid.
TProdType StrToProdType(std::string_view s) noexcept;

}  // namespace trv
