/*
 * Turns service states, worker figures, a STATS answer and log files into plain strings, flags and
 * colours that a console page can draw without further work. The free functions keep nothing
 * between calls, so each refresh builds its view afresh; the two view builders lean on the small
 * text, colour and rounding helpers. Only the load graph has a memory: each added point is joined
 * to the one before, so points must be added in time order. A folder or file that cannot be opened
 * gives an empty list, not an exception.
 */
#include "server/monitor_view.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/numbers.hpp"

namespace trv {

std::string ServiceStateText(TServiceState state) {
    switch (state) {
        case ssStopped: return "Stopped";
        case ssStartPending: return "Start Pending";
        case ssStopPending: return "Stop Pending";
        case ssRunning: return "Running";
        case ssContinuePending: return "Continue Pending";
        case ssPausePending: return "Pause Pending";
        case ssPaused: return "Paused";
    }
    // Reached only by a value outside the enumerators, which shows as blank text.
    return {};
}

// Removes each tag wherever it stands, paired or not; the match is exact, so "<B>" stays in the
// text.
std::string StripMarkup(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "<b>") == 0) {
            // The loop's own increment skips the tag's last character, hence one less than its
            // length here and below.
            i += 2;
        } else if (text.compare(i, 4, "</b>") == 0) {
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Without a service the struct's defaults are the answer. A pending state turns off start, stop,
// pause and resume together, so no operation is offered while another is under way.
TServiceControlsView ServiceControlsView(bool installed, TServiceState state, std::optional<TServiceStartup> startType) {
    TServiceControlsView v;
    if (!installed) return v;
    // Indexed by the numeric value of the startup type, so the order here has to follow that
    // enumeration.
    static const char* const kStartTypes[] = {"Automatic", "Manual", "Disabled"};
    v.installed = true;
    v.stateText = ServiceStateText(state);
    v.connectEnabled = state == ssRunning;
    v.installedText = "Installed";
    v.installEnabled = false;
    v.uninstallEnabled = true;
    v.startTypeIndex = startType ? static_cast<int32_t>(*startType) : -1;
    // An unreadable start type of an installed service shows blank, unlike the "N/A" of a missing
    // service.
    v.startTypeText = startType ? kStartTypes[v.startTypeIndex] : "";
    v.startTypeEnabled = true;
    v.startEnabled = state == ssStopped;
    v.stopEnabled = state == ssRunning;
    v.pauseEnabled = state == ssRunning;
    v.resumeEnabled = state == ssPaused;
    return v;
}

TCellColour SquareColour(const std::string& status) {
    if (status == "busy") return TCellColour::Red;
    if (status == "parsing") return TCellColour::Yellow;
    return TCellColour::Green;
}

TCellColour StatusCellColour(const std::string& status) {
    if (status == "busy") return TCellColour::Red;
    if (status == "parsing") return TCellColour::Yellow;
    return TCellColour::White;
}

int32_t SquaresPerRow(int32_t n) { return n <= 0 ? 0 : RoundHalfEven32(std::sqrt(double(n))); }

namespace {
// Text beyond 255 characters is cut, so this suits short lines of numbers; the arguments must
// match the format.
std::string Printf(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}
}  // namespace

TStatusView ComputeStatusView(const std::vector<TOptimizerStats>& workers, TOverviewStats& overview, int32_t n,
                              int32_t port) {
    TStatusView v;
    v.total = n;
    v.portLine = Printf("Listening on port <b>%d</b>", port);
    // Without workers there is nothing to square or to share the load.
    v.perRow = workers.empty() ? 0 : std::max<int32_t>(SquaresPerRow(n), 1);
    int32_t jobs = 0;
    for (const TOptimizerStats& w : workers) {
        // Only the displayed status is cut to ten characters; the colour and the busy count use
        // the whole word.
        v.rows.push_back({std::to_string(w.ThreadId), w.Status.substr(0, 10), std::to_string(w.JobCount),
                          w.getMinTime(), w.getMaxTime(), w.getAveTimeAsString()});
        v.squares.push_back(SquareColour(w.Status));
        if (w.Status == "busy" || w.Status == "parsing") ++v.busy;
        jobs += w.JobCount;
    }
    // The share is taken of n, not of the rows passed in: 2 busy of 3 gives 66.67, shown as 67.
    v.loadPercent = n > 0 ? RoundHalfEven32(v.busy * 100.0 / n) : 0;
    v.threadsLine = Printf("Threads <b>%d</b> busy + <b>%d</b> waiting = <b>%d</b> total (load <b>%d%%</b>)", v.busy,
                           n - v.busy, n, v.loadPercent);
    v.jobsLine = Printf("Jobs %d", jobs);
    v.connectionsLine = Printf("Connections %d (max %d)", overview.ConnectionCount, overview.MaxConnections);
    v.queueLine = Printf("Queue %d (max %d)", overview.QueueLength, overview.MaxQueueLength);
    v.startedLine = "Started <b>" + overview.getStartTime() + "</b> Uptime <b>" + overview.getUpTime() + "</b>";
    return v;
}

std::vector<std::string> StatsDocumentLines(const std::vector<std::string>& wireLines) {
    std::string doc;
    for (const std::string& line : wireLines) {
        const bool codeLine = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                              std::isdigit(static_cast<unsigned char>(line[1])) &&
                              std::isdigit(static_cast<unsigned char>(line[2])) && (line.size() == 3 || line[3] == ' ');
        if (codeLine) continue;
        // Lines are joined without a separator, because the document is split again at its tags,
        // not where the wire broke it.
        doc += line.compare(0, 2, "..") == 0 ? line.substr(1) : line;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Cuts between a closing and an opening bracket: "<a><b>x</b></a>" becomes "<a>", "<b>x</b>"
    // and "</a>". Writing the bound as i + 1 keeps an empty document from wrapping below zero.
    for (std::size_t i = 0; i + 1 < doc.size(); ++i)
        if (doc[i] == '>' && doc[i + 1] == '<') {
            lines.push_back(doc.substr(start, i + 1 - start));
            start = i + 1;
        }
    if (start < doc.size()) lines.push_back(doc.substr(start));
    return lines;
}

std::vector<TLogFileEntry> LogFolderFiles(const std::string& folder) {
    std::vector<TLogFileEntry> files;
    std::error_code ec;
    // The error-code forms keep a failing folder from throwing; an error part way ends the walk
    // with the files found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        // Links are not followed: the page shows the folder's own files.
        if (!it->is_regular_file(sizeError) || it->is_symlink(sizeError)) continue;
        const uint64_t size = it->file_size(sizeError);
        files.push_back({it->path().filename().string(), it->path().string(), sizeError ? 0 : size});
    }
    std::sort(files.begin(), files.end(), [](const TLogFileEntry& a, const TLogFileEntry& b) { return a.name < b.name; });
    return files;
}

std::vector<std::string> TailLines(const std::string& path, std::size_t maxLines) {
    constexpr std::streamoff kTail = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in || maxLines == 0) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A file of 100000 bytes is read from offset 34464; one of 64 KB or less is read from its
    // start.
    const std::streamoff from = std::max<std::streamoff>(0, size - kTail);
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The file may have shrunk since its size was taken, so only the bytes really read are kept.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A read that began inside a line drops that part line.
    if (from > 0) start = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // Steps over the line end, so a final one adds no empty line.
        start = end + 1;
    }
    if (lines.size() > maxLines) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(maxLines));
    return lines;
}

// The minimum width of 4 keeps the shift in Add from moving the last point's column below 0.
TLoadGraph::TLoadGraph(int32_t width, int32_t height)
    : py(std::max(height, 1)), FWidth(std::max(width, 4)), FHeight(std::max(height, 1)),
      FColumns(std::size_t(FWidth), {-1, -1}) {}

void TLoadGraph::Add(int32_t busy, int32_t n) {
    // One row is the idle line; the others share the load. No workers: no load.
    LoadY = (n > 0 ? RoundHalfEven32(double(busy) * (FHeight - 1) / n) : 0) + 1;
    // With 10 rows and 3 of 4 busy, 6.75 rounds to 7, LoadY is 8 and the row is 2; idle gives row
    // 9 and full load row 0. busy must not exceed n, or the row would be negative.
    const int32_t y = FHeight - LoadY;
    // py starts one row below the grid, so it is clamped before the span is drawn.
    const int32_t from = std::min(std::clamp(py, 0, FHeight - 1), y);
    const int32_t to = std::max(std::clamp(py, 0, FHeight - 1), y);
    FColumns[std::size_t(LoadX)] = {from, to};
    px = LoadX;
    py = y;
    ++LoadX;
    // At width 10 this happens when LoadX reaches 9: columns 5 to 9 move to 0 to 4, 5 to 9 are
    // blanked, and drawing goes on at column 4. For an odd width the halves overlap by one column,
    // so the copy must run from left to right.
    if (LoadX >= FWidth - 1) {
        const int32_t half = FWidth / 2;
        for (int32_t x = 0; x + half < FWidth; ++x) FColumns[std::size_t(x)] = FColumns[std::size_t(x + half)];
        for (int32_t x = FWidth - half; x < FWidth; ++x) FColumns[std::size_t(x)] = {-1, -1};
        LoadX -= half;
        px = LoadX - 1;
    }
}

}  // namespace trv
