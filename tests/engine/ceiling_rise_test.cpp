// Where goods reaching under a low part of the ceiling offer their top again: the rises of the
// ceiling over a stretch of the profile's axis, along the length and across the width.
#include <gtest/gtest.h>

#include <vector>

#include "engine/container_shape.hpp"
#include "packing/fixture.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::PackingFixture;

// A container 600 x 240 x 240 whose ceiling is 120 from 200 to 400 along its profile's axis (the
// length, or the width of a container 240 deep and 600 wide in front view).
struct CeilingDip {
    PackingFixture f;
    const TContainerInfo* c = nullptr;
    explicit CeilingDip(bool frontView) {
        TXMLContainer k = frontView ? MakeContainer(240, 600, 240) : MakeContainer(600, 240, 240);
        k.irregularinfrontview = frontView;
        const int32_t cix = f.AddContainer(k);
        const double pts[][2] = {{0, 240}, {200, 240}, {200, 120}, {400, 120}, {400, 240}, {600, 240}};
        for (const auto& p : pts) f.PutHeightPoint(cix, frontView ? 0 : p[0], frontView ? p[0] : 0, p[1]);
        f.Prepare();
        c = &f.Container(cix);
    }
};

std::vector<double> RisesOver(const TContainerInfo& c, double from, double to, double top, double minH) {
    std::vector<double> at;
    ForEachCeilingRiseOver(c, from, to, top, minH, [&](double q) { at.push_back(q); });
    return at;
}

TEST(CeilingRise, WhereTheCeilingRisesToRoomForAUnitOverTheGoods) {
    struct Case {
        const char* name;
        double from, to, top, minH;
        std::vector<double> rises;
    };
    const Case cases[] = {
        {"a tier from the dip out behind it", 200, 600, 100, 40, {400}},
        {"a tier under the whole profile: the drop is no rise", 0, 600, 100, 40, {400}},
        {"goods ending at the rise", 200, 400, 100, 40, {}},
        {"goods beginning at the rise", 400, 600, 100, 40, {}},
        {"a unit fits under the dip: no spot is missing", 200, 600, 60, 40, {}},
        {"no room past the rise either", 200, 600, 210, 40, {}},
    };
    for (const bool frontView : {false, true}) {
        CeilingDip dip(frontView);
        ASSERT_TRUE(dip.c->ceilingVaries);
        ASSERT_EQ(dip.c->frontView, frontView);
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (frontView ? " (front view)" : ""));
            EXPECT_EQ(RisesOver(*dip.c, k.from, k.to, k.top, k.minH), k.rises);
        }
    }
}

TEST(CeilingRise, NoneWithoutCeilingPoints) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(600, 240, 240));
    f.Prepare();
    EXPECT_TRUE(RisesOver(f.Container(cix), 0, 600, 100, 40).empty());
}

}  // namespace
}  // namespace trv
