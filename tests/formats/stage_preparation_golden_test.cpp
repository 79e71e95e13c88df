// A whole preparation against a listing kept in the test data: a master-data file and a job of two
// containers and five lines (a fixed box, matching codes, a configured product, a liquid).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "job_parser_fixture.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_job::JobParserTest;
using testing_xml::DataPath;
using testing_xml::ReadFile;

TEST_F(JobParserTest, StageOneOfTheGoldenJob) {
    parser->GetStaticXMLFromFile(DataPath("prepare_master.xml"));
    auto run = Parse(ReadFile(DataPath("prepare_job.xml")));
    ASSERT_TRUE(run.parsed);
    ASSERT_TRUE(Prepare(run, 1));
    const std::string dump = DumpCLEData(*run.cle);
    const std::string expected = ReadFile(DataPath("prepare_job.dump"));
    if (dump != expected) {
        const std::string actual = ::testing::TempDir() + "prepare_job.dump.actual";
        std::ofstream(actual, std::ios::binary) << dump;
        ADD_FAILURE() << "the listing differs; it is written to " << actual;
    }
}

}  // namespace
}  // namespace trv
