// What the program's main block decides before the server runs: which settings file to use,
// whether the process runs as a service, the version text and the name of the parent process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trv {

// Reads the settings-file switches ("-ini", "-inifile", "/ini", "/inifile", exact spelling, each
// followed by a file name) and creates the process's settings access with the first one; later
// switches, and a switch that is the last argument, are ignored. args[0] is the program's path.
// Returns the program's folder with a trailing "/".
std::string ParseIniSwitches(const std::vector<std::string>& args);

class TTrevaloIniProperties;

// One line per configured master-data file (Data.StaticDataFile, StaticContainerFile,
// StaticCustomerFile, StaticProductFile) that is missing or cannot be read, naming the absolute
// path tried; empty when every configured file can be read.
std::vector<std::string> MasterDataFileProblems(const TTrevaloIniProperties& props);
// The same for one file of the setting named (empty: it reads, or no file is set).
std::string MasterDataFileProblem(const std::string& setting, const std::string& name);

class IStaticData;

// Fills the store's gripper settings from "gripper.ini" in the working folder, else in the folder
// of the settings file; the log line that says which file was read, or that none was found.
std::string ReadGripperSettings(IStaticData& store, const TTrevaloIniProperties& props);

// The server's folders at start: those missing are made, and a start that fails takes back what it
// made, so that it leaves nothing behind (in the working folder least of all, where relative
// folder settings point).
class TStartFolders {
public:
    // Makes every folder of the settings that is missing (input, original-data, output, log, image).
    // One line per folder the server cannot run without (input, original-data, log) that cannot be
    // made, naming its setting.
    std::vector<std::string> Make(const TTrevaloIniProperties& props);
    // One line per folder the server runs without for now (output, image) that Make could not make.
    const std::vector<std::string>& Warnings() const { return FWarnings; }
    // Removes the folders Make made, deepest first, with the lock and log files the start left in
    // them; a folder that holds anything else stays.
    void Undo() const;

private:
    std::vector<std::string> FMade;  // absolute, each level made, outermost first
    std::vector<std::string> FWarnings;
};

// The parent process that marks a run started by the service manager.
inline constexpr char kServiceManagerProcess[] = "systemd";

// True for "install" or "uninstall" (with "-" or "/", case ignored); otherwise false when the
// command line holds the switch "inifile"; otherwise whether the parent process is the service
// manager. parentName is asked only in that last case.
bool IsServiceMode(const std::vector<std::string>& args,
                   const std::function<std::string()>& parentName = nullptr);

// The build version as "major.minor.patch.tweak".
std::string GetFileVersionText();

// The executable file name of the parent process (at most 260 characters); empty when it
// cannot be found.
std::string GetParentProcessName();
// The same for the parent of process pid.
std::string ParentProcessNameOf(int pid);

}  // namespace trv
