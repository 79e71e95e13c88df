// The file intake thread. It turns CSV files dropped into the input folder into job documents (the
// rows of one load become one XML job, which waits in a small queue until the orchestrator takes it
// with getXML), and it applies the master-data updates of the UPDATE command: each waits in the
// queue of its kind, is merged into the cached full document of that kind, and once a burst of
// updates is merged the document is written back to its static-data file.
//
// A CSV file stays claimed until each of its loads is answered: its lock file is the journal of
// its loads (queued, answered), from which the next start queues again what a stop or a crash left
// unanswered. Files still being written are looked at in turn, none holding the others back.
//
// The orchestrator creates it, starts it after the other services, asks isMerging before a reload
// and terminates and waits for it at shutdown. putUpdate runs on connection threads, getXML and
// isMerging on the orchestrator's thread, everything else on this thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/date_time.hpp"
#include "formats/json_new_parser.hpp"
#include "model/file_lock.hpp"
#include "model/file_ops.hpp"
#include "model/io.hpp"
#include "model/static_data.hpp"
#include "server/server_parts.hpp"

namespace trv {

class TInputClaim;

// The thread's pauses; the defaults are the server's own, tests shorten them. Every pause ends at
// once when the thread is told to stop, and a pause that waits for an update or for room in the job
// queue ends as soon as that comes.
struct TFileThreadOptions {
    std::chrono::milliseconds feedDelay{10000};   // before the cached documents are loaded ("BrennFeed")
    std::chrono::milliseconds feedRetry{1000};    // between tries at reading a locked or missing document
    std::chrono::milliseconds idleScan{1000};     // after a look at the input folder found nothing
    // Between looks at a CSV file still being written, and how long it must stay unchanged to be
    // read (0: Data.InputSettleTime, as for job files).
    std::chrono::milliseconds readyStep{0};
    std::chrono::milliseconds queueFullStep{100}; // between offers of a job to a full job queue
    std::chrono::milliseconds mergeSettle{1000};  // an update queue empty this long: its file is written
};

// One CSV row: loadid, productid, quantity, length, width, height, weight (at most seven fields).
struct TCSVRow {
    std::string_view fields[7];
    int32_t count = 0;    // fields present, 0..7
    int64_t line = 0;     // 1-based line of the file
    bool stored = false;  // its product is a stored one: the row's sizes are not sent along
};

// Splits one line (without its line end) at commas; fields after the seventh are ignored.
TCSVRow SplitCSVRow(std::string_view line);

// Whether the row can be read as it stands: three fields at least, a quantity that is a whole
// number of zero or more (digits, "5.0" too; not "abc", "-3" or "2.7") and, with seven fields,
// sizes that are numbers above zero and a weight of zero or more. False with the reason. A row
// that is not stays in its load as it is: the job reader refuses its line (or its product), and
// the answer lists the line unloaded with the reason, as for a line of an XML job.
bool CSVRowReadable(const TCSVRow& row, std::string& why);

// Appends the job document of one load's rows (all of the same loadid, at least one) to out; every
// field is written as an escaped attribute value.
void AppendCSVJob(const std::vector<TCSVRow>& rows, std::string& out);

// A row that is not read: its line and why.
using TCSVRowSkipped = std::function<void(int64_t line, const std::string& why)>;

// Calls load for the rows of each load of the text, in file order: consecutive rows with the same
// loadid form one load, a loadid that comes back after other loads starts a new one. Lines end with
// LF, a CR before it is dropped, and are counted from firstLine; blank lines are passed over. Rows
// that are not readable (CSVRowReadable) stay in their loads and are also told to skipped. Stops
// early (false) when load returns false.
bool ForEachCSVLoad(std::string_view text, const std::function<bool(std::vector<TCSVRow>&)>& load,
                    const TCSVRowSkipped& skipped = {}, int64_t firstLine = 1);
// The lines of the text (a last line without LF counts) and, of them, the lines that are not blank.
void CountCSVLines(std::string_view text, int64_t& lines, int64_t& rows);

// The rows of one load as one text: its rows' fields joined by "," and its rows by LF. Two loads
// with the same text are the same load.
std::string CSVLoadText(const std::vector<TCSVRow>& rows);

// The journal of a claimed CSV file, kept in its lock file: each load is noted before it is
// queued, with its rows, and again once its job is delivered; a start finds there what a stop or a
// crash left unanswered.
struct TCSVJournalEntry {
    int64_t seq = 0;          // 1, 2, ... in the order the loads were noted
    int32_t occurrence = 0;   // the how-manieth load of its load id in the file
    int64_t firstLine = 0;    // of its first row in the file
    std::string rows;         // CSVLoadText; empty for a refusal
    std::string refusal;      // why the file was refused unread; empty for a load
    bool done = false;        // its job was delivered
};
std::string CSVLoadRecord(const TCSVJournalEntry& e);
std::string CSVDoneRecord(int64_t seq);
// The entries of a journal in the order noted; reading stops at a record cut short (by a crash or
// a full disk) or damaged. whole: the bytes of the records read, the journal's size when it reads
// to its end.
std::vector<TCSVJournalEntry> ReadCSVJournal(std::string_view text, std::size_t* whole = nullptr);

class TFileThread final : public IFileThread {
public:
    // Suspended; the services default to the process's own.
    explicit TFileThread(TFileThreadOptions options = {}, std::shared_ptr<IIO> io = nullptr,
                         std::shared_ptr<IFileLock> fileLock = nullptr);
    ~TFileThread() override;  // stops the thread and waits for it
    TFileThread(const TFileThread&) = delete;
    TFileThread& operator=(const TFileThread&) = delete;

    void Start() override;
    void Terminate() override;
    void WaitFor() override;
    // Set once the thread's loop has returned.
    bool Finished() const { return FFinished.load(); }

    // Queues an update document by what it mentions (case counts): "container", else "customer",
    // else "product", else "depotid"; any other document is dropped.
    void putUpdate(const std::string& Json) override;
    std::string UpdateTargetProblem(const std::string& Json) const override;
    // The oldest job document made from CSV rows; false when none waits.
    bool getXML(TCSVJob& job) override;
    bool getXML(std::string& xml, std::string& inputFile, std::string& refusal) {
        TCSVJob job;
        if (!getXML(job)) return false;
        xml = std::move(job.xml);
        inputFile = std::move(job.file);
        refusal = std::move(job.refusal);
        return true;
    }
    bool getXML(std::string& xml) {
        std::string file, refusal;
        return getXML(xml, file, refusal);
    }
    // True from the moment an update is queued until the burst it belongs to has been written
    // (or found unmergeable).
    bool isMerging() override;
    uint64_t MergedBursts() override { return FMergedBursts.load(); }

    // Claims the next CSV file of the input folder (name order) with its lock file; on true path
    // is its path.
    bool NewCSVFileAvailable(std::string& path);
    // Appends a job document; false when the job queue already holds MaxQueueLength documents.
    bool EnqueueXML(const TCSVJob& job);

    static constexpr int32_t MaxQueueLength = 16;
    // CSV files claimed and not yet read to their end at once.
    static constexpr std::size_t MaxOpenFiles = 16;
    // Job documents waiting to be taken.
    int32_t QueueLength() const { return Queue.count.load(); }

private:
    // A first-in first-out queue under its own lock; the count can be read without it.
    template <class T>
    struct TQueue {
        std::mutex lock;
        std::deque<T> items;
        std::atomic<int32_t> count{0};
    };
    using TTextQueue = TQueue<std::string>;
    // The update kinds, in the order the thread serves them.
    enum TUpdateKind : uint8_t { ukContainer, ukCustomer, ukProduct, ukDepot, ukKinds };

    template <class T>
    void LockQueue(TQueue<T>& queue) {
        queue.lock.lock();
    }
    template <class T>
    void UnlockQueue(TQueue<T>& queue) {
        queue.lock.unlock();
    }
    template <class T>
    void Append(TQueue<T>& queue, T item);
    template <class T>
    bool Take(TQueue<T>& queue, T& item);
    TTextQueue& UpdateQueue(TUpdateKind kind);

    // A claimed CSV file until it is read to its end and retired: how it stood at the looks and
    // the read, and which loads of it are queued.
    struct TOpenCSV {
        std::string path;
        std::shared_ptr<TInputClaim> claim;
        std::string text;              // as last read; empty before the first read
        bool read = false;             // read at least once
        TFileIdentity look;            // at the last look
        bool looked = false;           // a look since the last read
        int32_t looks = 0;             // looks that found it still being written
        std::chrono::steady_clock::time_point lookedAt{};
        std::map<std::string, int32_t> queued;  // CSVLoadText -> how many such loads are queued
        int64_t nextSeq = 1;
        int64_t linesReported = 0;     // rows that cannot be read are reported up to this line
        bool containersSaid = false;
    };

    void Execute();
    bool LoadFeeds();
    // The claims of CSV files that a process which has ended left (at the start this server's
    // own, on every scan a server's sharing the folder): their loads not delivered are queued
    // again, and a file still in the input folder is read on.
    void RecoverCSVClaims(bool atStart);
    void RecoverCSVClaim(const std::string& path, std::shared_ptr<TInputClaim> claim, const std::string& keptAs,
                         const std::string& when);
    // Queues the loads of text not queued yet (f.queued); while the file is still written
    // (still false) its last load waits. False on a stop.
    bool QueueNewLoads(TOpenCSV& f, std::string_view text, bool still, int64_t lines);
    // One look at a claimed CSV file and, when it is ready, one read: its new loads queued, and
    // the file retired once it stood still from the read on. True when it did something;
    // finished once the file is done with.
    bool VisitCSVFile(TOpenCSV& f, bool& finished);
    // Reads the file and queues the loads of it not queued yet; false on a stop or a failure
    // (finished then tells the file is done with).
    bool ReadCSVFile(TOpenCSV& f, bool& finished);
    // Notes the fresh loads (index into loads, occurrence) in the journal and offers their jobs;
    // false on a stop.
    bool QueueCSVLoads(TOpenCSV& f, std::vector<std::vector<TCSVRow>>& loads,
                       const std::vector<std::pair<std::size_t, int32_t>>& fresh);
    bool QueueCSVRefusal(TOpenCSV& f, const std::string& refusal);
    std::string CSVDocument(TOpenCSV& f, std::vector<TCSVRow>& rows);
    // The file is given up: logged, its claim kept while the process runs.
    void FailCSVFile(TOpenCSV& f, const std::string& why);
    std::chrono::milliseconds SettleStep() const;
    // Offers the job until the queue takes it, merging updates while it waits; false on a stop.
    bool OfferJob(const TCSVJob& job);
    // Serves every update queue that holds documents; final: at the stop, without the settling pause.
    void ServeUpdateQueues(bool final);
    void ServeUpdateQueue(TUpdateKind kind, bool final);
    // At the stop, with the document still locked: the queued updates are dropped, said as failed.
    void FailLockedBurst(TTextQueue& queue, const std::string& name, const std::string& file);
    // Sleeps for at most d; a stop, or done() holding, ends it sooner.
    void Pause(std::chrono::milliseconds d, const std::function<bool()>& done = {});
    bool UpdatesQueued() const;
    bool Stopping() const { return FTerminated.load(); }

    const TFileThreadOptions FOptions;
    std::shared_ptr<IFileLock> FileLock;
    std::shared_ptr<IIO> IO;
    std::shared_ptr<IBufferedLogger> Logger;
    std::shared_ptr<IStaticData> StaticData;  // taken when the thread starts running
    TJsonNewParser JsonNewParser;

    TDateTime csvlastlocktime = 0.0;  // UTC; the newest time stamp the CSV scan has reported
    TQueue<TCSVJob> Queue;            // job documents made from CSV rows, at most MaxQueueLength
    TTextQueue ContainerQueue, CustomerQueue, DepotQueue, ProductQueue;
    // Updates queued or being merged and not yet written.
    std::atomic<int32_t> FUpdatesPending{0};
    std::atomic<uint64_t> FMergedBursts{0};

    // The cached full documents (this thread's alone): containers, customers, products (and depots).
    std::string FContainerCache, FCustomerCache, FProductCache;
    std::shared_ptr<TInputClaim> FClaim;  // of the CSV file NewCSVFileAvailable took last
    std::vector<TOpenCSV> FOpen;          // claimed CSV files not yet retired (this thread's alone)
    // Claims of CSV files whose handling failed: their lock files stay while the process runs.
    std::vector<std::shared_ptr<TInputClaim>> FFailedClaims;
    std::set<std::string> FSaidOnce;  // lock entries and names already reported (this thread's alone)

    std::mutex FWakeLock;
    std::condition_variable FWake;  // an update queued, a job taken, or the stop
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::thread FThread;
};

}  // namespace trv
