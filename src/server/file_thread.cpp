#include "server/file_thread.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <system_error>

#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/input_claim.hpp"
#include "model/input_folder.hpp"
#include "server/tcp_reply.hpp"

namespace trv {

namespace {

void AppendNamed(const char* name, std::string_view value, std::string& out) {
    out += name;
    out += "=\"";
    // The field is only content: it can neither end the attribute nor add markup.
    out += XmlAttributeText(value);
    out += '"';
}

const char* const kKindNames[] = {"Container", "Customer", "Product", "Depot"};

// The rows of a CSV file's bytes: a file saved as UTF-16 (with its byte-order mark) is read as
// text, as job files are; any other as it stands. The file's own bytes stay what is compared
// between reads and copied; the journal notes rows and line numbers, which the two share.
// converted holds the text when it is not the bytes themselves.
std::string_view CSVRowsText(const std::string& bytes, std::string& converted) {
    if (!HasUtf16ByteOrderMark(bytes)) return bytes;
    converted = bytes;
    Utf16TextToUtf8(converted);
    return converted;
}

}  // namespace

TCSVRow SplitCSVRow(std::string_view line) {
    TCSVRow row;
    std::size_t from = 0;
    while (row.count < 7) {
        const std::size_t comma = line.find(',', from);
        row.fields[row.count++] = line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return row;
}

bool CSVRowReadable(const TCSVRow& row, std::string& why) {
    if (row.count < 3) {
        why = "fewer than three fields";
        return false;
    }
    // The job reader would refuse the line; the row is not read at all.
    int32_t value = 0;
    if (!TryParseCount(row.fields[2], value)) {
        why = "quantity \"" + std::string(row.fields[2]) + "\" is not a whole number of zero or more";
        return false;
    }
    if (row.count == 7) {
        static const char* const names[] = {"length", "width", "height", "weight"};
        for (int i = 0; i < 4; ++i) {
            double v = 0;
            const bool number = TryParseDouble(row.fields[3 + i], v) && std::isfinite(v);
            // A weight of 0 cannot be planned any more than a size of 0: the job refuses the line.
            if (!number || v <= 0) {
                why = std::string(names[i]) + " \"" + std::string(row.fields[3 + i]) + "\" is not a number above zero";
                return false;
            }
        }
    }
    return true;
}

void AppendCSVJob(const std::vector<TCSVRow>& rows, std::string& out) {
    if (rows.empty()) return;
    out += "<vexlo><loads><load ";
    AppendNamed("loadid", rows.front().fields[0], out);
    out += "/></loads><productstoload>";
    for (const TCSVRow& r : rows) {
        out += "<producttoload ";
        AppendNamed("loadid", r.fields[0], out);
        out += ' ';
        AppendNamed("productid", r.fields[1], out);
        out += ' ';
        AppendNamed("quantity", r.fields[2], out);
        out += " />";
    }
    out += "</productstoload>";
    // Only the first row decides whether the load brings its products.
    if (rows.front().count == 7) {
        out += "<products>";
        for (const TCSVRow& r : rows) {
            if (r.count < 7 || r.stored) continue;
            out += "<product ";
            static const char* const names[] = {"productid", "length", "width", "height", "weight"};
            for (int i = 0; i < 5; ++i) {
                AppendNamed(names[i], r.fields[i == 0 ? 1 : i + 2], out);
                out += ' ';
            }
            out += "turnable=\"true\" flatok=\"true\" sideupok=\"true\" endupok=\"true\" type=\"Box\" "
                   "deletewithload=\"true\" />";
        }
        out += "</products>";
    }
    out += "</vexlo>";
}

bool ForEachCSVLoad(std::string_view text, const std::function<bool(std::vector<TCSVRow>&)>& load,
                    const TCSVRowSkipped& skipped, int64_t firstLine) {
    std::vector<TCSVRow> rows;
    // A byte-order mark some editors write is no part of the first load's id.
    std::size_t from = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::string why;
    for (int64_t lineNo = firstLine; from < text.size(); ++lineNo) {
        const std::size_t lf = text.find('\n', from);
        std::string_view line = text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        from = lf == std::string_view::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (TrimView(line).empty()) continue;
        TCSVRow row = SplitCSVRow(line);
        row.line = lineNo;
        // Kept in its load as it stands: the job reader refuses what it cannot read, so the answer
        // shows the row.
        if (!CSVRowReadable(row, why) && skipped) skipped(lineNo, why);
        if (!rows.empty() && row.fields[0] != rows.front().fields[0]) {
            if (!load(rows)) return false;
            rows.clear();
        }
        rows.push_back(row);
    }
    return rows.empty() || load(rows);
}

void CountCSVLines(std::string_view text, int64_t& lines, int64_t& rows) {
    lines = 0;
    rows = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t lf = text.find('\n', from);
        const std::string_view line =
            text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        from = lf == std::string_view::npos ? text.size() : lf + 1;
        ++lines;
        if (!TrimView(line).empty()) ++rows;
    }
}

std::string CSVLoadText(const std::vector<TCSVRow>& rows) {
    std::string text;
    for (const TCSVRow& r : rows) {
        if (!text.empty()) text += '\n';
        for (int32_t i = 0; i < r.count; ++i) {
            if (i > 0) text += ',';
            text += r.fields[i];
        }
    }
    return text;
}

// Records: "load SEQ OCCURRENCE FIRSTLINE BYTES" LF, the rows, LF; "refused SEQ BYTES" LF, the
// reason, LF; "done SEQ" LF.
std::string CSVLoadRecord(const TCSVJournalEntry& e) {
    if (!e.refusal.empty())
        return "refused " + std::to_string(e.seq) + " " + std::to_string(e.refusal.size()) + "\n" + e.refusal + "\n";
    return "load " + std::to_string(e.seq) + " " + std::to_string(e.occurrence) + " " + std::to_string(e.firstLine) +
           " " + std::to_string(e.rows.size()) + "\n" + e.rows + "\n";
}

std::string CSVDoneRecord(int64_t seq) { return "done " + std::to_string(seq) + "\n"; }

std::vector<TCSVJournalEntry> ReadCSVJournal(std::string_view text, std::size_t* whole) {
    std::vector<TCSVJournalEntry> entries;
    std::map<int64_t, std::size_t> bySeq;
    std::size_t at = 0;
    if (whole) *whole = 0;
    while (at < text.size()) {
        if (whole) *whole = at;
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) break;  // cut short
        const std::string head(text.substr(at, lf - at));
        at = lf + 1;
        char kind[16] = {};
        long long seq = 0, occurrence = 0, firstLine = 0, bytes = 0;
        if (std::sscanf(head.c_str(), "%15s %lld", kind, &seq) != 2 || seq <= 0) break;
        const std::string k = kind;
        if (k == "done") {
            if (const auto it = bySeq.find(seq); it != bySeq.end()) entries[it->second].done = true;
            continue;
        }
        TCSVJournalEntry e;
        e.seq = seq;
        if (k == "load") {
            if (std::sscanf(head.c_str(), "%15s %lld %lld %lld %lld", kind, &seq, &occurrence, &firstLine, &bytes) != 5)
                break;
        } else if (k != "refused" || std::sscanf(head.c_str(), "%15s %lld %lld", kind, &seq, &bytes) != 3) {
            break;
        }
        if (bytes < 0 || text.size() - at < std::size_t(bytes) + 1 || text[at + std::size_t(bytes)] != '\n') break;
        std::string body(text.substr(at, std::size_t(bytes)));
        at += std::size_t(bytes) + 1;
        if (k == "load") {
            e.occurrence = int32_t(occurrence);
            e.firstLine = firstLine;
            e.rows = std::move(body);
        } else {
            e.refusal = std::move(body);
        }
        bySeq[e.seq] = entries.size();
        entries.push_back(std::move(e));
    }
    if (whole && at >= text.size()) *whole = text.size();
    return entries;
}

TFileThread::TFileThread(TFileThreadOptions options, std::shared_ptr<IIO> io, std::shared_ptr<IFileLock> fileLock)
    : FOptions(options),
      FileLock(fileLock ? std::move(fileLock) : GetFileLock()),
      IO(io ? std::move(io) : GetIO()),
      Logger(GetBufferedLogger()) {}

TFileThread::~TFileThread() {
    Terminate();
    WaitFor();
}

void TFileThread::Start() {
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TFileThread::Terminate() {
    FTerminated = true;
    { std::lock_guard l(FWakeLock); }
    FWake.notify_all();
}

void TFileThread::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TFileThread::Pause(std::chrono::milliseconds d, const std::function<bool()>& done) {
    std::unique_lock l(FWakeLock);
    FWake.wait_for(l, d, [&] { return Stopping() || (done && done()); });
}

template <class T>
void TFileThread::Append(TQueue<T>& queue, T item) {
    LockQueue(queue);
    queue.items.push_back(std::move(item));
    queue.count.store(static_cast<int32_t>(queue.items.size()));
    UnlockQueue(queue);
}

template <class T>
bool TFileThread::Take(TQueue<T>& queue, T& item) {
    LockQueue(queue);
    const bool any = !queue.items.empty();
    if (any) {
        item = std::move(queue.items.front());
        queue.items.pop_front();
        queue.count.store(static_cast<int32_t>(queue.items.size()));
    }
    UnlockQueue(queue);
    return any;
}

TFileThread::TTextQueue& TFileThread::UpdateQueue(TUpdateKind kind) {
    switch (kind) {
        case ukContainer: return ContainerQueue;
        case ukCustomer: return CustomerQueue;
        case ukProduct: return ProductQueue;
        default: return DepotQueue;
    }
}

bool TFileThread::UpdatesQueued() const {
    return ContainerQueue.count.load() > 0 || CustomerQueue.count.load() > 0 || ProductQueue.count.load() > 0 ||
           DepotQueue.count.load() > 0;
}

void TFileThread::putUpdate(const std::string& Json) {
    // Counted before it is queued: isMerging holds from the moment the document can be seen.
    const auto enqueue = [this](TUpdateKind kind, std::string text) {
        ++FUpdatesPending;
        if (kind == ukProduct || kind == ukDepot) {
            const char* q = kind == ukProduct ? "product q" : "depot q";
            TTextQueue& queue = UpdateQueue(kind);
            Logger->Log(std::string("Lock ") + q);
            LockQueue(queue);
            Logger->Log(std::string("Enqueue ") + q);
            queue.items.push_back(std::move(text));
            queue.count.store(static_cast<int32_t>(queue.items.size()));
            UnlockQueue(queue);
            Logger->Log(std::string("Unlock ") + q);
        } else {
            Append(UpdateQueue(kind), std::move(text));
        }
    };
    // Each collection goes to the document it belongs to, also when one update carries several
    // kinds; a text that is no document is routed by the words it holds (and fails its merge).
    TUpdateParts parts;
    if (SplitUpdateDocument(Json, parts) && parts.Count() > 0) {
        const bool whole = parts.Count() == 1;
        if (!whole) Logger->Log("Update split by document: each collection goes to its own static data file");
        const std::pair<TUpdateKind, std::string*> kinds[] = {{ukContainer, &parts.containers},
                                                              {ukCustomer, &parts.customers},
                                                              {ukProduct, &parts.products},
                                                              {ukDepot, &parts.depots}};
        for (const auto& [kind, text] : kinds)
            if (!text->empty()) enqueue(kind, whole ? Json : std::move(*text));
    } else {
        const auto has = [&Json](const char* word) { return Json.find(word) != std::string::npos; };
        if (has("container")) {
            enqueue(ukContainer, Json);
        } else if (has("customer")) {
            enqueue(ukCustomer, Json);
        } else if (has("product")) {
            enqueue(ukProduct, Json);
        } else if (has("depotid")) {
            enqueue(ukDepot, Json);
        } else {
            Logger->Log("Update dropped: it names no container, customer, product or depot", 0, LL_WARNING);
            return;
        }
    }
    { std::lock_guard l(FWakeLock); }
    FWake.notify_all();
}

std::string TFileThread::UpdateTargetProblem(const std::string& Json) const {
    TUpdateParts parts;
    if (!SplitUpdateDocument(Json, parts)) return {};
    const TTrevaloIniProperties& p = IO->GetProperties();
    // Depots and configurations live in the product document.
    const struct {
        bool wanted;
        const char* what;
        const char* key;
        const std::string& file;
    } targets[] = {{!parts.containers.empty(), "containers", "StaticContainerFile", p.StaticContainerFile()},
                   {!parts.customers.empty(), "customers", "StaticCustomerFile", p.StaticCustomerFile()},
                   {!parts.products.empty() || !parts.depots.empty(), "products", "StaticProductFile",
                    p.StaticProductFile()}};
    for (const auto& t : targets) {
        if (!t.wanted) continue;
        const std::string setting = std::string("Data.") + t.key;
        if (t.file.empty()) return std::string("no ") + setting + " is set: " + t.what + " cannot be merged";
        if (!EndsText(".json", t.file))
            return setting + " " + t.file + " is not a JSON file: " + t.what + " cannot be merged into it";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(t.file, ec))
            return setting + " " + t.file + " does not exist: " + t.what + " cannot be merged into it";
        // A file that is no JSON document takes no merge: the update would be answered OK and
        // then dropped by the merge.
        std::ifstream in(t.file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        try {
            TJsonMergeSession check(text.str());
        } catch (const std::exception& e) {
            return setting + " " + t.file + " is not a JSON document (" + e.what() + "): " + t.what +
                   " cannot be merged into it";
        }
    }
    return {};
}

bool TFileThread::getXML(TCSVJob& job) {
    if (!Take(Queue, job)) return false;
    // Room in the queue: a load waiting for it goes in.
    { std::lock_guard l(FWakeLock); }
    FWake.notify_all();
    return true;
}

bool TFileThread::isMerging() { return FUpdatesPending.load() > 0; }

bool TFileThread::EnqueueXML(const TCSVJob& job) {
    // Only this thread appends, so the count read without the lock cannot overfill the queue.
    if (Queue.count.load() >= MaxQueueLength) return false;
    Append(Queue, job);
    return true;
}

bool TFileThread::NewCSVFileAvailable(std::string& path) {
    TTrevaloIniProperties& p = IO->GetProperties();
    const std::vector<TFolderEntry> entries = ListFolder(p.InputFolder(), ".csv");
    TDateTime newest = NowUtcDateTime();
    bool taken = false;
    for (const TFolderEntry& entry : entries) {
        if (IsStaticDataFile(p, entry.name)) continue;
        // Without the shared lock nothing is claimed this time; the next look tries again.
        if (!FileLock->Lock()) break;
        std::string name = entry.name;
        std::string file = p.InputFolder() + name;
        std::string lockFile = p.InputFolder() + CompanionFileName(name, ".lock");
        const auto dateLine = [&] { return "File: " + entry.name + " date: " + StampText(entry.stamp); };
        const bool locked = PathExists(lockFile);
        const bool gone = !PathExists(file);
        int createError = 0;
        // A name with no room for its lock file would never be claimed: it gets a shorter one.
        std::string fitError;
        if (!locked && !gone && !FitInputName(p.InputFolder(), name, fitError)) {
            if (FSaidOnce.insert(file).second)
                Logger->Log("Input file " + file + " cannot be renamed to a name that leaves room for its lock file (" +
                                fitError + "): it is not taken",
                            0, LL_ERROR);
            FileLock->Unlock();
            continue;
        }
        if (name != entry.name) {
            file = p.InputFolder() + name;
            lockFile = p.InputFolder() + CompanionFileName(name, ".lock");
        }
        p.SetcurrentFilename(name);
        if (!locked && !gone) {
            // Held while this process handles the file: a server starting meanwhile leaves it alone.
            std::shared_ptr<TInputClaim> claim = CreateInputClaim(file, lockFile, createError);
            if (claim) {
                Logger->Log(dateLine());
                Logger->Log("Locking: " + lockFile);
                FClaim = std::move(claim);
                path = file;
                taken = true;
            }
        }
        if (!taken) {
            newest = std::max(newest, entry.stamp);
            if (entry.stamp > csvlastlocktime) {
                Logger->Log(dateLine());
                if (locked || createError == EEXIST) Logger->Log("File already locked: " + file);
                if (gone) Logger->Log("File already processed: " + file);
                if (createError != 0 && createError != EEXIST)
                    Logger->Log("ERROR: Cannot create lock file " + lockFile + ": " + SystemErrorText(createError), 0,
                                LL_ERROR);
            }
        }
        FileLock->Unlock();
        if (taken) break;
    }
    csvlastlocktime = std::max(csvlastlocktime, newest);
    return taken;
}

std::chrono::milliseconds TFileThread::SettleStep() const {
    return FOptions.readyStep.count() > 0 ? FOptions.readyStep
                                          : std::chrono::milliseconds(IO->GetProperties().InputSettleTime());
}

std::string TFileThread::CSVDocument(TOpenCSV& f, std::vector<TCSVRow>& rows) {
    const bool allContainers = StaticData && StaticData->IsFeatureCode("023");
    if (!allContainers && !f.containersSaid) {
        // A CSV job names no containers: without "023" nothing of it can be planned.
        Logger->Log("CSV file " + f.path + " row " + std::to_string(rows.front().line) + ": load " +
                        std::string(rows.front().fields[0]) +
                        " names no containers to load: CSV jobs are planned only with the feature code "
                        "\"023\" (on every stored container)",
                    0, LL_WARNING);
        f.containersSaid = true;
    }
    // A row changes only its own job: a stored product is never replaced by its sizes.
    if (rows.front().count == 7 && StaticData) {
        for (TCSVRow& r : rows) {
            if (r.count < 7) continue;
            const auto stored = StaticData->ProductList().Find(r.fields[1]);
            if (!stored || stored->deletewithload) continue;
            r.stored = true;
            Logger->Log("CSV file " + f.path + " row " + std::to_string(r.line) + ": product " +
                            std::string(r.fields[1]) + " is a stored product: its stored sizes are used, not the row's",
                        0, LL_WARNING);
        }
    }
    std::string xml;
    AppendCSVJob(rows, xml);
    return xml;
}

bool TFileThread::QueueCSVLoads(TOpenCSV& f, std::vector<std::vector<TCSVRow>>& loads,
                                const std::vector<std::pair<std::size_t, int32_t>>& fresh) {
    if (fresh.empty()) return true;
    // Noted before they are queued, all in one record write: from here on a stop or a crash leaves
    // them to the next start.
    std::vector<int64_t> seqs;
    std::string records;
    for (const auto& [index, occurrence] : fresh) {
        TCSVJournalEntry e;
        e.seq = f.nextSeq++;
        e.occurrence = occurrence;
        e.firstLine = loads[index].front().line;
        e.rows = CSVLoadText(loads[index]);
        records += CSVLoadRecord(e);
        seqs.push_back(e.seq);
        ++f.queued[e.rows];
    }
    std::string error;
    if (!f.claim->Note(records, error))
        Logger->Log("CSV file " + f.path + ": " + std::to_string(fresh.size()) +
                        " load(s) cannot be noted in its lock file (" + error +
                        "): a crash before they are answered loses them",
                    0, LL_WARNING);
    const std::string name(FileNamePartOf(f.path));
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        std::vector<TCSVRow>& rows = loads[fresh[i].first];
        TCSVJob job;
        job.xml = CSVDocument(f, rows);
        job.file = f.path;
        job.source = "file " + name + " #" + std::to_string(fresh[i].second);
        job.claim = f.claim->NewPart(CSVDoneRecord(seqs[i]));
        if (!OfferJob(job)) return false;
    }
    return true;
}

bool TFileThread::QueueCSVRefusal(TOpenCSV& f, const std::string& refusal) {
    TCSVJournalEntry e;
    e.seq = f.nextSeq++;
    e.refusal = refusal;
    std::string error;
    (void)f.claim->Note(CSVLoadRecord(e), error);
    TCSVJob job;
    job.file = f.path;
    job.refusal = refusal;
    job.source = "file " + std::string(FileNamePartOf(f.path));
    job.claim = f.claim->NewPart(CSVDoneRecord(e.seq));
    return OfferJob(job);
}

void TFileThread::FailCSVFile(TOpenCSV& f, const std::string& why) {
    Logger->Log("CSV file " + f.path + " not handled: " + why, 0, LL_ERROR);
    if (f.claim) FFailedClaims.push_back(f.claim);
}

bool TFileThread::VisitCSVFile(TOpenCSV& f, bool& finished) {
    finished = false;
    const std::chrono::milliseconds step = SettleStep();
    const auto now = std::chrono::steady_clock::now();
    // A look a pause after the last: the file is ready once it has stayed unchanged that long (at
    // the first look, once it was last written at least a pause ago); after ten looks it is read as
    // it stands, as a job file is.
    if (f.looked && now - f.lookedAt < step) return false;
    TFileIdentity id;
    if (!FileIdentityOf(f.path, id)) {
        if (!f.read) {
            finished = true;
            FailCSVFile(f, "the file is gone");
            return true;
        }
        // Gone after it was read (taken away by hand): what was read is all there is.
        Logger->Log("CSV file " + f.path + " is gone: the rows read from it are planned", 0, LL_WARNING);
        id = {};
    } else {
        const auto age = std::chrono::system_clock::now().time_since_epoch() - std::chrono::nanoseconds(id.mtimeNs);
        const bool ready = id.size > 0 && (f.looked ? id == f.look : age >= step);
        Logger->Log("Size of " + f.path + " is " + std::to_string(id.size));
        if (!ready) {
            Logger->Log("Suspect " + f.path + " is still being written (GLE is 0)");
            if (!f.looked || id != f.look) f.lookedAt = now;
            f.look = id;
            f.looked = true;
            if (++f.looks < 10) return false;
        }
    }
    f.looked = false;
    f.looks = 0;
    (void)ReadCSVFile(f, finished);
    return true;
}

bool TFileThread::QueueNewLoads(TOpenCSV& f, std::string_view text, bool still, int64_t lines) {
    // Every load of the text in file order; the loads already queued (as many as were) are passed
    // over, and while the file is still written its last load waits, since it may go on.
    std::vector<std::vector<TCSVRow>> loads;
    ForEachCSVLoad(
        text,
        [&](std::vector<TCSVRow>& r) {
            loads.push_back(r);
            return true;
        },
        [&](int64_t line, const std::string& why) {
            if (line <= f.linesReported) return;
            Logger->Log("CSV file " + f.path + " row " + std::to_string(line) + ": " + why +
                            ": the row is answered as a refused line",
                        0, LL_WARNING);
        });
    f.linesReported = std::max(f.linesReported, still ? lines : lines - 1);
    std::vector<std::pair<std::size_t, int32_t>> fresh;  // load, its occurrence
    {
        // Loads queued before: by an earlier read, or by the run before a stop (its journal).
        std::map<std::string, int32_t> seen = f.queued;
        std::map<std::string_view, int32_t> occurrences;
        for (std::size_t i = 0; i < loads.size(); ++i) {
            const int32_t occurrence = ++occurrences[loads[i].front().fields[0]];
            if (i + 1 == loads.size() && !still) break;
            if (!seen.empty()) {
                const auto left = seen.find(CSVLoadText(loads[i]));
                if (left != seen.end() && left->second > 0) {
                    --left->second;
                    continue;
                }
            }
            fresh.emplace_back(i, occurrence);
        }
    }
    return QueueCSVLoads(f, loads, fresh);
}

bool TFileThread::ReadCSVFile(TOpenCSV& f, bool& finished) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    const int64_t maxBytes = p.MaxInputFileSize();
    const int64_t maxRows = p.MaxInputRows();
    const std::string original = p.OriginalDataFolder() + CompanionFileName(f.path, ".orig");
    TFileIdentity read;
    std::string now;
    std::string refusal;
    const bool present = FileIdentityOf(f.path, read);
    if (!present) {
        now = f.text;
    } else if (read.size > maxBytes) {
        refusal = "the file is larger than " + std::to_string(maxBytes) + " bytes (Data.MaxInputFileSize)";
    } else {
        bool opened = false;
        const int code = ReadRegularFile(f.path, now, opened, maxBytes, read);
        if (!opened || code != 0) {
            finished = true;
            FailCSVFile(f, "cannot read it (" + SystemErrorText(code) + ")");
            return false;
        }
        if (int64_t(now.size()) > maxBytes)
            refusal = "the file is larger than " + std::to_string(maxBytes) + " bytes (Data.MaxInputFileSize)";
    }
    // Whether it stood still while it was read: only then is its last load whole.
    TFileIdentity after;
    const bool still = !present || (FileIdentityOf(f.path, after) && after == read);
    int64_t lines = 0, rows = 0;
    std::string converted;
    const std::string_view text = refusal.empty() ? CSVRowsText(now, converted) : std::string_view();
    if (refusal.empty()) {
        CountCSVLines(text, lines, rows);
        if (rows > maxRows) refusal = "the file has more than " + std::to_string(maxRows) + " rows (Data.MaxInputRows)";
    }
    if (!refusal.empty()) {
        // Answered as refused through the jobs' own path, never read into memory; the file goes
        // to its copy as it stands.
        Logger->Log("CSV file " + f.path + " refused: " + refusal, 0, LL_ERROR);
        std::string().swap(now);
        if (!QueueCSVRefusal(f, refusal)) return false;
        finished = true;
        std::string error;
        if (::rename(f.path.c_str(), original.c_str()) != 0) {
            if (!ReplaceFileWithCopy(original, f.path, error)) {
                FailCSVFile(f, "cannot write " + original + " (" + error + ")");
                return false;
            }
            std::error_code ec;
            if (!std::filesystem::remove(f.path, ec) && ec) {
                FailCSVFile(f, "cannot delete it (" + ec.message() + ")");
                return false;
            }
        }
        f.claim->Seal();
        return true;
    }
    // Rows appended to what was read report only their own unreadable lines; a file rewritten
    // meanwhile is a new text, whose loads already queued are not queued again.
    const bool grew = f.read && now.size() >= f.text.size() && std::string_view(now).substr(0, f.text.size()) == f.text;
    if (f.read && present) {
        if (!grew) {
            Logger->Log("CSV file " + f.path + " was rewritten after it was read: its loads not yet queued are read", 0,
                        LL_WARNING);
            f.linesReported = 0;
        } else if (now.size() > f.text.size()) {
            Logger->Log("CSV file " + f.path + " grew after it was read: its new rows are read as well", 0, LL_WARNING);
        }
    }
    if (!f.read && rows == 0)
        Logger->Log("CSV file " + f.path + " holds no rows: it is retired without a job", 0, LL_WARNING);
    if (!QueueNewLoads(f, text, still, lines)) return false;
    f.text = std::move(now);
    f.read = true;
    if (!still) return true;
    // The copy is the text as read, written whole; a file written to meanwhile is not deleted but
    // read on at a later look.
    std::string error;
    if (!ReplaceFileContents(original, f.text, error)) {
        finished = true;
        FailCSVFile(f, "cannot write " + original + " (" + error + ")");
        return false;
    }
    TFileIdentity last;
    if (present && FileIdentityOf(f.path, last)) {
        if (last != read) return true;
        std::error_code ec;
        if (!std::filesystem::remove(f.path, ec) && ec) {
            finished = true;
            FailCSVFile(f, "cannot delete it (" + ec.message() + ")");
            return false;
        }
    }
    finished = true;
    f.claim->Seal();
    return true;
}

void TFileThread::RecoverCSVClaims(bool atStart) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    const std::string when = atStart ? " before the last stop" : " by a server that has ended";
    std::vector<std::string> odd;
    std::vector<std::pair<std::string, bool>> names;  // lock file name, a regular file
    for (const TFolderEntry& e : ListFolder(p.InputFolder(), ".lock", &odd)) names.emplace_back(e.name, true);
    for (std::string& n : odd) names.emplace_back(std::move(n), false);
    for (const auto& [name, regular] : names) {
        if (Stopping()) return;
        // "orders_csv.lock" claims "orders.csv".
        const std::string stem = name.substr(0, name.size() - 5);
        const std::size_t us = stem.rfind('_');
        if (us == std::string::npos || us == 0 || !EndsText("_csv", stem)) continue;
        const std::string path = p.InputFolder() + stem.substr(0, us) + "." + stem.substr(us + 1);
        if (IsStaticDataFile(p, FileNamePartOf(path))) continue;
        const std::string lockPath = p.InputFolder() + name;
        // Under the shared lock: a server claiming a file makes and locks its lock file in one step.
        if (!FileLock->Lock()) return;
        std::shared_ptr<TInputClaim> claim;
        std::string keptAs, error;
        if (regular) {
            // Held: the claim of a server that still runs.
            claim = TakeOverInputClaim(path, lockPath);
        } else {
            // No journal at all where it goes (a folder, a link): kept aside, and the file claimed afresh.
            claim = ReclaimLockEntry(path, lockPath, keptAs, error);
            if (!claim && FSaidOnce.insert(lockPath).second)
                Logger->Log("Lock file " + lockPath + " is not a regular file and cannot be set aside (" + error +
                                "): CSV file " + path + " cannot be claimed until it is removed",
                            0, LL_ERROR);
        }
        FileLock->Unlock();
        if (claim) RecoverCSVClaim(path, std::move(claim), keptAs, when);
    }
}

void TFileThread::RecoverCSVClaim(const std::string& path, std::shared_ptr<TInputClaim> claim,
                                  const std::string& keptAs, const std::string& when) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    std::string journal;
    bool opened = false;
    (void)ReadRegularFile(claim->LockPath(), journal, opened);
    std::size_t whole = 0;
    const std::vector<TCSVJournalEntry> entries = ReadCSVJournal(journal, &whole);
    const bool present = PathExists(path);
    const std::string original = p.OriginalDataFolder() + CompanionFileName(path, ".orig");
    TOpenCSV f;
    f.path = path;
    f.claim = claim;
    bool refusalNoted = false;
    for (const TCSVJournalEntry& e : entries) {
        f.nextSeq = std::max(f.nextSeq, e.seq + 1);
        if (e.refusal.empty()) ++f.queued[e.rows];
        refusalNoted = refusalNoted || !e.refusal.empty();
    }
    // A retired file's copy holds every row, and its loads were all noted before it was retired:
    // loads of the copy the journal does not name were lost with a part of it (cut by a crash or a
    // full disk, overwritten, emptied). Read now, before the journal's own loads are queued.
    std::string copyText;
    bool copyRead = false, copyOverCap = false;
    TFileIdentity copy;
    if (!present && !refusalNoted && FileIdentityOf(original, copy)) {
        TFileIdentity read;
        copyOverCap = copy.size > p.MaxInputFileSize();
        copyRead = copyOverCap ||
                   (ReadRegularFile(original, copyText, opened, p.MaxInputFileSize(), read) == 0 && opened);
    }
    bool missing = copyOverCap && entries.empty();
    std::string copyConverted;
    const std::string_view copyRows = CSVRowsText(copyText, copyConverted);
    if (copyRead && !copyOverCap) {
        std::map<std::string, int32_t> named = f.queued;
        ForEachCSVLoad(copyRows, [&](std::vector<TCSVRow>& rows) {
            const auto it = named.find(CSVLoadText(rows));
            if (it == named.end() || it->second == 0) {
                missing = true;
                return false;
            }
            --it->second;
            return true;
        });
    }
    // A journal that does not read to its end, or misses loads, is kept as it was and cut back to
    // its whole records; the loads it does not name as answered are read again from the file, or
    // from its copy once it is retired.
    std::string kept = keptAs;
    const bool cut = whole < journal.size();
    if (cut || (missing && kept.empty() && !journal.empty())) {
        kept = DamagedLockName(claim->LockPath());
        std::string error;
        if (!ReplaceFileContents(kept, journal, error)) kept = "not kept: " + error;
        if (cut && ::truncate(claim->LockPath().c_str(), off_t(whole)) != 0)
            Logger->Log("Journal " + claim->LockPath() + " cannot be cut back to its whole records: " +
                            SystemErrorText(errno),
                        0, LL_ERROR);
    }
    if (cut || missing || !keptAs.empty())
        Logger->Log("CSV file " + path + ": its journal " + claim->LockPath() + " does not read to its end (" +
                        std::to_string(whole) + " of " + std::to_string(journal.size()) + " bytes read" +
                        (missing ? ", loads of the file missing" : "") +
                        (kept.empty() ? std::string() : "; kept as " + kept) +
                        "): the loads it does not name as answered are read again from " +
                        (present ? path : original),
                    0, LL_ERROR);
    int64_t again = 0;
    for (const TCSVJournalEntry& e : entries) {
        if (e.done) continue;
        ++again;
        TCSVJob job;
        job.file = path;
        job.claim = claim->NewPart(CSVDoneRecord(e.seq));
        if (!e.refusal.empty()) {
            job.refusal = e.refusal;
            job.source = "file " + std::string(FileNamePartOf(path));
        } else {
            job.source = "file " + std::string(FileNamePartOf(path)) + " #" + std::to_string(e.occurrence);
            ForEachCSVLoad(
                e.rows,
                [&](std::vector<TCSVRow>& rows) {
                    job.xml += CSVDocument(f, rows);
                    return true;
                },
                {}, e.firstLine);
        }
        if (!OfferJob(job)) return;
    }
    if (again > 0)
        Logger->Log("CSV file " + path + ": " + std::to_string(again) + " load(s) not answered" + when +
                        " are queued again",
                    0, LL_WARNING);
    if (present) {
        // Not yet read to its end: read on, its loads already queued passed over.
        Logger->Log("CSV file " + path + " was not read to its end" + when + ": it is read on", 0, LL_WARNING);
        FOpen.push_back(std::move(f));
        return;
    }
    if (missing) {
        if (copyOverCap) {
            if (!QueueCSVRefusal(f, "the file is larger than " + std::to_string(p.MaxInputFileSize()) +
                                        " bytes (Data.MaxInputFileSize)"))
                return;
        } else {
            int64_t lines = 0, rows = 0;
            CountCSVLines(copyRows, lines, rows);
            f.linesReported = lines;  // reported when the file was read
            if (!QueueNewLoads(f, copyRows, true, lines)) return;
        }
    }
    claim->Seal();
}

bool TFileThread::OfferJob(const TCSVJob& job) {
    while (!EnqueueXML(job)) {
        if (Stopping()) return false;
        // Updates do not wait for the orchestrator to take jobs.
        ServeUpdateQueues(false);
        Pause(FOptions.queueFullStep, [this] { return Queue.count.load() < MaxQueueLength || UpdatesQueued(); });
    }
    return true;
}

bool TFileThread::LoadFeeds() {
    Pause(FOptions.feedDelay);
    if (Stopping()) return false;
    Logger->Log("Loading Brenn SAP feeds");
    const TTrevaloIniProperties& p = IO->GetProperties();
    const struct {
        const std::string& file;
        std::string& cache;
    } feeds[] = {{p.StaticContainerFile(), FContainerCache},
                 {p.StaticCustomerFile(), FCustomerCache},
                 {p.StaticProductFile(), FProductCache}};
    for (const auto& f : feeds) {
        bool said = false;
        while (!IO->getStaticDataAsString(f.file, f.cache)) {
            if (!said) {
                Logger->Log("Cannot read static data file \"" + f.file + "\" yet: tried again every second", 0,
                            LL_WARNING);
                said = true;
            }
            Pause(FOptions.feedRetry);
            if (Stopping()) return false;
        }
    }
    return true;
}

void TFileThread::ServeUpdateQueues(bool final) {
    for (const TUpdateKind kind : {ukContainer, ukCustomer, ukProduct, ukDepot}) ServeUpdateQueue(kind, final);
}

void TFileThread::ServeUpdateQueue(TUpdateKind kind, bool final) {
    TTextQueue& queue = UpdateQueue(kind);
    if (queue.count.load() == 0) return;
    const TTrevaloIniProperties& p = IO->GetProperties();
    const std::string name = kKindNames[kind];
    // Depots live in the product document.
    std::string& cache = kind == ukContainer ? FContainerCache : kind == ukCustomer ? FCustomerCache : FProductCache;
    const std::string& file = kind == ukContainer  ? p.StaticContainerFile()
                              : kind == ukCustomer ? p.StaticCustomerFile()
                                                   : p.StaticProductFile();
    Logger->Log("File thread: " + name + " queue trigger");
    // Without the feeds' cached documents ("BrennFeed") the merge starts from the file as it
    // stands: merged into nothing, every update failed after it had been answered OK.
    if (!file.empty() && (cache.empty() || !(StaticData && StaticData->IsFeatureCode("BrennFeed")))) {
        std::string current;
        TStaticRead read = IO->readStaticData(file, current);
        // While the document is locked (the start-up load, a reload) the burst waits for it: merged
        // into no document, updates already answered OK were lost.
        for (bool said = false; read == srBusy && !final && !Stopping(); read = IO->readStaticData(file, current)) {
            if (!said)
                Logger->Log(name + " updates wait: static data file \"" + file + "\" is locked; tried again every " +
                                std::to_string(FOptions.feedRetry.count()) + " ms",
                            0, LL_WARNING);
            said = true;
            Pause(FOptions.feedRetry);
        }
        if (read == srBusy && !final) return;  // the stop's last pass tries again
        if (read == srBusy) {
            FailLockedBurst(queue, name, file);
            return;
        }
        if (read == srRead)
            cache = std::move(current);
        else
            Logger->Log(name + " updates: static data file \"" + file + "\" cannot be read", 0, LL_ERROR);
    }
    if (kind == ukCustomer)
        Logger->Log("Update Customer static cache, repeat, queue length is " + std::to_string(queue.count.load()));
    int32_t served = 0;
    bool merged = false;
    // The document is read once and written once a burst, whatever the number of updates in it.
    std::unique_ptr<TJsonMergeSession> session;
    std::string unreadable;
    try {
        session = std::make_unique<TJsonMergeSession>(cache);
    } catch (const std::exception& e) {
        unreadable = e.what();
    }
    std::deque<std::string> documents;
    std::string status;
    for (;;) {
        // Every update queued is taken at once and merged in turn.
        if (queue.count.load() > 0)
            Logger->Log("Update " + name + " static cache, queue length is " + std::to_string(queue.count.load()));
        LockQueue(queue);
        documents.swap(queue.items);
        queue.items.clear();
        queue.count.store(0);
        UnlockQueue(queue);
        for (std::string& document : documents) {
            ++served;
            Logger->Log(name + " merge start");
            try {
                if (!session) throw std::runtime_error(unreadable);
                session->Merge(document, status);
                Logger->Log(name + " merge complete: " + status);
                merged = true;
            } catch (const std::exception& e) {
                Logger->Log(name + " merge error " + e.what(), 0, LL_ERROR);
            }
        }
        documents.clear();
        // A burst of updates is merged before the file is written.
        if (final) break;
        Pause(FOptions.mergeSettle, [&queue] { return queue.count.load() > 0; });
        if (queue.count.load() == 0) break;
    }
    if (merged) cache = session->Text();
    // Nothing merged: the file is left as it is (never replaced by an empty document).
    if (merged && !cache.empty()) {
        IO->putStaticData(file, cache);
    } else {
        Logger->Log(name + " updates not written to \"" + file + "\": none could be merged", 0, LL_WARNING);
    }
    // Counted before the pending count falls: whoever sees no update pending sees this burst ended.
    ++FMergedBursts;
    FUpdatesPending -= served;
}

void TFileThread::FailLockedBurst(TTextQueue& queue, const std::string& name, const std::string& file) {
    LockQueue(queue);
    const auto failed = static_cast<int32_t>(queue.items.size());
    queue.items.clear();
    queue.count.store(0);
    UnlockQueue(queue);
    Logger->Log(name + " updates failed: " + std::to_string(failed) + " not merged into \"" + file +
                    "\", the file was still locked at the stop",
                0, LL_ERROR);
    ++FMergedBursts;
    FUpdatesPending -= failed;
}

void TFileThread::Execute() {
    try {
        StaticData = GetStaticData();
        if (StaticData->IsFeatureCode("BrennFeed")) LoadFeeds();
    } catch (const std::exception& e) {
        Logger->Log(std::string("File thread: ") + e.what(), 0, LL_ERROR);
    }
    // CSV files become jobs only where the orchestrator takes them.
    const bool csv = StaticData && StaticData->IsFeatureCode("SIMPLECSV");
    if (csv) {
        try {
            RecoverCSVClaims(true);
        } catch (const std::exception& e) {
            Logger->Log(std::string("File thread: ") + e.what(), 0, LL_ERROR);
        }
    }
    while (!Stopping()) {
        try {
            bool busy = false;
            if (csv) {
                // A claim no live process holds is taken over on every scan, not only at a start.
                RecoverCSVClaims(false);
                // A file still being written waits for its next look without holding the others.
                std::string path;
                if (FOpen.size() < MaxOpenFiles && NewCSVFileAvailable(path)) {
                    Logger->Log("New file detected: " + path);
                    TOpenCSV f;
                    f.path = path;
                    f.claim = std::move(FClaim);
                    FOpen.push_back(std::move(f));
                    busy = true;
                }
                for (std::size_t i = 0; i < FOpen.size() && !Stopping();) {
                    bool finished = false;
                    if (VisitCSVFile(FOpen[i], finished)) busy = true;
                    if (finished)
                        FOpen.erase(FOpen.begin() + std::ptrdiff_t(i));
                    else
                        ++i;
                }
            }
            if (!busy)
                Pause(FOpen.empty() ? FOptions.idleScan : std::min(FOptions.idleScan, SettleStep()),
                      [this] { return UpdatesQueued(); });
            ServeUpdateQueues(false);
        } catch (const std::exception& e) {
            Logger->Log(std::string("File thread: ") + e.what(), 0, LL_ERROR);
            Pause(FOptions.idleScan);
        }
    }
    // Files not yet read to their end keep their claims: the next start reads them on.
    for (const TOpenCSV& f : FOpen)
        Logger->Log("CSV file " + f.path + " left in the input folder: the stop came before it was read to its end; "
                        "the next start reads on",
                    0, LL_WARNING);
    FOpen.clear();
    // Updates already answered OK are written before the thread ends.
    try {
        ServeUpdateQueues(true);
    } catch (const std::exception& e) {
        Logger->Log(std::string("File thread: ") + e.what(), 0, LL_ERROR);
    }
    FFinished = true;
}

}  // namespace trv
