// The input folder: scanning for job files, claiming them with lock files shared with other server
// processes, reading a claimed file and retiring it to the original-data folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/date_time.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"
#include "model/file_lock.hpp"
#include "model/file_ops.hpp"
#include "model/input_claim.hpp"
#include "model/input_folder.hpp"
#include "model/io.hpp"
#include "model/static_data.hpp"

namespace trv {

std::vector<TFolderEntry> ListFolder(const std::string& folder, std::string_view extension,
                                     std::vector<std::string>* skipped) {
    std::vector<TFolderEntry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!EndsText(extension, name)) continue;
        // One look gives both the kind and the time stamp.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) {
            if (skipped) skipped->push_back(std::move(name));
            continue;
        }
        const double seconds = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        entries.push_back({std::move(name), UnixSecondsToDateTime(seconds)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.name < b.name; });
    return entries;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsStaticDataFile(const TTrevaloIniProperties& p, std::string_view name) {
    for (const std::string* file :
         {&p.StaticDataFile(), &p.StaticContainerFile(), &p.StaticCustomerFile(), &p.StaticProductFile()}) {
        const std::string_view part = FileNamePartOf(*file);
        if (!part.empty() && SameText(part, name)) return true;
    }
    return false;
}

std::string StampText(TDateTime utc) {
    const TDateTimeParts t = DecodeDateTime(UtcToLocalDateTime(utc));
    char s[40];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return s;
}

namespace {

namespace fs = std::filesystem;

constexpr int kLooksBeforeReading = 10;
// Reads of one job file that keeps changing after it was read, before it is taken as it stands.
constexpr int kReadRounds = 10;

// The entry itself, a symbolic link not followed.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithoutExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// The first line of a flag file, without its line end; the flag is deleted once read. False when
// it could not be opened (another server took it first).
bool TakeFlagFile(const std::string& path, std::string& line) {
    bool opened = false;
    (void)ReadRegularFile(path, line, opened);
    if (!opened) return false;
    line.erase(std::min(line.find('\n'), line.size()));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::error_code ec;
    fs::remove(path, ec);
    return true;
}

void LogReadFailure(const std::string& filename, const std::exception& e) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    log->Log("Error opening or reading file: " + filename, 0, LL_ERROR);
    log->Log(e.what(), 0, LL_ERROR);
}

void UpdateLastLockTime(std::atomic<TDateTime>& last, TDateTime newest) {
    TDateTime seen = last.load();
    while (newest > seen && !last.compare_exchange_weak(seen, newest)) {
    }
}

}  // namespace

// Check and claim of one job file, under the inter-process lock. The stamp and the name of the
// scanned entry go into the log; a file seen locked or gone before the last scan is not reported
// again.
bool TIO::ClaimJobFile(const std::string& entryName, TDateTime stamp, const std::string& jobPath, TDateTime lastScan,
                       TDateTime& newest, bool reportGone) {
    TTrevaloIniProperties& p = *FProperties;
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    p.SetcurrentFilename(jobPath);
    const std::string stem = WithoutExtension(FileNamePartOf(jobPath));
    p.SetcurrentSolutionName(p.OutputFolder() + stem);
    const std::string lockName = p.InputFolder() + CompanionFileName(jobPath, ".lock");
    const auto dateLine = [&] { return "File: " + entryName + " date: " + StampText(stamp); };

    const bool locked = PathExists(lockName);
    const bool gone = !PathExists(jobPath);
    int createError = 0;
    if (!locked && !gone) {
        // Exclusive creation: even a claimer outside the shared lock cannot take the file twice.
        std::shared_ptr<TInputClaim> claim = CreateInputClaim(jobPath, lockName, createError);
        if (claim) {
            {
                std::lock_guard lock(FClaimLock);
                FClaim = std::move(claim);
            }
            log->Log(dateLine(), 9, LL_INFO);
            p.SetcurrentImageName(p.graphicsSettings().folder + stem);
            log->Log("Locking: " + lockName, 9, LL_INFO);
            return true;
        }
    }
    newest = std::max(newest, stamp);
    if (stamp > lastScan) {
        log->Log(dateLine(), 9, LL_INFO);
        if (locked || createError == EEXIST) log->Log("File already locked: " + jobPath, 9, LL_INFO);
        if (gone && reportGone) log->Log("File already processed: " + jobPath, 9, LL_INFO);
        if (createError != 0 && createError != EEXIST)
            log->Log("ERROR: Cannot create lock file " + lockName + ": " + SystemErrorText(createError), 0, LL_ERROR);
    }
    return false;
}

void TIO::ReportSkippedEntries(std::string_view extension, const std::vector<std::string>& names) {
    // Only entries still there are remembered (each scanner answers for its own extension), so the
    // set stays small.
    const std::set<std::string> now(names.begin(), names.end());
    std::erase_if(FSkippedLogged,
                  [&](const std::string& name) { return EndsText(extension, name) && now.count(name) == 0; });
    for (const std::string& name : now) {
        if (FSkippedLogged.insert(name).second)
            GetBufferedLogger()->Log("Input entry " + FProperties->InputFolder() + name +
                                         " is not a regular file: left as it is",
                                     0, LL_WARNING);
    }
}

bool TIO::ScanForJobFile(std::string_view extension, std::atomic<TDateTime>& lastLockTime) {
    TTrevaloIniProperties& p = *FProperties;
    std::vector<std::string> skipped;
    const std::vector<TFolderEntry> entries = ListFolder(p.InputFolder(), extension, &skipped);
    ReportSkippedEntries(extension, skipped);
    if (entries.empty()) return false;
    const TDateTime lastScan = lastLockTime.load();
    TDateTime newest = NowUtcDateTime();
    bool claimed = false;
    std::shared_ptr<IFileLock> fileLock;
    for (const TFolderEntry& entry : entries) {
        if (IsStaticDataFile(p, entry.name) || StillDeferred(p.InputFolder() + entry.name)) continue;
        if (!fileLock) fileLock = GetFileLock();
        // Without the shared lock nothing is claimed this pass; the next pass tries again.
        if (!fileLock->Lock()) break;
        claimed = ClaimJobFile(entry.name, entry.stamp, p.InputFolder() + entry.name, lastScan, newest, true);
        fileLock->Unlock();
        if (claimed) break;
    }
    UpdateLastLockTime(lastLockTime, newest);
    return claimed;
}

bool TIO::NewXMLFileAvailable() { return ScanForJobFile(".xml", xmllastlocktime); }

bool TIO::NewJsonFileAvailable() { return ScanForJobFile(".json", jsonlastlocktime); }

bool TIO::NewFlagFileAvailable() {
    TTrevaloIniProperties& p = *FProperties;
    if (!p.UseFlagFileOnInput()) return false;
    std::vector<std::string> skipped;
    const std::vector<TFolderEntry> entries = ListFolder(p.InputFolder(), ".flg", &skipped);
    ReportSkippedEntries(".flg", skipped);
    if (entries.empty()) return false;
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    const TDateTime lastScan = csvlastlocktime.load();
    TDateTime newest = NowUtcDateTime();
    bool claimed = false;
    std::shared_ptr<IFileLock> fileLock;
    for (const TFolderEntry& entry : entries) {
        const std::string flagPath = p.InputFolder() + entry.name;
        std::string line;
        if (!TakeFlagFile(flagPath, line)) continue;
        // The line comes from outside: only its file-name part counts, looked up in the input folder.
        const std::string name(FileNamePartOf(line));
        const std::string jobPath = p.InputFolder() + name;
        p.SetcurrentFilename(jobPath);
        const bool usable = !name.empty() && name != "." && name != ".." && !IsStaticDataFile(p, name);
        if (!usable || !IsRegularFile(jobPath)) {
            log->Log("ERROR: Case file: " + jobPath + " reported in flag file: " + flagPath + " not found. Skipping.",
                     0, LL_ERROR);
            continue;
        }
        if (!fileLock) fileLock = GetFileLock();
        if (!fileLock->Lock()) break;
        claimed = ClaimJobFile(entry.name, entry.stamp, jobPath, lastScan, newest, false);
        fileLock->Unlock();
        if (claimed) break;
    }
    UpdateLastLockTime(csvlastlocktime, newest);
    return claimed;
}

TIO::TFileLook TIO::LookAtFile(const std::string& filename, bool& ready, bool firstLookOld) {
    TFileLook look;
    struct stat st {};
    if ((firstLookOld ? ::lstat(filename.c_str(), &st) : ::stat(filename.c_str(), &st)) == 0) {
        look.found = true;
        look.size = int64_t(st.st_size);
        look.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    } else {
        look.error = errno;
    }
    std::lock_guard lock(FLooksLock);
    const auto previous = FLooks.find(filename);
    bool changed = previous != FLooks.end() &&
                   (previous->second.size != look.size || previous->second.mtimeNs != look.mtimeNs);
    if (firstLookOld && previous == FLooks.end()) {
        // Seen for the first time: ready only when nobody has written to it for one pause.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const int64_t ageNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - look.mtimeNs;
        changed = ageNs < std::chrono::duration_cast<std::chrono::nanoseconds>(FWriteWait.load()).count();
    }
    ready = look.found && look.size > 0 && !changed;
    // Only files seen not ready are remembered, so the memory stays small and never goes stale.
    if (ready || !look.found) {
        if (previous != FLooks.end()) FLooks.erase(previous);
    } else {
        FLooks[filename] = look;
    }
    return look;
}

bool TIO::isFileReady(const std::string& filename) {
    try {
        bool ready = false;
        const TFileLook look = LookAtFile(filename, ready);
        if (!look.found) return false;
        const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
        log->Log("Size of " + filename + " is " + std::to_string(look.size));
        if (!ready) {
            log->Log("Suspect " + filename + " is still being written (GLE is " + std::to_string(look.error) + ")");
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void TIO::WaitWhileWritten(const std::string& filename, bool json) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    const std::chrono::milliseconds wait = FWriteWait.load();
    for (int n = 0; n < kLooksBeforeReading; ++n) {
        bool ready = false;
        const TFileLook look = LookAtFile(filename, ready, true);
        log->Log("Size of " + filename + " is " + std::to_string(look.found ? look.size : -1), 9, LL_INFO);
        if (ready) break;
        std::string suspect = "Suspect " + filename + " is still being written - waiting 1 second";
        if (json) suspect += ". GLE is" + std::to_string(look.error);
        log->Log(suspect, 9, LL_INFO);
        std::this_thread::sleep_for(wait);
    }
}

bool TIO::StillDeferred(const std::string& path) {
    std::lock_guard lock(FLooksLock);
    const auto it = FDeferred.find(path);
    if (it == FDeferred.end()) return false;
    TFileIdentity now;
    const auto age = std::chrono::system_clock::now().time_since_epoch() - std::chrono::nanoseconds(it->second.mtimeNs);
    // Changed (the rest of it came) or unchanged long enough: taken again.
    if (!FileIdentityOf(path, now) || now != it->second ||
        age >= std::chrono::milliseconds(FProperties->IncompleteInputSettleTime())) {
        FDeferred.erase(it);
        return false;
    }
    return true;
}

void TIO::ReadJobFile(const std::string& filename, std::string& text, bool json) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    const TTrevaloIniProperties& p = *FProperties;
    FLastReadDeferred = false;
    const int64_t cap = p.MaxInputFileSize();
    std::shared_ptr<TInputClaim> claim;
    {
        std::lock_guard lock(FClaimLock);
        claim = std::move(FClaim);
    }
    const std::string done = p.OriginalDataFolder() + CompanionFileName(filename, ".done");
    for (int round = 1;; ++round) {
        WaitWhileWritten(filename, json);
        TFileIdentity read;
        bool opened = false;
        std::string refusal;
        int code = 0;
        // A file over the cap is answered as refused, never read into memory.
        if (FileIdentityOf(filename, read) && read.size > cap) {
            text.clear();
            opened = IsRegularFile(filename);
            refusal = "the file is larger than " + std::to_string(cap) + " bytes (Data.MaxInputFileSize)";
        } else {
            code = ReadRegularFile(filename, text, opened, cap, read);
            if (int64_t(text.size()) > cap) {
                std::string().swap(text);
                refusal = "the file is larger than " + std::to_string(cap) + " bytes (Data.MaxInputFileSize)";
            }
        }
        if (code != 0) LogReadFailure(filename, std::system_error(code, std::generic_category()));
        if (FAfterReadForTests) FAfterReadForTests(filename);
        {
            std::lock_guard lock(FLooksLock);
            FLooks.erase(filename);
        }
        // A file that could not be opened stays claimed in the folder for the operator to see.
        if (!opened) return;

        // A document that ends before it is complete is a file still being written by a writer that
        // paused: it is given back unanswered until it has stayed unchanged for the longer bound
        // (a flag file says its job file is complete).
        // A file written on meanwhile is read again below.
        TFileIdentity standing;
        if (refusal.empty() && code == 0 && !text.empty() && !p.UseFlagFileOnInput() && DocumentEndsEarly(text) &&
            FileIdentityOf(filename, standing) && standing == read) {
            const auto bound = std::chrono::milliseconds(p.IncompleteInputSettleTime());
            const auto age =
                std::chrono::system_clock::now().time_since_epoch() - std::chrono::nanoseconds(read.mtimeNs);
            if (age < bound) {
                log->Log("Job file " + filename + " ends before its document is complete: it is read again once the "
                             "rest comes or it has stayed unchanged for " + std::to_string(bound.count()) +
                             " ms (Data.IncompleteInputSettleTime)",
                         0, LL_WARNING);
                {
                    std::lock_guard lock(FLooksLock);
                    FDeferred[filename] = read;
                }
                if (claim) claim->Release();
                text.clear();
                FLastReadDeferred = true;
                return;
            }
            log->Log("Job file " + filename + " still ends before its document is complete after " +
                         std::to_string(bound.count()) + " ms unchanged: it is answered as it stands",
                     0, LL_WARNING);
        }

        // The done copy is the text as read, written whole or not at all: a restart runs a claimed
        // job again from it. A refused file is moved there as it is.
        std::string error;
        bool retired = false;
        if (!refusal.empty() && ::rename(filename.c_str(), done.c_str()) == 0) {
            retired = true;
        } else if (refusal.empty() ? ReplaceFileContents(done, text, error) : ReplaceFileWithCopy(done, filename, error)) {
            // Written on meanwhile (a writer that paused longer than the settle time): read again,
            // never answered or retired from what was read before.
            TFileIdentity now;
            const bool present = FileIdentityOf(filename, now);
            if (present && now != read && round < kReadRounds && refusal.empty()) {
                log->Log("Job file " + filename + " changed after it was read: read again", 0, LL_WARNING);
                continue;
            }
            if (!present || now == read) {
                std::error_code ec;
                fs::remove(filename, ec);
                retired = true;
            } else {
                // Still changing: it stays, claimed, and what is new in it is taken again after this job.
                log->Log("Job file " + filename + " is still changing: it is taken again once this job is delivered",
                         0, LL_WARNING);
                if (claim) claim->KeepJobFile(read);
                retired = true;
            }
        }
        if (!retired) {
            // Without a done copy the job file itself stays, claimed, until the job is delivered.
            log->Log("Error copying " + filename + " to " + done + ": " + error, 0, LL_ERROR);
            // An older copy of that name must not pass for this job at a restart.
            std::error_code ec;
            fs::remove(done, ec);
            if (claim) claim->KeepJobFile(read);
        }
        if (!refusal.empty()) {
            log->Log("Job file " + filename + " refused: " + refusal, 0, LL_ERROR);
            if (claim) claim->Refuse(refusal);
        }
        break;
    }
    std::lock_guard lock(FClaimLock);
    FReadClaim = std::move(claim);
}

std::shared_ptr<TInputClaim> TIO::TakeInputClaim() {
    std::lock_guard lock(FClaimLock);
    return std::move(FReadClaim);
}

std::vector<IIO::TRecoveredJob> TIO::RecoverInputClaims() {
    const TTrevaloIniProperties& p = *FProperties;
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    std::vector<TRecoveredJob> recovered;
    const std::vector<TFolderEntry> locks = ListFolder(p.InputFolder(), ".lock");
    if (locks.empty()) return recovered;
    const bool csvIntake = GetStaticData()->IsFeatureCode("SIMPLECSV");
    // Under the shared lock: no other server claims or recovers meanwhile.
    const std::shared_ptr<IFileLock> fileLock = GetFileLock();
    if (!fileLock->Lock()) return recovered;
    for (const TFolderEntry& entry : locks) {
        // A lock file is the job file's name with its dot turned into "_": "job_xml.lock".
        const std::string stem = WithoutExtension(entry.name);
        const std::size_t us = stem.rfind('_');
        if (us == std::string::npos || us == 0 || us + 1 == stem.size()) continue;
        const std::string jobPath = p.InputFolder() + stem.substr(0, us) + "." + stem.substr(us + 1);
        const std::string lockPath = p.InputFolder() + entry.name;
        // A CSV file's claim is its journal: the file intake takes it over (a flag file may name a
        // CSV file as a job file only where CSV files are no jobs of their own).
        if (EndsText(".csv", jobPath) && (!p.UseFlagFileOnInput() || csvIntake)) continue;
        // Held: the claim of a server that still runs.
        std::shared_ptr<TInputClaim> claim = TakeOverInputClaim(jobPath, lockPath);
        if (!claim) continue;
        const std::string done = p.OriginalDataFolder() + stem + ".done";
        std::string doneText, jobText;
        bool doneRead = false, jobRead = false;
        TFileIdentity doneIdentity;
        if (IsRegularFile(done) && FileIdentityOf(done, doneIdentity) && doneIdentity.size > p.MaxInputFileSize() &&
            !IsRegularFile(jobPath)) {
            // A file refused unread, not yet answered: answered now, still unread.
            log->Log("Job file " + jobPath + " was claimed but not delivered before the last stop: answered as refused",
                     0, LL_WARNING);
            claim->Refuse("the file is larger than " + std::to_string(p.MaxInputFileSize()) +
                          " bytes (Data.MaxInputFileSize)");
            recovered.push_back({std::move(claim), {}});
            continue;
        }
        // Neither is read beyond the cap: a file over it is taken again (and refused) by the scanners.
        const int64_t cap = p.MaxInputFileSize();
        TFileIdentity seen;
        if (IsRegularFile(done))
            doneRead = ReadRegularFile(done, doneText, doneRead, cap, seen) == 0 && doneRead &&
                       int64_t(doneText.size()) <= cap;
        if (IsRegularFile(jobPath))
            jobRead = ReadRegularFile(jobPath, jobText, jobRead, cap, seen) == 0 && jobRead &&
                      int64_t(jobText.size()) <= cap;
        if (doneRead && !(jobRead && jobText == doneText)) {
            // Read and retired but never delivered: it runs again. A different job file of the same
            // name that arrived meanwhile waits for this claim to end, as it would have.
            log->Log("Job file " + jobPath + " was claimed but not delivered before the last stop: queued again from " +
                         done,
                     0, LL_WARNING);
            recovered.push_back({std::move(claim), std::move(doneText)});
            continue;
        }
        // Nothing read yet (or the job file is back whole): the scanners take the file again.
        log->Log("Stale lock file " + lockPath + " removed", 0, LL_WARNING);
        claim->Release();
    }
    fileLock->Unlock();
    return recovered;
}

void TIO::GetXMLFromFile(const std::string& Filename, std::string& XMLString) {
    try {
        ReadJobFile(Filename, XMLString, false);
    } catch (const std::exception& e) {
        LogReadFailure(Filename, e);
    }
}

void TIO::GetJsonFromFile(const std::string& Filename, std::string& JsonString) {
    try {
        ReadJobFile(Filename, JsonString, true);
    } catch (const std::exception& e) {
        LogReadFailure(Filename, e);
    }
}

}  // namespace trv
