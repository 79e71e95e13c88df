#include "quality/stacking_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace trv {
namespace {

// A column of one block's units: the part of the block that passes weight down as one.
struct TColumn {
    int32_t block = 0;
    TBox box;
    double weight = 0;      // of the units in the column
    double perUnit = 1;     // share of what rests on the column that one column of units takes
};

// Does `lower`'s top lie within the allowed step below `upper`'s bottom, under a footprint overlap
// of more than the tolerance both ways? The overlap area when it does, else 0.
double RestArea(const TBox& upper, const TBox& lower, double diff, double tol) {
    if (lower.z1 > upper.z0 + tol || lower.z1 < upper.z0 - diff - tol) return 0;
    const double ex = std::min(upper.x1, lower.x1) - std::max(upper.x0, lower.x0);
    const double ey = std::min(upper.y1, lower.y1) - std::max(upper.y0, lower.y0);
    return ex > tol && ey > tol ? ex * ey : 0;
}

// Blocks standing on blocks, each pair once, sorted by the lower block.
std::vector<std::pair<int32_t, int32_t>> Contacts(const std::vector<TPiece>& pieces, const TFootprintGrid& grid,
                                                  const TContainerGeometry& g, const TSupportStep& step) {
    std::vector<std::pair<int32_t, int32_t>> out;  // (lower, upper)
    for (const TPiece& p : pieces) {
        const double diff = step.At(p.box.z0);
        grid.ForEachNear(p.box, [&](int32_t q) {
            const TPiece& o = pieces[q];
            if (o.block != p.block && RestArea(p.box, o.box, diff, g.tol) > 0) out.emplace_back(o.block, p.block);
        });
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<TColumn> Columns(const std::vector<TCheckBlock>& result, const std::vector<int32_t>& blocks,
                             const std::vector<TStackRule>& rules) {
    std::vector<TColumn> cols;
    for (int32_t i : blocks) {
        const TCheckBlock& b = result[i];
        if (b.numdeep < 1 || b.numwide < 1 || b.numhigh < 1) continue;
        const double w = rules[i].known ? rules[i].unitWeight : 0;
        const int64_t columns = int64_t{b.numdeep} * b.numwide;
        // A block of more columns than this passes its weight down as one, to bound the work.
        if (columns > 100000) {
            cols.push_back({i,
                            {b.depthcoord, b.widthcoord, b.heightcoord, b.depthcoord + b.length,
                             b.widthcoord + b.width, b.heightcoord + b.height},
                            w * double(b.numhigh) * double(columns), 1.0 / double(columns)});
            continue;
        }
        for (int32_t d = 0; d < b.numdeep; ++d)
            for (int32_t k = 0; k < b.numwide; ++k) {
                const double x = b.depthcoord + d * (b.unitlength + b.lengthspread);
                const double y = b.widthcoord + k * (b.unitwidth + b.widthspread);
                cols.push_back({i,
                                {x, y, b.heightcoord, x + b.unitlength, y + b.unitwidth, b.heightcoord + b.height},
                                w * b.numhigh, 1.0});
            }
    }
    return cols;
}

// Per column, the weight resting on its top: every column, from the highest bottom down, hands its
// own weight and its load to what it stands on, by the areas it rests on.
std::vector<double> ColumnLoads(const std::vector<TColumn>& cols, const TContainerGeometry& g,
                                const TSupportStep& step) {
    std::vector<TPiece> solid(cols.size());
    for (size_t k = 0; k < cols.size(); ++k) solid[k] = {cols[k].block, cols[k].box};
    const TFootprintGrid grid(g.length, g.width, solid, g.tol / 4);
    std::vector<int32_t> order(cols.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return cols[a].box.z0 > cols[b].box.z0; });
    std::vector<double> load(cols.size(), 0);
    std::vector<int32_t> seen(cols.size(), -1);
    std::vector<std::pair<int32_t, double>> below;
    for (int32_t p : order) {
        const TColumn& c = cols[p];
        const double total = c.weight + load[p];
        const double diff = step.At(c.box.z0);
        if (!(total > 0) || (!g.HasFloorProfile() && c.box.z0 <= diff + g.tol)) continue;
        double floor = 0;
        if (g.HasFloorProfile()) {
            const bool front = g.FrontView();
            const double across = front ? c.box.x1 - c.box.x0 : c.box.y1 - c.box.y0;
            for (const auto& [u, v] : g.FloorAtLeast(front ? c.box.y0 : c.box.x0, front ? c.box.y1 : c.box.x1,
                                                     c.box.z0 - diff - g.tol))
                floor += (v - u) * across;
        }
        below.clear();
        double sum = floor;
        grid.ForEachNear(c.box, [&](int32_t q) {
            if (seen[q] == p || cols[q].block == c.block) return;
            seen[q] = p;
            if (const double a = RestArea(c.box, cols[q].box, diff, g.tol); a > 0) {
                below.emplace_back(q, a);
                sum += a;
            }
        });
        // Resting on nothing it passes nothing on: the support check reports it.
        if (!(sum > 0)) continue;
        for (const auto& [q, a] : below) load[q] += total * a / sum;
    }
    return load;
}

// Along one axis: every unit of the upper run (n units of size from lo, pitch apart) that overlaps
// the lower run starts where a unit of the lower run starts, and has its size.
bool OnLowerGrid(double uLo, double uSize, double uPitch, int32_t uN, double lLo, double lSize, double lPitch,
                 int32_t lN, double tol) {
    const double lHi = lLo + (lN - 1) * lPitch + lSize;
    for (int32_t i = 0; i < uN; ++i) {
        const double a = uLo + i * uPitch;
        if (std::min(a + uSize, lHi) - std::max(a, lLo) <= tol) continue;
        if (std::fabs(uSize - lSize) > tol) return false;
        const double k = lPitch > tol ? std::floor((a - lLo) / lPitch + 0.5) : 0;
        if (k < 0 || k > lN - 1 || std::fabs(lLo + k * lPitch - a) > tol) return false;
    }
    return true;
}

// Does the upper block stand straight on the lower one: its units on units of the same footprint?
bool StandsStraight(const TCheckBlock& u, const TCheckBlock& l, double tol) {
    return OnLowerGrid(u.depthcoord, u.unitlength, u.unitlength + u.lengthspread, std::min(u.numdeep, 100000),
                       l.depthcoord, l.unitlength, l.unitlength + l.lengthspread, std::min(l.numdeep, 100000), tol) &&
           OnLowerGrid(u.widthcoord, u.unitwidth, u.unitwidth + u.widthspread, std::min(u.numwide, 100000),
                       l.widthcoord, l.unitwidth, l.unitwidth + l.widthspread, std::min(l.numwide, 100000), tol);
}

}  // namespace

std::vector<TStackFault> StackingFaults(const std::vector<TCheckBlock>& result, const std::vector<int32_t>& blocks,
                                        const std::vector<TStackRule>& rules, const std::vector<TPiece>& pieces,
                                        const TFootprintGrid& grid, const TContainerGeometry& g,
                                        const TSupportStep& step, const TStackCodeRules& codes) {
    std::vector<TStackFault> faults;
    const auto contacts = Contacts(pieces, grid, g, step);
    std::vector<bool> bottomNamed(result.size(), false), topNamed(result.size(), false), codeNamed(result.size(), false),
        straightNamed(result.size(), false);
    const TStackFaultKind codeFault = codes.sameCodeOnly ? TStackFaultKind::sfSameCode : TStackFaultKind::sfStackCode;
    // Units of one block stand on each other: their code on itself.
    for (int32_t i : blocks)
        if (rules[i].codeKnown && result[i].numhigh > 1 && !codes.Allows(rules[i].stackCode, rules[i].stackCode)) {
            codeNamed[i] = true;
            faults.push_back({codeFault, i, i, double(rules[i].stackCode), double(rules[i].stackCode)});
        }
    for (const auto& [lo, up] : contacts) {
        const TStackRule& L = rules[lo];
        const TStackRule& U = rules[up];
        if (L.codeKnown && U.codeKnown && !codeNamed[up] && !codes.Allows(U.stackCode, L.stackCode)) {
            codeNamed[up] = true;
            faults.push_back({codeFault, up, lo, double(U.stackCode), double(L.stackCode)});
        }
        if (codes.straightOnly && !straightNamed[up] && !StandsStraight(result[up], result[lo], g.tol)) {
            straightNamed[up] = true;
            faults.push_back({TStackFaultKind::sfStraight, up, lo, 0, 0});
        }
        if (!L.known || !U.known || L.SameKind(U)) continue;
        if (U.bottomOnly && !bottomNamed[up]) {
            bottomNamed[up] = true;
            faults.push_back({TStackFaultKind::sfBottomOnly, up, lo, 0, 0});
        }
        if (L.topOnly && !topNamed[lo]) {
            topNamed[lo] = true;
            faults.push_back({TStackFaultKind::sfTopOnly, lo, up, 0, 0});
        }
    }

    // Units of one kind one upon another, from each block up: its own and the most of those of its
    // kind that stand on it. Blocks above are counted first.
    std::vector<int32_t> order(blocks);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return result[a].heightcoord > result[b].heightcoord; });
    std::vector<int64_t> stacked(result.size(), 0);
    for (int32_t i : order) {
        const TStackRule& r = rules[i];
        if (!r.known) continue;
        int64_t above = 0;
        const auto from = std::lower_bound(contacts.begin(), contacts.end(), std::pair<int32_t, int32_t>(i, -1));
        for (auto c = from; c != contacts.end() && c->first == i; ++c)
            if (rules[c->second].known && rules[c->second].SameKind(r)) above = std::max(above, stacked[c->second]);
        stacked[i] = std::max(result[i].numhigh, 0) + above;
        if (stacked[i] > r.maxStack)
            faults.push_back({TStackFaultKind::sfMaxStack, i, -1, double(stacked[i]), double(r.maxStack)});
    }

    const bool anyLimit = std::any_of(blocks.begin(), blocks.end(),
                                      [&](int32_t i) { return rules[i].known && rules[i].LimitsWeight(); });
    if (anyLimit) {
        const std::vector<TColumn> cols = Columns(result, blocks, rules);
        const std::vector<double> load = ColumnLoads(cols, g, step);
        std::vector<double> worst(result.size(), -1);
        for (size_t k = 0; k < cols.size(); ++k) {
            const TStackRule& r = rules[cols[k].block];
            if (!r.known || !r.LimitsWeight()) continue;
            const double carried = (result[cols[k].block].numhigh - 1) * r.unitWeight + load[k] * cols[k].perUnit;
            worst[cols[k].block] = std::max(worst[cols[k].block], carried);
        }
        for (int32_t i : blocks) {
            const TStackRule& r = rules[i];
            if (worst[i] < 0) continue;
            if (worst[i] > r.maxSupported + std::max(1e-5, 1e-6 * r.maxSupported))
                faults.push_back({TStackFaultKind::sfWeight, i, -1, worst[i], r.maxSupported});
        }
    }
    std::stable_sort(faults.begin(), faults.end(), [](const TStackFault& a, const TStackFault& b) {
        return a.block != b.block ? a.block < b.block : a.kind < b.kind;
    });
    return faults;
}

}  // namespace trv
