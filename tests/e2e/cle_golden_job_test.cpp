// Golden XML jobs over TCP through the container loading engine: the loaded containers and their
// blocks, every field the result gives, written at 17 significant digits and hashed. The jobs are
// bounded by iterations (a time limit that never decides, one search thread), so they repeat
// exactly. The fingerprints were taken before the construction's shared pieces moved into their
// own library; a move must leave every container and block as it was.
//
// On a failure the test prints the text in full (GOLDEN_PLANS_VERBOSE=1 prints it always).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "quality/check_documents.hpp"
#include "quality/instance_generator.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"

namespace trv {
namespace {

namespace fs = std::filesystem;

std::string G(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// Every container and block of the result, one line each, in document order.
std::string PlanText(const TCheckResult& r) {
    std::string t;
    for (const TCheckLoadedContainer& c : r.containers)
        t += "C " + std::to_string(c.seqno) + " " + c.containerid + " x" + std::to_string(c.frequency) + "\n";
    for (const TCheckBlock& b : r.blocks) {
        t += "B " + std::to_string(b.containerseqno) + " " + std::to_string(b.block) + " " + b.productid + " " +
             std::to_string(b.autoid) + " c" + std::to_string(b.configindex) + " o" +
             std::to_string(b.orientationindex) + " " + std::to_string(b.numdeep) + "x" + std::to_string(b.numwide) +
             "x" + std::to_string(b.numhigh) + " q" + G(b.quantity) + " " + G(b.length) + " " + G(b.width) + " " +
             G(b.height) + " @" + G(b.depthcoord) + " " + G(b.widthcoord) + " " + G(b.heightcoord) + " u" +
             G(b.unitlength) + " " + G(b.unitwidth) + " " + G(b.unitheight) + " s" + G(b.lengthspread) + " " +
             G(b.widthspread) + "\n";
    }
    for (const TCheckUnloaded& u : r.unloaded)
        t += "U " + std::to_string(u.autoid) + " " + u.productid + " " + std::to_string(u.quantity) + "\n";
    return t;
}

// FNV-1a, 64 bits.
uint64_t Hash(const std::string& text) {
    uint64_t h = 14695981039346656037ULL;
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

struct TGoldenJob {
    int32_t types;
    int32_t index;
    uint64_t fingerprint;
};

TEST(GoldenCleJobs, LoadedContainersAndBlocksRepeat) {
    // (types, instance) of the generated quality jobs and the fingerprint of their plans.
    const TGoldenJob jobs[] = {
        {3, 1, 0x1ebd810629adb782ULL},
        {5, 2, 0xd769a9b10a77574eULL},
        {8, 3, 0xe8bd54a8f63dafd7ULL},
        {12, 1, 0x0d460472a61b958aULL},
    };
    const bool verbose = std::getenv("GOLDEN_PLANS_VERBOSE") != nullptr;
    test::TScratch scratch("trv_e2e_golden_");
    TQualityServer server;
    std::string error;
    ASSERT_TRUE(server.Start(TServerStart{TRV_TREVALO_EXE, scratch.root.string(), 1}, error)) << error;
    {
        TLineClient client(server.Port());
        ASSERT_TRUE(client.Connected());
        TQualityOptions options;
        options.timeLimit = 100000;  // never decides
        options.threadMask = 1;
        options.maxNonImproving = 10;
        for (const TGoldenJob& g : jobs) {
            const TQualityInstance job = MakeQualityInstance(g.types, g.index, options);
            SCOPED_TRACE(job.name);
            std::string block;
            const bool answered = client.Ask("OPTIMIZE " + job.xml, block, std::chrono::seconds(600));
            ASSERT_TRUE(answered) << "no answer";
            TCheckResult result;
            ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
            const std::string text = PlanText(result);
            const uint64_t h = Hash(text);
            EXPECT_FALSE(result.blocks.empty());
            EXPECT_EQ(h, g.fingerprint) << "0x" << std::hex << h << "\n" << text;
            if (verbose) std::printf("%s 0x%016" PRIx64 "\n%s", job.name.c_str(), h, text.c_str());
        }
    }
    EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
}

}  // namespace
}  // namespace trv
