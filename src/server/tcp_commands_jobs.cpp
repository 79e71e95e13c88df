// The job commands of the TCP server: synchronous and asynchronous optimize, progress, results,
// interrupt and the job list.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "foundation/format.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"
#include "model/file_ops.hpp"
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
constexpr char kBadlyFormed[] = "<trevalo><status result=\"empty\" reason=\"badly-formed payload\"/></trevalo>";
// Ids are echoed in every record of a result: one of this many bytes can make an answer and a log
// of hundreds of megabytes.
constexpr std::size_t kMaxIdLength = 1024;
constexpr char kQueueFull[] = "{\"status\":429}";

bool EndsWithId(std::string_view name) {
    return name.size() >= 2 && ToLowerAscii(name[name.size() - 2]) == 'i' && ToLowerAscii(name.back()) == 'd';
}

// The first id (an attribute whose name ends in "id") longer than the cap in an XML document; empty
// when there is none. Comments, CDATA and processing instructions are skipped.
std::string OverlongXmlId(std::string_view t) {
    std::size_t i = 0;
    const auto skipTo = [&](std::string_view end) {
        const std::size_t at = t.find(end, i);
        i = at == std::string_view::npos ? t.size() : at + end.size();
    };
    while (i < t.size()) {
        i = t.find('<', i);
        if (i == std::string_view::npos) break;
        if (t.compare(i, 4, "<!--") == 0) {
            skipTo("-->");
        } else if (t.compare(i, 9, "<![CDATA[") == 0) {
            skipTo("]]>");
        } else if (t.compare(i, 2, "<?") == 0 || t.compare(i, 2, "<!") == 0) {
            skipTo(">");
        } else {
            // A tag: names, "=", and quoted values until its ">".
            ++i;
            std::string_view name;
            while (i < t.size() && t[i] != '>') {
                const char c = t[i];
                if (c == '"' || c == '\'') {
                    const std::size_t close = t.find(c, i + 1);
                    const std::size_t end = close == std::string_view::npos ? t.size() : close;
                    if (EndsWithId(name) && end - (i + 1) > kMaxIdLength) return std::string(name);
                    name = {};
                    i = end + 1;
                } else if (c == '=' || c == ' ' || (c >= '\t' && c <= '\r') || c == '/') {
                    ++i;
                } else {
                    const std::size_t start = i;
                    while (i < t.size() && t[i] != '=' && t[i] != '>' && t[i] != '/' && t[i] != ' ' &&
                           !(t[i] >= '\t' && t[i] <= '\r') && t[i] != '"' && t[i] != '\'')
                        ++i;
                    name = t.substr(start, i - start);
                }
            }
            ++i;
        }
    }
    return {};
}

// The first id (a string under a key that ends in "id") longer than the cap in a JSON document;
// empty when there is none.
std::string OverlongJsonId(std::string_view t) {
    std::string_view key;  // the key of the value that follows
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] != '"') {
            if (t[i] == ',' || t[i] == '{' || t[i] == '[') key = {};
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < t.size() && t[end] != '"') end += t[end] == '\\' ? 2 : 1;
        end = std::min(end, t.size());
        const std::string_view text = t.substr(i + 1, end - (i + 1));
        std::size_t next = end + 1;
        while (next < t.size() && (t[next] == ' ' || (t[next] >= '\t' && t[next] <= '\r'))) ++next;
        if (next < t.size() && t[next] == ':') {
            key = text;
            next += 1;
        } else {
            if (EndsWithId(key) && text.size() > kMaxIdLength) return std::string(key);
            key = {};
        }
        i = next;
    }
    return {};
}

// Why a job document is refused before it is queued; empty when it is not.
std::string RefusalOf(std::string_view payload, TPayloadType kind) {
    std::string name;
    if (kind == JP_XML)
        name = OverlongXmlId(payload);
    else if (kind == JP_JSON || kind == JP_LOCUS)
        name = OverlongJsonId(payload);
    if (name.empty()) return {};
    return "id longer than " + std::to_string(kMaxIdLength) + " bytes: " + name;
}

std::string RefusalDocument(const std::string& reason) {
    return "<trevalo><status result=\"refused\" reason=\"" + XmlAttributeText(reason) + "\"/></trevalo>";
}

// The id as the peer sent it, escaped: an id is only echoed, never markup.
std::string NotFound(const std::string& id) {
    return "<trevalo jobid=\"" + XmlAttributeText(id) + "\" status=\"Not Found\"/>";
}

std::string BeforeSeparator(const std::string& output) {
    const std::size_t at = output.find(kPartSeparator);
    return at == std::string::npos ? std::string() : output.substr(0, at);
}

}  // namespace

bool TCPIP::JobMatches(const TJob& job, const std::string& id) {
    return job.getIdStr(JIF_SHORT) == id || job.getIdStr(JIF_LONG_NEW) == id;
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

std::shared_ptr<TJob> TCPIP::MakeJob(const std::string& peer) {
    auto job = std::make_shared<TJob>(CALLER_TCP, JIF_LONG_NEW);
    const TTrevaloIniProperties& p = IO->GetProperties();
    job->putId(NextJob(), p.Address(), p.Port());
    // The address, not the port: a client reconnects from another port.
    job->putResultSource("peer " + peer);
    return job;
}

bool TCPIP::QueueRefuses(TCommandContext& c, const std::string& logPrefix, std::unique_lock<std::mutex>* admit) {
    std::unique_lock<std::mutex> own;
    if (admit == nullptr) own = std::unique_lock(QueueGate);
    int32_t total = 0;
    int32_t mine = 0;
    {
        auto list = StaticData->IncomingLoadList().LockList();
        total = static_cast<int32_t>(list->size());
        std::unordered_set<const TJob*> queued;
        for (const auto& j : *list) queued.insert(j.get());
        // A job that left the queue never comes back to it: its entry goes.
        std::erase_if(QueuedBy, [&](const auto& entry) {
            const std::shared_ptr<TJob> j = entry.first.lock();
            return !j || queued.count(j.get()) == 0;
        });
        for (const auto& entry : QueuedBy) {
            if (entry.second == c.peer) ++mine;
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

// The output behind its size as eight digits; the size counts UTF-16 bytes, as clients expect.
std::string TCPIP::LengthPrefixed(const TJob& job, const std::string& output) {
    return FormatZeroPad(job.getPayloadOutLength(), 8) + output;
}

void TCPIP::CommandOptimize(TCommandContext& c) {
    const bool brenn = StaticData->IsFeatureCode("Brenn");
    const int32_t limit = Options.WaitLimit > 0 ? Options.WaitLimit : (brenn ? kBrennWaitLimit : kWaitLimit);

    RefuseJobWhenClosing(c);
    LogForContext(c, "CommandOptimize check incomingLoadList");
    if (QueueRefuses(c, "CommandOptimize unlocklist: ")) return;

    const std::shared_ptr<TJob> job = MakeJob(c.peer);
    const std::string id = job->getIdStr(JIF_LONG_NEW);
    const std::string_view line = c.line;
    const std::string_view document =
        line.size() >= 8 && SameText(line.substr(0, 8), "OPTIMIZE") ? line.substr(8) : line;
    std::string payload;
    const TPayloadType kind = DetectPayloadType(document, false, payload);
    const std::string refusal = kind == JP_UNKNOWN ? std::string() : RefusalOf(payload, kind);
    if (kind == JP_UNKNOWN) {
        job->putPayloadOut(kBadlyFormed);
        job->putStatus(jsCompleted);
        LogForContext(c, "Badly-formed payload detected. Job rejected: " + id + " age: " + std::to_string(job->getAge()),
                      LL_ERROR);
    } else if (!refusal.empty()) {
        // Answered at once, never queued; the error flag keeps a "locus" answer from reading 200.
        job->putPayloadOut(RefusalDocument(refusal));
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
            QueuedBy.emplace_back(job, c.peer);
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
    if ((job.Status.load() & jsCompleted) == 0) {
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
            else if (output.find("<unloadedproduct") != std::string::npos)
                c.reply.SetResponse("{\"status\":299}");
            else
                c.reply.SetResponse("{\"status\":200}");
        } else if (StaticData->IsFeatureCode("TCPLEN")) {
            c.reply.SetResponse(LengthPrefixed(job, output));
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
    const std::shared_ptr<TJob> job = MakeJob(c.peer);
    job->putStatus(jsQueued);
    const std::string id = job->getIdStr(JIF_LONG_NEW);
    const std::string_view line = c.line;
    std::string payload;
    // Unrecognised documents are queued too: the worker reports the bad data.
    const TPayloadType kind =
        DetectPayloadType(line.size() > documentStart ? line.substr(documentStart) : std::string_view(), false, payload);
    const std::string refusal = RefusalOf(payload, kind);
    if (!refusal.empty()) {
        // No job is made: the answer says why in place of a job id.
        LogForContext(c, "Job " + id + " refused: " + refusal, LL_ERROR);
        c.reply.SetResponse(RefusalDocument(refusal));
        return;
    }
    job->putPayloadIn(std::move(payload), kind);
    std::string().swap(c.line);
    job->putSaveToFile(toFile, toFile);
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
        QueuedBy.emplace_back(job, c.peer);
    }
    admit.unlock();
    LogForContext(c, "AsyncOptimize unlocking incomingLoadList");
    Stats->UpdateOverviewStats(queued, ConnectionCount());
    c.reply.SetResponse("<trevalo jobid=\"" + id + "\"/>");
    LogForContext(c, "Job (Async) " + id + " added to queue", toFile ? LL_WARNING : LL_INFO);
}

void TCPIP::CommandProgress(TCommandContext& c) {
    const std::string id = Trim(c.Argument());
    int32_t position = 0;
    {
        auto list = StaticData->IncomingLoadList().LockList();
        LogForContext(c, "Searching " + std::to_string(list->size()) + " incoming jobs for Job (Async) [" + id + "]");
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (JobMatches(*(*list)[i], id)) {
                position = static_cast<int32_t>(i) + 1;
                LogForContext(c, "Job: " + (*list)[i]->getIdStr(JIF_LONG_NEW));
                break;
            }
        }
    }
    std::shared_ptr<TJob> job;
    std::size_t asyncCount = 0;
    {
        auto list = StaticData->ASyncLoadList().LockList();
        asyncCount = list->size();
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return JobMatches(*j, id); });
        if (it != list->end()) job = *it;
    }
    LogForContext(c, "Searching " + std::to_string(asyncCount) + " running/processed async jobs for Job (Async) [" + id +
                         "]");
    if (!job) {
        c.reply.SetResponse(NotFound(id));
        LogForContext(c, "Job (Async) " + id + " not found in async queue", LL_WARNING);
        return;
    }
    const std::string longId = job->getIdStr(JIF_LONG_NEW);
    const std::string status = job->getStatus();
    LogForContext(c, "Job (Async) " + longId + " is " + status);
    c.reply.SetResponse("<trevalo><progress jobid=\"" + longId + "\" age=\"" + std::to_string(job->getAge()) +
                        "\" status=\"" + status + "\" position=\"" + std::to_string(position) + "\" averagetime=\"" +
                        Stats->getAveOptimizationTime() + "\"" + job->getProgress() + "/></trevalo>");
}

void TCPIP::CommandResults(TCommandContext& c) {
    const std::string id = Trim(c.Argument());
    std::shared_ptr<TJob> released;  // freed after the list's lock
    auto list = StaticData->ASyncLoadList().LockList();
    const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return JobMatches(*j, id); });
    if (it == list->end()) {
        c.reply.SetResponse(NotFound(id));
        return;
    }
    const std::shared_ptr<TJob> job = *it;
    const std::string longId = job->getIdStr(JIF_LONG_NEW);
    const TJobStatus status = job->Status.load();
    if (status & jsCompleted) {
        const std::string output = job->getPayloadOut();
        c.reply.SetResponse(StaticData->IsFeatureCode("TCPLEN") ? LengthPrefixed(*job, output) : output);
        LogForContext(c, "Job " + longId + " returned to client (GR)");
        released = job;
        list->erase(it);
    } else if (status & jsInterrupted) {
        LogForContext(c, "Job " + longId + " INTERRUPTED - no response returned to client", LL_WARNING);
        released = job;
        list->erase(it);
        c.reply.SetResponse("");
    } else {
        c.reply.SetResponse("<trevalo jobid=\"" + longId + "\" age=\"" + std::to_string(job->getAge()) +
                            "\" status=\"" + TJob::StatusText(status) + "\"/>");
    }
}

void TCPIP::CommandInterrupt(TCommandContext& c) {
    const std::string id = Trim(c.Argument());
    // A job of the input folder is the site's own: only a control host may stop it.
    bool refused = false;
    const auto mayTouch = [&](const TJob& j) {
        if (c.mayControl || j.getCaller() != CALLER_MAIN_THREAD) return true;
        refused = true;
        return false;
    };
    std::shared_ptr<TJob> taken;
    {
        auto list = StaticData->IncomingLoadList().LockList();
        LogForContext(c, "Searching " + std::to_string(list->size()) + " incoming jobs for Job (Interrupt) [" + id + "]");
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return JobMatches(*j, id); });
        if (it != list->end() && mayTouch(**it)) {
            taken = *it;
            list->erase(it);
            LogForContext(c, "Job found (Interrupt): " + taken->getIdStr(JIF_LONG_NEW));
        }
    }
    LogForContext(c, "incomingLoadList unlocked (Interrupt)");
    std::shared_ptr<TJob> job;
    bool takenIsAsync = false;
    {
        auto list = StaticData->ASyncLoadList().LockList();
        LogForContext(c, "Searching " + std::to_string(list->size()) + " running/processed async jobs for Job (Async) [" +
                             id + "]");
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return JobMatches(*j, id); });
        if (it != list->end() && mayTouch(**it)) job = *it;
        takenIsAsync = taken && std::find(list->begin(), list->end(), taken) != list->end();
    }
    if (refused)
        LogForContext(c, "Job (Interrupt) " + id + " of the input folder: refused from " + c.peer +
                             " (not in TCP.ControlHosts)",
                      LL_WARNING);
    // A synchronous job taken out of the queue would leave its OPTIMIZE waiting for hours: marked
    // interrupted, its handler answers 504 at once.
    if (taken && !takenIsAsync) taken->UpdateStatus(jsQueued, jsInterrupted);
    if (job) {
        LogForContext(c, "Job (Interrupt) " + job->getIdStr(JIF_LONG_NEW) + " is " + job->getStatus());
        job->putInterrupt();
        c.reply.SetResponse("<trevalo jobid=\"" + XmlAttributeText(id) + "\" status=\"Interrupted\" />");
        LogForContext(c, "Job (Interrupt) " + id + " given INTERRUPT status", LL_WARNING);
    } else {
        c.reply.SetResponse(NotFound(id));
        LogForContext(c, "Job (Interrupt) " + id + " not found in async queue", LL_WARNING);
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
    const auto append = [&text](const TJob& job) {
        text += "<job id=\"" + job.getIdStr(JIF_LONG_NEW) + "\" age=\"" + std::to_string(job.getAge()) +
                "\" status=\"" + job.getStatus() + "\"" + job.getProgress() + " />";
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
