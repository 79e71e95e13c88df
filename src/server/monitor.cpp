/*
 * Runs a full-screen terminal monitor on curses that shows and controls the installed service, can
 * run the server inside its own process and can ask a server for its figures over TCP. RunMonitor
 * blocks the stop signals, then Execute loops on one thread: draw, wait briefly for a key, look
 * for a signal, handle the key, run the timer. Key handlers and the timer leave their results in
 * fields such as FControls, FStatus and FStatsDocument, which the Draw methods turn into text on
 * the next pass. FormCreate and FormShow must run before the loop and FormDestroy after it,
 * because that is where a running server is stopped.
 */
#include "server/monitor.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <pthread.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "foundation/buffered_logger.hpp"
#include "model/file_lock.hpp"
#include "model/io.hpp"
#include "model/static_data.hpp"
#include "model/trv_config.hpp"
#include "server/process_startup.hpp"
#include "server/run.hpp"
#include "server/service_host.hpp"
#include "server/stats.hpp"

// Last: curses' function-like macros (move, erase, timeout…) would clash with C++ names.
#define NCURSES_NOMACROS
#include <ncurses.h>

extern char** environ;

namespace trv {

namespace {

// The index is the page number that Draw and HandleKey switch on, so a new order here needs the
// same change there and in the jumps to page 3. A name can have 9 characters at most, as "Log
// Files" has, because the tenth holds the terminating zero.
constexpr char kPages[][10] = {"Status", "Config", "Log Files", "Service", "Stats", "About"};
constexpr int kPageCount = 6;
constexpr char kCloseQuestion[] =
    "Warning! The Trevalo is running interactively. If you close this window, the software will shut "
    "down.\r\n\r\nDo you want to continue closing?";

// Starts at 1 because curses keeps pair 0 for the terminal's default colours. Execute gives the
// pairs their colours.
enum TPair : short { pBusy = 1, pParsing, pIdle, pCell, pGraph, pTitle };

short PairOf(TCellColour c) {
    switch (c) {
        case TCellColour::Red: return pBusy;
        case TCellColour::Yellow: return pParsing;
        case TCellColour::Green: return pIdle;
        case TCellColour::White: return pCell;
    }
    return pCell;
}

// Text with "<b>…</b>" parts in bold, cut at the screen's edge.
void PutMarkup(int y, int x, const std::string& text) {
    bool bold = false;
    ::wmove(stdscr, y, x);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "<b>") == 0) {
            bold = true;
            // Two here and one from the loop's own step pass over the three characters of the tag;
            // the closing tag below needs three and one.
            i += 2;
            continue;
        }
        if (text.compare(i, 4, "</b>") == 0) {
            bold = false;
            i += 3;
            continue;
        }
        int cy, cx;
        getyx(stdscr, cy, cx);
        // Stops before the last column, and also when a character such as a line break has moved
        // the cursor to another row.
        if (cx >= COLS - 1 || cy != y) break;
        ::waddch(stdscr, static_cast<unsigned char>(text[i]) | (bold ? A_BOLD : A_NORMAL));
    }
}

// Clips instead of failing, so callers need not check the screen size. A row off the screen is
// dropped, and the last column stays free: with 80 columns, text at column 17 is cut to 62
// characters.
void Put(int y, int x, const std::string& text, attr_t attr = A_NORMAL) {
    if (y < 0 || y >= LINES || x >= COLS) return;
    ::wattron(stdscr, attr);
    ::mvwaddnstr(stdscr, y, x, text.c_str(), std::max(0, COLS - x - 1));
    ::wattroff(stdscr, attr);
}

// A button: its key and caption, dimmed while disabled.
int PutButton(int y, int x, char key, const std::string& caption, bool enabled) {
    const std::string text = std::string("[") + key + "] " + caption;
    Put(y, x, text, enabled ? A_BOLD : A_DIM);
    // The result is the column for the next button, two cells further on: "[s] Start" at column 1
    // takes 9 cells, so the next one begins at 12.
    return x + static_cast<int>(text.size()) + 2;
}

// Wraps text for a box. Paragraphs end at "\r\n", and an empty one gives a blank line. The width
// must be at least 1, or the inner loop would remove nothing and never end; both callers pass 16
// or more.
std::vector<std::string> SplitLines(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find("\r\n", start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (para.empty()) lines.emplace_back();
        while (!para.empty()) {
            // Searching from index width, not width - 1, lets a line fill the box when the blank
            // comes right after it: with width 5, "abcde fg" gives "abcde" and "fg".
            std::size_t cut = para.size() <= width ? para.size() : para.rfind(' ', width);
            // A word longer than the line is cut in the middle. The test for 0 matters when the
            // last usable blank is the first character, since a cut of 0 would loop forever.
            if (cut == std::string::npos || cut == 0) cut = std::min(width, para.size());
            lines.push_back(para.substr(0, cut));
            para.erase(0, cut);
            while (!para.empty() && para.front() == ' ') para.erase(0, 1);
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// The settings file named on the command line, for /install to use too.
std::vector<std::string> IniSwitchOf(const std::vector<std::string>& args) {
    // Begins after the program name and ends one short of the last argument, so a switch without a
    // value is ignored. The first switch found wins.
    for (std::size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "-ini" || args[i] == "-inifile" || args[i] == "/ini" || args[i] == "/inifile") {
            std::error_code ec;
            // Made absolute so that the path keeps its meaning for a process with another working
            // directory.
            return {"-ini", std::filesystem::absolute(args[i + 1], ec).string()};
        }
    return {};
}

// Returns the first executable match in PATH order, or an empty string when there is none, which
// ExecInstaller reads as "not found". Empty PATH entries are skipped and do not stand for the
// current folder.
std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The one set that RunMonitor blocks, Execute polls and ExecInstaller unblocks around its execve.
// These uses must stay the same: a signal that is polled but not blocked would take its default
// action and end the process without stopping the server in order.
sigset_t StopSignals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    return s;
}

// What /install or /uninstall will do, asked before it runs.
std::string InstallerQuestion(const std::string& verb, const std::vector<std::string>& command) {
    std::string line;
    // Joined for reading, without quotes. ExecInstaller hands over the arguments separately, so a
    // blank inside a path does no harm there.
    for (const std::string& a : command) line += (line.empty() ? "" : " ") + a;
    const std::string unit = std::string(kServiceUnitFolder) + kMonitoredService + ".service";
    if (verb == "/install")
        return std::string("Install the service ") + kMonitoredService + "?\r\n\r\nThis runs " + line +
               "\r\n\r\nIt creates the system user " + kServiceUser +
               " when it is missing, gives it the log, input, original-data, output and image folders of the "
               "settings, writes " +
               unit + " and reloads systemd. This monitor ends (a server run in it stops first).";
    return std::string("Uninstall the service ") + kMonitoredService + "?\r\n\r\nThis runs " + line +
           "\r\n\r\nIt disables the service and removes " + unit +
           " (the user, the folders and the log stay). This monitor ends (a server run in it stops first).";
}

}  // namespace

TMainForm::TMainForm(std::vector<std::string> args, std::shared_ptr<IServiceControl> control)
    : FArgs(std::move(args)), FControl(std::move(control)) {}

// Covers a form that goes away without FormDestroy, for example when Execute throws. After a
// normal end both calls find nothing to do. An exception must not leave a destructor, as that
// would terminate the program.
TMainForm::~TMainForm() {
    try {
        StopServer();
    } catch (...) {
    }
    CloseTCP();
}

void TMainForm::FormCreate() {
    Run.reset();
    TRVConfig = std::make_unique<TTRVConfig>(GetIO()->GetProperties().IniFileName());
}

void TMainForm::FormShow() {
    ServiceInfo = nullptr;
    ServiceManager = std::make_unique<TServiceManager>(FControl);
    ServiceManager->SetAllowLocking(true);
    try {
        ServiceManager->SetActive(true);
    } catch (const std::exception&) {
        // no service manager to ask: shown as not installed
    }
    if (ServiceManager->Active()) {
        try {
            ServiceInfo = ServiceManager->GetServiceByName(kMonitoredService);
            // The monitor shows what the service does now, not what it did at the last request.
            ServiceInfo->SetLive(true);
        } catch (const std::exception&) {
            // Also undoes the assignment when SetLive throws. A null ServiceInfo is what the other
            // methods take as "not installed", so a half-prepared one must not remain.
            ServiceInfo = nullptr;
        }
    }
    ShowTitle();
    RefreshServiceControls();
}

void TMainForm::ShowTitle() {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Ostrandi Trevalo Optimizer v%s %s", GetFileVersionText().c_str(), "");
    FTitle = buf;
}

void TMainForm::PageControl1Change(int page) {
    // Wraps in both directions. The added kPageCount is needed because % keeps the sign in C++:
    // page -1 gives -1 + 6 = 5, the last page, and page 6 gives 0.
    FPage = (page % kPageCount + kPageCount) % kPageCount;
    RefreshServiceControls();
}

// Asks the service for its state and turns the answer into the texts and enabled flags that the
// pages draw and HandleKey checks. It runs on a page change and after a service operation, not on
// each drawing, so a change made elsewhere shows up at the next of these.
void TMainForm::RefreshServiceControls() {
    if (ServiceInfo == nullptr) {
        FControls = ServiceControlsView(false);
        return;
    }
    TServiceState state;
    try {
        state = ServiceInfo->GetState();
    } catch (const std::exception& e) {
        ShowError(e.what());
        // Leaves FControls as it was, so the pages keep showing the last known state. A start type
        // that cannot be read is milder: the state and the buttons are still updated.
        return;
    }
    std::optional<TServiceStartup> startType;
    try {
        startType = ServiceInfo->GetStartType();
    } catch (const std::exception&) {
        // shown as nothing
    }
    FControls = ServiceControlsView(true, state, startType);
}

// Gives the service buttons one way to deal with errors. Without a service nothing happens, an
// exception ends as a message, and after success the controls are read again so that the enabled
// buttons fit the new state.
template <class F>
void TMainForm::ServiceOperation(F&& op) {
    if (ServiceInfo == nullptr) return;
    try {
        op();
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    RefreshServiceControls();
}

void TMainForm::RzBitBtn1Click() { ExecInstaller("/install"); }
void TMainForm::RzBitBtn2Click() { ExecInstaller("/uninstall"); }
void TMainForm::RzBitBtn3Click() { ServiceOperation([&] { ServiceInfo->ServiceStart(true); }); }
void TMainForm::RzBitBtn4Click() { ServiceOperation([&] { ServiceInfo->ServiceStop(true); }); }
void TMainForm::RzBitBtn5Click() { ServiceOperation([&] { ServiceInfo->ServicePause(true); }); }
void TMainForm::RzBitBtn6Click() { ServiceOperation([&] { ServiceInfo->ServiceContinue(true); }); }
void TMainForm::RzBitBtn7Click() {
    // One server at a time in this process. Run stays set until StopServer or a failed start
    // clears it, and the key for this button works all that time.
    if (Run) return;
    StartServer();
}
void TMainForm::RzBitBtn8Click() { PageControl1Change(3); }
void TMainForm::RzBitBtn10Click() { PageControl1Change(3); }

void TMainForm::RzComboBox1Change(int itemIndex) {
    if (ServiceInfo == nullptr || itemIndex < 0 || itemIndex > 2) return;
    // The index is cast straight to the enum, so the values 0, 1 and 2 of TServiceStartup must
    // mean automatic, manual and disabled, the order in which HandleKey maps a, m and d.
    ServiceOperation([&] { ServiceInfo->SetStartType(static_cast<TServiceStartup>(itemIndex)); });
}

// Starts the server inside the monitor: folders first, then log and static data, then TRun. Either
// failure takes back what was made and restores the labels, so the operator can correct the cause
// and press the button again. The timer goes on after success alone.
void TMainForm::StartServer() {
    FStatusInstallEnabled = false;
    FRunCaption = "Running";
    FLabel12 = "Trevalo Starting... ";
    // The start holds this thread, so without a drawing here the new labels would not appear until
    // it is over.
    if (FCurses) Draw();
    // What the foreground start does before the orchestrator (see app/main.cpp).
    std::setlocale(LC_NUMERIC, "C");
    const std::shared_ptr<IIO> io = GetIO();
    const TTrevaloIniProperties& props = io->GetProperties();
    TStartFolders folders;
    if (const std::vector<std::string> problems = folders.Make(props); !problems.empty()) {
        folders.Undo();
        FLabel12 = "Service Status";
        FRunCaption = "Run Interactively";
        FStatusInstallEnabled = true;
        std::string text = "The server cannot start:";
        for (const std::string& problem : problems) text += "\r\n" + problem;
        ShowError(text);
        return;
    }
    for (const std::string& warning : folders.Warnings()) ShowNotice(warning);
    const std::string version = GetFileVersionText();
    GetStaticData()->SetVersion(version);
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    log->Log("Trevalo5 starting up", 0, LL_INFO);
    log->Log("Trevalo5 version is " + version, 0, LL_INFO);
    io->dumpOptions();
    for (const std::string& problem : MasterDataFileProblems(props)) log->Log(problem, 0, LL_ERROR);
    GetFileLock();
    try {
        TRunOptions options;
        // The callback holds a pointer to the form, so Run must end before the form does.
        // FormDestroy and the destructor both see to that through StopServer.
        options.stopNotice = [this](const std::string& text) { ShowNotice(text); };
        Run = std::make_unique<TRun>(options);
        Run->Start();
    } catch (const std::exception& e) {
        // The order matters: the server goes first, then its lock file, then the folders that may
        // contain it.
        Run.reset();
        // Before the folders go: the input folder may be one the start made.
        GetFileLock()->Retire();
        folders.Undo();
        log->Log(std::string("The server could not run: ") + e.what(), 0, LL_ERROR);
        FLabel12 = "Service Status";
        FRunCaption = "Run Interactively";
        FStatusInstallEnabled = true;
        ShowError(std::string("The server could not run: ") + e.what());
        return;
    }
    ShowTitle();
    // Taken after a successful start and used by Timer1Timer while Run is set. Dropping the graph
    // lets the next drawing of the status page begin a new one.
    Stats = GetStats();
    StaticData = GetStaticData();
    FLabel12 = "Trevalo Running";
    FGraph.reset();
    Timer1 = true;
}

void TMainForm::StopServer() {
    if (!Run) return;
    // Must be read before the Terminate below, or an end asked for here would look like one that
    // came from elsewhere. FormDestroy uses the answer to decide on its warning.
    FServerEndedByItself = Run->IsTerminated() || Run->Finished();
    if (!Run->Finished()) Run->Terminate();
    Run->WaitFor();
    Run.reset();
    // The input folder keeps no lock file of a server that stopped.
    GetFileLock()->Retire();
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    log->Log("Closing down", 0, LL_WARNING);
    // The server's log thread is gone: a last one writes what is still queued.
    TLogThread last;
    last.Start();
    last.Terminate();
    last.WaitFor();
}

// The value -1 means "no connection" wherever TCP is tested. Resetting it keeps a second call from
// closing a descriptor number that may belong to something else by then.
void TMainForm::CloseTCP() {
    if (TCP >= 0) ::close(TCP);
    TCP = -1;
}

void TMainForm::RzBitBtn9Click() {
    CloseTCP();
    const TTrevaloIniProperties& props = GetIO()->GetProperties();
    std::string host = props.Address();
    if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(props.Port());
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0 && found != nullptr) {
        // Close-on-exec keeps the socket out of any program this process turns into or starts.
        TCP = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A service that does not answer must not freeze the monitor.
        timeval tv{5, 0};
        ::setsockopt(TCP, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(TCP, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // The send timeout set above limits the connect as well on Linux, so this line waits about
        // five seconds at most.
        if (::connect(TCP, found->ai_addr, found->ai_addrlen) != 0) CloseTCP();
        ::freeaddrinfo(found);
    }
    // A failed lookup, socket or connect all arrive here with TCP at -1, so one message serves
    // them all.
    if (TCP < 0) {
        ShowError("Cannot connect to the Trevalo Service on this server");
        return;
    }
    Timer1 = true;
}

// Sends one STATS request on the open connection and reads lines until one that is a single dot.
// Any failure closes the connection and clears the document, so that the page does not go on
// showing old figures as current ones.
void TMainForm::FetchStatsDocument() {
    static constexpr char kCommand[] = "STATS\r\n";
    // Leaves out the terminating zero, so 7 bytes go out, and a partial send counts as a failure.
    // MSG_NOSIGNAL turns a connection closed by the peer into an error; otherwise SIGPIPE would
    // end the monitor.
    if (::send(TCP, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL) != ssize_t(sizeof kCommand - 1)) {
        CloseTCP();
        FStatsDocument.clear();
        return;
    }
    std::string pending;
    std::vector<std::string> wire;
    char buf[4096];
    for (;;) {
        // TCP keeps no line borders, so a read may bring half a line or several. With "a\r\nb"
        // pending, "a" is taken and "b" waits for the next read to complete it.
        const std::size_t lf = pending.find('\n');
        if (lf == std::string::npos) {
            const ssize_t n = ::recv(TCP, buf, sizeof buf, 0);
            // Zero means that the peer closed the connection; a negative result is an error or the
            // receive timeout. After a timeout the rest of the answer could still arrive and be
            // mistaken for the next one, so the connection is dropped too.
            if (n <= 0) {
                CloseTCP();
                FStatsDocument.clear();
                return;
            }
            pending.append(buf, std::size_t(n));
            continue;
        }
        std::string line = pending.substr(0, lf);
        pending.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == ".") break;
        wire.push_back(std::move(line));
    }
    FStatsDocument = StatsDocumentLines(wire);
}

// Called by Execute about twice a second while Timer1 is set. It copies the figures of a server in
// this process into fields for drawing and, with a connection open, fetches the document as well.
void TMainForm::Timer1Timer() {
    if (Run) {
        if (Run->IsTerminated() || Run->Finished()) {
            FLabel12 = "Closing";
            // Asks the loop to end but does not stop the server here. Execute draws "Closing" once
            // more, and FormDestroy then does the stopping and warns the operator.
            FQuit = true;
            return;
        }
        const TTrevaloIniProperties& props = GetIO()->GetProperties();
        std::vector<TOptimizerStats> workers;
        TOverviewStats overview;
        Stats->GetOptimizerStats(workers);
        Stats->GetOverviewStats(overview);
        const int32_t n = Stats->GetOptimizerThreadCount();
        FStatus = ComputeStatusView(workers, overview, n, props.Port());
        FHasStatus = true;
        // The graph exists once the status page has drawn it, since its size depends on the
        // screen. Load from before that is not recorded.
        if (FGraph) FGraph->Add(FStatus.busy, n);
        FStatsGrid = {{"Containers", int64_t(StaticData->ContainerList().Count())},
                      {"Products", int64_t(StaticData->ProductList().Count())},
                      {"Configs", int64_t(StaticData->ConfigList().Count())},
                      {"PDraws", int64_t(StaticData->PDrawList().Count())},
                      {"Stack Codes", int64_t(StaticData->StackCodeList().Count())},
                      {"Stack Rules", int64_t(StaticData->StackRuleList().Count())}};
    }
    if (TCP >= 0) FetchStatsDocument();
}

bool TMainForm::FormCloseQuery() {
    if (!Run) return true;
    return MessageBox(kCloseQuestion, true);
}

// Stops the timer and the connection, then lets go of the service, then stops the server. It has
// to run while curses is still up, because the warning at the end needs a box and a key.
void TMainForm::FormDestroy() {
    Timer1 = false;
    CloseTCP();
    if (ServiceManager) ServiceManager->SetActive(false);
    ServiceManager.reset();
    ServiceInfo = nullptr;
    if (Run) {
        StopServer();
        if (FServerEndedByItself)
            MessageBox("Warning: Trevalo was closed by an external connection. Check today's log file for details.",
                       false);
    }
    TRVConfig.reset();
}

// Replaces this process with the same program run as /install or /uninstall, through sudo unless
// it already runs as root. When that works it does not return, so everything that needs an orderly
// end must be finished before the execve.
void TMainForm::ExecInstaller(const char* verb) {
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::vector<std::string> argStore;
    const bool root = ::geteuid() == 0;
    const std::string sudo = root ? std::string() : FindInPath("sudo");
    // With sudo missing, the bare name serves the text of the question; the check after the
    // question ends the attempt before anything is stopped.
    if (!root) argStore.push_back(sudo.empty() ? std::string("sudo") : sudo);
    argStore.push_back(exe);
    argStore.push_back(verb);
    for (const std::string& a : IniSwitchOf(FArgs)) argStore.push_back(a);
    // It changes the machine and ends the monitor: the operator says so first.
    if (!MessageBox(InstallerQuestion(verb, argStore), true)) return;
    if (!root && sudo.empty()) {
        ShowError("sudo not found: run \"" + exe + " " + verb + "\" as root");
        return;
    }
    // The monitor ends here: a server run in it stops in order first.
    StopServer();
    CloseTCP();
    std::vector<char*> argv;
    // The pointers lead into the strings of argStore, so the vector must not change between here
    // and the execve.
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Gives the terminal back in its normal mode, which a password prompt and the installer's
    // output need.
    if (FCurses) ::endwin();
    // A blocked signal mask survives execve. Without the unblocking, the installer would start
    // with Ctrl-C and a termination request held back.
    const sigset_t stop = StopSignals();
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::execve(argv[0], argv.data(), environ);
    // Reached when execve failed. The error is saved first because later calls may change errno.
    // Then the signals are blocked again for Execute's polling, and the refresh brings back the
    // curses screen.
    const int error = errno;
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    if (FCurses) ::wrefresh(stdscr);
    ShowError("Cannot start " + argStore[0] + ": " + std::strerror(error));
}

void TMainForm::ShowNotice(const std::string& text) {
    if (!FCurses) return;
    // Drawn at once and left standing: the stop holds this thread until it is over.
    const int width = std::max(20, std::min(COLS - 4, 70));
    // The border and a blank on both sides take 4 columns: on an 80-column screen the box is 70
    // wide and the text 66.
    const std::vector<std::string> lines = SplitLines(text, std::size_t(width - 4));
    const int height = static_cast<int>(lines.size()) + 2;
    WINDOW* box = ::newwin(height, width, std::max(0, (LINES - height) / 2), std::max(0, (COLS - width) / 2));
    if (box == nullptr) return;
    ::wborder(box, '|', '|', '-', '-', '+', '+', '+', '+');
    for (std::size_t i = 0; i < lines.size(); ++i) ::mvwaddstr(box, int(i) + 1, 2, lines[i].c_str());
    ::wrefresh(box);
    ::delwin(box);
}

// True means "yes", or a notice that was dismissed. When nobody can be asked, because curses is
// off, no box can be made or the read fails, a question gives false and a notice gives true, so
// nothing is ever confirmed by default.
bool TMainForm::MessageBox(const std::string& text, bool yesNo) {
    if (!FCurses) return !yesNo;
    const int width = std::max(20, std::min(COLS - 4, 70));
    const std::vector<std::string> lines = SplitLines(text, std::size_t(width - 4));
    // Two border rows, one blank row and the row of keys. Three lines of text give a height of 7:
    // text on rows 1 to 3, keys on row 5, border on row 6.
    const int height = static_cast<int>(lines.size()) + 4;
    WINDOW* box = ::newwin(height, width, std::max(0, (LINES - height) / 2), std::max(0, (COLS - width) / 2));
    if (box == nullptr) return !yesNo;
    ::keypad(box, TRUE);
    ::wtimeout(box, -1);
    bool answer = true;
    for (;;) {
        ::werase(box);
        // Plain characters: line-drawing sets depend on the terminal and its locale.
        ::wborder(box, '|', '|', '-', '-', '+', '+', '+', '+');
        for (std::size_t i = 0; i < lines.size(); ++i) ::mvwaddstr(box, int(i) + 1, 2, lines[i].c_str());
        ::wattron(box, A_BOLD);
        ::mvwaddstr(box, height - 2, 2, yesNo ? "[y] Yes   [n] No" : "[Enter] OK");
        ::wattroff(box, A_BOLD);
        ::wrefresh(box);
        // Waits without limit. Meanwhile the timer does not run, and a stop signal stays pending
        // until Execute polls again after the answer.
        const int ch = ::wgetch(box);
        if (ch == ERR) {  // a blocking read fails only when the terminal is gone: the safe answer
            answer = !yesNo;
            break;
        }
        if (ch == 12) {  // Ctrl-L: paint everything again
            ::clearok(curscr, TRUE);
            ::touchwin(stdscr);
            ::wrefresh(stdscr);
            ::touchwin(box);
            continue;
        }
        // Any key but Ctrl-L closes a notice. A question goes on until y, n or Esc (27).
        if (!yesNo) break;
        if (ch == 'y' || ch == 'Y') break;
        if (ch == 'n' || ch == 'N' || ch == 27) {
            answer = false;
            break;
        }
    }
    ::delwin(box);
    ::touchwin(stdscr);
    return answer;
}

// Keys that work on all pages come first, then the page numbers, then the letters of the current
// page. The conditions repeat the enabled flags with which the buttons are drawn, so a change to a
// button must be made in both places.
void TMainForm::HandleKey(int ch) {
    switch (ch) {
        case '\t':
        case KEY_RIGHT: PageControl1Change(FPage + 1); return;
        case KEY_BTAB:
        case KEY_LEFT: PageControl1Change(FPage - 1); return;
        case 'q':
        case 'Q':
        case 3:  // Ctrl-C: the terminal is raw, so it arrives as a key
            if (FormCloseQuery()) FQuit = true;
            return;
        case 12: ::clearok(curscr, TRUE); return;
        default: break;
    }
    if (ch >= '1' && ch <= '0' + kPageCount) {
        PageControl1Change(ch - '1');
        return;
    }
    // Curses codes such as KEY_DOWN lie above 255, and tolower is defined for unsigned char values
    // and EOF alone, so they must not reach it.
    const int keyCh = ch < 256 ? std::tolower(ch) : ch;
    switch (FPage) {
        case 0:
            if (!FControls.installed && keyCh == 'r') RzBitBtn7Click();
            else if (!FControls.installed && keyCh == 'i' && FStatusInstallEnabled) RzBitBtn8Click();
            else if (keyCh == 'c' && ConnectEnabled()) RzBitBtn9Click();
            else if (FControls.installed && keyCh == 'o') RzBitBtn10Click();
            break;
        case 2:
            if (ch != KEY_DOWN && ch != KEY_UP) break;
            // With an empty list the upper limit is max(0, -1) = 0, which keeps the limits of
            // clamp in order.
            FLogSelected = std::clamp(FLogSelected + (ch == KEY_DOWN ? 1 : -1), 0,
                                      std::max(0, static_cast<int>(FLogFiles.size()) - 1));
            FLogRead = {};  // the newly chosen file is read at the next drawing
            break;
        case 1:
            if (ch == KEY_DOWN) ++FConfigTop;
            else if (ch == KEY_UP) --FConfigTop;
            else if (ch == KEY_NPAGE) FConfigTop += std::max(1, LINES - 6);
            else if (ch == KEY_PPAGE) FConfigTop -= std::max(1, LINES - 6);
            // Only the lower end is checked here. DrawConfigPage limits the upper end, since it
            // knows how many lines and rows there are.
            FConfigTop = std::max(0, FConfigTop);
            break;
        case 3:
            if (keyCh == 'i' && FControls.installEnabled) RzBitBtn1Click();
            else if (keyCh == 'u' && FControls.uninstallEnabled) RzBitBtn2Click();
            else if (keyCh == 's' && FControls.startEnabled) RzBitBtn3Click();
            else if (keyCh == 't' && FControls.stopEnabled) RzBitBtn4Click();
            else if (keyCh == 'p' && FControls.pauseEnabled) RzBitBtn5Click();
            else if (keyCh == 'e' && FControls.resumeEnabled) RzBitBtn6Click();
            else if (FControls.startTypeEnabled && (keyCh == 'a' || keyCh == 'm' || keyCh == 'd'))
                RzComboBox1Change(keyCh == 'a' ? 0 : keyCh == 'm' ? 1 : 2);
            break;
        default: break;
    }
}

void TMainForm::Draw() {
    ::werase(stdscr);
    Put(0, 0, std::string(std::size_t(std::max(COLS, 1)), ' '), COLOR_PAIR(pTitle) | A_BOLD);
    Put(0, 1, FTitle, COLOR_PAIR(pTitle) | A_BOLD);
    int x = 1;
    for (int p = 0; p < kPageCount; ++p) {
        // Appended piece by piece: "literal" + std::to_string() trips a false -Wrestrict in GCC 12's
        // inlined concatenation.
        std::string tab(1, ' ');
        tab += std::to_string(p + 1);
        tab += ' ';
        tab += kPages[p];
        tab += ' ';
        Put(1, x, tab, p == FPage ? A_REVERSE | A_BOLD : A_NORMAL);
        x += static_cast<int>(tab.size()) + 1;
    }
    ::mvwhline(stdscr, 2, 0, '-', COLS);
    // The first row that page content may not use. On 24 lines it is 22: pages have rows 3 to 21,
    // and the key help stands on row 23.
    const int bottom = LINES - 2;
    switch (FPage) {
        case 0: DrawStatusPage(3, bottom); break;
        case 1: DrawConfigPage(3, bottom); break;
        case 2: DrawLogFilesPage(3, bottom); break;
        case 3: DrawServicePage(3); break;
        case 4: DrawStatsPage(3); break;
        case 5: DrawAboutPage(3); break;
        default: break;
    }
    Put(LINES - 1, 0, FPage == 2 ? "Tab/1-6 page   Up/Down log file   q quit   ^L redraw"
                                 : "Tab/1-6 page   q quit   ^L redraw",
        A_DIM);
    ::wrefresh(stdscr);
}

// Shows the service or start buttons, then the figures. Those of a server run in this process come
// before a document fetched over TCP, and without either the page ends after the label.
void TMainForm::DrawStatusPage(int top, int bottom) {
    int y = top;
    if (!FControls.installed) {
        Put(y++, 1, "Service Status", A_BOLD);
        Put(y++, 1, "Not Installed as service");
        int x = PutButton(y, 1, 'r', FRunCaption, true);
        Put(y, x, "or");
        x = PutButton(y, x + 4, 'i', "Install", FStatusInstallEnabled);
        Put(y, x, "or");
        PutButton(y++, x + 4, 'c', "Connect", ConnectEnabled());
    } else {
        PutMarkup(y++, 1, "Installed as service - state is <b>" + FControls.stateText + "</b>");
        const int x = PutButton(y, 1, 'c', "Connect", ConnectEnabled());
        Put(y, x, "or");
        PutButton(y++, x + 4, 'o', "Control", true);
    }
    ++y;
    Put(y++, 1, FLabel12, A_BOLD);
    if (FHasStatus) {
        PutMarkup(y++, 1, FStatus.startedLine);
        PutMarkup(y++, 1, FStatus.threadsLine);
        PutMarkup(y++, 1, FStatus.portLine);
        Put(y, 1, FStatus.jobsLine);
        Put(y, 20, FStatus.connectionsLine);
        Put(y++, 48, FStatus.queueLine);
    } else if (TCP >= 0) {
        for (const std::string& line : FStatsDocument) {
            if (y >= bottom) break;
            Put(y++, 1, line);
        }
        return;
    }
    if (!FHasStatus) return;
    ++y;
    // The load graph takes the lowest rows, the grid and the squares what is above.
    const int graphHeight = std::min(6, std::max(0, bottom - y - 3));
    // The 3 in the height keeps room for the heading and two workers. On 24 lines without an
    // installed service, y is 13 and bottom 22, so the graph has 6 rows from 16, the heading is on
    // 13 and workers are on 14 and 15.
    const int graphTop = bottom - graphHeight;
    static const int widths[6] = {10, 11, 6, 9, 9, 9};
    static const char* const heads[6] = {"Thread", "Status", "Jobs", "Min", "Max", "Avg"};
    int x = 1;
    for (int c = 0; c < 6; ++c) {
        // A width includes one empty column as a gap, hence the - 1. "Jobs" in a width of 6 is
        // moved by 6 - 1 - 4 = 1, which lines it up with the right-aligned figures below.
        const int pad = c <= 1 ? 0 : std::max(0, widths[c] - 1 - static_cast<int>(std::strlen(heads[c])));
        Put(y, x + pad, heads[c], A_BOLD | A_UNDERLINE);
        x += widths[c];
    }
    ++y;
    for (std::size_t r = 0; r < FStatus.rows.size() && y < graphTop; ++r, ++y) {
        x = 1;
        for (int c = 0; c < 6; ++c) {
            const std::string& cell = FStatus.rows[r][std::size_t(c)];
            const attr_t attr = c == 1 ? COLOR_PAIR(PairOf(StatusCellColour(cell))) : A_NORMAL;
            // Thread and status left-aligned, the figures right-aligned.
            const int pad = c <= 1 ? 0 : std::max(0, widths[c] - 1 - static_cast<int>(cell.size()));
            Put(y, x, std::string(std::size_t(pad), ' ') + cell, attr);
            x += widths[c];
        }
    }
    // One square (two cells) per worker at the right of the grid.
    const int squareLeft = 66;
    // The first test also protects the division below from a zero. The second leaves the squares
    // out when they do not fit: with 80 columns, 4 per row end at 78 and are drawn, while 5 would
    // need 81.
    if (FStatus.perRow > 0 && squareLeft + 3 * FStatus.perRow < COLS) {
        for (std::size_t i = 0; i < FStatus.squares.size(); ++i) {
            // With top 3 and 4 per row, the square with index 5 is on row 7 + 1 = 8 and column 66
            // + 3 = 69.
            const int row = top + 4 + int(i) / FStatus.perRow;
            const int col = squareLeft + 3 * (int(i) % FStatus.perRow);
            if (row < graphTop) Put(row, col, "  ", COLOR_PAIR(PairOf(FStatus.squares[i])));
        }
    }
    if (graphHeight <= 0) return;
    const int graphWidth = std::max(4, COLS - 2);
    // A resized terminal needs a graph of the new size. Its history starts again, with the latest
    // status as its first value.
    if (!FGraph || FGraph->Width() != graphWidth || FGraph->Height() != graphHeight) {
        FGraph = std::make_unique<TLoadGraph>(graphWidth, graphHeight);
        FGraph->Add(FStatus.busy, FStatus.total);
    }
    for (int gy = 0; gy < graphHeight; ++gy) Put(graphTop + gy, 1, std::string(std::size_t(graphWidth), ' '), COLOR_PAIR(pGraph));
    for (int gx = 0; gx < graphWidth; ++gx) {
        const auto [from, to] = FGraph->Column(gx);
        // Draws the column from one row to the other, counted from the top of the graph. A
        // negative start draws nothing.
        for (int gy = from; gy >= 0 && gy <= to; ++gy) Put(graphTop + gy, 1 + gx, "|", COLOR_PAIR(pGraph) | A_BOLD);
    }
}

void TMainForm::DrawConfigPage(int top, int bottom) {
    Put(top, 1, "Section");
    Put(top, 10, "[<All Properties>]", A_BOLD);
    if (!TRVConfig) return;
    const std::vector<std::string>& lines = TRVConfig->GetVLE();
    const int rows = std::max(0, bottom - top - 2);
    // Stops scrolling at the last full screen: 30 lines in 17 rows allow a top of 13. The inner
    // max covers a list shorter than the page.
    FConfigTop = std::min(FConfigTop, std::max(0, static_cast<int>(lines.size()) - rows));
    for (int i = 0; i < rows && FConfigTop + i < static_cast<int>(lines.size()); ++i)
        Put(top + 2 + i, 1, lines[std::size_t(FConfigTop + i)]);
}

void TMainForm::DrawServicePage(int top) {
    Put(top, 1, "Service Status");
    Put(top, 17, FControls.installedText, A_BOLD);
    Put(top + 1, 1, "Startup Type");
    Put(top + 1, 17, "[" + FControls.startTypeText + "]", FControls.startTypeEnabled ? A_NORMAL : A_DIM);
    // The 4 stands for the two brackets and a gap of two: after "[Manual]" at column 17 the first
    // button begins at 17 + 6 + 4 = 27.
    int x = 17 + static_cast<int>(FControls.startTypeText.size()) + 4;
    x = PutButton(top + 1, x, 'a', "Automatic", FControls.startTypeEnabled);
    x = PutButton(top + 1, x, 'm', "Manual", FControls.startTypeEnabled);
    PutButton(top + 1, x, 'd', "Disabled", FControls.startTypeEnabled);
    Put(top + 2, 1, "Service State");
    Put(top + 2, 17, FControls.stateText, A_BOLD);
    x = 1;
    x = PutButton(top + 4, x, 'i', "Install", FControls.installEnabled);
    x = PutButton(top + 4, x, 'u', "Uninstall", FControls.uninstallEnabled);
    x = PutButton(top + 4, x, 's', "Start", FControls.startEnabled);
    x = PutButton(top + 4, x, 't', "Stop", FControls.stopEnabled);
    x = PutButton(top + 4, x, 'p', "Pause", FControls.pauseEnabled);
    PutButton(top + 4, x, 'e', "Resume", FControls.resumeEnabled);
}

void TMainForm::DrawLogFilesPage(int top, int bottom) {
    const auto now = std::chrono::steady_clock::now();
    // Read again at most once a second: the day's log grows while the page is shown.
    if (FLogRead == std::chrono::steady_clock::time_point{} || now - FLogRead >= std::chrono::seconds(1)) {
        FLogRead = now;
        FLogFiles = LogFolderFiles(GetIO()->GetProperties().LogFolder());
        // Covers a selection that no longer fits because the folder has fewer files now; it falls
        // back to the last entry.
        if (FLogSelected < 0 || FLogSelected >= static_cast<int>(FLogFiles.size()))
            FLogSelected = FLogFiles.empty() ? 0 : static_cast<int>(FLogFiles.size()) - 1;
        const int listRows = std::min<int>(static_cast<int>(FLogFiles.size()), 6);
        // The 3 is for the heading, the rule and one free row. On 24 lines with six files listed,
        // 22 - 3 - 6 - 3 = 10 lines of the file are read.
        const int tailRows = std::max(0, bottom - top - listRows - 3);
        FLogTail = FLogFiles.empty() ? std::vector<std::string>{}
                                     : TailLines(FLogFiles[std::size_t(FLogSelected)].path, std::size_t(tailRows));
    }
    Put(top, 1, "Log folder " + GetIO()->GetProperties().LogFolder(), A_BOLD);
    if (FLogFiles.empty()) {
        Put(top + 2, 1, "No log files");
        return;
    }
    // The chosen file in the middle of a list of at most six.
    const int n = static_cast<int>(FLogFiles.size());
    const int listRows = std::min(n, 6);
    // Near the ends the window stops moving and the selection moves inside it. Of 10 files,
    // selecting index 5 shows 2 to 7, and selecting index 9 shows 4 to 9.
    const int first = std::clamp(FLogSelected - listRows / 2, 0, n - listRows);
    int y = top + 1;
    for (int i = first; i < first + listRows; ++i, ++y) {
        const TLogFileEntry& f = FLogFiles[std::size_t(i)];
        const std::string line = f.name + "  " + std::to_string(f.size) + " bytes";
        Put(y, 1, line, i == FLogSelected ? A_REVERSE : A_NORMAL);
    }
    ::mvwhline(stdscr, y++, 0, '-', COLS);
    for (const std::string& line : FLogTail) {
        if (y >= bottom) break;
        Put(y++, 1, line);
    }
}

void TMainForm::DrawAboutPage(int top) {
    // With an error code a failed lookup does not throw; the page then shows an empty path.
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string ini = std::filesystem::absolute(GetIO()->GetProperties().IniFileName(), ec).string();
    Put(top, 1, "Ostrandi Trevalo Optimizer", A_BOLD);
    const std::pair<const char*, std::string> lines[] = {
        {"Program", exe}, {"Version", GetFileVersionText()}, {"Settings file", ini}};
    int y = top + 2;
    for (const auto& [label, value] : lines) {
        Put(y, 1, label);
        Put(y++, 17, value);
    }
}

void TMainForm::DrawStatsPage(int top) {
    // The grid is filled by Timer1Timer from a server run in this process, so the page stays empty
    // until one has run.
    for (std::size_t i = 0; i < FStatsGrid.size(); ++i) {
        Put(top + int(i), 1, FStatsGrid[i].first);
        Put(top + int(i), 22, std::to_string(FStatsGrid[i].second));
    }
}

int TMainForm::Execute() {
    ::initscr();
    // Other methods test this flag before they touch the screen, so it has to be true exactly
    // while curses is active.
    FCurses = true;
    ::raw();
    ::noecho();
    ::keypad(stdscr, TRUE);
    ::curs_set(0);
    if (::has_colors()) {
        ::start_color();
        ::init_pair(pBusy, COLOR_BLACK, COLOR_RED);
        ::init_pair(pParsing, COLOR_BLACK, COLOR_YELLOW);
        ::init_pair(pIdle, COLOR_BLACK, COLOR_GREEN);
        ::init_pair(pCell, COLOR_BLACK, COLOR_WHITE);
        ::init_pair(pGraph, COLOR_RED, COLOR_BLACK);
        ::init_pair(pTitle, COLOR_WHITE, COLOR_BLUE);
    }
    ::wtimeout(stdscr, 100);
    FormCreate();
    FormShow();
    const sigset_t stop = StopSignals();
    auto nextTick = std::chrono::steady_clock::now();
    while (!FQuit) {
        Draw();
        // Returns ERR after 100 ms without a key. This wait sets the pace of the loop, so without
        // a timeout the timer and the signals would have to wait for a key press.
        const int ch = ::wgetch(stdscr);
        // A stop signal closes the monitor (and a server run in it) without asking.
        const timespec none{0, 0};
        // The zero timeout makes this a poll, and it returns the signal's number when one is
        // pending. It relies on RunMonitor having blocked the signals.
        if (::sigtimedwait(&stop, nullptr, &none) > 0) break;
        if (ch != ERR) HandleKey(ch);
        const auto now = std::chrono::steady_clock::now();
        if (Timer1 && now >= nextTick) {
            Timer1Timer();
            // Counted from now and not from the planned time, so a slow fetch is not followed by a
            // burst of ticks to catch up.
            nextTick = now + std::chrono::milliseconds(500);
        }
    }
    Draw();
    // Before endwin, because it may still show a message box.
    FormDestroy();
    ::endwin();
    FCurses = false;
    return 0;
}

int RunMonitor(const std::vector<std::string>& args) {
    // Both input and output must be a terminal, since keys are read from one and the screen is
    // drawn on the other. The check comes before curses starts, so the message goes out as plain
    // text.
    if (::isatty(0) == 0 || ::isatty(1) == 0) {
        std::fprintf(stderr, "trevalo: /monitor needs a terminal\n");
        return 2;
    }
    // Before any thread starts, so that every thread inherits it: the monitor's loop takes them.
    const sigset_t stop = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    TMainForm form(args);
    return form.Execute();
}

}  // namespace trv
