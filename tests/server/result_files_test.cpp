#include "server/result_files.hpp"

#include <gtest/gtest.h>

#include <set>

#include "model/io_fixture.hpp"

namespace trv::test {
namespace {

// Ids that today's cleaning maps onto one name each get a file of their own; an id that is a safe
// name as it stands keeps its name; an answer without an id is named after its input file.
TEST(ResultFiles, CollidingIdsGetANameEach) {
    TServerFolders folders;
    const std::string out = folders.Dir("out");
    const std::string longA = std::string(230, 'L') + "-a";
    const std::string longB = std::string(230, 'L') + "-b";
    const struct {
        std::string id;
        const char* input;
        std::string expected;  // file name in the output folder
    } cases[] = {
        {"EXAMPLE-1", "", "EXAMPLE-1.xml"},
        {"A_B", "", "A_B.xml"},
        {"X:EXAMPLE-1", "", "EXAMPLE-1_000000000000000000000003.xml"},
        {"A/B", "", "A_B_000000000000000000000004.xml"},
        {"A*B", "", "A_B_000000000000000000000005.xml"},
        {"C:evil-colon", "", "evil-colon_000000000000000000000006.xml"},
        {".hidden", "", "file_000000000000000000000007.xml"},
        {"trail.", "", "file_000000000000000000000008.xml"},
        {"..", "", "file_000000000000000000000009.xml"},
        {"   ", "", "file_000000000000000000000010.xml"},
        {"../../../x", "", "file_000000000000000000000011.xml"},
        {longA, "", std::string(175, 'L') + "_000000000000000000000012.xml"},
        {longB, "", std::string(175, 'L') + "_000000000000000000000013.xml"},
        {"", "/in/broken.json", "broken_000000000000000000000014.xml"},
        {"", "/in/also broken.xml", "also broken_000000000000000000000015.xml"},
        {"", "", "file_000000000000000000000016.xml"},
    };
    std::set<std::string> names;
    int n = 0;
    for (const auto& c : cases) {
        char id[32];
        std::snprintf(id, sizeof id, "%024d", ++n);
        const std::string path = PickResultFile(out, c.id, id, c.input, ".xml", "file a.xml");
        EXPECT_EQ(path, out + c.expected) << c.id;
        EXPECT_LE(path.size() - out.size(), std::size_t(204)) << c.id;
        EXPECT_TRUE(names.insert(path).second) << c.id;
    }

    // A name of its own already taken (another server's job of the same id) gets a counter; an id
    // that is its own name is the same file for every job of that id and source.
    folders.Write("out/A_B_000000000000000000000004.xml", "");
    EXPECT_EQ(PickResultFile(out, "A/B", "000000000000000000000004", "", ".xml", "file a.xml"),
              out + "A_B_000000000000000000000004_2.xml");
    folders.Write("out/EXAMPLE-1.xml", "");
    EXPECT_EQ(PickResultFile(out, "EXAMPLE-1", "000000000000000000000099", "", ".xml", "file a.xml"),
              out + "EXAMPLE-1.xml");
}

// A name belongs to the source that took it: the same source (input file, CSV load, peer) replaces
// its own result, every other source takes the next name that is free or its own. A file whose
// source is not known (written before sources were noted) is never replaced, and a name picked and
// not yet written is not given to another source.
TEST(ResultFiles, ANameBelongsToItsSource) {
    TServerFolders folders;
    const std::string out = folders.Dir("out");
    folders.Write("out/OLD.xml", "from before");
    const struct {
        const char* source;
        const char* id;
        const char* name;
    } steps[] = {
        {"file a.xml", "EX", "EX.xml"},
        {"peer 127.0.0.2", "EX", "EX_2.xml"},
        {"file a.xml", "EX", "EX.xml"},
        {"peer 127.0.0.2", "EX", "EX_2.xml"},
        {"file b.xml", "EX", "EX_3.xml"},
        {"file rows.csv #1", "A", "A.xml"},
        {"file rows.csv #2", "A", "A_2.xml"},
        {"file rows.csv #1", "A", "A.xml"},
        {"peer 127.0.0.1", "OLD", "OLD_2.xml"},
    };
    int n = 0;
    for (const auto& step : steps) {
        char id[32];
        std::snprintf(id, sizeof id, "%024d", ++n);
        const std::string path = PickResultFile(out, step.id, id, "", ".xml", step.source);
        EXPECT_EQ(path, out + step.name) << step.source << " " << step.id;
        folders.Write("out/" + std::string(step.name), step.source);
    }
    EXPECT_EQ(folders.Read("out/EX.xml"), "file a.xml");
    EXPECT_EQ(folders.Read("out/OLD.xml"), "from before");

    EXPECT_EQ(PickResultFile(out, "NEW", "1", "", ".json", "peer 10.0.0.1"), out + "NEW.json");
    EXPECT_EQ(PickResultFile(out, "NEW", "2", "", ".json", "peer 10.0.0.2"), out + "NEW_2.json");
    // Every source's result stays where it is when its file is written again.
    EXPECT_EQ(PickResultFile(out, "NEW", "3", "", ".json", "peer 10.0.0.1"), out + "NEW.json");
}

// An id that is its own name can read like a name made with another job's id ("A_B_" and its
// 24-digit id): whichever job picks first, picked and not yet written, the other gets a name of its
// own, also from the same source and after a retried write notes its source again.
TEST(ResultFiles, AnIdNeverMeetsANameMadeWithAJobsId) {
    TServerFolders folders;
    const std::string out = folders.Dir("out");
    const std::string first = "000000000000000000000001";
    const std::string second = "000000000000000000000002";
    // The id that is its own name first.
    EXPECT_EQ(PickResultFile(out, "A_B_" + first, "000000000000000000000077", "", ".xml", "peer 10.0.0.1"),
              out + "A_B_" + first + ".xml");
    EXPECT_EQ(PickResultFile(out, "A/B", first, "", ".xml", "peer 10.0.0.1"), out + "A_B_" + first + "_2.xml");
    // The name made with the job's id first, its write retried later.
    EXPECT_EQ(PickResultFile(out, "A/B", second, "", ".xml", "file a.xml"), out + "A_B_" + second + ".xml");
    NoteResultOwner(out + "A_B_" + second + ".xml", "file a.xml");
    EXPECT_EQ(PickResultFile(out, "A_B_" + second, "000000000000000000000078", "", ".xml", "file a.xml"),
              out + "A_B_" + second + "_2.xml");
    // A job without an id, named after its input file, and the id that reads like it.
    EXPECT_EQ(PickResultFile(out, "", "3", "/in/x.xml", ".json", "file x.xml"), out + "x_3.json");
    EXPECT_EQ(PickResultFile(out, "x_3", "4", "", ".json", "file x.xml"), out + "x_3_2.json");
}

TEST(ResultFiles, JsonByOutputFormatAndDocument) {
    const struct {
        TOutputFormat format;
        TPayloadType payload;
        bool json;
    } cases[] = {
        {TOutputFormat::auto_, JP_XML, false}, {TOutputFormat::auto_, JP_JSON, true},
        {TOutputFormat::auto_, JP_LOCUS, true}, {TOutputFormat::json, JP_XML, true},
        {TOutputFormat::locus, JP_XML, true},  {TOutputFormat::xml, JP_JSON, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultIsJson(c.format, c.payload), c.json) << int(c.format) << " " << int(c.payload);
}

}  // namespace
}  // namespace trv::test
