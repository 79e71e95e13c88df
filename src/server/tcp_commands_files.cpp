// The file commands of the TCP server: a job's image files zipped as they are sent, and one day's
// log lines as JSON.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "model/static_data.hpp"
#include "server/image_owners.hpp"
#include "server/tcp_context.hpp"
#include "server/tcp_reply.hpp"
#include "server/zip_stream.hpp"

namespace trv {

namespace {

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

// What the renderer and the report handler write; result documents and anything else in the
// folder (it is the output folder when no image folder is set) are no job's pictures.
bool PictureOrReport(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = LowerCase(name.substr(dot + 1));
    return ext == "jpg" || ext == "jpeg" || ext == "bmp" || ext == "png" || ext == "pdf";
}

// The bare job id of what a client sends: the long id that the job commands answer (id, address
// and port) names the same job.
std::string BareJobId(const std::string& id, const TTrevaloIniProperties& p) {
    const std::string suffix = "-" + p.Address() + "-" + FormatZeroPad(p.Port(), 5);
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        return id.substr(0, id.size() - suffix.size());
    return id;
}

// The pictures and reports of one job, named after its whole id ("ID_..."), or of one of its
// containers; the "Brenn" pick sheets and load diagram carry the load id alone ("ID-Pick.pdf",
// "ID-LD.pdf"). The id is taken literally and only whole: an empty or partial id names nothing.
// Without jobFiles the files named after a job id are left out; withheld counts them. Names are
// sorted, so archives repeat.
std::vector<std::string> ImageFiles(const std::string& folder, const std::string& jobId, const std::string* container,
                                    bool jobFiles, std::size_t& withheld) {
    std::vector<std::string> names;
    withheld = 0;
    if (jobId.empty() || !SafeNamePart(jobId) || (container != nullptr && !SafeNamePart(*container))) return names;
    const std::string prefix = jobId + "_";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        const bool ofJob = name.compare(0, prefix.size(), prefix) == 0 && PictureOrReport(name);
        if (!ofJob && name != jobId + "-Pick.pdf" && name != jobId + "-LD.pdf") continue;
        if (container != nullptr && !HoldsContainer(std::string_view(name).substr(jobId.size()), *container)) continue;
        if (ofJob && !jobFiles)
            ++withheld;
        else
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Zip bytes turned into Base64 per piece of the answer; a multiple of 3 so that pieces join.
constexpr std::size_t kImagePiece = 49152;

// One IMAGES or ONEIMAGE answer under way: it holds the turn until it is sent or given up.
struct TImageAnswer {
    TImageAnswer(TTurnGate& g, std::string folder, std::vector<std::string> names,
                 std::function<void(const std::string&)> warn)
        : gate(&g), zip(std::move(folder), std::move(names), std::move(warn)) {
        pending.reserve(2 * kImagePiece);
    }
    ~TImageAnswer() { GiveTurn(); }
    TImageAnswer(const TImageAnswer&) = delete;
    TImageAnswer& operator=(const TImageAnswer&) = delete;
    // The next piece of the line; false with the last one.
    bool Next(std::string& piece) {
        if (more) more = zip.Next(pending, kImagePiece);
        const std::size_t whole = more ? pending.size() - pending.size() % 3 : pending.size();
        AppendBase64(std::string_view(pending).substr(0, whole), piece);
        pending.erase(0, whole);
        // The archive is made: the next one may start while the line's end goes out.
        if (!more) GiveTurn();
        return more;
    }
    void GiveTurn() {
        if (gate == nullptr) return;
        gate->Give();
        gate = nullptr;
    }

    // Whether another request waits for the turn this answer holds.
    bool Contended() const { return gate != nullptr && gate->Wanted(); }

    TTurnGate* gate;
    TZipStream zip;
    std::string pending;  // archive bytes not yet encoded (fewer than 3 between pieces)
    bool more = true;
};

// A LOGJSON answer goes out in pieces of about this size.
constexpr std::size_t kLogPiece = 65536;

bool EightDigits(std::string_view s) {
    return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The level letter of a log line: the one between the dashes that end its time stamp
// ("2026-12-17 09:15:02:123-E-..."); 0 for a line without one. A marker elsewhere in the text (a
// file name holding "-E-") is message, not level.
char LogLineLevel(std::string_view line) {
    const std::size_t blank = line.find(' ');
    // "hh:nn:ss:zzz" after the blank, then "-L-".
    const std::size_t at = blank == std::string_view::npos ? line.size() : blank + 13;
    if (at + 3 > line.size() || line[at] != '-' || line[at + 2] != '-' || line[blank + 3] != ':') return 0;
    return line[at + 1];
}

// The day's log file, opened only when it is a regular file itself: a link in the log folder
// never takes LOGJSON to a file outside it. Null with errno set when it cannot be.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> OpenLogFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> none(nullptr, &std::fclose);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return none;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return none;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return none;
    }
    return {f, &std::fclose};
}

}  // namespace

void TCPIP::CommandImages(TCommandContext& c) {
    const std::string jobId = Trim(c.Argument());
    LogForContext(c, "Images request for Job " + LoggedId(jobId));
    SendImages(c, jobId, nullptr);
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
    LogForContext(c, "Images request for Job " + LoggedId(pieces[1]));
    SendImages(c, pieces[1], &pieces[2]);
}

bool TCPIP::MayHaveImagesOf(const TCommandContext& c, const std::string& folder, const std::string& bareJobId,
                            std::string_view given) {
    // A job with a handle is reached by it alone, as RESULTS reaches it; a synchronous job's sender
    // was told only its id, so that job's pictures go by the address that sent it.
    // A job still listed says whose it is; after it the note beside its pictures does.
    for (TJobList* jobs : {&StaticData->ASyncLoadList(), &StaticData->IncomingLoadList()}) {
        auto list = jobs->LockList();
        const auto it = std::find_if(list->begin(), list->end(),
                                     [&](const auto& j) { return j->getIdStr(JIF_SHORT) == bareJobId; });
        if (it != list->end())
            return (*it)->hasTicket() ? MayReach(c, **it, given) : Reaches(c, OfPeer(c, **it), true);
    }
    // No note (a job of another source, or pictures older than notes): the control hosts' only.
    const TImageOwner note = ReadOwnerNote(folder, bareJobId);
    const std::string_view ticket = TicketOf(given);
    const std::string named = LoggedId(given);
    // The handle is the long id and the ticket; the note keeps the ticket's digest only.
    const bool byHandle = note.ticketDigest.empty() ||
                          (!ticket.empty() && named != bareJobId && BareJobId(named, IO->GetProperties()) == bareJobId &&
                           TicketDigest(ticket) == note.ticketDigest);
    return Reaches(c, !note.address.empty() && note.address == c.peer, byHandle);
}

void TCPIP::SendImages(TCommandContext& c, const std::string& given, const std::string* container) {
    // One archive at a time: each is read from disk and deflated as it goes out.
    if (!ImagesGate.Take(Options.ImagesWait)) {
        if (Stopping()) throw std::runtime_error("Server is stopping: images not sent");
        LogForContext(c, "Images request for Job " + LoggedId(given) + " refused: another image archive is being sent",
                      LL_WARNING);
        throw std::runtime_error("Images busy: another image archive is being sent");
    }
    // Until the answer holds the turn, a failure gives it back here.
    std::unique_ptr<TTurnGate, void (*)(TTurnGate*)> turn(&ImagesGate, [](TTurnGate* g) { g->Give(); });
    const TTrevaloIniProperties& p = IO->GetProperties();
    const std::string jobId = BareJobId(LoggedId(given), p);
    const std::string& folder = p.graphicsSettings().folder;
    std::size_t withheld = 0;
    std::vector<std::string> names =
        ImageFiles(folder, jobId, container, MayHaveImagesOf(c, folder, jobId, given), withheld);
    if (withheld > 0)
        LogForContext(c, "Images of Job " + jobId + " not sent to " + c.peer + ": the job is not its own (" +
                             std::to_string(withheld) + " files)",
                      LL_WARNING);
    LogForContext(c, "Images of Job " + jobId + ": " + std::to_string(names.size()) + " files");
    auto answer = std::make_shared<TImageAnswer>(ImagesGate, folder, std::move(names),
                                                 [this](const std::string& w) { Logger->Log(w, 0, LL_WARNING); });
    turn.release();
    c.reply.Response.clear();
    // A peer that does not take its archive keeps no one else waiting for long.
    c.reply.Contended = [answer] { return answer->Contended(); };
    c.reply.Stream = [this, answer](std::string& piece) {
        try {
            return answer->Next(piece);
        } catch (const std::exception& e) {
            // The line has begun: only ending the connection tells the peer.
            Logger->Log(std::string("Image archive not completed: ") + e.what(), 0, LL_ERROR);
            throw;
        }
    };
}

namespace {

// The shape of a day's answer with no line and the reason beside the list.
std::string LogJsonError(const std::string& reason) {
    std::string s = "{ \"trevlo\":{ \"log\": [\"EOF\" ], \"error\": \"";
    AppendJsonEscaped(reason, s);
    s += "\" } }";
    return s;
}

}  // namespace

void TCPIP::CommandLogJson(TCommandContext& c) {
    LogForContext(c, "Log file request");
    const std::string& line = c.line;
    // The date after the blanks that follow the keyword; the level letters after it.
    std::size_t from = std::min<std::size_t>(line.size(), 7);
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    const std::string date = line.substr(from, 8);
    const std::string name = "Trevalo_" + date + ".log";
    const std::string folder = IO->GetProperties().LogFolder();
    std::string file = folder + name;
    // A client reads JSON whatever the day: a refusal is a JSON document too, naming the file
    // alone (where the server keeps its logs is not the peer's business).
    if (!EightDigits(date)) {
        c.reply.SetResponse(
            LogJsonError("the date is not eight digits (LOGJSON YYYYMMDD followed by one or more of I, W, E, F)"));
        return;
    }
    // The letters behind the date, blanks between them passed over; a letter that names no level
    // would only answer an empty log, as would none at all.
    std::string levels;
    for (const char ch : std::string_view(line).substr(from + 8)) {
        if (ch == ' ' || ch == '\t') continue;
        if (ch != 'I' && ch != 'W' && ch != 'E' && ch != 'F') {
            c.reply.SetResponse(LogJsonError(std::string("unknown level letter \"") + ch +
                                             "\": the levels are I (information), W (warning), E (error), F (fatal)"));
            return;
        }
        if (levels.find(ch) == std::string::npos) levels += ch;
    }
    if (levels.empty()) {
        c.reply.SetResponse(LogJsonError("no level letters after the date: give one or more of I (information), "
                                         "W (warning), E (error), F (fatal), as in LOGJSON " + date + "WE"));
        return;
    }
    // A day's log may be a link to a file of the log folder (a rotation's); one that leads out of
    // the folder is not read, so LOGJSON never hands out another file.
    struct stat linkStat {};
    if (::lstat(file.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
        std::error_code targetError, homeError;
        const std::filesystem::path target = std::filesystem::canonical(file, targetError);
        const std::filesystem::path home = std::filesystem::canonical(folder, homeError);
        if (targetError || homeError) {
            c.reply.SetResponse(LogJsonError(name + " not found: no log for that day"));
            return;
        }
        const std::string inside = home.string() + "/";
        if (target != home && target.string().compare(0, inside.size(), inside) != 0) {
            LogForContext(c, "Log file request: " + name + " is a link that leads out of the log folder: not read",
                          LL_WARNING);
            c.reply.SetResponse(LogJsonError(name + " is a link that leads out of the log folder: not read"));
            return;
        }
        file = target.string();
    }
    // A folder of that name (or a link to one, the log folder itself too) holds no day's lines.
    if (std::error_code ec; std::filesystem::is_directory(file, ec)) {
        const bool link = S_ISLNK(linkStat.st_mode);
        c.reply.SetResponse(LogJsonError(name + (link ? " is a link to a folder" : " is a folder") +
                                         ", not a log file: not read"));
        return;
    }
    errno = 0;
    const std::shared_ptr<std::FILE> in = OpenLogFile(file);
    if (!in) {
        // Missing, or not a file of its own (a link, a folder): as if there were none.
        if (errno != 0 && errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
            c.reply.SetResponse(LogJsonError("Error retrieving " + name + " (" + SystemErrorText(errno) + ")"));
        else
            c.reply.SetResponse(LogJsonError(name + " not found: no log for that day"));
        return;
    }
    // The log thread goes on appending; reading sees the file as far as it is written. The answer
    // is made and sent a piece at a time: a day's log can be larger than the memory to spare.
    c.reply.Response.clear();
    c.reply.Stream = [this, in, levels = std::move(levels), file, started = false,
                      logLine = std::string()](std::string& piece) mutable {
        if (!started) {
            started = true;
            piece = "{ \"trevlo\":{ \"log\": [";
        }
        std::string escaped;
        char chunk[4096];
        bool ended = false;
        while (piece.size() < kLogPiece) {
            // One line, however long, a chunk at a time.
            logLine.clear();
            bool got = false;
            while (std::fgets(chunk, sizeof chunk, in.get()) != nullptr) {
                got = true;
                logLine += chunk;
                if (!logLine.empty() && logLine.back() == '\n') break;
            }
            if (!got) {
                ended = true;
                break;
            }
            if (!logLine.empty() && logLine.back() == '\n') logLine.pop_back();
            if (!logLine.empty() && logLine.back() == '\r') logLine.pop_back();
            const char level = LogLineLevel(logLine);
            if (level == 0 || levels.find(level) == std::string::npos) continue;
            escaped.clear();
            escaped += '"';
            AppendJsonEscaped(logLine, escaped);
            escaped += "\",";
            AppendWireText(escaped, piece);
        }
        if (!ended) return true;
        if (std::ferror(in.get())) {
            const std::string why = "Error retrieving " + file + " (" + SystemErrorText(errno) + ")";
            Logger->Log(why, 0, LL_ERROR);
            throw std::runtime_error(why);
        }
        piece += "\"EOF\" ] } }";
        return false;
    };
}

}  // namespace trv
