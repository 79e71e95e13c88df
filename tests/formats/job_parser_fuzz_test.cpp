// Damaged job documents through the whole job parser: parse, then prepare every stage the load
// names (under the sanitizers in `make test`). The draws are fixed, so the cases repeat.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "job_parser_fixture.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_job::JobParserTest;
using testing_xml::DataPath;
using testing_xml::ReadFile;

std::string MutateJob(std::string text, std::mt19937& draw) {
    const int edits = 1 + static_cast<int>(draw() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = draw() % text.size();
        switch (draw() % 7) {
            case 0: text[at] = static_cast<char>(text[at] ^ (1u << (draw() % 8))); break;
            case 1: text.erase(at, 1); break;
            case 2: text.insert(at, 1, text[at]); break;
            case 3: text.insert(at, 1, '<'); break;
            case 4: text.insert(at, 1, '"'); break;
            case 5: text.insert(at, "-"); break;  // negative numbers
            default: text.insert(at, 1, '9'); break;  // large numbers
        }
    }
    return text;
}

TEST_F(JobParserTest, DamagedJobsNeverBreakParsingOrPreparation) {
    parser->GetStaticXMLFromFile(DataPath("prepare_master.xml"));
    constexpr int kMutationsPerDocument = 300;
    std::mt19937 draw(20240611u);
    int parsed = 0;
    int rejected = 0;
    for (const char* name : {"prepare_job.xml", "job_new.xml", "job_old.xml"}) {
        SCOPED_TRACE(name);
        const std::string doc = ReadFile(DataPath(name));
        ASSERT_FALSE(doc.empty());
        for (int m = 0; m < kMutationsPerDocument + 1; ++m) {
            const std::string text = m == 0 ? doc : MutateJob(doc, draw);
            for (const char* features : {"", "Brenn Hulvane 015 ACCESSORYBOX", "HZV VOSKENONLTL locus PF"}) {
                if (m % 3 != 0 && *features != '\0') continue;  // the feature sets on every third copy
                Features(features);
                auto run = Parse(text);
                ++(run.parsed ? parsed : rejected);
                if (!run.parsed) continue;
                // A damaged stage count gives as many preparations as it says, within reason.
                const int32_t stages = std::min(run.vd->Solution->numstages, 4);
                for (int32_t s = 1; s <= stages; ++s) Prepare(run, s);
                const std::string dump = DumpCLEData(*run.cle);
                EXPECT_FALSE(dump.empty());
            }
            Drain();
        }
    }
    EXPECT_GT(parsed, 100);
    EXPECT_GT(rejected, 50);
}

}  // namespace
}  // namespace trv
