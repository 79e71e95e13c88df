// Automatic load zones. Each container that has no zones, floor profile, lost spaces or axle limits
// gets the first layout whose rule applies; the rules are tried in a fixed order. Under a ceiling
// profile only a layered pallet's layout is made, in the container engine.
#include "packing/auto_zones.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {

tAutoZoneStats AutoZoneStatsOf(const tBData& bd) {
    tAutoZoneStats s;
    s.numBoxTypes = bd.numBoxTypes;
    s.totalUnits = bd.totalUnits;
    s.hasOptionalBoxes = bd.hasOptionalBoxes;
    s.minUnitLength = bd.minUnitLength;
    s.maxUnitLength = bd.maxUnitLength;
    s.minUnitHeight = bd.minUnitHeight;
    s.maxUnitHeight = bd.maxUnitHeight;
    s.minFootprintSide = bd.minFootprintSide;
    s.zoneLengthNeed = bd.zoneLengthNeed;
    s.zoneWidthNeed = bd.zoneWidthNeed;
    s.totalVolume = bd.totalVolume;
    s.avgUnitVolume = bd.avgUnitVolume;
    s.hasFixedBoxes = bd.hasFixedBoxes;
    s.heavyStackRisk = bd.heavyStackRisk;
    s.numBatches = bd.numBatches;
    s.hasRolls = bd.hasRolls;
    return s;
}

namespace {

constexpr T3DCoord kOrigin{0, 0, 0};

// One container's layout, with the names the rules use.
class tLayout {
  public:
    tLayout(TContainerInfo& k, TXMLOptInfo& o, const tAutoZoneStats& s)
        : k_(k),
          o_(o),
          s_(s),
          L(k.length),
          W(k.width),
          H(k.height),
          UL(k.UsableLength()),
          UW(k.WidthLessMargin()),
          v(o.ThreadVariant()) {
        // Zones need not reach higher than twice the height the load would fill.
        hz = k.usableVolume > 0 ? std::min(H, 2 * H * s.totalVolume / k.usableVolume) : H;
    }

    void Run() {
        if (Wall() || SteppedFlexible() || MiddleGap()) return;
        if (!k_.isPallet && k_.compactInHeight) return;
        if (NestedHeights() || Quarters() || PalletLayerZone() || Chimney() || PalletInLayers() ||
            GrowingLengthSteps() || UnitLayers() || BatchZones()) {
            return;
        }
        LengthSplit();
    }

    // Under a ceiling that varies only a layered pallet gets its zones (its layer zones), and only
    // in the container engine: the other layouts' zones reach past the profile, and the pallet
    // engine turns a layer band's frame to its start corner without turning the profile. Without
    // them the pallet was built freely, and its columns repeated a floor level cut short by the
    // first block under the step.
    void RunLayersOnly() {
        if (Has(ftrMPE) || FeatureLayoutFirst()) return;
        PalletInLayers();
    }

  private:
    TContainerInfo& k_;
    TXMLOptInfo& o_;
    const tAutoZoneStats& s_;
    const double L, W, H, UL, UW;
    const int v;
    double hz = 0;
    int32_t count_ = -1;

    bool Has(TFeature f) const { return RunHasFeature(o_, f); }

    // True when a layout of the run's features comes before the layered pallet's in `Run`.
    bool FeatureLayoutFirst() const {
        const bool layersFirst = o_.HasPalletMode(pmLayersFirst);
        return Has(ftrWallLoading) || Has(ftrFlexiDimsSequenced) || Has(ftrVantric) || Has(ftrStablePallet) ||
               (layersFirst && o_.isQuarters) || ((Has(ftrHZV) || Has(ftrLomberk)) && layersFirst && v < 3) ||
               Has(ftrChimney);
    }

    tZoneInfo& Zone(double l, double w, double h, const T3DCoord& at, int32_t corner, uint8_t kind = 0) {
        return k_.AddZone(count_, kind, at, l, w, h, corner);
    }

    bool Wall() {
        if (!Has(ftrWallLoading)) return false;
        k_.autoZoned = k_.hasLayerZones = true;
        // A container without length has no variation to give.
        k_.flexZoneVariation = SafeDiv(std::max(s_.maxUnitLength, 2 * s_.minUnitLength) * 1.25, L, 0);
        tZoneInfo& z = Zone(s_.minUnitLength, UW, H, kOrigin, 0);
        if (Has(ftrTrabolen)) {
            z.matching.Clear();
            z.matching.Include(1);
        }
        if (Has(ftrQJW)) z.oneProductOnly = true;
        z.growLength = true;
        return true;
    }

    // These zones count as input zones: the container is not marked as auto-zoned.
    bool SteppedFlexible() {
        if (!Has(ftrFlexiDimsSequenced)) return false;
        k_.flexZoneVariation = 0.05;
        double x = 30;
        do {
            tZoneInfo& z = Zone(x, W, H, kOrigin, 0);
            z.flexible = true;
            z.generated = false;
            x += 5;
        } while (x <= L && std::isfinite(L));
        return true;
    }

    bool MiddleGap() {
        if (!Has(ftrVantric)) return false;
        k_.CreateMiddleGap();
        k_.autoZoned = true;
        const double a = L / 2 - 80;
        const double b = L / 2 + 120;
        const double c = std::min(W / 2 + 2, 65.0);
        Zone(a, c, H, kOrigin, 0);
        Zone(b, c, H, T3DCoord{L - b, 0, 0}, 3);
        Zone(a, c, H, T3DCoord{0, W - c, 0}, 1);
        Zone(b, c, H, T3DCoord{L - b, W - c, 0}, 2);
        return true;
    }

    bool NestedHeights() {
        if (!Has(ftrStablePallet)) return false;
        k_.autoZoned = true;
        for (double h : {H / 8, 2 * H / 8, 3 * H / 8, 4 * H / 8, 5 * H / 8, H}) Zone(UL, UW, h, kOrigin, 0);
        return true;
    }

    // The quarters feature is tested through the run options' flag, which the preprocessing may
    // have switched off for a load too small for quarters.
    bool Quarters() {
        if (!(o_.HasPalletMode(pmLayersFirst) && o_.isQuarters)) return false;
        const bool marnovi = Has(ftrMarnovi);
        const bool drok = Has(ftrDRoK);
        k_.autoZoned = true;
        k_.SetPalletLayerDefaults();
        k_.flexZoneVariation = 0.05;
        k_.savedLayers = k_.pallet.loadinlayers;
        k_.savedMixedLayers = k_.pallet.mixedlayers;
        k_.AddFullZone(count_, 1, 0).minFill = 0.7;

        if (((v == 0 || v == 2) && L > W) || (v == 1 && L < W) || marnovi) {
            const double lz = std::max(s_.zoneLengthNeed, 0.5 * L);
            if (o_.HasPalletMode(pmExactQuartersOnly)) {
                Zone(lz, W, hz, kOrigin, 3).zoneFlag2 = true;
                Zone(lz, W, hz, T3DCoord{L - lz, 0, 0}, 1).zoneFlag2 = true;
            } else {
                tZoneInfo& z = Zone(lz, W, hz, kOrigin, drok ? 0 : 3);
                z.growLength = true;
                z.zoneFlag2 = true;
                Zone(L, W, hz, kOrigin, 0).zoneFlag2 = true;
            }
        }
        if (!marnovi && (((v == 0 || v == 2) && L < W) || (v == 1 && L > W))) {
            const double wz = std::max(s_.zoneWidthNeed, 0.5 * UW);
            tZoneInfo& z = Zone(UL, wz, hz, kOrigin, drok ? 0 : 1);
            z.growWidth = true;
            z.zoneFlag2 = true;
            Zone(UL, UW, hz, kOrigin, 0).zoneFlag2 = true;
        }
        if (v == 2) {
            const double l1 = std::max(s_.zoneLengthNeed, 0.5 * UL);
            const double l2 = std::max(s_.zoneLengthNeed, 0.6 * UL);
            const double w1 = std::max(s_.zoneWidthNeed, 0.5 * UW);
            const double w2 = std::max(s_.zoneWidthNeed, 0.6 * UW);
            tZoneInfo& a = Zone(l1, w1, hz, kOrigin, 2);
            a.growLength = a.growWidth = a.zoneFlag2 = true;
            tZoneInfo& b = Zone(l2, w1, hz, T3DCoord{L - l2, 0, 0}, 1);
            b.growWidth = b.zoneFlag2 = true;
            tZoneInfo& c = Zone(l1, w2, hz, T3DCoord{0, W - w2, 0}, 3);
            c.growLength = c.zoneFlag2 = true;
            Zone(l2, w2, hz, T3DCoord{L - l2, W - w2, 0}, 0).zoneFlag2 = true;
        }
        if (v == 3 && !marnovi) {
            // For the rest of this thread's run.
            o_.featureset.Exclude(ftrQuarters);
            o_.isQuarters = false;
            k_.compactInHeight = true;
        }
        if (!Has(ftrChimney)) k_.AddFullZone(count_, 0, 0).zoneFlag2 = true;
        return true;
    }

    bool PalletLayerZone() {
        if (!((Has(ftrHZV) || Has(ftrLomberk)) && o_.HasPalletMode(pmLayersFirst) && v < 3)) return false;
        k_.autoZoned = true;
        k_.SetPalletLayerDefaults();
        k_.pallet.spreadblocks = 1.5 * std::min(L, W) > std::max(L, W);
        k_.savedLayers = k_.pallet.loadinlayers;
        k_.savedMixedLayers = k_.pallet.mixedlayers;
        k_.AddFullZone(count_, 1, 0).minFill = 0.2;
        return true;
    }

    bool Chimney() {
        if (!Has(ftrChimney)) return false;
        k_.autoZoned = k_.hasLayerZones = true;
        k_.flexZoneVariation = 0.1;
        double h = s_.minUnitHeight + s_.maxUnitHeight;
        double c = 0;
        do {
            tZoneInfo& z = Zone(UL, UW, h, T3DCoord{0, 0, c}, 0);
            z.flexible = false;
            z.zoneFlag2 = true;
            z.growHeight = true;
            h += s_.maxUnitHeight;
            c += 1;
            // Units without height would never reach the roof.
        } while (h <= H && s_.maxUnitHeight > 0);
        Zone(UL, UW, H, T3DCoord{0, 0, s_.maxUnitHeight}, 0).zoneFlag2 = true;
        return true;
    }

    bool PalletInLayers() {
        if (!(k_.isPallet && k_.pallet.loadinlayers) || (Has(ftrYesNoLayers) && v == 0)) return false;
        k_.autoZoned = true;
        k_.flexZoneVariation = 0.1;
        k_.AddFullZone(count_, 1, 0).growHeight = true;
        Zone(UL, UW, H, kOrigin, 0).zoneFlag2 = true;
        return true;
    }

    // These zones count as input zones: the container is not marked as auto-zoned.
    bool GrowingLengthSteps() {
        if (!Has(ftrTressunCarsProg)) return false;
        k_.flexZoneVariation = 0;
        double x = 2 * s_.maxUnitLength;
        do {
            tZoneInfo& z = Zone(x, W, H, kOrigin, 0);
            z.sequence = z.zoneIndex;
            z.flexible = true;
            z.growLength = true;
            x = std::min(x + s_.maxUnitLength, L);
            // Units without length would never reach the door.
        } while (x < L && s_.maxUnitLength > 0);
        k_.AddFullZone(count_, 0, 0);
        return true;
    }

    bool UnitLayers() {
        if (!(Has(ftrSingleUnitLayers) && k_.isPallet && k_.sequence == 2)) return false;
        k_.flexZoneVariation = 0.1;
        count_ = 0;
        const int64_t levels = Trunc64(H);
        for (int64_t i = 0; i < levels; ++i) {
            tZoneInfo& z = Zone(L, W, 1, T3DCoord{0, 0, static_cast<double>(i)}, 0, 1);
            z.oneProductOnly = true;
            z.maxUnits = 1;
            z.matching = k_.matching;
        }
        return true;
    }

    bool BatchZones() {
        const double sep = k_.settings.seqseparatorthickness;
        if (Has(ftrMPE) || s_.numBatches <= 1 || !o_.sequencemixok || k_.loadBottomToTop) return false;
        if (!(TolGreater(sep, 0) || (TolGreater(L, 2 * W) && s_.numBatches <= 5))) return false;
        k_.autoZoned = true;
        k_.separatorZones = TolGreater(sep, 0);
        for (int32_t i = 0; i < s_.numBatches; ++i) k_.AddFullZone(count_, 0, 0);
        return true;
    }

    void LengthSplit() {
        if (Has(ftrTryTwoThreads) && v != 0) return;
        if (k_.isPallet || k_.loadBottomToTop || s_.numBoxTypes < 2 || s_.hasRolls || s_.heavyStackRisk ||
            k_.settings.braceunitsatback || !TolGreater(L, 2 * std::max(W, H)) ||
            !TolGreater(L / 5, s_.maxUnitLength) || s_.numBatches != 1) {
            return;
        }
        k_.autoZoned = k_.lengthSplitZones = k_.flexZoneChain = true;
        k_.flexZoneVariation = 0.05;
        // Without units there is no unit volume to count the container in.
        const double unitsInContainer = SafeDiv(k_.usableVolume, s_.avgUnitVolume, 0);
        if (s_.numBoxTypes >= 8 && TolGreater(unitsInContainer, 300)) {
            for (double at : {0.0, L / 4, L / 2}) Zone(L / 4, UW, H, T3DCoord{at, 0, 0}, 0).growLength = true;
            Zone(L / 8, UW, H, T3DCoord{3 * L / 4, 0, 0}, 0).growLength = true;
            Zone(L / 8, UW, H, T3DCoord{7 * L / 8, 0, 0}, 0);
        } else if (s_.totalVolume > 0.6 * k_.usableVolume && TolGreater(W / 2, s_.minFootprintSide) &&
                   TolGreater(L / 15, s_.minFootprintSide)) {
            Zone(0.45 * L, UW, H, kOrigin, 0).growLength = true;
            k_.AddFullZone(count_, 0, 0);
        } else if (s_.totalUnits > 40) {
            Zone(0.75 * L, UW, H, kOrigin, 0).growLength = true;
            k_.AddFullZone(count_, 0, 0);
        }
    }
};

}  // namespace

void CreateAutoZones(TCData& cd, const tAutoZoneStats& stats) {
    if (cd.options == nullptr) return;
    TXMLOptInfo& o = *cd.options;
    if (o.treatgroupsassets || stats.hasFixedBoxes || stats.hasOptionalBoxes ||
        RunHasFeature(o, ftrVemmacor) || RunHasFeature(o, ftrQXW)) {
        return;
    }
    for (TContainerInfo& k : cd.containers) {
        if (k.floorVaries || !k.zones.empty() || !k.lostSpaces.empty() || !k.axleLimits.empty() ||
            k.hasAxleLimits) {
            continue;
        }
        tLayout layout(k, o, stats);
        if (k.ceilingVaries)
            layout.RunLayersOnly();
        else
            layout.Run();
    }
}

}  // namespace trv
