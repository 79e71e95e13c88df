// trevalo: the load-planning optimization server.
#include <pthread.h>
#include <strings.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cle/vexlo.hpp"
#include "formats/cle_data_dump.hpp"
#include "formats/job_parser.hpp"
#include "formats/json_handler.hpp"
#include "formats/json_dump.hpp"
#include "formats/xml_dump.hpp"
#include "formats/xml_reader.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/text.hpp"
#include "graphics/label_fit.hpp"
#include "model/io.hpp"
#include "model/file_lock.hpp"
#include "model/static_data.hpp"
#include "model/trv_config.hpp"
#include "mpe/vexlo_mpe.hpp"
#include "server/monitor.hpp"
#include "server/process_startup.hpp"
#include "server/run.hpp"
#include "server/service_host.hpp"

#if defined(__SANITIZE_THREAD__)
// The thread checker sees nothing of what the system's HTTP library does inside (it is not built
// for it), so the first requests the status page's threads parse at once look like a race on the
// library's lazily made tables, and the checker would end the server. What the library's own
// calls touch is left to the library.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

namespace {

void PrintHelp() {
    std::printf(
        "Usage: trevalo [options]\n"
        "Without a command below it runs the server until DIE, SIGINT or SIGTERM.\n"
        "  -ini FILE, -inifile FILE   settings file (default: the executable's name with .ini)\n"
        "  /install [/name N] [/displayname D] [-ini FILE]\n"
        "                             install the systemd service N (default Trevalo5; run as root)\n"
        "  /uninstall [/name N]       disable and remove the service N\n"
        "  /name N, /displayname D    the service's name (default Trevalo5) and its shown name\n"
        "  /monitor [-ini FILE]       open the console monitor (needs a terminal)\n"
        "  --print-settings           print every setting as name=value (secrets masked) and exit\n"
        "  --dump-xml FILE            read an XML job or master-data document and print its sections\n"
        "  --dump-json FILE           read a JSON job or master-data document and print its collections\n"
        "  --prepare-job JOB [--static FILE]\n"
        "                             load the master-data file, parse the XML job, prepare every\n"
        "                             stage and print the engine input of each\n"
        "  --version                  print the version and exit\n"
        "  --help                     print this help and exit\n");
}

// The service host's switches ("-install", "/uninstall", "-name X", "/displayname:X"; case
// ignored): the mode decision and the service read them.
bool SwitchIs(const char* a, const char* name) {
    return (a[0] == '-' || a[0] == '/') && strcasecmp(a + 1, name) == 0;
}
bool TakesValue(const char* a) { return SwitchIs(a, "name") || SwitchIs(a, "displayname"); }
bool HasAppendedValue(const char* a) {
    return (a[0] == '-' || a[0] == '/') && (strncasecmp(a + 1, "name:", 5) == 0 || strncasecmp(a + 1, "displayname:", 12) == 0);
}
bool IsServiceSwitch(const char* a) {
    return SwitchIs(a, "install") || SwitchIs(a, "uninstall") || TakesValue(a) || HasAppendedValue(a);
}


// A missing settings file leaves every setting at its default, the log folder too (relative to
// the working directory): say so where the person starting the program sees it.
void SayWhenSettingsFileIsMissing(const trv::TTrevaloIniProperties& props, bool logs = true) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(props.IniFileName(), ec)) return;
    if (!logs) {
        std::fprintf(stderr, "trevalo: settings file %s does not exist - every setting at its default\n",
                     std::filesystem::absolute(props.IniFileName(), ec).c_str());
        return;
    }
    const std::filesystem::path ini = std::filesystem::absolute(props.IniFileName(), ec);
    const std::filesystem::path log =
        std::filesystem::absolute(trv::LogFileName(props.LogFolder(), trv::TLogClock::now()), ec);
    std::fprintf(stderr, "trevalo: settings file %s does not exist - every setting at its default; log file %s\n",
                 ini.c_str(), log.lexically_normal().c_str());
}

// A settings file named on the command line must be there: starting on the built-in defaults
// instead would serve on another port and folders than the operator asked for. The message, or
// empty when no file is named or the named one can be read.
std::string NamedSettingsFileProblem(const std::vector<std::string>& args) {
    std::string named;
    for (std::size_t i = 1; i + 1 < args.size() && named.empty(); ++i)
        if (args[i] == "-ini" || args[i] == "-inifile" || args[i] == "/ini" || args[i] == "/inifile") named = args[i + 1];
    if (named.empty()) return {};
    std::error_code ec;
    // A folder of that name is not looked for elsewhere: say what it is.
    if (std::filesystem::is_directory(named, ec))
        return "the settings file " + named + " is a folder, not a file (" +
               std::filesystem::absolute(named, ec).lexically_normal().string() + ")";
    const std::string tried = trv::GetIO()->GetProperties().IniFileName();
    const std::filesystem::path path = std::filesystem::absolute(tried, ec).lexically_normal();
    std::string reason;
    if (!std::filesystem::exists(tried, ec)) {
        reason = "does not exist";
    } else if (!std::filesystem::is_regular_file(tried, ec)) {
        reason = "is not a file";
    } else if (std::ifstream in(tried, std::ios::binary); !in) {
        reason = std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    if (reason.empty()) return {};
    // Every place looked at: the name as given, and where the reader looked for it after that.
    const std::string given = std::filesystem::absolute(named, ec).lexically_normal().string();
    const std::string places = given == path.string() ? given : given + " and " + path.string();
    return "the settings file " + named + " " + reason + " (tried " + places + ")";
}

// Numbers of the settings file that are not of their kind or outside their range, each on stderr
// with the file; true when there was any. The server does not start on them (exit 2).
bool SettingProblemsReported() {
    const trv::TTrevaloIniProperties& props = trv::GetIO()->GetProperties();
    std::error_code ec;
    const std::string file = std::filesystem::absolute(props.IniFileName(), ec).lexically_normal().string();
    for (const std::string& problem : props.SettingProblems())
        std::fprintf(stderr, "trevalo: the setting %s (settings file %s)\n", problem.c_str(), file.c_str());
    return !props.SettingProblems().empty();
}

// Why the file an option names cannot be read as a document, or empty when it can: a folder or a
// device read as a file ended the program with an abort instead of a reason.
std::string FileOptionProblem(const char* option, const char* file) {
    std::error_code ec;
    const std::string where = std::filesystem::absolute(file, ec).lexically_normal().string();
    const auto problem = [&](const std::string& what) {
        return std::string(option) + " " + file + " " + what + " (" + where + ")";
    };
    const std::filesystem::file_status st = std::filesystem::status(file, ec);
    if (st.type() == std::filesystem::file_type::not_found) return problem("does not exist");
    if (st.type() == std::filesystem::file_type::directory) return problem("is a folder, not a file");
    if (ec || st.type() != std::filesystem::file_type::regular) return problem("is not a file");
    if (std::ifstream in(file, std::ios::binary); !in) return problem(std::string("cannot be read (") + std::strerror(errno) + ")");
    return {};
}

// "/install" or "/uninstall": runs that change the machine's service, not serve.
bool InstallsOrRemoves(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (SwitchIs(args[i].c_str(), "install") || SwitchIs(args[i].c_str(), "uninstall")) return true;
    return false;
}

// The settings listing of the shared settings file.
int PrintSettings() {
    const trv::TTrevaloIniProperties& props = trv::GetIO()->GetProperties();
    SayWhenSettingsFileIsMissing(props);
    const std::string iniFileName = props.IniFileName();
    const trv::TTRVConfig config(iniFileName);
    for (const std::string& line : trv::AllSettingLines(config)) std::printf("%s\n", line.c_str());
    return 0;
}

// Every section of an XML document as the reader yields it; 2 when the text is not read.
int DumpXml(const char* fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trevalo: cannot read %s\n", fileName);
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    trv::TOXMLParser parser;
    parser.Parse(text, 2504);
    const trv::TXMLParseStatus& status = parser.LastParseStatus();
    if (!status.ok) {
        std::fprintf(stderr, "trevalo: %s: %s at offset %td\n", fileName, status.description.c_str(), status.offset);
        return 2;
    }
    const std::string dump = trv::DumpXMLSections(parser);
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return 0;
}

// Every collection of a JSON document as the readers yield it; 2 when the text is not read.
int DumpJson(const char* fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trevalo: cannot read %s\n", fileName);
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const std::unique_ptr<trv::TJsonDocument> doc = trv::TJsonDocument::Parse(text, &error);
    if (!doc) {
        std::fprintf(stderr, "trevalo: %s: %s\n", fileName, error.c_str());
        return 2;
    }
    trv::TJsonParser parser;
    try {
        const std::string dump = trv::DumpJsonSections(parser, doc.get());
        std::fwrite(dump.data(), 1, dump.size(), stdout);
    } catch (const trv::EJsonTypeError& e) {
        std::fprintf(stderr, "trevalo: %s: %s\n", fileName, e.what());
        return 2;
    }
    return 0;
}

// Warnings and errors the commands logged, on stderr (no log thread runs for them); true when one
// was an error.
bool PrintLoggedProblems(std::string_view skip = {}) {
    const std::shared_ptr<trv::IBufferedLogger> log = trv::GetBufferedLogger();
    bool error = false;
    while (auto m = log->Dequeue()) {
        if (m->isEvent || m->level == trv::LL_INFO) continue;
        if (!skip.empty() && m->msg == skip) continue;
        std::fprintf(stderr, "%c: %s\n", trv::LogLevelLetter(m->level), m->msg.c_str());
        if (m->level != trv::LL_WARNING) error = true;
    }
    return error;
}

// Every stage of an XML job as the engines would receive it: 0 when every stage was prepared,
// 1 when a preparation answered false or an error was logged (an unknown product without --static:
// the listing is still printed, and a script sees it was not sound), 2 when the job is not read.
int PrepareJob(const char* jobFile, const char* staticFile) {
    std::ifstream in(jobFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trevalo: cannot read %s\n", jobFile);
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::shared_ptr<trv::ITRV5Parser> parser = trv::GetJobParser();
    // What the settings said is printed, not counted: the job's own problems decide the exit code.
    // Without a settings file every setting is its default, which a run of one job is meant to use:
    // nothing to say (a file named by -ini that is missing has ended the run already).
    PrintLoggedProblems("ERROR: inifile does not exist - using all default values");
    // The master data is read by its kind, as the server reads its static-data file.
    if (staticFile != nullptr) {
        if (trv::EndsText(".json", staticFile))
            trv::TJsonHandler::Create()->GetStaticJsonFromFile(staticFile);
        else
            parser->GetStaticXMLFromFile(staticFile);
    }

    trv::TVolatileData job;
    trv::TCLEData stage;
    parser->Lock();
    const bool hasLoad = parser->ParseVolatileData(text, job);
    parser->Unlock();
    if (!hasLoad) {
        PrintLoggedProblems();
        std::fprintf(stderr, "trevalo: %s: the document has no load\n", jobFile);
        return 2;
    }
    int rc = 0;
    const int32_t numstages = job.Solution->numstages;
    for (int32_t s = 1; s <= numstages; ++s) {
        stage.Clear();  // the worker empties the boxes between stages
        parser->Lock();
        const bool ok = parser->prepareData(job, s, stage);
        parser->Unlock();
        std::printf("# stage %d%s\n", s, ok ? "" : " (prepareData false)");
        const std::string dump = trv::DumpCLEData(stage);
        std::fwrite(dump.data(), 1, dump.size(), stdout);
        if (!ok) rc = 1;
    }
    if (PrintLoggedProblems()) rc = 1;
    return rc;
}

// Window mode: serves at once in the foreground until DIE, SIGINT or SIGTERM; 0 when it ended in
// order. The stop signals are blocked in every thread and taken here.
int RunWindowMode(const sigset_t& stopSignals, const std::string& version) {
    const std::shared_ptr<trv::IBufferedLogger> log = trv::GetBufferedLogger();
    const trv::TTrevaloIniProperties& props = trv::GetIO()->GetProperties();
    try {
        trv::TRunOptions options;
        // What a stop waits for, where the person who started the server sees it.
        options.stopNotice = [](const std::string& text) {
            std::printf("trevalo: %s\n", text.c_str());
            std::fflush(stdout);
        };
        trv::TRun run(options);
        run.Start();
        // Said once the server runs: a start that fails takes back the log it made with its folders.
        std::printf("trevalo %s: settings %s, log %s\n", version.c_str(), props.IniFileName().c_str(),
                    trv::LogFileName(props.LogFolder(), trv::TLogClock::now()).c_str());
        std::fflush(stdout);
        while (!run.Finished()) {
            const timespec tick{0, 200'000'000};
            const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
            if (sig == SIGINT || sig == SIGTERM) {
                log->Log(std::string("Signal ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + " received: shutting down", 0,
                         trv::LL_WARNING);
                run.Terminate();
            }
        }
        run.WaitFor();
    } catch (const std::exception& e) {
        // Still ends in order, with its last line in the log file.
        log->Log(std::string("The server could not run: ") + e.what(), 0, trv::LL_ERROR);
        std::fprintf(stderr, "trevalo: the server could not run: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Service mode: installs or removes the service, or runs it under systemd.
int RunServiceMode(const std::vector<std::string>& args, const std::string& exeFolder) {
    const std::shared_ptr<trv::IBufferedLogger> log = trv::GetBufferedLogger();
    log->Log("Prepare service: ");
    log->Log("Exe location " + exeFolder);
    log->Log("Now create TTrevaloService ");
    try {
        trv::TTrevalo5 service(args);
        return service.RunApplication();
    } catch (const std::exception& e) {
        log->Log(std::string("The service failed: ") + e.what(), 0, trv::LL_ERROR);
        std::fprintf(stderr, "trevalo: the service failed: %s\n", e.what());
        return 1;
    }
}

// Starts the process-wide services, runs the mode the command line and the parent process ask
// for, and logs the end.
int RunServer(const std::vector<std::string>& args, const std::string& exeFolder) {
    // Decided before any thread starts, so that every thread inherits it: the two signals are
    // taken only by the main thread, and end the server the way DIE does.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::setlocale(LC_NUMERIC, "C");
    const std::shared_ptr<trv::IIO> io = trv::GetIO();
    const std::shared_ptr<trv::IStaticData> staticData = trv::GetStaticData();
    const trv::TTrevaloIniProperties& props = io->GetProperties();
    // Installing or removing the service serves nothing: it makes no server folder, lock or log.
    const bool serves = !InstallsOrRemoves(args);
    SayWhenSettingsFileIsMissing(props, serves);
    trv::TStartFolders folders;
    if (serves) {
        // A folder that cannot be made ends the start as a port that cannot be opened does.
        const std::vector<std::string> problems = folders.Make(props);
        for (const std::string& problem : problems) std::fprintf(stderr, "trevalo: %s\n", problem.c_str());
        for (const std::string& warning : folders.Warnings()) std::fprintf(stderr, "trevalo: %s\n", warning.c_str());
        if (!problems.empty()) {
            std::fprintf(stderr, "trevalo: the server cannot start\n");
            folders.Undo();
            return 1;
        }
    }

    const std::string version = trv::GetFileVersionText();
    staticData->SetVersion(version);
    const std::shared_ptr<trv::IBufferedLogger> log = trv::GetBufferedLogger();
    log->Log("Trevalo5 starting up", 0, trv::LL_INFO);
    log->Log("Trevalo5 version is " + version, 0, trv::LL_INFO);
    io->dumpOptions();
    if (serves) log->Log(trv::ReadGripperSettings(*staticData, props), 0, trv::LL_INFO);
    for (const std::string& problem : trv::MasterDataFileProblems(props)) {
        log->Log(problem, 0, trv::LL_ERROR);
        std::fprintf(stderr, "trevalo: %s\n", problem.c_str());
    }
    if (serves) trv::GetFileLock();

    const int rc = trv::IsServiceMode(args) ? RunServiceMode(args, exeFolder) : RunWindowMode(stopSignals, version);
    // After a stop, or a start that failed, the input folder keeps no lock file of this server.
    if (serves) trv::GetFileLock()->Retire();
    // It has said on the console what it did; no log folder is made for it.
    if (!serves) return rc;
    log->Log("Closing down", 0, trv::LL_WARNING);
    // The server's log thread is gone: a last one writes what is still queued.
    trv::TLogThread last;
    last.Start();
    last.Terminate();
    last.WaitFor();
    // A start that failed leaves nothing behind: its reason is on the console. A log it did not
    // make (its folder was there before) stays, and is named.
    if (rc == 1) {
        folders.Undo();
        std::error_code ec;
        if (const std::string kept = trv::LogFileName(props.LogFolder(), trv::TLogClock::now());
            std::filesystem::is_regular_file(kept, ec))
            std::fprintf(stderr, "trevalo: the log is %s\n", kept.c_str());
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // The container loading engine is there from the start; the pallet building engine comes from
    // its own library.
    trv::SetPalletEngineFactory(&trv::mpe::NewPalletEngine);
    // The tests' view of what the pictures show: each picture's solids and texts, appended to the file.
    if (const char* trace = std::getenv("TRV_LABEL_TRACE"); trace != nullptr && *trace != '\0')
        trv::TraceLabelsToFile(trace);
    const std::vector<std::string> args(argv, argv + argc);
    bool printSettings = false;
    const char* dumpXmlFile = nullptr;
    const char* dumpJsonFile = nullptr;
    const char* prepareJobFile = nullptr;
    const char* staticFile = nullptr;
    bool monitor = false;
    // The options that take a file: one given without it (last, or followed by another option) is
    // told its form, rather than called unknown or taking the next option for its file.
    struct TFileOption {
        const char* option;
        const char* usage;
        const char** file;
    };
    const TFileOption fileOptions[] = {
        {"--dump-xml", "--dump-xml FILE", &dumpXmlFile},
        {"--dump-json", "--dump-json FILE", &dumpJsonFile},
        {"--prepare-job", "--prepare-job JOB [--static FILE]", &prepareJobFile},
        {"--static", "--prepare-job JOB --static FILE", &staticFile},
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--version") == 0) {
            std::printf("trevalo %s\n", trv::GetFileVersionText().c_str());
            return 0;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(a, "--print-settings") == 0) {
            printSettings = true;
            continue;
        }
        const TFileOption* taken = nullptr;
        for (const TFileOption& o : fileOptions)
            if (std::strcmp(a, o.option) == 0) taken = &o;
        if (taken != nullptr) {
            if (i + 1 == argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                std::fprintf(stderr, "trevalo: %s needs a file: trevalo %s (see --help)\n", a, taken->usage);
                return 2;
            }
            *taken->file = argv[++i];
            continue;
        }
        if (std::strcmp(a, "-ini") == 0 || std::strcmp(a, "-inifile") == 0 || std::strcmp(a, "/ini") == 0 ||
            std::strcmp(a, "/inifile") == 0) {
            if (i + 1 == argc) {
                std::fprintf(stderr, "trevalo: %s needs the name of a settings file (see --help)\n", a);
                return 2;
            }
        }
        if ((SwitchIs(a, "ini") || SwitchIs(a, "inifile")) && i + 1 < argc) {
            // ParseIniSwitches takes the exact spellings; "-INI X" names no settings file.
            ++i;
            continue;
        }
        if (SwitchIs(a, "monitor")) {
            monitor = true;
            continue;
        }
        if (IsServiceSwitch(a)) {
            if (TakesValue(a) && i + 1 < argc) ++i;
            continue;
        }
        std::fprintf(stderr, "trevalo: unknown option '%s' (see --help)\n", a);
        return 2;
    }
    // Checked before any is read, so that no run starts on a part of what was asked.
    for (const TFileOption& o : fileOptions) {
        if (*o.file == nullptr) continue;
        if (const std::string problem = FileOptionProblem(o.option, *o.file); !problem.empty()) {
            std::fprintf(stderr, "trevalo: %s\n", problem.c_str());
            return 2;
        }
    }
    const std::string exeFolder = trv::ParseIniSwitches(args);
    if (const std::string problem = NamedSettingsFileProblem(args); !problem.empty()) {
        std::fprintf(stderr, "trevalo: %s\n", problem.c_str());
        return 2;
    }
    if (printSettings) {
        const int rc = PrintSettings();
        return SettingProblemsReported() ? 2 : rc;
    }
    if (dumpXmlFile != nullptr) return DumpXml(dumpXmlFile);
    if (dumpJsonFile != nullptr) return DumpJson(dumpJsonFile);
    if (prepareJobFile != nullptr) return PrepareJob(prepareJobFile, staticFile);
    if (staticFile != nullptr) {
        std::fprintf(stderr, "trevalo: --static goes with --prepare-job (see --help)\n");
        return 2;
    }
    // A number read wrongly would serve on another port or with other limits than asked for.
    if (!InstallsOrRemoves(args) && SettingProblemsReported()) return 2;
    if (monitor) return trv::RunMonitor(args);
    return RunServer(args, exeFolder);
}
