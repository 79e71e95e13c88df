// The process-wide file access: finds the settings file and owns the one settings object that the
// whole process shares.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/file_ops.hpp"
#include "model/ini_properties.hpp"

namespace trv {

class TXMLReMapper;
class TInputClaim;

enum TStaticRead { srRead, srBusy, srFailed };

class IIO {
public:
    virtual ~IIO() = default;
    // The shared settings object itself (never a copy); it lives as long as this object.
    virtual TTrevaloIniProperties& GetProperties() = 0;
    // Reads the [XMLMapping] lines of the settings file (found as the settings file is) into the
    // re-mapper and builds its table.
    virtual void LoadXMLReMapping(const std::string& iniFileName, TXMLReMapper& reMapper) = 0;
    // Logs the effective settings; secrets never appear.
    virtual void dumpOptions() = 0;

    // The input folder (io_input_folder.cpp). A scanner claims the next job file, in name order, by
    // creating its lock file; on true the settings' currentFilename names it. Static-data files
    // are never claimed.
    virtual bool NewFlagFileAvailable() = 0;
    virtual bool NewXMLFileAvailable() = 0;
    virtual bool NewJsonFileAvailable() = 0;
    // Reads a claimed job file as it is (after waiting while it is still being written), then
    // moves it to its done copy in the original-data folder; its lock file stays (TakeInputClaim).
    virtual void GetXMLFromFile(const std::string& Filename, std::string& XMLString) = 0;
    virtual void GetJsonFromFile(const std::string& Filename, std::string& JsonString) = 0;
    // Whether the job file last read by GetXMLFromFile/GetJsonFromFile was given back unanswered:
    // its document ends before it is complete and it has not yet stayed unchanged for
    // Data.IncompleteInputSettleTime. Its lock file is gone and the scanners pass it over until it
    // changes or that time has passed.
    virtual bool LastReadDeferred() = 0;
    // When a job file the scanners passed over (still being written) may be looked at again: the
    // earliest such time, or the time point's maximum when none waits.
    virtual std::chrono::steady_clock::time_point NextLookDue() { return std::chrono::steady_clock::time_point::max(); }
    // False while the file is missing, empty, or changed in size or time since the previous look.
    virtual bool isFileReady(const std::string& filename) = 0;
    // The claim of the job file last read by GetXMLFromFile/GetJsonFromFile (null when it could
    // not be read): its lock file stays until the job is delivered (TInputClaim::Release) or put
    // back at a stop (TInputClaim::PutBack).
    virtual std::shared_ptr<TInputClaim> TakeInputClaim() = 0;
    // At start: the claims that a process which has ended left undelivered, each with the text to
    // run again (its done copy). Stale lock files with nothing to recover are removed.
    struct TRecoveredJob {
        std::shared_ptr<TInputClaim> claim;
        std::string text;
    };
    // atStart: the start's look (before the first scan); otherwise a scan's look for claims a
    // server sharing the folder left when it ended. At most max jobs are recovered at one call.
    virtual std::vector<TRecoveredJob> RecoverInputClaims(bool atStart = true,
                                                          std::size_t max = static_cast<std::size_t>(-1)) = 0;

    // The static-data files (io_static_files.cpp), under the one static-data lock.
    virtual bool StaticDataFileHasChanged(const std::string& name, TDateTime datetime) = 0;
    // False without waiting while the static-data lock is taken elsewhere.
    virtual bool getStaticDataAsString(const std::string& name, std::string& staticData) = 0;
    // The same, saying why nothing was read: srBusy (the lock is taken elsewhere; try again) is
    // passing, srFailed (missing or unreadable) is not.
    virtual TStaticRead readStaticData(const std::string& name, std::string& staticData) = 0;
    // Replaces the file whole (never half written), then copies it to name.bak2.
    virtual void putStaticData(const std::string& name, const std::string& newStatic) = 0;
    // The static-data lock, re-entrant, released by the thread that took it; i names the caller in
    // the log (1 reading, 2 writing, 3 reloading).
    virtual void Lock(int32_t i) = 0;
    virtual void Unlock(int32_t i) = 0;
};

class TIO final : public IIO {
public:
    // Finds the settings file (FindIniFile), logs when it is missing and loads the settings, then
    // hands them to the registered master-data services.
    explicit TIO(const std::string& iniFileName = {});
    ~TIO() override;

    TTrevaloIniProperties& GetProperties() override { return *FProperties; }
    void LoadXMLReMapping(const std::string& iniFileName, TXMLReMapper& reMapper) override;
    void dumpOptions() override;

    bool NewFlagFileAvailable() override;
    bool NewXMLFileAvailable() override;
    bool NewJsonFileAvailable() override;
    void GetXMLFromFile(const std::string& Filename, std::string& XMLString) override;
    void GetJsonFromFile(const std::string& Filename, std::string& JsonString) override;
    bool isFileReady(const std::string& filename) override;
    bool LastReadDeferred() override { return FLastReadDeferred.load(); }
    std::chrono::steady_clock::time_point NextLookDue() override;
    std::shared_ptr<TInputClaim> TakeInputClaim() override;
    std::vector<TRecoveredJob> RecoverInputClaims(bool atStart = true,
                                                  std::size_t max = static_cast<std::size_t>(-1)) override;

    bool StaticDataFileHasChanged(const std::string& name, TDateTime datetime) override;
    bool getStaticDataAsString(const std::string& name, std::string& staticData) override;
    TStaticRead readStaticData(const std::string& name, std::string& staticData) override;
    void putStaticData(const std::string& name, const std::string& newStatic) override;
    void Lock(int32_t i) override;
    void Unlock(int32_t i) override;

    // Test-only: the pause between two looks at a job file still being written (1 s).
    void SetWriteWaitForTests(std::chrono::milliseconds wait) { FWriteWait.store(wait); }
    // Test-only: called with the job file's path each time it has been read, before it is retired.
    void SetAfterReadForTests(std::function<void(const std::string&)> hook) { FAfterReadForTests = std::move(hook); }

private:
    // What one look at a file saw; a file is ready when a look finds it as the previous one did.
    struct TFileLook {
        bool found = false;
        int64_t size = 0;
        int64_t mtimeNs = 0;
        int error = 0;  // errno of the look, 0 when it succeeded
    };
    // firstLookOld: a file seen for the first time counts as ready when it was last written at
    // least one pause ago (a job file); otherwise only a second look can make it ready.
    TFileLook LookAtFile(const std::string& filename, bool& ready, bool firstLookOld = false);
    // How a job file stood at its last look, so that a scan looks at each file once a pause and
    // goes on: a file still being written holds no later file back.
    struct TJobLook {
        int64_t size = 0;
        int64_t mtimeNs = 0;
        std::chrono::steady_clock::time_point at{};
        int32_t looks = 0;  // looks that found it still being written
        int32_t reads = 0;  // reads that found it changed before it could be retired
    };
    // One look at a job file not looked at for a pause: true when it has stayed unchanged for one
    // pause, or after ten looks that found it still written (it is then taken as it stands).
    bool JobFileReady(const std::string& path, bool json);
    bool ScanForJobFile(std::string_view extension, std::atomic<TDateTime>& lastLockTime);
    // Entries named like job files that are no regular file (a link, a folder, a pipe): logged
    // once while they stay, never read.
    void ReportSkippedEntries(std::string_view extension, const std::vector<std::string>& names);
    bool ClaimJobFile(const std::string& entryName, TDateTime stamp, const std::string& jobPath, TDateTime lastScan,
                      TDateTime& newest, bool reportGone);
    void ReadJobFile(const std::string& filename, std::string& text, bool json);
    // A job file given back because its document ends early, still as it was then and younger
    // than Data.IncompleteInputSettleTime: the scanners pass it over.
    bool StillDeferred(const std::string& path);

    std::unique_ptr<TTrevaloIniProperties> FProperties;

    std::recursive_mutex Critical;  // the static-data lock
    // Last-scan times (UTC) of the scanners, only to keep repeated "already locked" lines out of
    // the log; the flag-file scanner uses csvlastlocktime, no scanner spiderlastlocktime.
    std::atomic<TDateTime> csvlastlocktime{0.0};
    std::atomic<TDateTime> jsonlastlocktime{0.0};
    std::atomic<TDateTime> spiderlastlocktime{0.0};
    std::atomic<TDateTime> xmllastlocktime{0.0};
    std::atomic<std::chrono::milliseconds> FWriteWait{std::chrono::seconds(1)};
    std::mutex FLooksLock;
    std::map<std::string, TFileLook> FLooks;  // files last seen not ready, by path; guarded by FLooksLock
    std::map<std::string, TFileIdentity> FDeferred;  // job files given back unanswered, as they stood; guarded by FLooksLock
    std::map<std::string, TJobLook> FJobLooks;  // job files looked at and not yet retired, by path; guarded by FLooksLock
    std::atomic<bool> FLastReadDeferred{false};
    std::mutex FClaimLock;
    std::shared_ptr<TInputClaim> FClaim;      // of the file last claimed; guarded by FClaimLock
    std::shared_ptr<TInputClaim> FReadClaim;  // of the file last read; guarded by FClaimLock
    std::set<std::string> FSkippedLogged;  // the scanners' thread only
    std::set<std::string> FBadLocksLogged;  // lock files not regular and names not fitted, said once; the scanners' thread only
    // Claims of job files that could not be opened: held while the process runs, so that no scan
    // takes them for claims a server left when it ended.
    std::vector<std::shared_ptr<TInputClaim>> FFailedClaims;  // the scanners' thread only
    std::function<void(const std::string&)> FAfterReadForTests;
};

// The process-wide file access, created by the first call with that settings file name (empty: the
// default name); the name given on later calls is ignored. The first creation also makes the log
// thread read its folder, level and event switch from these settings.
std::shared_ptr<IIO> GetIO(const std::string& iniFileName = {});

// Test-only: drops the process-wide object; the next GetIO creates a new one.
void ResetIOForTests();

// The running program's own path.
std::string ExecutablePath();

// The settings file to use: without a name, the program's path with ".ini" as its extension; a
// name that names no file is looked for (by its file-name part) beside the program; otherwise the
// name as given.
std::string FindIniFile(const std::string& iniFileName, const std::string& exePath = ExecutablePath());

// How the loaded settings reach the master-data services: the store subscribes to take
// FeatureCode (IStaticData.SetFeatureCode) and the query facade TempProductTimeout
// (IListHandler.setTempProductTimeout). Every TIO created calls every subscriber once its settings
// are loaded; a subscriber added while the process-wide object exists is called at once with its
// settings. Subscribers run on the creating thread and must not call GetIO.
using TSettingsHandOver = std::function<void(const TTrevaloIniProperties&)>;
void AddSettingsHandOver(TSettingsHandOver handOver);
// Test-only: removes every subscriber.
void ClearSettingsHandOversForTests();

}  // namespace trv
