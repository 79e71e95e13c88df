// A pallet-engine load with one 40 x 40 x 20 box type for the support and position tests: plain
// packages of its configuration and footprint pieces placed by hand.
#pragma once

#include <cstdint>

#include "mpe_fixture.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe::test {

struct SupportModel {
    MpeModel m;
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    tBuildLoad* load = nullptr;

    explicit SupportModel(double unitL = 40, double unitW = 40, double unitH = 20, double L = 120, double W = 80)
        : m(L, W, 200) {
        box = &m.AddBox(unitL, unitW, unitH);
        cfg = &m.AddConfig(*box);
        cfg->minSupportFactor = 0.75;  // corner strips a quarter of the unit
        load = &m.Make();
        // No height allowances anywhere; no overhang shortcut.
        m.c->pallet.maxlayerheightdiff = m.c->pallet.maxlayerheightdiffattop = 0;
        m.c->settings.maxsupportheightdiff = m.c->settings.maxsupportheightdiffattop = 0;
        m.c->settings.absmaxunitoverhang = 0;
    }

    tBuildLoad& L() { return *load; }

    // Overhang without limit: the probe points lie the support factor's share inside the unit, not
    // at its corners (a package then needs a support offset, else it passes at once).
    void ProbesInside() { m.c->settings.absmaxunitoverhang = 9999999; }

    // A plain block of nl x nw x nh units of cfg.
    tPackageInfo Package(int32_t nl = 1, int32_t nw = 1, int32_t nh = 1) const {
        tPackageInfo p;
        p.SetDims(cfg->length * nl, cfg->width * nw, cfg->height * nh);
        p.origLength = p.length;
        p.origWidth = p.width;
        p.origHeight = p.height;
        p.config = cfg;
        p.box = box;
        p.nl = nl;
        p.nw = nw;
        p.nh = nh;
        p.slotCount = nl * nw * nh;
        p.singleBox = true;
        p.weight = cfg->weight * p.slotCount;
        tBlockLayout lay;
        lay.unitL = lay.extentL = cfg->length;
        lay.unitW = lay.extentW = cfg->width;
        lay.stepH = cfg->height;
        p.SetBlockLayout(lay);
        return p;
    }

    // A plain piece of l x w x h at `at` with stack id -1 (that of cfg), carrying its whole top.
    tOverlapInfo& Piece(const T3DCoord& at, double l, double w, double h = 20) {
        tOverlapInfo* p = load->AddFootprintPiece(at, 0, kNotRound, l, w, h);
        p->stackid = -1;
        load->SetPieceBounds(*p, true, true);
        return *p;
    }
};

}  // namespace trv::mpe::test
