// The console monitor (ncurses), opened by `trevalo /monitor` on a terminal: the program's service
// and its controls, the settings, and the figures of a server run inside the monitor or of a
// running service reached over TCP. Pages and buttons are keys; the views come from
// monitor_view.hpp. One thread (the monitor's) runs every handler.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/monitor_view.hpp"
#include "server/service_control.hpp"

namespace trv {

class IStaticData;
class IStats;
class TRun;
class TTRVConfig;

// The name the monitor looks for among the installed services.
inline constexpr char kMonitoredService[] = "Trevalo5";

class TMainForm {
public:
    // args: the program's command line (a settings-file switch is handed on to /install).
    explicit TMainForm(std::vector<std::string> args,
                       std::shared_ptr<IServiceControl> control = MakeSystemctlControl());
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Runs on the terminal until the operator closes the monitor or the server run in it ends;
    // the process's exit code.
    int Execute();

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void PageControl1Change(int page);
    void RzBitBtn1Click();   // Install (Service page)
    void RzBitBtn2Click();   // Uninstall
    void RzBitBtn3Click();   // Start
    void RzBitBtn4Click();   // Stop
    void RzBitBtn5Click();   // Pause
    void RzBitBtn6Click();   // Resume
    void RzBitBtn7Click();   // Run Interactively
    void RzBitBtn8Click();   // Install (Status page): the Service page
    void RzBitBtn9Click();   // Connect
    void RzBitBtn10Click();  // Control: the Service page
    void RzComboBox1Change(int itemIndex);
    void Timer1Timer();
    void RefreshServiceControls();
    void ShowTitle();

private:
    void HandleKey(int ch);
    void Draw();
    void DrawStatusPage(int top, int bottom);
    void DrawConfigPage(int top, int bottom);
    void DrawLogFilesPage(int top, int bottom);
    void DrawServicePage(int top);
    void DrawStatsPage(int top);
    void DrawAboutPage(int top);
    // Connect reaches a server on the configured port, the service or one started from a shell;
    // not while a server runs in the monitor (its figures are shown).
    bool ConnectEnabled() const { return !Run; }
    // A box over the screen until a key answers it: Yes (true) or No; with ok, any key (true).
    bool MessageBox(const std::string& text, bool yesNo);
    void ShowError(const std::string& text) { MessageBox(text, false); }
    // A box that stays on the screen without waiting for a key (what the stop waits for).
    void ShowNotice(const std::string& text);
    // A service operation; its error goes to the error display and skips the refresh.
    template <class F>
    void ServiceOperation(F&& op);
    void ExecInstaller(const char* verb);
    void StartServer();
    void StopServer();
    void FetchStatsDocument();
    void CloseTCP();

    std::vector<std::string> FArgs;
    std::shared_ptr<IServiceControl> FControl;
    std::unique_ptr<TTRVConfig> TRVConfig;
    std::unique_ptr<TRun> Run;
    std::shared_ptr<IStats> Stats;
    std::shared_ptr<IStaticData> StaticData;
    std::unique_ptr<TServiceManager> ServiceManager;
    TServiceInfo* ServiceInfo = nullptr;  // entry of ServiceManager; null: not installed
    std::unique_ptr<TLoadGraph> FGraph;
    bool Timer1 = false;
    int TCP = -1;  // socket of the connection to a running service; -1: none

    int FPage = 0;  // "Status", "Config", "Log Files", "Service", "Stats", "About"
    std::string FTitle;
    TServiceControlsView FControls;
    bool FStatusInstallEnabled = true;  // RzBitBtn8
    std::string FRunCaption = "Run Interactively";
    std::string FLabel12 = "Service Status";
    TStatusView FStatus;
    bool FHasStatus = false;
    std::vector<std::string> FStatsDocument;  // the last STATS answer of the connected service
    std::vector<std::pair<std::string, int64_t>> FStatsGrid;
    int FConfigTop = 0;
    std::vector<TLogFileEntry> FLogFiles;  // the "Log Files" page: the log folder's files
    int FLogSelected = -1;                 // the file whose tail is shown; -1: the newest
    std::vector<std::string> FLogTail;
    std::chrono::steady_clock::time_point FLogRead{};  // when the page was last read; zero: now
    bool FQuit = false;
    bool FServerEndedByItself = false;
    bool FCurses = false;
};

// `trevalo /monitor`: the monitor when standard input and output are a terminal, otherwise a
// message and exit code 2.
int RunMonitor(const std::vector<std::string>& args);

}  // namespace trv
