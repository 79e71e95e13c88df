#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/sol.hpp"
#include "cle/sol_fixture.hpp"
#include "cle/sol_job.hpp"
#include "cle/zone_load.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {
namespace {

// A 1360 x 245 x 270 truck with two zones 65 wide and a search whose construction is injected:
// `place` gets the zone index and the load of every build.
struct TwoZoneSearch {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> final;
    TContainerInfo& K;
    std::function<void(int32_t, tZoneLoad&)> place;

    // Zone 0 is `zone0Length` long from the back wall; zone 1 is 800 long at the far end. corner1 is
    // zone 1's corner code (3: loaded from the far end, as the separated layout does).
    TwoZoneSearch(double zone0Length, int32_t corner1)
        : final(test::PrepareSearchJob(sol, 1360, 245, 270,
                                       {{"A", 20, 100, 60, 100, 8}, {"L", 1, 1250, 60, 100, 8}}, 999999000, 1)),
          K(*sol.container) {
        K.settings.minlengthgap = 20;
        K.settings.maxreach = 9999999.0;
        K.zones.clear();
        int32_t count = -1;
        K.AddZone(count, 0, T3DCoord{0, 0, 0}, zone0Length, 65, 270, 0).matching = K.matching;
        K.AddZone(count, 0, T3DCoord{1360 - 800, 0, 0}, 800, 65, 270, corner1).matching = K.matching;
        sol.construct = [this](tZoneLoad& load, int32_t) {
            if (place) place(sol.zoneIndex, load);
        };
    }

    void SetFeature(TFeature f) {
        sol.optInfo->featureset.Include(f);
        sol.optInfo->FeatureSetToFlags();
    }

    // Zone 0's units at the given backs: 100 long, or one 1250 long at 0 for a back of -1.
    void LoadZone0(tZoneLoad& load, const std::vector<double>& backs) const {
        for (const double back : backs)
            test::SolModel::Place(load, *sol.bData->boxes[back < 0 ? 1 : 0], T3DCoord{std::max(back, 0.0), 0, 0});
        load.zoneUsedLength = load.usedLength;
    }
};

// Under the separated-zone rules: what zone 1 sees at its first build, the separator and zone 0's
// blocks, in the frame zone 1 is built in.
struct SeparatorSearch : TwoZoneSearch {
    struct tSeen {
        std::optional<t3DSpace> separator;
        double containerBack = 0, containerFront = 0;
        double zone0Back = 0, zone0Front = 0;
    };
    std::optional<tSeen> seen;

    SeparatorSearch(double zone0Length, int32_t corner1, const std::vector<double>& zone0Blocks)
        : TwoZoneSearch(zone0Length, corner1) {
        SetFeature(ftrVantric);
        place = [this, zone0Blocks](int32_t z, tZoneLoad& load) {
            if (z == 0) {
                LoadZone0(load, zone0Blocks);
            } else if (z == 1 && !seen) {
                tSeen& s = seen.emplace();
                s.separator = K.middleGap;
                s.containerBack = K.back();
                s.containerFront = K.front();
                s.zone0Back = 1e9;
                s.zone0Front = -1e9;
                for (const auto& b : load.blocks)
                    if (b->zoneIndex == 0) {
                        s.zone0Back = std::min(s.zone0Back, b->back());
                        s.zone0Front = std::max(s.zone0Front, b->front());
                    }
            }
        };
    }
};

// Zone 1 gets a 160 long wall between it and zone 0's blocks, inside the container: before them
// when zone 1 is loaded from the far end (the frame is turned, so zone 0 lies at the far end), after
// them when both zones are loaded from the back wall; a container with no room for it after zone 0
// has none while zone 1 loads.
TEST(ZoneSeparator, StandsInsideTheContainerBesideThePreviousZone) {
    struct Case {
        const char* name;
        double zone0Length;
        int32_t corner1;
        std::vector<double> zone0Blocks;  // backs of 100 long units; -1 is one 1250 long unit at 0
        std::optional<double> separatorBack;
    };
    const Case cases[] = {
        {"zone 1 from the far end", 600, 3, {0, 100}, 1360 - 200 - 160},
        {"zone 1 from the far end, zone 0 off the wall", 600, 3, {50, 150}, 1360 - 250 - 160},
        {"both from the back wall", 600, 0, {0, 100}, 200},
        {"no room after zone 0", 1360, 0, {-1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SeparatorSearch m(c.zone0Length, c.corner1, c.zone0Blocks);
        m.sol.Search();
        ASSERT_TRUE(m.seen.has_value()) << c.name;
        const SeparatorSearch::tSeen& s = *m.seen;
        ASSERT_EQ(s.separator.has_value(), c.separatorBack.has_value()) << c.name;
        if (!s.separator) continue;
        const t3DSpace& sep = *s.separator;
        EXPECT_NEAR(sep.back(), *c.separatorBack, 1e-9) << c.name;
        EXPECT_NEAR(sep.length, 160, 1e-9) << c.name;
        EXPECT_GE(sep.back(), s.containerBack - 1e-9) << c.name;
        EXPECT_LE(sep.front(), s.containerFront + 1e-9) << c.name;
        // Beside zone 0's blocks, touching them, never over them.
        EXPECT_TRUE(std::abs(sep.front() - s.zone0Back) < 1e-9 || std::abs(sep.back() - s.zone0Front) < 1e-9)
            << c.name;
    }
}

// Wall loading and sequences that must finish in their container hand the next zone loads without
// footprint pieces: the zone's pieces go once the zone ends. Other loads keep theirs.
TEST(ZoneSeparator, FootprintPiecesGoAfterZonesOfWallLoading) {
    struct Case {
        const char* name;
        bool wall;
        bool finishSequences;
        bool cleared;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"wall loading", true, false, true},
        {"sequences finished per container", false, true, true},
    };
    for (const Case& c : cases) {
        TwoZoneSearch m(600, 0);
        if (c.wall) m.SetFeature(ftrWallLoading);
        m.sol.optInfo->eachseqmustbefinished = c.finishSequences;
        std::optional<int32_t> piecesAtZone1;
        m.place = [&](int32_t z, tZoneLoad& load) {
            if (z == 0) {
                m.LoadZone0(load, {0});
                load.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, 0, 100, 60, 100);
            } else if (z == 1 && !piecesAtZone1) {
                piecesAtZone1 = load.footprintPieces.Count();
            }
        };
        m.sol.Search();
        ASSERT_TRUE(piecesAtZone1.has_value()) << c.name;
        EXPECT_EQ(*piecesAtZone1 == 0, c.cleared) << c.name << ": " << *piecesAtZone1;
    }
}

}  // namespace
}  // namespace trv::cle
