/*
 * Holds the operations behind the engine input and result types: texts turned into stable list
 * positions, boxes copied in part, line orientations turned into product flags, and warnings cut
 * to a byte limit.
 */
#include "model/cle_data.hpp"

namespace trv {

int TCodeList::IndexOfOrAdd(std::string_view text) {
    if (text.empty()) return -1;
    if (auto it = FIndex.find(text); it != FIndex.end()) return it->second;
    const int pos = int(FItems.size());
    FItems.emplace_back(text);
    // The index owns its own copy of the key, so growth of FItems cannot invalidate it. After
    // "abc", "ABC" finds the same position.
    FIndex.emplace(FItems.back(), pos);
    return pos;
}

void TCodeList::Clear() noexcept {
    FIndex.clear();
    FItems.clear();
}

TCLEBox::TCLEBox(const TXMLProduct& product, const TXMLPtL& line) {
    TXMLProduct::operator=(product);
    ptl.Assign(line);
}

void TCLEBox::Assign(const TCLEBox& src) {
    if (this == &src) return;
    TXMLProduct::operator=(src);
    ptl.Assign(src.ptl);
    toptypecode = src.toptypecode;
    cmatching = src.cmatching;
    combicode = src.combicode;
    masteridix = src.masteridix;
    numconfigs = src.numconfigs;
    numownboxes = src.numownboxes;
    optional = src.optional;
    PO = src.PO;
    boxtype = src.boxtype;
    stackcodeix = src.stackcodeix;
    specialvolume = src.specialvolume;
}

void ApplyLineOrientations(TXMLProduct& product, const TOrientationSet& allowed) noexcept {
    // An empty set leaves the product's own flags in force.
    if (allowed.IsEmpty()) return;
    product.turnable = allowed.Contains(2);
    // Set before flatok, which reads it: {2} makes turnable, mustturn and flatok true, {1} only
    // flatok.
    product.mustturn = allowed.Contains(2) && !allowed.Contains(1);
    product.flatok = allowed.Contains(1) || product.mustturn;
    product.sideupok = allowed.Contains(5) || allowed.Contains(6);
    product.endupok = allowed.Contains(3) || allowed.Contains(4);
    product.upsidedown = false;
    product.onright = false;
    product.onfront = false;
}

void TCLELoading::SetWarnings(std::string_view text) {
    if (text.size() > kMaxWarningsLength) {
        // text[cut] is the first byte dropped: a three-byte character starting at 254 moves the
        // cut from 255 to 254.
        std::size_t cut = kMaxWarningsLength;
        // Step back over UTF-8 continuation bytes so no character is split.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
        text = text.substr(0, cut);
    }
    warnings.assign(text);
}

}  // namespace trv
