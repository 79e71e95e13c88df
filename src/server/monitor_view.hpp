// What the console monitor shows, worked out without a terminal: the service controls and their
// enabling, the figures of a server running in the monitor, the thread squares and the load graph.
// The monitor (monitor.hpp) only draws these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/service_control.hpp"
#include "server/stats.hpp"

namespace trv {

std::string ServiceStateText(TServiceState state);

// Labels may hold "<b>…</b>" for bold parts; this gives the plain text.
std::string StripMarkup(const std::string& text);

// The service parts of the "Status" and "Service" pages.
struct TServiceControlsView {
    bool installed = false;           // the "installed" panel instead of the "not installed" one
    std::string stateText = "N/A";    // RzLabel11 and RzLabel4
    bool connectEnabled = false;
    std::string installedText = "Not Installed";  // RzLabel2
    bool installEnabled = true;
    bool uninstallEnabled = false;
    int32_t startTypeIndex = -1;      // 0 "Automatic", 1 "Manual", 2 "Disabled"; -1 none shown
    std::string startTypeText = "N/A";
    bool startTypeEnabled = false;
    bool startEnabled = false;
    bool stopEnabled = false;
    bool pauseEnabled = false;
    bool resumeEnabled = false;
};

// installed: the manager has the program's service; startType: empty when it could not be read.
TServiceControlsView ServiceControlsView(bool installed, TServiceState state = ssStopped,
                                         std::optional<TServiceStartup> startType = std::nullopt);

enum class TCellColour { White, Red, Yellow, Green };

// Square and grid colour of a worker's status.
TCellColour SquareColour(const std::string& status);
TCellColour StatusCellColour(const std::string& status);

// Squares per row for n workers: the square root of n rounded; 0 for none.
int32_t SquaresPerRow(int32_t n);

// The figures of one refresh of a server running in the monitor.
struct TStatusView {
    std::vector<std::array<std::string, 6>> rows;  // "Thread", "Status", "Jobs", "Min", "Max", "Avg" per worker
    std::vector<TCellColour> squares;              // one per worker, in list order
    int32_t perRow = 0;                            // squares per row
    int32_t busy = 0;                              // busy and parsing workers
    int32_t total = 0;                             // the thread count n
    int32_t loadPercent = 0;                       // 0 without workers
    std::string threadsLine;                       // RzLabel14 (markup)
    std::string jobsLine;                          // Label1
    std::string connectionsLine;                   // Label2
    std::string queueLine;                         // RzLabel15
    std::string startedLine;                       // RzLabel16 (markup)
    std::string portLine;                          // RzLabel13 (markup)
};

// workers: the worker rows; n: the thread count; overview: updated by getUpTime.
TStatusView ComputeStatusView(const std::vector<TOptimizerStats>& workers, TOverviewStats& overview, int32_t n,
                              int32_t port);

// The STATS answer as the monitor shows it: the wire lines of one exchange (line ends removed, the
// "." line excluded) without greeting and reply-code lines, dot-stuffing undone, the document one
// element a line.
std::vector<std::string> StatsDocumentLines(const std::vector<std::string>& wireLines);

// A file of the log folder, for the "Log Files" page.
struct TLogFileEntry {
    std::string name;  // the file name
    std::string path;  // folder and name
    uint64_t size = 0; // bytes
};

// The regular files of the folder, sorted by name (the day's logs in date order); empty when the
// folder cannot be read.
std::vector<TLogFileEntry> LogFolderFiles(const std::string& folder);

// The last maxLines lines of the file (line ends removed; only the file's last 64 KB are read);
// empty when it cannot be read.
std::vector<std::string> TailLines(const std::string& path, std::size_t maxLines);

// The load graph in character cells: one column per refresh, a line from the last point to the new
// one; at the right edge the right half moves onto the left half.
class TLoadGraph {
public:
    TLoadGraph(int32_t width, int32_t height);

    // One refresh: busy of n workers (none: load 0).
    void Add(int32_t busy, int32_t n);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // Rows (0 = top) covered in column x; {-1, -1} where nothing is drawn.
    std::pair<int32_t, int32_t> Column(int32_t x) const { return FColumns[std::size_t(x)]; }

    int32_t LoadX = 0;  // the next column
    int32_t LoadY = 0;  // the last height, in rows above the bottom edge
    int32_t px = 0;     // the last point drawn
    int32_t py;         // row; starts at the height (below the last row)

private:
    int32_t FWidth;
    int32_t FHeight;
    std::vector<std::pair<int32_t, int32_t>> FColumns;
};

}  // namespace trv
