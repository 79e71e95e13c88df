/*
 * Drives systemd services by running systemctl as a child process and parsing the text it prints.
 * A service manager lists the unit files when activated and owns one object per service; these
 * objects send their commands back through the manager, which adds the remote host and can turn a
 * non-zero exit into an exception. State numbers are kept one above the matching enum value.
 * Status and configuration are cached after the first query unless the object is live. Starts and
 * stops are queued; waiting polls the status until it matches or progress ends.
 */
#include "server/service_control.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <thread>

#include "foundation/format.hpp"
#include "foundation/text.hpp"

extern char** environ;

namespace trv {

namespace {

class TSystemctlControl final : public IServiceControl {
public:
    TServiceControlResult Run(const std::vector<std::string>& args) override;
    void Sleep(std::chrono::milliseconds ms) override { std::this_thread::sleep_for(ms); }
};

// Looks at two fixed paths and not at PATH; an empty result makes Run return before it creates a
// pipe or a process.
std::string FindSystemctl() {
    for (const char* p : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

TServiceControlResult TSystemctlControl::Run(const std::vector<std::string>& args) {
    TServiceControlResult r;
    const std::string exe = FindSystemctl();
    if (exe.empty()) {
        r.Err = "systemctl not found";
        return r;
    }
    // argv[0] is the program name by convention. The pointers in argv refer to these strings, so
    // argStore must not change once argv is filled.
    std::vector<std::string> argStore{"systemctl"};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment as it is, with the C locale (the answers are parsed) and no pager.
    std::vector<std::string> envStore;
    // Inherited values of the two variables are dropped first, so the ones appended below are the
    // only entries of that name.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0 && std::strncmp(*e, "SYSTEMD_PAGER=", 14) != 0) envStore.push_back(*e);
    envStore.push_back("LC_ALL=C");
    envStore.push_back("SYSTEMD_PAGER=");
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec keeps the pipe ends out of the new program and out of children started by
    // other threads; the copies dup2 makes on 1 and 2 do not inherit the flag and stay open.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        r.Err = std::strerror(errno);
        return r;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        r.Err = std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    // argv and envp are complete before the fork: in a process with several threads the child may
    // only make async-signal-safe calls until execve, which rules out allocating. If execve fails,
    // _exit(127) ends the child without running the parent's exit handlers, and 127 arrives as the
    // exit code.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The caller may block stop signals for its own loop; systemctl gets the default.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The write ends are closed in the parent by now; while it held them, the reads below would
    // never see end of file.
    if (pid < 0) {
        r.Err = std::strerror(errno);
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.Out, &r.Err};
    int open = 2;
    char buf[4096];
    // Both pipes are drained together. Reading one to its end first could hang: a child blocked on
    // a full stderr pipe would never close stdout.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // revents is tested as a whole because a closed pipe may report only POLLHUP, and the
            // read is what finds the end of file.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished pipe keeps its slot without
                // waking the loop again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only descriptors left over from a failed poll are still open here.
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int status = 0;
    // Reaps the child so that it does not stay a zombie; a signal to this thread merely repeats
    // the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1, which callers see as a failure like
    // any other non-zero value.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return s.substr(b);
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

// systemd answers a query on an unknown or unreachable manager with a message on stderr.
[[noreturn]] void RaiseFailure(const std::vector<std::string>& args, const TServiceControlResult& r) {
    std::string msg = Trim(r.Err);
    if (msg.empty()) msg = "systemctl " + (args.empty() ? std::string() : args.front()) + " failed with exit code " +
                           std::to_string(r.ExitCode);
    throw EServiceControl(msg);
}

}  // namespace

std::shared_ptr<IServiceControl> MakeSystemctlControl() { return std::make_shared<TSystemctlControl>(); }

// Splits each line at its first '=', so a value may contain more of them: "ExecStart={ path=/bin/x
// }" gives the key ExecStart and the value "{ path=/bin/x }". Lines without a key are skipped, and
// the first of two equal keys wins.
std::map<std::string, std::string> ParseShowOutput(const std::string& out) {
    std::map<std::string, std::string> props;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        props.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return props;
}

// Takes the first word of each line: "cron.service enabled" gives "cron". The size test demands at
// least one character before the suffix, so back() below has something to read.
std::vector<std::string> ParseUnitFileNames(const std::string& out) {
    static constexpr std::string_view kSuffix = ".service";
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string unit;
        if (!(words >> unit)) continue;
        if (unit.size() <= kSuffix.size() || unit.compare(unit.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        unit.resize(unit.size() - kSuffix.size());
        // "getty@.service" is a template, which cannot run without an instance name, so it is left
        // out.
        if (unit.back() == '@') continue;
        names.push_back(unit);
    }
    return names;
}

// Cuts the command line out of systemd's structured value: "{ path=/bin/x ; argv[]=/bin/x -v ;
// ignore_errors=no }" gives "/bin/x -v". Without an argv[] field the result is empty; without a
// closing " ;" it runs to the end.
std::string ExecStartCommandLine(const std::string& value) {
    static constexpr std::string_view kArgv = "argv[]=";
    const std::size_t at = value.find(kArgv);
    if (at == std::string::npos) return {};
    const std::size_t from = at + kArgv.size();
    const std::size_t end = value.find(" ;", from);
    return Trim(value.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

// ---- TServiceManager ----

TServiceManager::TServiceManager(std::shared_ptr<IServiceControl> control) : FControl(std::move(control)) {}

// An exception leaving a destructor would end the program, so none gets out.
TServiceManager::~TServiceManager() {
    try {
        SetActive(false);
    } catch (...) {
    }
}

// The host goes in front of the command, inserted in reverse order: with machine "host1",
// {"start", "--", "a.service"} becomes {"-H", "host1", "start", "--", "a.service"}. With
// mustSucceed false the caller has to look at ExitCode itself.
TServiceControlResult TServiceManager::Systemctl(std::vector<std::string> args, bool mustSucceed) {
    if (!FMachineName.empty()) {
        args.insert(args.begin(), FMachineName);
        args.insert(args.begin(), "-H");
    }
    TServiceControlResult r = FControl->Run(args);
    if (mustSucceed && r.ExitCode != 0) RaiseFailure(args, r);
    return r;
}

void TServiceManager::SetActive(bool value) {
    if (value == FManager) return;
    if (value) {
        // "Connecting": the manager's own properties answer only when it is reachable.
        Systemctl({"show", "-p", "Version"});
        // Set before the list is built, because RebuildServicesList throws while the manager is
        // inactive.
        FManager = true;
        RebuildServicesList();
    } else {
        FreeServices();
        UnlockDatabase();
        FManager = false;
    }
}

// The list and its cached states belong to one machine, so the name can change only while no list
// is held.
void TServiceManager::SetMachineName(const std::string& name) {
    if (FManager) throw EServiceControl("Cannot change machine name while active");
    FMachineName = name;
}

void TServiceManager::SetAllowLocking(bool value) {
    if (FManager) throw EServiceControl("Cannot change allow locking while active");
    FAllowLocking = value;
}

void TServiceManager::FreeServices() { FServices.clear(); }

// Destroys the old service objects before asking for the new list, so pointers from GetService or
// GetServiceByName are invalid afterwards, and a failed query leaves the list empty.
void TServiceManager::RebuildServicesList() {
    if (!FManager) throw EServiceControl("BuildServicesList only works when active");
    FreeServices();
    const TServiceControlResult r =
        Systemctl({"list-unit-files", "--type=service", "--no-legend", "--no-pager", "--plain"});
    for (const std::string& name : ParseUnitFileNames(r.Out))
        FServices.push_back(std::make_unique<TServiceInfo>(*this, ServiceCount(), name));
}

TServiceInfo* TServiceManager::GetService(int32_t Index) {
    if (Index < 0 || Index >= ServiceCount()) throw EServiceControl("Index out of bounds");
    return FServices[std::size_t(Index)].get();
}

// Compares without regard to case and returns the first match; an unknown name throws, so the
// result is never null. The manager keeps ownership.
TServiceInfo* TServiceManager::GetServiceByName(const std::string& Name) {
    const std::string wanted = UpperCase(Name);
    for (const auto& s : FServices)
        if (UpperCase(s->ServiceName()) == wanted) return s.get();
    throw EServiceControl("Service not found");
}

void TServiceManager::DeleteService(int32_t) { throw EServiceControl("Not implemented"); }

// Only sets a flag and sends no command. SetStartType calls it before its first command, so with
// locking not allowed nothing is changed.
void TServiceManager::LockDatabase() {
    if (!FAllowLocking) throw EServiceControl("Locking of the service manager not allowed!");
    FLock = true;
}

void TServiceManager::UnlockDatabase() { FLock = false; }

// ---- TServiceInfo ----

TServiceInfo::TServiceInfo(TServiceManager& manager, int32_t index, std::string serviceName)
    : FIndex(index), FServiceManager(manager), FServiceName(std::move(serviceName)), FDisplayName(FServiceName) {}

// Refreshes the whole status from one systemctl call. "active" becomes 4, which GetState returns
// as enum value 3; a text not listed here leaves 0, which GetState rejects.
void TServiceInfo::QueryStatus() {
    const TServiceControlResult r = FServiceManager.Systemctl(
        {"show", "-p", "Description", "-p", "ActiveState", "-p", "CanStop", "-p", "Job", "-p", "ExecMainStatus", "--",
         UnitName()});
    const auto p = ParseShowOutput(r.Out);
    auto get = [&](const char* key) {
        const auto it = p.find(key);
        return it == p.end() ? std::string() : it->second;
    };
    const std::string active = get("ActiveState");
    int32_t state = 0;
    if (active == "activating") state = 2;
    else if (active == "deactivating") state = 3;
    else if (active == "active") state = 4;
    else if (active == "inactive" || active == "failed") state = 1;
    FServiceStatus.CurrentState = state;
    // Pause and continue have no counterpart in systemd; shutdown is not a control a unit takes.
    FServiceStatus.ControlsAccepted = get("CanStop") == "yes" ? 1 : 0;
    FServiceStatus.ServiceExitCode = StrToIntDef(get("ExecMainStatus"), 0);
    // A job of the unit in the manager's queue is progress, like an advancing checkpoint.
    const std::string job = get("Job");
    // Counts up at each query that finds a job and is never reset, so WaitFor compares two
    // readings and gives the number itself no meaning.
    if (!job.empty() && job != "0") ++FServiceStatus.CheckPoint;
    FServiceStatus.WaitHint = 1000;
    const std::string description = get("Description");
    if (!description.empty()) FDisplayName = description;
    FStatusQueried = true;
}

// An object that is not live answers from its first query until something calls QueryStatus
// directly, as WaitFor and SetState do.
void TServiceInfo::StatusWhenNeeded() {
    if (FLive || !FStatusQueried) QueryStatus();
}

TServiceState TServiceInfo::GetState() {
    StatusWhenNeeded();
    const int32_t s = FServiceStatus.CurrentState;
    if (s < 1 || s > 7) throw EServiceControl("Service State unknown");
    return static_cast<TServiceState>(s - 1);
}

// Turns the bit mask into a set. QueryStatus sets no bit but the lowest, so pausing and continuing
// are refused by the checks in ServicePause and ServiceContinue.
TServiceAccepts TServiceInfo::Accepts() {
    StatusWhenNeeded();
    TServiceAccepts a;
    if (FServiceStatus.ControlsAccepted & 1) a.Add(saStop);
    if (FServiceStatus.ControlsAccepted & 2) a.Add(saPauseContinue);
    if (FServiceStatus.ControlsAccepted & 4) a.Add(saShutdown);
    return a;
}

void TServiceInfo::Request(const std::vector<std::string>& args) { FServiceManager.Systemctl(args); }

void TServiceInfo::ServiceStart(bool Wait) {
    // With --no-block systemctl returns once the job is queued, so the wait is left to WaitFor,
    // which can tell progress from a standstill. The "--" keeps a unit name from being read as an
    // option.
    Request({"--no-block", "start", "--", UnitName()});
    if (Wait) WaitFor(ssRunning);
}

void TServiceInfo::ServiceStop(bool Wait) {
    if (!Accepts().Has(saStop)) throw EServiceControl("Service cannot be Stopped");
    Request({"--no-block", "stop", "--", UnitName()});
    if (Wait) WaitFor(ssStopped);
}

void TServiceInfo::ServicePause(bool Wait) {
    if (!Accepts().Has(saPauseContinue)) throw EServiceControl("Service cannot be paused");
    if (Wait) WaitFor(ssPaused);
}

void TServiceInfo::ServiceContinue(bool Wait) {
    if (!Accepts().Has(saPauseContinue)) throw EServiceControl("Service cannot be continued");
    if (Wait) WaitFor(ssRunning);
}

// Returns at once if the state already matches. Otherwise it looks again after each pause and goes
// on only while the checkpoint moves: readings 1, 2, 3 keep it waiting, but 3 followed by 3 in the
// wrong state throws, as when a start has failed and its job is gone. There is no limit on the
// total time.
void TServiceInfo::WaitFor(TServiceState wanted) {
    const int32_t want = static_cast<int32_t>(wanted) + 1;
    QueryStatus();
    while (FServiceStatus.CurrentState != want) {
        const int32_t checkPoint = FServiceStatus.CheckPoint;
        const int32_t hint = FServiceStatus.WaitHint;
        FServiceManager.Control().Sleep(std::chrono::milliseconds(hint == 0 ? 5000 : hint));
        QueryStatus();
        if (FServiceStatus.CurrentState == want) break;
        if (FServiceStatus.CheckPoint == checkPoint) throw EServiceControl("Service did not react within timeframe given");
    }
}

// The search runs once, even for a live object. The pointers found lead into the manager's list,
// whose rebuild frees this object along with them.
void TServiceInfo::SearchDependents() {
    if (FDependentsSearched) return;
    FDependents.clear();
    const TServiceControlResult r =
        FServiceManager.Systemctl({"show", "-p", "RequiredBy", "-p", "BoundBy", "--", UnitName()});
    const auto p = ParseShowOutput(r.Out);
    static constexpr std::string_view kSuffix = ".service";
    for (const char* key : {"RequiredBy", "BoundBy"}) {
        const auto it = p.find(key);
        if (it == p.end()) continue;
        for (std::string unit : Words(it->second)) {
            // Targets, sockets and the like are not services.
            if (unit.size() <= kSuffix.size() || unit.compare(unit.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
                continue;
            unit.resize(unit.size() - kSuffix.size());
            TServiceInfo* dep = FServiceManager.GetServiceByName(unit);
            // A unit can appear under both properties but is listed once.
            if (std::find(FDependents.begin(), FDependents.end(), dep) == FDependents.end()) FDependents.push_back(dep);
        }
    }
    // Set last: if GetServiceByName throws for a unit not in the list, the next call starts over,
    // which is why the vector is cleared above.
    FDependentsSearched = true;
}

int32_t TServiceInfo::DependentCount() {
    SearchDependents();
    return static_cast<int32_t>(FDependents.size());
}

TServiceInfo* TServiceInfo::GetDependent(int32_t Index) {
    SearchDependents();
    if (Index < 0 || Index >= static_cast<int32_t>(FDependents.size())) throw EServiceControl("Index out of bounds");
    return FDependents[std::size_t(Index)];
}

// Reads the configuration once, or at each call when live. A start type other than the three below
// throws before FConfigQueried is set, so the next call asks again.
void TServiceInfo::QueryConfig() {
    if (!FLive && FConfigQueried) return;
    const TServiceControlResult r = FServiceManager.Systemctl(
        {"show", "-p", "UnitFileState", "-p", "ExecStart", "-p", "User", "--", UnitName()});
    const auto p = ParseShowOutput(r.Out);
    auto get = [&](const char* key) {
        const auto it = p.find(key);
        return it == p.end() ? std::string() : it->second;
    };
    FOwnProcess = true;
    FInteractive = false;
    const std::string state = get("UnitFileState");
    if (state == "enabled") FStartType = ssAutomatic;
    else if (state == "disabled") FStartType = ssManual;
    else if (state == "masked") FStartType = ssDisabled;
    else throw EServiceControl("Service Start Type unknown");
    FBinaryPath = ExecStartCommandLine(get("ExecStart"));
    FUserName = get("User");
    FConfigQueried = true;
}

bool TServiceInfo::OwnProcess() {
    QueryConfig();
    return FOwnProcess;
}

bool TServiceInfo::Interactive() {
    QueryConfig();
    return FInteractive;
}

std::string TServiceInfo::BinaryPath() {
    QueryConfig();
    return FBinaryPath;
}

std::string TServiceInfo::UserName() {
    QueryConfig();
    return FUserName;
}

TServiceStartup TServiceInfo::GetStartType() {
    QueryConfig();
    return FStartType;
}

// Does nothing when the type already matches. Request throws on a failed command, so the cached
// type changes only after every command has succeeded, and the lock flag is cleared on both ways
// out.
void TServiceInfo::SetStartType(TServiceStartup value) {
    QueryConfig();
    if (value == FStartType) return;
    FServiceManager.LockDatabase();
    try {
        switch (value) {
            case ssAutomatic:
                // enable refuses a masked unit: unmask it first.
                if (FStartType == ssDisabled) Request({"unmask", "--", UnitName()});
                Request({"enable", "--", UnitName()});
                break;
            case ssManual:
                // Sent whatever the old type was, because a masked unit has to be unmasked before
                // it can count as disabled.
                Request({"unmask", "--", UnitName()});
                Request({"disable", "--", UnitName()});
                break;
            case ssDisabled:
                Request({"mask", "--", UnitName()});
                break;
        }
        FStartType = value;
    } catch (...) {
        FServiceManager.UnlockDatabase();
        throw;
    }
    FServiceManager.UnlockDatabase();
}

// Brings the service to a resting state and blocks until it is there. A change already under way
// is waited out first, since the right command depends on where it ends.
void TServiceInfo::SetState(TServiceState value) {
    if (value != ssStopped && value != ssRunning && value != ssPaused)
        throw EServiceControl("Cannot set a transitional state in TServiceInfo.");
    // GetState alone could answer from an old query when the object is not live.
    if (!FLive) QueryStatus();
    TServiceState state = GetState();
    switch (state) {
        case ssStartPending:
        case ssContinuePending:
            WaitFor(ssRunning);
            break;
        case ssStopPending:
            WaitFor(ssStopped);
            break;
        case ssPausePending:
            WaitFor(ssPaused);
            break;
        default:
            break;
    }
    // Reads the stored number instead of calling GetState, which would query again on a live
    // object; GetState or WaitFor has just checked it.
    state = static_cast<TServiceState>(FServiceStatus.CurrentState - 1);
    if (state == value) return;
    switch (value) {
        case ssStopped:
            ServiceStop(true);
            break;
        case ssRunning:
            // Running was ruled out by the comparison above and pending states have settled, so
            // what is not stopped here is paused.
            if (state == ssStopped) ServiceStart(true);
            else ServiceContinue(true);
            break;
        default:  // ssPaused
            if (state == ssStopped) {
                ServiceStart(true);
                // A service started only to be paused is stopped again when the pause fails, and
                // the caller gets the pause's error.
                try {
                    ServicePause(true);
                } catch (...) {
                    ServiceStop(true);
                    throw;
                }
            } else {
                ServicePause(true);
            }
            break;
    }
}

}  // namespace trv
