#include "quality/plan_checker.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <map>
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

// A line's own maximum stack holds besides the product's, in every orientation.
void HoldLineMaxStack(TUnitKind& k, const TCheckLine& line) {
    if (line.maxstack <= 0) return;
    for (TUnitRules& r : k.rules) r.maxStack = std::min<int64_t>(r.maxStack, line.maxstack);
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
        HoldLineMaxStack(k, line);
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
    if (line.orientations != 0) {
        // The line's own orientations replace the product's; its units keep the product's
        // stacking rules. Upright only leaves the two flat ones.
        for (int32_t code = 1; code <= (upright ? 2 : 6); ++code) {
            if (!(line.orientations & (1u << (code - 1)))) continue;
            k.allowed |= uint8_t(1u << (code - 1));
            k.size[code] = Placed(code, dims[0], dims[1], dims[2]);
            k.pad[code] = Placed(code, pads[0], pads[1], pads[2]);
        }
        k.rules.fill(RulesOf(p.bottomonly, p.toponly, p.maxstack, p.maxsupportedweight));
    } else if (!p.useconfigs && !p.orientations.empty()) {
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
    HoldLineMaxStack(k, line);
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

std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Whether `word` stands in `text` on its own: no letter, digit, '-' or '_' right before or after it.
bool HasToken(const std::string& text, const std::string& word) {
    if (word.empty()) return false;
    const auto part = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '-' || ch == '_'; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !part(text[end]))) return true;
    }
    return false;
}

// The numbers written in a text, in order ("600.00/80" gives 600 and 80).
std::vector<double> NumbersIn(const std::string& text) {
    std::vector<double> numbers;
    for (std::size_t at = 0; at < text.size();) {
        const bool starts = std::isdigit(static_cast<unsigned char>(text[at])) != 0 ||
                            (text[at] == '-' && at + 1 < text.size() &&
                             std::isdigit(static_cast<unsigned char>(text[at + 1])) != 0 &&
                             (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))));
        if (!starts) {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.')) ++end;
        numbers.push_back(std::atof(text.substr(at, end - at).c_str()));
        at = end;
    }
    return numbers;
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
    int32_t batch = 0;     // the stop its units belong to; 0: none known
    int32_t rollAxis = -1;  // a roll's axis: 0 along the length, 1 across (lying), 2 upright; -1: no roll
};

// One unit of a roll seen along its axis: a circle (its centre in the two other directions,
// across and in height for a lying roll, along and across for a standing one; its radius) and the
// unit's extent along the axis.
struct TRollUnit {
    double c = 0, z = 0, r = 0, a0 = 0, a1 = 0;
};

// A roll unit as a cylinder in the container's axes (0 length, 1 width, 2 height): its axis, its
// extent along it and its circle's centre in the other two (indexed by axis, the own one unused).
struct TCylinder {
    int32_t axis = 0;
    double lo = 0, hi = 0, r = 0;
    double centre[3] = {0, 0, 0};
};

// A TRollUnit of a roll of the given axis (RollUnits: across and height for a lying roll, length
// and width for a standing one).
TCylinder CylinderOf(const TRollUnit& u, int32_t axis) {
    TCylinder c;
    c.axis = axis;
    c.lo = u.a0;
    c.hi = u.a1;
    c.r = u.r;
    if (axis == 2) {
        c.centre[0] = u.c;
        c.centre[1] = u.z;
    } else {
        c.centre[axis == 0 ? 1 : 0] = u.c;
        c.centre[2] = u.z;
    }
    return c;
}

// Whether two roll units of different axes share volume deeper than t. Cylinder A runs along axis
// k, B along m, n is the third axis. At a height n of the third axis A spans, along m, its centre
// plus and minus sqrt(rA^2 - (n - A_n)^2); it meets B's extent along m when that half chord reaches
// B's extent, which holds for n within sqrt(rA^2 - dA^2) of A_n, dA the distance of A's centre
// from B's extent along m. The same for B along k; the two share volume when both bands of n
// overlap. Each is first shrunk by t (its radius and the ends of its extent), so units that only
// touch, as written plans round them, are apart.
bool RollUnitsMeet(const TRollUnit& ua, int32_t axisA, const TRollUnit& ub, int32_t axisB, double t) {
    const TCylinder a = CylinderOf(ua, axisA), b = CylinderOf(ub, axisB);
    const int32_t k = a.axis, m = b.axis, n = 3 - k - m;
    const double ra = a.r - t, rb = b.r - t;
    const double aLo = a.lo + t, aHi = a.hi - t, bLo = b.lo + t, bHi = b.hi - t;
    if (ra <= 0 || rb <= 0 || aLo >= aHi || bLo >= bHi) return false;
    const auto outside = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
    const double dA = outside(a.centre[m], bLo, bHi), dB = outside(b.centre[k], aLo, aHi);
    if (dA >= ra || dB >= rb) return false;
    const double halfA = std::sqrt(ra * ra - dA * dA), halfB = std::sqrt(rb * rb - dB * dB);
    return std::min(a.centre[n] + halfA, b.centre[n] + halfB) > std::max(a.centre[n] - halfA, b.centre[n] - halfB);
}

// The axis of a roll in orientation code 1..6 as an index into the placed size (0 length, 1 width,
// 2 height): the product's side that differs from the other two (two equal sides are the
// diameter), its height when none does. A roll as long as it is round looks the same on every
// axis: its height is the axis as for any roll whose length and width are the diameter, and the
// answer's orientation alone tells standing from lying, along from across.
int32_t RollAxis(int32_t code, double l, double w, double h, double tol) {
    const int32_t own = std::fabs(l - w) <= tol ? 2 : std::fabs(w - h) <= tol ? 0 : std::fabs(l - h) <= tol ? 1 : 0;
    const TSize mark = Placed(code, own == 0 ? 1 : 0, own == 1 ? 1 : 0, own == 2 ? 1 : 0);
    return mark[0] > 0.5 ? 0 : mark[1] > 0.5 ? 1 : 2;
}

class TPlanCheck {
public:
    TPlanCheck(const TCheckJob& job, const TCheckResult& result) : FJob(job), FResult(result) {}

    TCheckReport Run() {
        Codes();
        Containers();
        FPlaced.resize(FResult.blocks.size());
        FRules.resize(FResult.blocks.size());
        FReport.support.assign(FResult.blocks.size(), -1.0);
        // A later stage's units are the earlier stage's containers: those are weighed first.
        std::vector<int32_t> order(FResult.blocks.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return FResult.blocks[a].stage < FResult.blocks[b].stage; });
        for (int32_t i : order) Block(i);
        for (size_t c = 0; c < FSpaces.size(); ++c)
            if (FSpaces[c].known) Geometry(static_cast<int32_t>(c));
        Quantities();
        PriorStageUnits();
        Weights();
        Axles();
        Balance();
        Stages();
        FixedBoxes();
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
        bool rollsAsBoxes = false;  // the settings load rolls as boxes
        bool sameStackCode = false, sameCombineCode = false;
        bool straightStacks = false;
        std::array<double, 4> cog = {0, 1, 0, 1};  // back, front, left, right margins (fractions)
        const TCheckContainer* container = nullptr;
        TCheckContainer flexibleBounds;  // a flexible container at its largest size
        std::vector<int32_t> blocks;  // indexes into the result's blocks
    };

    void Add(TViolationKind kind, std::string text) { FReport.violations.push_back({kind, std::move(text)}); }

    std::string Name(int32_t i) const {
        const TCheckBlock& b = FResult.blocks[i];
        return "block " + std::to_string(b.block) + " of container " + std::to_string(b.containerseqno) +
               (b.stage != 1 ? " of stage " + std::to_string(b.stage) : std::string()) + " (" + b.productid + ")";
    }

    void Containers() {
        std::set<int64_t> seen;
        for (const TCheckLoadedContainer& lc : FResult.containers) {
            TContainerFigures& f = FReport.containers.emplace_back();
            TSpace& s = FSpaces.emplace_back();
            f.seqno = lc.seqno;
            f.containerid = lc.containerid;
            f.frequency = lc.frequency;
            if (!seen.insert(int64_t{lc.stage} * (int64_t{1} << 32) + lc.seqno).second)
                Add(TViolationKind::vkReference, "two loaded containers share seqno " + std::to_string(lc.seqno) +
                                                     " in stage " + std::to_string(lc.stage));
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
            s.container = &*c;
            if (c->flexible) {
                // Grown within its maxima a flexible container is as large as it may grow.
                s.flexibleBounds = *c;
                const auto grow = [](double max, double own) { return max >= 9999999 - 0.5 ? own : max; };
                s.flexibleBounds.depth = grow(c->maxlength, c->depth);
                s.flexibleBounds.width = grow(c->maxwidth, c->width);
                s.flexibleBounds.height = grow(c->maxheight, c->height);
                s.geometry = TContainerGeometry(s.flexibleBounds, overrideHeight);
            } else {
                s.geometry = TContainerGeometry(*c, overrideHeight);
            }
            s.step.height = c->height;
            if (const TCheckSettings* set = SettingsFor(FJob, *c)) {
                s.minSupport = set->minsupportrequired;
                s.maxOverhang = set->absmaxunitoverhang;
                s.step.bottom = set->maxsupportheightdiff;
                s.step.top = std::max(set->maxsupportheightdiffattop, set->maxsupportheightdiff);
                s.upright = set->productsuprightonly;
                s.rollsAsBoxes = set->rollloadingrule == 3;
                s.sameStackCode = set->stacksamecodeonly;
                s.straightStacks = set->straightstackonly;
                s.sameCombineCode = set->combinesamecodeonly;
                s.cog = {set->cogback, set->cogfront, set->cogleft, set->cogright};
            }
            f.known = true;
            f.volume = s.geometry.length * s.geometry.width * s.geometry.height;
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
            if (FResult.containers[c].seqno == b.containerseqno && FResult.containers[c].stage == b.stage) {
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
        if (pl.line < 0 && p == FJob.products.end() && PriorStageUnit(i, countsOk)) return;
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
        // A unit of a configuration has that configuration's code, else its product's; units of a
        // product that loads in configurations, loaded one by one, have none.
        const auto config = std::find_if(p->configs.begin(), p->configs.end(),
                                         [&](const TCheckConfig& c) { return c.configindex == b.configindex; });
        const bool inConfig = b.configindex >= 0 && config != p->configs.end();
        rule.codeKnown = true;
        rule.stackCode = StackNumber(inConfig && !config->stackcode.empty() ? config->stackcode
                                     : !inConfig && p->useconfigs && !p->configs.empty() ? std::string()
                                                                                          : p->stackcode);
        // A unit that may carry (nearly) nothing is top-only, and with a weight of its own it takes
        // no unit of its kind on it either.
        if (rule.maxSupported < 0.001) {
            rule.topOnly = true;
            rule.maxSupported = kCheckNoWeightLimit;
            if (k.weight > 0) rule.maxStack = std::min<int64_t>(rule.maxStack, 1);
        }
        pl.batch = FJob.lines[pl.line].batch;
        if (p->roll && b.configindex < 0 && !(pl.container >= 0 && FSpaces[pl.container].rollsAsBoxes)) {
            const int32_t axis = RollAxis(code, p->length, p->width, p->height, 1e-6 * std::max({p->length, p->width, p->height}));
            pl.rollAxis = axis;
        }
        const int64_t count = countsOk ? int64_t{b.numdeep} * b.numwide * b.numhigh : 0;
        pl.units = count * k.productUnits;
        pl.weight = static_cast<double>(count) * k.weight;
        pl.volume = static_cast<double>(count) * k.volume;
        Book(i);
        const double tol = pl.container >= 0 && FSpaces[pl.container].known ? FSpaces[pl.container].geometry.tol : 1e-6;
        Orientation(i, k, tol);
        if (countsOk) Shape(i, k, tol);
    }

    // Counts the block into its container's figures and judges its own weight.
    void Book(int32_t i) {
        const TPlaced& pl = FPlaced[i];
        if (pl.container >= 0) {
            TContainerFigures& f = FReport.containers[pl.container];
            f.units += pl.units;
            f.loadedVolume += pl.volume;
            f.weight += pl.weight;
        }
        const double stated = FResult.blocks[i].weight;
        if (stated >= 0 && std::fabs(stated - pl.weight) > std::max(0.006, 1e-6 * pl.weight))
            Add(TViolationKind::vkStage, Name(i) + ": weight " + CheckNum(stated) + " but its units weigh " +
                                             CheckNum(pl.weight));
    }

    // A unit of a later stage that is a container of the stage before: its product is named
    // "<load>-stage<k>-<n>", the n-th container of stage k - 1 in the answer's order. Its size is the
    // block's own; its weight that container's goods and tare. False when the block is no such unit.
    bool PriorStageUnit(int32_t i, bool countsOk) {
        const TCheckBlock& b = FResult.blocks[i];
        const std::string tag = "-stage" + std::to_string(b.stage) + "-";
        const size_t at = b.productid.rfind(tag);
        if (b.stage < 2 || at == std::string::npos) return false;
        const std::string digits = b.productid.substr(at + tag.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int32_t n = std::stoi(digits);
        int32_t seen = 0, from = -1;
        for (size_t c = 0; c < FResult.containers.size() && from < 0; ++c)
            if (FResult.containers[c].stage == b.stage - 1 && ++seen == n) from = static_cast<int32_t>(c);
        if (from < 0) return false;
        TPlaced& pl = FPlaced[i];
        const int64_t count = countsOk ? int64_t{b.numdeep} * b.numwide * b.numhigh : 0;
        const TContainerFigures& source = FReport.containers[from];
        const double tare = FSpaces[from].container ? FSpaces[from].container->tareweight : 0;
        pl.units = count;
        // It takes the stop of the latest goods it carries.
        for (size_t j = 0; j < FPlaced.size(); ++j)
            if (FPlaced[j].container == from) pl.batch = std::max(pl.batch, FPlaced[j].batch);
        pl.weight = static_cast<double>(count) * (source.weight + tare);
        // It stands in the next stage with the stack code its container gives its loads there.
        FRules[i].codeKnown = true;
        FRules[i].stackCode = FSpaces[from].container ? StackNumber(FSpaces[from].container->nextstagestackcode) : -1;
        pl.volume = static_cast<double>(count) * b.unitlength * b.unitwidth * b.unitheight;
        FPriorUnits[from] += count * (pl.container >= 0 ? std::max(FResult.containers[pl.container].frequency, 0) : 1);
        Book(i);
        return true;
    }

    // Every container of a stage that a later stage carries is carried once, or reported unloaded.
    void PriorStageUnits() {
        if (FPriorUnits.empty()) return;
        int32_t latest = 1;
        for (const auto& [c, n] : FPriorUnits) latest = std::max(latest, FResult.containers[c].stage + 1);
        for (size_t c = 0; c < FResult.containers.size(); ++c) {
            const TCheckLoadedContainer& lc = FResult.containers[c];
            if (lc.stage >= latest) continue;
            const auto it = FPriorUnits.find(static_cast<int32_t>(c));
            const int64_t carried = it == FPriorUnits.end() ? 0 : it->second;
            if (carried > lc.frequency || (carried < lc.frequency && !FindUnloadedPriorUnit(lc)))
                Add(TViolationKind::vkQuantity, "container " + std::to_string(lc.seqno) + " of stage " +
                                                    std::to_string(lc.stage) + ": carried " + std::to_string(carried) +
                                                    " times by the next stage, loaded " + std::to_string(lc.frequency));
        }
    }

    bool FindUnloadedPriorUnit(const TCheckLoadedContainer& lc) const {
        for (const TCheckUnloaded& u : FResult.unloaded)
            if (PriorStageName(u.productid, lc.stage + 1)) return true;
        return false;
    }

    // "<load>-stage<k>-<n>" with k the given stage (any from 2 when 0) and that no product of the job.
    bool PriorStageName(const std::string& id, int32_t stage) const {
        const size_t at = id.rfind("-stage");
        if (at == std::string::npos) return false;
        const size_t dash = id.find('-', at + 6);
        if (dash == std::string::npos || dash == at + 6 || dash + 1 == id.size()) return false;
        const std::string k = id.substr(at + 6, dash - at - 6), n = id.substr(dash + 1);
        if (k.find_first_not_of("0123456789") != std::string::npos || n.find_first_not_of("0123456789") != std::string::npos)
            return false;
        if (stage > 0 && k != std::to_string(stage)) return false;
        return std::none_of(FJob.products.begin(), FJob.products.end(),
                            [&](const TCheckProduct& p) { return p.productid == id; });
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
        // Each written unit size, spread and block size may be off by the answer's rounding.
        const double r = FResult.writtenRounding;
        const auto within = [&](double made, double written, int32_t n) {
            return std::fabs(made - written) <= tol + 2.0 * std::max(n, 1) * r;
        };
        const bool heightOk = k.nests || within(height, b.height, b.numhigh);
        if (!within(length, b.length, b.numdeep) || !within(width, b.width, b.numwide) || !heightOk ||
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
            // Spread units stand apart: a post or a pillar may stand in their gap.
            const size_t first = pieces.size();
            AppendPieces(i, b, g.tol, pieces);
            for (size_t k = first; k < pieces.size(); ++k)
                if (const std::string where = g.Outside(pieces[k].box); !where.empty()) {
                    Add(TViolationKind::vkOutside, Name(i) + ": " + where);
                    break;
                }
        }
        const TFootprintGrid grid(g.length, g.width, pieces, g.tol / 4);
        for (const TOverlap& o : FindOverlaps(pieces, grid, g.tol))
            if (!RollsApart(o.a, o.b, g.tol)) Add(TViolationKind::vkOverlap, Name(o.a) + " and " + Name(o.b) + " share " + CheckNum(o.extent[0]) + " x " +
                                               CheckNum(o.extent[1]) + " x " + CheckNum(o.extent[2]));
        const std::vector<double> share = SupportShares(pieces, grid, g, s.step, FResult.blocks.size());
        const TStackCodeRules codes = CodeRulesOf(s);
        for (int32_t i : s.blocks) {
            const TCheckBlock& b = FResult.blocks[i];
            double sh = share[i];
            TProbeRule rule = ProbeRuleFor(s, b);
            // A standing roll's round base needs nine tenths of a box's share (its circle fills
            // less of the square it is probed in).
            if (FPlaced[i].rollAxis == 2) rule.factor *= 0.9;
            const auto pinwheelTop = [&](double ux, double uy) { return PinwheelTop(i, ux, uy, s.blocks, g.tol); };
            const auto miss = UncarriedProbe(b, i, rule, pieces, grid, g, s.step, pinwheelTop);
            // A lying roll in the grooves of the rolls below is carried by them, not by a top.
            const bool inGroove = Lying(FPlaced[i].rollAxis) && (sh <= 1e-12 || miss) && NestedRollCarried(i, s, nullptr);
            if (inGroove) sh = 1;
            // It stands on the rolls of its groove as on a top: their stack codes must let it.
            if (inGroove && !NestedRollCarried(i, s, &codes))
                Add(TViolationKind::vkStacking,
                    Name(i) + ": lies in the groove of rolls whose stack code it may not stand on" +
                        (codes.sameCodeOnly ? ", but the container stacks only the same code" : ", which the stack matrix does not allow"));
            FReport.support[i] = sh;
            const std::string pc = CheckNum(sh * 100) + " %";
            if (sh < 1 - 1e-9) ++FReport.belowFull;
            // The upper lying units of a pinwheel stand on the pattern, not on their own share.
            if (sh < s.minSupport - 1e-9 && !EveryBottomUnit(b, pinwheelTop)) ++FReport.belowMinimum;
            if (sh <= 1e-12) {
                ++FReport.unsupported;
                Add(TViolationKind::vkFloating, Name(i) + ": nothing below it at height " + CheckNum(b.heightcoord));
                continue;
            }
            // A share below the minimum alone is no fault: units are placed by their probe points.
            if (miss && !inGroove)
                Add(TViolationKind::vkSupport,
                    Name(i) + ": " + pc + " of its bottom supported; nothing carries the point (" + CheckNum(miss->x) +
                        ", " + CheckNum(miss->y) + ") of its unit at (" + CheckNum(miss->unitX) + ", " +
                        CheckNum(miss->unitY) + "), support factor " + CheckNum(rule.factor));
        }
        Stacking(s, pieces, grid);
        Combinations(s);
        Zones(s);
        StopOrder(s);
        if (s.container->flexible) FlexibleVolume(c);
    }

    // A flexible container's volume is the size its goods were given: their extents, at least its
    // minima.
    void FlexibleVolume(int32_t c) {
        const TSpace& s = FSpaces[c];
        double l = 0, w = 0, h = 0;
        for (int32_t i : s.blocks) {
            const TCheckBlock& b = FResult.blocks[i];
            l = std::max(l, b.depthcoord + b.length);
            w = std::max(w, b.widthcoord + b.width);
            h = std::max(h, b.heightcoord + b.height);
        }
        FReport.containers[c].volume = std::max(l, s.container->minlength) * std::max(w, s.container->minwidth) *
                                       std::max(h, s.container->minheight);
    }

    static bool Lying(int32_t rollAxis) { return rollAxis == 0 || rollAxis == 1; }

    // The units of a roll block as circles across its axis (only its lowest level with bottomOnly,
    // for a lying roll); false for a block of too many units to list.
    bool RollUnits(int32_t i, bool bottomOnly, std::vector<TRollUnit>& out) const {
        const TCheckBlock& b = FResult.blocks[i];
        out.clear();
        if (FPlaced[i].rollAxis == 2) {
            // On end: a circle in plan for each unit, its levels one above the other.
            if (int64_t{b.numdeep} * b.numwide * b.numhigh > 4096 || b.numdeep < 1 || b.numwide < 1 || b.numhigh < 1)
                return false;
            const double r = std::min(b.unitlength, b.unitwidth) / 2;
            for (int32_t l = 0; l < b.numdeep; ++l)
                for (int32_t w = 0; w < b.numwide; ++w)
                    for (int32_t k = 0; k < b.numhigh; ++k)
                        out.push_back({b.depthcoord + l * (b.unitlength + b.lengthspread) + b.unitlength / 2,
                                       b.widthcoord + w * (b.unitwidth + b.widthspread) + b.unitwidth / 2, r,
                                       b.heightcoord + k * b.unitheight, b.heightcoord + (k + 1) * b.unitheight});
            return true;
        }
        const bool alongX = FPlaced[i].rollAxis == 0;
        const int32_t nAxis = alongX ? b.numdeep : b.numwide, nAcross = alongX ? b.numwide : b.numdeep;
        const int32_t nHigh = bottomOnly ? 1 : b.numhigh;
        if (int64_t{nAxis} * nAcross * nHigh > 4096 || nAxis < 1 || nAcross < 1 || nHigh < 1) return false;
        const double axisStep = alongX ? b.unitlength + b.lengthspread : b.unitwidth + b.widthspread;
        const double axisLen = alongX ? b.unitlength : b.unitwidth;
        const double acrossStep = alongX ? b.unitwidth + b.widthspread : b.unitlength + b.lengthspread;
        const double acrossLen = alongX ? b.unitwidth : b.unitlength;
        const double axis0 = alongX ? b.depthcoord : b.widthcoord, across0 = alongX ? b.widthcoord : b.depthcoord;
        const double r = std::min(acrossLen, b.unitheight) / 2;
        for (int32_t a = 0; a < nAxis; ++a)
            for (int32_t c = 0; c < nAcross; ++c)
                for (int32_t k = 0; k < nHigh; ++k)
                    out.push_back({across0 + c * acrossStep + acrossLen / 2, b.heightcoord + k * b.unitheight + b.unitheight / 2,
                                   r, axis0 + a * axisStep, axis0 + a * axisStep + axisLen});
        return true;
    }

    // Rolls written with two decimals touch within that much.
    static double RollTol(double tol) { return std::max(tol, 0.01); }

    // Two blocks of rolls whose boxes overlap share no volume when no two of their units do: along
    // one axis (lying or on end) when no two of their circles overlap, of different axes as
    // RollUnitsMeet judges the two cylinders.
    bool RollsApart(int32_t a, int32_t b, double tol) const {
        const int32_t axisA = FPlaced[a].rollAxis, axisB = FPlaced[b].rollAxis;
        if (axisA < 0 && axisB < 0) return false;
        if (axisA < 0 || axisB < 0) return axisA < 0 ? RollClearsBox(b, a, tol) : RollClearsBox(a, b, tol);
        std::vector<TRollUnit> ua, ub;
        if (!RollUnits(a, false, ua) || !RollUnits(b, false, ub)) return false;
        const double t = RollTol(tol);
        for (const TRollUnit& x : ua)
            for (const TRollUnit& y : ub) {
                if (axisA != axisB) {
                    if (RollUnitsMeet(x, axisA, y, axisB, t)) return false;
                } else if (std::min(x.a1, y.a1) - std::max(x.a0, y.a0) > tol &&
                           std::hypot(x.c - y.c, x.z - y.z) < x.r + y.r - t) {
                    return false;
                }
            }
        return true;
    }

    // A roll block and a box block whose boxes overlap share no volume when no unit's cylinder
    // reaches into a solid piece of the box block deeper than the rolls' touching allowance: along
    // the roll's axis as boxes overlap, across it as the circle meets the piece's rectangle (a roll
    // under a carton's overhang clears its corner).
    bool RollClearsBox(int32_t roll, int32_t box, double tol) const {
        std::vector<TRollUnit> units;
        if (!RollUnits(roll, false, units)) return false;
        std::vector<TPiece> pieces;
        AppendPieces(box, FResult.blocks[box], tol, pieces);
        const double t = RollTol(tol);
        const int32_t axis = FPlaced[roll].rollAxis;
        const auto outside = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
        for (const TRollUnit& u : units) {
            const TCylinder c = CylinderOf(u, axis);
            for (const TPiece& p : pieces) {
                const double lo[3] = {p.box.x0, p.box.y0, p.box.z0}, hi[3] = {p.box.x1, p.box.y1, p.box.z1};
                if (std::min(c.hi, hi[axis]) - std::max(c.lo, lo[axis]) <= tol) continue;
                double d = 0;  // from the circle's centre to the piece's rectangle across the axis
                for (int32_t k = 0; k < 3; ++k)
                    if (k != axis) d = std::hypot(d, outside(c.centre[k], lo[k], hi[k]));
                if (d < c.r - t) return false;
            }
        }
        return true;
    }

    // Every bottom unit of a lying-roll block rests on the floor, or in the groove between rolls
    // below along the same axis (touching on each side of its centre; a wall takes a side's place).
    // With codes, only rolls whose stack code the block's may stand on carry it: a roll in a groove
    // stands on the rolls below as on a top.
    bool NestedRollCarried(int32_t i, const TSpace& s, const TStackCodeRules* codes) const {
        std::vector<TRollUnit> own, other;
        if (!RollUnits(i, true, own)) return false;
        const TContainerGeometry& g = s.geometry;
        const double t = RollTol(g.tol);
        const double across = FPlaced[i].rollAxis == 0 ? g.width : g.length;
        for (const TRollUnit& u : own) {
            if (u.z - u.r <= t) continue;
            bool low = u.c - u.r <= t, high = u.c + u.r >= across - t;
            for (int32_t j : s.blocks) {
                if (j == i || FPlaced[j].rollAxis != FPlaced[i].rollAxis || !Lying(FPlaced[j].rollAxis) ||
                    (codes != nullptr && !codes->Allows(FRules[i].stackCode, FRules[j].stackCode)) ||
                    !RollUnits(j, false, other))
                    continue;
                for (const TRollUnit& v : other) {
                    if (v.z >= u.z - t || std::min(u.a1, v.a1) - std::max(u.a0, v.a0) <= g.tol) continue;
                    if (std::fabs(std::hypot(u.c - v.c, u.z - v.z) - (u.r + v.r)) > t) continue;
                    low = low || v.c <= u.c + t;
                    high = high || v.c >= u.c - t;
                }
            }
            if (!low || !high) return false;
        }
        return true;
    }

    // Matching codes as the engines read them: "~" between names, letter case aside.
    static std::vector<std::string> Codes(const std::string& text) {
        std::vector<std::string> codes;
        size_t from = 0;
        while (from <= text.size()) {
            const size_t tilde = std::min(text.find('~', from), text.size());
            std::string code = text.substr(from, tilde - from);
            for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (!code.empty()) codes.push_back(std::move(code));
            from = tilde + 1;
        }
        return codes;
    }

    // Whether the zones (in sequence order) form a chain of flexible zones, whose bounds the planner
    // moves: two or more, every one flexible, each of other dimensions than the one before and
    // continuing it (behind or in front of it, beside it or on it, sharing the other two extents).
    // Any other zone holds its bounds, flexible or not.
    static bool FlexibleChain(const std::vector<const TCheckZone*>& zones, double tol) {
        if (zones.size() < 2) return false;
        const auto eq = [tol](double a, double b) { return std::fabs(a - b) <= tol; };
        const auto between = [tol](double v, double lo, double hi) { return v >= lo - tol && v <= hi + tol; };
        for (std::size_t i = 0; i < zones.size(); ++i) {
            if (!zones[i]->flexible) return false;
            if (i == 0) continue;
            const TCheckSpace& a = zones[i - 1]->space;
            const TCheckSpace& b = zones[i]->space;
            if (eq(a.depth, b.depth) && eq(a.width, b.width) && eq(a.height, b.height)) return false;
            const bool sameL = eq(b.depthcrd, a.depthcrd) && eq(b.depth, a.depth);
            const bool sameW = eq(b.widthcrd, a.widthcrd) && eq(b.width, a.width);
            const bool sameH = eq(b.heightcrd, a.heightcrd) && eq(b.height, a.height);
            const bool follows = (sameL && sameW && between(b.heightcrd, a.heightcrd, a.heightcrd + a.height)) ||
                                 (sameL && sameH && between(b.widthcrd, a.widthcrd, a.widthcrd + a.width)) ||
                                 (sameW && sameH && between(b.depthcrd, a.depthcrd, a.depthcrd + a.depth));
            if (!follows) return false;
        }
        return true;
    }

    // A unit whose product names matching codes stands wholly inside one zone that takes one of
    // them. Only a chain of flexible zones may move its bounds: a unit such a zone takes is not held
    // to them.
    void Zones(const TSpace& s) {
        std::vector<const TCheckZone*> zones;
        for (const TCheckZone& z : FJob.zones)
            if (z.containerid == s.container->containerid) zones.push_back(&z);
        if (zones.empty()) return;
        const double tol = s.geometry.tol;
        std::stable_sort(zones.begin(), zones.end(),
                         [](const TCheckZone* a, const TCheckZone* b) { return a->sequence < b->sequence; });
        const bool chain = FlexibleChain(zones, tol);
        for (int32_t i : s.blocks) {
            const TCheckBlock& b = FResult.blocks[i];
            const auto p = std::find_if(FJob.products.begin(), FJob.products.end(),
                                        [&](const TCheckProduct& x) { return x.productid == b.productid; });
            if (p == FJob.products.end() || p->cntnrmatchingcode.empty()) continue;
            const std::vector<std::string> own = Codes(p->cntnrmatchingcode);
            bool taken = false, inside = false, flexible = false;
            for (const TCheckZone* z : zones) {
                const std::vector<std::string> theirs = Codes(z->pckmatchingcode);
                if (std::none_of(own.begin(), own.end(), [&](const std::string& c) {
                        return std::find(theirs.begin(), theirs.end(), c) != theirs.end();
                    }))
                    continue;
                taken = true;
                flexible = flexible || (chain && z->flexible);
                const TCheckSpace& q = z->space;
                inside = inside || (b.depthcoord >= q.depthcrd - tol && b.depthcoord + b.length <= q.depthcrd + q.depth + tol &&
                                    b.widthcoord >= q.widthcrd - tol && b.widthcoord + b.width <= q.widthcrd + q.width + tol &&
                                    b.heightcoord >= q.heightcrd - tol &&
                                    b.heightcoord + b.height <= q.heightcrd + q.height + tol);
            }
            if (!taken)
                Add(TViolationKind::vkZone, Name(i) + ": no zone of the container takes code " + p->cntnrmatchingcode);
            else if (!inside && !flexible)
                Add(TViolationKind::vkZone, Name(i) + ": at depth " + CheckNum(b.depthcoord) + " to " +
                                                CheckNum(b.depthcoord + b.length) + ", outside every zone that takes code " +
                                                p->cntnrmatchingcode);
        }
    }

    // Stops: units are loaded by batch, the lowest first, and unloaded the other way round. An
    // earlier batch's unit therefore never stands on a later batch's, nor, in a container loaded
    // through a door, nearer the door than a later batch's unit it shares a lane with (overlapping
    // it across the door's way and in height); on a pallet only the first. The door is at the far
    // end of the depth, but a zone the job loads from another corner is loaded and unloaded from
    // the side opposite that corner (two units of such a zone are judged by its side): from corner
    // 2 (loadstart 2 or -2) the left side, from corner 3 the near end, from corner 4 the right side.
    // Through a door the later unit is drawn out toward it, so an earlier unit above it with room
    // between (an overhang resting on its own batch) holds nothing up; on a pallet, lifted off from
    // above, any earlier unit over it does.
    enum class TDoorSide { front, left, back, right };

    static TDoorSide DoorSideOf(int32_t loadstart) {
        switch (loadstart < 0 ? -loadstart : loadstart) {
            case 2: return TDoorSide::left;
            case 3: return TDoorSide::back;
            case 4: return TDoorSide::right;
            default: return TDoorSide::front;
        }
    }

    // The zone of the container a block belongs to: the first by sequence that holds its
    // back-left-bottom corner; null when none does.
    static const TCheckZone* ZoneOf(const std::vector<const TCheckZone*>& zones, const TCheckBlock& b, double tol) {
        const auto in = [tol](double v, double from, double size) { return v >= from - tol && v < from + size - tol; };
        for (const TCheckZone* z : zones) {
            const TCheckSpace& q = z->space;
            if (in(b.depthcoord, q.depthcrd, q.depth) && in(b.widthcoord, q.widthcrd, q.width) &&
                in(b.heightcoord, q.heightcrd, q.height))
                return z;
        }
        return nullptr;
    }

    void StopOrder(const TSpace& s) {
        std::vector<std::pair<int32_t, int32_t>> batched;  // block, batch
        for (int32_t i : s.blocks)
            if (FPlaced[i].batch > 0) batched.emplace_back(i, FPlaced[i].batch);
        if (batched.size() < 2) return;
        const bool pallet = s.container->type == "Pallet";
        const double tol = s.geometry.tol;
        std::vector<const TCheckZone*> zones;
        for (const TCheckZone& z : FJob.zones)
            if (z.containerid == s.container->containerid) zones.push_back(&z);
        std::stable_sort(zones.begin(), zones.end(),
                         [](const TCheckZone* a, const TCheckZone* b) { return a->sequence < b->sequence; });
        std::map<int32_t, const TCheckZone*> zoneOf;
        for (const auto& [i, batch] : batched) zoneOf[i] = ZoneOf(zones, FResult.blocks[i], tol);
        const auto overlap = [tol](double a0, double a1, double b0, double b1) {
            return std::min(a1, b1) - std::max(a0, b0) > tol;
        };
        int32_t reported = 0;
        for (const auto& [a, batchA] : batched)
            for (const auto& [b, batchB] : batched) {
                if (batchA >= batchB || reported >= 20) continue;
                const TCheckBlock& A = FResult.blocks[a];
                const TCheckBlock& B = FResult.blocks[b];
                const bool across = overlap(A.widthcoord, A.widthcoord + A.width, B.widthcoord, B.widthcoord + B.width);
                const bool along = overlap(A.depthcoord, A.depthcoord + A.length, B.depthcoord, B.depthcoord + B.length);
                const double bTop = B.heightcoord + B.height;
                const bool onTop = across && along && A.heightcoord >= bTop - tol && (pallet || A.heightcoord <= bTop + tol);
                const TCheckZone* zone = zoneOf[a];
                const TDoorSide side = zone != nullptr && zone == zoneOf[b] ? DoorSideOf(zone->loadstart) : TDoorSide::front;
                bool ahead = false;
                switch (side) {
                    case TDoorSide::front: ahead = across && A.depthcoord >= B.depthcoord + B.length - tol; break;
                    case TDoorSide::back: ahead = across && A.depthcoord + A.length <= B.depthcoord + tol; break;
                    case TDoorSide::left: ahead = along && A.widthcoord + A.width <= B.widthcoord + tol; break;
                    case TDoorSide::right: ahead = along && A.widthcoord >= B.widthcoord + B.width - tol; break;
                }
                const bool nearerDoor = !pallet && ahead &&
                                        overlap(A.heightcoord, A.heightcoord + A.height, B.heightcoord, B.heightcoord + B.height);
                if (!onTop && !nearerDoor) continue;
                ++reported;
                Add(TViolationKind::vkBatch, Name(a) + " of batch " + std::to_string(batchA) +
                                                 (onTop ? " stands above " : " stands nearer the door than ") + Name(b) +
                                                 " of batch " + std::to_string(batchB));
            }
    }

    // The axles as the engines hold them: split at the widest gap between neighbours into a near
    // and a far group, each one support at the mean place of its axles; the goods' weight is shared
    // by the lever rule about their centre along the length, and within a group alike by its axles,
    // each share at most its axle's limit. Two axles are the plain lever rule; a single axle, or
    // axles all at one place, carry the whole weight among them.
    void Axles() {
        for (size_t c = 0; c < FSpaces.size(); ++c) {
            const TSpace& s = FSpaces[c];
            if (!s.known) continue;
            std::vector<const TCheckAxle*> axles;
            for (const TCheckAxle& a : FJob.axles)
                if (a.containerid == s.container->containerid) axles.push_back(&a);
            std::vector<double> places;
            for (const TCheckAxle* a : axles) places.push_back(a->depthcrd);
            std::sort(places.begin(), places.end());
            double split = 0, gap = 0;
            for (size_t k = 0; k + 1 < places.size(); ++k)
                if (places[k + 1] - places[k] > gap + s.geometry.tol) {
                    gap = places[k + 1] - places[k];
                    split = places[k];
                }
            if (axles.empty()) continue;
            const bool oneGroup = !(gap > s.geometry.tol);
            if (oneGroup) split = places.back();
            double w = 0, moment = 0;
            for (int32_t i : s.blocks) {
                const TCheckBlock& b = FResult.blocks[i];
                w += FPlaced[i].weight;
                moment += FPlaced[i].weight * (b.depthcoord + b.length / 2);
            }
            if (w <= 0) continue;
            const double x = moment / w;
            double sum[2] = {0, 0};
            int count[2] = {0, 0};
            for (const TCheckAxle* a : axles) {
                const int g = a->depthcrd <= split + s.geometry.tol ? 0 : 1;
                sum[g] += a->depthcrd;
                ++count[g];
            }
            double group[2] = {w, 0};
            if (!oneGroup) {
                const double near = sum[0] / count[0], far = sum[1] / count[1];
                group[0] = w * (far - x) / (far - near);
                group[1] = w * (x - near) / (far - near);
            }
            for (const TCheckAxle* a : axles) {
                const int g = a->depthcrd <= split + s.geometry.tol ? 0 : 1;
                const double share = group[g] / count[g];
                const double limit = a->maxweight;
                if (share > limit * (1 + 1e-6) + 1e-6)
                    Add(TViolationKind::vkAxle, "container " + std::to_string(FResult.containers[c].seqno) + " (" +
                                                    FResult.containers[c].containerid + "): the axle at " + CheckNum(a->depthcrd) +
                                                    " carries " + CheckNum(share) + " (" + CheckNum(share / limit * 100) +
                                                    " %), limit " + CheckNum(limit) + "; goods' centre at " + CheckNum(x));
            }
        }
    }

    // The goods' centre of gravity within the settings' margins, along the length from the back
    // wall and across the width from the left, in the container's own frame (the answer's). A
    // flexible container's size is the engine's choice, so its margins are not judged here.
    void Balance() {
        for (size_t c = 0; c < FSpaces.size(); ++c) {
            const TSpace& s = FSpaces[c];
            if (!s.known || s.container->flexible) continue;
            const bool lengthLimited = s.cog[0] > 0 || s.cog[1] < 1;
            const bool widthLimited = s.cog[2] > 0 || s.cog[3] < 1;
            if (!lengthLimited && !widthLimited) continue;
            double w = 0, momentL = 0, momentW = 0;
            for (int32_t i : s.blocks) {
                const TCheckBlock& b = FResult.blocks[i];
                w += FPlaced[i].weight;
                momentL += FPlaced[i].weight * (b.depthcoord + b.length / 2);
                momentW += FPlaced[i].weight * (b.widthcoord + b.width / 2);
            }
            if (w <= 0) continue;
            const auto judge = [&](bool limited, double centre, double low, double high, double size,
                                   const char* axis) {
                if (!limited) return;
                const double tol = 1e-3 + 1e-6 * size;
                if (centre >= low * size - tol && centre <= high * size + tol) return;
                Add(TViolationKind::vkBalance,
                    "container " + std::to_string(FResult.containers[c].seqno) + " (" +
                        FResult.containers[c].containerid + "): the goods' centre " + axis + " lies at " +
                        CheckNum(centre) + " (" + CheckNum(centre / size * 100) + " %), margins " +
                        CheckNum(low * 100) + " to " + CheckNum(high * 100) + " %");
            };
            judge(lengthLimited, momentL / w, s.cog[0], s.cog[1], s.container->depth, "along the length");
            judge(widthLimited, momentW / w, s.cog[2], s.cog[3], s.container->width, "across the width");
        }
    }

    // Whether a warning names stage k: "stage k", or "stages a to b" (also "a-b", "a and b") with k
    // among them.
    bool WarningNamesStage(int32_t k) const {
        for (const std::string& w : FResult.warnings) {
            const std::string low = Lower(w);
            for (std::size_t at = low.find("stage"); at != std::string::npos; at = low.find("stage", at + 1)) {
                const std::vector<double> numbers = NumbersIn(low.substr(at + 5, 24));
                const bool plural = low.compare(at, 6, "stages") == 0;
                if (numbers.empty()) continue;
                if (!plural && std::fabs(numbers[0] - k) < 0.5) return true;
                if (plural && numbers.size() >= 2 && numbers[0] <= k + 0.5 && k - 0.5 <= std::fabs(numbers[1])) return true;
                if (plural && std::fabs(numbers[0] - k) < 0.5) return true;
            }
        }
        return false;
    }

    // Every stage the job asks for is answered or the answer says why not; a stage's loaded units
    // are those of its containers' blocks, and the first stage's total those its lines order.
    void Stages() {
        int32_t answered = 0;
        for (const TCheckStage& st : FResult.stages) answered = std::max(answered, st.stage);
        for (const TCheckLoadedContainer& lc : FResult.containers) answered = std::max(answered, lc.stage);
        // Each stage asked for and not answered must be named by a warning ("stage 3", "stages 2 to
        // 4"): a warning about anything else says nothing of it.
        for (int32_t k = answered + 1; answered > 0 && k <= FJob.numstages; ++k)
            if (!WarningNamesStage(k))
                Add(TViolationKind::vkStage, "the job asks for " + std::to_string(FJob.numstages) + " stages, the answer holds " +
                                                 std::to_string(answered) + " and no warning names stage " + std::to_string(k));
        for (const TCheckStage& st : FResult.stages) {
            int64_t loaded = 0, once = 0;  // frequencies counted, and each container once
            for (size_t i = 0; i < FPlaced.size(); ++i) {
                const TPlaced& pl = FPlaced[i];
                if (pl.container < 0 || FResult.containers[pl.container].stage != st.stage) continue;
                loaded += pl.units * std::max(FResult.containers[pl.container].frequency, 0);
                once += pl.units;
            }
            const std::string name = "stage " + std::to_string(st.stage);
            // Written either way by the documents' generations.
            if (st.loadedunits >= 0 && st.loadedunits != loaded && st.loadedunits != once)
                Add(TViolationKind::vkStage, name + ": loadedunits " + std::to_string(st.loadedunits) + " but its blocks hold " +
                                                 std::to_string(loaded));
            if (st.totalunits >= 0 && st.totalunits < once)
                Add(TViolationKind::vkStage, name + ": totalunits " + std::to_string(st.totalunits) + " below the " +
                                                 std::to_string(loaded) + " units loaded");
            if (st.stage != 1 || st.totalunits < 0) continue;
            int64_t ordered = 0;
            for (const TCheckLine& l : FJob.lines)
                if (l.stage == 1) ordered += std::max<int64_t>(l.quantity, 0);
            if (st.totalunits != ordered && st.totalunits >= once)
                Add(TViolationKind::vkStage, name + ": totalunits " + std::to_string(st.totalunits) + " but its lines order " +
                                                 std::to_string(ordered));
        }
    }

    // Whether a warning of the answer names fixed box fb: it speaks of a fixed box and names fb's
    // product, and, where the job fixes several boxes of that product, fb's place (its three
    // coordinates in a row). A warning about another fixed box excuses nothing of this one.
    bool WarningNamesFixedBox(const TCheckFixedBox& fb) const {
        const bool several = std::count_if(FJob.fixedBoxes.begin(), FJob.fixedBoxes.end(), [&](const TCheckFixedBox& o) {
                                 return o.productid == fb.productid;
                             }) > 1;
        for (const std::string& w : FResult.warnings) {
            if (Lower(w).find("fixed") == std::string::npos || !HasToken(w, fb.productid)) continue;
            if (!several) return true;
            // The place as three numbers in a row: along, across, up.
            const std::vector<double> n = NumbersIn(w);
            for (std::size_t i = 0; i + 2 < n.size(); ++i)
                if (std::fabs(n[i] - fb.lcoord) <= 0.01 && std::fabs(n[i + 1] - fb.wcoord) <= 0.01 &&
                    std::fabs(n[i + 2] - fb.hcoord) <= 0.01)
                    return true;
        }
        return false;
    }

    // Whether a unit of block i stands at fixed box fb's place in its size there.
    bool UnitAtFixedPlace(size_t i, const TCheckFixedBox& fb) const {
        const TCheckBlock& b = FResult.blocks[i];
        const TPlaced& pl = FPlaced[i];
        if (b.productid != fb.productid || pl.container < 0 || FResult.containers[pl.container].stage != 1 ||
            !FSpaces[pl.container].known)
            return false;
        const double tol = FSpaces[pl.container].geometry.tol;
        const auto near = [tol](double p, double q) { return std::fabs(p - q) <= tol; };
        if (!near(b.unitlength, fb.length) || !near(b.unitwidth, fb.width) || !near(b.unitheight, fb.height)) return false;
        const auto hits = [&](double at, double start, double step, int32_t n) {
            for (int32_t k = 0; k < n; ++k)
                if (near(start + k * step, at)) return true;
            return false;
        };
        return hits(fb.lcoord, b.depthcoord, b.unitlength + b.lengthspread, std::min(b.numdeep, 100000)) &&
               hits(fb.wcoord, b.widthcoord, b.unitwidth + b.widthspread, std::min(b.numwide, 100000)) &&
               hits(fb.hcoord, b.heightcoord, b.unitheight, std::min(b.numhigh, 100000));
    }

    // A fixed box stands where the job fixes it, in its size there, or the answer says it does not;
    // a loaded container's numfixed counts the fixed boxes it holds. A box is held in one container:
    // the one it names when a unit stands at its place there, else the first that has one (the answer
    // then says where it is held). A unit of another container at the same place is a free unit.
    void FixedBoxes() {
        std::vector<int32_t> heldIn(FResult.containers.size(), 0);
        for (const TCheckFixedBox& fb : FJob.fixedBoxes) {
            bool held = false;
            int32_t holder = -1;
            for (size_t i = 0; i < FResult.blocks.size(); ++i) {
                if (!UnitAtFixedPlace(i, fb)) continue;
                const int32_t c = FPlaced[i].container;
                const bool named = FResult.containers[c].seqno == fb.containerseqno;
                held = held || named;
                if (holder < 0 || named) holder = c;
            }
            if (holder >= 0) ++heldIn[holder];
            if (!held && !WarningNamesFixedBox(fb))
                Add(TViolationKind::vkFixed, "fixed box of " + fb.productid + " in container " + std::to_string(fb.containerseqno) +
                                                 " at " + CheckNum(fb.lcoord) + ", " + CheckNum(fb.wcoord) + ", " +
                                                 CheckNum(fb.hcoord) + " (" + CheckNum(fb.length) + " x " + CheckNum(fb.width) +
                                                 " x " + CheckNum(fb.height) + "): no unit there, and the answer does not say why");
        }
        for (size_t c = 0; c < FResult.containers.size(); ++c) {
            const TCheckLoadedContainer& lc = FResult.containers[c];
            if (lc.stage == 1 && lc.numfixed >= 0 && lc.numfixed != heldIn[c])
                Add(TViolationKind::vkFixed, "container " + std::to_string(lc.seqno) + ": numfixed " +
                                                 std::to_string(lc.numfixed) + " but it holds " + std::to_string(heldIn[c]) +
                                                 " fixed boxes");
        }
    }

    // The numbers of the job's codes: a code given twice keeps the later number, as the store keeps
    // the later record; rules name codes, the planner compares numbers.
    void Codes() {
        for (const TCheckCode& c : FJob.stackCodes) FStackNumber[c.code] = c.seq;
        for (const TCheckCode& c : FJob.combineCodes) FCombineNumber[c.code] = c.seq;
        for (const TCheckCodePair& r : FJob.stackRules) {
            const int32_t top = StackNumber(r.first), bottom = StackNumber(r.second);
            if (top >= 1 && bottom >= 1) FStackMatrix.allowed.insert({top, bottom});
        }
        for (const TCheckCodePair& r : FJob.combinations) {
            const int32_t a = CombineNumber(r.first), b = CombineNumber(r.second);
            FCombinations.insert({a, b});
            FCombinations.insert({b, a});
        }
        FCombinationsForbid = HasFeatureWord(FJob.featureCode, "negcomb") || HasFeatureWord(FJob.featureCode, "dorvanemfg");
    }
    // A whole word of the feature codes (letters, digits and "_"), case ignored.
    static bool HasFeatureWord(const std::string& codes, const std::string& lowerWord) {
        const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
        for (std::size_t i = 0; i < codes.size();) {
            if (!wordChar(codes[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            std::string word;
            for (; end < codes.size() && wordChar(codes[end]); ++end)
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(codes[end])));
            if (word == lowerWord) return true;
            i = end;
        }
        return false;
    }
    // -1 for a code the job does not list (or numbers below 1): a unit without a code.
    int32_t StackNumber(const std::string& code) const {
        const auto it = FStackNumber.find(code);
        return it == FStackNumber.end() || it->second < 1 ? -1 : it->second;
    }
    int32_t CombineNumber(const std::string& code) const {
        const auto it = FCombineNumber.find(code);
        return it == FCombineNumber.end() || it->second < 1 ? 0 : it->second;
    }
    std::string StackCodeName(int32_t number) const {
        for (const auto& [code, seq] : FStackNumber)
            if (seq == number) return code;
        return "none";
    }

    // Units of two combine codes share a container only where the job allows the pair (either way
    // round); a product without a listed code combines with any. Under the feature codes NEGCOMB and
    // DORVANEMFG the job's pairs are the ones forbidden and every other pair shares. With "combine
    // same code only" no two codes share one, listed or not.
    void Combinations(const TSpace& s) {
        std::map<std::string, int32_t> first;  // combine code -> its first block here
        for (int32_t i : s.blocks) {
            const TPlaced& pl = FPlaced[i];
            if (pl.line < 0) continue;
            const TCheckProduct* p = nullptr;
            for (const TCheckProduct& x : FJob.products)
                if (x.productid == FResult.blocks[i].productid) p = &x;
            if (p == nullptr || p->combinecode.empty()) continue;
            first.emplace(p->combinecode, i);
        }
        int32_t reported = 0;
        for (auto a = first.begin(); a != first.end(); ++a)
            for (auto b = std::next(a); b != first.end() && reported < 20; ++b) {
                const int32_t x = CombineNumber(a->first), y = CombineNumber(b->first);
                const bool listed = FCombinations.count({x, y}) != 0;
                const bool allowed = s.sameCombineCode ? false
                                     : x == 0 || y == 0 || (FCombinationsForbid ? !listed : x == y || listed);
                if (allowed) continue;
                ++reported;
                Add(TViolationKind::vkCombination, Name(a->second) + " of combine code " + a->first + " and " +
                                                       Name(b->second) + " of combine code " + b->first +
                                                       " share a container the job does not let them share");
            }
    }

    // The job's stack matrix under the container's same-code rule.
    TStackCodeRules CodeRulesOf(const TSpace& s) const {
        TStackCodeRules codes = FStackMatrix;
        codes.sameCodeOnly = s.sameStackCode;
        codes.straightOnly = s.straightStacks;
        return codes;
    }

    void Stacking(const TSpace& s, const std::vector<TPiece>& pieces, const TFootprintGrid& grid) {
        for (const TStackFault& f :
             StackingFaults(FResult.blocks, s.blocks, FRules, pieces, grid, s.geometry, s.step, CodeRulesOf(s))) {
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
                case TStackFaultKind::sfStackCode:
                case TStackFaultKind::sfSameCode:
                    text += "stack code " + StackCodeName(int32_t(f.value)) + " stands on stack code " +
                            StackCodeName(int32_t(f.limit)) + (f.other == f.block ? " within the block" : " of " + Name(f.other)) +
                            (f.kind == TStackFaultKind::sfSameCode ? ", but the container stacks only the same code"
                                                                   : ", which the stack matrix does not allow");
                    break;
                case TStackFaultKind::sfStraight:
                    text += "stands on " + Name(f.other) +
                            ", but the container stacks straight: a unit only on a unit of its footprint, on its grid";
                    break;
            }
            Add(TViolationKind::vkStacking, std::move(text));
        }
    }

    // A pinwheel turned upright: two units of one product stand side by side, one upright (a), one
    // lying turned (b), and the other two turned against them on top, so that the upper lying unit
    // spans the hole the four leave in the middle. The planner places the four as one and only
    // probes the bottom two; the upper lying unit is carried by the pattern. Looks for that pattern
    // around the bottom unit of block u at (ux, uy), across the width or along the length, either
    // way round. Any of the four may be one unit of a larger block (a row along either axis, a
    // stack), as the plan's blocks are merged after the pattern was placed.
    bool PinwheelTop(int32_t u, double ux, double uy, const std::vector<int32_t>& blocks, double tol) const {
        const TCheckBlock& U = FResult.blocks[u];
        const auto near = [tol](double a, double b) { return std::fabs(a - b) <= tol; };
        // Some unit of a run of n units from lo, `pitch` apart, starts at `at`.
        const auto inRun = [&](double at, double lo, double pitch, int32_t n) {
            const double k = pitch > tol ? std::floor((at - lo) / pitch + 0.5) : 0;
            return k >= 0 && k <= n - 1 && near(lo + k * pitch, at);
        };
        // A unit of U's product l x w x h with its back-left-bottom corner at (x, y, z).
        const auto unitAt = [&](double x, double y, double z, double l, double w, double h) {
            for (int32_t j : blocks) {
                const TCheckBlock& b = FResult.blocks[j];
                if (b.productid != U.productid || b.numdeep < 1 || b.numwide < 1 || b.numhigh < 1) continue;
                if (!near(b.unitlength, l) || !near(b.unitwidth, w) || !near(b.unitheight, h)) continue;
                if (inRun(x, b.depthcoord, b.unitlength + b.lengthspread, b.numdeep) &&
                    inRun(y, b.widthcoord, b.unitwidth + b.widthspread, b.numwide) &&
                    inRun(z, b.heightcoord, b.unitheight, b.numhigh))
                    return true;
            }
            return false;
        };
        const double aW = U.unitheight;  // U's height: the upright units' extent along the axis
        for (int k = 0; k < 2; ++k) {     // the axis the pinwheel turns in: 0 along the length, 1 across
            const double aH = k == 0 ? U.unitlength : U.unitwidth;  // U lies: the upright units' height
            if (!(aH > aW + tol)) continue;                         // no hole to span
            const double uLo = k == 0 ? ux : uy;
            const double z0 = U.heightcoord - aH;
            // A unit e along the axis from `at`, h high from z, across the axis where U's unit is.
            const auto unit = [&](double at, double z, double e, double h) {
                return k == 0 ? unitAt(at, uy, z, e, U.unitwidth, h) : unitAt(ux, at, z, U.unitlength, e, h);
            };
            for (const bool mirrored : {false, true}) {
                const double a = mirrored ? uLo + aH - aW : uLo;  // upright, under U's carried end
                const double b = mirrored ? a - aH : a + aW;      // lying, beside it
                const double c = mirrored ? uLo - aW : uLo + aH;  // upright, beside U on b
                if (unit(a, z0, aW, aH) && unit(b, z0, aH, aW) && unit(c, z0 + aW, aW, aH)) return true;
            }
        }
        return false;
    }

    // Whether what(x, y) holds for the back-left corner of every bottom unit of block b (a block of
    // more than 100,000 columns: none is asked, and the answer is no).
    template <class F>
    static bool EveryBottomUnit(const TCheckBlock& b, F&& what) {
        if (b.numdeep < 1 || b.numwide < 1 || int64_t{b.numdeep} * b.numwide > 100000) return false;
        for (int32_t d = 0; d < b.numdeep; ++d)
            for (int32_t w = 0; w < b.numwide; ++w)
                if (!what(b.depthcoord + d * (b.unitlength + b.lengthspread), b.widthcoord + w * (b.unitwidth + b.widthspread)))
                    return false;
        return true;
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
            if (PriorStageName(u.productid, 0)) continue;  // judged with the stages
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
    std::map<int32_t, int64_t> FPriorUnits;  // per container of an earlier stage: units of it carried later
    std::map<std::string, int32_t> FStackNumber, FCombineNumber;  // code -> its number
    TStackCodeRules FStackMatrix;                              // the pairs the matrix lists
    std::set<std::pair<int32_t, int32_t>> FCombinations;       // the job's pairs of combine numbers, both ways
    bool FCombinationsForbid = false;                          // the pairs are forbidden, every other allowed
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
        case TViolationKind::vkAxle: return "axle";
        case TViolationKind::vkZone: return "zone";
        case TViolationKind::vkBatch: return "batch";
        case TViolationKind::vkFixed: return "fixed";
        case TViolationKind::vkStage: return "stage";
        case TViolationKind::vkCombination: return "combination";
        case TViolationKind::vkBalance: return "balance";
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
