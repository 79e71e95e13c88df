// The plan-quality jobs: every class and instance, each a self-contained one-line job whose boxes
// and quantities stay in the drawn ranges, read back through the checker's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "quality/check_documents.hpp"
#include "quality/instance_generator.hpp"

namespace trv {
namespace {

TEST(InstanceGenerator, EveryInstanceIsAFullJobInRange) {
    TQualityOptions options;
    options.timeLimit = 2;
    const std::vector<TQualityInstance> all = MakeQualityInstances(options);
    ASSERT_EQ(all.size(), kQualityClasses.size() * kQualityInstancesPerClass);
    const double container = kQualityContainerLength * kQualityContainerWidth * kQualityContainerHeight;
    std::set<std::string> names;
    int turning[3] = {0, 0, 0};  // all six, upright only, fixed
    int flat = 0;
    for (const TQualityInstance& inst : all) {
        SCOPED_TRACE(inst.name);
        EXPECT_TRUE(names.insert(inst.name).second);
        EXPECT_EQ(inst.xml.find('\n'), std::string::npos);
        EXPECT_NE(inst.xml.find(R"(maxruntime="2")"), std::string::npos);
        EXPECT_NE(inst.xml.find(R"(threadmask="1")"), std::string::npos);

        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(inst.xml, job, error)) << error;
        ASSERT_EQ(job.containers.size(), 1u);
        EXPECT_EQ(job.containers[0].depth, 587);
        EXPECT_EQ(job.containers[0].width, 233);
        EXPECT_EQ(job.containers[0].height, 220);
        ASSERT_EQ(job.settings.size(), 1u);
        EXPECT_EQ(job.containers[0].settingsid, job.settings[0].settingsid);
        ASSERT_EQ(job.containersToLoad.size(), 1u);
        ASSERT_EQ(job.products.size(), size_t(inst.types));
        ASSERT_EQ(job.lines.size(), size_t(inst.types));

        // The ratio is recomputed from the document, not taken from the generator.
        double volume = 0;
        for (size_t i = 0; i < job.lines.size(); ++i) {
            const TCheckProduct& p = job.products[i];
            EXPECT_EQ(job.lines[i].productid, p.productid);
            EXPECT_GE(job.lines[i].quantity, 1);
            for (double side : {p.length, p.width, p.height}) {
                EXPECT_GE(side, 25);
                EXPECT_LE(side, 115);
            }
            EXPECT_GT(p.weight, 0);
            volume += double(job.lines[i].quantity) * p.length * p.width * p.height;
            if (p.sideupok && p.endupok && p.turnable)
                ++turning[0];
            else if (p.turnable && !p.sideupok && !p.endupok)
                ++turning[1];
            else if (!p.turnable && !p.sideupok && !p.endupok)
                ++turning[2];
            else
                ADD_FAILURE() << p.productid << " is neither free, upright only nor fixed";
            if (p.height <= 35 && p.length >= 80) ++flat;
        }
        EXPECT_GE(volume / container, 1.2);
        EXPECT_LE(volume / container, 1.5);
        EXPECT_NEAR(volume / container, inst.volumeRatio, 1e-9);
    }
    // Every turning rule and flat, long boxes turn up in the set.
    EXPECT_GT(std::min({turning[0], turning[1], turning[2]}), 50);
    EXPECT_GT(flat, 50);
}

TEST(InstanceGenerator, FixedSeedsGiveTheSameJobs) {
    TQualityOptions a;
    TQualityOptions b;
    b.timeLimit = 1;
    const TQualityInstance x = MakeQualityInstance(12, 3, a);
    EXPECT_EQ(x.xml, MakeQualityInstance(12, 3, a).xml);
    EXPECT_NE(x.xml, MakeQualityInstance(12, 4, a).xml);
    // The time limit changes nothing but itself.
    std::string y = MakeQualityInstance(12, 3, b).xml;
    y.replace(y.find(R"(maxruntime="1")"), 14, R"(maxruntime="10")");
    EXPECT_EQ(x.xml, y);
    // Neither setting is written unless asked for (the XML defaults then apply); asked for, each
    // adds its attribute to the settings and changes nothing else.
    EXPECT_EQ(x.xml.find("maxnumpospercontainer"), std::string::npos);
    EXPECT_EQ(x.xml.find("maxnonimproveiters"), std::string::npos);
    TQualityOptions c;
    c.maxPosPerContainer = 0;
    c.maxNonImproving = 7;
    std::string z = MakeQualityInstance(12, 3, c).xml;
    const std::string added = R"( maxnumpospercontainer="0" maxnonimproveiters="7")";
    const std::size_t at = z.find(added);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(z.substr(0, at).rfind("<setting "), z.find("<setting "));
    z.erase(at, added.size());
    EXPECT_EQ(x.xml, z);
}

// The timing job holds exactly the asked number of boxes, small enough to come near the
// container's volume; fewer boxes than types still end with one unit per type.
TEST(InstanceGenerator, TimingJobHoldsExactlyTheUnits) {
    const double container = kQualityContainerLength * kQualityContainerWidth * kQualityContainerHeight;
    for (const int32_t units : {500, 11, 3}) {
        SCOPED_TRACE(units);
        const TQualityInstance inst = MakeTimingInstance(units, TQualityOptions{});
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(inst.xml, job, error)) << error;
        ASSERT_EQ(job.lines.size(), 10u);
        int64_t total = 0;
        double volume = 0;
        for (size_t i = 0; i < job.lines.size(); ++i) {
            const TCheckProduct& p = job.products[i];
            EXPECT_GE(job.lines[i].quantity, 1);
            for (double side : {p.length, p.width, p.height}) {
                EXPECT_GE(side, 25);
                EXPECT_LE(side, 60);
            }
            total += job.lines[i].quantity;
            volume += double(job.lines[i].quantity) * p.length * p.width * p.height;
        }
        EXPECT_EQ(total, std::max<int64_t>(units, 10));
        EXPECT_NEAR(volume / container, inst.volumeRatio, 1e-9);
        if (units == 500) {
            EXPECT_EQ(inst.name, "b500");
            EXPECT_GT(inst.volumeRatio, 0.8);
            EXPECT_EQ(inst.xml, MakeTimingInstance(500, TQualityOptions{}).xml);
        }
    }
}

}  // namespace
}  // namespace trv
