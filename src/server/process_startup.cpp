#include "server/process_startup.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "formats/json_value.hpp"
#include "formats/xml_reader.hpp"
#include "foundation/payload.hpp"
#include "foundation/text.hpp"
#include "model/ini_properties.hpp"
#include "model/io.hpp"
#include "model/static_data.hpp"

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

// Why a master-data file's text would load nothing: not well formed, or of no type the loader
// reads (it goes by the extension); empty when it reads.
std::string DocumentProblem(const std::string& name, std::istream& in) {
    const std::string ext = LowerCase(std::filesystem::path(name).extension().string());
    if (ext != ".xml" && ext != ".json") return "is neither .xml nor .json";
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    Utf16TextToUtf8(text);  // read as the loaders read it
    if (ext == ".json") {
        std::string error;
        if (TJsonDocument::Parse(text, &error)) return {};
        return "is not well-formed JSON (" + error + ")";
    }
    TOXMLParser parser;
    parser.Parse(text, 1);
    const TXMLParseStatus& status = parser.LastParseStatus();
    if (status.ok) return {};
    return "is not well-formed XML (" + status.description + " at offset " + std::to_string(status.offset) + ")";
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

std::string MasterDataFileProblem(const std::string& setting, const std::string& name) {
    if (name.empty()) return {};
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
    } else {
        reason = DocumentProblem(name, in);
    }
    if (reason.empty()) return {};
    return "Static data file " + path + " (" + setting + ") " + reason + ": no master data is read from it";
}

std::vector<std::string> MasterDataFileProblems(const TTrevaloIniProperties& props) {
    const std::pair<const char*, std::string> files[] = {
        {"Data.StaticDataFile", props.StaticDataFile()},
        {"Data.StaticContainerFile", props.StaticContainerFile()},
        {"Data.StaticCustomerFile", props.StaticCustomerFile()},
        {"Data.StaticProductFile", props.StaticProductFile()},
    };
    std::vector<std::string> problems;
    for (const auto& [setting, name] : files)
        if (std::string problem = MasterDataFileProblem(setting, name); !problem.empty())
            problems.push_back(std::move(problem));
    return problems;
}

std::string ReadGripperSettings(IStaticData& store, const TTrevaloIniProperties& props) {
    std::error_code ec;
    const std::filesystem::path ini = std::filesystem::absolute(props.IniFileName(), ec);
    const std::string folder = ini.parent_path().string();
    if (!store.ReadSpecialIniFiles(folder))
        return "No gripper.ini in the working folder or in " + folder + ": the gripper settings are not set";
    const bool here = std::filesystem::is_regular_file("gripper.ini", ec);
    const std::filesystem::path read = here ? std::filesystem::absolute("gripper.ini", ec)
                                            : std::filesystem::path(folder) / "gripper.ini";
    return "Gripper settings read from " + read.lexically_normal().string();
}

std::vector<std::string> TStartFolders::Make(const TTrevaloIniProperties& props) {
    namespace fs = std::filesystem;
    const auto& g = props.graphicsSettings();
    struct TFolder {
        const char* setting;
        const std::string& name;
        bool needed;
    };
    const TFolder folders[] = {
        // The folders others default to come first, so that a line names the setting that was set.
        {"Data.InputFolder", props.InputFolder(), true},
        {"Data.OriginalDataFolder", props.OriginalDataFolder(), true},
        // The output and image folders may come and go while the server runs (it waits for them,
        // and a picture that cannot be written is an error of its job): made when they can be.
        {"Data.OutputFolder", props.OutputFolder(), false},
        {"Options.LogFolder", props.LogFolder(), true},
        {"Graphics.ImageFolder", g.folder, false},
    };
    std::vector<std::string> problems;
    std::vector<std::string> said;
    for (const TFolder& f : folders) {
        if (f.name.empty()) continue;
        std::error_code ec;
        const fs::path path = fs::absolute(f.name, ec).lexically_normal();
        // The levels that are missing, outermost first, as far as they can be told apart.
        std::vector<fs::path> missing;
        for (fs::path p = path; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            if (ec || p == p.parent_path()) break;
            missing.insert(missing.begin(), p);
        }
        fs::create_directories(path, ec);
        for (const fs::path& p : missing)
            if (fs::is_directory(p) && std::find(FMade.begin(), FMade.end(), p.string()) == FMade.end())
                FMade.push_back(p.string());
        if (fs::is_directory(path)) continue;
        std::string reason = ec ? ec.message() : std::string("not a folder");
        if (fs::exists(path) && !fs::is_directory(path)) reason = "a file of that name is in the way";
        const std::string line = "the folder " + path.string() + " (" + f.setting + ") cannot be made: " + reason;
        if (std::find(said.begin(), said.end(), path.string()) != said.end()) continue;
        said.push_back(path.string());
        if (f.needed)
            problems.push_back(line);
        else
            FWarnings.push_back(line + "; the server starts and writes there once it can");
    }
    return problems;
}

void TStartFolders::Undo() const {
    namespace fs = std::filesystem;
    for (auto it = FMade.rbegin(); it != FMade.rend(); ++it) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(*it, ec)) {
            const std::string n = e.path().filename().string();
            const bool ours = n == "TrevaloTCP.lock" || (n.rfind("Trevalo_", 0) == 0 && e.path().extension() == ".log");
            if (ours && e.is_regular_file(ec)) fs::remove(e.path(), ec);
        }
        fs::remove(*it, ec);  // only when empty
    }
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
