// One optimization request as it travels through the server: queued by an intake, run by a
// worker, polled and interrupted by other threads, kept until its reply has gone out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/payload.hpp"

namespace trv {

enum TJobCaller : uint8_t { CALLER_MAIN_THREAD = 0, CALLER_TCP = 1, CALLER_SQLSERVER = 2 };

enum TJobIdFormat : uint8_t { JIF_LONG_NEW = 0, JIF_LONG = 1, JIF_SHORT = 2, JIF_LOCUS = 3 };

// Status bits; a job's status is a set of them in one byte.
enum TJobStatusBit : uint8_t {
    jsQueued = 1,
    jsInProgress = 2,
    jsCompleted = 4,
    jsNotFound = 8,
    jsInterrupted = 16,
    jsManual = 32,
};
using TJobStatus = uint8_t;

class TJob;
class TInputClaim;

// A job's status bits. Every thread reads them; only the job's own setters change them, so no
// change can skip waking the threads that wait for it.
class TJobStatusField {
  public:
    TJobStatus load() const noexcept { return FBits.load(); }

  private:
    friend class TJob;
    TJobStatusField() = default;
    std::atomic<TJobStatus> FBits{jsQueued};
};

// Written field by field by the engine's progress object while other threads read it.
struct TJobProgress {
    std::atomic<int32_t> containercnt{0};
    std::atomic<int32_t> containerix{0};
    std::atomic<int32_t> curiter{0};
    std::atomic<int32_t> maxiter{0};
    std::atomic<int32_t> realsec{0};
    std::atomic<int32_t> maxsec{0};
    std::atomic<int32_t> numloaded{0};
    std::atomic<double> bestvolumeperc{0.0};
    std::atomic<double> bestweightperc{0.0};
};

// What a job needs of the engine driver that runs it: a way to stop the run.
//
// Two contracts hold the link safe. InterruptOptimizer is called under the job's lock, so it only
// sets the run's stop flags and returns: it never waits, blocks or calls back into the job. And
// the driver clears the job's link to it (putParentOptimizer(nullptr)) when its run of the job
// ends, before the driver can go away; that call waits for an interrupt in flight.
class IJobInterruptTarget {
  public:
    virtual ~IJobInterruptTarget() = default;
    // Called under the job's lock: sets flags only.
    virtual void InterruptOptimizer() = 0;
};

class TJob {
  public:
    TJob(TJobCaller Caller, TJobIdFormat IdFormat);
    ~TJob();
    TJob(const TJob&) = delete;
    TJob& operator=(const TJob&) = delete;

    // "%0.8d-%0.8d-%s-%0.5d"
    static std::string CreateId(int32_t i, int32_t j, const std::string& ipaddress, int32_t port);

    void putId(const std::string& id, const std::string& ipaddress, uint16_t port);
    std::string getIdStr(TJobIdFormat jobIdFormat) const;
    // The long form; the key under which the job's barrier is registered.
    std::string getId() const;
    TJobIdFormat getIdFormat() const { return FIdFormat; }

    void putSiteId(const std::string& s);
    std::string getSiteId() const;
    void putSolutionId(const std::string& s);
    std::string getSolutionId() const;

    // The input file of a job of the input folder (a job file's path, a CSV file's name); empty
    // for other jobs. Its answer is named after it when the job has no solution id, and its CSV
    // export appends to a file named after it.
    void putInputFile(const std::string& s);
    std::string getInputFile() const;
    // The address of the TCP peer that sent the job (a v4 peer as a.b.c.d); empty for the jobs
    // of every other source. Only that peer (and the control hosts) may reach the job.
    void putOwner(const std::string& s);
    std::string getOwner() const;
    // The secret part of the id an asynchronous TCP job's sender was given (its handle: the long
    // id, "-" and this); empty for every other job. Only a peer that names the handle fetches the
    // result, so that clients behind one address never take each other's.
    void putTicket(const std::string& s);
    // Whether the job has a ticket and it is this text (compared in constant time).
    bool TicketIs(std::string_view s) const;
    bool hasTicket() const;
    // The ticket itself: only for the digest kept beside the job's pictures.
    std::string getTicket() const;
    // Who a result file written for the job belongs to: a job of the input folder its input file
    // ("file small_job.xml"; a CSV load "file rows.csv #2", the second load of that id in it), a
    // TCP job its owner's address ("peer 127.0.0.1"). A job's result never replaces the result of
    // another source.
    void putResultSource(const std::string& s);
    std::string getResultSource() const;
    // Why the job's input was refused unread (too large); empty for every job that was read.
    void putRefusal(const std::string& s);
    std::string getRefusal() const;

    void putPayloadIn(std::string x, TPayloadType payloadType);
    std::string getPayloadIn() const;
    // The document moved out of the job (its type and size stay): for a reader that is the last.
    std::string TakePayloadIn();
    TPayloadType getPayloadType() const { return FPayloadType.load(); }
    int32_t getSize() const { return FSize.load(); }
    void putPayloadOut(const std::string& x);
    std::string getPayloadOut() const;
    // Characters x 2, as the wire counts UTF-16 bytes.
    int32_t getPayloadOutLength() const;

    void putSaveToFile(bool b, bool andDelete);
    bool getSaveToFile() const { return FSaveToFile.load(); }
    bool getDeleteAfterSaving() const { return FDeleteAfterSaving.load(); }
    TJobCaller getCaller() const { return FCaller; }

    void putDebugInfo(int32_t iter, int32_t lc);
    int32_t getDebugIter() const { return FDebugIter.load(); }
    int32_t getDebugLC() const { return FDebugLC.load(); }

    void putNumThreads(int32_t n, int32_t maxnum);
    int32_t getNumThreads() const { return FNumThreads.load(); }

    void putUseCallback(bool b) { FUseCallback.store(b); }
    bool getUseCallback() const { return FUseCallback.load(); }
    void putSendToCustom(bool b) { FSendToCustom.store(b); }
    bool getSendToCustom() const { return FSendToCustom.load(); }

    // The input-folder claim of a job read from a job file: the lock file stays until the job is
    // delivered. Taking it hands it over once (null afterwards, and for every other job).
    void putInputClaim(std::shared_ptr<TInputClaim> claim);
    std::shared_ptr<TInputClaim> takeInputClaim();
    bool hasInputClaim() const;

    // Milliseconds since creation.
    int32_t getAge() const;
    // Milliseconds since the job was first marked completed or interrupted; -1 before.
    int64_t getFinishedAge() const;
    std::chrono::system_clock::time_point getCreated() const { return FAge; }
    int32_t getProcessId() const { return FProcessId; }

    std::string getStatus() const;
    static std::string StatusText(TJobStatus status);
    // Clears clearBits and sets setBits in one step, so no reader sees a half-made transition.
    // Both setters wake whoever waits for the status to change.
    void UpdateStatus(TJobStatus clearBits, TJobStatus setBits);
    void putStatus(TJobStatus status);
    // Waits until the status differs from seen, stop() holds or d has passed; the status then.
    template <class Stop>
    TJobStatus WaitForStatusChange(TJobStatus seen, std::chrono::steady_clock::duration d, Stop stop) {
        std::unique_lock lock(FStatusLock);
        FStatusChanged.wait_for(lock, d, [&] { return Status.load() != seen || stop(); });
        return Status.load();
    }
    // Makes the waiters look again: for a change of what their stop() reads.
    void WakeStatusWaiters();

    std::string getProgress() const;

    // CPU time of the whole server process (user + system), milliseconds.
    static int64_t getCPUTime();

    void ResetForNextStage();

    // The engine driver links itself while it runs this job and unlinks when the run ends; after
    // putParentOptimizer(nullptr) returns, no interrupt of this job can reach the driver any more.
    void putParentOptimizer(IJobInterruptTarget* optimizer);
    IJobInterruptTarget* getParentOptimizer() const;
    // Stops the run, but only while the job is in progress and its driver still runs it.
    void putInterrupt();

    std::atomic<bool> hasError{false};
    // The answer is a failure document (no job read, refused, invalid data), not a plan.
    std::atomic<bool> failed{false};
    // Units of the job were left unloaded: an answer whose form has no place for them says so.
    std::atomic<bool> hasUnloaded{false};
    std::atomic<bool> manual{false};
    TJobStatusField Status;  // changed through putStatus and UpdateStatus
    TJobProgress Progress;

  private:
    mutable std::mutex FTextLock;  // guards the strings below
    std::string FId;
    std::string FIP;
    uint16_t FPort = 0;
    std::string FPayloadIn;
    std::string FPayloadOut;
    std::string FSolutionId;
    std::string FSiteId;
    std::string FInputFile;
    std::string FOwner;
    std::string FTicket;
    std::string FResultSource;
    std::string FRefusal;
    std::shared_ptr<TInputClaim> FInputClaim;

    const std::chrono::system_clock::time_point FAge;
    const std::chrono::steady_clock::time_point FAgeTick;
    std::atomic<int64_t> FFinishedTick{0};  // steady clock, nanoseconds; 0 while not finished
    void NoteFinished(TJobStatus status);
    std::atomic<int32_t> FSize{0};
    std::atomic<TPayloadType> FPayloadType{JP_UNKNOWN};
    std::atomic<bool> FSaveToFile{false};
    std::atomic<bool> FDeleteAfterSaving{false};
    const TJobCaller FCaller;
    const int32_t FProcessId;
    std::atomic<int32_t> FDebugIter{-1};
    std::atomic<int32_t> FDebugLC{-1};
    std::atomic<bool> FSendToCustom{false};
    std::atomic<int32_t> FNumThreads{1};
    const TJobIdFormat FIdFormat;
    std::atomic<bool> FUseCallback{false};

    std::mutex FStatusLock;  // only for the waits on the status; Status itself is atomic
    std::condition_variable FStatusChanged;

    mutable std::mutex FOptimizerLock;  // held across the interrupt call so unlinking waits for it
    IJobInterruptTarget* FParentOptimizer = nullptr;
};

}  // namespace trv
