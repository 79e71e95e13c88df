// The example JSON documents against their reviewed listings (the same listings that
// "trevalo --dump-json" prints). Set TRV_UPDATE_GOLDEN=1 to write them anew, then review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "formats/json_dump.hpp"
#include "json_test_util.hpp"

namespace trv {
namespace {

using testing_json::DataPath;
using testing_json::ReadFile;

class JsonDumpGolden : public testing_json::JsonParserTest {};

TEST_F(JsonDumpGolden, ExampleDocuments) {
    const std::string examples = std::string(TRV_TEST_DATA_DIR) + "/../../examples/";
    const std::pair<const char*, const char*> cases[] = {
        {"jobs/small_job.json", "small_job_json.dump"},
        {"data/master.json", "master_json.dump"},
    };
    const bool update = std::getenv("TRV_UPDATE_GOLDEN") != nullptr;
    for (const auto& [document, listing] : cases) {
        SCOPED_TRACE(document);
        const std::string text = ReadFile(examples + document);
        ASSERT_FALSE(text.empty());
        const auto doc = testing_json::Doc(text);
        const std::string dump = DumpJsonSections(*parser, doc.get());
        if (update) std::ofstream(DataPath(listing), std::ios::binary) << dump;
        EXPECT_EQ(dump, ReadFile(DataPath(listing)));
    }
}

}  // namespace
}  // namespace trv
