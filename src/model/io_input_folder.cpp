// The input folder: scanning for job files, claiming them with lock files shared with other server
// processes, reading a claimed file and retiring it to the original-data folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/date_time.hpp"
#include "foundation/text.hpp"
#include "model/file_lock.hpp"
#include "model/file_ops.hpp"
#include "model/io.hpp"

namespace trv {

namespace {

namespace fs = std::filesystem;

constexpr int kLooksBeforeReading = 10;

struct TFolderEntry {
    std::string name;
    TDateTime stamp = 0.0;  // last write, UTC
};

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Regular files whose name ends with the extension (".xml"), ASCII case ignored, in name order so
// that every run takes them in the same order.
std::vector<TFolderEntry> ListFolder(const std::string& folder, std::string_view extension) {
    std::vector<TFolderEntry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? std::string(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!EndsText(extension, name)) continue;
        // One look gives both the kind and the time stamp.
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const double seconds = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        entries.push_back({std::move(name), UnixSecondsToDateTime(seconds)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::string WithoutExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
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

// The first line of a flag file, without its line end; the flag is deleted once read. False when
// it could not be opened (another server took it first).
bool TakeFlagFile(const std::string& path, std::string& line) {
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::getline(in, line);
    }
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

// Check and claim of one job file, under the inter-process lock. The stamp and the name of the
// scanned entry go into the log; a file seen locked or gone before the last scan is not reported
// again.
bool ClaimJobFile(TTrevaloIniProperties& p, const TFolderEntry& entry, const std::string& jobPath,
                  TDateTime lastScan, TDateTime& newest, bool reportGone) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    p.SetcurrentFilename(jobPath);
    const std::string stem = WithoutExtension(FileNamePartOf(jobPath));
    p.SetcurrentSolutionName(p.OutputFolder() + stem);
    const std::string lockName = p.InputFolder() + CompanionFileName(jobPath, ".lock");
    const auto dateLine = [&] { return "File: " + entry.name + " date: " + StampText(entry.stamp); };

    const bool locked = Exists(lockName);
    const bool gone = !Exists(jobPath);
    int createError = 0;
    if (!locked && !gone) {
        // Exclusive creation: even a claimer outside the shared lock cannot take the file twice.
        const int fd = ::open(lockName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            log->Log(dateLine(), 9, LL_INFO);
            p.SetcurrentImageName(p.graphicsSettings().folder + stem);
            log->Log("Locking: " + lockName, 9, LL_INFO);
            return true;
        }
        createError = errno;
    }
    newest = std::max(newest, entry.stamp);
    if (entry.stamp > lastScan) {
        log->Log(dateLine(), 9, LL_INFO);
        if (locked || createError == EEXIST) log->Log("File already locked: " + jobPath, 9, LL_INFO);
        if (gone && reportGone) log->Log("File already processed: " + jobPath, 9, LL_INFO);
        if (createError != 0 && createError != EEXIST)
            log->Log("ERROR: Cannot create lock file " + lockName + ": " + SystemErrorText(createError), 0, LL_ERROR);
    }
    return false;
}

}  // namespace

bool TIO::ScanForJobFile(std::string_view extension, std::atomic<TDateTime>& lastLockTime) {
    TTrevaloIniProperties& p = *FProperties;
    const std::vector<TFolderEntry> entries = ListFolder(p.InputFolder(), extension);
    if (entries.empty()) return false;
    const TDateTime lastScan = lastLockTime.load();
    TDateTime newest = NowUtcDateTime();
    bool claimed = false;
    std::shared_ptr<IFileLock> fileLock;
    for (const TFolderEntry& entry : entries) {
        if (IsStaticDataFile(p, entry.name)) continue;
        if (!fileLock) fileLock = GetFileLock();
        // Without the shared lock nothing is claimed this pass; the next pass tries again.
        if (!fileLock->Lock()) break;
        claimed = ClaimJobFile(p, entry, p.InputFolder() + entry.name, lastScan, newest, true);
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
    const std::vector<TFolderEntry> entries = ListFolder(p.InputFolder(), ".flg");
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
        claimed = ClaimJobFile(p, entry, jobPath, lastScan, newest, false);
        fileLock->Unlock();
        if (claimed) break;
    }
    UpdateLastLockTime(csvlastlocktime, newest);
    return claimed;
}

TIO::TFileLook TIO::LookAtFile(const std::string& filename, bool& ready) {
    TFileLook look;
    struct stat st {};
    if (::stat(filename.c_str(), &st) == 0) {
        look.found = true;
        look.size = int64_t(st.st_size);
        look.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    } else {
        look.error = errno;
    }
    std::lock_guard lock(FLooksLock);
    const auto previous = FLooks.find(filename);
    const bool changed = previous != FLooks.end() &&
                         (previous->second.size != look.size || previous->second.mtimeNs != look.mtimeNs);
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

void TIO::ReadJobFile(const std::string& filename, std::string& text, bool json) {
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    const TTrevaloIniProperties& p = *FProperties;
    const std::chrono::milliseconds wait = FWriteWait.load();
    for (int n = 0; n < kLooksBeforeReading; ++n) {
        bool ready = false;
        const TFileLook look = LookAtFile(filename, ready);
        log->Log("Size of " + filename + " is " + std::to_string(look.found ? look.size : -1), 9, LL_INFO);
        if (ready) break;
        std::string suspect = "Suspect " + filename + " is still being written - waiting 1 second";
        if (json) suspect += ". GLE is" + std::to_string(look.error);
        log->Log(suspect, 9, LL_INFO);
        std::this_thread::sleep_for(wait);
    }

    bool opened = false;
    const int code = ReadWholeFile(filename, text, opened);
    if (code != 0) LogReadFailure(filename, std::system_error(code, std::generic_category()));
    {
        std::lock_guard lock(FLooksLock);
        FLooks.erase(filename);
    }
    // A file that could not be opened stays claimed in the folder for the operator to see.
    if (!opened) return;

    std::error_code ec;
    const std::string done = p.OriginalDataFolder() + CompanionFileName(filename, ".done");
    fs::remove(done, ec);
    if (!fs::copy_file(filename, done, fs::copy_options::overwrite_existing, ec))
        log->Log("Error copying " + filename + " to " + done + ": " + ec.message(), 0, LL_ERROR);
    fs::remove(filename, ec);
    const std::string lockName = p.InputFolder() + CompanionFileName(filename, ".lock");
    if (Exists(lockName)) {
        log->Log("Freeing lock", 9, LL_INFO);
        fs::remove(lockName, ec);
    }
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
