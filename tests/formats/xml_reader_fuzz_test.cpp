// Damaged documents: truncated and byte-mutated copies of a job and a master-data document. Every
// case runs a parse and every section operation (under the sanitizers in `make test`); the
// draws are fixed, so the cases repeat run after run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "formats/xml_reader.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_xml::DataPath;
using testing_xml::ReadFile;

struct TRunResult {
    bool ok = false;
    std::string dump;
};

TRunResult ReadAll(const std::string& text) {
    TOXMLParser parser;
    parser.Parse(text, 2504);
    TRunResult r;
    r.ok = parser.LastParseStatus().ok;
    r.dump = DumpXMLSections(parser);
    const int32_t counts =
        parser.GetNumLoads() + parser.GetNumStages() + parser.GetNumLoadedContainers() + parser.GetNumFixedBoxes();
    if (!r.ok) {
        EXPECT_TRUE(r.dump.empty()) << "sections of a text that was not read";
        EXPECT_EQ(counts, 0);
    }
    return r;
}

// Offset just after the root's end tag (the documents end with it, then a line end).
size_t RootEnd(const std::string& doc) {
    const size_t close = doc.rfind("</");
    return doc.find('>', close) + 1;
}

std::string Mutate(std::string text, std::mt19937& draw) {
    const int edits = 1 + static_cast<int>(draw() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = draw() % text.size();
        switch (draw() % 6) {
            case 0: text[at] = static_cast<char>(text[at] ^ (1u << (draw() % 8))); break;
            case 1: text.erase(at, 1); break;
            case 2: text.insert(at, 1, text[at]); break;
            case 3: text.insert(at, 1, '<'); break;
            case 4: text.insert(at, 1, '"'); break;
            default: text.insert(at, 1, '&'); break;
        }
    }
    return text;
}

TEST(XmlReaderFuzz, TruncatedAndMutatedDocuments) {
    constexpr int kMutationsPerDocument = 1000;
    std::mt19937 draw(20240530u);  // the engine's sequence is fixed by the standard
    int cases = 0;
    int mutatedRead = 0;  // both outcomes must occur, or the mutations test nothing
    int mutatedRejected = 0;
    for (const char* name : {"job_new.xml", "master_new.xml"}) {
        SCOPED_TRACE(name);
        const std::string doc = ReadFile(DataPath(name));
        ASSERT_FALSE(doc.empty());
        const TRunResult whole = ReadAll(doc);
        ASSERT_TRUE(whole.ok);
        ASSERT_FALSE(whole.dump.empty());
        const size_t rootEnd = RootEnd(doc);

        for (size_t cut = 0; cut < doc.size(); cut += 97, ++cases) {
            const TRunResult r = ReadAll(doc.substr(0, cut));
            if (cut < rootEnd) {
                EXPECT_FALSE(r.ok) << "cut at " << cut << " inside the root";
            } else {
                EXPECT_EQ(r.dump, whole.dump) << "cut at " << cut << " behind the root";
            }
        }
        for (int m = 0; m < kMutationsPerDocument; ++m, ++cases) ++(ReadAll(Mutate(doc, draw)).ok ? mutatedRead : mutatedRejected);
    }
    EXPECT_GE(cases, 2000);
    EXPECT_GT(mutatedRead, 100);
    EXPECT_GT(mutatedRejected, 100);
}

}  // namespace
}  // namespace trv
