// Damaged JSON documents never crash a reader or the writer's echo: every mutation of the
// example documents is either no JSON, read, or refused with EJsonTypeError. Fixed seed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/json_dump.hpp"
#include "json_test_util.hpp"

namespace trv {
namespace {

class JsonReaderFuzz : public testing_json::JsonParserTest {};

TEST_F(JsonReaderFuzz, MutatedExamples) {
    const std::string examples = std::string(TRV_TEST_DATA_DIR) + "/../../examples/";
    const std::string sources[] = {testing_json::ReadFile(examples + "jobs/small_job.json"),
                                   testing_json::ReadFile(examples + "data/master.json")};
    const char alphabet[] = "{}[]:,\"0-9.eE tnfu\\";
    std::mt19937 rng(53);
    int read = 0;
    int refused = 0;
    int notJson = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = sources[round % 2];
        ASSERT_FALSE(text.empty());
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
                case 1: text.erase(at, 1 + rng() % 8); break;
                case 2: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
                default: text.resize(at); break;
            }
            if (text.empty()) text = "[";
        }
        const auto doc = TJsonDocument::Parse(text);
        if (!doc) {
            ++notJson;
            continue;
        }
        try {
            DumpJsonSections(*parser, doc.get(), round % 3 == 0);
            ++read;
        } catch (const EJsonTypeError&) {
            ++refused;
        }
        // The echo of a damaged input never fails the result.
        TXMLLoad load;
        const TJsonList<TXMLStage> none;
        const std::string result = parser->EncodeOptimizedLoad("J", text, 3, &load, none, {}, {}, {}, {}, {});
        ASSERT_NE(TJsonDocument::Parse(result), nullptr);
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(notJson, 0);
    EXPECT_GT(read + refused + notJson, 0);
}

}  // namespace
}  // namespace trv
