#include "foundation/prod_type.hpp"

#include "foundation/text.hpp"

namespace trv {

TProdType StrToProdType(std::string_view s) noexcept {
    if (SameText(s, "Box")) return ptBox;
    // A plain "roll" is not a roll: only the combined word or a text starting with "cylinder".
    if (SameText(s, "Cylinder/Roll/Tube") || StartsText("cylinder", s)) return ptRoll;
    if (SameText(s, "Sofa")) return ptSofa;
    if (SameText(s, "Pallet")) return ptPallet;
    if (SameText(s, "Complex")) return ptComplex;
    if (SameText(s, "Liquid")) return ptLiquid;
    if (SameText(s, "Virtual")) return ptVirtual;
    if (SameText(s, "Bulk")) return ptBulk;
    return ptBox;
}

}  // namespace trv
