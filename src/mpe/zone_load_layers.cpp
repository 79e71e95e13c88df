// Layer zones of a pallet loaded in layers (the front and back stacks of layer bands, the next band
// opened in the container's zone list, the take-back of empty bands), copies of the top layer
// stacked upward, mirrored and turned layers, and the drawn sizes of flexible or growing load
// spaces. The pallet engine's own rules: the container engine's twins differ in room, expansion,
// mirror phases and pass counts.
#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/layer_copy_rules.hpp"
#include "engine/piece_area.hpp"
#include "engine/zone_follow.hpp"
#include "foundation/format.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

bool Feature(const TXMLOptInfo* o, TFeature f) noexcept { return o != nullptr && RunHasFeature(*o, f); }

// A statistic left at its start value (no usable configuration) sets no bound.
double Stat(double v) noexcept { return v >= kUnlimitedValue ? 0.0 : v; }

int32_t ConfigIndexOf(const tBoxInfo& box, const tConfigInfo* config) noexcept {
    for (std::size_t i = 0; i < box.configs.size(); ++i)
        if (box.configs[i].get() == config) return static_cast<int32_t>(i);
    return -1;
}

// Calls f with the top-view rectangle of every bottom unit of b, its corner moved to (l, w); the
// units of a spread block stand at an even pitch across its extent.
template <class F>
void ForBottomUnits(const tBlockInfo& b, double l, double w, F&& f) {
    const double ul = std::min(b.config->length, b.length);
    const double uw = std::min(b.config->width, b.width);
    const double pl = b.numl > 1 ? (b.length - ul) / (b.numl - 1) : 0;
    const double pw = b.numw > 1 ? (b.width - uw) / (b.numw - 1) : 0;
    for (int32_t x = 0; x < std::max(b.numl, 1); ++x)
        for (int32_t y = 0; y < std::max(b.numw, 1); ++y) {
            const double back = l + x * pl;
            const double left = w + y * pw;
            f(tPieceRect{back, back + ul, left, left + uw});
        }
}

// Whether every bottom unit of the layer blocks[first, first + count), mirrored inside the extent
// minback..maxfront x minleft..maxright, stands on the units of the layer below,
// blocks[below, below + count), by at least its configuration's support share. A layer that does
// not fill its extent can otherwise put a unit over a gap.
bool MirrorCarried(const TObjList<tBlockInfo>& blocks, int32_t first, int32_t below, int32_t count,
                   const TContainerInfo& container, double minback, double maxfront, double minleft,
                   double maxright) {
    for (int32_t j = first; j < first + count; ++j) {
        const tBlockInfo& s = *blocks[j];
        const double share = s.config->SupportFactor(container);
        const double l = minback + maxfront - s.front();
        const double w = minleft + maxright - s.right();
        bool carried = true;
        ForBottomUnits(s, l, w, [&](const tPieceRect& u) {
            if (!carried) return;
            const T3DCoord start{u.back, u.left, 0};
            const T3DCoord end{u.front, u.right, 0};
            double area = 0;
            for (int32_t k = below; k < below + count; ++k) {
                const tBlockInfo& o = *blocks[k];
                ForBottomUnits(o, o.crd.lcoord, o.crd.wcoord,
                               [&](const tPieceRect& r) { area += PieceOverlapArea(r, start, end); });
            }
            carried = TolGreaterEqual(area, share * (u.front - u.back) * (u.right - u.left));
        });
        if (!carried) return false;
    }
    return true;
}

}  // namespace

double tZoneLoad::LayerBlocksStartAbove(double h) const noexcept {
    double v = container->front();
    bool found = false;
    for (const auto& b : blocks) {
        if (b->layerix < 1 || !(b->top() > h)) continue;
        v = found ? std::min(v, b->back()) : b->back();
        found = true;
    }
    return v;
}

double tZoneLoad::LayerBlocksEndAbove(double h) const noexcept {
    double v = container->back();
    bool found = false;
    for (const auto& b : blocks) {
        if (b->layerix < 1 || !(b->top() > h)) continue;
        v = found ? std::max(v, b->front()) : b->front();
        found = true;
    }
    return v;
}

void tZoneLoad::NextLayerZone(bool force, int32_t& zonecount, bool& repeat) {
    repeat = false;
    if (container == nullptr || !container->pallet.loadinlayers) return;
    TContainerInfo& K = *container;
    const double L = K.length;
    const double H = K.height;
    const double usable = K.UsableLength();
    const auto mhd = [&K](double h) { return K.MaxHeightDiffAt(false, h); };
    const tSpaceData& S = LoadSpace;
    const double builtTop = S.bottom() + UsedHeight;

    // The zone just built raises its stack (a full-length band raises both).
    if (ZoneUnits > 0) {
        if (backside)
            tlfront = layered;
        else
            tlback = layered;
        if (S.layerLoading) {
            const double base = builtTop - CurLayer.Height + CurLayer.MinConfigHeight;
            if (TolLessEqual(S.length, 0.95 * usable)) {
                if (TolLess(S.back(), 0.25 * L)) {
                    backlayertop = builtTop;
                    backlayerbase = base;
                } else {
                    frontlayertop = builtTop;
                    frontlayerbase = base;
                }
            } else {
                backlayertop = frontlayertop = builtTop;
                backlayerbase = frontlayerbase = base;
                if (TolGreater(backlayertop, HeightLimit)) return;
            }
        }
    }

    // A side stays open while its last band took units and stays below the stack limit.
    bool& open = backside ? backopen : frontopen;
    open = open && ZoneUnits > 0;
    if (ZoneUnits > 0 && TolGreater(builtTop, maxstacktop)) open = false;

    if (!frontopen && !backopen) {
        // With both stacks closed no layer band opens again. Unless the last bands are taken back,
        // layer loading ends here, so that the zones that follow load the rest of the pallet
        // freely: left on, the rest zone accepts nothing but whole layers, and a pallet whose goods
        // make no more layers ends a layer or two high with the rest of its goods left over. A
        // pallet of full layers only keeps its layers (it may hold nothing else), and so do the
        // layers-first schemes, whose own zones follow the layers.
        const bool asked = (K.settings.loadproducttogether || bdat->DistanceSortOff || force) && ZoneUnits == 0;
        const bool layersFirst = optinfo != nullptr && optinfo->HasPalletMode(pmLayersFirst);
        const bool mayTakeBack = asked && takeback;
        if (mayTakeBack) {
            auto& zones = K.zones;
            if (tlcount == 2 || ZoneIndex == 1) {
                tlcount = 1;
            } else {
                tlcount = 2;
                if (ZoneIndex >= 0 && static_cast<std::size_t>(ZoneIndex) < zones.size())
                    zones.erase(zones.begin() + ZoneIndex);
            }
            const int32_t zi = ZoneIndex - tlcount + 1;
            if (zi >= 0 && static_cast<std::size_t>(zi) < zones.size()) {
                tZoneInfo& z = zones[static_cast<std::size_t>(zi)];
                z.zoneFlag4 = true;
                z.SetBottom(z.startCorner != 0 ? backlayertop : frontlayertop);
                z.startCorner = z.startCorner == 2 ? 0 : 2;
                backside = z.startCorner == 2;
                z.SetBack(L - z.length);
                z.growLength = z.growWidth = z.growHeight = false;
            }
            frontopen = backopen = true;
            zonecount -= tlcount;
            takeback = false;
        } else if (asked || (!K.pallet.fulllayersonly && !layersFirst)) {
            K.pallet.loadinlayers = false;
        }
        return;
    }

    // The side of the next band: the lower stack, else the other side.
    if (ZoneUnits != 0 && S.layerLoading) {
        if (backlayertop - mhd(frontlayertop) - frontlayerbase > 1e-5)
            backside = false;
        else if (frontlayertop - mhd(backlayertop) - backlayerbase > 1e-5)
            backside = true;
        else
            backside = !backside;
    } else {
        backside = !backside;
    }

    const bool quarters = optinfo != nullptr && optinfo->HasPalletMode(pmExactQuartersOnly);
    T3DCoord corner{0, 0, 0};
    double U = 0;
    double h = 0;
    if (frontlayertop - mhd(frontlayertop) <= backlayerbase && backlayertop - mhd(backlayertop) <= frontlayerbase) {
        U = usable;
        if (backside) corner.lcoord = L - U;
        h = std::max(backlayertop, frontlayertop);
    } else if (S.layerLoading && backside) {
        if (quarters)
            U = L / 2;
        else if (TolLess(frontlayertop, backlayertop))
            U = LayerBlocksEndAbove(frontlayertop);
        else
            U = LayerBlocksStartAbove(backlayertop);
        h = std::max(backlayertop, 0.0);
    } else if (S.layerLoading) {
        if (quarters)
            U = L / 2;
        else if (TolGreater(frontlayertop, backlayerbase))
            U = L - LayerBlocksStartAbove(backlayertop);
        else
            U = L - LayerBlocksEndAbove(frontlayertop);
        corner.lcoord = L - U;
        h = std::max(frontlayertop, 0.0);
    } else {
        U = L - K.settings.loadingmargin;
        h = std::min(backlayertop, frontlayertop);
    }
    corner.hcoord = h;
    if (!TolLess(h, maxlayerstart)) return;

    tZoneInfo zone(corner, U, K.WidthLessMargin(), std::max(H - h, 0.0));
    zone.generated = true;
    zone.sequence = static_cast<int32_t>(K.zones.size());
    zone.zoneIndex = zone.sequence + 1;
    zone.weightLimit = K.weightCapacity;
    zone.matching = K.matching;
    zone.temporary = true;
    bool band = false;
    if (Feature(optinfo, ftrHZV) || Feature(optinfo, ftrQuarters))
        band = true;
    else if (K.pallet.minutilforlayers <= 0.01 + 1e-5)
        band = true;
    else
        band = H - usedheight - 2 * bdat->avgBaseHeight > 1e-5;
    zone.zoneFlag1 = band;
    K.pallet.loadinlayers = K.savedLayers && band;
    zone.growHeight = band;
    if (backside) {
        zone.startCorner = 2;
        zone.fromRight = NextRandom() < 0.5;
    }
    const auto at = std::min(static_cast<std::size_t>(std::max(ZoneIndex + 1, 0)), K.zones.size());
    K.zones.insert(K.zones.begin() + static_cast<std::ptrdiff_t>(at), zone);
    if (Logging()) {
        std::string line = "LAYER @ " + FormatFixed(h, 2) + " - f " + FormatFixed(frontlayertop, 2) + " b " +
                           FormatFixed(backlayertop, 2) + " - rtn " + std::to_string(zone.startCorner);
        if (tlfront) line += " - TLFront";
        if (tlback) line += " - TLback";
        Log(line);
    }
}

int32_t tZoneLoad::DuplicateLayers(double limit) {
    if (Logging()) Log("Layer dupe?: " + std::to_string(ZoneRound));
    if (blocks.Count() == 0) return 1;
    if (container->pallet.fulllayersonly && !LayerAreaReached()) return 2;
    if (bdat->heavyStackRisk && bdat->boxes.size() > 1) return 3;
    if (!LastZoneUniform()) return 4;

    tBlockInfo* T = blocks.Last();
    const tConfigInfo* c = T->config;
    if (c == nullptr || T->box == nullptr) return 0;
    const bool hzv = Feature(optinfo, ftrHZV);
    const bool marnovi = Feature(optinfo, ftrMarnovi);
    const bool heavy = bdat->heavyStackRisk;
    const uint8_t m = c->mirroring;
    int32_t room = marnovi ? 999999 : T->stackroom;
    const bool expanded = hzv && c->isPredefinedLayer;
    const bool nestcut = expanded && T->box->hasStackHeight;

    if (expanded) {
        const int32_t ix = blocks.Count() - 1;
        T->ExpandComplexParts(blocks, *container, volume);
        // Without parts the layer block stays: freeing it would lose its units.
        if (blocks.Count() > ix + 1) {
            if (heavy) DropBlockPieces(*T);
            FreeBlock(ix);
            if (heavy)
                for (int32_t j = ix; j < blocks.Count(); ++j) AddBlockPieces(*blocks[j]);
            T = blocks.Last();
            MarkBlockCount();
        }
    }
    if (!bdat->CanStackOn(T->stackix, T->stackix, 1, 1)) return 5;

    // Nesting units sink into the layer below by what sticks out above the nesting height.
    const auto sink = [nestcut](const tBlockInfo& B) {
        return nestcut && B.box != nullptr && B.config != nullptr
                   ? B.box->height - B.box->stackHeight - B.config->heightPadding
                   : 0.0;
    };
    const double h = T->height;
    double top = T->top() - sink(*T);

    // The top layer: the trailing blocks of T's layer number.
    const int32_t n = T->layerix;
    double maxfront = 0;
    double maxright = 0;
    double minback = T->back();
    double minleft = T->left();
    int32_t u = 0;
    int32_t b = 0;
    int32_t first = blocks.Count();
    for (int32_t j = blocks.Count() - 1; j >= 0 && blocks[j]->layerix == n; --j) {
        const tBlockInfo& s = *blocks[j];
        if (s.config == nullptr || s.box == nullptr || (s.config != c && s.config != c->linkedConfig)) return 0;
        // Only a flat layer is copied: every copy goes up by the layer's height and must stand
        // on its original. A layer whose blocks start or end at other heights (a block on the
        // floor beside one on a lower layer's top) would be laid over gaps and into each other.
        if (!TolEqual(s.bottom(), T->bottom()) || !TolEqual(s.top(), T->top())) return 0;
        if (s.front() > maxfront) maxfront = s.front();
        if (s.right() > maxright) maxright = s.right();
        minback = std::min(minback, s.back());
        minleft = std::min(minleft, s.left());
        u += s.NumUnits();
        b += s.NumBoxes();
        first = j;
    }
    const int32_t end = blocks.Count();
    if (Logging()) Log("Layer orig: " + std::to_string(blocks.Count()));

    // Room kept free above the copies for the tallest configuration, unless the layers fill it.
    double a = 0;
    if (!hzv) {
        const bool noReserve = (!bdat->boxes.empty() && bdat->boxes.front()->maxNumPerContainer > 0) ||
                               container->settings.productsuprightonly;
        if (!noReserve) a = bdat->maxUnitHeight;
        if (TolEqual(a, h)) a = 0;
    }
    a = LayerCopyReserve(a, top, h, std::min(limit, container->top()), b, Remaining);
    const double heightLimit = std::min(limit, container->top() - a);

    int32_t i = 1;
    int32_t placed = b;
    for (;;) {
        if (!(TolLessEqual(top + h, heightLimit) && room >= 1)) break;
        const tBlockInfo& t = *blocks.Last();
        const tConfigInfo& k = *t.config;
        tBoxInfo& x = *t.box;
        if (!expanded && !marnovi && std::min(k.maxStack, container->settings.overallmaxstack) < i + 1) break;
        if (TolGreater(i * k.weight, k.maxSupportedWeight)) break;
        if (x.maxNumPerContainer > 0 && x.maxNumPerContainer < placed + b) break;
        if (RemainingOf(x) < b) break;
        if (TolLess(container->cappedVolume, container->usableVolume) &&
            TolGreater(volume + u * k.volume, container->cappedVolume))
            break;
        // A copied block weighs its units' stacking weight, as placement counts it.
        if (TolGreater(weight + u * k.stackWeight, container->weightCapacity) ||
            !container->WithinValueMax(value + u * x.cost) || TolGreater(qvalue + u * x.qValue, 1))
            break;

        ++i;
        ++LayerNo;
        --room;
        placed += b;
        numboxes += b;
        ZoneUnits += b;
        if (x.index >= 0 && static_cast<std::size_t>(x.index) < Remaining.size()) {
            int32_t& r = Remaining[static_cast<std::size_t>(x.index)];
            r -= b;
            x.NextPriority(r);
        }
        const double addVolume = u * k.volume;
        const double addEff = u * k.effVolume;
        const double addWeight = u * k.stackWeight;
        volume += addVolume;
        effvolume += addEff;
        PlacedEffVolume += addEff;
        ZoneVolume += addEff;
        weight += addWeight;
        ZoneWeight += addWeight;
        value += k.units * u * x.cost;
        qvalue += k.units * u * x.qValue;
        if (x.optional) {
            OptionalVolume += addVolume;
            OptionalWeight += addWeight;
            PlacedVolumeOptional += addVolume;
        } else {
            PlacedVolume += addVolume;
        }
        if (container->settings.keepitemsinonecontainer) {
            ReservedVolume -= x.UnitVolume() * b;
            ReservedWeight -= x.UnitWeight() * b;
        }

        const double tTop = t.top();
        // A mirror that would leave a unit short of support is laid unmirrored, straight on the
        // layer below.
        const int32_t count = end - first;
        const bool mirror = i % 2 == 0 && MirrorCarried(blocks, first, blocks.Count() - count, count, *container,
                                                        minback, maxfront, minleft, maxright);
        for (int32_t j = first; j < end; ++j) {
            tBlockInfo& s = *blocks[j];
            auto copy = NewBlock(s.crd, s.length, s.width, s.height);
            copy->Assign(s);
            copy->MoveTo(top, diBottomTop);
            copy->toph = copy->top();
            copy->layerix = LayerNo;
            if (expanded) {
                copy->stackroom = 0;
                copy->nested = TolLess(top, tTop);
            } else if (marnovi) {
                copy->stackroom = s.config->maxStack;
            } else {
                --s.stackroom;
                copy->stackroom = s.stackroom;
            }
            // Mirrored inside the layer's own extent, so that the copy stands on the layer below.
            if (mirror) {
                copy->crd.lcoord = minback + maxfront - copy->front();
                copy->crd.wcoord = minleft + maxright - copy->right();
            }
            tBlockInfo& added = *copy;
            blocks.Add(std::move(copy));
            if (heavy) AddBlockPieces(added);
        }
        const tBlockInfo& last = *blocks.Last();
        top = last.top() - sink(last);
        usedheight = last.top();
        UsedHeight = usedheight - LoadSpace.bottom();
        if (Logging()) Log("Layer dupl: " + std::to_string(blocks.Count()));
    }

    if (heavy) MergeInHeight();
    RecomputeUsedExtents();
    RebuildFootprintPieces(false);
    MarkBlockCount();

    if ((hzv && expanded) || Feature(optinfo, ftrLomberk)) {
        const int32_t lastLayer = blocks.Last()->layerix;
        for (int32_t j = n; j <= lastLayer; ++j) MirrorLayer(m, j);
    }
    return 0;
}

void tZoneLoad::MirrorLayer(uint8_t kind, int32_t layer) {
    if (kind < 1 || kind > 4) return;
    const bool inLength = kind == 1 || kind == 3;
    const bool inWidth = kind == 2 || kind == 3;
    const bool turn = kind == 4;
    bool found = false;
    for (const auto& b : blocks) {
        if (b->layerix != layer) continue;
        if (b->config == nullptr || b->config->linkedConfig == nullptr) return;
        found = true;
        break;
    }
    if (!found) return;

    const bool moves = (inLength && mirrorlength == 1) || (inWidth && mirrorwidth == 1) || (turn && quarterturns > 0);
    const bool heavy = bdat->heavyStackRisk;
    if (moves && heavy)
        for (const auto& b : blocks)
            if (b->layerix == layer) DropBlockPieces(*b);

    const double L = container->length;
    const double W = container->width;
    const bool lomberk = Feature(optinfo, ftrLomberk);
    for (const auto& bp : blocks) {
        tBlockInfo& b = *bp;
        if (b.layerix != layer) continue;
        if (inLength && mirrorlength == 1) {
            b.rotation = 4;
            b.crd.lcoord = L - (b.crd.lcoord + b.length);
        }
        if (inWidth && mirrorwidth == 1) {
            b.rotation = 5;
            b.crd.wcoord = W - (b.crd.wcoord + b.width);
        }
        if (!turn || quarterturns <= 0) continue;
        bool turned = false;
        for (int32_t q = 0; q < quarterturns; ++q) {
            const tConfigInfo* linked = b.config != nullptr ? b.config->linkedConfig : nullptr;
            if (linked == nullptr) break;
            // A quarter turn about the square of the used extents; the block's units turn with it.
            const double oldL = b.crd.lcoord;
            b.config = linked;
            if (b.box != nullptr) b.configix = ConfigIndexOf(*b.box, linked);
            std::swap(b.length, b.width);
            std::swap(b.numl, b.numw);
            b.crd.lcoord = b.crd.wcoord;
            b.crd.wcoord = std::max(usedlength, usedwidth) - oldL - b.width;
            turned = true;
        }
        if (turned && lomberk) {
            b.crd.lcoord = L / 2 - b.length / 2;
            b.crd.wcoord = W / 2 - b.width / 2;
        }
    }

    if (moves) {
        if (heavy) {
            for (const auto& b : blocks)
                if (b->layerix == layer) AddBlockPieces(*b);
        } else {
            RebuildFootprintPieces(false);
        }
    }
    if (inLength) mirrorlength = 1 - mirrorlength;
    if (inWidth) mirrorwidth = 1 - mirrorwidth;
    if (turn) quarterturns = (quarterturns + 1) % 4;
}

void tZoneLoad::DrawFlexibleDims(const tZoneLoad& ref) {
    bdat->UpdateDimensionStats();
    tSpaceData& S = LoadSpace;
    const double keptL = S.length;
    const double keptW = S.width;
    const double keptH = S.height;
    const TXMLFlexidims& F = container->flexiDims;
    const double lmin = std::max(F.minlength, Stat(bdat->minLength));
    const double wmin = std::max(F.minwidth, Stat(bdat->minWidth));
    const double hmin = std::max(F.minheight, Stat(bdat->minHeight));
    const double R = std::max(ref.usedlength, F.minlength) * std::max(ref.usedwidth, F.minwidth) *
                     std::max(ref.usedheight, F.minheight);
    // The upper bound one draw in ten, the lower bound one in ten of the rest, else between.
    const auto draw = [this](double upper, double lower) {
        if (NextRandom() >= 0.9) return upper;
        if (NextRandom() >= 0.9) return lower;
        return RandomBetween(lower, upper);
    };
    // R over the other two sides; a side of no size leaves the bound alone.
    const auto lowered = [&ref, R](double bound, double other) {
        return ref.allloaded && other > 0 ? std::min(bound, R / other) : bound;
    };
    for (int32_t pass = 1;; ++pass) {
        if (ZoneRound == 1) {
            S.SetDims(F.maxlength, F.maxwidth, F.maxheight);
        } else if (ZoneRound < container->settings.maxnonimproveiters / 6 && TolGreater(lmin * wmin * hmin, ref.volume)) {
            S.SetDims(lmin, wmin, hmin);
        } else {
            const double l = draw(std::max(lowered(F.maxlength, wmin * hmin), F.minlength), lmin);
            const double w = draw(std::max(lowered(F.maxwidth, l * hmin), F.minwidth), wmin);
            const double hh = draw(std::max(lowered(F.maxheight, l * w), F.minheight), hmin);
            S.SetDims(l, w, hh);
        }
        if (pass >= 1001) {
            S.SetDims(keptL, keptW, keptH);
            break;
        }
        const double v = S.DimsVolume();
        if (TolGreaterEqual(v, ref.volume) && (!ref.allloaded || TolLess(v, R))) break;
    }
}

void tZoneLoad::DrawSpaceExtents() {
    tSpaceData& S = LoadSpace;
    const TContainerInfo& K = *container;
    const double L = K.length;
    const double W = K.width;
    const double H = K.height;
    const double M = K.settings.loadingmargin;
    const double v = K.flexZoneVariation;
    const bool special = optinfo != nullptr && optinfo->HasPalletMode(pmSpecialLayers);
    const bool atFront = TolEqual(drawlstart + drawlength, K.front());
    if (S.growLength) {
        const double r = NextRandom();
        if (special && atFront) {
            // A space never turns inside out.
            const double len = std::max(std::min(L - M, drawlength - L * r * v), 0.0);
            S.length = len;
            S.SetBack(K.front() - len);
        } else {
            const double len = std::max(std::min(L - M, L * r * v + (drawlstart - S.back() + drawlength)), 0.0);
            if (atFront)
                GrowBackBy(S, len - S.length);
            else
                S.length = len;
        }
    }
    if (S.growWidth) {
        const double r = NextRandom();
        if (special && atFront) {
            const double wid = std::max(std::min(W, drawwidth - r * v * W), 0.0);
            S.width = wid;
            S.SetLeft(K.right() - wid);
        } else {
            const double wid = std::max(std::min(W, r * v * W + (drawwstart - S.left() + drawwidth)), 0.0);
            if (TolEqual(drawwstart + drawwidth, K.right()))
                ShrinkLeftBy(S, S.width - wid);
            else
                S.width = wid;
        }
    }
    if (S.growHeight) {
        const double d = RandomBetween(drawheight - v * H, drawheight + v * H);
        S.height = std::min(H - S.bottom(), std::max(d, Stat(bdat->minHeight)));
    }
}

void tZoneLoad::AdvanceSpacePastBlocks() {
    if (blocks.Count() == 0 || ZoneIndex == 0) return;
    const TContainerInfo& K = *container;
    if (!(K.lengthSplitZones || K.flexZoneChain) || bdat->batches.size() > 1) return;
    bool alongLength = K.lengthSplitZones;
    if (!alongLength) {
        const auto z = static_cast<std::size_t>(ZoneIndex);
        if (ZoneIndex < 1 || z >= K.zones.size()) return;
        const tZoneFollow follow = ZoneFollows(K.zones[z - 1], K.zones[z]);
        if (follow == tZoneFollow::None) return;
        alongLength = follow == tZoneFollow::AlongLength;
    }
    tSpaceData& S = LoadSpace;
    double f = 0;
    for (const auto& b : blocks) {
        const double e = alongLength ? b->front() : b->right();
        if (TolGreater(e, f)) f = e;
    }
    if (alongLength) {
        const double d = std::max(f - bdat->maxLength, 0.0);
        GrowBackBy(S, S.back() - d);
    } else {
        const double d = std::max(f - bdat->maxWidth, 0.0);
        GrowLeftBy(S, S.left() - d);
    }
}

}  // namespace trv::mpe
