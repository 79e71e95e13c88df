/*
 * Holds the state of one optimisation job while several threads fill, run, watch and interrupt it.
 * Text fields and the input claim share FTextLock, the optimizer pointer has FOptimizerLock, and
 * status, sizes and progress are atomics that are read without those locks. A status change first
 * stores the bits, then records the finish time, then wakes the waiters. An interrupt goes through
 * the registered optimizer and depends on the status bits. The job's thread barrier is found by
 * its id, and is released between stages and again on destruction.
 */
#include "model/job.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/payload.hpp"
#include "foundation/thread_sync.hpp"
#include "model/input_claim.hpp"

namespace trv {

namespace {

// Size as UTF-16 text, two bytes per unit: 3 units give 6. The product is formed in 64 bits and
// capped, so 1073741824 units give INT32_MAX and not a negative size.
int32_t ByteSizeOf(const std::string& s) {
    const int64_t bytes = Utf16Units(s) * 2;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace

// Two clocks are read: the system clock for the time of day, the steady clock for getAge, which
// must not jump when the system time is set.
TJob::TJob(TJobCaller Caller, TJobIdFormat IdFormat)
    : FAge(std::chrono::system_clock::now()),
      FAgeTick(std::chrono::steady_clock::now()),
      FCaller(Caller),
      FProcessId(static_cast<int32_t>(::getpid())),
      FIdFormat(IdFormat) {}

// Building the id can throw as well as the release, so both stand inside the try; an exception
// leaving a destructor would end the process.
TJob::~TJob() {
    try {
        ReleaseThreadSync(getId());
    } catch (...) {
        // a barrier that cannot be ended must not take the freeing thread down with it
    }
}

// With 1, 2 and port 80 the result is 00000001-00000002-, the address, then -00080.
std::string TJob::CreateId(int32_t i, int32_t j, const std::string& ipaddress, int32_t port) {
    return FormatZeroPad(i, 8) + "-" + FormatZeroPad(j, 8) + "-" + ipaddress + "-" + FormatZeroPad(port, 5);
}

// The three parts change under one lock, so getIdStr cannot join a new id to an old address or
// port.
void TJob::putId(const std::string& id, const std::string& ipaddress, uint16_t port) {
    std::lock_guard lock(FTextLock);
    FId = id;
    FIP = ipaddress;
    FPort = port;
}

std::string TJob::getIdStr(TJobIdFormat jobIdFormat) const {
    std::lock_guard lock(FTextLock);
    switch (jobIdFormat) {
        case JIF_SHORT:
            return FId;
        case JIF_LONG:
            return FId + "|" + FIP + ":" + FormatZeroPad(FPort, 5);
        case JIF_LONG_NEW:
        case JIF_LOCUS:
        default:
            return FId + "-" + FIP + "-" + FormatZeroPad(FPort, 5);
    }
}

// The format is fixed and FIdFormat is not consulted, because this text is also the key given to
// ReleaseThreadSync.
std::string TJob::getId() const { return getIdStr(JIF_LONG_NEW); }

void TJob::putSiteId(const std::string& s) {
    std::lock_guard lock(FTextLock);
    FSiteId = s;
}
std::string TJob::getSiteId() const {
    std::lock_guard lock(FTextLock);
    return FSiteId;
}
void TJob::putInputFile(const std::string& s) {
    std::lock_guard lock(FTextLock);
    FInputFile = s;
}
std::string TJob::getInputFile() const {
    std::lock_guard lock(FTextLock);
    return FInputFile;
}
void TJob::putOwner(const std::string& s) {
    std::lock_guard lock(FTextLock);
    FOwner = s;
}
std::string TJob::getOwner() const {
    std::lock_guard lock(FTextLock);
    return FOwner;
}
void TJob::putTicket(const std::string& s) {
    std::lock_guard lock(FTextLock);
    FTicket = s;
}
bool TJob::TicketIs(std::string_view s) const {
    std::lock_guard lock(FTextLock);
    // A job without a ticket matches nothing, not even an empty guess.
    if (FTicket.empty() || s.size() != FTicket.size()) return false;
    // No early end: how long the answer takes tells nothing of how much of a guess was right.
    unsigned char differ = 0;
    // Differing bits are gathered by OR, so one wrong character keeps the result nonzero whatever
    // follows: 'a' against 'b' leaves 3.
    for (std::size_t i = 0; i < s.size(); ++i) differ |= static_cast<unsigned char>(s[i] ^ FTicket[i]);
    return differ == 0;
}
std::string TJob::getTicket() const {
    std::lock_guard lock(FTextLock);
    return FTicket;
}
bool TJob::hasTicket() const {
    std::lock_guard lock(FTextLock);
    return !FTicket.empty();
}
void TJob::putRefusal(const std::string& s) {
    std::lock_guard lock(FTextLock);
    FRefusal = s;
}
std::string TJob::getRefusal() const {
    std::lock_guard lock(FTextLock);
    return FRefusal;
}
void TJob::putSolutionId(const std::string& s) {
    std::lock_guard lock(FTextLock);
    FSolutionId = s;
}
std::string TJob::getSolutionId() const {
    std::lock_guard lock(FTextLock);
    return FSolutionId;
}

void TJob::putPayloadIn(std::string x, TPayloadType payloadType) {
    // Measured before the move below empties x, and outside the lock because a long text takes
    // time to count.
    const int32_t size = ByteSizeOf(x);
    std::lock_guard lock(FTextLock);
    FPayloadIn = std::move(x);
    FSize.store(size);
    FPayloadType.store(payloadType);
}
std::string TJob::getPayloadIn() const {
    std::lock_guard lock(FTextLock);
    return FPayloadIn;
}
// Swapping with an empty string hands the text over without a copy and frees the job of it. A
// second call returns empty, while FSize keeps the size noted by putPayloadIn.
std::string TJob::TakePayloadIn() {
    std::string taken;
    std::lock_guard lock(FTextLock);
    taken.swap(FPayloadIn);
    return taken;
}
void TJob::putPayloadOut(const std::string& x) {
    std::lock_guard lock(FTextLock);
    FPayloadOut = x;
}
std::string TJob::getPayloadOut() const {
    std::lock_guard lock(FTextLock);
    return FPayloadOut;
}
int32_t TJob::getPayloadOutLength() const {
    std::lock_guard lock(FTextLock);
    return ByteSizeOf(FPayloadOut);
}

void TJob::putSaveToFile(bool b, bool andDelete) {
    FSaveToFile.store(b);
    FDeleteAfterSaving.store(andDelete);
}

void TJob::putDebugInfo(int32_t iter, int32_t lc) {
    FDebugIter.store(iter);
    FDebugLC.store(lc);
}

// Counts the set bits of n, stopping at maxnum; each step clears the lowest one. For n = 13
// (binary 1101) the count is 3, or 2 when maxnum is 2. Zero or a negative n gives 0.
void TJob::putNumThreads(int32_t n, int32_t maxnum) {
    int32_t count = 0;
    if (n > 0) {
        for (uint32_t bits = static_cast<uint32_t>(n); bits != 0 && count < maxnum; bits &= bits - 1) ++count;
    }
    FNumThreads.store(count);
}

int32_t TJob::getAge() const {
    const auto elapsed = std::chrono::steady_clock::now() - FAgeTick;
    return RoundHalfEven32(std::chrono::duration<double, std::milli>(elapsed).count());
}

// Milliseconds since the job first finished, or -1 while no finish has been noted.
int64_t TJob::getFinishedAge() const {
    const int64_t at = FFinishedTick.load();
    if (at == 0) return -1;
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration(now - at)).count();
}

void TJob::NoteFinished(TJobStatus status) {
    if ((status & (jsCompleted | jsInterrupted)) == 0) return;
    int64_t none = 0;
    // The exchange succeeds only from 0, so the first finish time stays when a completed job is
    // later marked interrupted. The minimum of 1 keeps a real tick apart from 0, which means not
    // finished.
    FFinishedTick.compare_exchange_strong(none, std::max<int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count()));
}

// Several bits can be set at once, so the order decides: completed together with interrupted reads
// "Interrupted".
std::string TJob::StatusText(TJobStatus status) {
    if (status & jsInterrupted) return "Interrupted";
    if (status & jsNotFound) return "Not found";
    if (status & jsCompleted) return "Completed";
    if (status & jsInProgress) return "In Progress";
    if (status & jsQueued) return "Queued";
    return "Unknown";
}

std::string TJob::getStatus() const { return StatusText(Status.load()); }

void TJob::UpdateStatus(TJobStatus clearBits, TJobStatus setBits) {
    TJobStatus cur = Status.FBits.load();
    // A failed exchange reloads cur, so bits changed meanwhile by another thread are kept.
    // Clearing comes before setting, so a bit named in both masks ends up set.
    while (!Status.FBits.compare_exchange_weak(cur, static_cast<TJobStatus>((cur & ~clearBits) | setBits))) {
    }
    NoteFinished(setBits);
    WakeStatusWaiters();
}

// Replaces the whole set of bits, where UpdateStatus keeps those it is not given. A finish time
// already noted stays.
void TJob::putStatus(TJobStatus status) {
    Status.FBits.store(status);
    NoteFinished(status);
    WakeStatusWaiters();
}

void TJob::WakeStatusWaiters() {
    // Taken so that a waiter between its look and its sleep cannot miss the call.
    { std::lock_guard lock(FStatusLock); }
    // Called after the lock is released, so a woken waiter does not at once block on it.
    FStatusChanged.notify_all();
}

// Builds XML attributes, each with a leading space, such as curiter="5". The counters are loaded
// one by one, so the text may mix values from slightly different moments.
std::string TJob::getProgress() const {
    auto attr = [](const char* name, const std::string& value) {
        return std::string(" ") + name + "=\"" + value + "\"";
    };
    std::string s;
    s.reserve(200);
    s += attr("containercnt", std::to_string(Progress.containercnt.load(std::memory_order_relaxed)));
    s += attr("containerix", std::to_string(Progress.containerix.load(std::memory_order_relaxed)));
    s += attr("curiter", std::to_string(Progress.curiter.load(std::memory_order_relaxed)));
    s += attr("maxiter", std::to_string(Progress.maxiter.load(std::memory_order_relaxed)));
    s += attr("realsec", std::to_string(Progress.realsec.load(std::memory_order_relaxed)));
    s += attr("maxsec", std::to_string(Progress.maxsec.load(std::memory_order_relaxed)));
    s += attr("numloaded", std::to_string(Progress.numloaded.load(std::memory_order_relaxed)));
    s += attr("bestvolumeperc", FormatGeneral(Progress.bestvolumeperc.load(std::memory_order_relaxed)));
    s += attr("bestweightperc", FormatGeneral(Progress.bestweightperc.load(std::memory_order_relaxed)));
    return s;
}

// Counts the whole process, not this job alone. User and system time are added in microseconds
// before dividing: 1.5 s and 0.25 s give 1750. A failed query gives 0.
int64_t TJob::getCPUTime() {
    rusage ru{};
    if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    const auto us = [](const timeval& tv) { return int64_t(tv.tv_sec) * 1000000 + int64_t(tv.tv_usec); };
    return (us(ru.ru_utime) + us(ru.ru_stime)) / 1000;
}

void TJob::ResetForNextStage() { ReleaseThreadSync(getId()); }

void TJob::putParentOptimizer(IJobInterruptTarget* optimizer) {
    std::lock_guard lock(FOptimizerLock);
    FParentOptimizer = optimizer;
}

IJobInterruptTarget* TJob::getParentOptimizer() const {
    std::lock_guard lock(FOptimizerLock);
    return FParentOptimizer;
}

void TJob::putInterrupt() {
    // A finished job's driver may already run the worker's next job: only a live run is stopped.
    std::lock_guard lock(FOptimizerLock);
    const TJobStatus s = Status.load();
    if (FParentOptimizer == nullptr || !(s & jsInProgress) || (s & (jsCompleted | jsInterrupted))) return;
    try {
        // Called with FOptimizerLock held, so another thread in putParentOptimizer cannot withdraw
        // the pointer until the call is over.
        FParentOptimizer->InterruptOptimizer();
    } catch (...) {
        // a run that ends while it is being stopped may raise; the interrupt has no more to do
    }
}

void TJob::putResultSource(const std::string& s) {
    std::lock_guard lock(FTextLock);
    FResultSource = s;
}

std::string TJob::getResultSource() const {
    std::lock_guard lock(FTextLock);
    // A TCP job's results belong to the address that owns it; no second copy of the address.
    if (FResultSource.empty() && !FOwner.empty()) return "peer " + FOwner;
    return FResultSource;
}

// Replacing a claim drops the old reference while FTextLock is held.
void TJob::putInputClaim(std::shared_ptr<TInputClaim> claim) {
    std::lock_guard lock(FTextLock);
    FInputClaim = std::move(claim);
}

// The exchange empties the field under the lock, so of two racing callers only one gets the claim
// and the other gets null.
std::shared_ptr<TInputClaim> TJob::takeInputClaim() {
    std::lock_guard lock(FTextLock);
    return std::exchange(FInputClaim, nullptr);
}

bool TJob::hasInputClaim() const {
    std::lock_guard lock(FTextLock);
    return FInputClaim != nullptr;
}

}  // namespace trv
