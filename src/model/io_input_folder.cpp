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

std::size_t FolderNameMax(const std::string& folder) {
    const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? std::size_t(max) : 255;
}

std::string ShortInputName(std::string_view name, std::size_t max) {
    uint32_t h = 2166136261u;
    for (const char ch : name) {
        h ^= static_cast<unsigned char>(ch);
        h *= 16777619u;
    }
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08x", h);
    std::size_t dot = name.rfind('.');
    // An extension longer than a few bytes is part of the name.
    if (dot == std::string_view::npos || name.size() - dot > 16) dot = name.size();
    const std::string_view extension = name.substr(dot);
    const std::size_t room = max > extension.size() + 9 ? max - extension.size() - 9 : 0;
    std::size_t cut = std::min(room, dot);
    // Never half a UTF-8 character.
    while (cut > 0 && cut < dot && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + tag + std::string(extension);
}

bool FitInputName(const std::string& folder, std::string& name, std::string& error) {
    const std::size_t max = FolderNameMax(folder);
    if (name.size() + 5 <= max) return true;
    const std::string shorter = ShortInputName(name, max - 5);
    const std::string from = folder + name, to = folder + shorter;
    // Never over a file of that name: a link, then the long name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = errno == EEXIST ? "a file " + to + " is there already" : SystemErrorText(errno);
        return false;
    }
    ::unlink(from.c_str());
    GetBufferedLogger()->Log("Input file " + from + ": its name of " + std::to_string(name.size()) +
                                 " bytes leaves no room for its lock file (at most " + std::to_string(max) +
                                 " bytes a name): renamed to " + shorter,
                             0, LL_WARNING);
    name = shorter;
    return true;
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
// again. A file still being written is only looked at (flag files announce complete files).
bool TIO::ClaimJobFile(const std::string& entryName, TDateTime stamp, const std::string& jobPath, TDateTime lastScan,
                       TDateTime& newest, bool reportGone) {
    TTrevaloIniProperties& p = *FProperties;
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    std::string path = jobPath;
    std::string lockName = p.InputFolder() + CompanionFileName(path, ".lock");
    const auto dateLine = [&] { return "File: " + entryName + " date: " + StampText(stamp); };

    const bool locked = PathExists(lockName);
    const bool gone = !PathExists(path);
    if (locked && !IsRegularFile(lockName)) {
        // A folder or a link where the lock file goes: the file can never be claimed so.
        if (FBadLocksLogged.insert(lockName).second)
            log->Log("Lock file " + lockName + " is not a regular file: " + path + " cannot be claimed until it is removed",
                     0, LL_ERROR);
    }
    int createError = 0;
    if (!locked && !gone && (reportGone ? JobFileReady(path, EndsText(".json", path)) : true)) {
        // A name with no room for its lock file would never be claimed: it gets a shorter one.
        std::string name(FileNamePartOf(path)), error;
        if (!FitInputName(p.InputFolder(), name, error)) {
            if (FBadLocksLogged.insert(path).second)
                log->Log("Input file " + path + " cannot be renamed to a name that leaves room for its lock file (" +
                             error + "): it is not taken",
                         0, LL_ERROR);
            return false;
        }
        if (p.InputFolder() + name != path) {
            path = p.InputFolder() + name;
            lockName = p.InputFolder() + CompanionFileName(path, ".lock");
        }
        // Exclusive creation: even a claimer outside the shared lock cannot take the file twice.
        std::shared_ptr<TInputClaim> claim = CreateInputClaim(path, lockName, createError);
        if (claim) {
            {
                std::lock_guard lock(FClaimLock);
                FClaim = std::move(claim);
            }
            p.SetcurrentFilename(path);
            const std::string stem = WithoutExtension(FileNamePartOf(path));
            p.SetcurrentSolutionName(p.OutputFolder() + stem);
            log->Log(dateLine(), 9, LL_INFO);
            p.SetcurrentImageName(p.graphicsSettings().folder + stem);
            log->Log("Locking: " + lockName, 9, LL_INFO);
            return true;
        }
    }
    newest = std::max(newest, stamp);
    if (stamp > lastScan) {
        log->Log(dateLine(), 9, LL_INFO);
        if (locked || createError == EEXIST) log->Log("File already locked: " + path, 9, LL_INFO);
        if (gone && reportGone) log->Log("File already processed: " + path, 9, LL_INFO);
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
    {
        // Looks at files no longer there are forgotten (each scanner for its own extension).
        std::lock_guard lock(FLooksLock);
        std::erase_if(FJobLooks, [&](const auto& look) {
            if (!EndsText(extension, look.first)) return false;
            const std::string_view name = FileNamePartOf(look.first);
            return !std::any_of(entries.begin(), entries.end(), [&](const TFolderEntry& e) { return e.name == name; });
        });
    }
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

bool TIO::JobFileReady(const std::string& path, bool json) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    const std::chrono::milliseconds wait = FWriteWait.load();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(FLooksLock);
    const auto it = FJobLooks.find(path);
    // Looked at less than a pause ago: the next scan looks again.
    if (it != FJobLooks.end() && it->second.looks + it->second.reads > 0 && now - it->second.at < wait) return false;
    struct stat st {};
    const int error = ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
    const int64_t size = error == 0 ? int64_t(st.st_size) : -1;
    const int64_t mtimeNs = error == 0 ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    log->Log("Size of " + path + " is " + std::to_string(size), 9, LL_INFO);
    if (error != 0) {
        if (it != FJobLooks.end()) FJobLooks.erase(it);
        return false;
    }
    bool ready = false;
    if (it == FJobLooks.end() || it->second.looks + it->second.reads == 0) {
        // Seen for the first time: ready only when nobody has written to it for one pause.
        const auto ageNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count() -
                           mtimeNs;
        ready = size > 0 && ageNs >= std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    } else {
        ready = size > 0 && size == it->second.size && mtimeNs == it->second.mtimeNs;
    }
    TJobLook& look = FJobLooks[path];
    if (ready) return true;
    std::string suspect = "Suspect " + path + " is still being written - waiting 1 second";
    if (json) suspect += ". GLE is" + std::to_string(error);
    log->Log(suspect, 9, LL_INFO);
    look.size = size;
    look.mtimeNs = mtimeNs;
    look.at = now;
    // After ten looks it is read as it stands.
    return ++look.looks >= kLooksBeforeReading;
}

std::chrono::steady_clock::time_point TIO::NextLookDue() {
    const std::chrono::milliseconds wait = FWriteWait.load();
    auto due = std::chrono::steady_clock::time_point::max();
    std::lock_guard lock(FLooksLock);
    for (const auto& [path, look] : FJobLooks)
        if (look.looks + look.reads > 0) due = std::min(due, look.at + wait);
    return due;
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
    (void)json;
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
    int32_t reads = 0;
    {
        std::lock_guard lock(FLooksLock);
        FLooks.erase(filename);
        if (const auto it = FJobLooks.find(filename); it != FJobLooks.end()) reads = it->second.reads;
    }
    // Written on meanwhile: given back unanswered and looked at again by later scans (a file still
    // being written holds no other back), until it has been read ten times; then taken as it stands.
    const auto giveBack = [&](const TFileIdentity& now) {
        log->Log("Job file " + filename + " changed after it was read: read again", 0, LL_WARNING);
        {
            std::lock_guard lock(FLooksLock);
            TJobLook& look = FJobLooks[filename];
            look.size = now.size;
            look.mtimeNs = now.mtimeNs;
            look.at = std::chrono::steady_clock::now();
            look.looks = 0;
            look.reads = reads + 1;
        }
        if (claim) claim->Release();
        text.clear();
        FLastReadDeferred = true;
    };
    const auto retired = [&] {
        std::lock_guard lock(FLooksLock);
        FJobLooks.erase(filename);
    };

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
    // A job saved as UTF-16 (with its byte-order mark) is text too: read as UTF-8 from here on, the
    // done copy included.
    if (code == 0 && refusal.empty() && Utf16TextToUtf8(text))
        log->Log("Job file " + filename + " is UTF-16 text: read as UTF-8", 4, LL_INFO);
    if (FAfterReadForTests) FAfterReadForTests(filename);
    // A file that could not be opened stays claimed in the folder for the operator to see; the
    // claim is held while the process runs, so that no scan takes it for one left behind.
    if (!opened) {
        if (claim) FFailedClaims.push_back(std::move(claim));
        retired();
        return;
    }
    TFileIdentity standing;
    const bool present = FileIdentityOf(filename, standing);
    if (refusal.empty() && present && standing != read && reads + 1 < kReadRounds) {
        giveBack(standing);
        return;
    }

    // A document that ends before it is complete is a file still being written by a writer that
    // paused: it is given back unanswered until it has stayed unchanged for the longer bound
    // (a flag file says its job file is complete).
    if (refusal.empty() && code == 0 && !text.empty() && !p.UseFlagFileOnInput() && DocumentEndsEarly(text) &&
        present && standing == read) {
        const auto bound = std::chrono::milliseconds(p.IncompleteInputSettleTime());
        const auto age = std::chrono::system_clock::now().time_since_epoch() - std::chrono::nanoseconds(read.mtimeNs);
        if (age < bound) {
            log->Log("Job file " + filename + " ends before its document is complete: it is read again once the "
                         "rest comes or it has stayed unchanged for " + std::to_string(bound.count()) +
                         " ms (Data.IncompleteInputSettleTime)",
                     0, LL_WARNING);
            {
                std::lock_guard lock(FLooksLock);
                FDeferred[filename] = read;
                FJobLooks.erase(filename);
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
    bool moved = false;
    if (!refusal.empty() && ::rename(filename.c_str(), done.c_str()) == 0) {
        moved = true;
    } else if (refusal.empty() ? ReplaceFileContents(done, text, error) : ReplaceFileWithCopy(done, filename, error)) {
        TFileIdentity now;
        const bool still = FileIdentityOf(filename, now);
        if (still && now != read && reads + 1 < kReadRounds && refusal.empty()) {
            giveBack(now);
            return;
        }
        if (!still || now == read) {
            std::error_code ec;
            fs::remove(filename, ec);
        } else {
            // Still changing: it stays, claimed, and what is new in it is taken again after this job.
            log->Log("Job file " + filename + " is still changing: it is taken again once this job is delivered", 0,
                     LL_WARNING);
            if (claim) claim->KeepJobFile(read);
        }
        moved = true;
    }
    if (!moved) {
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
    retired();
    std::lock_guard lock(FClaimLock);
    FReadClaim = std::move(claim);
}

std::shared_ptr<TInputClaim> TIO::TakeInputClaim() {
    std::lock_guard lock(FClaimLock);
    return std::move(FReadClaim);
}

std::vector<IIO::TRecoveredJob> TIO::RecoverInputClaims(bool atStart, std::size_t max) {
    const TTrevaloIniProperties& p = *FProperties;
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    std::vector<TRecoveredJob> recovered;
    std::vector<std::string> odd;
    std::vector<TFolderEntry> locks = ListFolder(p.InputFolder(), ".lock", &odd);
    // Something that is no file where a lock file goes (a folder, a link) is set aside below.
    for (std::string& name : odd) locks.push_back({std::move(name), -1.0});
    if (locks.empty() || max == 0) return recovered;
    // At the start the claims are this server's own last run's; on a scan, those of a server
    // sharing the folder that has ended.
    const std::string when = atStart ? " before the last stop" : " by a server that has ended";
    const bool csvIntake = GetStaticData()->IsFeatureCode("SIMPLECSV");
    // Under the shared lock: no other server claims or recovers meanwhile.
    const std::shared_ptr<IFileLock> fileLock = GetFileLock();
    if (!fileLock->Lock()) return recovered;
    for (const TFolderEntry& entry : locks) {
        if (recovered.size() >= max) break;
        // A lock file is the job file's name with its dot turned into "_": "job_xml.lock".
        const std::string stem = WithoutExtension(entry.name);
        const std::size_t us = stem.rfind('_');
        if (us == std::string::npos || us == 0 || us + 1 == stem.size()) continue;
        const std::string jobPath = p.InputFolder() + stem.substr(0, us) + "." + stem.substr(us + 1);
        const std::string lockPath = p.InputFolder() + entry.name;
        // A CSV file's claim is its journal: the file intake takes it over (a flag file may name a
        // CSV file as a job file only where CSV files are no jobs of their own).
        if (EndsText(".csv", jobPath) && (!p.UseFlagFileOnInput() || csvIntake)) continue;
        std::shared_ptr<TInputClaim> claim;
        if (entry.stamp >= 0) {
            // Held: the claim of a server that still runs.
            claim = TakeOverInputClaim(jobPath, lockPath);
        } else {
            std::string keptAs, error;
            claim = ReclaimLockEntry(jobPath, lockPath, keptAs, error);
            if (claim)
                log->Log("Lock file " + lockPath + " was not a regular file: set aside as " + keptAs + "; " + jobPath +
                             " is claimed afresh",
                         0, LL_ERROR);
            else if (FBadLocksLogged.insert(lockPath).second)
                log->Log("Lock file " + lockPath + " is not a regular file and cannot be set aside (" + error + "): " +
                             jobPath + " cannot be claimed until it is removed",
                         0, LL_ERROR);
        }
        if (!claim) continue;
        const std::string done = p.OriginalDataFolder() + stem + ".done";
        std::string doneText, jobText;
        bool doneRead = false, jobRead = false;
        TFileIdentity doneIdentity;
        if (IsRegularFile(done) && FileIdentityOf(done, doneIdentity) && doneIdentity.size > p.MaxInputFileSize() &&
            !IsRegularFile(jobPath)) {
            // A file refused unread, not yet answered: answered now, still unread.
            log->Log("Job file " + jobPath + " was claimed but not delivered" + when + ": answered as refused", 0,
                     LL_WARNING);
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
        // The done copy of a UTF-16 job file holds it as UTF-8.
        if (jobRead) Utf16TextToUtf8(jobText);
        if (doneRead && !(jobRead && jobText == doneText)) {
            // Read and retired but never delivered: it runs again. A different job file of the same
            // name that arrived meanwhile waits for this claim to end, as it would have.
            log->Log("Job file " + jobPath + " was claimed but not delivered" + when + ": queued again from " + done, 0,
                     LL_WARNING);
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
