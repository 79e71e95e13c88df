// The file commands of the TCP server: image files zipped in memory, and one day's log lines as JSON.
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/io.hpp"
#include "server/tcp_context.hpp"
#include "server/tcp_reply.hpp"

namespace trv {

namespace {

// An archive without entries: only the end-of-central-directory record.
const std::string kEmptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// A name part from a client may not leave the image folder.
bool SafeNamePart(std::string_view s) {
    return s.find_first_of("/\\:") == std::string_view::npos && s.find("..") == std::string_view::npos;
}

// Whether the container number stands at the end of the name's rest or before a dot in it.
bool HoldsContainer(std::string_view rest, std::string_view container) {
    for (std::size_t at = rest.find(container); at != std::string_view::npos; at = rest.find(container, at + 1)) {
        const std::size_t after = at + container.size();
        if (after == rest.size() || rest[after] == '.') return true;
    }
    return false;
}

// The image files of a job (names that start with the job id), or of one of its containers. Both
// parts are taken literally; names are sorted, so archives repeat.
std::vector<std::string> ImageFiles(const std::string& folder, const std::string& jobId, const std::string* container) {
    std::vector<std::string> names;
    if (!SafeNamePart(jobId) || (container != nullptr && !SafeNamePart(*container))) return names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.compare(0, jobId.size(), jobId) != 0) continue;
        if (container == nullptr || HoldsContainer(std::string_view(name).substr(jobId.size()), *container))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct TZipSourceFree {
    void operator()(zip_source_t* s) const noexcept { zip_source_free(s); }
};

[[noreturn]] void ThrowZipError(const char* what, zip_error_t* error) {
    const std::string text = std::string(what) + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw std::runtime_error(text);
}

// The files zipped in memory, named as in the folder. A file that cannot be read is left out.
std::string ZipFiles(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> contents;
    std::vector<const std::string*> kept;
    contents.reserve(names.size());
    for (const std::string& name : names) {
        std::string bytes;
        bool opened = false;
        if (ReadWholeFile(folder + name, bytes, opened) != 0) continue;
        contents.push_back(std::move(bytes));
        kept.push_back(&name);
    }
    if (kept.empty()) return kEmptyZip;

    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, TZipSourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target) ThrowZipError("Zip buffer", &error);
    zip_source_keep(target.get());  // the archive's close would free it otherwise
    zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(target.get());  // the reference kept for the archive
        ThrowZipError("Zip archive", &error);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        zip_source_t* entry = zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
        if (entry == nullptr || zip_file_add(archive, kept[i]->c_str(), entry, ZIP_FL_ENC_UTF_8) < 0) {
            if (entry != nullptr) zip_source_free(entry);
            const std::string text = std::string("Zip entry ") + *kept[i] + ": " + zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error(text);
        }
    }
    if (zip_close(archive) < 0) {
        const std::string text = std::string("Zip close: ") + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(text);
    }
    if (zip_source_open(target.get()) < 0) ThrowZipError("Zip read", zip_source_error(target.get()));
    zip_source_seek(target.get(), 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target.get());
    zip_source_seek(target.get(), 0, SEEK_SET);
    std::string zipped(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    const zip_int64_t read = zip_source_read(target.get(), zipped.data(), zipped.size());
    zip_source_close(target.get());
    if (read != size) throw std::runtime_error("Zip read: short archive");
    return zipped;
}

// A LOGJSON answer goes out in pieces of about this size.
constexpr std::size_t kLogPiece = 65536;

bool EightDigits(std::string_view s) {
    return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

void TCPIP::CommandImages(TCommandContext& c) {
    const std::string jobId = Trim(c.Argument());
    LogForContext(c, "Images request for Job " + jobId);
    const std::string& folder = IO->GetProperties().graphicsSettings().folder;
    c.reply.SetResponse(EncodeBase64(ZipFiles(folder, ImageFiles(folder, jobId, nullptr))));
}

void TCPIP::CommandOneImage(TCommandContext& c) {
    // Every single white-space character splits: two blanks in a row make an empty piece.
    std::vector<std::string> pieces(1);
    for (const char ch : c.line) {
        if (ch == ' ' || (ch >= '\t' && ch <= '\r'))
            pieces.emplace_back();
        else
            pieces.back() += ch;
    }
    if (pieces.size() < 3) {
        c.reply.SetResponse("Missing Job Id and/or Container number");
        return;
    }
    const std::string& jobId = pieces[1];
    LogForContext(c, "Images request for Job " + jobId);
    const std::string& folder = IO->GetProperties().graphicsSettings().folder;
    c.reply.SetResponse(EncodeBase64(ZipFiles(folder, ImageFiles(folder, jobId, &pieces[2]))));
}

void TCPIP::CommandLogJson(TCommandContext& c) {
    LogForContext(c, "Log file request");
    const std::string& line = c.line;
    const std::string date = line.size() > 8 ? line.substr(8, 8) : std::string();
    std::vector<std::string> markers;
    for (const char level : {'I', 'W', 'E', 'F'}) {
        if (line.find(level) != std::string::npos) markers.push_back(std::string("-") + level + "-");
    }
    const std::string file = IO->GetProperties().LogFolder() + "Trevalo_" + date + ".log";
    std::error_code ec;
    if (!EightDigits(date) || !std::filesystem::is_regular_file(file, ec)) {
        c.reply.SetResponse(file + " not found");
        return;
    }
    // The log thread goes on appending; reading sees the file as far as it is written. The answer
    // is made and sent a piece at a time: a day's log can be larger than the memory to spare.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*in) {
        c.reply.SetResponse("Error retrieving " + file + " (" + SystemErrorText(errno) + ")");
        return;
    }
    c.reply.Response.clear();
    c.reply.Stream = [this, in, markers = std::move(markers), file, started = false,
                      logLine = std::string()](std::string& piece) mutable {
        if (!started) {
            started = true;
            piece = "{ \"trevlo\":{ \"log\": [";
        }
        std::string escaped;
        while (piece.size() < kLogPiece && std::getline(*in, logLine)) {
            if (!logLine.empty() && logLine.back() == '\r') logLine.pop_back();
            const bool kept = std::any_of(markers.begin(), markers.end(),
                                          [&](const std::string& m) { return logLine.find(m) != std::string::npos; });
            if (!kept) continue;
            escaped.clear();
            escaped += '"';
            AppendJsonEscaped(logLine, escaped);
            escaped += "\",";
            AppendWireText(escaped, piece);
        }
        if (piece.size() >= kLogPiece) return true;
        if (in->bad() || !in->eof()) {
            const std::string why = "Error retrieving " + file + " (" + SystemErrorText(errno) + ")";
            Logger->Log(why, 0, LL_ERROR);
            throw std::runtime_error(why);
        }
        piece += "\"EOF\" ] } }";
        return false;
    };
}

}  // namespace trv
