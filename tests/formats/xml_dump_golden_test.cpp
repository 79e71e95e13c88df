// Whole documents of both generations against their reviewed dumps. Set TRV_UPDATE_GOLDEN=1 to
// write the dumps anew (then review the difference before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "formats/xml_dump.hpp"
#include "formats/xml_reader.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_xml::DataPath;
using testing_xml::ReadFile;

// Parses each sample document, checks that the parser recognises its generation, and compares a
// text dump of the parsed sections with the stored one. A failed ASSERT ends the whole test and
// skips the remaining documents, while a differing dump or generation lets the loop go on.
TEST(XmlDumpGolden, DocumentsOfBothGenerations) {
    struct Case {
        const char* name;
        TXMLGeneration generation;
    };
    const Case cases[] = {
        {"master_new", TXMLGeneration::xgNew},
        {"master_old", TXMLGeneration::xgOld},
        {"job_new", TXMLGeneration::xgNew},
        {"job_old", TXMLGeneration::xgOld},
    };
    const bool update = std::getenv("TRV_UPDATE_GOLDEN") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = ReadFile(DataPath(std::string(c.name) + ".xml"));
        ASSERT_FALSE(xml.empty());
        TOXMLParser parser;
        parser.Parse(xml, 2504);
        ASSERT_TRUE(parser.LastParseStatus().ok) << parser.LastParseStatus().description;
        EXPECT_EQ(parser.Generation(), c.generation);
        const std::string dump = DumpXMLSections(parser);
        const std::string goldenPath = DataPath(std::string(c.name) + ".dump");
        // The temporary stream closes here, before the file is read back below. In update mode the
        // comparison therefore checks only that the dump was written and read unchanged.
        if (update) std::ofstream(goldenPath, std::ios::binary) << dump;
        EXPECT_EQ(dump, ReadFile(goldenPath));
    }
}

}  // namespace
}  // namespace trv
