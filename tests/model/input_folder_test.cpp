#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/file_lock.hpp"
#include "model/input_claim.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"

namespace trv {
namespace {

using test::CountOf;
using test::StartsWithAny;
using test::TLogCapture;
using test::TServerFolders;

// A server over scratch folders: its file access, its own inter-process lock and a log capture.
struct TServer {
    explicit TServer(const std::string& extraIni = {}) : folders(extraIni), io(folders.Ini()) {
        ResetFileLockForTests(std::make_shared<TFileLock>(folders.Dir("input")));
        // Files are ready as soon as they are written (a file written in the future is not).
        io.SetWriteWaitForTests(std::chrono::milliseconds(0));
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
        EXPECT_EQ(s.folders.Read("done/job_" + ext + ".done"), job);
        // The lock file stays until the job is delivered, so a crash meanwhile loses nothing.
        EXPECT_TRUE(s.folders.Exists("input/job_" + ext + ".lock"));
        const std::shared_ptr<TInputClaim> claim = s.io.TakeInputClaim();
        ASSERT_TRUE(claim);
        EXPECT_EQ(claim->JobPath(), path);
        EXPECT_FALSE(s.io.TakeInputClaim());
        claim->Release();
        EXPECT_FALSE(s.folders.Exists("input/job_" + ext + ".lock"));
        EXPECT_FALSE(kind.scan(s.io));
    }
}

// Without a done copy the job file stays, claimed, until its job is delivered.
TEST(InputFolder, JobFileStaysClaimedWhenItsDoneCopyCannotBeMade) {
    TServer s;
    s.folders.Write("input/job.xml", "<vexlo/>");
    ASSERT_TRUE(s.io.NewXMLFileAvailable());
    // A folder in the done copy's place: the copy cannot be renamed over it.
    std::filesystem::create_directories(s.folders.Path("done/job_xml.done/x"));
    std::string text;
    s.io.GetXMLFromFile(s.Current(), text);
    EXPECT_EQ(text, "<vexlo/>");
    EXPECT_TRUE(StartsWithAny(s.log.Texts(), "Error copying " + s.Current()));
    EXPECT_TRUE(s.folders.Exists("input/job.xml"));
    EXPECT_TRUE(s.folders.Exists("input/job_xml.lock"));
    EXPECT_FALSE(s.io.NewXMLFileAvailable());
    const std::shared_ptr<TInputClaim> claim = s.io.TakeInputClaim();
    ASSERT_TRUE(claim);
    claim->Release();
    EXPECT_FALSE(s.folders.Exists("input/job.xml"));
    EXPECT_FALSE(s.folders.Exists("input/job_xml.lock"));
}

// Written to after it was read (a writer that paused longer than the settle time): it is given
// back unanswered and read again by a later scan; neither its first text nor a done copy of that
// text is what counts.
TEST(InputFolder, JobFileChangedAfterItWasReadIsReadAgain) {
    TServer s;
    const std::string path = s.folders.Write("input/job.xml", "<vexlo>");
    ASSERT_TRUE(s.io.NewXMLFileAvailable());
    int reads = 0;
    s.io.SetAfterReadForTests([&](const std::string&) {
        if (++reads == 1) std::ofstream(path, std::ios::binary | std::ios::app) << "<load/></vexlo>";
    });
    std::string text;
    s.io.GetXMLFromFile(path, text);
    EXPECT_TRUE(s.io.LastReadDeferred());
    EXPECT_FALSE(s.io.TakeInputClaim());
    EXPECT_FALSE(s.folders.Exists("input/job_xml.lock"));
    EXPECT_FALSE(s.folders.Exists("done/job_xml.done"));
    EXPECT_EQ(CountOf(s.log.Texts(), "Job file " + path + " changed after it was read: read again"), 1u);

    ASSERT_TRUE(s.io.NewXMLFileAvailable());
    s.io.GetXMLFromFile(path, text);
    EXPECT_FALSE(s.io.LastReadDeferred());
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(text, "<vexlo><load/></vexlo>");
    EXPECT_EQ(s.folders.Read("done/job_xml.done"), text);
    EXPECT_FALSE(s.folders.Exists("input/job.xml"));
    s.io.TakeInputClaim()->Release();
}

// A file that changes at every look (a slow writer) is looked at once a scan and passed over:
// every later file is taken meanwhile. After ten looks it is taken as it stands; one that is
// still written after ten reads is answered as read and stays, claimed, for what comes after.
TEST(InputFolder, AFileStillBeingWrittenHoldsNoLaterFileBack) {
    TServer s;
    const std::string slow = s.folders.Write("input/a-slow.xml", "<vexlo>");
    s.folders.Write("input/b.xml", "<vexlo/>");
    s.folders.Write("input/c.xml", "<vexlo/>");
    int bytes = 0;
    // The writer adds a byte before every look and every read.
    const auto writeOn = [&] { std::ofstream(slow, std::ios::binary | std::ios::app) << char('a' + bytes++ % 26); };
    std::filesystem::last_write_time(slow, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    std::vector<std::string> taken;
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_TRUE(s.io.NewXMLFileAvailable());
        taken.push_back(s.Current());
        std::string text;
        s.io.GetXMLFromFile(s.Current(), text);
        EXPECT_EQ(text, "<vexlo/>");
        s.io.TakeInputClaim()->Release();
        writeOn();
    }
    const std::string in = s.folders.Dir("input");
    EXPECT_EQ(taken, (std::vector<std::string>{in + "b.xml", in + "c.xml"}));
    const std::string suspect = "Suspect " + slow + " is still being written - waiting 1 second";
    EXPECT_EQ(CountOf(s.log.Texts(), suspect), 2u);
    // Ten looks in all, then read as it stands; written on meanwhile, it is read again at later
    // scans, up to ten reads.
    int looks = 2;
    while (!s.io.NewXMLFileAvailable()) {
        ASSERT_LT(++looks, 10);
        writeOn();
    }
    EXPECT_EQ(looks, 9);
    EXPECT_EQ(CountOf(s.log.Texts(), suspect), 8u);
    s.io.SetAfterReadForTests([&](const std::string&) { writeOn(); });
    int reads = 0;
    std::string text;
    for (;;) {
        ++reads;
        s.io.GetXMLFromFile(slow, text);
        if (!s.io.LastReadDeferred()) break;
        ASSERT_LT(reads, 10);
        // Read again once the next look finds it unchanged since the read.
        ASSERT_TRUE(s.io.NewXMLFileAvailable());
    }
    EXPECT_EQ(reads, 10);
    EXPECT_TRUE(StartsWithAny(s.log.Texts(), "Job file " + slow + " is still changing"));
    EXPECT_TRUE(s.folders.Exists("input/a-slow.xml"));
    EXPECT_TRUE(s.folders.Exists("input/a-slow_xml.lock"));
    s.io.TakeInputClaim()->Release();
}

// A document that ends before it is complete (a writer that paused between two parts) is given
// back unanswered while it is younger than Data.IncompleteInputSettleTime: no done copy, no lock
// file, and the scans pass it over while it stands as read. With its rest it is read as any job;
// one that stays cut is answered as it stands once it is older than the bound.
TEST(InputFolder, DocumentThatEndsEarlyWaitsForItsRest) {
    for (const TJobKind& kind : kKinds) {
        SCOPED_TRACE(kind.extension);
        TServer s;
        const bool json = std::string(kind.extension) == "json";
        const std::string whole = json ? "{\"vexlo\":{\"loads\":[]}}" : "<vexlo><loads/></vexlo>";
        const std::string name = std::string("input/job.") + kind.extension;
        const std::string lock = std::string("input/job_") + kind.extension + ".lock";
        const std::string done = std::string("done/job_") + kind.extension + ".done";
        const std::string path = s.folders.Write(name, whole.substr(0, whole.size() / 2));
        ASSERT_TRUE(kind.scan(s.io));
        std::string text = "stale";
        kind.read(s.io, path, text);
        EXPECT_TRUE(s.io.LastReadDeferred());
        EXPECT_EQ(text, "");
        EXPECT_FALSE(s.io.TakeInputClaim());
        EXPECT_FALSE(s.folders.Exists(lock));
        EXPECT_FALSE(s.folders.Exists(done));
        EXPECT_FALSE(kind.scan(s.io)) << "taken again while it stands as read";

        std::ofstream(path, std::ios::binary | std::ios::app) << whole.substr(whole.size() / 2);
        ASSERT_TRUE(kind.scan(s.io));
        kind.read(s.io, path, text);
        EXPECT_FALSE(s.io.LastReadDeferred());
        EXPECT_EQ(text, whole);
        EXPECT_EQ(s.folders.Read(done), whole);
        s.io.TakeInputClaim()->Release();

        const std::string cut = whole.substr(0, 5);
        s.folders.Write(name, cut);
        ASSERT_TRUE(kind.scan(s.io));
        kind.read(s.io, path, text);
        EXPECT_TRUE(s.io.LastReadDeferred());
        s.Age(name);
        ASSERT_TRUE(kind.scan(s.io));
        kind.read(s.io, path, text);
        EXPECT_FALSE(s.io.LastReadDeferred());
        EXPECT_EQ(text, cut);
        EXPECT_EQ(s.folders.Read(done), cut);
        EXPECT_TRUE(StartsWithAny(s.log.Texts(), "Job file " + path + " still ends before its document is complete"));
        s.io.TakeInputClaim()->Release();
    }
}

// A file over the size cap is not read: it goes to its done copy as it is, and its claim says why
// it is refused.
TEST(InputFolder, JobFileOverTheSizeCapIsRefusedUnread) {
    TServer s("MaxInputFileSize=1024");
    const std::string big = "<vexlo>" + std::string(2000, ' ') + "</vexlo>";
    const std::string path = s.folders.Write("input/big.json", big);
    ASSERT_TRUE(s.io.NewJsonFileAvailable());
    std::string text = "stale";
    s.io.GetJsonFromFile(path, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(s.folders.Read("done/big_json.done"), big);
    EXPECT_FALSE(s.folders.Exists("input/big.json"));
    const std::shared_ptr<TInputClaim> claim = s.io.TakeInputClaim();
    ASSERT_TRUE(claim);
    const std::string refusal = "the file is larger than 1024 bytes (Data.MaxInputFileSize)";
    EXPECT_EQ(claim->Refusal(), refusal);
    EXPECT_EQ(CountOf(s.log.Texts(), "Job file " + path + " refused: " + refusal), 1u);
    // Put back at a stop, it is the same file again.
    std::string error;
    ASSERT_TRUE(claim->PutBackFile(s.folders.Path("done/big_json.done"), error)) << error;
    EXPECT_EQ(s.folders.Read("input/big.json"), big);
    EXPECT_FALSE(s.folders.Exists("input/big_json.lock"));
}

// A job file kept until delivery (no done copy) that changed meanwhile is not deleted with the
// claim: the scanners take it again.
TEST(InputFolder, KeptJobFileThatChangedIsTakenAgain) {
    TServer s;
    const std::string path = s.folders.Write("input/job.xml", "<vexlo/>");
    ASSERT_TRUE(s.io.NewXMLFileAvailable());
    std::filesystem::create_directories(s.folders.Path("done/job_xml.done/x"));
    std::string text;
    s.io.GetXMLFromFile(path, text);
    ASSERT_TRUE(s.folders.Exists("input/job.xml"));
    s.folders.Write("input/job.xml", "<vexlo><load/></vexlo>");
    s.io.TakeInputClaim()->Release();
    EXPECT_FALSE(s.folders.Exists("input/job_xml.lock"));
    EXPECT_EQ(s.folders.Read("input/job.xml"), "<vexlo><load/></vexlo>");
    EXPECT_TRUE(s.io.NewXMLFileAvailable());
}

// What a stop left behind, as the next start finds it: a claim no live process holds is run again
// from its done copy, or handed back to the scanners; a claim a live process holds is left.
TEST(InputFolder, StartRecoversClaimsThatNoLiveProcessHolds) {
    TServer s;
    // Read and retired, never delivered.
    s.folders.Write("input/a_xml.lock", "");
    s.folders.Write("done/a_xml.done", "<a/>");
    // Claimed, not yet read.
    s.folders.Write("input/b.json", "{}");
    s.folders.Write("input/b_json.lock", "");
    // Put back whole, stopped before its lock file went.
    s.folders.Write("input/c.xml", "<c/>");
    s.folders.Write("input/c_xml.lock", "");
    s.folders.Write("done/c_xml.done", "<c/>");
    // Retired, and a new file of that name arrived meanwhile: the old job runs first.
    s.folders.Write("input/d.xml", "<d new/>");
    s.folders.Write("input/d_xml.lock", "");
    s.folders.Write("done/d_xml.done", "<d old/>");
    // Nothing left to run.
    s.folders.Write("input/e_xml.lock", "");
    // Held by a live claim (another server).
    s.folders.Write("done/f_xml.done", "<f/>");
    int error = 0;
    const auto live = CreateInputClaim(s.folders.Dir("input") + "f.xml", s.folders.Dir("input") + "f_xml.lock", error);
    ASSERT_TRUE(live);

    std::vector<IIO::TRecoveredJob> jobs = s.io.RecoverInputClaims();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].claim->JobPath(), s.folders.Dir("input") + "a.xml");
    EXPECT_EQ(jobs[0].text, "<a/>");
    EXPECT_EQ(jobs[1].claim->JobPath(), s.folders.Dir("input") + "d.xml");
    EXPECT_EQ(jobs[1].text, "<d old/>");
    for (const char* gone : {"input/b_json.lock", "input/c_xml.lock", "input/e_xml.lock"})
        EXPECT_FALSE(s.folders.Exists(gone)) << gone;
    for (const char* kept : {"input/a_xml.lock", "input/d_xml.lock", "input/f_xml.lock", "input/b.json", "input/c.xml"})
        EXPECT_TRUE(s.folders.Exists(kept)) << kept;
    // A second start meanwhile finds the recovered claims held.
    EXPECT_TRUE(s.io.RecoverInputClaims().empty());
    // The new d.xml waits until the old one is delivered.
    std::vector<std::string> taken;
    while (s.io.NewXMLFileAvailable()) taken.push_back(s.Current());
    EXPECT_EQ(taken, (std::vector<std::string>{s.folders.Dir("input") + "c.xml"}));
    jobs[1].claim->Release();
    EXPECT_TRUE(s.io.NewXMLFileAvailable());
    EXPECT_EQ(s.Current(), s.folders.Dir("input") + "d.xml");
}

// Symbolic links, pipes and folders named like job files are never read; each is reported once.
TEST(InputFolder, OnlyRegularFilesAreRead) {
    TServer s;
    s.folders.Write("secret", "SECRET");
    std::filesystem::create_symlink(s.folders.Path("secret"), s.folders.Path("input/a.xml"));
    ASSERT_EQ(::mkfifo(s.folders.Path("input/b.xml").c_str(), 0600), 0);
    EXPECT_FALSE(s.io.NewXMLFileAvailable());
    EXPECT_FALSE(s.io.NewJsonFileAvailable());
    EXPECT_FALSE(s.io.NewXMLFileAvailable());
    const std::vector<std::string> lines = s.log.Texts();
    for (const char* name : {"a.xml", "b.xml"})
        EXPECT_EQ(CountOf(lines, "Input entry " + s.folders.Dir("input") + name + " is not a regular file: left as it is"),
                  1u);
    EXPECT_FALSE(s.folders.Exists("input/a_xml.lock"));
    for (const std::string& l : lines) EXPECT_EQ(l.find("SECRET"), std::string::npos);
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

// A file is read once it has stayed unchanged for one pause: at the first look only when it was
// last written at least one pause ago, else after a second look that finds it unchanged.
TEST(InputFolder, FreshFileIsLookedAtTwiceBeforeItIsRead) {
    TServer s;
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh);
        s.folders.Write("input/job.xml", "<vexlo/>");
        // In the future: however slow this machine, the first look finds it written within the pause.
        std::filesystem::last_write_time(s.folders.Path("input/job.xml"),
                                          std::filesystem::file_time_type::clock::now() +
                                              (fresh ? std::chrono::hours(1) : -std::chrono::hours(1)));
        // Written within the pause: passed over at the first look, taken at the next.
        EXPECT_EQ(s.io.NewXMLFileAvailable(), !fresh);
        if (fresh) {
            ASSERT_TRUE(s.io.NewXMLFileAvailable());
        }
        std::string text;
        s.io.GetXMLFromFile(s.Current(), text);
        EXPECT_EQ(text, "<vexlo/>");
        const std::string suspect = "Suspect " + s.Current() + " is still being written - waiting 1 second";
        EXPECT_EQ(CountOf(s.log.Texts(), suspect), fresh ? 1u : 0u);
        s.io.TakeInputClaim()->Release();
    }
}

TEST(InputFolder, FileStillBeingWrittenIsWaitedFor) {
    TServer s;
    s.folders.Write("input/empty.xml", "");
    // An empty file is looked at ten times, then read as it stands.
    int scans = 1;
    while (!s.io.NewXMLFileAvailable()) ASSERT_LE(++scans, 10);
    EXPECT_EQ(scans, 10);
    std::string text = "stale";
    s.io.GetXMLFromFile(s.Current(), text);
    EXPECT_EQ(text, "");
    const std::string suspect = "Suspect " + s.Current() + " is still being written - waiting 1 second";
    EXPECT_EQ(CountOf(s.log.Texts(), suspect), 10u);
    EXPECT_TRUE(s.folders.Exists("done/empty_xml.done"));
    EXPECT_FALSE(s.folders.Exists("input/empty.xml"));
    s.io.TakeInputClaim()->Release();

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
