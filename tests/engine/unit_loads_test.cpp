// The weight the units of a finished block list carry, as the steps that move placed blocks check
// it: column by column down to the floor, shared by area, through what stands between.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/unit_loads.hpp"
#include "foundation/obj_list.hpp"
#include "model/opt_info.hpp"
#include "packing/box_fixture.hpp"

namespace trv {
namespace {

// The block record the check reads, as either engine's blocks give it.
struct TLoadBlock : t3DSpace {
    TLoadBlock(const T3DCoord& at, double l, double w, double h) : t3DSpace(l, w, h, at) {}
    const tConfigInfo* config = nullptr;
    int32_t nl = 1, nw = 1, nh = 1;
    double weight = 0;  // of all units
    int32_t UnitsAlong(uint8_t axis) const noexcept { return axis == kAxisLength ? nl : axis == kAxisWidth ? nw : nh; }
};

// Units of 10 x 10 x 5: L carries at most 6, A carries anything; H is 20 x 10.
struct TLoadPlan {
    TXMLOptInfo options;
    TContainerInfo container{options};
    std::unique_ptr<tBoxInfo> box = boxfix::MakeBox(10, 10, 5);
    tConfigInfo& light = boxfix::AddConfig(*box, 10, 10, 5);
    tConfigInfo& any = boxfix::AddConfig(*box, 10, 10, 5);
    tConfigInfo& wide = boxfix::AddConfig(*box, 20, 10, 5);
    TObjList<TLoadBlock> blocks;

    TLoadPlan() {
        container.savedHeight = 100;
        container.settings.maxsupportheightdiff = 0;
        container.settings.maxsupportheightdiffattop = 0;
        light.maxSupportedWeight = 6;
    }
    // nl x 1 x nh units of config at (x, 0, z), each of unitWeight.
    void Add(const tConfigInfo& c, double x, double z, double unitWeight, int32_t nh = 1, int32_t nl = 1) {
        blocks.Add(std::make_unique<TLoadBlock>(T3DCoord{x, 0, z}, nl * c.length, c.width, nh * c.height));
        TLoadBlock& b = *blocks.Last();
        b.config = &c;
        b.nl = nl;
        b.nh = nh;
        b.weight = unitWeight * nl * nh;
    }
    int32_t Over() {
        tUnitLoadScratch s;
        return ColumnsOverSupportedWeight(blocks, container, s);
    }
};

TEST(UnitLoads, ColumnsOverTheirLimit) {
    struct Case {
        const char* name;
        void (*build)(TLoadPlan&);
        int32_t over;
    };
    const Case cases[] = {
        {"5 on a unit that carries 6", [](TLoadPlan& p) { p.Add(p.light, 0, 0, 1); p.Add(p.any, 0, 5, 5); }, 0},
        {"10 on it", [](TLoadPlan& p) { p.Add(p.light, 0, 0, 1); p.Add(p.any, 0, 5, 5, 2); }, 1},
        {"the second 5 on the first",
         [](TLoadPlan& p) {
             p.Add(p.light, 0, 0, 1);
             p.Add(p.any, 0, 5, 5);
             p.Add(p.any, 0, 10, 5);
         },
         1},
        {"seven of its own in a block", [](TLoadPlan& p) { p.Add(p.light, 0, 0, 1, 7); }, 0},
        {"eight of its own in a block", [](TLoadPlan& p) { p.Add(p.light, 0, 0, 1, 8); }, 1},
        {"10 across two units", [](TLoadPlan& p) { p.Add(p.light, 0, 0, 1, 1, 2); p.Add(p.wide, 0, 5, 10); }, 0},
        {"20 across two units",
         [](TLoadPlan& p) { p.Add(p.light, 0, 0, 1, 1, 2); p.Add(p.wide, 0, 5, 10, 2); }, 2},
        {"a unit beside, not on it", [](TLoadPlan& p) { p.Add(p.light, 0, 0, 1); p.Add(p.any, 10, 5, 50); }, 0},
        {"20 on a cube and on the light unit's neighbour",
         [](TLoadPlan& p) {
             p.Add(p.any, 0, 0, 1);
             p.Add(p.light, 10, 0, 1);
             p.Add(p.wide, 0, 5, 12);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLoadPlan p;
        c.build(p);
        EXPECT_EQ(p.Over(), c.over);
    }
}

}  // namespace
}  // namespace trv
