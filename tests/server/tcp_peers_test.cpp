// What one peer can cost the server and what it may touch: the connection cap, the deadlines of a
// partial line and of an answer, a stop that no later request cancels, the hosts that may read the
// log or stop an input-folder job, and asynchronous results nobody fetches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/job.hpp"
#include "model/static_data.hpp"
#include "server/tcp_fixture.hpp"

namespace trv {
namespace {

using namespace std::chrono_literals;
using test::TClient;
using test::TFakeWorker;
using test::Transcript;
using test::TTcpServer;
using test::WaitUntil;

bool PeerLogged(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

int CountLogged(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The handle from the reply <trevalo jobid="..."/>.
std::string PeerJobIdOf(const std::string& reply) {
    const std::size_t start = reply.find("jobid=\"") + 7;
    return reply.substr(start, reply.find('"', start) - start);
}

// A handle's long id: the handle without its secret part.
std::string PeerLongIdOf(const std::string& handle) { return handle.substr(0, handle.rfind('-')); }

// One command from the address, everything the server sent until it closed.
std::string AskFrom(uint16_t port, const char* from, const std::string& line) {
    TClient client(port, from);
    client.SendLine(line);
    client.ShutdownSend();
    return client.ReadToEnd();
}

std::string NotFoundOf(const std::string& id) { return "<trevalo jobid=\"" + id + "\" status=\"Not Found\"/>\r\n.\r\n"; }

TEST(TcpPeers, AStopIsNeverCancelledAndNoJobIsTakenAfterIt) {
    for (const bool rfc : {true, false}) {
        TTcpServer s(rfc ? "[TCP]\nRFCCodes=1\n" : "");
        TFakeWorker worker;
        worker.Pause(true);
        TClient open(s.Port());  // connected before the stop
        ASSERT_TRUE(open.Connected());
        if (rfc) {
            ASSERT_EQ(open.ReadLine(), "200\r\n");
        }
        EXPECT_EQ(Transcript(s.Port(), {"DIE"}), (rfc ? "200\r\n" : "") + std::string("200 <trevalo reply=\"OK\"/>\r\n"));
        for (const char* later : {"RELOAD", "SLEEP", "ASYNCCLEAR"}) {
            Transcript(s.Port(), {later});
            EXPECT_EQ(s.server->action.load(), S_DIE) << later;
        }
        for (const char* job : {"ASYNCOPTIMIZE <vexlo><load/></vexlo>", "FILEASYNCOPTIMIZE <vexlo><load/></vexlo>",
                                "OPTIMIZE <vexlo><load/></vexlo>", "<vexlo><load/></vexlo>"}) {
            // Refused in the open: the failure's code line, or the connection closed without a job id.
            const std::string answer = Transcript(s.Port(), {job});
            EXPECT_EQ(answer, rfc ? "200\r\n500 Server is stopping: job not accepted\r\n" : "") << job;
        }
        EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 0u);
        EXPECT_EQ(GetStaticData()->ASyncLoadList().Count(), 0u);
        EXPECT_TRUE(PeerLogged(s.log.Texts(), "Job refused: the server is stopping"));

        // The orchestrator takes the stop: listening ends, the open connection is still answered.
        s.server->StopAccepting();
        EXPECT_FALSE(TClient(s.Port()).Connected());
        ASSERT_TRUE(open.SendLine("STATUS"));
        const std::string status = open.ReadBlock();
        EXPECT_NE(status.find("<trevalo status=\"OK\""), std::string::npos) << status;
        // Only the orchestrator's reset ends a pending stop.
        s.server->action = S_NORMAL;
        EXPECT_EQ(s.server->action.load(), S_NORMAL);
    }
}

TEST(TcpPeers, LogInputFolderJobsAndMasterDataOnlyForTheirHosts) {
    struct TCase {
        const char* ini;
        const char* from;
        bool log;      // LOGJSON served
        bool control;  // an input-folder job may be interrupted
        bool update;   // UPDATE and RELOAD served
    };
    const TCase cases[] = {
        // The log and the master data follow the control hosts.
        {"ControlHosts=127.0.0.2", "127.0.0.1", false, false, false},
        {"ControlHosts=127.0.0.2", "127.0.0.2", true, true, true},
        {"ControlHosts=127.0.0.2\nLogHosts=*", "127.0.0.1", true, false, false},
        {"ControlHosts=127.0.0.1\nLogHosts=127.0.0.3", "127.0.0.1", false, true, true},
        {"ControlHosts=127.0.0.1\nUpdateHosts=*", "127.0.0.3", false, false, true},
        {"ControlHosts=*\nUpdateHosts=127.0.0.4", "127.0.0.3", true, true, false},
    };
    for (const TCase& c : cases) {
        TTcpServer s(std::string("[TCP]\n") + c.ini + "\n");
        s.folders.Write("done/Trevalo_20240102.log", "2024-01-02 10:00:00:000-I-line\n");
        const auto send = [&](const std::string& line) {
            TClient client(s.Port(), c.from);
            client.SendLine(line);
            client.ShutdownSend();
            return client.ReadToEnd();
        };
        const std::string log = send("LOGJSON 20240102 I");
        if (c.log)
            EXPECT_EQ(log, "{ \"trevlo\":{ \"log\": [\"2024-01-02 10:00:00:000-I-line\",\"EOF\" ] } }\r\n.\r\n") << c.ini;
        else
            EXPECT_EQ(log, "400-Unknown Command\r\n400 LOGJSON 20240102 I\r\n") << c.ini;
        EXPECT_EQ(PeerLogged(s.log.Texts(), std::string("Log request LOGJSON refused from ") + c.from), !c.log) << c.ini;

        // A queued job of the input folder, listed as asynchronous as the orchestrator lists it.
        auto job = std::make_shared<TJob>(CALLER_MAIN_THREAD, JIF_SHORT);
        job->putId("000000000000000000000042", "127.0.0.1", 10101);
        GetStaticData()->ASyncLoadList().Add(job);
        GetStaticData()->IncomingLoadList().Add(job);
        const std::string id = job->getIdStr(JIF_SHORT);
        const std::string answer = send("INTERRUPT " + id);
        EXPECT_EQ(answer, "<trevalo jobid=\"" + id + "\" status=\"" + (c.control ? "Interrupted\" />" : "Not Found\"/>") +
                              "\r\n.\r\n")
            << c.ini;
        EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), c.control ? 0u : 1u) << c.ini;
        EXPECT_EQ(PeerLogged(s.log.Texts(), "of the input folder: refused from"), !c.control) << c.ini;
        GetStaticData()->IncomingLoadList().LockList()->clear();
        GetStaticData()->ASyncLoadList().LockList()->clear();

        // Master data: an outsider neither rewrites nor reloads it.
        const std::string update = "UPDATE {\"vexlo\":{\"products\":{\"product\":[{\"productid\":\"P\"}]}}}";
        for (const std::string& line : {std::string("RELOAD"), update}) {
            s.server->action = S_NORMAL;
            const std::string answer = send(line);
            EXPECT_EQ(answer == "400-Unknown Command\r\n400 " + line + "\r\n", !c.update) << c.ini << " " << line;
            EXPECT_EQ(PeerLogged(s.log.Texts(), "Master-data command " + line.substr(0, 6) + " refused from " + c.from),
                      !c.update)
                << c.ini << " " << line;
        }
        s.server->action = S_NORMAL;
        send("RELOAD");
        EXPECT_EQ(s.server->action.load(), c.update ? S_RELOAD : S_NORMAL) << c.ini;
    }
}

// A TCP job is its sender's address's: from any other address (the control hosts aside) every
// command that takes a job id answers "Not Found" and touches nothing, and LISTJOBS leaves it out.
// Its sender reaches it by its handle from any connection.
TEST(TcpPeers, AJobIsReachedOnlyFromItsAddressAndTheControlHosts) {
    TTcpServer s("[TCP]\nControlHosts=127.0.0.1\n");
    TFakeWorker worker;
    worker.Pause(true);
    const auto send = [&](const char* from, const std::string& line) { return AskFrom(s.Port(), from, line); };
    const auto notFound = NotFoundOf;
    const std::string async = PeerJobIdOf(send("127.0.0.2", "ASYNCOPTIMIZE <vexlo><load/></vexlo>"));
    TClient waiting(s.Port(), "127.0.0.2");  // a synchronous job of the same peer
    waiting.SendLine("OPTIMIZE <vexlo><load/></vexlo>");
    ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 2; }));
    const std::string sync = GetStaticData()->IncomingLoadList().LockList()->back()->getIdStr(JIF_LONG_NEW);
    const std::string asyncLong = PeerLongIdOf(async);

    for (const std::string& id : {async, asyncLong, async.substr(0, 24), sync}) {
        for (const char* command : {"PROGRESS ", "RESULTS ", "INTERRUPT ", "CLEARJOB "})
            EXPECT_EQ(send("127.0.0.3", command + id), notFound(id)) << command << id;
    }
    EXPECT_EQ(send("127.0.0.3", "LISTJOBS"), "<trevalo><jobs></jobs></trevalo>\r\n.\r\n");
    EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 2u);  // nothing taken out
    const auto logged = s.log.Texts();
    EXPECT_TRUE(PeerLogged(logged, "Job (Interrupt) " + sync + " of another peer: refused from 127.0.0.3"));
    EXPECT_TRUE(PeerLogged(logged, "Job (Async) " + asyncLong + " of another peer: RESULTS refused to 127.0.0.3"));
    // The peer sees its two (the asynchronous one twice: queued and listed); the control host too.
    for (const char* from : {"127.0.0.2", "127.0.0.1"}) {
        const std::string listed = send(from, "LISTJOBS");
        EXPECT_NE(listed.find("<job id=\"" + asyncLong + "\""), std::string::npos) << from;
        EXPECT_NE(listed.find("<job id=\"" + sync + "\""), std::string::npos) << from;
        EXPECT_NE(send(from, "PROGRESS " + async).find("status=\"Queued\" position=\"1\""), std::string::npos) << from;
    }
    worker.Pause(false);
    EXPECT_EQ(waiting.ReadBlock(), "<vexlo>done</vexlo>\r\n.\r\n");
    ASSERT_TRUE(WaitUntil([&] { return worker.Completed() == 2; }));
    EXPECT_EQ(send("127.0.0.3", "RESULTS " + async), notFound(async));
    EXPECT_EQ(send("127.0.0.2", "RESULTS " + async), "<vexlo>done</vexlo>\r\n.\r\n");
}

// A job of the input folder or of the SQL source is delivered by its source: a control host may
// look at it and stop it, never fetch it.
TEST(TcpPeers, RESULTSHandsOutOnlyTCPJobs) {
    TTcpServer s;
    for (const TJobCaller caller : {CALLER_MAIN_THREAD, CALLER_SQLSERVER}) {
        auto job = std::make_shared<TJob>(caller, JIF_SHORT);
        job->putId("000000000000000000000043", "127.0.0.1", 10101);
        job->putPayloadOut("<vexlo>theirs</vexlo>");
        job->putStatus(jsCompleted);
        GetStaticData()->ASyncLoadList().Add(job);
        const std::string answer = Transcript(s.Port(), {"RESULTS 000000000000000000000043"});
        EXPECT_NE(answer.find("status=\"Completed\"/>"), std::string::npos) << answer;
        EXPECT_EQ(GetStaticData()->ASyncLoadList().Count(), 1u);
        GetStaticData()->ASyncLoadList().LockList()->clear();
    }
}

TEST(TcpPeers, OnePeersQueuedJobsAreCappedForEveryJobCommand) {
    TTcpServer s("[TCP]\nMaxQueuedPerPeer=2\n");
    TFakeWorker worker;
    worker.Pause(true);
    const auto send = [&](const char* from, const std::string& line) {
        TClient client(s.Port(), from);
        client.SendLine(line);
        return client.ReadBlock();
    };
    const std::string job = "<vexlo><load/></vexlo>";
    const std::string full = "{\"status\":429}\r\n.\r\n";
    EXPECT_NE(send("127.0.0.2", "ASYNCOPTIMIZE " + job).find("jobid="), std::string::npos);
    EXPECT_NE(send("127.0.0.2", "FILEASYNCOPTIMIZE " + job).find("jobid="), std::string::npos);
    // The peer has its two: one cap for every job command.
    EXPECT_EQ(send("127.0.0.2", "ASYNCOPTIMIZE " + job), full);
    EXPECT_EQ(send("127.0.0.2", "FILEASYNCOPTIMIZE " + job), full);
    EXPECT_EQ(send("127.0.0.2", "OPTIMIZE " + job), full);
    EXPECT_EQ(send("127.0.0.2", job), full);
    EXPECT_TRUE(PeerLogged(s.log.Texts(), "Job rejected: 127.0.0.2 has 2 jobs queued (TCP.MaxQueuedPerPeer)"));
    // Another peer is still served.
    EXPECT_NE(send("127.0.0.3", "ASYNCOPTIMIZE " + job).find("jobid="), std::string::npos);
    EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 3u);
    // Jobs taken from the queue count no more.
    worker.Pause(false);
    ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 0; }));
    EXPECT_EQ(send("127.0.0.2", "OPTIMIZE " + job), "<vexlo>done</vexlo>\r\n.\r\n");
    GetStaticData()->ASyncLoadList().LockList()->clear();
}

TEST(TcpPeers, AsynchronousJobsTakeTheQueueCapOfOptimize) {
    TTcpServer s("[TCP]\nMaxQueuedPerPeer=65\n");
    TFakeWorker worker;
    worker.Pause(true);
    for (int i = 0; i < 64; ++i) GetStaticData()->IncomingLoadList().Add(std::make_shared<TJob>(CALLER_TCP, JIF_SHORT));
    // 64 queued: one more is taken, then none.
    EXPECT_NE(Transcript(s.Port(), {"ASYNCOPTIMIZE <vexlo><load/></vexlo>"}).find("jobid="), std::string::npos);
    for (const char* line : {"ASYNCOPTIMIZE <vexlo><load/></vexlo>", "FILEASYNCOPTIMIZE <vexlo><load/></vexlo>"})
        EXPECT_EQ(Transcript(s.Port(), {line}), "{\"status\":429}\r\n.\r\n") << line;
    EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 65u);
    EXPECT_EQ(GetStaticData()->ASyncLoadList().Count(), 1u);
    EXPECT_TRUE(PeerLogged(s.log.Texts(), "AsyncOptimize: Job rejected (QTL: 65)"));
    GetStaticData()->IncomingLoadList().LockList()->clear();
    GetStaticData()->ASyncLoadList().LockList()->clear();
}

TEST(TcpPeers, JobsWithAnOverlongIdAreRefusedBeforeTheyAreQueued) {
    TTcpServer s;
    TFakeWorker worker;
    const std::string at = std::string(1024, 'L');
    const std::string over = at + "L";
    struct TCase {
        std::string document;
        const char* refused;  // the id named, nullptr: taken
    };
    const TCase cases[] = {
        {"<vexlo><loads><load loadid=\"" + at + "\"/></loads></vexlo>", nullptr},
        {"<vexlo><loads><load loadid=\"" + over + "\"/></loads></vexlo>", "loadid"},
        {"<vexlo><producttoload quantity=\"1\" productid = '" + over + "'/></vexlo>", "productid"},
        {"<vexlo><load notes=\"" + over + "\"/><!-- <x loadid=\"" + over + "\"/> --></vexlo>", nullptr},
        {"{\"vexlo\":{\"loads\":[{\"loadid\":\"" + at + "\"}]}}", nullptr},
        {"{\"vexlo\":{\"productstoload\":[{\"quantity\":1, \"containerID\" : \"" + over + "\"}]}}", "containerID"},
        {"{\"vexlo\":{\"loads\":[{\"notes\":\"" + over + "\",\"loadid\":\"a\\\"id\"}]}}", nullptr},
        {"{\"OrderJob\":{\"JobId\":\"" + over + "\"}}", "JobId"},
    };
    for (const TCase& c : cases) {
        const std::string refusal = c.refused == nullptr
                                        ? std::string()
                                        : std::string("<trevalo><status result=\"refused\" reason=\"id longer than 1024 bytes: ") +
                                              c.refused + "\"/></trevalo>\r\n.\r\n";
        const std::string sync = Transcript(s.Port(), {"OPTIMIZE " + c.document});
        EXPECT_EQ(sync, c.refused ? refusal : std::string("<vexlo>done</vexlo>\r\n.\r\n")) << c.document.substr(0, 60);
        const std::string async = Transcript(s.Port(), {"ASYNCOPTIMIZE " + c.document});
        if (c.refused)
            EXPECT_EQ(async, refusal) << c.document.substr(0, 60);
        else
            EXPECT_NE(async.find("jobid="), std::string::npos) << c.document.substr(0, 60);
    }
    EXPECT_TRUE(PeerLogged(s.log.Texts(), "refused: id longer than 1024 bytes: loadid"));
    ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 0; }));
    EXPECT_EQ(GetStaticData()->ASyncLoadList().Count(), 4u);  // only the jobs taken
    GetStaticData()->ASyncLoadList().LockList()->clear();
}

TEST(TcpPeers, ConnectionsBeyondTheCapAreClosedWithOneWarning) {
    TTcpServer s("[TCP]\nMaxConnections=3\n");
    std::vector<std::unique_ptr<TClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<TClient>(s.Port()));
        held.back()->SendLine("STATUS");
        EXPECT_NE(held.back()->ReadBlock().find("status=\"OK\""), std::string::npos);
    }
    for (int i = 0; i < 2; ++i) {
        TClient refused(s.Port(), "127.0.0.2");
        ASSERT_TRUE(refused.Connected());  // accepted, then closed unanswered
        refused.SendLine("STATUS");
        EXPECT_EQ(refused.ReadToEnd(), "");
    }
    EXPECT_EQ(CountLogged(s.log.Texts(), "refused: 3 connections open (TCP.MaxConnections)"), 1);
    // A control host past the cap is served control commands only: DIE gets in, STATUS does not.
    TClient control(s.Port());
    control.SendLine("STATUS");
    EXPECT_EQ(control.ReadToEnd(), "");
    TClient die(s.Port());
    die.SendLine("DIE");
    EXPECT_EQ(die.ReadToEnd(), "200 <trevalo reply=\"OK\"/>\r\n");
    EXPECT_EQ(s.server->action.load(), S_DIE);
    // A slot freed is taken again.
    held.pop_back();
    EXPECT_TRUE(WaitUntil([&] { return Transcript(s.Port(), {"STATUS"}).find("status=\"OK\"") != std::string::npos; },
                          60s));
}

TEST(TcpPeers, APartialLineHasADeadlineAnIdleConnectionHasNone) {
    TTcpServer s("[TCP]\nLineTimeout=1\n");
    TClient idle(s.Port());
    TClient partial(s.Port());
    ASSERT_TRUE(partial.Send(std::string(100000, 'x')));  // no line end follows
    EXPECT_EQ(partial.ReadToEnd(), "");                  // closed by the server, unanswered
    EXPECT_TRUE(WaitUntil([&] { return PeerLogged(s.log.Texts(), "closed: no byte of a partial line for 1 s"); }));
    // The idle one has waited past the deadline too and is still served.
    ASSERT_TRUE(idle.SendLine("STATUS"));
    EXPECT_NE(idle.ReadBlock().find("status=\"OK\""), std::string::npos);
}

TEST(TcpPeers, AnAnswerNobodyReadsIsGivenUpAndTheLogIsSentInPieces) {
    TTcpServer s("[TCP]\nSendTimeout=1\n");
    // Far more than the socket buffers hold between the two ends.
    std::string log;
    const std::string line = "2024-01-02 10:00:00:000-I-" + std::string(200, 'y') + "\n";
    while (log.size() < (32u << 20)) log += line;
    s.folders.Write("done/Trevalo_20240102.log", log);
    {
        TClient stalled(s.Port());
        ASSERT_TRUE(stalled.SendLine("LOGJSON 20240102 I"));
        EXPECT_TRUE(
            WaitUntil([&] { return PeerLogged(s.log.Texts(), "closed: the answer was not taken for 1 s"); }, 120s));
        EXPECT_TRUE(WaitUntil([&] { return s.server->ConnectionCount() == 0; }, 60s));
    }
    // A reader gets the whole answer, made of many pieces. Its server waits long enough that a
    // reader starved by a loaded machine still takes everything.
    TTcpServer patient("[TCP]\nSendTimeout=600\n");
    patient.folders.Write("done/Trevalo_20240102.log", log);
    const std::string answer = Transcript(patient.Port(), {"LOGJSON 20240102 I"});
    const std::string entry = "\"" + line.substr(0, line.size() - 1) + "\",";
    EXPECT_EQ(answer.size(), std::string("{ \"trevlo\":{ \"log\": [").size() + (log.size() / line.size()) * entry.size() +
                                 std::string("\"EOF\" ] } }\r\n.\r\n").size());
    const std::string end = entry + "\"EOF\" ] } }\r\n.\r\n";
    EXPECT_EQ(answer.substr(answer.size() - end.size()), end);
}

TEST(TcpPeers, CompletedAsynchronousJobsNobodyFetchesAreDropped) {
    TTcpServer s;
    TFakeWorker worker;
    const std::string done = PeerJobIdOf(Transcript(s.Port(), {"ASYNCOPTIMIZE <vexlo><load/></vexlo>"}));
    ASSERT_TRUE(WaitUntil([&] { return worker.Completed() == 1; }));
    worker.Hold(true);
    const std::string running = PeerJobIdOf(Transcript(s.Port(), {"ASYNCOPTIMIZE <vexlo><load/></vexlo>"}));
    ASSERT_TRUE(WaitUntil(
        [&] { return worker.LastTaken() && worker.LastTaken()->getIdStr(JIF_LONG_NEW) == PeerLongIdOf(running); }));
    // An input-folder job waits for its own delivery, however old.
    auto fileJob = std::make_shared<TJob>(CALLER_MAIN_THREAD, JIF_SHORT);
    fileJob->putStatus(jsCompleted);
    GetStaticData()->ASyncLoadList().Add(fileJob);

    EXPECT_EQ(s.server->DropUnfetchedJobs(std::chrono::hours(1)), 0);
    EXPECT_EQ(s.server->DropUnfetchedJobs(0ms), 1);
    EXPECT_EQ(Transcript(s.Port(), {"RESULTS " + done}), "<trevalo jobid=\"" + done + "\" status=\"Not Found\"/>\r\n.\r\n");
    EXPECT_NE(Transcript(s.Port(), {"RESULTS " + running}).find("status=\"In Progress\""), std::string::npos);
    EXPECT_EQ(GetStaticData()->ASyncLoadList().Count(), 2u);
    EXPECT_TRUE(PeerLogged(s.log.Texts(), "Job (Async) " + PeerLongIdOf(done) + " Completed but not fetched within 0 h"));
    GetStaticData()->ASyncLoadList().LockList()->clear();
}


// Clients behind one address (one NAT, or two programs of one host) are told apart by what they
// were given: a job's handle. Another client of the same address sees the job listed by its long
// id, and neither that id, nor the bare id, nor a guessed handle fetches, polls or stops it. Even a
// control host only looks at a job named without its handle: its result is its sender's. So also
// between two local programs on the default settings, where every local client is a control host.
TEST(TcpPeers, ClientsBehindOneAddressReachOnlyTheJobsTheyWereGiven) {
    struct TCase {
        const char* ini;
        const char* address;  // of both clients
    };
    for (const TCase& c : {TCase{"[TCP]\nControlHosts=127.0.0.1\n", "127.0.0.4"}, TCase{"", "127.0.0.1"}}) {
        TTcpServer s(c.ini);
        TFakeWorker worker;
        worker.Pause(true);
        worker.SetOutput("<vexlo>A's plan</vexlo>");
        const auto send = [&](const char* from, const std::string& line) { return AskFrom(s.Port(), from, line); };
        const auto notFound = NotFoundOf;
        const std::string handle = PeerJobIdOf(send(c.address, "ASYNCOPTIMIZE <vexlo><load/></vexlo>"));
        const std::string longId = PeerLongIdOf(handle);
        const std::string guessed = longId + "-" + std::string(32, '0');
        ASSERT_EQ(handle.size(), longId.size() + 33) << c.address;

        // B lists the job, without its handle.
        const std::string listed = send(c.address, "LISTJOBS");
        EXPECT_NE(listed.find("<job id=\"" + longId + "\""), std::string::npos) << listed;
        EXPECT_EQ(listed.find(handle), std::string::npos) << listed;
        const bool control = std::string(c.address) == "127.0.0.1";
        for (const std::string& id : {longId, longId.substr(0, 24), guessed}) {
            // A control host looks at it and may stop it; another client of the address does nothing.
            if (!control) {
                for (const char* command : {"PROGRESS ", "INTERRUPT ", "CLEARJOB "})
                    EXPECT_EQ(send(c.address, command + id), notFound(id)) << command << id;
            }
            EXPECT_NE(send(c.address, "RESULTS " + id), "<vexlo>A's plan</vexlo>\r\n.\r\n") << id;
        }
        EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 1u);  // never stopped
        EXPECT_NE(send(c.address, "PROGRESS " + handle).find("status=\"Queued\" position=\"1\""), std::string::npos);

        worker.Pause(false);
        ASSERT_TRUE(WaitUntil([&] { return worker.Completed() == 1; }));
        for (const std::string& id : {longId, longId.substr(0, 24), guessed}) {
            const std::string answer = send(c.address, "RESULTS " + id);
            if (control && id != guessed)
                EXPECT_NE(answer.find("\" status=\"Completed\"/>"), std::string::npos) << answer;
            else
                EXPECT_EQ(answer, notFound(id)) << id;
        }
        // A's result is still there, and A alone takes it.
        EXPECT_EQ(send(c.address, "RESULTS " + handle), "<vexlo>A's plan</vexlo>\r\n.\r\n") << c.address;
        EXPECT_EQ(send(c.address, "RESULTS " + handle), notFound(handle));
        // The handle is the sender's only: no log line holds it.
        for (const std::string& line : s.log.Texts()) EXPECT_EQ(line.find(handle), std::string::npos) << line;
    }
}

// PROGRESS counts a job's place among the jobs of its own address: what other peers queue is
// theirs to know. A control host sees the whole queue.
TEST(TcpPeers, APlaceInTheQueueCountsOnlyTheAddressesOwnJobs) {
    TTcpServer s("[TCP]\nControlHosts=127.0.0.1\n");
    TFakeWorker worker;
    worker.Pause(true);
    const auto send = [&](const char* from, const std::string& line) { return AskFrom(s.Port(), from, line); };
    for (int i = 0; i < 3; ++i) send("127.0.0.2", "ASYNCOPTIMIZE <vexlo><load/></vexlo>");
    const std::string first = PeerJobIdOf(send("127.0.0.3", "ASYNCOPTIMIZE <vexlo><load/></vexlo>"));
    send("127.0.0.2", "ASYNCOPTIMIZE <vexlo><load/></vexlo>");
    const std::string second = PeerJobIdOf(send("127.0.0.3", "ASYNCOPTIMIZE <vexlo><load/></vexlo>"));
    EXPECT_NE(send("127.0.0.3", "PROGRESS " + first).find("position=\"1\""), std::string::npos);
    EXPECT_NE(send("127.0.0.3", "PROGRESS " + second).find("position=\"2\""), std::string::npos);
    EXPECT_NE(send("127.0.0.1", "PROGRESS " + PeerLongIdOf(first)).find("position=\"4\""), std::string::npos);
    EXPECT_NE(send("127.0.0.1", "PROGRESS " + PeerLongIdOf(second)).find("position=\"6\""), std::string::npos);
}

// One address takes at most MaxConnectionsPerAddress places, other addresses share what is left
// but the last places, which only the control hosts take: however many connections an outsider
// opens, another address and the control host still get in. A connection turned away is closed
// unanswered, with the reason in a warning.
TEST(TcpPeers, ConnectionsPerAddressLeaveRoomForOthersAndTheControlHosts) {
    // 20 places, 8 of them kept for the control hosts, 5 per address.
    TTcpServer s("[TCP]\nControlHosts=127.0.0.1\nMaxConnections=20\nMaxConnectionsPerAddress=5\n");
    struct TOpen {
        const char* from;
        int count;
        int served;  // the first ones are served, the rest closed at once
    };
    const TOpen opens[] = {
        {"127.0.0.2", 7, 5},  // its own bound
        {"127.0.0.3", 5, 5},
        {"127.0.0.4", 3, 2},  // 12 open: the rest is the control hosts'
        {"127.0.0.5", 1, 0},
        {"127.0.0.1", 9, 5},  // the control host: past its own bound only control commands
    };
    std::vector<std::unique_ptr<TClient>> served;
    for (const TOpen& o : opens) {
        for (int i = 0; i < o.count; ++i) {
            auto client = std::make_unique<TClient>(s.Port(), o.from);
            ASSERT_TRUE(client->Connected());
            client->SendLine("STATUS");
            if (i < o.served) {
                EXPECT_EQ(client->ReadBlock().rfind("<trevalo status=\"OK\"", 0), 0u) << o.from << " " << i;
                served.push_back(std::move(client));
            } else {
                EXPECT_EQ(client->ReadToEnd(), "") << o.from << " " << i;
            }
        }
    }
    // The control host's connections past its bound end once their line is no control command.
    EXPECT_TRUE(WaitUntil([&] { return s.server->ConnectionCount() == 17; })) << s.server->ConnectionCount();
    const auto logged = s.log.Texts();
    EXPECT_TRUE(PeerLogged(logged, "Connection from 127.0.0.2 refused: 5 connections of that address open "
                                   "(TCP.MaxConnectionsPerAddress)"));
    // One warning a minute: the other refusals are counted into the next.
    EXPECT_EQ(CountLogged(logged, " refused: "), 1);
    // A place freed is a place again.
    served.front().reset();
    ASSERT_TRUE(WaitUntil([&] { return s.server->ConnectionCount() == 16; }));
    TClient again(s.Port(), "127.0.0.2");
    again.SendLine("STATUS");
    EXPECT_EQ(again.ReadBlock().rfind("<trevalo status=\"OK\"", 0), 0u);
}

// A control host whose address holds every connection it may still gets DIE in: past the bounds
// it takes one of a few places that serve control commands only, and those places are bounded too.
TEST(TcpPeers, DieGetsInPastTheBoundsOfItsAddress) {
    TTcpServer s("[TCP]\nControlHosts=127.0.0.1\nMaxConnections=20\nMaxConnectionsPerAddress=2\n");
    std::vector<std::unique_ptr<TClient>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<TClient>(s.Port(), "127.0.0.1"));
        held.back()->SendLine("STATUS");
        EXPECT_EQ(held.back()->ReadBlock().rfind("<trevalo status=\"OK\"", 0), 0u);
    }
    // Past the bound: a job or a status request is not served there, and no long line is read.
    for (const std::string& line : {std::string("STATUS"), std::string("OPTIMIZE <vexlo><load/></vexlo>"),
                                    std::string(100000, 'D')}) {
        TClient past(s.Port(), "127.0.0.1");
        past.SendLine(line);
        EXPECT_EQ(past.ReadToEnd(), "") << line.substr(0, 40);
    }
    EXPECT_EQ(GetStaticData()->IncomingLoadList().Count(), 0u);
    // Seven places kept for control commands held idle, and the eighth takes DIE.
    ASSERT_TRUE(WaitUntil([&] { return s.server->ConnectionCount() == 2; }));
    for (int i = 0; i < 7; ++i) held.push_back(std::make_unique<TClient>(s.Port(), "127.0.0.1"));
    ASSERT_TRUE(WaitUntil([&] { return s.server->ConnectionCount() == 9; }));
    TClient full(s.Port(), "127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return s.server->ConnectionCount() == 10; }));
    TClient beyond(s.Port(), "127.0.0.1");  // no place left: closed at once
    beyond.SendLine("DIE");
    EXPECT_EQ(beyond.ReadToEnd(), "");
    EXPECT_NE(s.server->action.load(), S_DIE);
    full.SendLine("DIE");
    EXPECT_EQ(full.ReadToEnd(), "200 <trevalo reply=\"OK\"/>\r\n");
    EXPECT_EQ(s.server->action.load(), S_DIE);
}

// A partial line past 64 KB needs a long-line turn, of which one address holds four: its fifth
// long line waits (its bytes stay with the peer) until one of the four is whole, while another
// address's long line is read at once. What half lines hold is so bounded, however slowly they
// come.
TEST(TcpPeers, PartialLinesOfOneAddressTakeAFewLongLineTurns) {
    TTcpServer s;
    const std::string half(100000, 'x');  // past the free part, far below the longest line
    std::vector<std::unique_ptr<TClient>> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<TClient>(s.Port(), "127.0.0.2"));
        ASSERT_TRUE(holders.back()->Send(half));
    }
    ASSERT_TRUE(WaitUntil([&] { return s.server->LongLineTurns() == 4; }));
    // The line is no command: its answer is the two "400" lines, the second holding it.
    const auto answered = [&](TClient& c) {
        return c.ReadLine() == "400-Unknown Command\r\n" && c.ReadLine() == "400 " + half + "\r\n";
    };
    TClient fifth(s.Port(), "127.0.0.2");
    ASSERT_TRUE(fifth.Send(half + "\r\n"));
    // Another address is not held up by them.
    TClient other(s.Port(), "127.0.0.3");
    ASSERT_TRUE(other.Send(half + "\r\n"));
    EXPECT_TRUE(answered(other));
    EXPECT_EQ(s.server->LongLineTurns(), 4);
    // One of the four ends its line: its turn is the fifth's, which is then answered.
    ASSERT_TRUE(holders.front()->Send("\r\n"));
    EXPECT_TRUE(answered(*holders.front()));
    EXPECT_TRUE(answered(fifth));
    holders.clear();
    EXPECT_TRUE(WaitUntil([&] { return s.server->LongLineTurns() == 0; }));
}

}  // namespace
}  // namespace trv
