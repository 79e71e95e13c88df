/*
 * Checks the TCP server's line protocol from the client's side, comparing whole replies byte for
 * byte where nothing in them varies. Apart from the test of the wire text functions, each test
 * starts a TTcpServer, sends command lines to its port through Transcript or TClient and reads
 * what comes back. A job sent this way lands in the global IncomingLoadList, where a TFakeWorker
 * takes it and supplies the canned output that the waiting connection then returns. The job queue,
 * the master data and the optimizer thread list are global, so a test that fills them depends on
 * their starting empty. Where timing matters, the worker is paused or held before the job is sent,
 * and WaitUntil confirms each state before the next step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "model/xml_container.hpp"
#include "model/xml_product.hpp"
#include "server/optimizer_thread.hpp"
#include "server/tcp_fixture.hpp"
#include "server/tcp_reply.hpp"
#include "server/update_intake.hpp"

namespace trv {
namespace {

using test::TClient;
using test::TFakeWorker;
using test::Transcript;
using test::TTcpServer;
using test::WaitUntil;

// Says when a case's code line is expected: with RFCCodes=1 only, with either setting, or with
// neither. The choice belongs to the reply, since some replies keep their code line even when the
// setting is off.
enum class TCode { RFCCodes, Always, Never };

// One exchange on a fresh connection: the lines sent, the server features and worker output in
// force, and the reply split into code line and body, so that one row describes the reply both
// with and without RFCCodes. The text pointers are not owned and must outlive the row.
struct TWireCase {
    const char* name;
    std::vector<std::string> lines;
    const char* features;
    const char* output;  // the fake worker's
    const char* codeLine;
    TCode code;
    const char* body;  // the response block, or what an unmatched line gets
    TWhatToDo action;
};

// True if part occurs within at least one line, so callers can leave out whatever else the log
// puts around the message. An empty list gives false.
bool Logged(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The uptime changes from run to run, so its value is replaced and the expected texts carry
// uptime="-" in that place; everything else in a STATUS reply is still compared exactly.
std::string WithoutUpTime(const std::string& s) {
    return test::WithoutValue(s, "uptime=\"", "\"", "0 0:00:");
}

// Runs every case twice, without and with RFCCodes, against one server per setting, and checks
// both the bytes returned and the action the command leaves in server->action.
TEST(TcpServer, EachCommandGetsItsExactBytesWithAndWithoutCodeLines) {
    const char* ok = "<trevalo reply=\"OK\"/>";
    // Several rows keep okBlock.c_str(), so this string has to stay alive and unchanged for as
    // long as the table is used.
    const std::string okBlock = std::string(ok) + "\r\n.\r\n";
    // The TCPLEN rows put eight digits before the text: "0123456789" is 10 UTF-16 units of 2
    // bytes, hence 00000020. With Brenn only the part before -==XYZZY==- is sent, so output
    // without that separator gives an empty block. A line that starts with a dot gets a second
    // one, and a bare \n goes out as \r\n, so output can never look like the closing "." line.
    // After DIE and shutdown the STATUS that follows stays unanswered, which shows that the
    // connection was closed.
    const TWireCase cases[] = {
        {"status", {"STATUS"}, "", "", "100 <trevalo reply=\"OK\"/>", TCode::RFCCodes,
         "<trevalo status=\"OK\" usage=\"0\" uptime=\"-\" loadfactor=\"0\" />\r\n.\r\n", S_NORMAL},
        {"unknown", {"HELLO there"}, "", "", "", TCode::Never, "400-Unknown Command\r\n400 HELLO there\r\n", S_NORMAL},
        {"root with attributes", {"<vexlo a=\"1\"><load/></vexlo>"}, "", "", "", TCode::Never,
         "400-Unknown Command\r\n400 <vexlo a=\"1\"><load/></vexlo>\r\n", S_NORMAL},
        // UTF-8 both ways, characters of two, three and four bytes.
        {"UTF-8 both ways", {"HELLO K\xC3\xA4se \xC3\x98 40 r\xC3\xB8r \xE7\xAE\xB1 \xF0\x9F\x93\xA6"}, "", "", "",
         TCode::Never, "400-Unknown Command\r\n400 HELLO K\xC3\xA4se \xC3\x98 40 r\xC3\xB8r \xE7\xAE\xB1 \xF0\x9F\x93\xA6\r\n",
         S_NORMAL},
        // A Latin-1 byte and a cut-off character are no UTF-8: each byte is read as U+FFFD.
        {"bytes that are no UTF-8", {"HELLO \xE9t\xE7\xAE"}, "", "", "", TCode::Never,
         "400-Unknown Command\r\n400 HELLO \xEF\xBF\xBDt\xEF\xBF\xBD\xEF\xBF\xBD\r\n", S_NORMAL},
        {"job answer in UTF-8", {"OPTIMIZE <vexlo><load/></vexlo>"}, "", "<r id=\"K\xC3\xA4se\"/>",
         "100 <trevalo reply=\"JOB ACCEPTED\"/>", TCode::RFCCodes, "<r id=\"K\xC3\xA4se\"/>\r\n.\r\n", S_NORMAL},
        {"empty line answered as no command", {""}, "", "", "", TCode::Never, "400-Unknown Command\r\n400 \r\n",
         S_NORMAL},
        {"optimize in lower case", {"optimize <vexlo><load/></vexlo>"}, "", "<vexlo>done</vexlo>",
         "100 <trevalo reply=\"JOB ACCEPTED\"/>", TCode::RFCCodes, "<vexlo>done</vexlo>\r\n.\r\n", S_NORMAL},
        {"document line", {"<vexlo><load/></vexlo>"}, "", "<vexlo>done</vexlo>", "100 <trevalo reply=\"READY\"/>",
         TCode::RFCCodes, "<vexlo>done</vexlo>\r\n.\r\n", S_NORMAL},
        {"document line with a blank", {"<vexlo> <load/></vexlo>"}, "", "<vexlo>done</vexlo>",
         "100 <trevalo reply=\"READY\"/>", TCode::RFCCodes, "<vexlo>done</vexlo>\r\n.\r\n", S_NORMAL},
        {"badly formed", {"OPTIMIZE nothing here"}, "", "", "100 <trevalo reply=\"JOB ACCEPTED\"/>", TCode::RFCCodes,
         "<trevalo><status result=\"empty\" reason=\"badly-formed payload: no job document: an XML job starts with "
         "&quot;&lt;&quot; and holds &lt;vexlo&gt;, a JSON job starts with &quot;{&quot;\"/></trevalo>\r\n.\r\n",
         S_NORMAL},
        {"an id that is no attribute text", {"PROGRESS a&b\"<c>"}, "", "", "100 <trevalo reply=\"READY\"/>",
         TCode::RFCCodes, "<trevalo jobid=\"a&amp;b&quot;&lt;c&gt;\" status=\"Not Found\"/>\r\n.\r\n", S_NORMAL},
        {"length prefix", {"OPTIMIZE <vexlo><load/></vexlo>"}, "TCPLEN", "0123456789", "100 <trevalo reply=\"JOB ACCEPTED\"/>",
         TCode::RFCCodes, "000000200123456789\r\n.\r\n", S_NORMAL},
        // The size counts UTF-16 bytes of the text sent: "K\xC3\xA4se " 5 units, the parcel past
        // U+FFFF 2, "\xE7\xAE\xB1" 1: 8 units, 16 bytes (22 bytes of UTF-8 on the wire).
        {"length prefix of UTF-8", {"OPTIMIZE <vexlo><load/></vexlo>"}, "TCPLEN", "K\xC3\xA4se \xF0\x9F\x93\xA6\xE7\xAE\xB1",
         "100 <trevalo reply=\"JOB ACCEPTED\"/>", TCode::RFCCodes, "00000016K\xC3\xA4se \xF0\x9F\x93\xA6\xE7\xAE\xB1\r\n.\r\n",
         S_NORMAL},
        {"locus unloaded", {"OPTIMIZE <vexlo><load/></vexlo>"}, "locus", "<r><unloadedproduct id=\"p\"/></r>", "", TCode::Never,
         "{\"status\":299}\r\n.\r\n", S_NORMAL},
        {"locus loaded", {"OPTIMIZE <vexlo><load/></vexlo>"}, "locus", "<r/>", "", TCode::Never, "{\"status\":200}\r\n.\r\n",
         S_NORMAL},
        {"Brenn without separator", {"OPTIMIZE <vexlo><load/></vexlo>"}, "Brenn", "<vexlo>done</vexlo>",
         "100 <trevalo reply=\"JOB ACCEPTED\"/>", TCode::Always, "\r\n.\r\n", S_NORMAL},
        {"Brenn before separator", {"OPTIMIZE <vexlo><load/></vexlo>"}, "Brenn", "<r/>-==XYZZY==-{\"vp\":1}",
         "100 <trevalo reply=\"JOB ACCEPTED\"/>", TCode::Always, "<r/>\r\n.\r\n", S_NORMAL},
        {"dot stuffing", {"OPTIMIZE <vexlo><load/></vexlo>"}, "", ".hidden\nline\r\n.", "100 <trevalo reply=\"JOB ACCEPTED\"/>",
         TCode::RFCCodes, "..hidden\r\nline\r\n..\r\n.\r\n", S_NORMAL},
        {"sleep", {"SLEEP"}, "", "", "200 <trevalo reply=\"OK\"/>", TCode::RFCCodes, okBlock.c_str(), S_SLEEP},
        {"reload", {"RELOAD"}, "", "", "200 <trevalo reply=\"OK\"/>", TCode::RFCCodes, okBlock.c_str(), S_RELOAD},
        {"die closes", {"DIE", "STATUS"}, "", "", "200 <trevalo reply=\"OK\"/>", TCode::Always, "", S_DIE},
        {"shutdown closes", {"shutdown", "STATUS"}, "", "", "200 <trevalo reply=\"OK\"/>", TCode::Always, "", S_DIE},
        {"update with XML fails", {"UPDATE <vexlo><product/></vexlo>"}, "", "", "400 <trevalo reply=\"Update failed\"/>",
         TCode::RFCCodes, "{\"trevalo\":\"Failed\",\"reason\":\"an update is a JSON document\"}\r\n\r\n.\r\n", S_NORMAL},
        {"update under one Brenn code", {"UPDATE {\"vexlo\":{}}"}, "Brenn", "", "200", TCode::RFCCodes,
         okBlock.c_str(), S_NORMAL},
    };
    // The setting is given in the ini text a server is built with, so each value needs its own
    // server.
    for (const bool rfc : {false, true}) {
        TTcpServer s(rfc ? "[TCP]\nRFCCodes=1\n" : "");
        ASSERT_TRUE(s.server->Active());
        TFakeWorker worker;
        for (const TWireCase& c : cases) {
            // Server and worker are shared by all rows, so features, output and action are set
            // afresh each time; otherwise S_SLEEP or S_DIE from one row would still be there when
            // the next one is checked.
            s.SetFeatures(c.features);
            worker.SetOutput(c.output);
            s.server->action = S_NORMAL;
            // An Always row has its code line in both runs, an RFCCodes row only in the second,
            // and a Never row in neither.
            const bool code = c.code == TCode::Always || (c.code == TCode::RFCCodes && rfc);
            // With RFCCodes a bare 200 greets each connection before any answer. The "sleep" row
            // is thus expected as the block alone in the first run, and as 200, then 200 <trevalo
            // reply="OK"/>, then the block in the second.
            const std::string expected = std::string(rfc ? "200\r\n" : "") +
                                         (code ? std::string(c.codeLine) + "\r\n" : std::string()) + c.body;
            EXPECT_EQ(WithoutUpTime(Transcript(s.Port(), c.lines)), expected) << c.name << " rfc " << rfc;
            EXPECT_EQ(s.server->action.load(), c.action) << c.name;
        }
        // RESUME: its code line alone with code lines; without them the block that ends every answer
        // on an open connection, never a line a client cannot see the end of.
        s.server->action = S_NORMAL;
        EXPECT_EQ(Transcript(s.Port(), {"RESUME"}),
                  rfc ? "200\r\n200 <trevalo reply=\"OK\"/>\r\n" : "<trevalo reply=\"OK\"/>\r\n.\r\n");
        EXPECT_EQ(s.server->action.load(), S_RESUME);
    }
}

// Well-formed UTF-8 passes both ways; each byte that starts no character is U+FFFD, and the
// TCPLEN size counts the text as sent in UTF-16 bytes.
TEST(TcpWire, TextIsUtf8BothWays) {
    // U+FFFD in UTF-8: three bytes on the wire, but a single UTF-16 unit, so each replaced byte
    // adds 2 to the size.
    const std::string bad = "\xEF\xBF\xBD";
    struct TCase {
        const char* name;
        std::string bytes;
        std::string text;  // as read, and as sent
        // Twice the number of UTF-16 units in the text after replacement, not the number of bytes
        // received.
        int32_t utf16Bytes;
    };
    // Sizes follow from the replaced text. The two, three and four byte characters take 1, 1 and 2
    // units, so 4 units or 8 bytes. The overlong row holds five bytes, none of which starts a
    // character, so it becomes five U+FFFD and 10 bytes. "x" with a cut-off character is 1 + 2
    // units, 6 bytes.
    const TCase cases[] = {
        {"ASCII", "OK 1", "OK 1", 8},
        {"two, three and four bytes", "\xC3\xA4\xE7\xAE\xB1\xF0\x9F\x93\xA6", "\xC3\xA4\xE7\xAE\xB1\xF0\x9F\x93\xA6", 8},
        {"the last character there is", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 4},
        {"a Latin-1 byte", "caf\xE9", "caf" + bad, 8},
        {"a stray continuation byte", "a\x80" "b", "a" + bad + "b", 6},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF", bad + bad + bad + bad + bad, 10},
        {"a surrogate", "\xED\xA0\x80", bad + bad + bad, 6},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad, 8},
        {"cut off at the end", "x\xE7\xAE", "x" + bad + bad, 6},
        {"U+FFFD itself", bad, bad, 2},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DecodeWireLine(c.bytes), c.text) << c.name;
        // AppendWireText adds to the string it is given, so each case starts from an empty one.
        std::string sent;
        AppendWireText(c.bytes, sent);
        EXPECT_EQ(sent, c.text) << c.name;
        EXPECT_EQ(WireUtf16Bytes(c.bytes), c.utf16Bytes) << c.name;
        // The size must be the same for raw and for already replaced text, and so must not depend
        // on whether it is taken before or after the replacement.
        EXPECT_EQ(WireUtf16Bytes(sent), c.utf16Bytes) << c.name;
    }
}

// Fixes the edge of the queue limit: a job that finds 64 queued is still taken and makes 65, while
// one that finds 65 is turned away with status 429 and leaves the queue as it was.
TEST(TcpServer, SixtyFourQueuedJobsTakeOneMoreButNotTwo) {
    TTcpServer s;
    TFakeWorker worker;
    // Nothing may leave the queue while it is being filled, or the counts waited for below would
    // never hold.
    worker.Pause(true);
    // Bare jobs with no client behind them fill 63 places, so only the two places at the limit
    // need a connection.
    for (int i = 0; i < 63; ++i) GetStaticData()->IncomingLoadList().Add(std::make_shared<TJob>(CALLER_TCP, JIF_SHORT));
    TClient waiting(s.Port());
    waiting.SendLine("OPTIMIZE <vexlo><load/></vexlo>");  // the 64th
    // The first job has to be in the queue before the second is sent; the connections are
    // independent and could otherwise be served in either order.
    ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 64; }));
    TClient accepted(s.Port());
    accepted.SendLine("OPTIMIZE <vexlo><load/></vexlo>");  // 64 queued: still taken
    ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 65; }));
    EXPECT_EQ(Transcript(s.Port(), {"OPTIMIZE <vexlo><load/></vexlo>"}), "{\"status\":429}\r\n.\r\n");
    // The refused job must not have been queued on the way to its 429.
    EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 65u);
    // Released only after the refusal has been checked. Both clients then get their results, so
    // the job taken past 64 is worked on like the others.
    worker.Pause(false);
    EXPECT_EQ(waiting.ReadBlock(), "<vexlo>done</vexlo>\r\n.\r\n");
    EXPECT_EQ(accepted.ReadBlock(), "<vexlo>done</vexlo>\r\n.\r\n");
}

// The wait limit also covers a job that a worker has already taken: the client gets 504 while the
// job itself is still in progress.
TEST(TcpServer, AJobOutOfTheQueueTooLongIsAnswered504) {
    test::TTcpServer s("", [] {
        TTCPIPOptions o = test::FastOptions();
        // A short limit lets the 504 come within the test's time; the other options stay as
        // FastOptions gives them.
        o.WaitLimit = 3;
        return o;
    }());
    TFakeWorker worker;
    // Held, not paused: the job must leave the queue and then stay unfinished, which the two
    // checks after the answer confirm.
    worker.Hold(true);
    EXPECT_EQ(Transcript(s.Port(), {"OPTIMIZE <vexlo><load/></vexlo>"}), "{\"status\":504}\r\n.\r\n");
    ASSERT_TRUE(worker.LastTaken());
    EXPECT_TRUE(worker.LastTaken()->Status.load() & jsInProgress);
}

// The handle from the reply <trevalo jobid="..."/>.
std::string JobIdOf(const std::string& reply) {
    // The 7 is the length of jobid=" with its quote, so start is the first character of the handle
    // and the next quote ends it. The reply must hold that attribute; the callers pass replies to
    // ASYNCOPTIMIZE.
    const std::size_t start = reply.find("jobid=\"") + 7;
    return reply.substr(start, reply.find('"', start) - start);
}

// A handle's long id: the handle without its secret part.
std::string LongIdOf(const std::string& handle) { return handle.substr(0, handle.rfind('-')); }

// Follows one asynchronous job through its life: accepted with a handle, listed and polled while
// queued, completed, fetched once by its full handle, then gone. The order matters, since the
// fetch removes the job from the asynchronous list.
TEST(TcpServer, AsynchronousJobIsListedPolledAndFetchedOnce) {
    TTcpServer s;
    TFakeWorker worker;
    // Keeps the job in the queue, so that LISTJOBS, PROGRESS and RESULTS all see it as Queued.
    worker.Pause(true);
    worker.SetOutput("<vexlo>async</vexlo>");
    const std::string reply = Transcript(s.Port(), {"ASYNCOPTIMIZE <vexlo><load/></vexlo>"});
    const std::string id = JobIdOf(reply);
    const std::string longId = LongIdOf(id);
    EXPECT_EQ(reply, "<trevalo jobid=\"" + id + "\"/>\r\n.\r\n");
    // The long id is the 24 digits of the short id plus an address and a port: 24 + 16 = 40
    // characters.
    EXPECT_EQ(longId.size(), 24u + std::string("-127.0.0.1-10101").size());
    // The secret part is a dash and 32 more characters, so a whole handle here has 40 + 33 = 73.
    EXPECT_EQ(id.size(), longId.size() + 33u);
    EXPECT_EQ(s.server->getAsyncQueueSize(), 1);

    // Listed by its long id: the handle is its sender's alone.
    const std::string listed = Transcript(s.Port(), {"LISTJOBS"});
    // Other clients can read the list, so a full handle must not appear in it; with the handle
    // they could fetch a result that is not theirs.
    EXPECT_EQ(listed.find(id), std::string::npos) << listed;
    const std::string element = "<job id=\"" + longId + "\" age=\"";
    const std::size_t first = listed.find(element);
    ASSERT_NE(first, std::string::npos) << listed;
    // The search starts one character past the first hit, so it can only find a second entry. The
    // job stands in the queue and in the asynchronous list, and LISTJOBS shows both.
    EXPECT_NE(listed.find(element, first + 1), std::string::npos) << "queued and asynchronous: listed twice";
    EXPECT_EQ(listed.rfind("<trevalo><jobs><job id=", 0), 0u);
    EXPECT_NE(listed.find("\" status=\"Queued\" containercnt=\"0\""), std::string::npos);

    // The first 24 characters are enough for PROGRESS to find the job, yet its answer names the
    // job by the long id and not by the handle.
    const std::string shortId = id.substr(0, 24);
    const std::string progress = Transcript(s.Port(), {"PROGRESS " + shortId});
    EXPECT_EQ(progress.rfind("<trevalo><progress jobid=\"" + longId + "\" age=\"", 0), 0u) << progress;
    // Position 1 is the head of the queue, where the only job stands; the average time is zero
    // because no job has completed yet.
    EXPECT_NE(progress.find("\" status=\"Queued\" position=\"1\" averagetime=\"00:00:00\" containercnt="),
              std::string::npos)
        << progress;
    // Asking too early must not use up the one fetch: the job stays and its state is reported
    // instead.
    const std::string pending = Transcript(s.Port(), {"RESULTS " + id});
    EXPECT_NE(pending.find("\" status=\"Queued\"/>"), std::string::npos) << pending;

    worker.Pause(false);
    // RESULTS does not wait for the job, so the test does; otherwise the answers below could still
    // say Queued.
    ASSERT_TRUE(WaitUntil([&] { return worker.Completed() == 1; }));
    // Named otherwise than by its handle, even a control host only looks at it.
    for (const std::string& other : {shortId, longId})
        EXPECT_NE(Transcript(s.Port(), {"RESULTS " + other}).find("\" status=\"Completed\"/>"), std::string::npos);
    // The extra blanks around the handle are deliberate: they are trimmed before the job is looked
    // up.
    EXPECT_EQ(Transcript(s.Port(), {"RESULTS  " + id + " "}), "<vexlo>async</vexlo>\r\n.\r\n");
    // The same handle is unknown once the result has been handed out, and the asynchronous list is
    // empty again.
    EXPECT_EQ(Transcript(s.Port(), {"RESULTS " + id}), "<trevalo jobid=\"" + id + "\" status=\"Not Found\"/>\r\n.\r\n");
    EXPECT_EQ(s.server->getAsyncQueueSize(), 0);
    EXPECT_EQ(Transcript(s.Port(), {"PROGRESS nope"}), "<trevalo jobid=\"nope\" status=\"Not Found\"/>\r\n.\r\n");
}

// Taken out of the queue, the job never runs: it reads interrupted everywhere at once, and RESULTS
// answers the interrupted job's empty block once. It used to read "Queued" for good.
TEST(TcpServer, InterruptOfAQueuedAsynchronousJobMarksItInterrupted) {
    // Both keywords must behave alike, so everything is run once for each with a new server and
    // worker.
    for (const char* keyword : {"INTERRUPT ", "CLEARJOB "}) {
        TTcpServer s;
        TFakeWorker worker;
        worker.Pause(true);
        const std::string id = JobIdOf(Transcript(s.Port(), {"ASYNCOPTIMIZE <vexlo><load/></vexlo>"}));
        EXPECT_EQ(Transcript(s.Port(), {keyword + id}), "<trevalo jobid=\"" + id + "\" status=\"Interrupted\" />\r\n.\r\n");
        // The interrupt takes the job out of the queue but leaves it in the asynchronous list,
        // which is why LISTJOBS still shows it below.
        EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 0u);
        const std::string listed = Transcript(s.Port(), {"LISTJOBS"});
        EXPECT_NE(listed.find("<job id=\"" + LongIdOf(id) + "\" age=\""), std::string::npos) << listed;
        EXPECT_NE(listed.find("\" status=\"Interrupted\""), std::string::npos) << listed;
        // Position 0 stands for a job that is no longer in the queue.
        EXPECT_NE(Transcript(s.Port(), {"PROGRESS " + id}).find("\" status=\"Interrupted\" position=\"0\""),
                  std::string::npos);
        // A worker set free finds nothing of it.
        worker.Pause(false);
        // An interrupted job has no output, so its block is empty: just the line end and the
        // closing dot. That answer counts as the one fetch, and the next RESULTS no longer finds
        // the job.
        EXPECT_EQ(Transcript(s.Port(), {"RESULTS " + id}), "\r\n.\r\n") << keyword;
        EXPECT_EQ(Transcript(s.Port(), {"RESULTS " + id}), "<trevalo jobid=\"" + id + "\" status=\"Not Found\"/>\r\n.\r\n");
        // Checked after the worker was set free and several exchanges have passed, so a job left
        // in the queue would have had time to run.
        EXPECT_EQ(worker.Completed(), 0);
        EXPECT_EQ(Transcript(s.Port(), {"INTERRUPT nope"}), "<trevalo jobid=\"nope\" status=\"Not Found\"/>\r\n.\r\n");
    }
}

// The stop cuts no answer under way while its peer takes it, however long it takes in all: a
// reader that pauses between pieces gets the whole answer. Before, everything still being sent
// 2 s into the stop was cut.
TEST(TcpServer, TheStopDeliversAnAnswerUnderWayWhole) {
    // Held by pointer because both have to end in mid-test: the worker before the job is completed
    // by hand, the server while the client is still reading.
    auto s = std::make_unique<TTcpServer>();
    auto worker = std::make_unique<TFakeWorker>();
    worker->Hold(true);
    // 24 MiB of filler is far more than the socket buffers take, so the server is still sending
    // when it is told to stop.
    const std::string output = "<vexlo>" + std::string(24u << 20, 'x') + "</vexlo>";
    TClient client(s->Port(), nullptr, 65536);
    ASSERT_TRUE(client.SendLine("OPTIMIZE <vexlo><load/></vexlo>"));
    // The worker must have taken the job before it is destroyed; the copied shared_ptr then keeps
    // the job within the test's reach.
    ASSERT_TRUE(WaitUntil([&] { return worker->LastTaken() != nullptr; }));
    const std::shared_ptr<TJob> job = worker->LastTaken();
    worker.reset();
    // The output goes in before the status changes, since a connection that sees the job completed
    // goes on to send whatever output is there.
    job->putPayloadOut(output);
    job->UpdateStatus(jsInProgress, jsCompleted);
    // The answer is under way (the socket buffers are full) when the server stops.
    ASSERT_EQ(client.Read(1 << 20).size(), 1u << 20);
    // The stop runs on its own thread because it has to wait for the answer to be delivered, while
    // this thread must go on reading for that to happen.
    std::thread stop([&] { s.reset(); });
    std::string got;
    // An empty read marks the end of the connection and of the loop. At 1 MiB a piece the 23 MiB
    // left and a small rest make 24 pieces, and with 150 ms after each the reading takes about 3.6
    // s, well past 2 s.
    for (std::string piece; !(piece = client.Read(1 << 20)).empty();) {
        got += piece;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a slow reader, never a stalled one
    }
    stop.join();
    // The 5 bytes are the block's end, \r\n.\r\n, and the first 1 MiB was read outside got.
    // Together they account for every byte of the answer.
    EXPECT_EQ(got.size() + (1u << 20), output.size() + 5);
    // The last 13 bytes are the 8 of </vexlo> and the 5 that end the block, so the end is checked
    // as well as the length.
    EXPECT_EQ(got.substr(got.size() - 13), "</vexlo>\r\n.\r\n");
}

// A client waiting on a synchronous job has to be released when that job is taken out of the queue
// by another connection, as no worker will ever complete it.
TEST(TcpServer, InterruptOfAQueuedSynchronousJobEndsItsWaitWith504) {
    for (const char* keyword : {"INTERRUPT ", "CLEARJOB "}) {
        // A tick of an hour: the interrupt itself must end the wait, the tick cannot.
        TTCPIPOptions hourTick = test::FastOptions();
        hourTick.WaitTick = std::chrono::hours(1);
        TTcpServer s("", hourTick);
        TFakeWorker worker;
        worker.Pause(true);
        TClient waiting(s.Port());
        waiting.SendLine("OPTIMIZE <vexlo><load/></vexlo>");
        // The job must be queued before front() is read, as front() on an empty list is undefined.
        ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 1; }));
        // The waiting client has been told no id, so the test reads it from the queued job itself.
        const std::string id = GetStaticData()->IncomingLoadList().LockList()->front()->getIdStr(JIF_SHORT);
        // The queue no longer holds it; the asynchronous list never did.
        EXPECT_EQ(Transcript(s.Port(), {keyword + id}), "<trevalo jobid=\"" + id + "\" status=\"Not Found\"/>\r\n.\r\n");
        // The waiting client gets the same 504 as for a job that takes too long.
        EXPECT_EQ(waiting.ReadBlock(), "{\"status\":504}\r\n.\r\n") << keyword;
        EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 0u);
    }
}

// Stands in for the file intake and keeps each document it is handed, so that tests can see what
// passed the server's checks. The lock is needed because updates can arrive on a server thread
// while the test thread reads.
class TRecordingIntake : public IUpdateIntake {
public:
    void putUpdate(const std::string& Json) override {
        std::lock_guard lock(FLock);
        updates.push_back(Json);
    }
    // Returns a copy made under the lock, so the caller can compare it while further updates
    // arrive.
    std::vector<std::string> Updates() {
        std::lock_guard lock(FLock);
        return updates;
    }

private:
    std::mutex FLock;
    std::vector<std::string> updates;
};

// Follows UPDATE from the line to the intake: what is acceptable is handed on unchanged and
// answered OK, and everything else gets a reason and never reaches the intake.
TEST(TcpServer, UpdateHandsJsonToTheFileIntakeOnly) {
    TRecordingIntake intake;
    TTcpServer s("[TCP]\nRFCCodes=1\n", test::FastOptions(), &intake);
    const std::string json = "{\"vexlo\":{\"products\":{\"product\":[{\"productid\":\"P1\"}]}}}";
    // Builds the whole reply to a refused update, greeting included, as this server runs with
    // RFCCodes=1. The reason must already be escaped for JSON.
    const auto failed = [](const char* reason) {
        return std::string("200\r\n400 <trevalo reply=\"Update failed\"/>\r\n{\"trevalo\":\"Failed\",\"reason\":\"") + reason +
               "\"}\r\n\r\n.\r\n";
    };
    // The parser's own words after "not a JSON document: " are its library's: only the start is compared.
    const auto unrecognized = [](const char* reason) {
        // A reason ending in ": " marks a text that goes on in words the test does not fix. Only
        // the start is returned then, and the loop below tells such a row by the same ending.
        const std::string start =
            std::string("200\r\n400 <trevalo reply=\"Unrecognized payload\"/>\r\n{\"trevalo\":\"Failed\",\"reason\":\"") +
            reason;
        return std::string(reason).ends_with(": ") ? start : start + "\"}\r\n\r\n.\r\n";
    };
    struct TCase {
        std::string line;
        std::string features;
        std::string expected;
    };
    // BrennFeed alone gets the XML reply; without it, or together with Brenn, the reply is JSON.
    // "Unrecognized payload" is for text that is no JSON or lacks the vexlo object, "Update
    // failed" for an XML document and for JSON with vexlo but nothing in it that can be merged.
    const TCase cases[] = {
        {"UPDATE " + json, "", "200\r\n200\r\n{\"trevalo\":\"OK\"}\r\n\r\n.\r\n"},
        {"UPDATE " + json, "Brenn BrennFeed", "200\r\n200\r\n{\"trevalo\":\"OK\"}\r\n\r\n.\r\n"},
        {"UPDATE " + json, "BrennFeed", "200\r\n200\r\n<trevalo reply=\"OK\"/>\r\n.\r\n"},
        {"UPDATE nothing", "", unrecognized("not a JSON document: ")},
        // Valid JSON of the wrong shape is told what is wrong, not that it is no JSON.
        {"UPDATE {\"product\":[{\"productid\":\"P1\"}]}", "",
         unrecognized("a JSON document without a \\\"vexlo\\\" object: each collection stands under \\\"vexlo\\\" "
                      "and its plural, as {\\\"vexlo\\\":{\\\"products\\\":{\\\"product\\\":[...]}}}")},
        // What cannot be merged is answered as failed, never OK, and nothing is handed on.
        {"UPDATE <vexlo><products/></vexlo>", "", failed("an update is a JSON document")},
        {"UPDATE " + json + " tail", "", unrecognized("not a JSON document: ")},
        {"UPDATE {\"vexlo\":{}}", "", failed("no containers, products, configs, depots or customers to merge")},
        {"UPDATE {\"vexlo\":{\"products\":[]}}", "", failed("\\\"products\\\" is not {\\\"product\\\":[...]}")},
        {"UPDATE {\"vexlo\":{\"products\":{\"product\":[7]}}}", "",
         failed("an item of \\\"products\\\" is not an object")},
    };
    for (const TCase& c : cases) {
        s.SetFeatures(c.features);
        const std::string got = Transcript(s.Port(), {c.line});
        // For an open-ended reason the start and the end of the reply are checked and the words
        // between are left free.
        if (c.expected.ends_with(": "))
            EXPECT_TRUE(got.starts_with(c.expected) && got.ends_with("\"}\r\n\r\n.\r\n")) << c.line << "\n" << got;
        else
            EXPECT_EQ(got, c.expected) << c.line << " / " << c.features;
    }
    // The payload is the document itself.
    EXPECT_EQ(intake.Updates(), (std::vector<std::string>{json, json}));

    // The log keeps the start of a document and its size, never the whole of it.
    const std::string big = "{\"vexlo\":{\"products\":{\"product\":[{\"productid\":\"" + std::string(200000, 'p') + "\"}]}}}";
    s.SetFeatures("");
    // Called only to take out the lines logged so far. The search below stops at the first "Update
    // request ", which would otherwise be that of an earlier, small update.
    s.log.Texts();
    EXPECT_EQ(Transcript(s.Port(), {"UPDATE " + big}), "200\r\n200\r\n{\"trevalo\":\"OK\"}\r\n\r\n.\r\n");
    const auto lines = s.log.Texts();
    const auto logged = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.find("Update request ") != std::string::npos; });
    ASSERT_NE(logged, lines.end());
    // The document is over 200000 characters, so a log line under 1200 shows that only its start
    // was kept.
    EXPECT_LT(logged->size(), 1200u);
    EXPECT_NE(logged->find("... (" + std::to_string(big.size() + 1) + " bytes)"), std::string::npos) << *logged;
}

// What cannot be stored is cut from an update and named in a Failed answer; the rest is handed on
// (the merge of a number past a double's range would fail the whole update, and the reader would
// refuse an item of a value not of its kind without a word to the sender).
TEST(TcpServer, UpdateItemsThatCannotBeStoredAreRefusedAndTheOthersMerged) {
    TRecordingIntake intake;
    TTcpServer s("", test::FastOptions(), &intake);
    // An item with nothing wrong in it. It stands beside a bad one in several rows to show that it
    // survives with its text unchanged.
    const std::string fine = R"({"productid":"FINE","length":40,"width":30,"height":25,"weight":6})";
    const auto failed = [](const std::string& reason) {
        std::string line = "{\"trevalo\":\"Failed\",\"reason\":\"";
        // The rows give their reasons as plain text; quotes are escaped here because the reply
        // carries the reason inside a JSON string.
        for (const char c : reason) line += c == '"' ? std::string("\\\"") : std::string(1, c);
        return line + "\"}\r\n\r\n.\r\n";
    };
    const std::string ok = "{\"trevalo\":\"OK\"}\r\n\r\n.\r\n";
    struct TCase {
        const char* name;
        std::string update;
        std::string answer;
        std::string handedOn;  // empty: nothing
    };
    const std::string products = R"({"vexlo":{"products":{"product":[)";
    // A double ends near 1.8e308, so 1e400 and -1E+999 are refused, and a number written as text
    // is treated the same. 1e-400 is merely too small and passes as written. The comma beside a
    // cut item goes with it, whether the item stood first or last. If no item is left, or the bad
    // number lies outside every item, nothing is handed on.
    const TCase cases[] = {
        {"a size past a double's range",
         products + R"({"productid":"BIG","length":1e400,"width":1,"height":1,"weight":1},)" + fine + "]}}}",
         failed(R"(not taken: product "BIG": "length" is 1e400, not a number; the other items are merged)"),
         products + fine + "]}}}"},
        {"the same as a text", products + fine + R"(,{"productid":"TXT","weight":"1e400"}]}}})",
         failed(R"(not taken: product "TXT": "weight" is "1e400", not a number; the other items are merged)"),
         products + fine + "]}}}"},
        {"a key the reader does not check",
         R"({"vexlo":{"containers":{"container":[{"containerid":"C1","tareweight":-1E+999}]}}})",
         failed(R"(no item is taken: container "C1": "tareweight" is -1E+999, a number past the range of a double)"),
         ""},
        {"a pallet type's count, and a null size an update leaves as it is",
         products + R"({"productid":"P","length":null,"palleteq_types":[{"casesperlayer":1e999}]},)" + fine + "]}}}",
         failed(R"(not taken: product "P": "casesperlayer" is 1e999, a number past the range of a double; )"
                "the other items are merged"),
         products + fine + "]}}}"},
        {"outside every item", products + fine + R"(]},"zones":{"zone":[{"depth":1e400}]}}})",
         failed(R"("depth" is 1e400, a number past the range of a double)"), ""},
        {"in range", products + fine + R"(,{"productid":"SMALL","length":1e-400,"weight":1e300}]}}})", ok,
         products + fine + R"(,{"productid":"SMALL","length":1e-400,"weight":1e300}]}}})"},
    };
    // Updates() keeps growing over all rows, so the count after the previous row tells whether
    // this one added a document.
    std::size_t handed = 0;
    for (const TCase& c : cases) {
        EXPECT_EQ(Transcript(s.Port(), {"UPDATE " + c.update}), c.answer) << c.name;
        const std::vector<std::string> updates = intake.Updates();
        // Exactly one more document, or none: this also catches an update handed on in spite of a
        // refusal, and one handed on twice. It has to hold before back() is used.
        ASSERT_EQ(updates.size(), handed + (c.handedOn.empty() ? 0 : 1)) << c.name;
        if (!c.handedOn.empty()) {
            EXPECT_EQ(updates.back(), c.handedOn) << c.name;
        }
        handed = updates.size();
    }
}

// An intake that always throws. The line break in its message is there on purpose: the reply must
// turn it into a blank, or the code line would break in two.
class TFailingIntake : public IUpdateIntake {
public:
    void putUpdate(const std::string&) override { throw std::runtime_error("queue\nbroken"); }
};

// A handler that throws must cost at most its own connection. With code lines the failure is
// reported as 500 and the STATUS behind it is still answered; without them the connection ends
// with no bytes, and that STATUS gets no answer.
TEST(TcpServer, AFailingHandlerAnswers500OrClosesWhenItsCodeLineWasOff) {
    TFailingIntake intake;
    for (const bool rfc : {false, true}) {
        TTcpServer s(rfc ? "[TCP]\nRFCCodes=1\n" : "", test::FastOptions(), &intake);
        // Without code lines there is nothing to carry the failure: the connection just ends.
        const std::string expected = rfc ? "200\r\n500 queue broken\r\n100 <trevalo reply=\"OK\"/>\r\n"
                                           "<trevalo status=\"OK\" usage=\"0\" uptime=\"-\" loadfactor=\"0\" />\r\n.\r\n"
                                         : "";
        EXPECT_EQ(WithoutUpTime(Transcript(s.Port(), {"UPDATE {\"vexlo\":{\"products\":{\"product\":[]}}}", "STATUS"})),
                  expected)
            << rfc;
        // The listener itself must outlive the exception in either mode.
        EXPECT_TRUE(s.server->Active());
    }
}

// No intake is passed to either server, so even a well-formed update can only be refused. The
// block is the same in both modes, and RFCCodes adds the greeting and the code line before it.
TEST(TcpServer, UpdateWithoutAFileIntakeIsRefused) {
    TTcpServer s;
    const std::string update = "UPDATE {\"vexlo\":{\"containers\":{\"container\":[]}}}";
    // The block says it failed with and without code lines.
    const std::string block = "{\"trevalo\":\"Failed\",\"reason\":\"no file intake to merge it\"}\r\n\r\n.\r\n";
    EXPECT_EQ(Transcript(s.Port(), {update}), block);
    TTcpServer r("[TCP]\nRFCCodes=1\n");
    EXPECT_EQ(Transcript(r.Port(), {update}), "200\r\n400 <trevalo reply=\"Update not available\"/>\r\n" + block);
}

// Covers how VALIDATE splits its line into type and ids, looks them up and escapes what it echoes.
// All rows share one small set of master data, as VALIDATE only reads it.
TEST(TcpServer, ValidateLooksIdsUpInTheMasterData) {
    TTcpServer s;
    auto handler = GetListHandler();
    auto container = std::make_unique<TXMLContainer>();
    container->containerid = "C1";
    handler->addContainer(std::move(container));
    // C belongs to no rule and Z, used below, is not stored at all, so a missing code can be told
    // from a missing rule.
    for (const char* code : {"A", "B", "C"}) {
        auto sc = std::make_unique<TXMLStackCode>();
        sc->code = code;
        handler->addStackCode(std::move(sc));
    }
    // The rule has a direction: A may stand on B. B on A has no rule and is Disallowed, although
    // both codes exist.
    auto rule = std::make_unique<TXMLStacking>();
    rule->topcode = "A";
    rule->bottomcode = "B";
    handler->AddStackRule(std::move(rule));

    const std::string kUsage =
        "reason=\"VALIDATE takes a type and an id: VALIDATE container|product|settings|stackcode ID, or VALIDATE "
        "stackmatrix TOPCODE BOTTOMCODE\"";
    const std::string kUnclosed =
        "reason=\"unclosed quote: an id with blanks goes in double quotes, as in VALIDATE container &quot;TRAILER "
        "1360&quot;\"";
    struct TCase {
        std::string line;
        std::string response;
    };
    // Only double quotes group an id and are removed; single quotes stay part of it, so 'C1' is
    // looked up with them and not found. An unpaired quote of either kind still makes the line a
    // syntax error. In the last row the single quotes pair up and the double quotes inside are
    // dropped, so 'a"/><x y="' is looked up as 'a/><x y=' and echoed with its angle brackets
    // escaped.
    const TCase cases[] = {
        {"VALIDATE Container C1", "<trevalo result=\"Container\" id=\"C1\" status=\"OK\" />"},
        {"VALIDATE container \"C1\"", "<trevalo result=\"container\" id=\"C1\" status=\"OK\" />"},
        {"VALIDATE container 'C1'", "<trevalo result=\"container\" id=\"'C1'\" status=\"Not found\" />"},
        {"VALIDATE product C1", "<trevalo result=\"product\" id=\"C1\" status=\"Not found\" />"},
        {"VALIDATE stackcode A", "<trevalo result=\"stackcode\" id=\"A\" status=\"OK\" />"},
        {"VALIDATE stackmatrix A B", "<trevalo result=\"stackmatrix\" id=\"A + B\" status=\"Allowed\" />"},
        {"VALIDATE stackmatrix B A", "<trevalo result=\"stackmatrix\" id=\"B + A\" status=\"Disallowed\" />"},
        {"VALIDATE stackmatrix A Z", "<trevalo result=\"stackmatrix\" id=\"A + Z\" status=\"Not found\" />"},
        // A line short of its ids is a syntax error with the form it lacks, never an unknown type.
        {"VALIDATE stackmatrix A",
         "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE stackmatrix A\" " + kUsage + " />"},
        {"VALIDATE", "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE\" " + kUsage + " />"},
        {"VALIDATE pallet P1", "<trevalo result=\"Unknown type: pallet\" id=\"P1\" status=\"Invalid command\" />"},
        {"VALIDATE container",
         "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE container\" " + kUsage + " />"},
        // What the peer sent is echoed as attribute text, never as markup.
        {"VALIDATE pallet<x/> a&b", "<trevalo result=\"Unknown type: pallet&lt;x/&gt;\" id=\"a&amp;b\" status=\"Invalid command\" />"},
        {"VALIDATE <a>\"", "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE &lt;a&gt;&quot;\" " + kUnclosed +
                                " />"},
        // A quote left open never has the words before it checked in the place of the id.
        {"VALIDATE container \"C1 2",
         "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE container &quot;C1 2\" " + kUnclosed + " />"},
        {"VALIDATE container C1'x",
         "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE container C1'x\" " + kUnclosed + " />"},
        {"VALIDATE stackmatrix A \"B", "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE stackmatrix A "
                                      "&quot;B\" " + kUnclosed + " />"},
        {"VALIDATE container \"C1\" \"", "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE container "
                                         "&quot;C1&quot; &quot;\" " + kUnclosed + " />"},
        {"VALIDATE container 'a\"/><x y=\"'",
         "<trevalo result=\"container\" id=\"'a/&gt;&lt;x y='\" status=\"Not found\" />"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Transcript(s.Port(), {c.line}), c.response + "\r\n.\r\n") << c.line;
}

// The listener answers before the first master-data load has ended: a VALIDATE in that window
// waits for the load instead of calling a stored container unknown.
TEST(TcpServer, ValidateBeforeTheFirstLoadWaitsForIt) {
    TTcpServer s;
    // Puts the server into the state before its first load, so that readers of master data have to
    // wait until MasterDataLoaded is called.
    s.server->HoldMasterDataReaders();
    std::string answer;
    // The question needs its own thread, as Transcript returns only after the answer, and that
    // answer waits for the load this thread is about to finish.
    std::thread asker([&] { answer = Transcript(s.Port(), {"VALIDATE container C1"}); });
    // Kept in a variable instead of asserted here: an ASSERT would return with the thread still
    // joinable, and destroying such a thread ends the program.
    const bool waited = WaitUntil([&] { return s.server->MasterDataWaiters() == 1; });
    auto container = std::make_unique<TXMLContainer>();
    container->containerid = "C1";
    // The container is stored only once the question is known to be waiting, so an OK cannot come
    // from a lookup made before the load.
    GetListHandler()->addContainer(std::move(container));
    // Must come after the container is stored and before the join: earlier and the lookup could
    // miss C1, not at all and the join would not return.
    s.server->MasterDataLoaded();
    asker.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(answer, "<trevalo result=\"container\" id=\"C1\" status=\"OK\" />\r\n.\r\n");
}

// CLEAR has two ways to go. While a worker is busy it only leaves S_CLEAR in server->action, and
// the data stays; with all workers asleep it empties the store itself and leaves the action alone.
TEST(TcpServer, ClearEmptiesTheStoreOnceTheWorkersAreIdle) {
    TTcpServer s;
    auto worker = std::make_shared<TOptimizerThread>(0, false);
    // GotoSleep is what marks a worker as idle or busy here; false makes CLEAR treat this one as
    // busy.
    worker->GotoSleep = false;
    GetStaticData()->OptimizerThreadList().push_back(worker);
    auto add = [] {
        auto container = std::make_unique<TXMLContainer>();
        container->containerid = "C1";
        GetListHandler()->addContainer(std::move(container));
    };
    add();
    // A busy worker: the clear is left for the orchestrator.
    EXPECT_EQ(Transcript(s.Port(), {"CLEAR", "STATUS"}), "200 <trevalo reply=\"OK\"/>\r\n");
    // The client gets the same 200 either way, so only the action, the store and the log show that
    // the clear was put off. The missing STATUS reply shows that CLEAR ends the connection.
    EXPECT_EQ(s.server->action.load(), S_CLEAR);
    EXPECT_TRUE(GetStaticData()->ContainerList().Contains("C1"));
    EXPECT_TRUE(Logged(s.log.Texts(), "...static database still in use - command has been scheduled to run later"));
    worker->GotoSleep = true;
    // S_CLEAR from the first half has to go, so that the S_NORMAL check at the end speaks for the
    // second clear alone.
    s.server->action = S_NORMAL;
    EXPECT_EQ(Transcript(s.Port(), {"clear"}), "200 <trevalo reply=\"OK\"/>\r\n");
    EXPECT_FALSE(GetStaticData()->ContainerList().Contains("C1"));
    EXPECT_EQ(s.server->action.load(), S_NORMAL);
    // The list is global and would carry this worker into whatever runs next in the process.
    GetStaticData()->OptimizerThreadList().clear();
}

// Whether a control command is obeyed depends on the address the client connects from. A refused
// one is answered like an unknown command, changes no action and leaves a warning in the log.
TEST(TcpServer, ControlCommandsOnlyFromControlHosts) {
    struct TCase {
        const char* hosts;
        const char* from;
        bool allowed;
    };
    const TCase cases[] = {
        {"127.0.0.2", "127.0.0.1", false},
        {"127.0.0.2", "127.0.0.2", true},
        {"10.0.0.1, ::1", "127.0.0.1", false},
        {"*", "127.0.0.3", true},
    };
    struct TCommand {
        const char* line;
        TWhatToDo action;
        const char* answer;
    };
    const TCommand commands[] = {
        {"DIE", S_DIE, "200 <trevalo reply=\"OK\"/>\r\n"},
        {"CLEARALLJOBS", S_CLEAR_ALL_JOBS, "200 <trevalo reply=\"OK\"/>\r\n"},
        {"SLEEP", S_SLEEP, "<trevalo reply=\"OK\"/>\r\n.\r\n"},
    };
    for (const TCase& c : cases) {
        TTcpServer s(std::string("[TCP]\nControlHosts=") + c.hosts + "\n");
        for (const TCommand& command : commands) {
            s.server->action = S_NORMAL;
            // Takes out earlier log lines, so that a warning found below belongs to this command.
            s.log.Texts();
            TClient client(s.Port(), c.from);
            ASSERT_TRUE(client.Connected());
            client.SendLine(command.line);
            // SLEEP leaves the connection open, so ReadToEnd would have no end to reach; closing
            // the sending side lets the server finish.
            client.ShutdownSend();
            const std::string refused = std::string("400-Unknown Command\r\n400 ") + command.line + "\r\n";
            EXPECT_EQ(client.ReadToEnd(), c.allowed ? command.answer : refused) << c.hosts << " " << command.line;
            EXPECT_EQ(s.server->action.load(), c.allowed ? command.action : S_NORMAL) << c.hosts << " " << command.line;
            const bool warned =
                Logged(s.log.Texts(), std::string("Control command ") + command.line + " refused from " + c.from);
            EXPECT_EQ(warned, !c.allowed) << c.hosts << " " << command.line;
        }
        EXPECT_EQ(Transcript(s.Port(), {"STATUS"}).rfind("<trevalo status=\"OK\"", 0), 0u);
    }
}

// Checks when feature 022 writes the result to a file and what goes into it, and that failing to
// write does not touch the reply.
TEST(TcpServer, ResultFileWithCode022) {
    TTcpServer s;
    TFakeWorker worker;
    // The test thread changes it between rows while the worker's callback reads it, hence the
    // atomic.
    std::atomic<bool> save{false};
    worker.SetPrepare([&](TJob& job) {
        job.putSolutionId("S1");
        job.putSaveToFile(save.load(), false);
    });
    worker.SetOutput("<r/>-==XYZZY==-{\"vp\":1}");
    struct TCase {
        const char* features;
        bool save;
        const char* file;  // nullptr: none written
    };
    // With 022 alone the file is written without the job asking for it and holds the whole output,
    // separator included. With Brenn added it is written only if the job asks to be saved, and
    // holds just the part before the separator. Either way a line end is added.
    const TCase cases[] = {
        {"022", false, "<r/>-==XYZZY==-{\"vp\":1}\r\n"},
        {"022 Brenn", false, nullptr},
        {"022 Brenn", true, "<r/>\r\n"},
        {"", false, nullptr},
    };
    const std::string file = "out/S1.xml";
    for (const TCase& c : cases) {
        // Every row writes under the same solution id, so a file left by the row before would pass
        // for a new one.
        std::filesystem::remove(s.folders.Path(file));
        s.SetFeatures(c.features);
        save = c.save;
        EXPECT_FALSE(Transcript(s.Port(), {"OPTIMIZE <vexlo><load/></vexlo>"}).empty());
        // Looked for right after the reply has been read, so the file has to be written by then
        // and not at some later time.
        EXPECT_EQ(s.folders.Exists(file), c.file != nullptr) << c.features << " " << c.save;
        if (c.file != nullptr) {
            EXPECT_EQ(s.folders.Read(file), c.file);
        }
    }
    // A result file that cannot be written is logged; the client still gets its answer.
    std::filesystem::remove_all(s.folders.Path("out"));
    s.SetFeatures("022");
    EXPECT_EQ(Transcript(s.Port(), {"OPTIMIZE <vexlo><load/></vexlo>"}), "<r/>-==XYZZY==-{\"vp\":1}\r\n.\r\n");
    EXPECT_TRUE(Logged(s.log.Texts(), "Error writing result file "));
}

// The "022" file is named as a saved result is: ".json" for a JSON result, and a name of its own
// for an id that cleaning would change.
TEST(TcpServer, ResultFileWithCode022IsNamedAsTheResult) {
    TTcpServer s;
    TFakeWorker worker;
    // Guards solution, which the test thread sets before each job and the worker's callback reads;
    // a string, unlike a flag, cannot be a plain atomic.
    std::mutex lock;
    std::string solution;
    worker.SetPrepare([&](TJob& job) {
        std::lock_guard l(lock);
        job.putSolutionId(solution);
    });
    worker.SetOutput("R");
    s.SetFeatures("022");
    // The extension follows the job's format: a JSON document gives .json, an XML one .xml. A/B
    // and A*B both clean to A_B, so each gets something of its own after A_B_; only the prefix is
    // compared, as the rest is not fixed here.
    const struct {
        const char* id;
        const char* command;
        const char* prefix;  // of the one file written
        const char* extension;
    } cases[] = {
        {"J1", "OPTIMIZE {\"vexlo\":{\"loads\":[]}}", "J1", ".json"},
        {"X1", "OPTIMIZE <vexlo><load/></vexlo>", "X1", ".xml"},
        {"A/B", "OPTIMIZE <vexlo><load/></vexlo>", "A_B_", ".xml"},
        {"A*B", "OPTIMIZE <vexlo><load/></vexlo>", "A_B_", ".xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        {
            std::lock_guard l(lock);
            solution = c.id;
        }
        // Empties the folder, .owners included, so that the one file found afterwards is this
        // job's.
        for (const auto& e : std::filesystem::directory_iterator(s.folders.Path("out"))) std::filesystem::remove_all(e.path());
        EXPECT_EQ(Transcript(s.Port(), {c.command}), "R\r\n.\r\n");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(s.folders.Path("out")))
            if (e.path().filename() != ".owners") names.push_back(e.path().filename());
        // Exactly one result file, and a guard for names[0] in the lines that follow.
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(c.prefix, 0), 0u) << names[0];
        EXPECT_EQ(std::filesystem::path(names[0]).extension(), c.extension) << names[0];
        EXPECT_EQ(s.folders.Read("out/" + names[0]), "R\r\n");
    }
}

// Draws 400 ids from four threads at once and checks that none repeats, that each has the fixed
// form, and that the counter in them leaves no gap at either end.
TEST(TcpServer, NextJobGivesUniqueTimeStampedIds) {
    TTcpServer s;
    // Sized in advance, so that each thread writes only its own hundred elements and needs no
    // lock: thread 2 fills 200 to 299.
    std::vector<std::string> ids(400);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) ids[t * 100 + i] = s.server->NextJob();
        });
    for (auto& t : threads) t.join();
    // Sorting brings equal ids next to each other, which is the only place adjacent_find looks.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    for (const std::string& id : ids) {
        // 17 digits of time stamp and 7 of counter. The assertion also guards substr(17) below,
        // which throws on an id shorter than that.
        ASSERT_EQ(id.size(), 24u);
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(id.substr(0, 2), "20");
    }
    // The counter is the last seven digits, process-wide.
    std::vector<std::string> counters;
    // The counter is compared apart from the time stamp, because the test cannot know the time at
    // which an id was drawn.
    for (const std::string& id : ids) counters.push_back(id.substr(17));
    std::sort(counters.begin(), counters.end());
    // Fixed width makes text order the same as number order. The first value is 1 only if nothing
    // in the process has drawn from the counter before; ids drawn earlier would shift both ends.
    EXPECT_EQ(counters.front(), "0000001");
    EXPECT_EQ(counters.back(), "0000400");
}

// A second server on a port in use must fail cleanly: OpenConnection returns false with the
// address in its message, the server stays inactive, and the one that holds the port goes on
// serving.
TEST(TcpServer, APortThatIsTakenIsLoggedAndReported) {
    TTcpServer holder;  // its port is taken
    const uint16_t taken = holder.Port();
    TTCPIPOptions o = test::FastOptions();
    o.Port = taken;
    // Built directly and not through the fixture, so the test makes the call to OpenConnection
    // itself and sees its result.
    TCPIP second(nullptr, o);
    std::string failure;
    EXPECT_FALSE(second.OpenConnection(&failure));
    EXPECT_NE(failure.find("127.0.0.1:" + std::to_string(taken) + " ("), std::string::npos) << failure;
    EXPECT_FALSE(second.Active());
    // The second server has no log of its own; its lines turn up in the one the holder's fixture
    // collects.
    const auto lines = holder.log.Texts();
    EXPECT_EQ(test::CountOf(lines, "TrevaloTCP cannot bind to the address specified. "), 1u);
    EXPECT_EQ(test::CountOf(lines, "The specified address:port is 127.0.0.1:" + std::to_string(taken)), 1u);
    EXPECT_EQ(Transcript(taken, {"SLEEP"}), "<trevalo reply=\"OK\"/>\r\n.\r\n");  // the holder still serves
}

// Port 0 never reaches the listener: the settings name it (the program does not start on it) and
// read the default.
TEST(TcpServer, PortZeroInTheSettingsIsNamedAndReadsAsTheDefault) {
    test::TTcpServer s("[TCP]\nPort=0\n", [] {
        TTCPIPOptions o = test::FastOptions();
        // Leaves the port to the settings, so that the Port=0 in the ini text is what gets read.
        o.Port = -1;
        return o;
    }());
    const auto lines = s.log.Texts();
    // The whole list is compared, so the bad port has to be named once and be the only problem
    // reported.
    EXPECT_EQ(GetIO()->GetProperties().SettingProblems(),
              std::vector<std::string>{"TCP.Port=0 is not a port from 1 to 65535"});
    EXPECT_EQ(test::CountOf(lines, "TCP Port has invalid value: 127.0.0.1:0"), 0u);
    // The default port may be busy on a shared machine; either way the attempt is on 10101.
    EXPECT_TRUE(test::CountOf(lines, "TCP listener bound to 127.0.0.1:10101") == 1 ||
                test::CountOf(lines, "The specified address:port is 127.0.0.1:10101") == 1);
}

}  // namespace
}  // namespace trv
