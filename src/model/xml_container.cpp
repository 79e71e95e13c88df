#include "model/xml_container.hpp"

#include <utility>

namespace trv {

TXMLContainer::TXMLContainer() {
    // A container's pallet starts with layer building switched off and no layer-height limits,
    // unlike a pallet record made on its own.
    pallet.minutilforlayers = 0;
    pallet.spreadblocks = false;
    pallet.mixedlayers = false;
    pallet.fliplayers = false;
    pallet.maxlayerheightdiff = 0;
    pallet.maxlayerheightdiffattop = 0;
    flexiDims.maxlength = 9999999.0;
    flexiDims.maxwidth = 9999999.0;
    flexiDims.maxheight = 9999999.0;
}

void TXMLContainer::Assign(const TXMLContainer& src) {
    if (this == &src) return;
    // Copy everything, then put back what this copy leaves alone: a field added later is copied
    // without anyone having to remember it here.
    auto keepTypeindex = typeindex;
    auto keepNumavailable = numavailable;
    auto keepSequence = sequence;
    auto keepPmatching = pmatching;
    auto keepColor = std::move(color);
    auto keepDividerindex = dividerindex;
    *this = src;
    typeindex = keepTypeindex;
    numavailable = keepNumavailable;
    sequence = keepSequence;
    pmatching = keepPmatching;
    color = std::move(keepColor);
    dividerindex = keepDividerindex;
}

void TXMLSettings::Assign(const TXMLSettings& src, bool percentToFraction) {
    if (this != &src) {
        auto keepId = std::move(settingsid);
        auto keepAction = std::move(action);
        *this = src;
        settingsid = std::move(keepId);
        action = std::move(keepAction);
    }
    if (percentToFraction) {
        lengthcogbackmargin /= 100.0;
        lengthcogfrontmargin /= 100.0;
        widthcogleftmargin /= 100.0;
        widthcogrightmargin /= 100.0;
    }
}

void SwapAxles(TXMLAxle& a, TXMLAxle& b) {
    TXMLAxle temp = a;
    a = b;
    b = std::move(temp);
}

}  // namespace trv
