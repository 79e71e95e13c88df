#include "server/file_thread.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/input_claim.hpp"
#include "model/input_folder.hpp"

namespace trv {

namespace {

// The field as the content of a double-quoted attribute: markup characters and control
// characters become references, so that no field can end the attribute or add markup.
void AppendAttribute(std::string_view s, std::string& out) {
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char ref[8];
                    std::snprintf(ref, sizeof ref, "&#%d;", int(c));
                    out += ref;
                } else {
                    out += c;
                }
        }
    }
}

void AppendNamed(const char* name, std::string_view value, std::string& out) {
    out += name;
    out += "=\"";
    AppendAttribute(value, out);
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
            if (r.count < 7) continue;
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

bool ForEachCSVLoad(std::string_view text, const std::function<bool(const std::vector<TCSVRow>&)>& load) {
    std::vector<TCSVRow> rows;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t lf = text.find('\n', from);
        std::string_view line = text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        from = lf == std::string_view::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const TCSVRow row = SplitCSVRow(line);
        if (row.count < 3) continue;
        if (!rows.empty() && row.fields[0] != rows.front().fields[0]) {
            if (!load(rows)) return false;
            rows.clear();
        }
        rows.push_back(row);
    }
    return rows.empty() || load(rows);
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

void TFileThread::Append(TTextQueue& queue, std::string text) {
    LockQueue(queue);
    queue.items.push_back(std::move(text));
    queue.count.store(static_cast<int32_t>(queue.items.size()));
    UnlockQueue(queue);
}

bool TFileThread::Take(TTextQueue& queue, std::string& text) {
    LockQueue(queue);
    const bool any = !queue.items.empty();
    if (any) {
        text = std::move(queue.items.front());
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

bool TFileThread::getXML(std::string& xml) {
    if (!Take(Queue, xml)) return false;
    // Room in the queue: a load waiting for it goes in.
    { std::lock_guard l(FWakeLock); }
    FWake.notify_all();
    return true;
}

bool TFileThread::isMerging() { return FUpdatesPending.load() > 0; }

bool TFileThread::EnqueueXML(const std::string& xml) {
    // Only this thread appends, so the count read without the lock cannot overfill the queue.
    if (Queue.count.load() >= MaxQueueLength) return false;
    Append(Queue, xml);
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
    while (!IO->isFileReady(path)) {
        if (!PathExists(path)) return fail("the file is gone");
        Pause(FOptions.readyStep);
        if (Stopping()) return putBack();
    }
    std::string text;
    bool opened = false;
    if (const int code = ReadRegularFile(path, text, opened); !opened || code != 0)
        return fail("cannot read it (" + SystemErrorText(code) + ")");
    std::string xml;
    const bool all = ForEachCSVLoad(text, [&](const std::vector<TCSVRow>& rows) {
        xml.clear();
        AppendCSVJob(rows, xml);
        return OfferJob(xml);
    });
    if (!all) return putBack();
    const TTrevaloIniProperties& p = IO->GetProperties();
    const std::string original = p.OriginalDataFolder() + CompanionFileName(path, ".orig");
    // The copy is the text as read, written whole.
    std::string error;
    if (!ReplaceFileContents(original, text, error)) return fail("cannot write " + original + " (" + error + ")");
    std::error_code ec;
    if (!std::filesystem::remove(path, ec) && ec) return fail("cannot delete it (" + ec.message() + ")");
    if (claim && PathExists(claim->LockPath())) {
        Logger->Log("Freeing lock file: " + claim->LockPath());
        claim->Release();
    }
}

bool TFileThread::OfferJob(const std::string& xml) {
    while (!EnqueueXML(xml)) {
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
