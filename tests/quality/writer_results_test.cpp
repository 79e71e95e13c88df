// The checker reads what the server's result writer writes: new names with the blocks at the top
// or nested after their containers, old names (no unit sizes, other attribute names), containers
// loaded more than once. The writer is used here only to make the documents; the checker itself
// links none of it.
#include <gtest/gtest.h>

#include "check_fixture.hpp"
#include "formats/writer_fixture.hpp"

namespace trv {
namespace {

using testing_quality::Kinds;
using testing_quality::Lines;
using K = TViolationKind;

// The job as the client sent it: P1 of 10 x 20 x 30 may lie any way, ten ordered.
constexpr const char* kJob =
    R"(<vexlo><settings><setting settingsid="S" minsupportrequired="0.75"/></settings>)"
    R"(<containers><container containerid="C1" settingsid="S" depth="100" width="40" height="60" maxweight="100"/></containers>)"
    R"(<products><product productid="P1" length="10" width="20" height="30" weight="5"/></products>)"
    R"(<containerstoload><containertoload containerid="C1"/></containerstoload>)"
    R"(<productstoload><producttoload autoid="1" productid="P1" quantity="10"/></productstoload></vexlo>)";

class WriterResults : public testing_writer::WriterTest {
protected:
    // Three units along the length on the floor, two turned a quarter on top of them.
    void PlaceBlocks() {
        vd->loadedPackagesList.clear();
        auto floor = Block("P1", 1, 3, 1, 1);
        floor->length = 30;
        floor->numdeep = 3;
        auto top = Block("P1", 1, 2, 1, 2);
        top->orientationindex = 2;
        top->unitlength = 20;
        top->unitwidth = 10;
        top->length = 20;
        top->width = 20;
        top->numdeep = 1;
        top->numwide = 2;
        top->heightcoord = 30;
        top->depthcoord = 5;
        vd->loadedPackagesList.push_back(std::move(floor));
        vd->loadedPackagesList.push_back(std::move(top));
    }

    TCheckReport CheckWritten(std::string& text) {
        text = Build();
        TCheckJob job;
        TCheckResult result;
        std::string error;
        EXPECT_TRUE(ReadCheckJob(kJob, job, error)) << error;
        EXPECT_TRUE(ReadCheckResult(text, result, error)) << error;
        EXPECT_EQ(result.blocks.size(), 2u) << text;
        return CheckPlan(job, result);
    }
};

TEST_F(WriterResults, EveryGenerationReadsBack) {
    struct TCase {
        const char* features;
        int32_t frequency;
    };
    const TCase cases[] = {{"", 1}, {"EmbeddedBlocks", 1}, {"XML3", 1}, {"", 2}, {"XML3 EmbeddedBlocks", 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " frequency " + std::to_string(c.frequency));
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        FillJob(*vd);
        vd->loadedContainersList[0]->frequency = c.frequency;
        PlaceBlocks();
        Features(c.features);
        std::string text;
        TCheckReport r = CheckWritten(text);
        EXPECT_TRUE(r.violations.empty()) << Lines(r) << text;
        ASSERT_EQ(r.containers.size(), 1u);
        EXPECT_EQ(r.containers[0].units, 5);
        EXPECT_DOUBLE_EQ(r.containers[0].weight, 25);

        // A block moved by the engine is found wherever the writer put it.
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        FillJob(*vd);
        vd->loadedContainersList[0]->frequency = c.frequency;
        PlaceBlocks();
        vd->loadedPackagesList[1]->depthcoord = 20;  // half of it over nothing
        r = CheckWritten(text);
        EXPECT_EQ(Kinds(r), std::vector<K>{K::vkSupport}) << Lines(r) << text;
    }
}

}  // namespace
}  // namespace trv
