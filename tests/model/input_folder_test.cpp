#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/file_lock.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"

namespace trv {
namespace {

using test::CountOf;
using test::TLogCapture;
using test::TServerFolders;

// A server over scratch folders: its file access, its own inter-process lock and a log capture.
struct TServer {
    explicit TServer(const std::string& extraIni = {}) : folders(extraIni), io(folders.Ini()) {
        ResetFileLockForTests(std::make_shared<TFileLock>(folders.Dir("input")));
        io.SetWriteWaitForTests(std::chrono::milliseconds(1));
        log.Drain();
    }
    ~TServer() { ResetFileLockForTests(); }

    // Stamps a file a minute in the past, so that a scan can tell it from what it sees later.
    void Age(const std::string& relative) const {
        std::filesystem::last_write_time(folders.Path(relative),
                                          std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    }
    std::string Current() { return io.GetProperties().currentFilename(); }

    TLogCapture log;
    TServerFolders folders;
    TIO io;
};

struct TJobKind {
    const char* extension;
    std::function<bool(IIO&)> scan;
    std::function<void(IIO&, const std::string&, std::string&)> read;
};

const TJobKind kKinds[] = {
    {"xml", [](IIO& io) { return io.NewXMLFileAvailable(); },
     [](IIO& io, const std::string& f, std::string& s) { io.GetXMLFromFile(f, s); }},
    {"json", [](IIO& io) { return io.NewJsonFileAvailable(); },
     [](IIO& io, const std::string& f, std::string& s) { io.GetJsonFromFile(f, s); }},
};

TEST(InputFolder, JobFileIsClaimedReadAsItIsAndRetired) {
    for (const TJobKind& kind : kKinds) {
        SCOPED_TRACE(kind.extension);
        TServer s;
        const std::string ext = kind.extension;
        // A tag ending one line and its attribute starting the next must stay apart.
        const std::string job = "<vexlo><load\r\nloadid=\"7\"/>\n</vexlo>";
        s.folders.Write("input/job." + ext, job);
        s.folders.Write("done/job_" + ext + ".done", "an older copy");

        ASSERT_TRUE(kind.scan(s.io));
        const std::string path = s.folders.Dir("input") + "job." + ext;
        const std::string lockName = s.folders.Dir("input") + "job_" + ext + ".lock";
        EXPECT_EQ(s.Current(), path);
        EXPECT_EQ(s.io.GetProperties().currentSolutionName(), s.folders.Dir("out") + "job");
        EXPECT_EQ(s.io.GetProperties().currentImageName(), s.folders.Dir("img") + "job");
        EXPECT_TRUE(s.folders.Exists("input/job_" + ext + ".lock"));
        EXPECT_EQ(CountOf(s.log.Texts(), "Locking: " + lockName), 1u);
        EXPECT_FALSE(kind.scan(s.io));  // claimed once only

        std::string text = "stale";
        kind.read(s.io, path, text);
        EXPECT_EQ(text, job);
        EXPECT_FALSE(s.folders.Exists("input/job." + ext));
        EXPECT_FALSE(s.folders.Exists("input/job_" + ext + ".lock"));
        EXPECT_EQ(s.folders.Read("done/job_" + ext + ".done"), job);
        EXPECT_EQ(CountOf(s.log.Texts(), "Freeing lock"), 1u);
        EXPECT_FALSE(kind.scan(s.io));
    }
}

TEST(InputFolder, LockedFileIsLeftAloneAndReportedOnce) {
    TServer s;
    s.folders.Write("input/job.xml", "<vexlo/>");
    s.folders.Write("input/job_xml.lock", "");
    s.Age("input/job.xml");
    EXPECT_FALSE(s.io.NewXMLFileAvailable());
    EXPECT_FALSE(s.io.NewXMLFileAvailable());
    const std::vector<std::string> lines = s.log.Texts();
    EXPECT_EQ(CountOf(lines, "File already locked: " + s.folders.Dir("input") + "job.xml"), 1u);
    EXPECT_TRUE(s.folders.Exists("input/job.xml"));
}

TEST(InputFolder, JobsAreTakenInNameOrderAndOnlyRegularFiles) {
    TServer s;
    for (const char* name : {"c.XML", "a.xml", "b.Xml", "notes.txt", "z.xml.bak"}) s.folders.Write(std::string("input/") + name, "x");
    std::filesystem::create_directories(s.folders.Path("input/0.xml"));
    std::vector<std::string> taken;
    while (s.io.NewXMLFileAvailable()) taken.push_back(s.Current());
    const std::string in = s.folders.Dir("input");
    EXPECT_EQ(taken, (std::vector<std::string>{in + "a.xml", in + "b.Xml", in + "c.XML"}));
}

TEST(InputFolder, StaticDataFilesAreNeverJobs) {
    TServer s("StaticProductFile=/srv/master/Products.JSON\nStaticDataFile=");
    s.folders.Write("input/PRODUCTS.json", "{}");
    s.folders.Write("input/order.json", "{}");
    ASSERT_TRUE(s.io.NewJsonFileAvailable());
    EXPECT_EQ(s.Current(), s.folders.Dir("input") + "order.json");
    EXPECT_FALSE(s.io.NewJsonFileAvailable());
    EXPECT_FALSE(s.folders.Exists("input/PRODUCTS_json.lock"));
}

TEST(InputFolder, FlagFileNamesAJobInTheInputFolder) {
    TServer s("UseFlagFileOnInput=1");
    s.folders.Write("input/job.xml", "<vexlo/>");
    s.folders.Write("input/go.flg", "/elsewhere/job.xml\r\nignored second line\n");
    ASSERT_TRUE(s.io.NewFlagFileAvailable());
    EXPECT_EQ(s.Current(), s.folders.Dir("input") + "job.xml");
    EXPECT_TRUE(s.folders.Exists("input/job_xml.lock"));
    EXPECT_FALSE(s.folders.Exists("input/go.flg"));
    EXPECT_FALSE(s.io.NewFlagFileAvailable());

    TServer off;
    off.folders.Write("input/go.flg", "job.xml");
    EXPECT_FALSE(off.io.NewFlagFileAvailable());
    EXPECT_TRUE(off.folders.Exists("input/go.flg"));
}

TEST(InputFolder, FlagFileNamingNoUsableFileIsDropped) {
    struct TCase {
        const char* line;
        const char* lookedFor;  // file name in the input folder that the error line names
    };
    const TCase cases[] = {
        {"C:\\data\\absent.xml", "absent.xml"},
        {"/elsewhere/", ""},
        {"", ""},
        {".", "."},
        {"..", ".."},
        {"../../etc/passwd", "passwd"},
        {"sub", "sub"},  // a folder, not a file
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        TServer s("UseFlagFileOnInput=1");
        std::filesystem::create_directories(s.folders.Path("input/sub"));
        const std::string flag = s.folders.Write("input/go.flg", std::string(c.line) + "\n");
        EXPECT_FALSE(s.io.NewFlagFileAvailable());
        EXPECT_FALSE(s.folders.Exists("input/go.flg"));
        const std::string error = "ERROR: Case file: " + s.folders.Dir("input") + c.lookedFor +
                                  " reported in flag file: " + flag + " not found. Skipping.";
        EXPECT_EQ(CountOf(s.log.Texts(), error), 1u);
    }
}

TEST(InputFolder, FileStillBeingWrittenIsWaitedFor) {
    TServer s;
    s.folders.Write("input/empty.xml", "");
    ASSERT_TRUE(s.io.NewXMLFileAvailable());
    s.log.Drain();
    std::string text = "stale";
    s.io.GetXMLFromFile(s.Current(), text);
    EXPECT_EQ(text, "");
    const std::string suspect = "Suspect " + s.Current() + " is still being written - waiting 1 second";
    EXPECT_EQ(CountOf(s.log.Texts(), suspect), 10u);
    EXPECT_TRUE(s.folders.Exists("done/empty_xml.done"));
    EXPECT_FALSE(s.folders.Exists("input/empty.xml"));

    // Seen empty, then written: ready once two looks agree.
    const std::string path = s.folders.Write("input/late.csv", "");
    EXPECT_FALSE(s.io.isFileReady(path));
    s.folders.Write("input/late.csv", "row;1\n");
    EXPECT_FALSE(s.io.isFileReady(path));
    EXPECT_TRUE(s.io.isFileReady(path));
    EXPECT_FALSE(s.io.isFileReady(s.folders.Dir("input") + "missing.csv"));
    const std::vector<std::string> lines = s.log.Texts();
    EXPECT_EQ(CountOf(lines, "Suspect " + path + " is still being written (GLE is 0)"), 2u);
    EXPECT_EQ(CountOf(lines, "Size of " + path + " is 6"), 2u);
}

}  // namespace
}  // namespace trv
