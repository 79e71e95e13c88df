// The order the layer box draw of both engines gives layered pallets whose goods stacking codes or
// weight limits part.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/layer_box_rule.hpp"

namespace trv {
namespace {

struct LayerDrawCase {
    const char* name;
    std::vector<std::pair<std::string, int32_t>> types;  // id, layers left
    std::vector<std::string> carries;                    // "xy": y may stand on a layer of x
    std::vector<std::string> drawable;                   // the types the draw may give
};

TEST(DrawLayerBox, FollowsWhatCarriesWhat) {
    const LayerDrawCase cases[] = {
        // Only C on D and D on C: the type with more layers parts the other's.
        {"alternating, more C", {{"D", 1}, {"C", 2}}, {"CD", "DC"}, {"C"}},
        {"alternating, as many of each", {{"D", 1}, {"C", 1}}, {"CD", "DC"}, {"D", "C"}},
        // Only C on S: the slab goes below.
        {"one-way", {{"C", 2}, {"S", 1}}, {"SC", "CC"}, {"S"}},
        // A carries nothing of what is left (its weight limit), B carries A and itself.
        {"weight-limited", {{"A", 1}, {"B", 2}}, {"BA", "BB"}, {"B"}},
        // Everything carries everything: the draw among all, as without rules.
        {"no rules", {{"A", 1}, {"B", 5}, {"C", 2}}, {"AA", "AB", "AC", "BA", "BB", "BC", "CA", "CB", "CC"},
         {"A", "B", "C"}},
        // A may stand on itself but parts nothing; B may not: B first by its layers.
        {"one self-carrying", {{"A", 1}, {"B", 2}}, {"AA", "AB", "BA"}, {"B"}},
        // TOP only on MID, MID only on BASE: the base of the chain first, whatever the list order.
        {"chain of three", {{"T", 1}, {"M", 1}, {"B", 1}}, {"MT", "BM"}, {"B"}},
    };
    for (const LayerDrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<tBoxInfo>> boxes;
        std::map<const tBoxInfo*, int32_t> layers;
        for (const auto& [id, n] : c.types) {
            boxes.push_back(std::make_unique<tBoxInfo>());
            boxes.back()->id = id;
            layers[boxes.back().get()] = n;
        }
        const auto carries = [&](const tBoxInfo& x, const tBoxInfo& y) {
            for (const std::string& p : c.carries)
                if (p == x.id + y.id) return true;
            return false;
        };
        const auto left = [&](const tBoxInfo& b) { return layers.at(&b); };
        const auto rank = [](const tBoxInfo&) { return 2; };
        std::vector<std::string> drawn;
        for (int32_t k = 0; k < static_cast<int32_t>(boxes.size()); ++k) {
            int32_t seen = 0;
            const tBoxInfo* b = DrawLayerBox(boxes, rank, carries, left, [&](int32_t n) {
                seen = n;
                return std::min(k, n - 1);
            });
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(seen, static_cast<int32_t>(c.drawable.size()));
            if (k < seen) drawn.push_back(b->id);
        }
        EXPECT_EQ(drawn, c.drawable);
    }
}

TEST(DrawLayerBox, NoneWithoutACandidate) {
    std::vector<std::unique_ptr<tBoxInfo>> boxes;
    boxes.push_back(std::make_unique<tBoxInfo>());
    const auto none = [](const tBoxInfo&) { return 0; };
    const auto carries = [](const tBoxInfo&, const tBoxInfo&) { return true; };
    const auto left = [](const tBoxInfo&) { return 1; };
    EXPECT_EQ(DrawLayerBox(boxes, none, carries, left, [](int32_t) { return 0; }), nullptr);
}

}  // namespace
}  // namespace trv
