// The status, control and master-data commands of the TCP server.
#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "formats/json_parser.hpp"
#include "formats/json_value.hpp"
#include "foundation/date_time.hpp"
#include "foundation/payload.hpp"
#include "foundation/pcre_regex.hpp"
#include "foundation/text.hpp"
#include "model/static_data.hpp"
#include "server/optimizer_thread.hpp"
#include "server/server_signal.hpp"
#include "server/stats.hpp"
#include "server/tcp_context.hpp"
#include "server/update_intake.hpp"

namespace trv {

namespace {

constexpr int32_t kClearPasses = 1200;  // CLEAR waits at most this many pauses for idle workers
// The longest part of an UPDATE document the log keeps.
constexpr std::size_t kLoggedUpdate = kLoggedDocumentBytes;

// The collections an update merges: plural, singular, and the key that names an item.
struct TMergedCollection {
    const char* plural;
    const char* singular;
    const char* key;
};
constexpr TMergedCollection kMerged[] = {{"containers", "container", "containerid"},
                                         {"products", "product", "productid"},
                                         {"configs", "config", "productid"},
                                         {"depots", "depot", "depotid"},
                                         {"brenncustomers", "brenncustomer", "customernumber"}};

// The first number in v whose literal lies past the range of a double ("1e400"), as "\"key\" is
// 1e400, a number past the range of a double" with the member it stands under; empty when none.
std::string NumberPastRange(TJsonValue v, std::string_view key = {}) {
    if (v.Kind() == TJsonKind::jkNumber && !std::isfinite(v.Number()))
        return "\"" + std::string(key) + "\" is " + LogExcerpt(v.Text(), 100) + ", a number past the range of a double";
    for (TJsonValue c = v.FirstChild(); c; c = c.NextSibling()) {
        std::string why = NumberPastRange(c, v.IsObject() ? c.Key() : key);
        if (!why.empty()) return why;
    }
    return {};
}

// What of an update (already found mergeable) is not taken: each item that the master-data reader
// would refuse, or that holds a number past a double's range (which no merge can carry), is cut
// from payload and named in notTaken; the rest stays to be merged. Returns the reason to refuse the
// whole update (such a number outside every item, or no item left), else empty.
std::string CutItemsNotTaken(std::string& payload, std::vector<std::string>& notTaken) {
    const std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(payload);
    if (!doc) return {};
    const TJsonValue vexlo = doc->Root().Member("vexlo");
    bool hadItems = false, keptItems = false;
    for (const TMergedCollection& m : kMerged) {
        const TJsonValue items = vexlo.Member(m.plural).Member(m.singular);
        if (!items.IsArray()) continue;
        for (TJsonValue item = items.FirstChild(); item;) {
            const TJsonValue next = item.NextSibling();
            hadItems = true;
            std::string why = CheckedItemRefusal(m.plural, item);
            if (why.empty()) why = NumberPastRange(item);
            if (why.empty()) {
                keptItems = true;
            } else {
                const TJsonValue id = item.Member(m.key);
                notTaken.push_back(std::string(m.singular) + " \"" + LogExcerpt(id ? id.Text() : "", 100) + "\": " + why);
                doc->Remove(item);
            }
            item = next;
        }
    }
    if (const std::string why = NumberPastRange(doc->Root()); !why.empty()) return why;
    if (notTaken.empty()) return {};
    if (hadItems && !keptItems) return "no item is taken";
    payload = doc->Root().Dump();
    return {};
}

std::string JoinedReasons(const std::vector<std::string>& reasons) {
    std::string all;
    for (const std::string& r : reasons) all += (all.empty() ? "" : "; ") + r;
    return all;
}

// Why an update document cannot be merged; empty when it can. The merge takes each collection
// "vexlo"."<plural>"."<singular>" as an array of items, so a document must hold at least one of
// them in that form, and nothing else under those names.
std::string UpdateRefusal(std::string_view payload) {
    std::string error;
    const std::unique_ptr<TJsonDocument> doc = TJsonDocument::Parse(payload, &error);
    if (!doc) return "not a JSON document: " + error;
    const TJsonValue vexlo = doc->Root().Member("vexlo");
    if (!doc->Root().IsObject() || !vexlo.IsObject())
        return "a JSON document without a \"vexlo\" object: each collection stands under \"vexlo\" and its "
               "plural, as {\"vexlo\":{\"products\":{\"product\":[...]}}}";
    bool any = false;
    for (const auto& [plural, singular, key] : kMerged) {
        const TJsonValue list = vexlo.Member(plural);
        if (!list || list.IsNull()) continue;
        const TJsonValue items = list.Member(singular);
        if (!list.IsObject() || (items && !items.IsArray() && !items.IsNull()))
            return std::string("\"") + plural + "\" is not {\"" + singular + "\":[...]}";
        // A container or product is kept under its id: one without it could never be named again.
        const std::string idKey = std::string(singular) + "id";
        const bool keyed = idKey == "containerid" || idKey == "productid";
        for (TJsonValue item = items.IsArray() ? items.FirstChild() : TJsonValue(); item; item = item.NextSibling()) {
            if (!item.IsObject()) return std::string("an item of \"") + plural + "\" is not an object";
            const TJsonValue id = keyed ? item.Member(idKey) : TJsonValue();
            if (keyed && (!id || id.Text().empty()))
                return std::string("an item of \"") + plural + "\" has no \"" + idKey + "\"";
        }
        any = true;
    }
    return any ? std::string() : "no containers, products, configs, depots or customers to merge";
}

constexpr char kValidateUsage[] =
    "VALIDATE takes a type and an id: VALIDATE container|product|settings|stackcode ID, or VALIDATE stackmatrix "
    "TOPCODE BOTTOMCODE";

// Every failed update answers the same block, with or without code lines: a client that reads
// only the block learns that nothing was taken, and why.
void AnswerUpdateFailed(TTcpReply& reply, const std::string& reason,
                        const std::string& text = "<trevalo reply=\"Update failed\"/>") {
    reply.Code = 400;
    reply.Text = text;
    std::string line = "{\"trevalo\":\"Failed\",\"reason\":\"";
    AppendJsonEscaped(reason, line);
    line += "\"}";
    reply.Response = {line, ""};
}

}  // namespace

void TCPIP::CommandStatus(TCommandContext& c) {
    TOverviewStats os;
    Stats->GetOverviewStats(os);
    const TDateTime up = NowLocalDateTime() - startTime;
    uptime.store(up);
    Stats->UpdateOverviewStats(QueuedCount(), ConnectionCount());
    const TDateTimeParts parts = DecodeDateTime(up);
    c.reply.SetResponse("<trevalo status=\"OK\" usage=\"" + std::to_string(optcount.load()) + "\" uptime=\"" +
                        std::to_string(parts.days) + " " + FormatStatsSpan(up) + "\" loadfactor=\"" +
                        std::to_string(os.getLoadFactor()) + "\" />");
}

void TCPIP::CommandStats(TCommandContext& c) {
    Stats->UpdateOverviewStats(QueuedCount(), ConnectionCount());
    // The workers' thread ids (what the log lines name) for the control hosts; others see numbers.
    c.reply.SetResponse(Stats->getStatsAsXML(c.mayControl));
}

void TCPIP::CommandDie(TCommandContext& c) {
    LogForContext(c, "Terminate request from Context " + std::to_string(c.socket), LL_WARNING);
    c.reply.Close = true;
    action = S_DIE;
    RefuseNewJobs();
    LogForContext(c, "System in termination state", LL_WARNING);
}

void TCPIP::CommandAsyncClear(TCommandContext& c) {
    LogForContext(c, "Clear Database (async) request from thread " + std::to_string(c.socket), LL_WARNING);
    c.reply.Close = true;
    action = S_CLEAR;
}

void TCPIP::CommandClearAllJobs(TCommandContext& c) {
    LogForContext(c, "Clear all Jobs (async) request from thread " + std::to_string(c.socket), LL_WARNING);
    c.reply.Close = true;
    action = S_CLEAR_ALL_JOBS;
}

void TCPIP::CommandClear(TCommandContext& c) {
    LogForContext(c, "Clear Database (sync) request from thread " + std::to_string(c.socket), LL_WARNING);
    LogForContext(c, "Clear entire static database...", LL_WARNING);
    {
        // Held throughout: no job can be queued and no worker can take one meanwhile.
        auto queue = StaticData->IncomingLoadList().LockList();
        const TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
        bool idle = false;
        for (int32_t i = 1; i <= kClearPasses; ++i) {
            idle = WorkersIdle(workers);
            if (idle) break;
            if (i % 20 == 0)
                LogForContext(c,
                              "...Clear Database is waiting for Optimizer to complete (will wait " +
                                  std::to_string(300 - i / 4) + " more seconds)",
                              LL_WARNING);
            // The worker that goes idle wakes the wait; the tick keeps the count of the passes.
            ServerSignal().WaitFor(Options.ClearTick, [&] { return Stopping() || WorkersIdle(workers); });
            if (Stopping()) break;
        }
        if (idle) {
            StaticData->Clear(false);
            // The way back is RELOAD: it reads every file again, changed or not.
            reloadEverything = true;
            LogForContext(c, "...entire static database cleared");
        } else {
            LogForContext(c, "...static database still in use - command has been scheduled to run later", LL_WARNING);
            action = S_CLEAR;
        }
        LogForContext(c, MemoryUsageText());
        // The freed dictionaries go back to the system.
        malloc_trim(0);
    }
    c.reply.Close = true;
}

void TCPIP::CommandSleep(TCommandContext& c) {
    action = S_SLEEP;
    c.reply.SetResponse(kReplyOK);
}

void TCPIP::CommandResume(TCommandContext& c) {
    action = S_RESUME;
    // Without code lines every answer that keeps the connection open is a block ended by ".": the
    // code line alone would leave a client waiting for that end. With them, the line stays as it is.
    if (!c.rfcCodes) {
        c.reply.SendCode = false;
        c.reply.SetResponse(kReplyOK);
    }
}

void TCPIP::CommandReload(TCommandContext& c) {
    LogForContext(c, "Reload request");
    // The answer is the reload's own outcome: OK only once the changed files have been read. The
    // wait holds this connection alone; the reload runs in the orchestrator's loop.
    const TReloadOutcome outcome = AskReloadAndWait();
    if (outcome.ended && outcome.failure.empty()) {
        c.reply.SetResponse(kReplyOK);
        return;
    }
    std::string answer;
    if (outcome.ended || !outcome.failure.empty()) {
        c.reply.Code = 400;
        answer = "<trevalo reply=\"Failed\" reason=\"" + XmlAttributeText(outcome.failure) + "\"/>";
        LogForContext(c, "Reload answered as failed: " + outcome.failure, LL_WARNING);
    } else {
        const std::string waited = std::to_string(Options.ReloadWait.count() / 1000);
        answer = "<trevalo reply=\"Pending\" reason=\"the reload has not ended within " + waited +
                 " s (jobs under way keep the workers, or updates are being merged): the log says how it ends\"/>";
        LogForContext(c, "Reload not ended within " + waited + " s: answered as pending", LL_WARNING);
    }
    c.reply.Text = answer;
    c.reply.SetResponse(answer);
}

void TCPIP::CommandUpdate(TCommandContext& c) {
    // The customer's own feeds keep their master data up to date by other means.
    if (StaticData->IsFeatureCode("Brenn") != StaticData->IsFeatureCode("BrennFeed")) {
        c.reply.SetResponse(kReplyOK);
        return;
    }
    const std::string document = c.Argument();
    // A document can be megabytes: the log keeps its start and its size.
    LogForContext(c, "Update request " + LogExcerpt(document, kLoggedUpdate));
    std::string payload;
    const TPayloadType kind = DetectPayloadType(document, false, payload);
    // Handed on and merged as the document itself, without the blanks a job's payload keeps.
    payload.erase(0, std::min(payload.size(), payload.find_first_not_of(" \t\v\f")));
    c.reply.Response.clear();
    c.reply.Code = 200;
    c.reply.Text.clear();
    // What cannot be merged, or has no file to be merged into, is answered as failed, never OK.
    std::string refusal = kind == JP_JSON ? UpdateRefusal(payload) : std::string();
    if (refusal.empty() && kind == JP_JSON && fileThread != nullptr) refusal = fileThread->UpdateTargetProblem(payload);
    // Items the master data could not hold are not merged, and the answer names each; the others
    // are merged (the merge goes on past a failed collection too).
    std::vector<std::string> notTaken;
    if (refusal.empty() && kind == JP_JSON && fileThread != nullptr) {
        refusal = CutItemsNotTaken(payload, notTaken);
        if (!refusal.empty() && !notTaken.empty()) refusal += ": " + JoinedReasons(notTaken);
    }
    if (!refusal.empty()) {
        LogForContext(c, "Update refused: " + refusal, LL_ERROR);
        AnswerUpdateFailed(c.reply, refusal);
    } else if (kind == JP_JSON && fileThread != nullptr) {
        fileThread->putUpdate(payload);
        if (notTaken.empty()) {
            c.reply.Response = {"{\"trevalo\":\"OK\"}", ""};
        } else {
            const std::string why = "not taken: " + JoinedReasons(notTaken) + "; the other items are merged";
            LogForContext(c, "Update taken in part: " + why, LL_ERROR);
            AnswerUpdateFailed(c.reply, why);
        }
    } else if (kind == JP_JSON) {
        // Without the file intake nothing would apply the update: it is refused, never answered OK.
        LogForContext(c, "Update refused: no file intake to merge it", LL_ERROR);
        AnswerUpdateFailed(c.reply, "no file intake to merge it", "<trevalo reply=\"Update not available\"/>");
    } else if (kind == JP_UNKNOWN) {
        // Valid JSON of the wrong shape is not told "not JSON": the reason says what is wrong.
        const std::string why = UpdateRefusal(TrimView(document));
        LogForContext(c, "Update refused: " + why, LL_ERROR);
        AnswerUpdateFailed(c.reply, why, "<trevalo reply=\"Unrecognized payload\"/>");
    } else {
        LogForContext(c, "Update refused: an update is a JSON document", LL_ERROR);
        AnswerUpdateFailed(c.reply, "an update is a JSON document");
    }
}

void TCPIP::CommandValidate(TCommandContext& c) {
    static const TPcreRegex tokenRe("[^\\s\"']+|\"([^\"]*)\"|'([^']*)'");
    std::vector<std::string> tokens;
    std::vector<TPcreRegex::TSpan> spans;
    const std::string_view line = c.line;
    // A quote that no token takes opens an id it never closes: checking the words before it would
    // answer for another id.
    bool unclosed = false;
    for (std::size_t from = 0; from < line.size();) {
        const bool found = tokenRe.Search(line.substr(from), &spans);
        const std::string_view skipped = line.substr(from, found ? spans[0].start : std::string_view::npos);
        if (skipped.find_first_of("\"'") != std::string_view::npos) {
            unclosed = true;
            break;
        }
        if (!found) break;
        std::string token(line.substr(from + spans[0].start, spans[0].length));
        std::erase(token, '"');
        tokens.push_back(std::move(token));
        from += spans[0].start + std::max<std::size_t>(spans[0].length, 1);
    }
    // Every echoed token is the peer's text: escaped, so it stays one attribute value.
    const auto x = [](std::string_view s) { return XmlAttributeText(s); };
    const std::string type = tokens.size() > 1 ? LowerCase(tokens[1]) : std::string();
    if (unclosed) {
        c.reply.SetResponse("<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"" + x(c.line) +
                            "\" reason=\"unclosed quote: an id with blanks goes in double quotes, as in VALIDATE "
                            "container &quot;TRAILER 1360&quot;\" />");
        return;
    }
    if (tokens.size() < 3 || (type == "stackmatrix" && tokens.size() < 4)) {
        // The element peers read stays as it is; the reason says what the line lacks.
        c.reply.SetResponse("<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"" + x(c.line) +
                            "\" reason=\"" + kValidateUsage + "\" />");
        return;
    }
    // Words past the form would be passed over, and an id meant with blanks checked by its first word.
    if (const std::size_t words = type == "stackmatrix" ? 4 : 3; tokens.size() > words) {
        c.reply.SetResponse("<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"" + x(c.line) +
                            "\" reason=\"more words than the form takes (" + x(tokens[words]) +
                            (tokens.size() > words + 1 ? " ..." : "") +
                            "): an id with blanks goes in double quotes, as in VALIDATE container &quot;TRAILER "
                            "1360&quot;\" />");
        return;
    }
    const std::string& id = tokens[2];
    AwaitMasterData();
    const auto found = [](bool b) { return std::string(b ? "OK" : "Not found"); };
    std::string status;
    if (type == "container") {
        status = found(StaticData->ContainerList().Contains(id));
    } else if (type == "product") {
        status = found(StaticData->ProductList().Contains(id));
    } else if (type == "settings") {
        status = found(StaticData->ContainerSettingsList().Contains(id));
    } else if (type == "stackcode") {
        status = found(StaticData->StackCodeList().Contains(StackCodeKey(id)));
    } else if (type == "stackmatrix") {
        const std::string& bottom = tokens[3];
        if (!StaticData->StackCodeList().Contains(StackCodeKey(id)) ||
            !StaticData->StackCodeList().Contains(StackCodeKey(bottom)))
            status = "Not found";
        else
            status = StaticData->StackRuleList().Contains(StackRuleKey(id, bottom)) ? "Allowed" : "Disallowed";
        c.reply.SetResponse("<trevalo result=\"" + x(tokens[1]) + "\" id=\"" + x(id) + " + " + x(bottom) +
                            "\" status=\"" + status + "\" />");
        return;
    } else {
        c.reply.SetResponse("<trevalo result=\"Unknown type: " + x(tokens[1]) + "\" id=\"" + x(id) +
                            "\" status=\"Invalid command\" />");
        return;
    }
    c.reply.SetResponse("<trevalo result=\"" + x(tokens[1]) + "\" id=\"" + x(id) + "\" status=\"" + status + "\" />");
}

}  // namespace trv
