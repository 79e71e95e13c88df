// Box-side test helpers: engine-side boxes as the job preparation hands them over, box types
// with hand-made configurations, and small packages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/package_info.hpp"

namespace trv::boxfix {

// One product-to-load line of a plain box l x w x h.
inline void FillCleBox(TCLEBox& b, const std::string& id, int32_t quantity, double l = 100, double w = 80,
                       double h = 50) {
    b.productid = id;
    b.length = l;
    b.width = w;
    b.height = h;
    b.weight = 10;
    b.stackcodeix = -1;
    b.ptl.productid = id;
    b.ptl.quantity = quantity;
    b.ptl.batch = 1;
}

// A box type with its own dimensions and no configurations.
inline std::unique_ptr<tBoxInfo> MakeBox(double l, double w, double h, TProdType type = ptBox) {
    auto b = std::make_unique<tBoxInfo>();
    b->SetDims(l, w, h);
    b->baseConfig.SetDims(l, w, h);
    b->productType = type;
    b->flatOk = b->sideUpOk = b->endUpOk = b->turnable = true;
    b->maxStack = 0;
    b->maxSupportedWeight = kUnlimitedValue;
    b->topLength = l;
    b->topWidth = w;
    return b;
}

// A configuration appended to the box, upright and open to every matching code 0.
inline tConfigInfo& AddConfig(tBoxInfo& box, double l, double w, double h, uint8_t orientation = 1,
                              int32_t units = 1) {
    box.configs.push_back(std::make_unique<tConfigInfo>(&box, l, w, h, false));
    tConfigInfo& c = *box.configs.back();
    c.orientation = orientation;
    c.units = units;
    c.maxStack = kUnlimitedCount;
    c.maxSupportedWeight = kUnlimitedValue;
    c.matching.Include(0);
    return c;
}

// A block of nl x nw x nh units of one configuration with its slots kept, in row order along the
// length first.
inline std::unique_ptr<tPackageInfo> MakeBlock(tBoxInfo& box, tConfigInfo& c, int32_t nl, int32_t nw, int32_t nh) {
    auto p = std::make_unique<tPackageInfo>(nl * c.length, nw * c.width, nh * c.height);
    p->singleBox = true;
    p->nl = nl;
    p->nw = nw;
    p->nh = nh;
    p->slotCount = nl * nw * nh;
    p->box = &box;
    p->config = &c;
    p->kind = kBlockKind;
    p->StoreSlots(nl * nw * nh);
    std::size_t slot = 0;
    for (int32_t k = 0; k < nh; ++k) {
        for (int32_t j = 0; j < nw; ++j) {
            for (int32_t i = 0; i < nl; ++i) {
                tBoxinpack s;
                s.box = &box;
                s.config = &c;
                s.offL = i * c.length;
                s.offW = j * c.width;
                s.offH = k * c.height;
                s.indexL = i;
                s.indexW = j;
                p->StoredSlots()[slot++] = s;
                p->units += c.units;
            }
        }
    }
    return p;
}

}  // namespace trv::boxfix
