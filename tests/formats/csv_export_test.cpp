// The fixed and the rule-based CSV exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats/csv_export.hpp"
#include "writer_fixture.hpp"

namespace trv {
namespace {

using testing_writer::WriterTest;
namespace fs = std::filesystem;

// Binary mode keeps line ends as written, so the comparisons are byte for byte.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CSVExport : public WriterTest {
protected:
    // Each call makes a new exporter, so two exports in one test share the target file but no
    // exporter object.
    std::unique_ptr<TExportCSV> Exporter() { return std::make_unique<TExportCSV>(io, lh, logger); }

    // The filename is state of the exporter, so it is set under the same lock as the export that
    // uses it. The result waits in ok so that Unlock runs before the return.
    bool Frexo(const fs::path& target) {
        auto e = Exporter();
        e->Lock();
        e->putFilename(target.string());
        const bool ok = e->ExportCaseAsCSVFREXO(*vd);
        e->Unlock();
        return ok;
    }

    bool Custom(const fs::path& target, const std::string& xml) {
        auto e = Exporter();
        e->putFilename(target.string());
        return e->ExportCaseAsCustomCSV(*vd, xml);
    }
};

// Two products of one container, one product in two blocks summed, a second container; a
// second export appends without a second header.
TEST_F(CSVExport, FrexoLinesPerContainerAndProduct) {
    // This puts 2.5 of P2 into container 1, beside the P1 that the fixture already loads there.
    vd->loadedPackagesList.push_back(Block("P2", 0, 2.5, 1));
    vd->loadedContainersList.push_back(Loaded(2));
    vd->loadedContainersList.back()->maxlength = 12.345;
    vd->loadedPackagesList.push_back(Block("P1", 1, 4, 2));
    const fs::path target = dir / "frexo.csv";
    ASSERT_TRUE(Frexo(target));
    ASSERT_TRUE(Frexo(target));
    std::ifstream golden(std::string(TRV_TEST_DATA_DIR) + "/formats/frexo_export.csv", std::ios::binary);
    EXPECT_EQ(ReadAll(target), std::string((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>()));
    EXPECT_EQ(CountLogged(DrainLog(), "Exporting load to: " + target.string(), LL_INFO), 2);
}

// Each stage numbers its containers from 1: the second stage's container 1 lists its own blocks
// only, and the first stage's container 1 none of them.
TEST_F(CSVExport, FrexoMatchesBlocksByStageAndContainer) {
    vd->loadedContainersList.push_back(Loaded(2));
    vd->loadedPackagesList.push_back(Block("P1", 1, 4, 2));
    // The truck is number 1 like the fixture's container, and its P2 block also names container 1,
    // so only the stage tells them apart. Matching by number alone would list P2 under C1 and P1
    // under T2.
    auto truck = Loaded(1);
    truck->stage = 2;
    truck->containerid = "T2";
    vd->loadedContainersList.push_back(std::move(truck));
    auto pallet = Block("P2", 1, 1, 1);
    pallet->stage = 2;
    vd->loadedPackagesList.push_back(std::move(pallet));
    const fs::path target = dir / "stages.csv";
    ASSERT_TRUE(Frexo(target));
    std::vector<std::string> rows;
    std::istringstream lines(ReadAll(target));
    for (std::string line; std::getline(lines, line);) {
        // LoadId, Sequence, ContainerId, ProductId, Quantity
        std::istringstream fields(line);
        std::string f, row;
        // Cutting "L1, 1, C1" at the commas leaves the blank after each comma at the head of the
        // next field. Joining the fields without a separator therefore gives "L1 1 C1".
        for (int i = 0; i < 5 && std::getline(fields, f, ','); ++i) row += f;
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"LoadId Sequence ContainerId ProductId Quantity", "L1 1 C1 P1 5",
                                              "L1 2 C1 P1 4", "L1 1 T2 P2 1"}));
}

// A case without loaded containers is still a successful export: the file gets the header and a
// line naming the load, and the log gets a warning instead of an error.
TEST_F(CSVExport, FrexoWithoutLoadWritesNoLoad) {
    vd->loadedContainersList.clear();
    const fs::path target = dir / "none.csv";
    ASSERT_TRUE(Frexo(target));
    EXPECT_EQ(ReadAll(target), std::string(kFrexoHeader) + "\nL1 - No Load\n");
    EXPECT_EQ(CountLogged(DrainLog(), "No solution created for case: " + target.string(), LL_WARNING), 1);
}

TEST_F(CSVExport, FrexoFailureIsReportedAndWritesNothing) {
    const fs::path target = dir / "old.csv";
    std::ofstream(target) << "old\n";
    // The fixture has no product GONE. Its block comes after valid ones, so the unchanged file
    // also shows that no rows of those were written before the failure.
    vd->loadedPackagesList.push_back(Block("GONE", 0, 1));
    EXPECT_FALSE(Frexo(target));
    EXPECT_EQ(ReadAll(target), "old\n");
    EXPECT_EQ(CountLogged(DrainLog(), "Error during CSV export to " + target.string() + ": unknown product GONE",
                          LL_ERROR),
              1);
    // A target that cannot be opened.
    EXPECT_FALSE(Frexo(dir));
    EXPECT_EQ(CountLogged(DrainLog(), "Error during CSV export to " + dir.string(), LL_ERROR), 1);
}

TEST_F(CSVExport, CustomRules) {
    struct TCase {
        const char* name;
        const char* section;  // lines of [CustomOutput]
        const char* xml;
        const char* expected;
    };
    // A separator ends a piece and writes it as a line, so what follows the last separator is
    // dropped: "a!b!c" gives a and b, "a!b!c!" also c. Empty pieces write no line, as "t!!u!"
    // shows. When no rule matches, the document itself is cut up in the same way. The two-line
    // section with only rule 2 does not reach that rule, while the five-line sections do.
    const TCase cases[] = {
        {"two separators write two pieces", "Search1=x\nToken1=a!b!c\n", "x", "a\nb\n"},
        {"a closing separator writes the third", "Search1=x\nToken1=a!b!c!\n", "x", "a\nb\nc\n"},
        {"quoted pieces", "Search1=x\nToken1=\"p!q\"!\"r\"\"s\"t!!u!\n", "x", "p!q\nr\"s\nt\nu\n"},
        {"no match splits the document", "Search1=zzz\nToken1=t\n", "one!two!three", "one\ntwo\n"},
        {"no match and no separator", "Search1=zzz\nToken1=t\n", "<vexlo/>", ""},
        {"groups, any case, line anchors", "Search1=^<b id=\"(\\w+)\"/>\\n?\nToken1=$1;row!\n",
         "<b ID=\"A\"/>\n<b id=\"B\"/>\n", "A;row\nB;row\n"},
        {"each rule reads the document", "Search1=x\nToken1=1!\nSearch2=x\nToken2=2!\nFileAction=new\n", "x",
         "1\n2\n"},
        {"rules past the line count are not tried", "Search2=x\nToken2=2!\n", "x", ""},
        {"a rule needs both halves", "Search1=x\nToken1=\nSearch2=x\nToken2=2!\nFileAction=new\n", "x", "2\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseSettings(std::string("[CustomOutput]\n") + c.section);
        const fs::path target = dir / "custom.csv";
        // The old content is missing from every expected text, also in the rows without a
        // FileAction: replacing the target is the default, even when the export writes nothing.
        std::ofstream(target) << "old\n";
        ASSERT_TRUE(Custom(target, c.xml));
        EXPECT_EQ(ReadAll(target), c.expected);
        // The work file has the target's name with the extension tmptmp, and a successful export
        // must not leave it behind.
        EXPECT_FALSE(fs::exists(dir / "custom.tmptmp"));
    }
}

// The example settings' rule writes a line per block of a result, whatever lies between the blocks.
TEST_F(CSVExport, TheExampleRuleWritesALinePerBlock) {
    std::ifstream ini(std::string(TRV_TEST_DATA_DIR) + "/../../examples/trevalo.ini");
    ASSERT_TRUE(ini.good());
    std::string section, line;
    bool inSection = false;
    while (std::getline(ini, line)) {
        // Every line that starts with a bracket switches the copying on or off, so the section
        // ends at the next header. Searching backwards from position 0 can match only at the start
        // of the line, which leaves text after the header free.
        if (!line.empty() && line[0] == '[') inSection = line.rfind("[CustomOutput]", 0) == 0;
        if (inSection) section += line + "\n";
    }
    // Without this check, a section missing from the example file would show up only later, as a
    // puzzling difference in the exported text.
    ASSERT_NE(section.find("Search1="), std::string::npos) << section;
    UseSettings(section);
    // The two blocks differ on purpose: A has an autoid before its productid and a loadid after
    // its quantity, B has neither. The XML declaration and the container tags around them must
    // leave no trace in the output.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<trevalo><container id=\"T\">\n"
        "<block id=\"A\" autoid=\"1\" productid=\"A\" quantity=\"12\" loadid=\"L\"/>\n"
        "</container><container id=\"U\">\n<block id=\"B\" productid=\"B\" quantity=\"3\"/>\n"
        "</container></trevalo>\n";
    const fs::path target = dir / "example.csv";
    ASSERT_TRUE(Custom(target, xml));
    EXPECT_EQ(ReadAll(target), "A,12\nB,3\n");
}

TEST_F(CSVExport, CustomAppendOrReplace) {
    const fs::path target = dir / "out.csv";
    UseSettings("[CustomOutput]\nFileAction=append\nSearch1=x\nToken1=row!\n");
    ASSERT_TRUE(Custom(target, "x"));
    ASSERT_TRUE(Custom(target, "x"));
    EXPECT_EQ(ReadAll(target), "row\nrow\n");
    // The target holds two rows by now, so a single row afterwards proves that it was replaced.
    UseSettings("[CustomOutput]\nFileAction=new\nSearch1=x\nToken1=row!\n");
    ASSERT_TRUE(Custom(target, "x"));
    EXPECT_EQ(ReadAll(target), "row\n");
}

// A failure leaves the target as it was, and the caller hears of it.
TEST_F(CSVExport, CustomFailureKeepsTheTarget) {
    const fs::path target = dir / "keep.csv";
    std::ofstream(target) << "old\n";

    // The lone parenthesis is an unclosed group and no valid expression. The error gives the
    // number of the rule, which is how a user finds the faulty line in the settings.
    UseSettings("[CustomOutput]\nSearch1=(\nToken1=t!\n");
    EXPECT_FALSE(Custom(target, "x"));
    EXPECT_EQ(ReadAll(target), "old\n");
    EXPECT_EQ(CountLogged(DrainLog(), "Error during CSV export to " + target.string() + ": rule 1", LL_ERROR), 1);

    // The work file cannot be made: a folder with content stands in its place.
    UseSettings("[CustomOutput]\nSearch1=x\nToken1=t!\n");
    // For the target keep.csv the work file is keep.tmptmp. The folder holds another one, so it
    // can be neither opened as a file nor removed as an empty folder.
    fs::create_directories(dir / "keep.tmptmp" / "inside");
    EXPECT_FALSE(Custom(target, "x"));
    EXPECT_EQ(ReadAll(target), "old\n");
    EXPECT_EQ(CountLogged(DrainLog(), "Error during CSV export to " + target.string(), LL_ERROR), 1);

    // Appending to something that is no file.
    UseSettings("[CustomOutput]\nFileAction=append\nSearch1=x\nToken1=t!\n");
    EXPECT_FALSE(Custom(dir / "keep.tmptmp", "x"));
}

TEST_F(CSVExport, SplitPieces) {
    using V = std::vector<std::string>;
    // Empty text has no pieces at all, whereas a separator always has a piece on both sides, even
    // an empty one. That empty last piece is what lets the rule "a!b!c!" write its c, since the
    // last piece is never written.
    EXPECT_EQ(SplitCustomPieces(""), V{});
    EXPECT_EQ(SplitCustomPieces("a"), V{"a"});
    EXPECT_EQ(SplitCustomPieces("a!"), (V{"a", ""}));
    EXPECT_EQ(SplitCustomPieces("!a"), (V{"", "a"}));
    EXPECT_EQ(SplitCustomPieces("\"a!b\"c!d"), (V{"a!b", "c", "d"}));
    // A quote that is never closed takes the rest of the text, separators included.
    EXPECT_EQ(SplitCustomPieces("\"unclosed!x"), (V{"unclosed!x"}));
}

TEST_F(CSVExport, ProcessExporterAndLineLookup) {
    // The exporter is shared by the whole process, so one left from earlier is dropped first and
    // the calls below start from a new one. The resets at the end keep this one from later tests.
    ResetCSVExporterForTests();
    UseSettings("");
    ResetIOForTests();
    std::shared_ptr<IExportCSV> e = GetCSVExporter();
    EXPECT_EQ(e, GetCSVExporter());
    // No export hands the exporter a job state.
    EXPECT_EQ(e->FindPackageToLoad("P1", 0), -1);
    e->putSolution(*vd->Solution);
    ResetCSVExporterForTests();
    ResetIOForTests();
}

}  // namespace
}  // namespace trv
