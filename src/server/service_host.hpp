// The service host: the server as a systemd service. "/install" writes the unit of a named service
// (run as a system user of its own, never as root) and has systemd read it again; "/uninstall"
// disables and removes it; a run started by the service manager creates the orchestrator, tells
// systemd when it serves and when it stops (sd_notify), and ends on SIGTERM or DIE after the
// orchestrator's orderly tear-down.
//
// What an installation changes on the machine (the unit folder, the system user, the ownership of
// the server's folders, systemctl) and what a service run talks to (sd_notify, the stop signal,
// the orchestrator) come through TServiceHostSeams, so that tests install nothing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trv {

class TRun;
class TTrevaloIniProperties;

inline constexpr char kDefaultServiceName[] = "Trevalo5";
inline constexpr char kServiceDescription[] =
    "Ostrandi's Trevalo Load Planning, Cartonization & Palletization Optimizer";
// The system user every installed service runs as; made by the first installation.
inline constexpr char kServiceUser[] = "trevalo";
// Below /etc/systemd/system, so that `systemctl mask` and an administrator's own copy shadow it.
inline constexpr char kServiceUnitFolder[] = "/usr/local/lib/systemd/system/";

// What a unit is rendered from. Paths are absolute; empty iniPath: no settings switch (the
// program's default settings file); empty workingDirectory: systemd's default ("/").
struct TServiceUnit {
    std::string name = kDefaultServiceName;
    std::string displayName = kDefaultServiceName;
    std::string exePath;
    std::string iniPath;
    std::string workingDirectory;
    std::string user = kServiceUser;
};

// The unit file of a service: the description as a comment, Description= the display name,
// Type=notify, the system user, ExecStart="<exe>" [-ini "<ini>"] /name <name>.
std::string ServiceUnitText(const TServiceUnit& unit);

// Empty when the name can name a unit file and stand unquoted on the command line: 1 to 200
// letters, digits, "_", ".", ":" or "-", starting with a letter or digit; otherwise the reason.
std::string ServiceNameProblem(const std::string& name);
// Empty when the text can stand on one line of a unit file (no control character, no trailing
// backslash); otherwise the reason.
std::string UnitLineProblem(const std::string& text);

// The value of the switch `name` ("-" or "/", case ignored; the value as the next argument or
// appended after ":"); false when the command line holds no such switch with a value.
bool FindSwitchValue(const std::vector<std::string>& args, const std::string& name, std::string& value);

// The folders the server writes to (log, input, original data, output, images), each once.
std::vector<std::string> ServerFolders(const TTrevaloIniProperties& props);

// Runs program (an absolute path) with args by fork and execve, no shell, in a fixed plain
// environment; its stdout and stderr go to output. The exit code; -1 when it could not be run or
// ended by a signal.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& output);

// What installing changes on the machine.
class IServiceSystem {
public:
    virtual ~IServiceSystem() = default;
    // Where unit files go, with a trailing "/".
    virtual std::string UnitFolder() = 0;
    // The system user exists afterwards (made when missing); false with the reason, also for a
    // user that is root.
    virtual bool EnsureUser(const std::string& user, std::string& error) = 0;
    // The folder and the files directly in it belong to the user afterwards.
    virtual bool GiveToUser(const std::string& folder, const std::string& user, std::string& error) = 0;
    // systemctl with these arguments; its exit code, its output in output.
    virtual int Systemctl(const std::vector<std::string>& args, std::string& output) = 0;
};

// The machine's own: kServiceUnitFolder, useradd, chown, /usr/bin/systemctl.
std::unique_ptr<IServiceSystem> MakeMachineServiceSystem();

struct TServiceHostSeams {
    std::shared_ptr<IServiceSystem> system;  // null: MakeMachineServiceSystem()
    // A state for the service manager ("READY=1", "STOPPING=1", "STATUS=..."); empty: sd_notify.
    std::function<void(const std::string&)> notify;
    // Waits at most the bound for a stop request (SIGTERM or SIGINT, blocked in every thread by
    // the caller); true when one came. Empty: sigtimedwait.
    std::function<bool(std::chrono::milliseconds)> waitForStop;
    // Makes the orchestrator; empty: a TRun with the server's own options.
    std::function<std::unique_ptr<TRun>()> makeRun;
    // Writes what is logged so far to the log file before an installation hands the folders over;
    // empty: a log thread that writes the queue and ends.
    std::function<void()> flushLog;
    std::string exePath;           // empty: /proc/self/exe
    std::string workingDirectory;  // of the installed service; empty: the current one
};

// The service. The main block creates it in service mode and calls RunApplication.
class TTrevalo5 {
public:
    // ServiceCreate runs here.
    explicit TTrevalo5(std::vector<std::string> args, TServiceHostSeams seams = {});
    ~TTrevalo5();
    TTrevalo5(const TTrevalo5&) = delete;
    TTrevalo5& operator=(const TTrevalo5&) = delete;

    // systemd has no pause: the service neither offers nor takes one.
    static constexpr bool AllowPause = false;

    const std::string& Name() const { return FName; }
    const std::string& DisplayName() const { return FDisplayName; }

    // The service application's run: installs ("install"), removes ("uninstall") or runs the
    // service until it stops. The process's exit code: 0 when it did what it was asked.
    int RunApplication();

    void ReadNameSwitch();
    void ReadDisplayNameSwitch();
    void ServiceCreate();
    void ServiceBeforeInstall();
    // daemon-reload after the unit was written; false when systemd did not take it.
    bool ServiceAfterInstall();
    void ServiceBeforeUninstall();
    // Creates and starts the orchestrator; Started stays false (and systemd is told why) when it
    // cannot start.
    void ServiceStart(bool& Started);
    // STOPPING=1 and the orchestrator's stop; the tear-down follows in ServiceExecute.
    void ServiceStop(bool& Stopped);
    // READY=1, then serves until a stop request or DIE; tears the orchestrator down in order.
    int ServiceExecute();

    std::unique_ptr<TRun> Run;  // the orchestrator while the service runs

private:
    int Install();
    int Uninstall();
    void Notify(const std::string& state);
    // Said in the log and on the terminal of an installation run.
    void Say(const std::string& text, bool error);
    IServiceSystem& System();
    std::string UnitPath();

    const std::vector<std::string> FArgs;
    TServiceHostSeams FSeams;
    std::string FName = kDefaultServiceName;
    std::string FDisplayName = kDefaultServiceName;
};

}  // namespace trv
