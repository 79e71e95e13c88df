#include "quality/plan_checker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <utility>

#include "quality/plan_geometry.hpp"
#include "quality/stacking_rules.hpp"

namespace trv {
namespace {

using TSize = std::array<double, 3>;

// Placed length, width and height of a unit of size (l, w, h) in orientation code 1..6.
TSize Placed(int32_t code, double l, double w, double h) {
    switch (code) {
        case 2: return {w, l, h};
        case 3: return {h, w, l};
        case 4: return {w, h, l};
        case 5: return {l, h, w};
        case 6: return {h, l, w};
        default: return {l, w, h};
    }
}

// The stacking rules of a unit in one orientation.
struct TUnitRules {
    bool bottomOnly = false, topOnly = false;
    int64_t maxStack = 999999;
    double maxSupported = kCheckNoWeightLimit;
};

// The rules as the job gives them: a maximum stack of 0 (or less) sets no limit.
TUnitRules RulesOf(bool bottomOnly, bool topOnly, int32_t maxStack, double maxSupported) {
    return {bottomOnly, topOnly, maxStack > 0 ? maxStack : 999999, maxSupported};
}

// What one unit of a block is: its allowed orientations with their placed sizes, its weight and
// volume, how many product units it holds and its stacking rules.
struct TUnitKind {
    uint8_t allowed = 0;          // bit k-1: orientation k
    std::array<TSize, 7> size{};  // placed size per orientation code
    std::array<TSize, 7> pad{};   // extra room a padded unit may take per orientation code
    std::array<TUnitRules, 7> rules{};  // per orientation code
    bool nests = false;           // stacked units sink into each other: the height is not n x unit
    int32_t productUnits = 1;
    double weight = 0;
    double volume = 0;
};

void AllowFromFlags(TUnitKind& k, const TSize& dims, const TSize& pads, bool flat, bool turnable, bool end,
                    bool side) {
    const bool allow[7] = {false, flat, flat && turnable, end, end && turnable, side, side && turnable};
    for (int32_t code = 1; code <= 6; ++code) {
        if (!allow[code]) continue;
        k.allowed |= uint8_t(1u << (code - 1));
        k.size[code] = Placed(code, dims[0], dims[1], dims[2]);
        k.pad[code] = Placed(code, pads[0], pads[1], pads[2]);
    }
}

// The unit of block b as the job defines it; false with a reason when the block names a
// configuration the product does not have.
bool UnitKindOf(const TCheckBlock& b, const TCheckProduct& p, const TCheckLine& line, bool upright, TUnitKind& k,
                std::string& why) {
    if (b.configindex >= 0) {
        const auto c = std::find_if(p.configs.begin(), p.configs.end(),
                                    [&](const TCheckConfig& x) { return x.configindex == b.configindex; });
        if (c == p.configs.end()) {
            why = "product " + p.productid + " has no configuration " + std::to_string(b.configindex);
            return false;
        }
        AllowFromFlags(k, {c->length, c->width, c->height}, {0, 0, 0}, c->flatok, c->turnable, c->onendok,
                       c->onsideok);
        k.rules.fill(RulesOf(c->bottomonly, c->toponly, c->maxstack, c->maxsupportedweight));
        k.productUnits = c->numunits;
        k.weight = c->weight;
        k.volume = c->length * c->width * c->height;
        return true;
    }
    // A line may give the unit its own size and weight; a compression shrinks it by a percentage.
    TSize dims = {p.length, p.width, p.height};
    const double overrides[3] = {line.overridelength, line.overridewidth, line.overrideheight};
    const double compression[3] = {p.compressionlength, p.compressionwidth, p.compressionheight};
    for (int a = 0; a < 3; ++a) {
        if (overrides[a] > 1e-4) dims[a] = overrides[a];
        if (compression[a] != 0) dims[a] = (100 - compression[a]) * dims[a] / 100;
    }
    const TSize pads = {p.lengthextrapadding, p.widthextrapadding, p.heightextrapadding};
    if (!p.useconfigs && !p.orientations.empty()) {
        for (const TCheckOrientation& o : p.orientations) {
            if (!o.allowed) continue;
            k.allowed |= uint8_t(1u << (o.orientationnum - 1));
            k.size[o.orientationnum] = {o.length, o.width, o.height};
            k.pad[o.orientationnum] = Placed(o.orientationnum, pads[0], pads[1], pads[2]);
            k.rules[o.orientationnum] = RulesOf(o.bottomonly, o.toponly, o.maxstack, kCheckNoWeightLimit);
        }
    } else {
        AllowFromFlags(k, dims, pads, p.flatok, p.turnable, p.endupok && !upright, p.sideupok && !upright);
        k.rules.fill(RulesOf(p.bottomonly, p.toponly, p.maxstack, p.maxsupportedweight));
    }
    k.nests = p.stackheight > 1e-5 && p.stackheight < dims[2] - 1e-5;
    k.weight = line.overrideweight > 1e-4 ? line.overrideweight : p.weight;
    k.volume = dims[0] * dims[1] * dims[2];
    return true;
}

std::string AllowedText(uint8_t allowed) {
    std::string s;
    for (int32_t code = 1; code <= 6; ++code)
        if (allowed & (1u << (code - 1))) {
            // Appended piecewise: GCC 12 warns falsely (-Wrestrict) on the operator+ form.
            if (!s.empty()) s += ' ';
            s += std::to_string(code);
        }
    return s.empty() ? "none" : s;
}

const TCheckSettings* SettingsFor(const TCheckJob& job, const TCheckContainer& c) {
    // The stage's and the load's override come before the container's own set; the first set stands
    // in when none is named.
    for (const std::string* id : {&job.stageOverrideSettings, &job.loadOverrideSettings, &c.settingsid})
        for (const TCheckSettings& s : job.settings)
            if (!id->empty() && s.settingsid == *id) return &s;
    return job.settings.empty() ? nullptr : &job.settings.front();
}

// One block of the result resolved against the job.
struct TPlaced {
    int32_t container = -1;  // index into the report's containers; -1: unknown
    int32_t line = -1;       // index into the job's lines; -1: none
    int64_t units = 0;       // product units the block holds
    double weight = 0;
    double volume = 0;
};

class TPlanCheck {
public:
    TPlanCheck(const TCheckJob& job, const TCheckResult& result) : FJob(job), FResult(result) {}

    TCheckReport Run() {
        Containers();
        FPlaced.resize(FResult.blocks.size());
        FRules.resize(FResult.blocks.size());
        FReport.support.assign(FResult.blocks.size(), -1.0);
        for (size_t i = 0; i < FResult.blocks.size(); ++i) Block(static_cast<int32_t>(i));
        for (size_t c = 0; c < FSpaces.size(); ++c)
            if (FSpaces[c].known) Geometry(static_cast<int32_t>(c));
        Quantities();
        Weights();
        return std::move(FReport);
    }

private:
    struct TSpace {
        bool known = false;
        TContainerGeometry geometry;
        double minSupport = 0.75;
        double maxOverhang = 9999999;
        TSupportStep step;
        bool upright = false;
        std::vector<int32_t> blocks;  // indexes into the result's blocks
    };

    void Add(TViolationKind kind, std::string text) { FReport.violations.push_back({kind, std::move(text)}); }

    std::string Name(int32_t i) const {
        const TCheckBlock& b = FResult.blocks[i];
        return "block " + std::to_string(b.block) + " of container " + std::to_string(b.containerseqno) + " (" +
               b.productid + ")";
    }

    void Containers() {
        std::set<int32_t> seen;
        for (const TCheckLoadedContainer& lc : FResult.containers) {
            TContainerFigures& f = FReport.containers.emplace_back();
            TSpace& s = FSpaces.emplace_back();
            f.seqno = lc.seqno;
            f.containerid = lc.containerid;
            f.frequency = lc.frequency;
            if (!seen.insert(lc.seqno).second)
                Add(TViolationKind::vkReference, "two loaded containers share seqno " + std::to_string(lc.seqno));
            if (lc.frequency < 1)
                Add(TViolationKind::vkReference, "container " + std::to_string(lc.seqno) + " has frequency " +
                                                     std::to_string(lc.frequency));
            const auto c = std::find_if(FJob.containers.begin(), FJob.containers.end(),
                                        [&](const TCheckContainer& x) { return x.containerid == lc.containerid; });
            if (c == FJob.containers.end()) {
                Add(TViolationKind::vkReference, "container " + std::to_string(lc.seqno) + ": the job holds no container " +
                                                     lc.containerid);
                continue;
            }
            double overrideHeight = 0;
            for (const TCheckContainerToLoad& ctl : FJob.containersToLoad)
                if (ctl.containerid == c->containerid && ctl.overrideheight > 1e-4) {
                    overrideHeight = ctl.overrideheight;
                    break;
                }
            s.known = true;
            s.geometry = TContainerGeometry(*c, overrideHeight);
            s.step.height = c->height;
            if (const TCheckSettings* set = SettingsFor(FJob, *c)) {
                s.minSupport = set->minsupportrequired;
                s.maxOverhang = set->absmaxunitoverhang;
                s.step.bottom = set->maxsupportheightdiff;
                s.step.top = std::max(set->maxsupportheightdiffattop, set->maxsupportheightdiff);
                s.upright = set->productsuprightonly;
            }
            f.known = true;
            f.volume = c->depth * c->width * s.geometry.height;
            f.maxweight = c->maxweight;
        }
    }

    int32_t LineOf(const TCheckBlock& b) const {
        for (size_t i = 0; i < FJob.lines.size(); ++i) {
            const TCheckLine& l = FJob.lines[i];
            if (l.productid == b.productid && (b.autoid == 0 || l.autoid == b.autoid)) return static_cast<int32_t>(i);
        }
        return -1;
    }

    void Block(int32_t i) {
        const TCheckBlock& b = FResult.blocks[i];
        TPlaced& pl = FPlaced[i];
        for (size_t c = 0; c < FResult.containers.size(); ++c)
            if (FResult.containers[c].seqno == b.containerseqno) {
                pl.container = static_cast<int32_t>(c);
                break;
            }
        if (pl.container < 0) {
            Add(TViolationKind::vkReference, Name(i) + ": no loaded container has seqno " + std::to_string(b.containerseqno));
        } else {
            TContainerFigures& f = FReport.containers[pl.container];
            ++f.blocks;
            if (FSpaces[pl.container].known) FSpaces[pl.container].blocks.push_back(i);
        }
        const bool countsOk = b.numdeep >= 1 && b.numwide >= 1 && b.numhigh >= 1;
        if (!countsOk)
            Add(TViolationKind::vkBlockShape, Name(i) + ": unit counts " + std::to_string(b.numdeep) + " x " +
                                                  std::to_string(b.numwide) + " x " + std::to_string(b.numhigh));

        pl.line = LineOf(b);
        const auto p = std::find_if(FJob.products.begin(), FJob.products.end(),
                                    [&](const TCheckProduct& x) { return x.productid == b.productid; });
        if (pl.line < 0) {
            Add(TViolationKind::vkReference,
                Name(i) + ": the job has no line of product " + b.productid + " with autoid " + std::to_string(b.autoid));
            return;
        }
        if (p == FJob.products.end()) {
            Add(TViolationKind::vkReference, Name(i) + ": the job holds no product " + b.productid);
            return;
        }
        const bool upright = pl.container >= 0 && FSpaces[pl.container].upright;
        TUnitKind k;
        std::string why;
        if (!UnitKindOf(b, *p, FJob.lines[pl.line], upright, k, why)) {
            Add(TViolationKind::vkReference, Name(i) + ": " + why);
            return;
        }
        const int32_t code = b.orientationindex >= 1 && b.orientationindex <= 6 ? b.orientationindex : 1;
        const TUnitRules& ur = k.rules[code];
        TStackRule& rule = FRules[i];
        rule = {true,          static_cast<int32_t>(p - FJob.products.begin()),
                b.configindex >= 0 ? b.configindex : -1,
                ur.bottomOnly, ur.topOnly, ur.maxStack, ur.maxSupported, k.weight};
        // A unit that may carry (nearly) nothing is top-only, and with a weight of its own it takes
        // no unit of its kind on it either.
        if (rule.maxSupported < 0.001) {
            rule.topOnly = true;
            rule.maxSupported = kCheckNoWeightLimit;
            if (k.weight > 0) rule.maxStack = std::min<int64_t>(rule.maxStack, 1);
        }
        const int64_t count = countsOk ? int64_t{b.numdeep} * b.numwide * b.numhigh : 0;
        pl.units = count * k.productUnits;
        pl.weight = static_cast<double>(count) * k.weight;
        pl.volume = static_cast<double>(count) * k.volume;
        if (pl.container >= 0) {
            TContainerFigures& f = FReport.containers[pl.container];
            f.units += pl.units;
            f.loadedVolume += pl.volume;
            f.weight += pl.weight;
        }
        const double tol = pl.container >= 0 && FSpaces[pl.container].known ? FSpaces[pl.container].geometry.tol : 1e-6;
        Orientation(i, k, tol);
        if (countsOk) Shape(i, k, tol);
    }

    void Orientation(int32_t i, const TUnitKind& k, double tol) {
        const TCheckBlock& b = FResult.blocks[i];
        const int32_t code = b.orientationindex;
        if (code < 1 || code > 6 || !(k.allowed & (1u << (code - 1)))) {
            Add(TViolationKind::vkOrientation, Name(i) + ": orientation " + std::to_string(code) +
                                                   " is not allowed (allowed: " + AllowedText(k.allowed) + ")");
            return;
        }
        const TSize unit = {b.unitlength, b.unitwidth, b.unitheight};
        bool fits = true;
        for (int a = 0; a < 3; ++a) {
            if (a == 2 && k.nests) continue;
            fits = fits && unit[a] >= k.size[code][a] - tol && unit[a] <= k.size[code][a] + k.pad[code][a] + tol;
        }
        if (!fits)
            Add(TViolationKind::vkOrientation,
                Name(i) + ": units of " + CheckNum(unit[0]) + " x " + CheckNum(unit[1]) + " x " + CheckNum(unit[2]) +
                    " are not the product in orientation " + std::to_string(code) + " (" + CheckNum(k.size[code][0]) +
                    " x " + CheckNum(k.size[code][1]) + " x " + CheckNum(k.size[code][2]) + ")");
    }

    void Shape(int32_t i, const TUnitKind& k, double tol) {
        const TCheckBlock& b = FResult.blocks[i];
        const double length = b.numdeep * b.unitlength + (b.numdeep - 1) * b.lengthspread;
        const double width = b.numwide * b.unitwidth + (b.numwide - 1) * b.widthspread;
        const double height = b.numhigh * b.unitheight;
        const bool heightOk = k.nests || std::fabs(height - b.height) <= tol;
        if (std::fabs(length - b.length) > tol || std::fabs(width - b.width) > tol || !heightOk ||
            b.lengthspread < -tol || b.widthspread < -tol)
            Add(TViolationKind::vkBlockShape, Name(i) + ": size " + CheckNum(b.length) + " x " + CheckNum(b.width) + " x " +
                                                  CheckNum(b.height) + " but its units and spreads make " + CheckNum(length) +
                                                  " x " + CheckNum(width) + " x " + CheckNum(height));
    }

    void Geometry(int32_t c) {
        const TSpace& s = FSpaces[c];
        const TContainerGeometry& g = s.geometry;
        std::vector<TPiece> pieces;
        for (int32_t i : s.blocks) {
            const TCheckBlock& b = FResult.blocks[i];
            const TBox box = {b.depthcoord, b.widthcoord, b.heightcoord, b.depthcoord + b.length,
                              b.widthcoord + b.width, b.heightcoord + b.height};
            if (const std::string where = g.Outside(box); !where.empty())
                Add(TViolationKind::vkOutside, Name(i) + ": " + where);
            AppendPieces(i, b, g.tol, pieces);
        }
        const TFootprintGrid grid(g.length, g.width, pieces, g.tol / 4);
        for (const TOverlap& o : FindOverlaps(pieces, grid, g.tol))
            Add(TViolationKind::vkOverlap, Name(o.a) + " and " + Name(o.b) + " share " + CheckNum(o.extent[0]) + " x " +
                                               CheckNum(o.extent[1]) + " x " + CheckNum(o.extent[2]));
        const std::vector<double> share = SupportShares(pieces, grid, g, s.step, FResult.blocks.size());
        for (int32_t i : s.blocks) {
            const TCheckBlock& b = FResult.blocks[i];
            const double sh = share[i];
            FReport.support[i] = sh;
            const std::string pc = CheckNum(sh * 100) + " %";
            if (sh < 1 - 1e-9) ++FReport.belowFull;
            if (sh < s.minSupport - 1e-9) ++FReport.belowMinimum;
            if (sh <= 1e-12) {
                ++FReport.unsupported;
                Add(TViolationKind::vkFloating, Name(i) + ": nothing below it at height " + CheckNum(b.heightcoord));
                continue;
            }
            // A share below the minimum alone is no fault: units are placed by their probe points.
            const TProbeRule rule = ProbeRuleFor(s, b);
            const auto miss = UncarriedProbe(b, i, rule, pieces, grid, g, s.step);
            if (miss && !PinwheelTop(i, miss->unitX, miss->unitY, s.blocks, g.tol))
                Add(TViolationKind::vkSupport,
                    Name(i) + ": " + pc + " of its bottom supported; nothing carries the point (" + CheckNum(miss->x) +
                        ", " + CheckNum(miss->y) + ") of its unit at (" + CheckNum(miss->unitX) + ", " +
                        CheckNum(miss->unitY) + "), support factor " + CheckNum(rule.factor));
        }
        Stacking(s, pieces, grid);
    }

    void Stacking(const TSpace& s, const std::vector<TPiece>& pieces, const TFootprintGrid& grid) {
        for (const TStackFault& f : StackingFaults(FResult.blocks, s.blocks, FRules, pieces, grid, s.geometry, s.step)) {
            std::string text = Name(f.block) + ": ";
            switch (f.kind) {
                case TStackFaultKind::sfBottomOnly: text += "bottom-only, but it stands on " + Name(f.other); break;
                case TStackFaultKind::sfTopOnly: text += "top-only, but " + Name(f.other) + " stands on it"; break;
                case TStackFaultKind::sfMaxStack:
                    text += CheckNum(f.value) + " units of its kind stand one upon another from it, maximum stack " +
                            CheckNum(f.limit);
                    break;
                case TStackFaultKind::sfWeight:
                    text += "a unit carries " + CheckNum(f.value) + " from above, maximum supported weight " +
                            CheckNum(f.limit);
                    break;
            }
            Add(TViolationKind::vkStacking, std::move(text));
        }
    }

    // A pinwheel turned upright: two units of one product stand side by side, one upright (a), one
    // lying turned (b), and the other two turned against them on top, so that the upper lying unit
    // spans the hole the four leave in the middle. The planner places the four as one and only
    // probes the bottom two; the upper lying unit is carried by the pattern. Looks for that pattern
    // around the unit of block u at (ux, uy), across the width or along the length, either way
    // round. Any of the four may be one unit of a row of its kind (a block several units long
    // along the axis), as the plan's blocks are merged after the pattern was placed.
    bool PinwheelTop(int32_t u, double ux, double uy, const std::vector<int32_t>& blocks, double tol) const {
        const TCheckBlock& U = FResult.blocks[u];
        const auto near = [tol](double a, double b) { return std::fabs(a - b) <= tol; };
        for (int k = 0; k < 2; ++k) {  // the axis the pinwheel turns in: 0 along the length, 1 across
            const auto lo = [k](const TCheckBlock& b) { return k == 0 ? b.depthcoord : b.widthcoord; };
            const auto unit = [k](const TCheckBlock& b) { return k == 0 ? b.unitlength : b.unitwidth; };
            const auto pitch = [k](const TCheckBlock& b) {
                return k == 0 ? b.unitlength + b.lengthspread : b.unitwidth + b.widthspread;
            };
            const auto count = [k](const TCheckBlock& b) { return k == 0 ? b.numdeep : b.numwide; };
            const auto loJ = [k](const TCheckBlock& b) { return k == 0 ? b.widthcoord : b.depthcoord; };
            const auto extJ = [k](const TCheckBlock& b) { return k == 0 ? b.width : b.length; };
            // A unit e long along the axis and h high, starting (or with atEnd ending) at `at`: one
            // unit high, the same product and the same stretch across the axis as U.
            const auto find = [&](double at, bool atEnd, double bottom, double e, double h) -> bool {
                for (int32_t j : blocks) {
                    const TCheckBlock& b = FResult.blocks[j];
                    if (j == u || b.productid != U.productid || count(b) < 1 || b.numhigh != 1) continue;
                    if (!near(loJ(b), loJ(U)) || !near(extJ(b), extJ(U)) || !near(b.heightcoord, bottom)) continue;
                    if (!near(unit(b), e) || !near(b.height, h)) continue;
                    const double start = atEnd ? at - e : at;
                    const double step = pitch(b);
                    const double n = step > tol ? std::floor((start - lo(b)) / step + 0.5) : 0;
                    if (n >= 0 && n <= count(b) - 1 && near(lo(b) + n * step, start)) return true;
                }
                return false;
            };
            if (U.numhigh != 1 || (k == 0 ? U.numwide : U.numdeep) != 1) continue;
            const double aH = unit(U), aW = U.height;  // U's unit is the lying one: a's height along the axis
            if (!(aH > aW + tol)) continue;            // no hole to span
            const double uLo = k == 0 ? ux : uy;
            for (const bool mirrored : {false, true}) {
                const double z0 = U.heightcoord - aH;
                // a below U at U's near end, b beside it, a beside U on top of b.
                const double uNear = mirrored ? uLo + aH : uLo;
                const double aFar = mirrored ? uNear - aW : uNear + aW;
                if (find(uNear, mirrored, z0, aW, aH) && find(aFar, mirrored, z0, aH, aW) &&
                    find(mirrored ? uLo : uLo + aH, mirrored, z0 + aW, aW, aH))
                    return true;
            }
        }
        return false;
    }

    // The unit's support factor: the container's minimum or the product's own, whichever is larger,
    // never quite all of it.
    TProbeRule ProbeRuleFor(const TSpace& s, const TCheckBlock& b) const {
        double own = 0;
        for (const TCheckProduct& p : FJob.products)
            if (p.productid == b.productid) {
                own = p.minimumsupportfactor;
                break;
            }
        TProbeRule rule;
        rule.factor = std::min(std::max({s.minSupport, own, 0.01}), 0.99);
        rule.maxOverhang = s.maxOverhang;
        rule.twoProbes = s.minSupport > 0.5;
        return rule;
    }

    // Spread units leave gaps a block above may not rest on: such a block is one column per unit
    // footprint; any other block is one box.
    void AppendPieces(int32_t i, const TCheckBlock& b, double tol, std::vector<TPiece>& pieces) const {
        const bool spread = std::fabs(b.lengthspread) > tol || std::fabs(b.widthspread) > tol;
        const int64_t columns = int64_t{b.numdeep} * b.numwide;
        if (!spread || b.numdeep < 1 || b.numwide < 1 || columns > 100000) {
            pieces.push_back({i, {b.depthcoord, b.widthcoord, b.heightcoord, b.depthcoord + b.length,
                                  b.widthcoord + b.width, b.heightcoord + b.height}});
            return;
        }
        for (int32_t d = 0; d < b.numdeep; ++d)
            for (int32_t w = 0; w < b.numwide; ++w) {
                const double x = b.depthcoord + d * (b.unitlength + b.lengthspread);
                const double y = b.widthcoord + w * (b.unitwidth + b.widthspread);
                pieces.push_back({i, {x, y, b.heightcoord, x + b.unitlength, y + b.unitwidth, b.heightcoord + b.height}});
            }
    }

    void Quantities() {
        const size_t n = FJob.lines.size();
        std::vector<int64_t> counted(n, 0), unloaded(n, 0);
        std::vector<double> stated(n, 0);  // the blocks' own quantities, as the writer rounds them
        for (size_t i = 0; i < FPlaced.size(); ++i) {
            const TPlaced& pl = FPlaced[i];
            if (pl.line < 0) continue;
            const int64_t freq = pl.container >= 0 ? std::max(FResult.containers[pl.container].frequency, 0) : 1;
            counted[pl.line] += pl.units * freq;
            stated[pl.line] += std::nearbyint(FResult.blocks[i].quantity + 0.4999) * double(freq);
        }
        for (const TCheckUnloaded& u : FResult.unloaded) {
            size_t l = 0;
            while (l < n && !(FJob.lines[l].productid == u.productid && FJob.lines[l].autoid == u.autoid)) ++l;
            if (l == n) {
                Add(TViolationKind::vkReference, "unloaded product " + u.productid + " autoid " +
                                                     std::to_string(u.autoid) + ": the job has no such line");
                continue;
            }
            unloaded[l] += u.quantity;
        }
        for (size_t l = 0; l < n; ++l) {
            const TCheckLine& line = FJob.lines[l];
            const int64_t ordered = std::max<int64_t>(line.quantity, 0);
            const int64_t most = std::max(ordered, line.maxquantity);
            const bool tooMany = counted[l] > most;
            // Beyond the quantity, up to the maximum quantity, nothing is left unloaded.
            const bool balanced = counted[l] + unloaded[l] == ordered ||
                                  (counted[l] >= ordered && unloaded[l] == 0 && !tooMany);
            if (!tooMany && balanced) continue;
            std::string text = "line " + std::to_string(line.autoid) + " (" + line.productid + "): ordered " +
                               std::to_string(ordered) + ", " + std::to_string(counted[l]) + " in the blocks, " +
                               std::to_string(unloaded[l]) + " reported unloaded";
            if (tooMany) text += ", more loaded than ordered";
            if (stated[l] != double(counted[l])) text += "; the blocks' own quantities give " + CheckNum(stated[l]);
            Add(TViolationKind::vkQuantity, std::move(text));
        }
    }

    void Weights() {
        for (const TContainerFigures& f : FReport.containers)
            if (f.known && f.weight > f.maxweight * (1 + 1e-9))
                Add(TViolationKind::vkWeight, "container " + std::to_string(f.seqno) + " (" + f.containerid +
                                                  ") carries " + CheckNum(f.weight) + ", payload " + CheckNum(f.maxweight));
    }

    const TCheckJob& FJob;
    const TCheckResult& FResult;
    TCheckReport FReport;
    std::vector<TSpace> FSpaces;   // per loaded container
    std::vector<TPlaced> FPlaced;  // per block
    std::vector<TStackRule> FRules;  // per block
};

}  // namespace

const char* ViolationKindName(TViolationKind kind) noexcept {
    switch (kind) {
        case TViolationKind::vkReference: return "reference";
        case TViolationKind::vkBlockShape: return "block";
        case TViolationKind::vkOutside: return "outside";
        case TViolationKind::vkOverlap: return "overlap";
        case TViolationKind::vkFloating: return "floating";
        case TViolationKind::vkSupport: return "support";
        case TViolationKind::vkQuantity: return "quantity";
        case TViolationKind::vkOrientation: return "orientation";
        case TViolationKind::vkWeight: return "weight";
        case TViolationKind::vkStacking: return "stacking";
    }
    return "?";
}

double TContainerFigures::VolumeUtilisation() const noexcept {
    return volume > 0 ? loadedVolume / volume * 100 : 0;
}

int32_t TCheckReport::Count(TViolationKind kind) const noexcept {
    return static_cast<int32_t>(
        std::count_if(violations.begin(), violations.end(), [&](const TViolation& v) { return v.kind == kind; }));
}

double TCheckReport::OverallUtilisation() const noexcept {
    double loaded = 0, volume = 0;
    for (const TContainerFigures& f : containers) {
        loaded += f.loadedVolume * f.frequency;
        volume += f.volume * f.frequency;
    }
    return volume > 0 ? loaded / volume * 100 : 0;
}

TCheckReport CheckPlan(const TCheckJob& job, const TCheckResult& result) { return TPlanCheck(job, result).Run(); }

void WriteCheckReport(std::ostream& out, const TCheckResult& result, const TCheckReport& report, bool perBlock) {
    for (const TViolation& v : report.violations) out << ViolationKindName(v.kind) << ": " << v.text << '\n';
    if (perBlock)
        for (size_t i = 0; i < report.support.size(); ++i)
            if (report.support[i] >= 0 && report.support[i] < 1 - 1e-9) {
                const TCheckBlock& b = result.blocks[i];
                out << "supported " << CheckNum(report.support[i] * 100) << " %: block " << b.block << " of container "
                    << b.containerseqno << " (" << b.productid << ")\n";
            }
    int64_t units = 0;
    int32_t blocks = 0;
    for (const TContainerFigures& f : report.containers) {
        out << "container seqno=" << f.seqno << " id=" << f.containerid << " frequency=" << f.frequency
            << " blocks=" << f.blocks << " units=" << f.units << " utilisation=" << CheckNum(f.VolumeUtilisation())
            << " weight=" << CheckNum(f.weight) << " payload=" << CheckNum(f.maxweight) << '\n';
        units += f.units * f.frequency;
        blocks += f.blocks;
    }
    out << "summary containers=" << report.containers.size() << " blocks=" << blocks << " units=" << units
        << " utilisation=" << CheckNum(report.OverallUtilisation()) << " support_below_100=" << report.belowFull
        << " support_below_minimum=" << report.belowMinimum << " unsupported=" << report.unsupported
        << " violations=" << report.violations.size() << '\n';
}

}  // namespace trv
