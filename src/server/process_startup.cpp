#include "server/process_startup.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "foundation/text.hpp"
#include "model/ini_properties.hpp"
#include "model/io.hpp"

namespace trv {

namespace {

bool IsIniSwitch(const std::string& a) { return a == "-ini" || a == "-inifile" || a == "/ini" || a == "/inifile"; }

// A switch as the command line's switch test finds it: "-" or "/" then the name, case ignored.
bool HasSwitch(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() == name.size() + 1 && (a[0] == '-' || a[0] == '/') && SameText(std::string_view(a).substr(1), name))
            return true;
    }
    return false;
}

// The parent id from /proc/<pid>/stat; the command name there may hold blanks and parentheses,
// so the fields are read after its last ")".
int ParentIdOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    return rest ? ppid : 0;
}

}  // namespace

std::string ParseIniSwitches(const std::vector<std::string>& args) {
    std::string exeFolder;
    if (!args.empty()) {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::absolute(args[0], ec);
        exeFolder = exe.parent_path().string();
        if (exeFolder.empty() || exeFolder.back() != '/') exeFolder += '/';
    }
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (!IsIniSwitch(args[i])) continue;
        // Only the first call creates the settings access; later names are ignored there.
        GetIO(args[i + 1]);
        ++i;
    }
    return exeFolder;
}

std::vector<std::string> MasterDataFileProblems(const TTrevaloIniProperties& props) {
    const std::pair<const char*, std::string> files[] = {
        {"Data.StaticDataFile", props.StaticDataFile()},
        {"Data.StaticContainerFile", props.StaticContainerFile()},
        {"Data.StaticCustomerFile", props.StaticCustomerFile()},
        {"Data.StaticProductFile", props.StaticProductFile()},
    };
    std::vector<std::string> problems;
    for (const auto& [setting, name] : files) {
        if (name.empty()) continue;
        std::error_code ec;
        // A relative name is read from the working folder: that is the path the server tries.
        const std::string path = std::filesystem::absolute(name, ec).lexically_normal().string();
        std::string reason;
        const std::filesystem::file_status st = std::filesystem::status(name, ec);
        if (!std::filesystem::exists(st)) {
            reason = "does not exist";
        } else if (!std::filesystem::is_regular_file(st)) {
            reason = "is not a file";
        } else if (std::ifstream in(name, std::ios::binary); !in) {
            reason = std::string("cannot be read (") + std::strerror(errno) + ")";
        }
        if (!reason.empty())
            problems.push_back("Static data file " + path + " (" + setting + ") " + reason +
                               ": no master data is read from it");
    }
    return problems;
}

bool IsServiceMode(const std::vector<std::string>& args, const std::function<std::string()>& parentName) {
    if (HasSwitch(args, "install") || HasSwitch(args, "uninstall")) return true;
    if (HasSwitch(args, "inifile")) return false;
    const std::string parent = parentName ? parentName() : GetParentProcessName();
    return LowerCase(parent) == kServiceManagerProcess;
}

std::string GetFileVersionText() { return TRV_VERSION_TEXT; }

std::string ParentProcessNameOf(int pid) {
    const int ppid = ParentIdOf(pid);
    if (ppid <= 0) return {};
    const std::string dir = "/proc/" + std::to_string(ppid);
    std::error_code ec;
    std::string name = std::filesystem::read_symlink(dir + "/exe", ec).filename().string();
    if (ec || name.empty()) {
        // Another user's process hides its executable; its command name is still readable.
        std::ifstream comm(dir + "/comm");
        name.clear();
        std::getline(comm, name);
    }
    if (name.size() > 260) name.resize(260);
    return name;
}

std::string GetParentProcessName() { return ParentProcessNameOf(static_cast<int>(::getpid())); }

}  // namespace trv
