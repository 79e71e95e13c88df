#include "server/result_files.hpp"

#include <sys/stat.h>

#include "foundation/helpers.hpp"
#include "model/file_ops.hpp"
#include "model/job.hpp"

namespace trv {

namespace {

bool Taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// At most maxBytes bytes, never cutting a UTF-8 character.
std::string Utf8Cut(std::string s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    std::size_t keep = maxBytes;
    while (keep > 0 && (static_cast<unsigned char>(s[keep]) & 0xC0) == 0x80) --keep;
    s.resize(keep);
    return s;
}

}  // namespace

bool ResultIsJson(TOutputFormat format, TPayloadType payloadType) {
    return format == TOutputFormat::json || format == TOutputFormat::locus ||
           (format == TOutputFormat::auto_ && (payloadType == JP_JSON || payloadType == JP_LOCUS));
}

std::string ResultFilePath(const std::string& folder, std::string_view solutionId, std::string_view bareJobId,
                           std::string_view inputFile, std::string_view extension) {
    const std::string ext(extension);
    if (!solutionId.empty()) {
        // No other id cleans to an id that is clean already: the name is this id's alone.
        std::string safe = SafeFileName(solutionId, "");
        if (safe == solutionId) return folder + safe + ext;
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
                                         : Utf8Cut(base, kSafeFileNameMaxBytes - 1 - bareJobId.size()) + "_" +
                                               std::string(bareJobId);
    std::string path = folder + name + ext;
    for (int n = 2; n < 1000 && Taken(path); ++n) path = folder + name + "_" + std::to_string(n) + ext;
    return path;
}

std::string ResultFilePath(const std::string& folder, const TJob& job, std::string_view extension) {
    return ResultFilePath(folder, job.getSolutionId(), job.getIdStr(JIF_SHORT), job.getInputFile(), extension);
}

}  // namespace trv
