/*
 * Implements the partial copy of a unit configuration, beside the complete one of its assignment
 * operator, and the starting state of an orientation.
 */
#include "model/xml_product.hpp"

#include <utility>

namespace trv {

void TXMLConfig::Assign(const TXMLConfig& src) {
    if (this == &src) return;
    // Copy everything, then put back what this copy leaves alone.
    auto keepCmatching = cmatching;
    auto keepIspredefinedlayer = ispredefinedlayer;
    auto keepStackid = stackid;
    auto keepSinglestageflag = singlestageflag;
    auto keepPassthroughflag = passthroughflag;
    auto keepAveragedcount = averagedcount;
    *this = src;
    // These values belong to the target, so they must be restored after the full assignment.
    cmatching = keepCmatching;
    ispredefinedlayer = keepIspredefinedlayer;
    stackid = keepStackid;
    singlestageflag = keepSinglestageflag;
    passthroughflag = keepPassthroughflag;
    averagedcount = keepAveragedcount;
}

TXMLOrientation::TXMLOrientation() {
    cmatching.Include(0);
}

}  // namespace trv
