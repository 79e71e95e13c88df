#include "server/result_files.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "foundation/buffered_logger.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/job.hpp"

namespace trv {

namespace {

constexpr char kOwnersFolder[] = ".owners/";

bool Taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string OwnerNote(const std::string& folder, const std::string& name) { return folder + kOwnersFolder + name; }

// The owner noted for a name made with a job's id: the source and the job, so that no id that is
// its own name (whose owner is its source alone) takes it, even from the same source.
std::string JobNameOwner(std::string_view source, std::string_view bareJobId) {
    return std::string(source) + "\n#" + std::string(bareJobId);
}

bool OwnedBy(const std::string& owner, std::string_view source) {
    return owner == source || (owner.size() > source.size() + 1 && owner.compare(0, source.size(), source) == 0 &&
                                owner.compare(source.size(), 2, "\n#") == 0);
}

// Picks are made one at a time in the process: two jobs never take one free name together.
std::mutex& PickLock() {
    static std::mutex m;
    return m;
}

bool WriteOwner(const std::string& note, std::string_view source) {
    // Only the notes' own folder: an output folder that is gone is not made again here.
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(note).parent_path(), ec);
    std::string error;
    if (ReplaceFileContents(note, source, error)) return true;
    GetBufferedLogger()->Log("The source of result file " + note + " cannot be noted: " + error, 0, LL_WARNING);
    return false;
}

}  // namespace

bool ResultIsJson(TOutputFormat format, TPayloadType payloadType) {
    return format == TOutputFormat::json || format == TOutputFormat::locus ||
           (format == TOutputFormat::auto_ && (payloadType == JP_JSON || payloadType == JP_LOCUS));
}

std::string PickResultFile(const std::string& folder, std::string_view solutionId, std::string_view bareJobId,
                           std::string_view inputFile, std::string_view extension, std::string_view source) {
    const std::string ext(extension);
    if (!solutionId.empty()) {
        // No other id cleans to an id that is clean already: the names id, id_2, ... are this id's.
        std::string safe = SafeFileName(solutionId, "");
        if (safe == solutionId) {
            std::lock_guard turn(PickLock());
            for (int n = 1; n < 1000; ++n) {
                const std::string name = n == 1 ? safe + ext : safe + "_" + std::to_string(n) + ext;
                const std::string path = folder + name;
                const std::string note = OwnerNote(folder, name);
                std::string owner;
                bool opened = false;
                const bool noted = ReadWholeFile(note, owner, opened) == 0 && opened;
                // Free: neither a result nor a note of another source that picked it and may still
                // be writing it.
                if (noted ? owner != source : Taken(path)) continue;
                if (!noted || owner != source) WriteOwner(note, source);
                if (n > 1)
                    GetBufferedLogger()->Log("Result " + folder + safe + ext + " belongs to another source: the result of " +
                                                 std::string(source) + " goes to " + path,
                                             0, LL_WARNING);
                return path;
            }
        }
    }
    std::string base = "file";
    if (!solutionId.empty()) {
        base = SafeFileName(solutionId, "");
    } else if (!inputFile.empty()) {
        std::string_view name = FileNamePartOf(inputFile);
        const std::size_t dot = name.rfind('.');
        if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
        base = SafeFileName(name, "");
    }
    std::string name = bareJobId.empty() ? base
                                         : std::string(Utf8LeftBytes(base, kSafeFileNameMaxBytes - 1 - bareJobId.size())) + "_" +
                                               std::string(bareJobId);
    // An id that is its own name can read like one of these ("A_B_" and a 24-digit job id): the
    // name is noted as the job's own before the result is written, and a name another job noted
    // or wrote is passed by, whichever of the two is picked first.
    std::lock_guard turn(PickLock());
    std::string path = folder + name + ext;
    std::string file = name + ext;
    for (int n = 2; n < 1000; ++n) {
        std::string owner;
        bool opened = false;
        const bool noted = ReadWholeFile(OwnerNote(folder, file), owner, opened) == 0 && opened;
        if (!noted && !Taken(path)) break;
        file = name + "_" + std::to_string(n) + ext;
        path = folder + file;
    }
    WriteOwner(OwnerNote(folder, file), JobNameOwner(source, bareJobId));
    return path;
}

std::string PickResultFile(const std::string& folder, const TJob& job, std::string_view extension) {
    return PickResultFile(folder, job.getSolutionId(), job.getIdStr(JIF_SHORT), job.getInputFile(), extension,
                          job.getResultSource());
}

void NoteResultOwner(const std::string& path, std::string_view source) {
    const std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string note = OwnerNote(folder, p.filename().string());
    std::lock_guard turn(PickLock());
    std::string owner;
    bool opened = false;
    if (ReadWholeFile(note, owner, opened) == 0 && opened && OwnedBy(owner, source)) return;
    WriteOwner(note, source);
}

void PruneResultOwners(const std::string& folder) {
    namespace fs = std::filesystem;
    std::lock_guard turn(PickLock());
    std::error_code ec;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (fs::directory_iterator it(folder + kOwnersFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // A note just made may belong to a result still being written (by another server too).
        if (!it->is_regular_file(e2) || it->last_write_time(e2) > old || e2) continue;
        if (!Taken(folder + it->path().filename().string())) fs::remove(it->path(), e2);
    }
}

}  // namespace trv
