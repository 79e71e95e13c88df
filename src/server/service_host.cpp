/*
 * Lets one program install, remove or run itself as a systemd service, chosen by the switches that
 * RunApplication looks for. An installation checks names and paths before it changes anything,
 * then makes the user, hands the folders over, writes the unit and has systemd reload. A service
 * run passes from ServiceStart, which creates the orchestrator in Run, to ServiceExecute, which
 * reports readiness, waits for a stop and tears Run down. FName ties the modes together: it gives
 * the unit's file name, and ExecStart hands it back to the started service as "/name".
 */
#include "server/service_host.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/buffered_logger.hpp"
#include "foundation/text.hpp"
#include "model/io.hpp"
#include "server/run.hpp"

namespace trv {

namespace fs = std::filesystem;

namespace {

// The length is compared first, so a[0] exists even when the argument list holds an empty string.
// For "install" (7 letters) just an 8-character argument such as "-install" or "/INSTALL" can
// match.
bool IsSwitch(const std::string& a, std::string_view name) {
    return a.size() == name.size() + 1 && (a[0] == '-' || a[0] == '/') && SameText(std::string_view(a).substr(1), name);
}

// Index 0 is the program's own name and is skipped.
bool HasSwitch(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (IsSwitch(args[i], name)) return true;
    return false;
}

// The settings file named by the first settings switch, as the start-up takes it; empty without.
std::string IniSwitchValue(const std::vector<std::string>& args) {
    // The bound i + 1 keeps args[i + 1] in range: a settings switch that stands last has no value
    // and is passed over.
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        const std::string& a = args[i];
        // The spelling must match exactly, unlike IsSwitch, which ignores case.
        if (a == "-ini" || a == "-inifile" || a == "/ini" || a == "/inifile") return args[i + 1];
    }
    return {};
}

// One word of ExecStart: double-quoted, with systemd's escapes for "\" and the quote, and "%"
// doubled so that no specifier is expanded in it; "$" too in the arguments, where systemd expands
// variables (not in the program's path, where "$$" would stay as it is).
std::string QuotedArgument(const std::string& s, bool expandsVariables = true) {
    std::string q = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"') q += '\\';
        // Doubling means adding the character here and once more below: as an argument, a$b%
        // becomes "a$$b%%"; as the program's path it becomes "a$b%%".
        if (c == '%' || (c == '$' && expandsVariables)) q += c;
        q += c;
    }
    return q + '"';
}

// A value of a unit line other than ExecStart: only specifiers are expanded there.
std::string WithoutSpecifiers(const std::string& s) {
    // "Load 100%" becomes "Load 100%%", which systemd shows as "Load 100%" again.
    std::string out;
    for (const char c : s) {
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

// Written by ServiceUnitText and compared by IsOurUnit. A changed kServiceDescription makes units
// installed with the former text count as foreign, so they can be neither replaced nor removed by
// this program.
std::string FirstLineOfUnit() { return std::string("# ") + kServiceDescription; }

// A unit file this program wrote: it starts with the description comment.
bool IsOurUnit(const std::string& path) {
    // A file that cannot be opened leaves the line empty, which differs from the comment, so the
    // answer is false.
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    return first == FirstLineOfUnit();
}

// When none of the candidates is executable the first is returned all the same, so that RunProgram
// fails on it and its message names a path. The list must hold at least one entry.
std::string FirstExisting(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (::access(p, X_OK) == 0) return p;
    return *paths.begin();
}

// Command output usually ends in a line break, which would split the message it is put into.
std::string TrimmedOutput(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Keeps no state between calls: each method looks the user up afresh, so GiveToUser does not rely
// on ids found by EnsureUser.
class TMachineServiceSystem final : public IServiceSystem {
public:
    std::string UnitFolder() override { return kServiceUnitFolder; }

    bool EnsureUser(const std::string& user, std::string& error) override {
        uid_t uid = 0;
        gid_t gid = 0;
        // An existing account is taken as it is; useradd runs just for a missing one.
        if (!Lookup(user, uid, gid)) {
            std::string output;
            const int rc = RunProgram(FirstExisting({"/usr/sbin/useradd", "/sbin/useradd"}),
                                      {"--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                                       "--shell", "/usr/sbin/nologin", "--comment", "Trevalo load-planning server", user},
                                      output);
            // An exit code of 0 is not enough: the second lookup shows that the account can be
            // found and fills uid for the root test below.
            if (rc != 0 || !Lookup(user, uid, gid)) {
                error = "useradd " + user + " failed (exit code " + std::to_string(rc) + "): " + TrimmedOutput(output);
                return false;
            }
        }
        // The test is on the id and not on the name, so another account name with uid 0 is refused
        // too.
        if (uid == 0) {
            error = "the user " + user + " is root";
            return false;
        }
        return true;
    }

    bool GiveToUser(const std::string& folder, const std::string& user, std::string& error) override {
        uid_t uid = 0;
        gid_t gid = 0;
        if (!Lookup(user, uid, gid)) {
            error = "no user " + user;
            return false;
        }
        if (::chown(folder.c_str(), uid, gid) != 0) {
            error = "chown " + folder + ": " + std::strerror(errno);
            return false;
        }
        std::error_code ec;
        // If the folder cannot be opened, the iterator starts at its end, the loop does nothing
        // and ec is reported after it.
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
            std::error_code sec;
            // is_regular_file follows links, so a link to a file would pass it; the second test
            // leaves links out. Subfolders and their contents keep their owner.
            if (!e.is_regular_file(sec) || e.is_symlink(sec)) continue;
            if (::lchown(e.path().c_str(), uid, gid) != 0) {
                error = "chown " + e.path().string() + ": " + std::strerror(errno);
                return false;
            }
        }
        if (ec) {
            error = "cannot list " + folder + ": " + ec.message();
            return false;
        }
        return true;
    }

    int Systemctl(const std::vector<std::string>& args, std::string& output) override {
        return RunProgram(FirstExisting({"/usr/bin/systemctl", "/bin/systemctl"}), args, output);
    }

private:
    static bool Lookup(const std::string& user, uid_t& uid, gid_t& gid) {
        // The strings of pw point into this buffer. The two ids are copied out before it goes
        // away.
        std::vector<char> buffer(16384);
        passwd pw{};
        passwd* found = nullptr;
        // For an unknown user getpwnam_r returns 0 and sets found to null, so both results have to
        // be tested.
        if (::getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
        uid = found->pw_uid;
        gid = found->pw_gid;
        return true;
    }
};

}  // namespace

std::string ServiceNameProblem(const std::string& name) {
    if (name.empty()) return "the service name is empty";
    // With ".service" and the ".new" of the temporary file the longest name has 200 + 8 + 4 = 212
    // characters, below the 255 that Linux file systems commonly allow.
    if (name.size() > 200) return "the service name is longer than 200 characters";
    // The cast is needed because isalnum is undefined for negative char values. The rule also
    // keeps a name such as "-x" from reaching systemctl as an option.
    if (!std::isalnum(static_cast<unsigned char>(name[0])))
        return "the service name \"" + name + "\" does not start with a letter or digit";
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == ':' || c == '-';
        if (!ok) return "the service name \"" + name + "\" holds characters other than letters, digits, _ . : -";
    }
    return {};
}

std::string UnitLineProblem(const std::string& text) {
    // A line break in a display name or path would begin a new directive in the unit. Through the
    // cast, UTF-8 bytes from 0x80 up are not taken for control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "\"" + text + "\" holds a control character";
    // systemd joins a line ending in a backslash with the next one, which would swallow the
    // following directive.
    if (!text.empty() && text.back() == '\\') return "\"" + text + "\" ends with a backslash";
    return {};
}

std::string ServiceUnitText(const TServiceUnit& unit) {
    // The text is put together without checks, so Install has to run ServiceNameProblem and
    // UnitLineProblem on the values first.
    std::string exec = "ExecStart=" + QuotedArgument(unit.exePath, false);
    if (!unit.iniPath.empty()) exec += " -ini " + QuotedArgument(unit.iniPath);
    // The name can stand unquoted because ServiceNameProblem admits no space, quote, "%" or "$".
    exec += " /name " + unit.name;
    std::string text = FirstLineOfUnit() + "\n";
    text += "[Unit]\n";
    text += "Description=" + WithoutSpecifiers(unit.displayName) + "\n";
    // After gives just the order; Wants is what pulls the target into the start.
    text += "After=network-online.target\n";
    text += "Wants=network-online.target\n";
    text += "\n[Service]\n";
    // systemd counts the start as complete when READY=1 arrives, which ServiceExecute sends.
    // Without that message the start would run into systemd's time limit.
    text += "Type=notify\n";
    text += "User=" + unit.user + "\n";
    text += "Group=" + unit.user + "\n";
    if (!unit.workingDirectory.empty()) text += "WorkingDirectory=" + WithoutSpecifiers(unit.workingDirectory) + "\n";
    text += exec + "\n";
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

bool FindSwitchValue(const std::vector<std::string>& args, const std::string& name, std::string& value) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (IsSwitch(a, name)) {
            // A switch that stands last or is followed by an empty argument is passed over and the
            // search goes on. The value is left untouched unless true is returned, so callers can
            // preset a default.
            if (i + 1 < args.size() && !args[i + 1].empty()) {
                value = args[i + 1];
                return true;
            }
            continue;
        }
        // "/name:Plant2"
        if (a.size() > name.size() + 2 && (a[0] == '-' || a[0] == '/') && a[name.size() + 1] == ':' &&
            SameText(std::string_view(a).substr(1, name.size()), name)) {
            // For "/name:Plant2" the name has 4 letters, the colon is at index 5 and the value
            // starts at 6. The length test above demands more than 6 characters, so a bare
            // "/name:" does not match.
            value = a.substr(name.size() + 2);
            return true;
        }
    }
    return false;
}

std::vector<std::string> ServerFolders(const TTrevaloIniProperties& props) {
    std::vector<std::string> folders;
    for (const std::string* f : {&props.LogFolder(), &props.InputFolder(), &props.OriginalDataFolder(),
                                 &props.OutputFolder(), &props.graphicsSettings().folder}) {
        if (f->empty()) continue;
        // Normalised for the comparison alone: "data/../log" and "log" count as one folder, and
        // the spelling met first is returned.
        const std::string normal = fs::path(*f).lexically_normal().string();
        bool seen = false;
        for (const std::string& g : folders) seen = seen || fs::path(g).lexically_normal().string() == normal;
        if (!seen) folders.push_back(*f);
    }
    return folders;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& output) {
    output.clear();
    // Checked before the fork because there errno can still be put into words; a failing execve in
    // the child shows up just as exit code 127.
    if (::access(program.c_str(), X_OK) != 0) {
        output = program + ": " + std::strerror(errno);
        return -1;
    }
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<std::string> argStore;
    // The program's path becomes argv[0]. argStore must not change once argv is filled, since argv
    // holds pointers into its strings.
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin", lang = "LC_ALL=C";
    char* envp[] = {path.data(), lang.data(), nullptr};

    int out[2];
    // O_CLOEXEC closes both pipe ends in the child at execve, while the copies made by dup2 as
    // descriptors 1 and 2 stay open. It also keeps a program started at the same time by another
    // thread from holding the write end and delaying the end of the output.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        output = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        output = std::string("fork: ") + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    if (pid == 0) {
        // A command that asks a question reads end of file here instead of waiting for the
        // terminal.
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        // The server blocks its stop signals; the child starts with none blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    // Reads until no process holds the write end any more, which is why the parent has closed its
    // own copy. Reading comes before waitpid: a child that fills the pipe would block, and a
    // parent already waiting for it would hang.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // The result may be the child's own 127 when execve failed; a child killed by a signal gives
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<IServiceSystem> MakeMachineServiceSystem() { return std::make_unique<TMachineServiceSystem>(); }

TTrevalo5::TTrevalo5(std::vector<std::string> args, TServiceHostSeams seams)
    : FArgs(std::move(args)), FSeams(std::move(seams)) {
    ServiceCreate();
}

TTrevalo5::~TTrevalo5() = default;

// The result can be ignored: without the switch FName keeps its default. FArgs is const, so
// reading it again in the later hooks gives the same name.
void TTrevalo5::ReadNameSwitch() { FindSwitchValue(FArgs, "name", FName); }
void TTrevalo5::ReadDisplayNameSwitch() { FindSwitchValue(FArgs, "displayname", FDisplayName); }
void TTrevalo5::ServiceCreate() { ReadNameSwitch(); }
void TTrevalo5::ServiceBeforeInstall() {
    ReadNameSwitch();
    ReadDisplayNameSwitch();
}
void TTrevalo5::ServiceBeforeUninstall() { ReadNameSwitch(); }

// Created at the first use and kept in the seams, so later calls reach the same object.
IServiceSystem& TTrevalo5::System() {
    if (!FSeams.system) FSeams.system = MakeMachineServiceSystem();
    return *FSeams.system;
}

// Callers check FName with ServiceNameProblem first, as it goes into the path unchanged. By
// default the result is "/usr/local/lib/systemd/system/Trevalo5.service".
std::string TTrevalo5::UnitPath() {
    std::string folder = System().UnitFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + FName + ".service";
}

// sd_notify does nothing when NOTIFY_SOCKET is not set, so a run from a terminal works too. The 0
// keeps that variable in the environment for the messages that follow.
void TTrevalo5::Notify(const std::string& state) {
    if (FSeams.notify)
        FSeams.notify(state);
    else
        ::sd_notify(0, state.c_str());
}

void TTrevalo5::Say(const std::string& text, bool error) {
    GetBufferedLogger()->Log(text, 0, error ? LL_ERROR : LL_INFO);
    std::fprintf(error ? stderr : stdout, "trevalo: %s\n", text.c_str());
    std::fflush(error ? stderr : stdout);
}

// With both switches given, install wins. A failed start returns 1 without entering
// ServiceExecute, so READY=1 is not sent.
int TTrevalo5::RunApplication() {
    if (HasSwitch(FArgs, "install")) return Install();
    if (HasSwitch(FArgs, "uninstall")) return Uninstall();
    bool started = false;
    ServiceStart(started);
    if (!started) return 1;
    return ServiceExecute();
}

// Returns 2 for a name or path that cannot go into a unit and 1 when a later step fails. Steps
// already done are not undone; a repeated installation accepts the existing user and replaces its
// own unit.
int TTrevalo5::Install() {
    ServiceBeforeInstall();
    for (const std::string& problem : {ServiceNameProblem(FName), UnitLineProblem(FDisplayName)}) {
        if (problem.empty()) continue;
        Say("Service not installed: " + problem, true);
        return 2;
    }
    std::error_code ec;
    std::string exe = FSeams.exePath;
    // On an error this gives an empty path, as current_path does below; both are caught by the
    // test for empty paths before anything is changed.
    if (exe.empty()) exe = fs::read_symlink("/proc/self/exe", ec).string();
    const fs::path workDir = FSeams.workingDirectory.empty() ? fs::current_path(ec) : fs::path(FSeams.workingDirectory);
    TServiceUnit unit;
    unit.name = FName;
    unit.displayName = FDisplayName;
    unit.exePath = exe;
    unit.workingDirectory = workDir.string();
    // An absolute settings path replaces workDir in the join; a relative one is resolved against
    // it: "../conf/a.ini" from "/srv/trevalo" becomes "/srv/conf/a.ini".
    if (const std::string ini = IniSwitchValue(FArgs); !ini.empty())
        unit.iniPath = (workDir / ini).lexically_normal().string();
    for (const std::string* path : {&unit.exePath, &unit.iniPath, &unit.workingDirectory}) {
        if (const std::string problem = UnitLineProblem(*path); !problem.empty()) {
            Say("Service not installed: " + problem, true);
            return 2;
        }
    }
    // Needs its own test because UnitLineProblem accepts an empty text.
    if (unit.exePath.empty() || unit.workingDirectory.empty()) {
        Say("Service not installed: the program's own path or the working folder is unknown", true);
        return 1;
    }

    const std::string path = UnitPath();
    // A unit with this program's first line may be overwritten, which makes installing again an
    // update.
    if (fs::exists(path, ec) && !IsOurUnit(path)) {
        Say("Service not installed: " + path + " is not a unit this program wrote", true);
        return 1;
    }
    std::string error;
    if (!System().EnsureUser(unit.user, error)) {
        Say("Service not installed: no system user " + unit.user + ": " + error + " (run the installation as root)",
            true);
        return 1;
    }
    // The lines logged so far reach the day's log file now, so that the file is handed over too.
    if (FSeams.flushLog) {
        FSeams.flushLog();
    } else {
        TLogThread flush;
        flush.Start();
        flush.Terminate();
        flush.WaitFor();
    }
    for (const std::string& folder : ServerFolders(GetIO()->GetProperties())) {
        // Relative folders are resolved against the folder that the unit names as
        // WorkingDirectory, so the service later opens the same ones that are handed over here.
        const fs::path where = (workDir / folder).lexically_normal();
        // A setting such as "/srv/.." normalises to "/", and the root folder must not change its
        // owner.
        if (where == where.root_path()) {
            Say("Service not installed: the folder " + where.string() + " is not given to the user " + unit.user,
                true);
            return 1;
        }
        // The error is not looked at here: a folder that could not be made fails at the chown in
        // GiveToUser, which gives the reason.
        fs::create_directories(where, ec);
        if (!System().GiveToUser(where.string(), unit.user, error)) {
            Say("Service not installed: " + error, true);
            return 1;
        }
    }

    fs::create_directories(System().UnitFolder(), ec);
    // The temporary file lies beside the target so that the rename stays within one file system
    // and replaces the unit in one step. systemd ignores it, as ".new" is no unit suffix.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << ServiceUnitText(unit);
        // Closed before the test because a full disk may show up just when the buffer is written
        // out.
        out.close();
        if (!out) {
            Say("Service not installed: cannot write " + temp + " (run the installation as root)", true);
            fs::remove(temp, ec);
            return 1;
        }
    }
    ::chmod(temp.c_str(), 0644);
    // The mode has been set to 0644 regardless of the umask, so the unit appears under its final
    // name complete and readable. Until then a former unit stays in force.
    fs::rename(temp, path, ec);
    if (ec) {
        Say("Service not installed: cannot write " + path + ": " + ec.message(), true);
        fs::remove(temp, ec);
        return 1;
    }
    Say("Service " + FName + " (" + FDisplayName + ") installed as " + path + ", running as user " + unit.user, false);
    return ServiceAfterInstall() ? 0 : 1;
}

// A failed reload makes the exit code 1, but the unit stays on the disk.
bool TTrevalo5::ServiceAfterInstall() {
    std::string output;
    const int rc = System().Systemctl({"daemon-reload"}, output);
    if (rc != 0) {
        Say("systemctl daemon-reload failed (exit code " + std::to_string(rc) + "): " + TrimmedOutput(output) +
                "; systemd reads the unit at its next reload",
            true);
        return false;
    }
    return true;
}

int TTrevalo5::Uninstall() {
    ServiceBeforeUninstall();
    // Checked before the name goes into a path that is deleted and into the systemctl arguments.
    // The display name plays no part in a removal.
    if (const std::string problem = ServiceNameProblem(FName); !problem.empty()) {
        Say("Service not removed: " + problem, true);
        return 2;
    }
    const std::string path = UnitPath();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        Say("Service not removed: " + FName + " is not installed here (no " + path + ")", true);
        return 1;
    }
    if (!IsOurUnit(path)) {
        Say("Service not removed: " + path + " is not a unit this program wrote", true);
        return 1;
    }
    std::string output;
    // Has to come before the deletion: disable takes away the links made when the service was
    // enabled, and a failure leaves the unit in place for another try.
    if (const int rc = System().Systemctl({"disable", FName + ".service"}, output); rc != 0) {
        Say("Service not removed: systemctl disable failed (exit code " + std::to_string(rc) +
                "): " + TrimmedOutput(output),
            true);
        return 1;
    }
    if (!fs::remove(path, ec)) {
        Say("Service not removed: cannot delete " + path + ": " + ec.message(), true);
        return 1;
    }
    Say("Service " + FName + " removed (" + path + ")", false);
    // Makes systemd forget the deleted unit. If it fails the file is already gone, yet the exit
    // code is 1.
    if (const int rc = System().Systemctl({"daemon-reload"}, output); rc != 0) {
        Say("systemctl daemon-reload failed (exit code " + std::to_string(rc) + "): " + TrimmedOutput(output), true);
        return 1;
    }
    return 0;
}

void TTrevalo5::ServiceStart(bool& Started) {
    ReadNameSwitch();
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();
    try {
        // Inside the try, so that an exception from making the orchestrator is reported in the
        // same way as one from starting it.
        Run = FSeams.makeRun ? FSeams.makeRun() : std::make_unique<TRun>();
        Run->Start();
        Started = true;
        log->Log("Service " + FName + " started", 0, LL_INFO);
        return;
    } catch (const std::exception& e) {
        const std::string text = std::string("The server could not start: ") + e.what();
        log->Log(text, 0, LL_ERROR);
        std::fprintf(stderr, "trevalo: %s\n", text.c_str());
        Notify("STATUS=" + text);
    } catch (...) {
        log->Log("The server could not start", 0, LL_ERROR);
        Notify("STATUS=The server could not start");
    }
    // Reached just after a failure: an orchestrator that was made but did not start is destroyed
    // here, which leaves Run empty.
    Run.reset();
}

void TTrevalo5::ServiceStop(bool& Stopped) {
    GetBufferedLogger()->Log("Service " + FName + ": stop requested", 0, LL_WARNING);
    // Sent before Terminate so that systemd knows of the shutdown while the orchestrator is still
    // ending.
    Notify("STOPPING=1");
    if (Run) Run->Terminate();
    Stopped = true;
}

int TTrevalo5::ServiceExecute() {
    // Run has been started by ServiceStart at this point; systemd may now start units ordered
    // after this one.
    Notify("READY=1\nSTATUS=Serving as " + FName);
    bool stopped = false;
    const std::function<bool(std::chrono::milliseconds)> waitForStop =
        FSeams.waitForStop ? FSeams.waitForStop : [](std::chrono::milliseconds bound) {
            // The signals must already be blocked when this runs; otherwise SIGTERM would take its
            // default action and end the process without the tear-down.
            sigset_t stopSignals;
            sigemptyset(&stopSignals);
            sigaddset(&stopSignals, SIGINT);
            sigaddset(&stopSignals, SIGTERM);
            // Split because tv_nsec must stay below one billion: 1500 ms become 1 s and
            // 500,000,000 ns.
            const timespec tick{bound.count() / 1000, (bound.count() % 1000) * 1'000'000};
            // A signal number is positive. A timeout or an interruption gives -1, which counts as
            // no request, and the caller's loop simply waits again.
            return ::sigtimedwait(&stopSignals, nullptr, &tick) > 0;
        };
    // The bound of 1000 ms is also the longest an orchestrator that ended by itself goes
    // unnoticed, since Finished is looked at between two waits.
    while (!stopped && Run && !Run->Finished()) {
        if (waitForStop(std::chrono::milliseconds(1000))) ServiceStop(stopped);
    }
    if (!stopped) {
        // DIE ended the orchestrator: the service ends with it rather than run without a server.
        GetBufferedLogger()->Log("Service " + FName + ": the server has ended, the service stops", 0, LL_WARNING);
        // ServiceStop did not run on this path, so the message is sent here instead.
        Notify("STOPPING=1");
    }
    // The orchestrator's destruction is the server's orderly tear-down.
    if (Run) Run->WaitFor();
    // Destroyed after WaitFor has returned and before the "stopped" line, so that line is logged
    // once the tear-down is over.
    Run.reset();
    GetBufferedLogger()->Log("Service " + FName + " stopped", 0, LL_INFO);
    // The same for a requested stop and for DIE, so systemd sees a normal exit in both cases.
    return 0;
}

}  // namespace trv
