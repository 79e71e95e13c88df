// Stacking rules each engine once dropped, pallets carried into a second stage, a flexible crate
// without maxima, and the two-stage CSV export: the jobs through the real program with both
// engines (XML and their JSON twins), every answer judged by the independent checker and the
// positions the rules ask for asserted here.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

namespace fs = std::filesystem;
using test::kPlanTolerance;

// Blocks of one loaded container (stage and number) that lie one upon the other.
bool StageOnTopOf(const TCheckBlock& upper, const TCheckBlock& lower) {
    return upper.stage == lower.stage && upper.containerseqno == lower.containerseqno &&
           !test::Apart(upper.depthcoord, upper.depthcoord + upper.length, lower.depthcoord,
                        lower.depthcoord + lower.length) &&
           !test::Apart(upper.widthcoord, upper.widthcoord + upper.width, lower.widthcoord,
                        lower.widthcoord + lower.width) &&
           upper.heightcoord >= lower.heightcoord + lower.height - kPlanTolerance;
}

// Only LIGHT (product B) may stand on HEAVY (A): no A above a B.
void StageHeavyUnderLight(const TCheckResult& result) {
    for (const TCheckBlock& a : result.blocks)
        for (const TCheckBlock& b : result.blocks)
            EXPECT_FALSE(a.productid == "A" && b.productid == "B" && StageOnTopOf(a, b))
                << "HEAVY at height " << a.heightcoord << " on LIGHT";
}

// Codes X (A) and Y (B), same codes only: neither stands on the other.
void StageSameCodeOnly(const TCheckResult& result) {
    for (const TCheckBlock& a : result.blocks)
        for (const TCheckBlock& b : result.blocks)
            EXPECT_FALSE(a.productid != b.productid && StageOnTopOf(a, b)) << a.productid << " on " << b.productid;
}

// The second stage's units are the first stage's pallets at their 120 x 80 deck (either way round),
// each on the truck floor: goods that fill part of a pallet carry no pallet set on them.
void StagePalletsTakeTheirFloor(const TCheckResult& result) {
    int32_t units = 0;
    for (const TCheckBlock& b : result.blocks) {
        if (b.stage != 2) continue;
        ++units;
        const bool lengthwise = std::fabs(b.unitlength - 120) < kPlanTolerance && std::fabs(b.unitwidth - 80) < kPlanTolerance;
        const bool crosswise = std::fabs(b.unitlength - 80) < kPlanTolerance && std::fabs(b.unitwidth - 120) < kPlanTolerance;
        EXPECT_TRUE(lengthwise || crosswise) << b.productid << " is " << b.unitlength << " x " << b.unitwidth;
        EXPECT_LT(b.heightcoord, kPlanTolerance) << b.productid << " stands on another pallet";
    }
    EXPECT_EQ(units, 4) << "the truck's floor takes four pallets";
}

// Two 120 x 80 pallets fill a 160 x 120 truck only turned: both loaded, crosswise.
void StagePalletsTurned(const TCheckResult& result) {
    int32_t units = 0;
    for (const TCheckBlock& b : result.blocks) {
        if (b.stage != 2) continue;
        ++units;
        EXPECT_NEAR(b.width, 120, kPlanTolerance) << b.productid << " not turned";
    }
    EXPECT_EQ(units, 2);
}

// The pallets' next-stage code NOSTACK carries nothing in the second stage.
void StageNothingOnNextCode(const TCheckResult& result) {
    int32_t units = 0;
    for (const TCheckBlock& b : result.blocks) {
        if (b.stage != 2) continue;
        ++units;
        EXPECT_LT(b.heightcoord, kPlanTolerance) << b.productid << " stands on a NOSTACK pallet";
    }
    EXPECT_EQ(units, 1) << "the truck's floor takes one pallet";
}

class StageFixtures : public PlanFixtures {};

const std::vector<TFixtureRow>& StageFixtureRows() {
    static const std::vector<TFixtureRow> rows = {
        // LIGHT may stand on HEAVY, the LIGHT line listed first: HEAVY goes under it.
        {"stack-matrix-upper-listed-first.xml", 0, 1, 50, true, 0, StageHeavyUnderLight},
        {"stack-matrix-two-of-each.xml", 0, 1, 50, true, 0, StageHeavyUnderLight},
        // Same codes only in a one-column truck: one of the two on the floor, nothing on it.
        {"stack-same-code-only.xml", 1, 1, 50, true, 0, StageSameCodeOnly},
        // Six part-filled pallets: four take the truck's floor, two are left over.
        {"two-stages-part-filled-pallets.xml", 2, -1, 50, true, 0, StagePalletsTakeTheirFloor},
        // Two pallets fit the truck only turned.
        {"two-stages-pallets-crosswise.xml", 0, -1, 50, true, 0, StagePalletsTurned},
        // Nothing may stand on the pallets in the second stage: one pallet loaded, one left over.
        {"next-stage-stack-code.xml", 1, -1, 50, true, 0, StageNothingOnNextCode},
        // A flexible crate holds 8 of 40 at its own size and 16 when it may grow to 240 long.
        {"flexible-crate-without-maxima.xml", 32, 1, 50, true},
        {"flexible-crate-with-maxima.xml", 24, 1, 50, true},
    };
    return rows;
}

TEST_F(StageFixtures, ContainerEngine) { JudgeBoth(StageFixtureRows(), ""); }

TEST_F(StageFixtures, PalletEngine) { JudgeBoth(StageFixtureRows(), "MPE"); }

// A flexible crate's answer states the size it took, within what the job lets it grow to, and its
// figures are shares of that size, in XML and JSON.
TEST_F(StageFixtures, FlexibleCrateStatesItsSize) {
    struct TCase {
        const char* file;
        double maxLength;
    };
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TCase& c : {TCase{"flexible-crate-without-maxima.xml", 120}, TCase{"flexible-crate-with-maxima.xml", 240}}) {
            SCOPED_TRACE(c.file);
            std::string block;
            TCheckResult result;
            Answer(c.file, block, result);
            const auto lengths = AttributeValues(block, "maxlength");
            ASSERT_EQ(lengths.size(), 1u) << block;
            EXPECT_LE(std::stod(lengths[0]), c.maxLength + kPlanTolerance);
            EXPECT_LE(std::stod(AttributeValues(block, "maxwidth").at(0)), 80 + kPlanTolerance);
            EXPECT_LE(std::stod(AttributeValues(block, "maxheight").at(0)), 100 + kPlanTolerance);
            for (const char* figure : {"lengthgravitycentreperc", "widthgravitycentreperc", "heightgravitycentreperc",
                                       "volumeutilization", "weightutilization"})
                for (const std::string& v : AttributeValues(block, figure)) {
                    EXPECT_GE(std::stod(v), 0) << figure;
                    EXPECT_LE(std::stod(v), 100) << figure;
                }
            // The JSON answer's length share, which the XML answer has not, of the same size.
            std::string xml = ReadFixture(c.file);
            test::SetXmlAttribute(xml, "setting", "maxruntime", "100000");
            test::SetXmlAttribute(xml, "setting", "maxnonimproveiters", "50");
            std::string jsonBlock;
            ASSERT_TRUE(client->Ask("OPTIMIZE " + test::JsonTwinOfXmlJob(xml), jsonBlock, kFixtureAnswerBound));
            const nlohmann::json doc = nlohmann::json::parse(test::JsonDocument(jsonBlock), nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << jsonBlock;
            for (const nlohmann::json& lc : doc["vexlo"]["loadedcontainers"]["loadedcontainer"]) {
                EXPECT_GT(lc.value("lengthutilization", -1.0), 0) << jsonBlock;
                EXPECT_LE(lc.value("lengthutilization", 1000.0), 100 + kPlanTolerance) << jsonBlock;
            }
        }
        TearDown();
    }
}

// The two-stage job through the input folder with the fixed CSV export: each container lists its
// own lines, the pallets their cartons and the truck its pallets, every carton once.
TEST_F(StageFixtures, TwoStageCsvExportListsEachContainersOwnLines) {
    Start("FREXO");
    std::string xml = ReadFixture("two-stages-csv-export.xml");
    ASSERT_FALSE(xml.empty());
    test::SetXmlAttribute(xml, "setting", "maxruntime", "100000");
    test::SetXmlAttribute(xml, "setting", "maxnonimproveiters", "50");
    const fs::path input = fs::path(scratch.root) / "input" / "stages.xml";
    const fs::path part = fs::path(scratch.root) / "stages.part";
    {
        std::ofstream(part, std::ios::binary) << xml;
    }
    fs::rename(part, input);
    const fs::path csv = fs::path(scratch.root) / "output" / "stages.csv";
    // Bounded by the answer's own bound; the file appears once the job is done.
    const auto until = std::chrono::steady_clock::now() + kFixtureAnswerBound;
    while (!(fs::exists(csv) && !fs::exists(input)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(csv)) << server.LogText();
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);  // the header
    std::map<std::string, int64_t> cartonsOf;      // "container seqno" -> cartons
    std::map<std::string, int64_t> palletsCarried;  // stage-2 unit -> times listed
    int32_t palletRows = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string load, seq, container, product, quantity;
        std::getline(fields, load, ',');
        std::getline(fields, seq, ',');
        std::getline(fields, container, ',');
        std::getline(fields, product, ',');
        std::getline(fields, quantity, ',');
        const auto trim = [](std::string s) { return s.substr(s.find_first_not_of(' ')); };
        container = trim(container);
        product = trim(product);
        const int64_t n = std::stoll(trim(quantity));
        if (container == "PAL7") {
            EXPECT_EQ(product, "K") << line;
            cartonsOf[container + trim(seq)] += n;
        } else {
            EXPECT_EQ(container, "TRK7") << line;
            EXPECT_NE(product.find("-stage2-"), std::string::npos) << line;
            palletsCarried[product] += n;
        }
        if (container == "PAL7") ++palletRows;
    }
    int64_t cartons = 0;
    for (const auto& [pallet, n] : cartonsOf) cartons += n;
    EXPECT_EQ(cartons, 24);
    EXPECT_EQ(palletsCarried.size(), cartonsOf.size()) << "every pallet on the truck";
    for (const auto& [pallet, n] : palletsCarried) EXPECT_EQ(n, 1) << pallet;
    EXPECT_EQ(palletRows, static_cast<int32_t>(cartonsOf.size()));
}

}  // namespace
}  // namespace trv::plan_fixtures
