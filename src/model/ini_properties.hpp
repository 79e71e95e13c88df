// Every setting of the server, read once from the INI file when the object is created.
//
// Many threads read one shared object without a lock. Everything the file fills is fixed after
// construction; the few run-time properties that other parts change later (the run-time file
// names, the static-data file times, a Locus site's token) are guarded, so reading them is safe
// at any time. Secrets are read from the file, but every listing masks them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/helpers.hpp"

namespace trv {

// auto is a keyword here, hence auto_.
enum class TOutputFormat : uint8_t { csv, json, xml, auto_, locus, spider, customcsv };
enum class TGraphicsFormat : uint8_t { bmp, jpg, pdf, png, bmp8 };

// One site of the Locus warehouse-robot platform.
class TLocusEndpoint {
public:
    std::string LoginURL;
    std::string PayloadURL;
    std::string Username;
    std::string Password;  // a secret: never logged or shown

    // Filled at run time by the login to the platform, never from the file; a secret.
    std::string Token() const;
    void SetToken(std::string token);

private:
    mutable std::mutex FTokenLock;
    std::string FToken;
};

struct TGraphicsSettings {
    std::string folder;
    std::string view;  // the View setting in upper case, as given (the order its views are named in)
    std::string idField;
    // A lone "/" (the empty setting) means there is no secondary folder.
    std::string secondaryFolder;
    int32_t width = 640;
    int32_t height = 480;
    int32_t labelsize = 7;
    bool greyscale = false;
    bool blackandwhite = false;
    TGraphicsFormat format = TGraphicsFormat::jpg;
    bool hiliteCurrentStep = false;
    bool usePDF = false;
    bool showSteps = false;
    bool splitSteps = false;
    bool splitBlocks = false;
    bool showIDs = false;
    int32_t maxIdLength = 99;
    bool showBlockNumber = false;
    bool showLegend = false;
    bool showVantricTopView = false;
    bool showTopView = false;
    bool showDefaultView = true;
    bool show135 = false;
    bool show225 = false;
    bool show315 = false;
    bool showLeftView = false;
    bool showRightView = false;
    bool showPrismView = false;
    bool ShowRulers = true;
    double zoomFactor = 0.85;

    // Whether a render can leave any picture file by these settings: the pdf format draws the
    // default view whatever the views named, but keeps no step pictures; otherwise a view this
    // server draws must be named (PRISM is read and draws nothing).
    bool DrawsPictures() const {
        if (usePDF) return !splitSteps;
        return showDefaultView || show135 || show225 || show315 || showTopView || showLeftView || showRightView;
    }
};

// The text shown in place of a secret; an empty secret stays empty.
std::string MaskedSecret(std::string_view secret);
// The text with the user-info part of every URL in it ("https://user:secret@host") masked as a
// secret is; any other text as it is.
std::string MaskUrlUserInfo(std::string_view text);

// The temporary-product time-out, minutes: at least 5 and at most ten years, so that no age or
// time computed from it can overflow.
constexpr int32_t kMinTempProductTimeout = 5;
constexpr int32_t kMaxTempProductTimeout = 10 * 365 * 24 * 60;
inline int32_t BoundedTempProductTimeout(int32_t minutes) {
    return minutes < kMinTempProductTimeout   ? kMinTempProductTimeout
           : minutes > kMaxTempProductTimeout ? kMaxTempProductTimeout
                                              : minutes;
}

// The settings-file section of a Locus site ("LocusDURB" for the site 4GUL).
std::string LocusSectionOf(std::string_view siteKey);
// [Data] OutputFormat as the settings file writes it ("auto" for auto_).
std::string OutputFormatText(TOutputFormat format);

// Folder settings end with the path delimiter, as the original ended them with its own.
std::string IncludeTrailingPathDelimiter(std::string_view folder);

class TTrevaloIniProperties {
public:
    using TLocusEndpoints = std::map<std::string, std::unique_ptr<TLocusEndpoint>>;

    // Reads every setting; a missing file leaves every setting at its default.
    explicit TTrevaloIniProperties(const std::string& iniFileName);
    ~TTrevaloIniProperties();
    TTrevaloIniProperties(const TTrevaloIniProperties&) = delete;
    TTrevaloIniProperties& operator=(const TTrevaloIniProperties&) = delete;

    // Nothing is ever written back to the file.
    void Save() const {}

    // Every property as its name and its text, in declaration order: integers in decimal,
    // Booleans and enumerations as ordinals, reals and dates in general format, texts as they
    // are, secrets masked. The token list and the endpoint table are not listed.
    std::vector<std::pair<std::string, std::string>> ListProperties() const;
    // True when the file holds a password or client secret that is not empty.
    bool HasSecrets() const;
    // Every numeric setting of the file that is not a number of its kind or lies outside its range,
    // as "Section.Key=value is not <what it must be>", in file-reading order; the server does not
    // start on such a file. The setting itself reads as its default or its nearer bound.
    const std::vector<std::string>& SettingProblems() const { return FSettingProblems; }

    // [Data]
    int32_t Delay() const { return FDelay; }
    const std::string& InputFolder() const { return FInputFolder; }
    const std::string& OriginalDataFolder() const { return FOriginalDataFolder; }
    const std::string& OutputFolder() const { return FOutputFolder; }
    TOutputFormat OutputFormat() const { return FOutputFormat; }
    const std::string& StaticDataFile() const { return FStaticDataFile; }
    const std::string& StaticContainerFile() const { return FStaticContainerFile; }
    const std::string& StaticCustomerFile() const { return FStaticCustomerFile; }
    const std::string& StaticProductFile() const { return FStaticProductFile; }
    const std::string& BrennPlantDataFile() const { return FBrennPlantDataFile; }
    int32_t TempProductTimeout() const { return FTempProductTimeout; }
    bool UseFlagFileOnInput() const { return FUseFlagFileOnInput; }
    int32_t InputSettleTime() const { return FInputSettleTime; }
    // ms a job file whose document ends before it is complete must stay unchanged before it is
    // answered (as invalid); never below InputSettleTime
    int32_t IncompleteInputSettleTime() const { return std::max(FIncompleteInputSettleTime, FInputSettleTime); }
    int32_t MaxInputFileSize() const { return FMaxInputFileSize; }  // bytes; a larger input file is refused
    int32_t MaxInputRows() const { return FMaxInputRows; }          // rows of one CSV file; more are refused
    bool UseFlagFileOnOutput() const { return FUseFlagFileOnOutput; }
    bool UseFrequency() const { return FUseFrequency; }
    bool StaticDataHasPrecedence() const { return FStaticDataHasPrecedence; }

    // [Options]
    const std::string& FeatureCode() const { return FFeatureCode; }
    const std::string& LogFolder() const { return FLogFolder; }
    int32_t LoggingLevel() const { return FLoggingLevel; }
    bool LogToFile() const { return FLogToFile; }
    bool LogOptimizer() const { return FLogOptimizer; }
    int32_t NumberOfThreads() const { return FNumberOfThreads; }
    const std::string& OutputFileIncludeString() const { return FOutputFileIncludeString; }
    const std::string& OutputSOAPIncludeString() const { return FOutputSOAPIncludeString; }
    bool UseEventLogging() const { return FUseEventLogging; }
    // Seconds a stop lets running jobs go on before their engines are interrupted.
    int32_t StopGrace() const { return FStopGrace; }

    // [TCP]
    const std::string& Address() const { return FAddress; }
    uint16_t Port() const { return FPort; }
    bool RFCCodes() const { return FRFCCodes; }
    // Peers that may send the commands which stop the server, drop queued work or park the
    // workers: addresses separated by commas or blanks, or "*" for every peer.
    const std::string& ControlHosts() const { return FControlHosts; }
    // Peers that may read the log (LOGJSON), in the form of ControlHosts; empty: the control hosts.
    const std::string& LogHosts() const { return FLogHosts; }
    // Peers that may change or reload master data (UPDATE, RELOAD), in the form of ControlHosts;
    // empty: the control hosts.
    const std::string& UpdateHosts() const { return FUpdateHosts; }
    // Jobs one peer may have waiting in the queue at once (OPTIMIZE and the asynchronous commands).
    int32_t MaxQueuedPerPeer() const { return FMaxQueuedPerPeer; }
    // Connections served at once; further ones are accepted and closed.
    int32_t MaxConnections() const { return FMaxConnections; }
    // Connections one address may have open at once (at most MaxConnections).
    int32_t MaxConnectionsPerAddress() const { return FMaxConnectionsPerAddress; }
    // Seconds a partial line may wait for its next byte before the connection is closed.
    int32_t LineTimeout() const { return FLineTimeout; }
    // Seconds an answer may wait for the peer to take its next byte before the connection is closed.
    int32_t SendTimeout() const { return FSendTimeout; }
    // Hours a completed asynchronous job waits to be fetched before it is dropped.
    int32_t UnfetchedJobHours() const { return FUnfetchedJobHours; }

    // [Graphics]
    const TGraphicsSettings& graphicsSettings() const { return FGraphicsSettings; }
    bool createImage() const { return FcreateImage; }
    // The two keys that switch pictures on, each as read (createImage is either).
    bool createImageSetting() const { return FcreateImageSetting; }
    bool createImageFromTCPSetting() const { return FcreateImageFromTCPSetting; }
    int32_t diffBoxCountForImage() const { return FdiffBoxCountForImage; }
    double minUtilForImage() const { return FminUtilForImage; }
    const std::string& ImageBaseURL() const { return FImageBaseURL; }

    // [Reports]
    bool DoManifestReport() const { return FDoManifestReport; }
    bool DoLoadPlanReport() const { return FDoLoadPlanReport; }
    bool DoDiagramDetailsReport() const { return FDoDiagramDetailsReport; }
    bool DoBrennPickReport() const { return FDoBrennPickReport; }
    bool DoBrennLoadDiagram() const { return FDoBrennLoadDiagram; }

    // [WebServer]
    bool WebServerEnabled() const { return FWebServerEnabled; }
    int32_t WebServerPort() const { return FWebServerPort; }
    int32_t WebServerRefreshTime() const { return FWebServerRefreshTime; }

    // [CustomOutput]: every line of the section as name=value, in file order.
    bool appendCustomOutputFile() const { return FappendCustomOutputFile; }
    const std::vector<std::string>& customSearchTokens() const { return FcustomSearchTokens; }

    // [SQLServer]
    const std::string& MSSQLServerServer() const { return FMSSQLServerServer; }
    const std::string& MSSQLServerDatabase() const { return FMSSQLServerDatabase; }
    int32_t MSSQLServerPort() const { return FMSSQLServerPort; }
    const std::string& MSSQLServerUsername() const { return FMSSQLServerUsername; }
    const std::string& MSSQLServerPassword() const { return FMSSQLServerPassword; }  // a secret
    // ODBC driver name or driver library path of the connection.
    const std::string& MSSQLServerDriver() const { return FMSSQLServerDriver; }
    int32_t MSSQLServerClaimTimeout() const { return FMSSQLServerClaimTimeout; }  // seconds

    // The Locus sections, by site key.
    const TLocusEndpoints& LocusEndpoints() const { return FLocusEndpoints; }
    // The endpoint of a site; null when the site has none.
    TLocusEndpoint* FindLocusEndpoint(std::string_view siteKey) const;

    // [VoicePick]
    const std::string& BrennVoicePickEndpoint() const { return FBrennVoicePickEndpoint; }
    const std::string& BrennVoicePickClientId() const { return FBrennVoicePickClientId; }
    const std::string& BrennVoicePickClientSecret() const { return FBrennVoicePickClientSecret; }  // a secret

    // Run-time properties, safe to read and write from any thread. Setters are "Set" followed by
    // the property's name.
    std::string IniFileName() const;
    void SetIniFileName(std::string value);
    std::string currentFilename() const;
    void SetcurrentFilename(std::string value);
    std::string previousFilename() const;
    void SetpreviousFilename(std::string value);
    std::string currentImageName() const;
    void SetcurrentImageName(std::string value);
    std::string currentSolutionName() const;
    void SetcurrentSolutionName(std::string value);

    TDateTime StaticDataFileDateTime() const { return FStaticDataFileDateTime.load(); }
    void SetStaticDataFileDateTime(TDateTime v) { FStaticDataFileDateTime.store(v); }
    TDateTime StaticContainerFileDateTime() const { return FStaticContainerFileDateTime.load(); }
    void SetStaticContainerFileDateTime(TDateTime v) { FStaticContainerFileDateTime.store(v); }
    TDateTime StaticCustomerFileDateTime() const { return FStaticCustomerFileDateTime.load(); }
    void SetStaticCustomerFileDateTime(TDateTime v) { FStaticCustomerFileDateTime.store(v); }
    TDateTime StaticProductFileDateTime() const { return FStaticProductFileDateTime.load(); }
    void SetStaticProductFileDateTime(TDateTime v) { FStaticProductFileDateTime.store(v); }

private:
    // Reads the sections in order: [Data] first, since later defaults refer to its values.
    void Load();
    std::string GetGuarded(const std::string& field) const;
    void SetGuarded(std::string& field, std::string value);

    int32_t FDelay = 1000;
    std::string FInputFolder;
    std::string FOriginalDataFolder;
    std::string FOutputFolder;
    TOutputFormat FOutputFormat = TOutputFormat::auto_;
    std::string FStaticDataFile;
    std::string FStaticContainerFile;
    std::string FStaticCustomerFile;
    std::string FStaticProductFile;
    std::string FBrennPlantDataFile;
    int32_t FTempProductTimeout = 30;
    bool FUseFlagFileOnInput = false;
    int32_t FInputSettleTime = 1000;
    int32_t FIncompleteInputSettleTime = 30000;
    int32_t FMaxInputFileSize = 8388608;
    int32_t FMaxInputRows = 100000;
    bool FUseFlagFileOnOutput = false;
    bool FUseFrequency = false;
    bool FStaticDataHasPrecedence = false;

    std::string FFeatureCode;
    std::string FLogFolder;
    int32_t FLoggingLevel = 15;
    bool FLogToFile = true;
    bool FLogOptimizer = false;
    int32_t FNumberOfThreads = 1;
    std::string FOutputFileIncludeString;
    std::string FOutputSOAPIncludeString;
    bool FUseEventLogging = false;
    int32_t FStopGrace = 30;

    std::string FAddress = "127.0.0.1";
    uint16_t FPort = 10101;
    bool FRFCCodes = false;
    std::string FControlHosts = "127.0.0.1,::1";
    std::string FLogHosts;
    std::string FUpdateHosts;
    int32_t FMaxQueuedPerPeer = 32;
    int32_t FMaxConnections = 256;
    int32_t FMaxConnectionsPerAddress = 64;
    int32_t FLineTimeout = 300;
    int32_t FSendTimeout = 300;
    int32_t FUnfetchedJobHours = 24;

    TGraphicsSettings FGraphicsSettings;
    bool FcreateImage = false;
    bool FcreateImageSetting = false;
    bool FcreateImageFromTCPSetting = false;
    int32_t FdiffBoxCountForImage = 0;
    double FminUtilForImage = 0.0;
    std::string FImageBaseURL;

    bool FDoManifestReport = false;
    bool FDoLoadPlanReport = false;
    bool FDoDiagramDetailsReport = false;
    bool FDoBrennPickReport = false;
    bool FDoBrennLoadDiagram = false;

    bool FWebServerEnabled = false;
    int32_t FWebServerPort = 10100;
    int32_t FWebServerRefreshTime = 5;

    bool FappendCustomOutputFile = false;
    std::vector<std::string> FcustomSearchTokens;

    std::string FMSSQLServerServer;
    std::string FMSSQLServerDatabase = "VexloTRV";
    int32_t FMSSQLServerPort = 0;
    std::string FMSSQLServerUsername;
    std::string FMSSQLServerPassword;
    std::string FMSSQLServerDriver = "FreeTDS";
    int32_t FMSSQLServerClaimTimeout = 60;

    TLocusEndpoints FLocusEndpoints;

    std::string FBrennVoicePickEndpoint;
    std::string FBrennVoicePickClientId;
    std::string FBrennVoicePickClientSecret;

    std::vector<std::string> FSettingProblems;

    mutable std::mutex FRunTimeLock;
    std::string FIniFileName;
    std::string FcurrentFilename;
    std::string FpreviousFilename;
    std::string FcurrentImageName;
    std::string FcurrentSolutionName;
    std::atomic<TDateTime> FStaticDataFileDateTime{0.0};
    std::atomic<TDateTime> FStaticContainerFileDateTime{0.0};
    std::atomic<TDateTime> FStaticCustomerFileDateTime{0.0};
    std::atomic<TDateTime> FStaticProductFileDateTime{0.0};
};

}  // namespace trv
