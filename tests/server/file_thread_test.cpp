#include "server/file_thread.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <pugixml.hpp>
#include <thread>
#include <algorithm>
#include <atomic>

#include "foundation/helpers.hpp"
#include "model/file_ops.hpp"
#include "model/input_claim.hpp"
#include "server_process.hpp"
#include "worker_fixture.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;

// Pauses short enough for a test; every wait the test makes is on a condition.
TFileThreadOptions QuickOptions() {
    TFileThreadOptions o;
    o.feedDelay = 0ms;
    o.feedRetry = 1ms;
    o.idleScan = 1ms;
    o.readyStep = 1ms;
    o.queueFullStep = 1ms;
    o.mergeSettle = 1ms;
    return o;
}

// The loads of a CSV text, each summarised from its parsed document as
// "loadid:productid=quantity,...[+products:productid/length/width/height/weight,...]".
std::vector<std::string> Loads(std::string_view csv) {
    std::vector<std::string> loads;
    std::string xml;
    ForEachCSVLoad(csv, [&](const std::vector<TCSVRow>& rows) {
        xml.clear();
        AppendCSVJob(rows, xml);
        pugi::xml_document doc;
        if (!doc.load_string(xml.c_str())) {
            loads.push_back("ill-formed: " + xml);
            return true;
        }
        const pugi::xml_node root = doc.child("vexlo");
        std::string s = std::string(root.child("loads").child("load").attribute("loadid").value()) + ":";
        for (auto p : root.child("productstoload").children("producttoload"))
            s += std::string(p.attribute("productid").value()) + "=" + p.attribute("quantity").value() + ",";
        if (const pugi::xml_node products = root.child("products")) {
            s += "+products:";
            for (auto p : products.children("product")) {
                for (const char* a : {"productid", "length", "width", "height", "weight"})
                    s += std::string(p.attribute(a).value()) + "/";
                s += std::string(p.attribute("deletewithload").value()) + ",";
            }
        }
        loads.push_back(s);
        return true;
    });
    return loads;
}

TEST(CSVJobs, RowsBecomeOneDocumentPerLoad) {
    const struct {
        const char* name;
        std::string_view csv;
        std::vector<std::string> loads;
    } cases[] = {
        {"a load id that comes back starts a new load", "A,P1,2\nA,P2,3\nB,P1,1\nA,P3,4\n",
         {"A:P1=2,P2=3,", "B:P1=1,", "A:P3=4,"}},
        {"seven fields bring temporary products", "A,P1,2,10,20,30,5\nA,P2,1,1,2,3,4",
         {"A:P1=2,P2=1,+products:P1/10/20/30/5/true,P2/1/2/3/4/true,"}},
        {"the first row decides: six fields, no products", "A,P1,2,10,20,30\nA,P2,1,1,2,3,4\n", {"A:P1=2,P2=1,"}},
        {"a later short row adds no product", "A,P1,2,10,20,30,5\nA,P2,1\n",
         {"A:P1=2,P2=1,+products:P1/10/20/30/5/true,"}},
        {"CR before LF dropped, also on a last line without LF", "A,P1,2\r\nB,P2,7\r",
         {"A:P1=2,", "B:P2=7,"}},
        {"blank lines passed over, short rows kept for the job reader to refuse", "\nA,P1\nA,P1,2\n\n,,0\nB\n",
         {"A:P1=,P1=2,", ":=0,", "B:=,"}},
        {"fields after the seventh ignored", "A,P1,2,1,2,3,4,extra,more\n", {"A:P1=2,+products:P1/1/2/3/4/true,"}},
        {"markup in fields stays data", "L<1>,P\"1&2,3\n", {"L<1>:P\"1&2=3,"}},
        {"no rows, no load", "", {}},
        {"a byte-order mark is no part of the first load id", "\xEF\xBB\xBF" "BOM-1,P1,2\n", {"BOM-1:P1=2,"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Loads(c.csv), c.loads) << c.name;
}

// Rows the job reader would read otherwise than they are meant are reported with their line and
// stay in their loads as they stand, for the reader to refuse: quantities that are no whole number
// of zero or more, sizes that are no number above zero.
TEST(CSVJobs, RowsThatCannotBeReadAreReportedAndKeptWithTheirLine) {
    const std::string csv =
        "A,P1,abc\r\n"                 // 1
        "A,P1,-3\n"                     // 2
        "A,P1,2.7\n"                    // 3
        "A,P1,2.0\n"                    // 4: a whole number
        "\n"                            // 5: blank, passed over
        "A,P2\n"                        // 6
        "A,P3, 4 \n"                    // 7
        "A,P4,99999999999\n"            // 8
        "B,P1,1,10,x,30,5\n"            // 9
        "B,P1,1,10,20,0,5\n"            // 10
        "B,P1,1,10,20,30,-1\n"          // 11
        "B,P1,1,10,20,30,0\n"           // 12
        "B,P1,1,1e400,20,30,1\n";       // 13
    std::vector<std::string> skipped;
    std::vector<int64_t> lines;
    ForEachCSVLoad(
        csv,
        [&](std::vector<TCSVRow>& rows) {
            for (const TCSVRow& r : rows) lines.push_back(r.line);
            return true;
        },
        [&](int64_t line, const std::string& why) { skipped.push_back(std::to_string(line) + ": " + why); }, 1);
    EXPECT_EQ(lines, (std::vector<int64_t>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           "1: quantity \"abc\" is not a whole number of zero or more",
                           "2: quantity \"-3\" is not a whole number of zero or more",
                           "3: quantity \"2.7\" is not a whole number of zero or more",
                           "6: fewer than three fields",
                           "8: quantity \"99999999999\" is not a whole number of zero or more",
                           "9: width \"x\" is not a number above zero",
                           "10: height \"0\" is not a number above zero",
                           "11: weight \"-1\" is not a number above zero",
                           "12: weight \"0\" is not a number above zero",
                           "13: length \"1e400\" is not a number above zero",
                       }));
}

TEST(CSVJobs, DocumentAsTheOrchestratorReceivesIt) {
    std::string xml;
    ForEachCSVLoad("L1,P\"X,2,10,20,30,5\n", [&](const std::vector<TCSVRow>& rows) {
        AppendCSVJob(rows, xml);
        return true;
    });
    EXPECT_EQ(xml,
              "<vexlo><loads><load loadid=\"L1\"/></loads><productstoload>"
              "<producttoload loadid=\"L1\" productid=\"P&quot;X\" quantity=\"2\" /></productstoload>"
              "<products><product productid=\"P&quot;X\" length=\"10\" width=\"20\" height=\"30\" weight=\"5\" "
              "turnable=\"true\" flatok=\"true\" sideupok=\"true\" endupok=\"true\" type=\"Box\" deletewithload=\"true\" />"
              "</products></vexlo>");
}

// Scratch folders and services, and a file thread over them. The static-data files are
// input-folder neighbours in "data/".
class FileThreadTest : public ::testing::Test {
protected:
    void Make(const std::string& features, const std::string& extraData = "") {
        env = std::make_unique<TWorkerEnv>(extraData, features);
        lines = std::make_unique<TLogLines>(env->log);
        thread = std::make_unique<TFileThread>(QuickOptions(), GetIO(),
                                               std::make_shared<TFileLock>(env->folders.Dir("input")));
    }
    void TearDown() override {
        thread.reset();
        lines.reset();
        env.reset();
    }
    // Waits for the next job document (bounded) and delivers it: its part of its file's claim ends.
    std::string NextJob() {
        TCSVJob job;
        EXPECT_TRUE(WaitUntil([&] { return thread->getXML(job); })) << "no job document came";
        if (job.claim) job.claim->Release();
        return job.xml;
    }
    void Restart() {
        thread = std::make_unique<TFileThread>(QuickOptions(), GetIO(),
                                               std::make_shared<TFileLock>(env->folders.Dir("input")));
        thread->Start();
    }
    std::size_t Count(const std::string& line) { return CountOf(lines->All(), line); }
    // A whole round of the thread's loop, with its look at the input folder, has run after this
    // call: each round looks at the folder before it serves the updates, and an update queued
    // after a burst has been written is served in a later round than that burst.
    void Rounds() {
        for (int i = 0; i < 2; ++i) {
            thread->putUpdate("{\"depotid\":1}");
            ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
        }
    }
    std::unique_ptr<TWorkerEnv> env;
    std::unique_ptr<TLogLines> lines;
    std::unique_ptr<TFileThread> thread;
};

std::string LoadIdOf(const std::string& xml) {
    pugi::xml_document doc;
    doc.load_string(xml.c_str());
    return doc.child("vexlo").child("loads").child("load").attribute("loadid").value();
}

TEST_F(FileThreadTest, ACSVFileBecomesJobsAndIsRetired) {
    Make("SIMPLECSV");
    const std::string csv = "A,P1,1\r\nA,P2,2\r\nB,P1,3\r\nA,P3,4\r\n";
    env->folders.Write("input/orders.csv", csv);
    thread->Start();
    EXPECT_EQ(LoadIdOf(NextJob()), "A");
    EXPECT_EQ(LoadIdOf(NextJob()), "B");
    EXPECT_EQ(NextJob(), "<vexlo><loads><load loadid=\"A\"/></loads><productstoload><producttoload loadid=\"A\" "
                         "productid=\"P3\" quantity=\"4\" /></productstoload></vexlo>");
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/orders_csv.lock")); }));
    EXPECT_EQ(env->folders.Read("done/orders_csv.orig"), csv);
    EXPECT_FALSE(env->folders.Exists("input/orders.csv"));
    EXPECT_FALSE(env->folders.Exists("input/orders_csv.lock"));
    EXPECT_TRUE(lines->Has("New file detected: " + env->folders.Path("input/orders.csv")));
    EXPECT_EQ(GetIO()->GetProperties().currentFilename(), "orders.csv");
}

// Files the scan must leave: every CSV file without "SIMPLECSV" (the orchestrator would never take
// its jobs), and a file named like a static-data file (ASCII case ignored).
TEST_F(FileThreadTest, CSVFilesThatAreNoJobsAreLeftAlone) {
    const struct {
        const char* features;
        const char* file;
    } cases[] = {{"", "orders.csv"}, {"SIMPLECSV", "masters.CSV"}};
    for (const auto& c : cases) {
        Make(c.features, "StaticProductFile=/elsewhere/Masters.csv\n");
        env->folders.Write(std::string("input/") + c.file, "A,P1,1\n");
        thread->Start();
        Rounds();
        std::string xml;
        EXPECT_FALSE(thread->getXML(xml)) << c.file;
        EXPECT_TRUE(env->folders.Exists(std::string("input/") + c.file)) << c.file;
        EXPECT_FALSE(env->folders.Exists("input/" + CompanionFileName(c.file, ".lock"))) << c.file;
        EXPECT_FALSE(lines->HasPart("New file detected")) << c.file;
        TearDown();
    }
}

// The orchestrator takes no job for a while: the thread holds 16 and waits, merging the updates
// that come meanwhile; the rest follow in order once it takes them again.
TEST_F(FileThreadTest, AFullJobQueueHoldsNoUpdateBack) {
    Make("SIMPLECSV");
    std::string csv;
    for (int i = 0; i < 20; ++i) csv += "L" + std::to_string(i) + ",P,1\n";
    env->folders.Write("input/many.csv", csv);
    thread->Start();
    thread->putUpdate("{\"vexlo\":{\"containers\":{\"container\":[]}}}");
    ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
    EXPECT_TRUE(lines->Has("File thread: Container queue trigger"));
    for (int i = 0; i < 20; ++i) ASSERT_EQ(LoadIdOf(NextJob()), "L" + std::to_string(i));
    ASSERT_TRUE(WaitUntil([&] { return env->folders.Exists("done/many_csv.orig"); }));
}

// A stop before every load of a file is answered keeps the file's claim: its lock file notes each
// load queued and each answered, and the next start queues each load not answered, once, then reads
// the rest of the file.
TEST_F(FileThreadTest, AStopKeepsTheLoadsNotAnsweredForTheNextStart) {
    Make("SIMPLECSV 023");
    std::string csv;
    for (int i = 0; i < 20; ++i) csv += "L" + std::to_string(i) + ",P,1\n";
    env->folders.Write("input/many.csv", csv);
    thread->Start();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(LoadIdOf(NextJob()), "L" + std::to_string(i));
    ASSERT_TRUE(WaitUntil([&] { return thread->QueueLength() == TFileThread::MaxQueueLength; }));
    // The queued documents go with the thread, as with the process.
    thread.reset();
    EXPECT_TRUE(env->folders.Exists("input/many_csv.lock"));
    EXPECT_TRUE(lines->HasPart("left in the input folder"));

    Restart();
    for (int i = 3; i < 20; ++i) ASSERT_EQ(LoadIdOf(NextJob()), "L" + std::to_string(i));
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/many_csv.lock")); }));
    Rounds();
    std::string xml;
    EXPECT_FALSE(thread->getXML(xml)) << "a load came twice: " << xml;
    EXPECT_EQ(env->folders.Read("done/many_csv.orig"), csv);
    EXPECT_FALSE(env->folders.Exists("input/many.csv"));
    EXPECT_FALSE(env->folders.Exists("input/many_csv.lock"));
}

// A file rewritten whole (not appended to) while its loads wait: its loads already queued are not
// queued again, its new load is.
TEST_F(FileThreadTest, ARewrittenFileQueuesEachLoadOnce) {
    Make("SIMPLECSV 023");
    std::string csv;
    for (int i = 0; i < 20; ++i) csv += "L" + std::to_string(i) + ",P,1\n";
    const std::string path = env->folders.Write("input/again.csv", csv);
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return thread->QueueLength() == TFileThread::MaxQueueLength; }));
    env->folders.Write("input/.again.tmp", "NEW,P,1\n" + csv);
    std::filesystem::rename(env->folders.Path("input/.again.tmp"), path);
    std::vector<std::string> ids;
    for (int i = 0; i < 21; ++i) ids.push_back(LoadIdOf(NextJob()));
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/again_csv.lock")); }));
    Rounds();
    std::string xml;
    EXPECT_FALSE(thread->getXML(xml)) << "a load came twice: " << xml;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "NEW"), 1);
    EXPECT_TRUE(lines->Has("CSV file " + path + " was rewritten after it was read: its loads not yet queued are read"));
}

// A file whose time stamp keeps changing holds no other file back, and its load is queued once.
TEST_F(FileThreadTest, AFileTouchedAgainAndAgainHoldsNoOtherBack) {
    Make("SIMPLECSV 023");
    const std::string touched = env->folders.Write("input/a.csv", "A,P,1\n");
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Locking: " + env->folders.Path("input/a_csv.lock")); }));
    env->folders.Write("input/b.csv", "B,P,1\n");
    std::atomic<bool> touching{true};
    std::thread toucher([&] {
        // Until the test has what it waits for; a file already retired is not made again.
        std::error_code ec;
        const auto base = std::filesystem::last_write_time(touched, ec);
        for (int k = 1; touching.load() && !ec; ++k) {
            std::filesystem::last_write_time(touched, base + std::chrono::milliseconds(k), ec);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::string> ids;
    EXPECT_TRUE(WaitUntil([&] {
        TCSVJob job;
        if (!thread->getXML(job)) return false;
        ids.push_back(LoadIdOf(job.xml));
        if (job.claim) job.claim->Release();
        return ids.back() == "B";
    })) << "b.csv waited behind a.csv";
    touching = false;
    toucher.join();
    if (std::find(ids.begin(), ids.end(), "A") == ids.end()) ids.push_back(LoadIdOf(NextJob()));
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/a_csv.lock")); }));
    Rounds();
    std::string xml;
    EXPECT_FALSE(thread->getXML(xml)) << "a load came twice: " << xml;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "A"), 1);
}

// The journal in a claimed file's lock file as a start reads it: a record cut short by a crash
// is passed over, the records before it count.
TEST(CSVJobs, JournalRecordsReadBackAndACutRecordIsPassedOver) {
    TCSVJournalEntry load;
    load.seq = 1;
    load.occurrence = 2;
    load.firstLine = 7;
    load.rows = "A,P,1\nA,Q,2";
    TCSVJournalEntry refused;
    refused.seq = 2;
    refused.refusal = "the file has more than 2 rows (Data.MaxInputRows)";
    const std::string journal = CSVLoadRecord(load) + CSVLoadRecord(refused) + CSVDoneRecord(2);
    for (std::size_t cut = 0; cut <= journal.size(); ++cut) {
        const std::vector<TCSVJournalEntry> e = ReadCSVJournal(std::string_view(journal).substr(0, cut));
        const std::size_t whole = cut < CSVLoadRecord(load).size() ? 0 : cut < journal.size() - CSVDoneRecord(2).size() ? 1 : 2;
        ASSERT_EQ(e.size(), whole) << cut;
        if (whole >= 1) {
            EXPECT_EQ(e[0].rows, load.rows);
            EXPECT_EQ(e[0].occurrence, 2);
            EXPECT_EQ(e[0].firstLine, 7);
            EXPECT_FALSE(e[0].done);
        }
        if (whole == 2) {
            EXPECT_EQ(e[1].refusal, refused.refusal);
            EXPECT_EQ(e[1].done, cut == journal.size());
        }
    }
}

// An empty file is looked at a bounded number of times, then retired without a job: the files
// after it are taken meanwhile.
TEST_F(FileThreadTest, AnEmptyCSVFileIsRetiredAndTheNextIsTaken) {
    Make("SIMPLECSV 023");
    const std::string empty = env->folders.Write("input/a.csv", "");
    env->folders.Write("input/b.csv", "B,P1,1\n");
    thread->Start();
    EXPECT_EQ(LoadIdOf(NextJob()), "B");
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/b_csv.lock")); }));
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/a_csv.lock")); }));
    EXPECT_TRUE(lines->Has("CSV file " + empty + " holds no rows: it is retired without a job"));
    EXPECT_EQ(Count("Suspect " + empty + " is still being written (GLE is 0)"), 10u);
    EXPECT_TRUE(env->folders.Exists("done/a_csv.orig"));
    EXPECT_FALSE(env->folders.Exists("input/a.csv"));
    EXPECT_FALSE(env->folders.Exists("input/a_csv.lock"));
}

// Rows added while the loads of a file wait for room in the queue are read too: the file is
// deleted only as it was read, and its copy holds every row.
TEST_F(FileThreadTest, RowsAddedWhileLoadsAreQueuedAreRead) {
    Make("SIMPLECSV 023");
    std::string csv;
    for (int i = 0; i < 20; ++i) csv += "L" + std::to_string(i) + ",P,1\n";
    const std::string path = env->folders.Write("input/grows.csv", csv);
    thread->Start();
    // The queue is full: the file has been read and the thread waits for room.
    ASSERT_TRUE(WaitUntil([&] { return thread->QueueLength() == TFileThread::MaxQueueLength; }));
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "L20,P,1\nL21,P,2\n";
    }
    for (int i = 0; i < 22; ++i) ASSERT_EQ(LoadIdOf(NextJob()), "L" + std::to_string(i));
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/grows_csv.lock")); }));
    EXPECT_EQ(env->folders.Read("done/grows_csv.orig"), csv + "L20,P,1\nL21,P,2\n");
    EXPECT_FALSE(env->folders.Exists("input/grows.csv"));
    EXPECT_TRUE(lines->Has("CSV file " + path + " grew after it was read: its new rows are read as well"));
    std::string xml;
    EXPECT_FALSE(thread->getXML(xml));
}

// A row changes only its own job: the sizes of a stored product are not sent along (they would
// replace the stored product for every later job); rows that cannot be read and the missing
// containers are logged with file and row.
TEST_F(FileThreadTest, RowsAreCheckedAndNeverReplaceAStoredProduct) {
    Make("SIMPLECSV");
    {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = "STORED";
        p->length = 77;
        GetListHandler()->addProduct(std::move(p));
    }
    const std::string path = env->folders.Write("input/rows.csv", "A,STORED,2,10,20,30,5\nA,NEW,1,1,2,3,4\nA,NEW,2.7\n");
    thread->Start();
    const std::string xml = NextJob();
    EXPECT_EQ(xml.find("<product productid=\"STORED\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<product productid=\"NEW\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("productid=\"STORED\" quantity=\"2\""), std::string::npos) << xml;
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/rows_csv.lock")); }));
    const std::string row = "CSV file " + path + " row ";
    EXPECT_TRUE(lines->Has(row + "1: product STORED is a stored product: its stored sizes are used, not the row's"));
    EXPECT_TRUE(lines->Has(row + "3: quantity \"2.7\" is not a whole number of zero or more: the row is answered "
                                 "as a refused line"));
    EXPECT_NE(xml.find("productid=\"NEW\" quantity=\"2.7\""), std::string::npos) << xml;
    EXPECT_TRUE(lines->Has(row + "1: load A names no containers to load: CSV jobs are planned only with the feature "
                                 "code \"023\" (on every stored container)"));
    EXPECT_EQ(GetStaticData()->ProductList().Find("STORED")->length, 77);
}

// A file over either cap is not read: one job answers it as refused, and the file goes to its copy.
TEST_F(FileThreadTest, ACSVFileOverACapIsRefusedUnread) {
    const struct {
        const char* settings;
        std::string csv;
        const char* refusal;
    } cases[] = {
        {"MaxInputRows=2", "A,P,1\n\nA,P,2\nB,P,3\n", "the file has more than 2 rows (Data.MaxInputRows)"},
        {"MaxInputFileSize=1024", std::string(1025, '#'), "the file is larger than 1024 bytes (Data.MaxInputFileSize)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Make("SIMPLECSV 023", std::string(c.settings) + "\n");
        const std::string path = env->folders.Write("input/big.csv", c.csv);
        thread->Start();
        TCSVJob job;
        ASSERT_TRUE(WaitUntil([&] { return thread->getXML(job); }));
        EXPECT_EQ(job.xml, "");
        EXPECT_EQ(job.file, path);
        EXPECT_EQ(job.refusal, c.refusal);
        job.claim->Release();
        std::string xml;
        ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/big_csv.lock")); }));
        EXPECT_EQ(env->folders.Read("done/big_csv.orig"), c.csv);
        EXPECT_FALSE(env->folders.Exists("input/big.csv"));
        EXPECT_TRUE(lines->Has("CSV file " + path + " refused: " + c.refusal));
        EXPECT_FALSE(thread->getXML(xml));
        TearDown();
    }
}

// The claim a server left when it ended, as another server finds it: a journal in the lock file
// ("load" records with their rows, "done" for each answered load) and the retired file's copy.
struct TLeftClaim {
    std::string journal;
    std::string copy;  // the CSV file as it was read
};
TLeftClaim SixLoadsTwoAnswered() {
    TLeftClaim c;
    for (int i = 1; i <= 6; ++i) {
        const std::string rows = "L" + std::to_string(i) + ",P,1";
        c.copy += rows + "\n";
        TCSVJournalEntry e;
        e.seq = i;
        e.occurrence = 1;
        e.firstLine = i;
        e.rows = rows;
        c.journal += CSVLoadRecord(e);
    }
    c.journal += CSVDoneRecord(1) + CSVDoneRecord(2);
    return c;
}

// A journal that does not read to its end (cut, overwritten, empty, or no file at all in its
// place) is kept aside and named in an error, and every load it does not name as answered is read
// again from the retired file's copy; an intact journal runs only its unanswered loads.
TEST_F(FileThreadTest, ADamagedJournalIsKeptAndItsLoadsAreReadAgainFromTheCopy) {
    const TLeftClaim left = SixLoadsTwoAnswered();
    const struct {
        const char* name;
        std::function<void(TServerFolders&)> damage;
        std::vector<std::string> loads;  // queued again, in order
        bool error;
    } cases[] = {
        {"intact", [&](TServerFolders& f) { f.Write("input/rows_csv.lock", left.journal); },
         {"L3", "L4", "L5", "L6"}, false},
        {"cut within its third record",
         [&](TServerFolders& f) { f.Write("input/rows_csv.lock", left.journal.substr(0, 2 * 16 + 5)); },
         {"L1", "L2", "L3", "L4", "L5", "L6"}, true},
        {"cut within its last done record",
         [&](TServerFolders& f) { f.Write("input/rows_csv.lock", left.journal.substr(0, left.journal.size() - 3)); },
         {"L2", "L3", "L4", "L5", "L6"}, true},
        {"random bytes", [&](TServerFolders& f) { f.Write("input/rows_csv.lock", "\x17\xff garbage\n\x01"); },
         {"L1", "L2", "L3", "L4", "L5", "L6"}, true},
        {"empty", [&](TServerFolders& f) { f.Write("input/rows_csv.lock", ""); },
         {"L1", "L2", "L3", "L4", "L5", "L6"}, true},
        {"a folder in its place",
         [&](TServerFolders& f) { std::filesystem::create_directories(f.Path("input/rows_csv.lock/x")); },
         {"L1", "L2", "L3", "L4", "L5", "L6"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make("SIMPLECSV 023");
        env->folders.Write("done/rows_csv.orig", left.copy);
        c.damage(env->folders);
        const std::string lock = env->folders.Path("input/rows_csv.lock");
        thread->Start();
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < c.loads.size(); ++i) ids.push_back(LoadIdOf(NextJob()));
        EXPECT_EQ(ids, c.loads);
        ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + lock); }));
        Rounds();
        std::string xml;
        EXPECT_FALSE(thread->getXML(xml)) << "a load came twice: " << xml;
        EXPECT_EQ(lines->HasPart("CSV file " + env->folders.Path("input/rows.csv") + ": its journal " + lock +
                                 " does not read to its end"),
                  c.error);
        // What stood there is kept beside it.
        std::size_t kept = 0;
        for (const auto& e : std::filesystem::directory_iterator(env->folders.Path("input")))
            if (e.path().filename().string().ends_with(".damaged")) ++kept;
        EXPECT_EQ(kept, c.error && std::string(c.name) != "empty" ? 1u : 0u);
        EXPECT_FALSE(std::filesystem::exists(lock));
        TearDown();
    }
}

// A server sharing the folder ends while it holds a CSV file's loads: a running server takes them
// over at its next scan, not only at a start. A claim a live process holds is left alone.
TEST_F(FileThreadTest, AClaimAServerLeftIsTakenOverOnAScan) {
    Make("SIMPLECSV 023");
    thread->Start();
    Rounds();
    int error = 0;
    const auto live = CreateInputClaim(env->folders.Path("input/live.csv"), env->folders.Path("input/live_csv.lock"),
                                       error);
    ASSERT_TRUE(live);
    env->folders.Write("input/live.csv", "LIVE,P,1\n");
    const TLeftClaim left = SixLoadsTwoAnswered();
    env->folders.Write("done/rows_csv.orig", left.copy);
    env->folders.Place("input/rows_csv.lock", left.journal);
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(LoadIdOf(NextJob()));
    EXPECT_EQ(ids, (std::vector<std::string>{"L3", "L4", "L5", "L6"}));
    ASSERT_TRUE(WaitUntil([&] { return lines->Has("Freeing lock file: " + env->folders.Path("input/rows_csv.lock")); }));
    EXPECT_TRUE(lines->Has("CSV file " + env->folders.Path("input/rows.csv") +
                           ": 4 load(s) not answered by a server that has ended are queued again"));
    Rounds();
    std::string xml;
    EXPECT_FALSE(thread->getXML(xml)) << xml;
    EXPECT_TRUE(env->folders.Exists("input/live.csv"));
    live->Release();
}

// A CSV file whose name leaves no room for its lock file (five bytes more) is renamed to a shorter
// name and taken as any other.
TEST_F(FileThreadTest, ACSVFileWithANameTooLongForItsLockFileIsTaken) {
    Make("SIMPLECSV 023");
    const std::string name = std::string(250, 'n') + ".csv";  // 254 bytes
    env->folders.Write("input/" + name, "LONG,P,1\n");
    thread->Start();
    TCSVJob job;
    ASSERT_TRUE(WaitUntil([&] { return thread->getXML(job); }));
    EXPECT_EQ(LoadIdOf(job.xml), "LONG");
    const std::string taken(FileNamePartOf(job.file));
    EXPECT_LE(taken.size() + 5, 255u);
    EXPECT_TRUE(taken.ends_with(".csv")) << taken;
    EXPECT_TRUE(lines->HasPart("leaves no room for its lock file"));
    job.claim->Release();
    ASSERT_TRUE(WaitUntil([&] { return lines->HasPart("Freeing lock file: "); })) << ::testing::PrintToString(lines->All());
    EXPECT_FALSE(env->folders.Exists("input/" + name));
    EXPECT_TRUE(env->folders.Exists("done/" + CompanionFileName(taken, ".orig")));
}

// A file that cannot be retired is an error; it keeps its lock file and is not taken again.
TEST_F(FileThreadTest, AFailedCSVFileIsLoggedAndNotTakenAgain) {
    Make("SIMPLECSV");
    std::filesystem::remove_all(env->folders.Path("done"));
    env->folders.Write("input/orders.csv", "A,P1,1\n");
    thread->Start();
    EXPECT_EQ(LoadIdOf(NextJob()), "A");
    ASSERT_TRUE(WaitUntil([&] { return lines->HasPart("CSV file " + env->folders.Path("input/orders.csv") + " not handled: cannot write"); }));
    Rounds();
    EXPECT_EQ(Count("New file detected: " + env->folders.Path("input/orders.csv")), 1u);
    EXPECT_TRUE(env->folders.Exists("input/orders_csv.lock"));
    EXPECT_TRUE(env->folders.Exists("input/orders.csv"));
}

// Where an update goes: each collection to the document it belongs to, one update to several
// when it holds several kinds; a text that is no document by the first of container, customer,
// product, depotid it mentions (case counts).
TEST_F(FileThreadTest, UpdatesAreRoutedByTheirCollections) {
    const struct {
        const char* json;
        const char* queues;  // in the order they are served; empty: dropped
    } cases[] = {
        {R"({"vexlo":{"products":{"product":[{"productid":"P","containerid":"C"}]}}})", "Product"},
        {R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"customernumber":"1","product":"P"}]}}})", "Customer"},
        {R"({"vexlo":{"products":{"product":[{"productid":"P"}]}}})", "Product"},
        {R"({"vexlo":{"depots":{"depot":[{"depotid":"D"}]}}})", "Depot"},
        {R"({"vexlo":{"products":{"product":[]},"containers":{"container":[]},"configs":{"config":[]}}})",
         "ContainerProduct"},
        {R"({"vexlo":{"Products":[],"DEPOTS":[]}})", ""},
        {R"(not a document about a container)", "Container"},
    };
    for (const auto& c : cases) {
        Make("");
        thread->putUpdate(c.json);
        EXPECT_EQ(thread->isMerging(), *c.queues != '\0') << c.json;
        thread->Start();
        ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); })) << c.json;
        std::string served;
        for (const char* q : {"Container", "Customer", "Product", "Depot"})
            if (lines->Has(std::string("File thread: ") + q + " queue trigger")) served += q;
        EXPECT_EQ(served, c.queues) << c.json;
        EXPECT_EQ(lines->Has("Lock product q"), std::string(c.queues).find("Product") != std::string::npos) << c.json;
        EXPECT_EQ(lines->HasPart("Update dropped"), *c.queues == '\0') << c.json;
        TearDown();
    }
}

// Static-data files with a cached document each, loaded at start under "BrennFeed".
class FileThreadFeedTest : public FileThreadTest {
protected:
    void MakeWithFeed(bool feed = true,
                      const std::string& containers = R"({"vexlo":{"containers":{"container":[{"containerid":"OLD"}]}}})") {
        folders = std::make_unique<TServerFolders>();
        container = folders->Write("containers.json", containers);
        customer = folders->Write("customers.json", "{\"vexlo\":{}}");
        product = folders->Write("products.json", "{\"vexlo\":{}}");
        Make(feed ? "BrennFeed" : "", "StaticContainerFile=" + container + "\nStaticCustomerFile=" + customer +
                                          "\nStaticProductFile=" + product + "\n");
    }
    void TearDown() override {
        FileThreadTest::TearDown();
        folders.reset();
    }
    std::string ContainerUpdate(const std::string& id) {
        return R"({"vexlo":{"containers":{"container":[{"containerid":")" + id + R"(","depth":100}]}}})";
    }
    std::unique_ptr<TServerFolders> folders;
    std::string container, customer, product;
};

TEST_F(FileThreadFeedTest, UpdatesSentTogetherAreMergedInTurnAndWrittenOnce) {
    MakeWithFeed();
    thread->putUpdate(ContainerUpdate("C1"));
    thread->putUpdate(ContainerUpdate("C2"));
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
    const std::string written = ReadFile(container);
    const std::size_t old = written.find("\"OLD\""), c1 = written.find("\"C1\""), c2 = written.find("\"C2\"");
    ASSERT_NE(c2, std::string::npos) << written;
    EXPECT_TRUE(old < c1 && c1 < c2) << written;
    EXPECT_EQ(Count("Container merge start"), 2u);
    EXPECT_EQ(Count("Save cache to static file..." + container), 1u);
    EXPECT_EQ(ReadFile(ChangeFileExt(container, ".bak2")), written);
}

// A merge that fails keeps the cached document; a burst without a successful merge writes nothing.
TEST_F(FileThreadFeedTest, AFailedMergeWritesNothing) {
    const std::string before = R"({"vexlo":{"containers":{"container":[{"containerid":"OLD"}]}}})";
    MakeWithFeed(true, before);
    thread->putUpdate("{\"container\": not json");
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
    EXPECT_TRUE(lines->HasPart("Container merge error "));
    EXPECT_EQ(ReadFile(container), before);
    EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(container, ".bak2")));
    EXPECT_EQ(Count("Save cache to static file..." + container), 0u);
    // The next update is merged into the unchanged document.
    thread->putUpdate(ContainerUpdate("C1"));
    ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
    EXPECT_NE(ReadFile(container).find("\"OLD\""), std::string::npos);
    EXPECT_NE(ReadFile(container).find("\"C1\""), std::string::npos);
}

// Without the feeds' cache each burst merges into the file as it stands, so a change made to the
// file between two updates is kept.
TEST_F(FileThreadFeedTest, WithoutTheFeedsTheMergeStartsFromTheFile) {
    MakeWithFeed(false);
    thread->putUpdate(ContainerUpdate("C1"));
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
    std::string written = ReadFile(container);
    EXPECT_NE(written.find("\"OLD\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"C1\""), std::string::npos) << written;
    folders->Write("containers.json", R"({"vexlo":{"containers":{"container":[{"containerid":"EDITED"}]}}})");
    thread->putUpdate(ContainerUpdate("C2"));
    ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
    written = ReadFile(container);
    EXPECT_NE(written.find("\"EDITED\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"C2\""), std::string::npos) << written;
    EXPECT_FALSE(lines->HasPart("merge error"));
}

// Where an update has no JSON master-data file to go to (or one no merge can read), it is said
// before it is queued.
TEST_F(FileThreadFeedTest, AnUpdateWithoutAJsonFileToTakeItNamesWhy) {
    const std::string products = R"({"vexlo":{"products":{"product":[{"productid":"P1"}]}}})";
    struct TCase {
        const char* productFile;  // "{json}": the scratch products.json
        std::string problem;      // a part of the answer; empty: taken
    };
    const TCase cases[] = {
        {"{json}", ""},
        {"", "no Data.StaticProductFile is set: products cannot be merged"},
        {"{xml}", "is not a JSON file: products cannot be merged into it"},
        {"{missing}", "does not exist: products cannot be merged into it"},
        {"{broken}", "is not a JSON document ("},  // the merge would drop it after an OK
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.productFile);
        folders = std::make_unique<TServerFolders>();
        std::string file = c.productFile;
        if (file == "{json}") file = folders->Write("products.json", "{\"vexlo\":{}}");
        if (file == "{xml}") file = folders->Write("products.xml", "<vexlo/>");
        if (file == "{missing}") file = folders->Path("gone.json");
        if (file == "{broken}") file = folders->Write("products.json", "{\"vexlo\":{\"products\":");
        Make("", "StaticProductFile=" + file + "\n");
        const std::string problem = thread->UpdateTargetProblem(products);
        if (c.problem.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // A collection of another document is judged by its own file.
        EXPECT_NE(thread->UpdateTargetProblem(R"({"vexlo":{"containers":{"container":[]}}})"), "");
        TearDown();
    }
}

// Updates answered OK are not lost to a stop: what is merged (or still queued) is written.
TEST_F(FileThreadFeedTest, AStopWritesWhatWasMerged) {
    MakeWithFeed();
    TFileThreadOptions o = QuickOptions();
    o.mergeSettle = std::chrono::hours(1);
    thread = std::make_unique<TFileThread>(o, GetIO(), std::make_shared<TFileLock>(env->folders.Dir("input")));
    thread->putUpdate(ContainerUpdate("C1"));
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return Count("Container merge start") == 1; }));
    thread->Terminate();
    ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
    EXPECT_NE(ReadFile(container).find("\"C1\""), std::string::npos);
    EXPECT_FALSE(thread->isMerging());
}

// The start's wait and its tries at reading a missing document end with the stop.
TEST_F(FileThreadFeedTest, AStopEndsTheFeedWaitAndTheFeedRetries) {
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "during the wait" : "during the retries");
        MakeWithFeed();
        if (waiting) {
            TFileThreadOptions o = QuickOptions();
            o.feedDelay = std::chrono::hours(1);
            thread = std::make_unique<TFileThread>(o, GetIO(), std::make_shared<TFileLock>(env->folders.Dir("input")));
        } else {
            std::filesystem::remove(customer);
        }
        thread->Start();
        if (!waiting) {
            ASSERT_TRUE(WaitUntil([&] { return lines->HasPart("Cannot read static data file \"" + customer); }));
        }
        thread->Terminate();
        EXPECT_TRUE(WaitUntil([&] { return thread->Finished(); }));
        EXPECT_EQ(lines->Has("Loading Brenn SAP feeds"), !waiting);
        TearDown();
    }
}

// Updates sent while the document is locked (the start-up load, a reload) wait for it and are
// merged into it once it is free; at a stop before then they are said as failed, never merged
// into an empty document.
TEST_F(FileThreadFeedTest, UpdatesWaitForALockedDocument) {
    const std::string before = R"({"vexlo":{"containers":{"container":[{"containerid":"OLD"}]}}})";
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "the lock released" : "a stop first");
        MakeWithFeed(false, before);
        const std::shared_ptr<IIO> io = GetIO();
        io->Lock(2);
        thread->Start();
        thread->putUpdate(ContainerUpdate("C1"));
        ASSERT_TRUE(WaitUntil([&] { return lines->HasPart("Container updates wait: static data file"); }));
        EXPECT_EQ(ReadFile(container), before);
        EXPECT_TRUE(thread->isMerging());
        if (released) {
            io->Unlock(2);
            ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }));
            const std::string written = ReadFile(container);
            EXPECT_NE(written.find("\"OLD\""), std::string::npos) << written;
            EXPECT_NE(written.find("\"C1\""), std::string::npos) << written;
        } else {
            thread->Terminate();
            ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
            io->Unlock(2);
            EXPECT_TRUE(lines->HasPart("Container updates failed: 1 not merged into \"" + container));
            EXPECT_EQ(ReadFile(container), before);
            EXPECT_FALSE(thread->isMerging());
        }
        EXPECT_FALSE(lines->HasPart("merge error"));
        EXPECT_FALSE(lines->HasPart("none could be merged"));
        TearDown();
    }
}

// UPDATE documents from many connections while the thread merges: none is lost, and the
// thread counts as merging until the last is written.
TEST_F(FileThreadFeedTest, UpdatesFromManyThreadsDuringMerges) {
    MakeWithFeed();
    thread->Start();
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                thread->putUpdate(ContainerUpdate("T" + std::to_string(t) + "-" + std::to_string(i)));
        });
    for (std::thread& s : senders) s.join();
    ASSERT_TRUE(WaitUntil([&] { return !thread->isMerging(); }, 120s));
    EXPECT_EQ(Count("Container merge start"), std::size_t(kThreads * kEach));
    const std::string written = ReadFile(container);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_NE(written.find("\"T" + std::to_string(t) + "-" + std::to_string(i) + "\""), std::string::npos);
    }
}

}  // namespace
}  // namespace trv::test
