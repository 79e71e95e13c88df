#include "server/file_thread.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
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
            if (!number || v < 0 || (i < 3 && v == 0)) {
                why = std::string(names[i]) + " \"" + std::string(row.fields[3 + i]) + "\" is not a number " +
                      (i < 3 ? "above zero" : "of zero or more");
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
    std::size_t from = 0;
    std::string why;
    for (int64_t lineNo = firstLine; from < text.size(); ++lineNo) {
        const std::size_t lf = text.find('\n', from);
        std::string_view line = text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        from = lf == std::string_view::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (TrimView(line).empty()) continue;
        TCSVRow row = SplitCSVRow(line);
        row.line = lineNo;
        if (!CSVRowReadable(row, why)) {
            if (skipped) skipped(lineNo, why);
            continue;
        }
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

bool TFileThread::getXML(std::string& xml, std::string& inputFile, std::string& refusal) {
    TCSVJob job;
    if (!Take(Queue, job)) return false;
    xml = std::move(job.xml);
    inputFile = std::move(job.file);
    refusal = std::move(job.refusal);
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
        const std::string file = p.InputFolder() + entry.name;
        p.SetcurrentFilename(entry.name);
        const std::string lockFile = p.InputFolder() + CompanionFileName(entry.name, ".lock");
        const auto dateLine = [&] { return "File: " + entry.name + " date: " + StampText(entry.stamp); };
        const bool locked = PathExists(lockFile);
        const bool gone = !PathExists(file);
        int createError = 0;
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

bool TFileThread::WaitWhileWritten(const std::string& path) {
    // As for job files: ready once it has stayed unchanged for a pause, at the first look when it
    // was last written at least a pause ago; after ten looks it is read as it stands.
    const std::chrono::milliseconds step =
        FOptions.readyStep.count() > 0 ? FOptions.readyStep
                                       : std::chrono::milliseconds(IO->GetProperties().InputSettleTime());
    TFileIdentity previous;
    bool seen = false;
    for (int look = 0; look < 10; ++look) {
        TFileIdentity now;
        if (!FileIdentityOf(path, now)) return true;
        const auto age = std::chrono::system_clock::now().time_since_epoch() - std::chrono::nanoseconds(now.mtimeNs);
        const bool ready = now.size > 0 && (seen ? now == previous : age >= step);
        Logger->Log("Size of " + path + " is " + std::to_string(now.size));
        if (ready) return true;
        Logger->Log("Suspect " + path + " is still being written (GLE is 0)");
        previous = now;
        seen = true;
        Pause(step);
        if (Stopping()) return false;
    }
    return true;
}

bool TFileThread::QueueCSVLoads(const std::string& path, std::string_view text, int64_t firstLine,
                                bool& containersSaid) {
    const bool allContainers = StaticData && StaticData->IsFeatureCode("023");
    std::string xml;
    return ForEachCSVLoad(
        text,
        [&](std::vector<TCSVRow>& rows) {
            if (!allContainers && !containersSaid) {
                // A CSV job names no containers: without "023" nothing of it can be planned.
                Logger->Log("CSV file " + path + " row " + std::to_string(rows.front().line) + ": load " +
                                std::string(rows.front().fields[0]) +
                                " names no containers to load: CSV jobs are planned only with the feature code "
                                "\"023\" (on every stored container)",
                            0, LL_WARNING);
                containersSaid = true;
            }
            // A row changes only its own job: a stored product is never replaced by its sizes.
            if (rows.front().count == 7 && StaticData) {
                for (TCSVRow& r : rows) {
                    if (r.count < 7) continue;
                    const auto stored = StaticData->ProductList().Find(r.fields[1]);
                    if (!stored || stored->deletewithload) continue;
                    r.stored = true;
                    Logger->Log("CSV file " + path + " row " + std::to_string(r.line) + ": product " +
                                    std::string(r.fields[1]) +
                                    " is a stored product: its stored sizes are used, not the row's",
                                0, LL_WARNING);
                }
            }
            xml.clear();
            AppendCSVJob(rows, xml);
            return OfferJob({xml, path, {}});
        },
        [&](int64_t line, const std::string& why) {
            Logger->Log("CSV file " + path + " row " + std::to_string(line) + ": " + why + ": the row is not read", 0,
                        LL_WARNING);
        },
        firstLine);
}

void TFileThread::HandleCSVFile(const std::string& path) {
    std::shared_ptr<TInputClaim> claim = std::move(FClaim);
    // A failed file keeps its lock file while the process runs, so it is not taken again.
    const auto fail = [&](const std::string& why) {
        Logger->Log("CSV file " + path + " not handled: " + why, 0, LL_ERROR);
        if (claim) FFailedClaims.push_back(std::move(claim));
    };
    // Stopped before every load was queued: the file stays for the next start, read again whole.
    const auto putBack = [&] {
        Logger->Log("CSV file " + path + " left in the input folder: the stop came before all its loads were queued",
                    0, LL_WARNING);
        if (claim) claim->Release();
    };
    Logger->Log("New file detected: " + path);
    const TTrevaloIniProperties& p = IO->GetProperties();
    const int64_t maxBytes = p.MaxInputFileSize();
    const int64_t maxRows = p.MaxInputRows();
    const std::string original = p.OriginalDataFolder() + CompanionFileName(path, ".orig");
    std::string text;       // all that was read and queued so far
    int64_t lines = 0;      // its lines
    int64_t rows = 0;       // its rows (lines not blank)
    bool containersSaid = false;
    for (int round = 1;; ++round) {
        if (!WaitWhileWritten(path)) return putBack();
        if (!PathExists(path)) return fail("the file is gone");
        TFileIdentity read;
        std::string now;
        bool opened = false;
        std::string refusal;
        if (FileIdentityOf(path, read) && read.size > maxBytes) {
            refusal = "the file is larger than " + std::to_string(maxBytes) + " bytes (Data.MaxInputFileSize)";
        } else {
            const int code = ReadRegularFile(path, now, opened, maxBytes, read);
            if (!opened || code != 0) return fail("cannot read it (" + SystemErrorText(code) + ")");
            if (int64_t(now.size()) > maxBytes)
                refusal = "the file is larger than " + std::to_string(maxBytes) + " bytes (Data.MaxInputFileSize)";
        }
        // What is new: the whole file at first, later what was appended to the text already
        // queued; a file rewritten meanwhile is a new text, read whole.
        std::string_view fresh = now;
        if (round > 1 && refusal.empty()) {
            if (now.size() >= text.size() && std::string_view(now).substr(0, text.size()) == text) {
                fresh.remove_prefix(text.size());
                if (!fresh.empty())
                    Logger->Log("CSV file " + path + " grew after it was read: its new rows are read as well", 0,
                                LL_WARNING);
            } else {
                Logger->Log("CSV file " + path + " was rewritten after it was read: it is read again whole", 0,
                            LL_WARNING);
                lines = 0;
                rows = 0;
                text.clear();
            }
        }
        int64_t freshLines = 0, freshRows = 0;
        CountCSVLines(fresh, freshLines, freshRows);
        if (refusal.empty() && rows + freshRows > maxRows)
            refusal = "the file has more than " + std::to_string(maxRows) + " rows (Data.MaxInputRows)";
        if (!refusal.empty()) {
            // Answered as refused through the jobs' own path, never read into memory; the file
            // goes to its copy as it stands.
            Logger->Log("CSV file " + path + " refused: " + refusal, 0, LL_ERROR);
            std::string().swap(now);
            if (!OfferJob({{}, path, refusal})) return putBack();
            std::string error;
            if (::rename(path.c_str(), original.c_str()) != 0) {
                if (!ReplaceFileWithCopy(original, path, error)) return fail("cannot write " + original + " (" + error + ")");
                std::error_code ec;
                if (!std::filesystem::remove(path, ec) && ec) return fail("cannot delete it (" + ec.message() + ")");
            }
            break;
        }
        if (round == 1 && freshRows == 0)
            Logger->Log("CSV file " + path + " holds no rows: it is retired without a job", 0, LL_WARNING);
        // A last line without its end continues on the same line number in the next part.
        const int64_t firstLine = lines == 0 ? 1 : (text.empty() || text.back() == '\n' ? lines + 1 : lines);
        if (!QueueCSVLoads(path, fresh, firstLine, containersSaid)) return putBack();
        lines = firstLine - 1 + freshLines;
        rows += freshRows;
        text = std::move(now);
        // The copy is the text as read, written whole; a file written to meanwhile is not deleted
        // but read on.
        std::string error;
        if (!ReplaceFileContents(original, text, error)) return fail("cannot write " + original + " (" + error + ")");
        TFileIdentity after;
        if (FileIdentityOf(path, after) && after != read) continue;
        std::error_code ec;
        if (!std::filesystem::remove(path, ec) && ec) return fail("cannot delete it (" + ec.message() + ")");
        break;
    }
    if (claim && PathExists(claim->LockPath())) {
        Logger->Log("Freeing lock file: " + claim->LockPath());
        claim->Release();
    }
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
    if (kind == ukCustomer)
        Logger->Log("Update Customer static cache, repeat, queue length is " + std::to_string(queue.count.load()));
    int32_t served = 0;
    bool merged = false;
    std::string document, result, status;
    for (;;) {
        while (queue.count.load() > 0) {
            Logger->Log("Update " + name + " static cache, queue length is " + std::to_string(queue.count.load()));
            if (!Take(queue, document)) break;
            ++served;
            Logger->Log(name + " merge start");
            try {
                JsonNewParser.MergeJson(document, cache, result, status);
                Logger->Log(name + " merge complete: " + status);
                cache.swap(result);
                merged = true;
            } catch (const std::exception& e) {
                Logger->Log(name + " merge error " + e.what(), 0, LL_ERROR);
            }
        }
        // A burst of updates is merged before the file is written.
        if (final) break;
        Pause(FOptions.mergeSettle, [&queue] { return queue.count.load() > 0; });
        if (queue.count.load() == 0) break;
    }
    // Nothing merged: the file is left as it is (never replaced by an empty document).
    if (merged && !cache.empty()) {
        IO->putStaticData(file, cache);
    } else {
        Logger->Log(name + " updates not written to \"" + file + "\": none could be merged", 0, LL_WARNING);
    }
    FUpdatesPending -= served;
}

void TFileThread::Execute() {
    try {
        StaticData = GetStaticData();
        if (StaticData->IsFeatureCode("BrennFeed")) LoadFeeds();
    } catch (const std::exception& e) {
        Logger->Log(std::string("File thread: ") + e.what(), 0, LL_ERROR);
    }
    while (!Stopping()) {
        try {
            bool found = false;
            // CSV files become jobs only where the orchestrator takes them.
            if (StaticData && StaticData->IsFeatureCode("SIMPLECSV")) {
                std::string path;
                found = NewCSVFileAvailable(path);
                if (found) HandleCSVFile(path);
            }
            if (!found) Pause(FOptions.idleScan, [this] { return UpdatesQueued(); });
            ServeUpdateQueues(false);
        } catch (const std::exception& e) {
            Logger->Log(std::string("File thread: ") + e.what(), 0, LL_ERROR);
            Pause(FOptions.idleScan);
        }
    }
    // Updates already answered OK are written before the thread ends.
    try {
        ServeUpdateQueues(true);
    } catch (const std::exception& e) {
        Logger->Log(std::string("File thread: ") + e.what(), 0, LL_ERROR);
    }
    FFinished = true;
}

}  // namespace trv
