/*
 * Finds and loads the settings file, passes the loaded settings to subscribers, writes them to the
 * log and keeps the one TIO that the process shares. GetIO builds that object on first use; its
 * constructor resolves the path, loads the settings, checks the file's permission bits and then
 * calls the registered hand-overs. Two locks guard the shared state: one for the object, one for
 * the subscriber list. Where both are needed, the object's lock is taken first, and that order
 * must stay or two threads could block each other.
 */
#include "model/io.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/text.hpp"
#include "model/ini_reader.hpp"
#include "model/xml_remapper.hpp"

namespace trv {

namespace {

namespace fs = std::filesystem;

// Held through the whole creation of the shared object. It is not recursive, so code that runs
// during a creation must not take it again.
std::mutex& IOLock() {
    static std::mutex m;
    return m;
}

// Read and changed only under IOLock; null until the first GetIO and again after a reset.
std::shared_ptr<TIO>& IOInstance() {
    static std::shared_ptr<TIO> io;
    return io;
}

std::mutex& HandOverLock() {
    static std::mutex m;
    return m;
}

// Guarded by HandOverLock. The list outlives the shared object, so a TIO created after a reset
// calls the same subscribers again.
std::vector<TSettingsHandOver>& HandOvers() {
    static std::vector<TSettingsHandOver> list;
    return list;
}

// False for an empty name and for a folder. Links are followed, and a failed look at the path
// counts as missing instead of throwing.
bool FileExists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && fs::exists(name, ec) && !fs::is_directory(name, ec);
}

void LogMissingIniFile(const std::string& name) {
    if (!FileExists(name))
        GetBufferedLogger()->Log("ERROR: inifile does not exist - using all default values", 0, LL_ERROR);
}

// A file's permission bits as "0644".
std::string PermissionText(mode_t mode) {
    // The mask drops the file-type bits, so a regular file's 0100644 gives "0644". Four octal
    // digits and the terminator fit the eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Passwords sit in the settings file; other users of the machine should not be able to read them.
void WarnWhenSecretsAreExposed(const std::string& name, const TTrevaloIniProperties& props) {
    struct stat st {};
    // Without secrets the file is not even looked at. stat follows a link, so the mode judged is
    // that of the file really read.
    if (!props.HasSecrets() || ::stat(name.c_str(), &st) != 0) return;
    if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
    const std::string mode = PermissionText(st.st_mode);
    GetBufferedLogger()->Log("WARNING: inifile " + name + " holds passwords and is readable by group or others (mode " +
                                 mode + "); allow only its owner to read it",
                             0, LL_WARNING);
}

// The settings file names folders and endpoints: whoever may change it may redirect them.
void WarnWhenWritableByOthers(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return;
    GetBufferedLogger()->Log("WARNING: inifile " + name + " is writable by group or others (mode " +
                                 PermissionText(st.st_mode) +
                                 "); it can redirect folders and endpoints, so allow only its owner to change it",
                             0, LL_WARNING);
}

// A feature code as a whole word, ASCII case ignored.
bool HasFeatureWord(std::string_view codes, std::string_view word) {
    auto isWordChar = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    // A hit inside a longer word does not end the search; it goes on one character further. With
    // codes "1009,009" and word "009", the hit at 1 fails because "1" stands before it; the hit at
    // 5 follows a comma and ends at 8, the end of the text, so the result is true.
    for (std::size_t at = FindText(codes, word); at != std::string_view::npos; at = FindText(codes, word, at + 1)) {
        const bool startOk = at == 0 || !isWordChar(codes[at - 1]);
        const std::size_t end = at + word.size();
        const bool endOk = end == codes.size() || !isWordChar(codes[end]);
        if (startOk && endOk) return true;
    }
    return false;
}

std::string Flag(bool b) { return b ? "-1" : "0"; }

}  // namespace

std::string ExecutablePath() {
    std::error_code ec;
    // The link names the running binary whatever the current folder is. If it cannot be read, the
    // bare name "trevalo" makes the default settings file "trevalo.ini" in the current folder.
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("trevalo") : p.string();
}

// With the program at /opt/app/prog, an empty name gives /opt/app/prog.ini, and "conf/site.ini",
// if no such file exists, gives /opt/app/site.ini. The result may itself be missing; callers log
// that and carry on.
std::string FindIniFile(const std::string& iniFileName, const std::string& exePath) {
    if (iniFileName.empty()) return fs::path(exePath).replace_extension(".ini").string();
    if (FileExists(iniFileName)) return iniFileName;
    // Only the file-name part is used, so the name cannot lead out of the program's folder.
    return (fs::path(exePath).parent_path() / fs::path(iniFileName).filename()).string();
}

TIO::TIO(const std::string& iniFileName) {
    const std::string name = FindIniFile(iniFileName);
    LogMissingIniFile(name);
    FProperties = std::make_unique<TTrevaloIniProperties>(name);
    FProperties->SetIniFileName(name);
    FProperties->SetpreviousFilename("");
    // Replaces the one-second default pause between two looks at a job file.
    FWriteWait = std::chrono::milliseconds(FProperties->InputSettleTime());
    // Needs the loaded settings, since only they tell whether the file holds secrets.
    WarnWhenSecretsAreExposed(name, *FProperties);
    WarnWhenWritableByOthers(name);

    std::vector<TSettingsHandOver> handOvers;
    {
        // The list is copied so that HandOverLock is free while subscribers run. Under GetIO the
        // creation lock is still held then, so a subscriber must not call AddSettingsHandOver
        // either.
        std::lock_guard lock(HandOverLock());
        handOvers = HandOvers();
    }
    // Runs in order of registration. An exception here leaves the constructor, so GetIO stores
    // nothing and its next call starts a new creation.
    for (const TSettingsHandOver& h : handOvers) h(*FProperties);
}

TIO::~TIO() = default;

// Reads the file again on each call instead of using the loaded settings, so a different file may
// be named here.
void TIO::LoadXMLReMapping(const std::string& iniFileName, TXMLReMapper& reMapper) {
    const std::string name = FindIniFile(iniFileName);
    LogMissingIniFile(name);
    GetBufferedLogger()->Log("Reading XML Re-Mapping from " + name);
    reMapper.Clear();
    for (const std::string& line : TIniReader(name).ReadSectionValues("XMLMapping")) reMapper.Add(line);
    // Comes last because the table is built from all the lines added above.
    reMapper.GenerateMappingStructure();
}

void TIO::dumpOptions() {
    const TTrevaloIniProperties& p = *FProperties;
    const TGraphicsSettings& g = p.graphicsSettings();
    const std::shared_ptr<IBufferedLogger> log = GetBufferedLogger();

    log->Log("Program options:");
    log->Log("  Feature code: " + p.FeatureCode());
    log->Log("  Input folder: " + p.InputFolder());
    log->Log("  Output folder: " + p.OutputFolder());
    log->Log("  Original data folder: " + p.OriginalDataFolder());
    log->Log("  Main static data file: " + p.StaticDataFile());
    log->Log("  Container static data file: " + p.StaticContainerFile());
    log->Log("  Customer static data file: " + p.StaticCustomerFile());
    log->Log("  Product static data file: " + p.StaticProductFile());
    switch (p.OutputFormat()) {
    case TOutputFormat::csv: log->Log("  Output file format: CSV"); break;
    case TOutputFormat::json: log->Log("  Output file format: JSON"); break;
    case TOutputFormat::xml: log->Log("  Output file format: XML"); break;
    case TOutputFormat::locus: log->Log("  Output file format: Locus"); break;
    case TOutputFormat::customcsv: log->Log("  Output file format: Custom CSV"); break;
    case TOutputFormat::auto_:
    case TOutputFormat::spider: log->Log("  Output file format: based on input file format"); break;
    }
    for (const auto& [key, ep] : p.LocusEndpoints()) {
        // An endpoint that could not be created stays in the map as null, so it must be skipped
        // before its fields are read.
        if (!ep) {
            log->Log("  Error: Locus endpoint not created for " + key);
            continue;
        }
        // Passwords and tokens stay out of the log.
        log->Log("  Locus site: " + key);
        log->Log("    Login URL: " + MaskUrlUserInfo(ep->LoginURL) + " [" + ep->Username + "]");
        log->Log("    Payload URL: " + MaskUrlUserInfo(ep->PayloadURL));
    }
    if (!p.BrennVoicePickEndpoint().empty()) {
        log->Log("  Brenn VoicePick/Mule endpoint: " + MaskUrlUserInfo(p.BrennVoicePickEndpoint()));
        log->Log("  Brenn VoicePick/Mule client id: " + p.BrennVoicePickClientId() + " [" +
                 MaskedSecret(p.BrennVoicePickClientSecret()) + "]");
    }
    log->Log("  Log folder: " + p.LogFolder());
    log->Log("  Logging verbosity level: " + std::to_string(p.LoggingLevel()));
    log->Log("  Process delay: " + std::to_string(p.Delay()));
    log->Log("  Temp. product timeout: " + std::to_string(p.TempProductTimeout()));
    // Whole-word match: a code such as "1009" does not switch this line on.
    if (HasFeatureWord(p.FeatureCode(), "009"))
        log->Log("  Packages included with load are deleted from the Trevalo after optimization");
    log->Log("  Create graphics: " + Flag(p.createImage()));
    // Everything below concerns images only.
    if (!p.createImage()) return;

    log->Log("    Image folder: " + g.folder);
    if (g.secondaryFolder != "/") log->Log("    Secondary Image folder: " + g.secondaryFolder);
    log->Log("    Show Custom Top View: " + Flag(g.showVantricTopView));
    log->Log("    Minimum unique packages required: " + std::to_string(p.diffBoxCountForImage()));
    log->Log("    Minimum container utilisation required: " + FormatGeneral(p.minUtilForImage()) + "%");
    log->Log("    Image width x height: " + std::to_string(g.width) + "x" + std::to_string(g.height));
    log->Log("    Zoom Factor: " + FormatGeneral(g.zoomFactor));
    log->Log("    Greyscale: " + Flag(g.greyscale));
    log->Log("    BlackAndWhite (overrides Greyscale): " + Flag(g.blackandwhite));
    // The bitmap formats are tested first, so the PDF setting shows only when neither is chosen.
    if (g.format == TGraphicsFormat::bmp) log->Log("    Image format: bmp");
    else if (g.format == TGraphicsFormat::bmp8) log->Log("    Image format: bmp (256 color)");
    else if (g.usePDF) log->Log("    Image format: jpg (Format=pdf)");
    else log->Log("    Image format: jpg");
    log->Log("    Hilite current step: " + Flag(g.hiliteCurrentStep));
    log->Log("    Show loading sequence: " + Flag(g.showBlockNumber));
    log->Log("    Show load in stages: " + Flag(g.showSteps));
    log->Log("    Split loading steps: " + Flag(g.splitSteps));
    log->Log("    Split blocks: " + Flag(g.splitBlocks));
    log->Log("    Show package IDs: " + Flag(g.showIDs));
    log->Log("    Max ID length: " + std::to_string(g.maxIdLength));
    log->Log("    Show rulers: " + Flag(g.ShowRulers));
    log->Log("    Show legend: " + Flag(g.showLegend));
    log->Log("    Required Views: ");
    if (g.showTopView) log->Log("      TOP");
    if (g.showLeftView) log->Log("      LEFT");
    if (g.showRightView) log->Log("      RIGHT");
    if (g.showDefaultView) log->Log("      DEFAULT");
    if (g.showPrismView) log->Log("      PRISM");
    if (g.show135) log->Log("      135");
    if (g.show225) log->Log("      225");
    if (g.show315) log->Log("      315");
}

std::shared_ptr<IIO> GetIO(const std::string& iniFileName) {
    std::lock_guard lock(IOLock());
    std::shared_ptr<TIO>& io = IOInstance();
    if (!io) {
        io = std::make_shared<TIO>(iniFileName);
        // A weak reference, so that the log's provider does not keep the object alive after a
        // reset.
        const std::weak_ptr<TIO> weak = io;
        SetLogSettingsProvider([weak] {
            // The strong reference keeps the settings valid while they are read. IOLock is not
            // taken, so the log never waits for a creation.
            const std::shared_ptr<TIO> current = weak.lock();
            // Once the object is gone: current folder, level 15, no event logging.
            if (!current) return TLogSettings{std::string(1, '.'), 15, false};
            const TTrevaloIniProperties& p = current->GetProperties();
            return TLogSettings{p.LogFolder(), p.LoggingLevel(), p.UseEventLogging()};
        });
    }
    return io;
}

void ResetIOForTests() {
    std::lock_guard lock(IOLock());
    // Drops only this reference; whoever still holds the object keeps it, and its settings, alive.
    IOInstance().reset();
}

void AddSettingsHandOver(TSettingsHandOver handOver) {
    // Calling an empty std::function would throw at the next creation.
    if (!handOver) return;
    std::shared_ptr<TIO> io;
    {
        // Under the creation lock, so a subscriber is either seen by a creation or called here.
        std::lock_guard ioLock(IOLock());
        std::lock_guard lock(HandOverLock());
        HandOvers().push_back(handOver);
        io = IOInstance();
    }
    // Called with both locks released; the local shared pointer keeps the settings alive even if a
    // reset comes in between.
    if (io) handOver(io->GetProperties());
}

void ClearSettingsHandOversForTests() {
    // A creation that has already copied the list still calls the subscribers removed here.
    std::lock_guard lock(HandOverLock());
    HandOvers().clear();
}

}  // namespace trv
