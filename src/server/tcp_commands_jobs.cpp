// The job commands of the TCP server: synchronous and asynchronous optimize, progress, results,
// interrupt and the job list.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "formats/document_fault.hpp"
#include "formats/job_caps.hpp"
#include "foundation/format.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/input_claim.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "server/result_files.hpp"
#include "server/stats.hpp"
#include "server/tcp_context.hpp"

namespace trv {

namespace {

constexpr int32_t kMaxQueued = 64;  // OPTIMIZE is refused once more jobs wait
constexpr int32_t kWaitLimit = 72000;       // passes of a synchronous wait (2 hours)
constexpr int32_t kBrennWaitLimit = 12000;  // 20 minutes
constexpr char kBadlyFormedStart[] = "<trevalo><status result=\"empty\" reason=\"badly-formed payload: ";
constexpr char kBadlyFormedEnd[] = "\"/></trevalo>";
constexpr char kQueueFull[] = "{\"status\":429}";

// The id as the peer sent it, escaped: an id is only echoed, never markup.
std::string NotFound(const std::string& id) {
    return "<trevalo jobid=\"" + XmlAttributeText(id) + "\" status=\"Not Found\"/>";
}

std::string BeforeSeparator(const std::string& output) {
    const std::size_t at = output.find(kPartSeparator);
    return at == std::string::npos ? std::string() : output.substr(0, at);
}

}  // namespace

namespace {

// The secret part of a handle: 128 bits from the system's random source, as hexadecimal digits.
constexpr std::size_t kTicketBytes = 16;

std::string NewTicket() {
    unsigned char bytes[kTicketBytes];
    for (std::size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no random source for a job id: " + SystemErrorText(errno));
        got += std::size_t(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string ticket;
    for (const unsigned char b : bytes) {
        ticket += kHex[b >> 4];
        ticket += kHex[b & 15];
    }
    return ticket;
}

bool IsTicket(std::string_view s) {
    return s.size() == 2 * kTicketBytes &&
           std::all_of(s.begin(), s.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

// Whether the text is the job's handle: its long id, "-" and its ticket.
bool NamesHandle(const TJob& job, std::string_view given) {
    const std::string longId = job.getIdStr(JIF_LONG_NEW);
    return given.size() > longId.size() + 1 && given.compare(0, longId.size(), longId) == 0 &&
           given[longId.size()] == '-' && job.TicketIs(given.substr(longId.size() + 1));
}

}  // namespace

std::string_view TCPIP::TicketOf(std::string_view given) {
    const std::size_t dash = given.rfind('-');
    if (dash != std::string_view::npos && IsTicket(given.substr(dash + 1))) return given.substr(dash + 1);
    return {};
}

std::string TCPIP::LoggedId(std::string_view given) {
    // The log is read by others than the job's sender: a handle is logged as its long id.
    const std::string_view ticket = TicketOf(given);
    return std::string(given.substr(0, ticket.empty() ? given.size() : given.size() - ticket.size() - 1));
}

bool TCPIP::JobMatches(const TJob& job, const std::string& id) {
    return job.getIdStr(JIF_SHORT) == id || job.getIdStr(JIF_LONG_NEW) == id || NamesHandle(job, id);
}

bool TCPIP::OfPeer(const TCommandContext& c, const TJob& job) {
    // Clients reconnect from new ports: the address alone is the peer.
    if (job.getCaller() != CALLER_TCP) return false;
    const std::string owner = job.getOwner();
    return !owner.empty() && owner == c.peer;
}

bool TCPIP::Reaches(const TCommandContext& c, bool ofPeer, bool namedByHandle) {
    if (c.mayControl) return true;
    // Clients behind one address are told apart only by what they were given.
    return ofPeer && namedByHandle;
}

bool TCPIP::MayReach(const TCommandContext& c, const TJob& job, std::string_view given) {
    return Reaches(c, OfPeer(c, job), NamesHandle(job, given));
}

namespace {

// A waiting client is asked after now and then by the kernel (keep-alive: after 30 s without
// traffic, then every 5 s, 4 times), so a peer that vanished shows as a failed connection.
void ProbeWaitingPeer(int fd) {
    if (fd < 0) return;
    const int on = 1, idle = 30, interval = 5, count = 4;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// The connection was reset or failed: nobody reads an answer any more. A peer that only closed
// its sending side is still there and still gets its answer.
bool PeerGone(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

std::shared_ptr<TJob> TCPIP::MakeJob(const TCommandContext& c) {
    auto job = std::make_shared<TJob>(CALLER_TCP, JIF_LONG_NEW);
    const TTrevaloIniProperties& p = IO->GetProperties();
    job->putId(NextJob(), p.Address(), p.Port());
    job->putOwner(c.peer);
    return job;
}

bool TCPIP::QueueRefuses(TCommandContext& c, const std::string& logPrefix, std::unique_lock<std::mutex>* admit) {
    std::unique_lock<std::mutex> own;
    if (admit == nullptr) own = std::unique_lock(QueueGate);
    int32_t total = 0;
    int32_t mine = 0;
    {
        // Only jobs that wait count: one taken by a worker, or finished and waiting to be fetched,
        // is no longer queued.
        auto list = StaticData->IncomingLoadList().LockList();
        total = static_cast<int32_t>(list->size());
        for (const auto& j : *list) {
            if (j->getCaller() == CALLER_TCP && j->getOwner() == c.peer) ++mine;
        }
    }
    const int32_t perPeer = IO->GetProperties().MaxQueuedPerPeer();
    if (total <= kMaxQueued && mine < perPeer) return false;
    if (total > kMaxQueued)
        LogForContext(c, logPrefix + "Job rejected (QTL: " + std::to_string(total) + ")");
    else
        LogForContext(c, logPrefix + "Job rejected: " + c.peer + " has " + std::to_string(mine) +
                             " jobs queued (TCP.MaxQueuedPerPeer)",
                      LL_WARNING);
    c.reply.SetResponse(kQueueFull);
    c.reply.SendCode = c.rfcCodes;
    return true;
}

// The output behind its size as eight digits; the size counts UTF-16 bytes, as clients expect,
// of the text as it is sent (UTF-8 on the wire).
std::string TCPIP::LengthPrefixed(const std::string& output) {
    return FormatZeroPad(WireUtf16Bytes(output), 8) + output;
}

void TCPIP::CommandOptimize(TCommandContext& c) {
    const bool brenn = StaticData->IsFeatureCode("Brenn");
    const int32_t limit = Options.WaitLimit > 0 ? Options.WaitLimit : (brenn ? kBrennWaitLimit : kWaitLimit);

    RefuseJobWhenClosing(c);
    LogForContext(c, "CommandOptimize check incomingLoadList");
    if (QueueRefuses(c, "CommandOptimize unlocklist: ")) return;

    const std::shared_ptr<TJob> job = MakeJob(c);
    const std::string id = job->getIdStr(JIF_LONG_NEW);
    const std::string_view line = c.line;
    const std::string_view document =
        line.size() >= 8 && SameText(line.substr(0, 8), "OPTIMIZE") ? line.substr(8) : line;
    std::string payload;
    const TPayloadType kind = DetectPayloadType(document, false, payload);
    const std::string refusal = kind == JP_UNKNOWN ? std::string() : OverlongDocumentText(payload, kind);
    if (kind == JP_UNKNOWN) {
        // The answer's words stay those peers know; the reason behind them says what to mend.
        const std::string fault = UnknownDocumentFault(document);
        job->putPayloadOut(kBadlyFormedStart + XmlAttributeText(fault) + kBadlyFormedEnd);
        job->putStatus(jsCompleted);
        LogForContext(c, "Badly-formed payload detected. Job rejected: " + id + " age: " + std::to_string(job->getAge()) +
                             ": " + fault,
                      LL_ERROR);
    } else if (!refusal.empty()) {
        // Answered at once, never queued; the error flag keeps a "locus" answer from reading 200.
        job->putPayloadOut(JobRefusalDocument(refusal));
        job->hasError = true;
        job->putStatus(jsCompleted);
        LogForContext(c, "Job " + id + " refused: " + refusal, LL_ERROR);
    } else {
        job->putPayloadIn(std::move(payload), kind);
        // The job holds the document now; the wait may be long.
        std::string().swap(c.line);
        if (kind == JP_LOCUS) job->putUseCallback(true);
        LogForContext(c, "CommandOptimize locklist");
        int32_t before = 0;
        {
            std::unique_lock admit(QueueGate);
            // Checked again where the job is queued, so that peers sending at once stay within the caps.
            if (QueueRefuses(c, "CommandOptimize unlocklist: ", &admit)) return;
            auto list = StaticData->IncomingLoadList().LockList();
            before = static_cast<int32_t>(list->size());
            list->push_back(job);
        }
        LogForContext(c, "CommandOptimize unlocklist: Job " + id + " accepted");
        Stats->UpdateOverviewStats(before, ConnectionCount());
        LogForContext(c, "Monitoring job..." + id);
        if (!WaitForJob(c, *job, limit)) {
            // No answer to send: the connection just ends. The job is not touched.
            c.reply.Response.clear();
            c.reply.SendCode = false;
            c.reply.Close = true;
            return;
        }
    }
    ReplyToSyncJob(c, *job, brenn);
    // The handler drops only its own reference: a worker still running the job keeps it alive.
}

bool TCPIP::WaitForJob(TCommandContext& c, TJob& job, int32_t limit) {
    // Listed so that the server stopping wakes the wait: the client hears 504 while its socket is open.
    ListWaitingJob(job, true);
    ProbeWaitingPeer(c.socket);
    const auto budget = Options.WaitTick * limit;
    std::chrono::steady_clock::duration outOfQueue{};
    TJobStatus status = job.Status.load();
    bool gone = false;
    while ((status & (jsCompleted | jsInterrupted)) == 0 && outOfQueue <= budget && !Stopping()) {
        if (PeerGone(c.socket)) {
            gone = true;
            break;
        }
        // Time spent queued never counts; a worker clears the queued bit when it takes the job.
        const bool counts = (status & jsQueued) == 0;
        const auto since = std::chrono::steady_clock::now();
        // Woken by the status changing; the tick only bounds a wait for a change nobody signals.
        status = job.WaitForStatusChange(status, Options.WaitTick, [this] { return Stopping(); });
        if (counts) outOfQueue += std::chrono::steady_clock::now() - since;
    }
    ListWaitingJob(job, false);
    if (gone) {
        LogForContext(c, "Client of job " + job.getIdStr(JIF_LONG_NEW) +
                             " has gone (connection reset or failed): the wait ends, the job runs on",
                      LL_WARNING);
        return false;
    }
    LogForContext(c, "Completed job found: " + job.getIdStr(JIF_LONG_NEW) + " age: " + std::to_string(job.getAge()) +
                         " status " + job.getStatus());
    return true;
}

void TCPIP::ReplyToSyncJob(TCommandContext& c, TJob& job, bool brenn) {
    const std::string id = job.getIdStr(JIF_LONG_NEW);
    const TJobStatus status = job.Status.load();
    if ((status & (jsCompleted | jsQueued | jsInterrupted)) == jsQueued && !StaticData->IsFeatureCode("locus")) {
        // Still queued when the stop ended the wait: it never ran, and is refused as the job's
        // other refusals are, in its own format, saying why (a "locus" peer reads status codes only).
        const std::string reason = "not started: the server stopped";
        LogForContext(c, "Job " + id + " " + reason, LL_WARNING);
        const std::string answer = job.getPayloadType() == JP_XML ? JobRefusalDocument(reason)
                                                                  : JsonJobRefusalDocument(job.getIdStr(JIF_LONG), reason);
        c.reply.SetResponse(StaticData->IsFeatureCode("TCPLEN") ? LengthPrefixed(answer) : answer);
        c.reply.SendCode = c.rfcCodes;
    } else if ((status & jsCompleted) == 0) {
        LogForContext(c, "Job " + id + " " + job.getStatus() + " INTERRUPTED or FAILED", LL_WARNING);
        c.reply.SetResponse("{\"status\":504}");
        c.reply.SendCode = c.rfcCodes;
    } else {
        const std::string output = job.getPayloadOut();
        if (StaticData->IsFeatureCode("022")) {
            if (!brenn)
                WriteResultFile(c, job, output);
            else if (job.getSaveToFile())
                WriteResultFile(c, job, BeforeSeparator(output));
        }
        if (brenn) {
            ForwardToVoicePick(c, job, output);
            c.reply.SetResponse(BeforeSeparator(output));
            c.reply.SendCode = true;
        } else if (StaticData->IsFeatureCode("locus")) {
            c.reply.SendCode = false;
            if (job.hasError.load())
                c.reply.SetResponse("{\"status\":504}");
            else if (job.hasUnloaded.load() || output.find("<unloadedproduct") != std::string::npos)
                c.reply.SetResponse("{\"status\":299}");
            else
                c.reply.SetResponse("{\"status\":200}");
        } else if (StaticData->IsFeatureCode("TCPLEN")) {
            c.reply.SetResponse(LengthPrefixed(output));
            c.reply.SendCode = c.rfcCodes;
        } else {
            c.reply.SetResponse(output);
            c.reply.SendCode = c.rfcCodes;
        }
    }
    LogForContext(c, "Job " + id + " returned to client (OPT)");
}

// A failed write is logged and the client still gets its answer.
void TCPIP::WriteResultFile(TCommandContext& c, TJob& job, const std::string& text) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    // Named as a result of the input folder is: a JSON result as ".json", a name of its own.
    const std::string path =
        PickResultFile(p.OutputFolder(), job, ResultIsJson(p.OutputFormat(), job.getPayloadType()) ? ".json" : ".xml");
    std::string error;
    if (!ReplaceFileContents(path, text + "\r\n", error))
        LogForContext(c, "Error writing result file " + path + ": " + error, LL_ERROR);
}

void TCPIP::ForwardToVoicePick(TCommandContext& c, TJob& job, const std::string& output) {
    const std::string id = job.getIdStr(JIF_LONG_NEW);
    if (output.find("ponumber=\"Order-") != std::string::npos) {
        LogForContext(c, "Job " + id + " NOT SENT TO VOICEPICK (PO format)", LL_WARNING);
        return;
    }
    std::string routeId;
    if (!GetLoadIdFromPayload(output, routeId)) return;
    const bool unloaded = output.find("<unloadedproduct") != std::string::npos;
    if (listHandler->GetBrennRouteException(routeId) && !job.manual.load()) {
        LogForContext(c, "Job " + id + " NOT SENT TO VOICEPICK (Route Id exception)", LL_WARNING);
    } else if (job.getSendToCustom()) {
        if (!unloaded) BrennVoicePickReply(job, *Logger);
    } else if (job.getPayloadIn().find("_ispatch") != std::string::npos && !unloaded) {
        BrennVoicePickReply(job, *Logger);
    }
}

void TCPIP::CommandAsyncOptimize(TCommandContext& c) { QueueAsyncJob(c, 13, false); }

void TCPIP::CommandFileAsyncOptimize(TCommandContext& c) { QueueAsyncJob(c, 17, true); }

void TCPIP::QueueAsyncJob(TCommandContext& c, std::size_t documentStart, bool toFile) {
    RefuseJobWhenClosing(c);
    if (QueueRefuses(c, "AsyncOptimize: ")) return;
    const std::shared_ptr<TJob> job = MakeJob(c);
    job->putStatus(jsQueued);
    const std::string id = job->getIdStr(JIF_LONG_NEW);
    const std::string_view line = c.line;
    std::string payload;
    const std::string_view document = line.size() > documentStart ? line.substr(documentStart) : std::string_view();
    const TPayloadType kind = DetectPayloadType(document, true, payload);
    if (kind == JP_UNKNOWN) {
        // Answered at once as OPTIMIZE answers it: a handle would only lead to a job that fails.
        const std::string fault = UnknownDocumentFault(document);
        LogForContext(c, "Badly-formed payload detected. Job rejected: " + id + ": " + fault, LL_ERROR);
        c.reply.SetResponse(kBadlyFormedStart + XmlAttributeText(fault) + kBadlyFormedEnd);
        return;
    }
    const std::string refusal = OverlongDocumentText(payload, kind);
    if (!refusal.empty()) {
        // No job is made: the answer says why in place of a job id.
        LogForContext(c, "Job " + id + " refused: " + refusal, LL_ERROR);
        c.reply.SetResponse(JobRefusalDocument(refusal));
        return;
    }
    job->putPayloadIn(std::move(payload), kind);
    std::string().swap(c.line);
    job->putSaveToFile(toFile, toFile);
    // The sender alone learns the handle: it fetches, polls and stops the job by it.
    const std::string ticket = NewTicket();
    job->putTicket(ticket);
    std::unique_lock admit(QueueGate);
    if (QueueRefuses(c, "AsyncOptimize: ", &admit)) return;
    StaticData->ASyncLoadList().Add(job);
    LogForContext(c, "AsyncOptimize locking incomingLoadList...");
    int32_t queued = 0;
    {
        auto list = StaticData->IncomingLoadList().LockList();
        LogForContext(c, "Job " + id + " accepted");
        list->push_back(job);
        queued = static_cast<int32_t>(list->size());
    }
    admit.unlock();
    LogForContext(c, "AsyncOptimize unlocking incomingLoadList");
    Stats->UpdateOverviewStats(queued, ConnectionCount());
    c.reply.SetResponse("<trevalo jobid=\"" + id + "-" + ticket + "\"/>");
    LogForContext(c, "Job (Async) " + id + " added to queue", toFile ? LL_WARNING : LL_INFO);
}

namespace {

// A finished job whose answer is a failure document: its status stays the word peers poll for.
const char* FailedMark(const TJob& job) { return job.failed.load() ? " result=\"failed\"" : ""; }

// Whose a job is, in a log line about a peer that may not reach it.
const char* SourceOf(const TJob& job) {
    switch (job.getCaller()) {
        case CALLER_MAIN_THREAD:
            return "of the input folder";
        case CALLER_SQLSERVER:
            return "of the SQL Server source";
        case CALLER_TCP:
            break;
    }
    return "of another peer";
}

}  // namespace

void TCPIP::CommandProgress(TCommandContext& c) {
    const std::string id = Trim(c.Argument());
    const std::string logged = LoggedId(id);
    std::string source;  // whose the job of the id is, when the peer may not reach it
    const auto mine = [&](const TJob& j) {
        if (!JobMatches(j, id)) return false;
        if (MayReach(c, j, id)) return true;
        source = SourceOf(j);
        return false;
    };
    int32_t position = 0;
    {
        auto list = StaticData->IncomingLoadList().LockList();
        LogForContext(c, "Searching " + std::to_string(list->size()) + " incoming jobs for Job (Async) [" + logged +
                             "]");
        // A peer's place counts only its own address's jobs ahead: what others queue is theirs.
        int32_t ahead = 0;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const TJob& j = *(*list)[i];
            if (mine(j)) {
                position = (c.mayControl ? static_cast<int32_t>(i) : ahead) + 1;
                LogForContext(c, "Job: " + j.getIdStr(JIF_LONG_NEW));
                break;
            }
            if (OfPeer(c, j)) ++ahead;
        }
    }
    std::shared_ptr<TJob> job;
    std::size_t asyncCount = 0;
    {
        auto list = StaticData->ASyncLoadList().LockList();
        asyncCount = list->size();
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return mine(*j); });
        if (it != list->end()) job = *it;
    }
    LogForContext(c, "Searching " + std::to_string(asyncCount) + " running/processed async jobs for Job (Async) [" +
                         logged + "]");
    if (!job) {
        c.reply.SetResponse(NotFound(id));
        LogForContext(c, "Job (Async) " + logged + " not found in async queue", LL_WARNING);
        if (!source.empty())
            LogForContext(c, "Job (Async) " + logged + " " + source + ": PROGRESS refused to " + c.peer, LL_WARNING);
        return;
    }
    const std::string longId = job->getIdStr(JIF_LONG_NEW);
    const std::string status = job->getStatus();
    LogForContext(c, "Job (Async) " + longId + " is " + status);
    c.reply.SetResponse("<trevalo><progress jobid=\"" + longId + "\" age=\"" + std::to_string(job->getAge()) +
                        "\" status=\"" + status + "\" position=\"" + std::to_string(position) + "\" averagetime=\"" +
                        Stats->getAveOptimizationTime() + "\"" + FailedMark(*job) + job->getProgress() + "/></trevalo>");
}

void TCPIP::CommandResults(TCommandContext& c) {
    const std::string id = Trim(c.Argument());
    std::shared_ptr<TJob> released;  // freed after the list's lock
    std::string source;              // whose the job is, when the peer may not reach it
    {
        auto list = StaticData->ASyncLoadList().LockList();
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return JobMatches(*j, id); });
        if (it == list->end() || !MayReach(c, **it, id)) {
            if (it != list->end()) source = SourceOf(**it);
            c.reply.SetResponse(NotFound(id));
        } else {
            const std::shared_ptr<TJob> job = *it;
            const std::string longId = job->getIdStr(JIF_LONG_NEW);
            const TJobStatus status = job->Status.load();
            // Only a TCP peer's job is handed out here, and only for its handle: the input folder and
            // the SQL source deliver their own jobs, and a job's result is its sender's, whom a
            // control host may only look at.
            const bool fetched = job->getCaller() == CALLER_TCP && NamesHandle(*job, id);
            if (fetched && (status & jsCompleted)) {
                const std::string output = job->getPayloadOut();
                c.reply.SetResponse(StaticData->IsFeatureCode("TCPLEN") ? LengthPrefixed(output) : output);
                LogForContext(c, "Job " + longId + " returned to client (GR)");
                released = job;
                list->erase(it);
            } else if (fetched && (status & jsInterrupted)) {
                LogForContext(c, "Job " + longId + " INTERRUPTED - no response returned to client", LL_WARNING);
                released = job;
                list->erase(it);
                c.reply.SetResponse("");
            } else {
                c.reply.SetResponse("<trevalo jobid=\"" + longId + "\" age=\"" + std::to_string(job->getAge()) +
                                    "\" status=\"" + TJob::StatusText(status) + "\"/>");
            }
        }
    }
    if (!source.empty())
        LogForContext(c, "Job (Async) " + LoggedId(id) + " " + source + ": RESULTS refused to " + c.peer, LL_WARNING);
}

void TCPIP::CommandInterrupt(TCommandContext& c) {
    const std::string id = Trim(c.Argument());
    const std::string logged = LoggedId(id);
    // A TCP job is its sender's; a job of the input folder or the SQL source is the site's own: only
    // a control host may stop those.
    std::string refused;  // whose the job is that the peer may not reach
    const auto mayTouch = [&](const TJob& j) {
        if (MayReach(c, j, id)) return true;
        refused = SourceOf(j);
        return false;
    };
    std::shared_ptr<TJob> taken;
    {
        auto list = StaticData->IncomingLoadList().LockList();
        LogForContext(c, "Searching " + std::to_string(list->size()) + " incoming jobs for Job (Interrupt) [" + logged +
                             "]");
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return JobMatches(*j, id); });
        if (it != list->end() && mayTouch(**it)) {
            taken = *it;
            list->erase(it);
            LogForContext(c, "Job found (Interrupt): " + taken->getIdStr(JIF_LONG_NEW));
        }
    }
    LogForContext(c, "incomingLoadList unlocked (Interrupt)");
    if (taken) {
        // Out of the queue it never runs: marked interrupted at once, so that LISTJOBS, PROGRESS
        // and RESULTS say so and a waiting OPTIMIZE answers 504, instead of reading "Queued" for good.
        if (taken->getCaller() == CALLER_SQLSERVER) {
            // Its source ends the load as failed once it sees the job finished.
            taken->hasError = true;
            taken->UpdateStatus(jsQueued, jsInterrupted | jsCompleted);
        } else {
            taken->UpdateStatus(jsQueued, jsInterrupted);
        }
    }
    std::shared_ptr<TJob> job;
    {
        auto list = StaticData->ASyncLoadList().LockList();
        LogForContext(c, "Searching " + std::to_string(list->size()) + " running/processed async jobs for Job (Async) [" +
                             logged + "]");
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return JobMatches(*j, id); });
        if (it != list->end() && mayTouch(**it)) job = *it;
        // A job of the input folder is delivered by no one now: it leaves the list, as a worker
        // drops a job it finds interrupted.
        if (job && job == taken && job->getCaller() == CALLER_MAIN_THREAD) list->erase(it);
    }
    if (taken && taken->getCaller() == CALLER_MAIN_THREAD) {
        if (const std::shared_ptr<TInputClaim> claim = taken->takeInputClaim()) claim->Release();
        LogForContext(c, "Job (Interrupt) " + taken->getIdStr(JIF_LONG_NEW) +
                             " of the input folder was interrupted before it started: it is not answered",
                      LL_WARNING);
    }
    if (!refused.empty())
        LogForContext(c, "Job (Interrupt) " + logged + " " + refused + ": refused from " + c.peer +
                             (refused == std::string("of another peer") ? "" : " (not in TCP.ControlHosts)"),
                      LL_WARNING);
    if (job) {
        LogForContext(c, "Job (Interrupt) " + job->getIdStr(JIF_LONG_NEW) + " is " + job->getStatus());
        job->putInterrupt();
        c.reply.SetResponse("<trevalo jobid=\"" + XmlAttributeText(id) + "\" status=\"Interrupted\" />");
        LogForContext(c, "Job (Interrupt) " + logged + " given INTERRUPT status", LL_WARNING);
    } else {
        c.reply.SetResponse(NotFound(id));
        LogForContext(c, "Job (Interrupt) " + logged + " not found in async queue", LL_WARNING);
    }
}

int32_t TCPIP::DropUnfetchedJobs(std::chrono::milliseconds lifetime) {
    std::vector<std::shared_ptr<TJob>> dropped;  // freed after the list's lock
    {
        auto list = StaticData->ASyncLoadList().LockList();
        for (auto it = list->begin(); it != list->end();) {
            const TJob& job = **it;
            // Only a TCP peer fetches: input-folder jobs stay for their own delivery.
            const int64_t finished = job.getFinishedAge();
            if (job.getCaller() == CALLER_TCP && finished >= 0 && finished >= lifetime.count()) {
                dropped.push_back(*it);
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
    const std::string hours = std::to_string(lifetime.count() / 3600000);
    for (const auto& job : dropped)
        Logger->Log("Job (Async) " + job->getIdStr(JIF_LONG_NEW) + " " + job->getStatus() + " but not fetched within " +
                        hours + " h (TCP.UnfetchedJobHours): dropped",
                    0, LL_WARNING);
    return static_cast<int32_t>(dropped.size());
}

void TCPIP::CommandListJobs(TCommandContext& c) {
    LogForContext(c, "List Jobs request from thread " + std::to_string(c.socket));
    std::string text = "<trevalo><jobs>";
    // A peer sees its own address's jobs, a control host every job; never a handle, so that no
    // client fetches what another behind its address was given.
    const auto append = [&](const TJob& job) {
        if (!c.mayControl && !OfPeer(c, job)) return;
        text += "<job id=\"" + job.getIdStr(JIF_LONG_NEW) + "\" age=\"" + std::to_string(job.getAge()) +
                "\" status=\"" + job.getStatus() + "\"" + FailedMark(job) + job.getProgress() + " />";
    };
    {
        auto list = StaticData->IncomingLoadList().LockList();
        for (const auto& job : *list) append(*job);
    }
    {
        auto list = StaticData->ASyncLoadList().LockList();
        for (const auto& job : *list) append(*job);
    }
    text += "</jobs></trevalo>";
    c.reply.SetResponse(std::move(text));
}

}  // namespace trv
