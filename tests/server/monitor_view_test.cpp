#include "server/monitor_view.hpp"

#include <gtest/gtest.h>

#include "model/io_fixture.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace trv::test {
namespace {

std::vector<TOptimizerStats> Workers(const std::vector<std::string>& states) {
    std::vector<TOptimizerStats> list;
    int32_t id = 100;
    for (const std::string& s : states) {
        TOptimizerStats w;
        w.ThreadId = id++;
        w.Status = s;
        w.JobCount = 2;
        list.push_back(w);
    }
    return list;
}

TEST(MonitorView, SquaresPerRowIsTheRoundedSquareRoot) {
    const struct {
        int32_t n, perRow;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {6, 2}, {7, 3}, {8, 3}, {16, 4}};
    for (const auto& c : cases) EXPECT_EQ(SquaresPerRow(c.n), c.perRow) << c.n;

    TOverviewStats overview;
    const TStatusView v = ComputeStatusView(Workers(std::vector<std::string>(8, "waiting")), overview, 8, 2504);
    EXPECT_EQ(v.perRow, 3);
    EXPECT_EQ(v.squares.size(), 8u);  // three rows: 3, 3 and 2
    EXPECT_EQ((v.squares.size() + std::size_t(v.perRow) - 1) / std::size_t(v.perRow), 3u);
}

TEST(MonitorView, ThreadsLineCountsParsingAsBusy) {
    TOverviewStats overview;
    overview.ConnectionCount = 2;
    overview.MaxConnections = 5;
    overview.QueueLength = 1;
    overview.MaxQueueLength = 7;
    const TStatusView v =
        ComputeStatusView(Workers({"busy", "parsing", "busy", "waiting for master data"}), overview, 4, 2504);
    EXPECT_EQ(StripMarkup(v.threadsLine), "Threads 3 busy + 1 waiting = 4 total (load 75%)");
    EXPECT_EQ(v.threadsLine, "Threads <b>3</b> busy + <b>1</b> waiting = <b>4</b> total (load <b>75%</b>)");
    EXPECT_EQ(v.loadPercent, 75);
    EXPECT_EQ(v.squares, (std::vector<TCellColour>{TCellColour::Red, TCellColour::Yellow, TCellColour::Red,
                                                   TCellColour::Green}));
    EXPECT_EQ(v.rows[3][1], "waiting fo");  // cut to 10
    EXPECT_EQ(v.rows[0][0], "100");
    EXPECT_EQ(v.jobsLine, "Jobs 8");
    EXPECT_EQ(v.connectionsLine, "Connections 2 (max 5)");
    EXPECT_EQ(v.queueLine, "Queue 1 (max 7)");
    EXPECT_EQ(StripMarkup(v.portLine), "Listening on port 2504");
    EXPECT_EQ(StatusCellColour("waiting"), TCellColour::White);
}

TEST(MonitorView, NoWorkersGiveNoSquaresAndNoLoad) {
    TOverviewStats overview;
    const TStatusView v = ComputeStatusView({}, overview, 0, 2504);
    EXPECT_EQ(v.perRow, 0);
    EXPECT_TRUE(v.squares.empty());
    EXPECT_EQ(v.loadPercent, 0);
    EXPECT_EQ(StripMarkup(v.threadsLine), "Threads 0 busy + 0 waiting = 0 total (load 0%)");
    TLoadGraph graph(10, 4);
    graph.Add(0, 0);
    EXPECT_EQ(graph.LoadY, 1);
    EXPECT_EQ(graph.Column(0), std::make_pair(3, 3));
}

TEST(MonitorView, ServiceControlsEnabling) {
    const struct {
        bool installed;
        TServiceState state;
        const char* stateText;
        bool connect, install, uninstall, start, stop, pause, resume;
    } cases[] = {
        {false, ssStopped, "N/A", false, true, false, false, false, false, false},
        {true, ssStopped, "Stopped", false, false, true, true, false, false, false},
        {true, ssRunning, "Running", true, false, true, false, true, true, false},
        {true, ssPaused, "Paused", false, false, true, false, false, false, true},
        {true, ssStartPending, "Start Pending", false, false, true, false, false, false, false},
        {true, ssStopPending, "Stop Pending", false, false, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        const TServiceControlsView v = ServiceControlsView(c.installed, c.state, ssManual);
        const std::string what = std::string(c.stateText) + (c.installed ? " installed" : " not installed");
        EXPECT_EQ(v.installed, c.installed) << what;
        EXPECT_EQ(v.stateText, c.stateText) << what;
        EXPECT_EQ(v.installedText, c.installed ? "Installed" : "Not Installed") << what;
        EXPECT_EQ(v.connectEnabled, c.connect) << what;
        EXPECT_EQ(v.installEnabled, c.install) << what;
        EXPECT_EQ(v.uninstallEnabled, c.uninstall) << what;
        EXPECT_EQ(v.startEnabled, c.start) << what;
        EXPECT_EQ(v.stopEnabled, c.stop) << what;
        EXPECT_EQ(v.pauseEnabled, c.pause) << what;
        EXPECT_EQ(v.resumeEnabled, c.resume) << what;
        EXPECT_EQ(v.startTypeEnabled, c.installed) << what;
        EXPECT_EQ(v.startTypeText, c.installed ? "Manual" : "N/A") << what;
    }
    // A start type that cannot be read shows nothing; the list stays usable.
    const TServiceControlsView unread = ServiceControlsView(true, ssRunning, std::nullopt);
    EXPECT_EQ(unread.startTypeIndex, -1);
    EXPECT_EQ(unread.startTypeText, "");
    EXPECT_TRUE(unread.startTypeEnabled);
}

TEST(MonitorView, StatsAnswerWithAndWithoutReplyCodes) {
    const std::vector<std::string> expected = {"<stats>", "<threads count=\"2\"/>", "</stats>"};
    EXPECT_EQ(StatsDocumentLines({"<stats><threads count=\"2\"/></stats>"}), expected);
    EXPECT_EQ(StatsDocumentLines({"200 Trevalo 5.0", "100", "<stats><threads count=\"2\"/>", "</stats>"}), expected);
    EXPECT_EQ(StatsDocumentLines({"..x", "2001"}), (std::vector<std::string>{".x2001"}));
    EXPECT_TRUE(StatsDocumentLines({}).empty());
}

TEST(MonitorView, LoadGraphDrawsLinesAndScrollsByHalf) {
    TLoadGraph graph(8, 5);
    graph.Add(2, 2);  // full load: the top row, joined to the start point at the bottom
    EXPECT_EQ(graph.Column(0), std::make_pair(0, 4));
    graph.Add(1, 2);  // half: row 2, a line from row 0
    EXPECT_EQ(graph.Column(1), std::make_pair(0, 2));
    for (int i = 0; i < 4; ++i) graph.Add(0, 2);  // idle: the bottom row
    EXPECT_EQ(graph.LoadX, 6);
    graph.Add(2, 2);  // column 6 reaches width - 1: the right half moves left
    EXPECT_EQ(graph.LoadX, 3);
    EXPECT_EQ(graph.px, 2);
    EXPECT_EQ(graph.Column(2), std::make_pair(0, 4));  // the column just drawn, moved
    EXPECT_EQ(graph.Column(0), std::make_pair(4, 4));
    for (int x = 4; x < 8; ++x) EXPECT_EQ(graph.Column(x), std::make_pair(-1, -1)) << x;
    graph.Add(0, 2);
    EXPECT_EQ(graph.Column(3), std::make_pair(0, 4));  // joined to the moved point
}

// The "Log Files" page: the folder's regular files in name order, the tail of one by whole lines
// (a read that starts inside a line drops that part).
TEST(MonitorView, LogFolderFilesAndTheirTail) {
    TServerFolders folders;
    const std::string dir = folders.Dir("done");
    folders.Write("done/Trevalo_20260102.log", "b1\r\nb2\n");
    folders.Write("done/Trevalo_20260101.log", "a1\n");
    std::filesystem::create_directories(folders.Path("done/sub.log"));
    std::filesystem::create_symlink(folders.Path("done/Trevalo_20260101.log"), folders.Path("done/link.log"));
    const std::vector<TLogFileEntry> files = LogFolderFiles(dir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "Trevalo_20260101.log");
    EXPECT_EQ(files[1].name, "Trevalo_20260102.log");
    EXPECT_EQ(files[1].size, 7u);
    EXPECT_EQ(TailLines(files[1].path, 5), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(TailLines(files[1].path, 1), (std::vector<std::string>{"b2"}));
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    const std::string path = folders.Write("done/big.log", big);
    const std::vector<std::string> tail = TailLines(path, 100000);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.back(), "line 19999");
    EXPECT_EQ(tail.front().rfind("line ", 0), 0u);  // whole lines only
    EXPECT_LT(tail.size(), 20000u);
    EXPECT_TRUE(LogFolderFiles(folders.Path("no such folder")).empty());
    EXPECT_TRUE(TailLines(folders.Path("no such file"), 3).empty());
}

}  // namespace
}  // namespace trv::test
