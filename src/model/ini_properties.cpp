#include "model/ini_properties.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/text.hpp"
#include "model/feature_codes.hpp"
#include "model/ini_reader.hpp"

namespace trv {

namespace {

struct TLocusSection {
    const char* section;
    const char* siteKey;
};

// Two sections keep their endpoint under another key than their own name: order jobs name
// their site by these keys.
constexpr TLocusSection kLocusSections[] = {
    {"LocusVORQ", "VORQ"}, {"LocusTOLK", "TOLK"}, {"LocusPEMR", "PEMR"}, {"LocusDURB", "4GUL"},
    {"LocusZUBB", "ZUBB"}, {"LocusGRYP", "GRYP"}, {"LocusHOBE", "HOBE"}, {"LocusJEPZ", "YORL"},
    {"LocusGWEQ", "GWEQ"}, {"LocusQAJ", "QAJ"},
};

TOutputFormat OutputFormatFromText(std::string_view text) {
    const std::string t = LowerCase(text);
    if (t == "csv") return TOutputFormat::csv;
    if (t == "customcsv") return TOutputFormat::customcsv;
    if (t == "xml") return TOutputFormat::xml;
    if (t == "json") return TOutputFormat::json;
    if (t == "locus") return TOutputFormat::locus;
    if (t == "spider") return TOutputFormat::spider;
    return TOutputFormat::auto_;
}

std::string Ordinal(bool b) { return b ? "1" : "0"; }

// Why a listen address names nothing to listen on: not an IP address, and not a host name that
// resolves. Empty when it does (an empty address is every interface).
std::string ListenAddressProblem(const std::string& address) {
    if (address.empty()) return {};
    unsigned char bytes[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, address.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, address.c_str(), bytes) == 1)
        return {};
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &found);
    if (found != nullptr) ::freeaddrinfo(found);
    if (rc == 0) return {};
    return std::string("is not an address: neither an IP address nor a host name that resolves (") +
           ::gai_strerror(rc) + ")";
}

// Reads the numeric settings and notes every value that is not a number of its kind or lies outside
// its range: the server does not start on such a file, since a port or count read wrongly would
// serve somewhere else than the operator asked for. Absent and empty keys take their defaults.
class TNumberReader {
public:
    TNumberReader(const TIniReader& ini, std::vector<std::string>& problems) : FIni(ini), FProblems(problems) {}

    // An integer within lo..hi; a value outside becomes the nearer bound, with a warning.
    int32_t Int(std::string_view section, std::string_view key, int32_t def, int32_t lo, int32_t hi) const {
        if (!Given(section, key)) return def;
        int32_t v = 0;
        if (!Integer(section, key, v)) return Refuse(section, key, Range(lo, hi), def);
        const int32_t bounded = std::clamp(v, lo, hi);
        if (bounded != v) {
            Refuse(section, key, Range(lo, hi), def);
            GetBufferedLogger()->Log("WARNING: setting [" + std::string(section) + "] " + std::string(key) + "=" +
                                         std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
                                         std::to_string(hi) + "; " + std::to_string(bounded) + " is used",
                                     0, LL_WARNING);
        }
        return bounded;
    }
    // A port: 1..65535; anything else keeps the default (a port cut to 16 bits would be another).
    uint16_t Port(std::string_view section, std::string_view key, uint16_t def) const {
        if (!Given(section, key)) return def;
        int32_t v = 0;
        if (!Integer(section, key, v) || v < 1 || v > 65535) return Refuse(section, key, "a port from 1 to 65535", def);
        return static_cast<uint16_t>(v);
    }
    // A switch that is on for any integer but 0.
    bool Bool(std::string_view section, std::string_view key, bool def) const {
        if (!Given(section, key)) return def;
        int32_t v = 0;
        if (!Integer(section, key, v)) return Refuse(section, key, "a whole number (0 off, any other on)", def);
        return v != 0;
    }
    // A switch that is on only for 1: any other number would be off without a word, so it must be 0 or 1.
    bool IsOne(std::string_view section, std::string_view key, bool def) const {
        if (!Given(section, key)) return def;
        int32_t v = 0;
        if (!Integer(section, key, v) || (v != 0 && v != 1)) return Refuse(section, key, "0 or 1", def);
        return v == 1;
    }
    double Float(std::string_view section, std::string_view key, double def, double lo, double hi) const {
        if (!Given(section, key)) return def;
        const double v = FIni.ReadFloat(section, key, std::numeric_limits<double>::quiet_NaN());
        if (!(v >= lo && v <= hi))
            return Refuse(section, key, "a number from " + FormatGeneral(lo) + " to " + FormatGeneral(hi), def);
        return v;
    }

private:
    bool Given(std::string_view section, std::string_view key) const {
        return !FIni.ReadString(section, key, "").empty();
    }
    // Read twice with two defaults: a value that gives both back is not a number.
    bool Integer(std::string_view section, std::string_view key, int32_t& v) const {
        v = FIni.ReadInteger(section, key, 0);
        return v != 0 || FIni.ReadInteger(section, key, 1) == 0;
    }
    static std::string Range(int32_t lo, int32_t hi) {
        return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    }
    template <typename T>
    T Refuse(std::string_view section, std::string_view key, const std::string& wanted, T def) const {
        FProblems.push_back(std::string(section) + "." + std::string(key) + "=" + FIni.ReadString(section, key, "") +
                            " is not " + wanted);
        return def;
    }

    const TIniReader& FIni;
    std::vector<std::string>& FProblems;
};

// A folder setting with its delimiter. An empty value is the default, as for a missing key: made
// into "/" it would be the root folder, where pictures, results or the log would then go.
std::string ReadFolder(const TIniReader& ini, std::string_view section, std::string_view key, std::string_view def) {
    std::string value = ini.ReadString(section, key, def);
    if (value.empty() && !def.empty()) {
        value = def;
        GetBufferedLogger()->Log("Setting [" + std::string(section) + "] " + std::string(key) +
                                     " is empty: the default " + IncludeTrailingPathDelimiter(def) + " is used",
                                 0, LL_INFO);
    }
    return IncludeTrailingPathDelimiter(value);
}

// Sane ranges of the settings that take any 32-bit number.
constexpr int32_t kMaxDelay = 3600000;  // ms: an hour between two passes of the run loop
constexpr int32_t kMaxThreads = 256;
constexpr int32_t kMaxImageSide = 16384;  // pixels
constexpr int32_t kMaxIdLength = 1000;
constexpr int32_t kMaxLabelSize = 72;  // points

}  // namespace

std::string MaskedSecret(std::string_view secret) { return secret.empty() ? std::string() : std::string("********"); }

std::string MaskUrlUserInfo(std::string_view text) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
         scheme = text.find("://", done)) {
        const std::size_t start = scheme + 3;
        std::size_t end = text.find_first_of("/?#", start);
        if (end == std::string_view::npos) end = text.size();
        // The host follows the last "@" of the authority.
        const std::size_t at = text.substr(start, end - start).rfind('@');
        out.append(text.substr(done, start - done));
        if (at != std::string_view::npos && at > 0) {
            out += MaskedSecret(text.substr(start, at));
            out.append(text.substr(start + at, end - start - at));
        } else {
            out.append(text.substr(start, end - start));
        }
        done = end;
    }
    out.append(text.substr(done));
    return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view folder) {
    std::string r(folder);
    if (r.empty() || r.back() != '/') r += '/';
    return r;
}

std::string TLocusEndpoint::Token() const {
    std::lock_guard lock(FTokenLock);
    return FToken;
}

void TLocusEndpoint::SetToken(std::string token) {
    std::lock_guard lock(FTokenLock);
    FToken = std::move(token);
}

TTrevaloIniProperties::TTrevaloIniProperties(const std::string& iniFileName) : FIniFileName(iniFileName) { Load(); }

TTrevaloIniProperties::~TTrevaloIniProperties() { Save(); }

void TTrevaloIniProperties::Load() {
    const TIniReader ini(FIniFileName);
    FSettingProblems.clear();
    const TNumberReader num(ini, FSettingProblems);

    constexpr std::string_view data = "Data";
    FDelay = num.Int(data, "Delay", 1000, 0, kMaxDelay);
    FInputFolder = ReadFolder(ini, data, "InputFolder", "Input");
    FOriginalDataFolder = ReadFolder(ini, data, "OriginalDataFolder", FInputFolder);
    FOutputFolder = ReadFolder(ini, data, "OutputFolder", "Output");
    const std::string outputFormat = ini.ReadString(data, "OutputFormat", "auto");
    FOutputFormat = OutputFormatFromText(outputFormat);
    // "csv" has no writer of its own: results would come back as XML documents under a log line
    // saying CSV. The start is refused instead of writing another format than the one named.
    if (FOutputFormat == TOutputFormat::csv)
        FSettingProblems.push_back("Data.OutputFormat=" + outputFormat +
                                   " is not a result format of its own (it would write the XML document): "
                                   "customcsv writes the CSV export");
    // A misspelt format is refused as csv is, never read as auto; empty is the default.
    else if (FOutputFormat == TOutputFormat::auto_ && !outputFormat.empty() && LowerCase(outputFormat) != "auto")
        FSettingProblems.push_back("Data.OutputFormat=" + outputFormat +
                                   " is not a result format: one of auto, xml, json, customcsv, locus, spider");
    FStaticDataFile = ini.ReadString(data, "StaticDataFile", "");
    FStaticContainerFile = ini.ReadString(data, "StaticContainerFile", "");
    FStaticCustomerFile = ini.ReadString(data, "StaticCustomerFile", "");
    FStaticProductFile = ini.ReadString(data, "StaticProductFile", "");
    FBrennPlantDataFile = ini.ReadString(data, "BrennPlantDataFile", "");
    // Below 5 becomes 5; above ten years the age of a product could not be compared.
    FTempProductTimeout =
        num.Int(data, "TempProductTimeout", 30, kMinTempProductTimeout, kMaxTempProductTimeout);
    FUseFlagFileOnInput = num.Bool(data, "UseFlagFileOnInput", false);
    // Milliseconds a job file must stay unchanged before it is read (1 s to 10 min).
    FInputSettleTime = num.Int(data, "InputSettleTime", 1000, 1000, 600000);
    // Milliseconds a job file that ends inside its document must stay unchanged before it is
    // answered: a writer that pauses between two parts is not cut (1 s to 1 h).
    FIncompleteInputSettleTime = num.Int(data, "IncompleteInputSettleTime", 30000, 1000, 3600000);
    // The largest input file taken (as a TCP request line, 8 MB) and the most rows of a CSV file.
    FMaxInputFileSize = num.Int(data, "MaxInputFileSize", 8388608, 1024, 1073741824);
    FMaxInputRows = num.Int(data, "MaxInputRows", 100000, 1, 10000000);
    FUseFlagFileOnOutput = num.Bool(data, "UseFlagFileOnOutput", false);
    FUseFrequency = num.Bool(data, "UseFrequency", false);
    FStaticDataHasPrecedence = num.Bool(data, "StaticDataHasPrecedence", false);

    constexpr std::string_view options = "Options";
    FFeatureCode = ini.ReadString(options, "FeatureCode", "");
    // Codes of other sites may stand in a shared settings file: said, never refused.
    if (const std::vector<std::string> unknown = UnknownFeatureCodes(FFeatureCode); !unknown.empty()) {
        std::string names;
        for (const std::string& u : unknown) names += (names.empty() ? "" : ", ") + u;
        GetBufferedLogger()->Log("WARNING: setting [Options] FeatureCode=" + FFeatureCode + ": " + names +
                                     (unknown.size() == 1 ? " is no feature code of this server: it switches nothing"
                                                          : " are no feature codes of this server: they switch nothing"),
                                 0, LL_WARNING);
    }
    FLogFolder = ReadFolder(ini, options, "LogFolder", FOriginalDataFolder);
    // A negative level would silence the errors too.
    FLoggingLevel = num.Int(options, "Verbosity", 15, 0, INT32_MAX);
    if (FLoggingLevel == 9) FLoggingLevel = 15;
    FLoggingLevel = num.Int(options, "LoggingLevel", FLoggingLevel, 0, INT32_MAX);
    FLogToFile = num.Bool(options, "LogToFile", true);
    FLogOptimizer = num.Bool(options, "LogOptimizer", false);
    FNumberOfThreads = num.Int(options, "NumberOfThreads", 1, 1, kMaxThreads);
    FOutputFileIncludeString = ini.ReadString(options, "OutputFileIncludeString", "");
    FOutputSOAPIncludeString = ini.ReadString(options, "OutputSOAPIncludeString", "");
    FUseEventLogging = num.Bool(options, "UseEventLogger", false);
    FStopGrace = num.Int(options, "StopGrace", 30, 0, 86400);

    constexpr std::string_view tcp = "TCP";
    FAddress = ini.ReadString(tcp, "Address", "127.0.0.1");
    if (const std::string why = ListenAddressProblem(FAddress); !why.empty())
        FSettingProblems.push_back("TCP.Address=" + FAddress + " " + why);
    FPort = num.Port(tcp, "Port", 10101);
    FRFCCodes = num.Bool(tcp, "RFCCodes", false);
    FControlHosts = ini.ReadString(tcp, "ControlHosts", "127.0.0.1,::1");
    FLogHosts = ini.ReadString(tcp, "LogHosts", "");
    FUpdateHosts = ini.ReadString(tcp, "UpdateHosts", "");
    FMaxQueuedPerPeer = num.Int(tcp, "MaxQueuedPerPeer", 32, 1, 65);
    FMaxConnections = num.Int(tcp, "MaxConnections", 256, 1, 65536);
    FMaxConnectionsPerAddress = std::min(num.Int(tcp, "MaxConnectionsPerAddress", 64, 1, 65536), FMaxConnections);
    FLineTimeout = num.Int(tcp, "LineTimeout", 300, 1, 86400);
    FSendTimeout = num.Int(tcp, "SendTimeout", 300, 1, 86400);
    FUnfetchedJobHours = num.Int(tcp, "UnfetchedJobHours", 24, 1, 8760);

    constexpr std::string_view graphics = "Graphics";
    TGraphicsSettings& g = FGraphicsSettings;
    g.folder = ReadFolder(ini, graphics, "ImageFolder", FOutputFolder);
    // Empty by default, and then "/": no secondary folder.
    g.secondaryFolder = ReadFolder(ini, graphics, "SecondaryImageFolder", "");
    g.width = num.Int(graphics, "Width", 640, 1, kMaxImageSide);
    g.height = num.Int(graphics, "Height", 480, 1, kMaxImageSide);
    // Points: a label of 100000 covers every picture in black.
    g.labelsize = num.Int(graphics, "LabelSize", 7, 1, kMaxLabelSize);
    g.greyscale = num.IsOne(graphics, "Greyscale", false);
    g.blackandwhite = num.IsOne(graphics, "BlackAndWhite", false);
    // Compared with case: "BMP" and "png" give jpg as well.
    const std::string format = ini.ReadString(graphics, "Format", "jpg");
    g.usePDF = false;
    if (format == "bmp") {
        g.format = TGraphicsFormat::bmp;
    } else if (format == "bmp8") {
        g.format = TGraphicsFormat::bmp8;
    } else {
        g.format = TGraphicsFormat::jpg;
        g.usePDF = format == "pdf";
        // Any other word is written as jpg: said, so that "png" does not pass for a png.
        if (format != "jpg" && format != "pdf")
            GetBufferedLogger()->Log("WARNING: setting [Graphics] Format=" + format +
                                         " is not a picture format of this server (jpg, bmp, bmp8, pdf): pictures "
                                         "are written as jpg",
                                     0, LL_WARNING);
    }
    g.hiliteCurrentStep = num.IsOne(graphics, "HiliteCurrentStep", false);
    g.showBlockNumber = num.IsOne(graphics, "ShowSequence", false);
    g.showSteps = num.IsOne(graphics, "ShowLoadingSteps", false);
    g.splitSteps = num.IsOne(graphics, "SplitLoadingSteps", false);
    g.splitBlocks = num.IsOne(graphics, "SplitBlocks", false);
    g.showIDs = num.IsOne(graphics, "ShowIDs", false);
    g.maxIdLength = num.Int(graphics, "MaxIDLength", 99, 0, kMaxIdLength);
    g.ShowRulers = num.IsOne(graphics, "ShowRulers", true);
    g.showLegend = num.IsOne(graphics, "ShowLegend", false);
    g.showVantricTopView = num.IsOne(graphics, "ShowTopView", false);
    g.view = UpperCase(ini.ReadString(graphics, "View", "DEFAULT,"));
    const std::string& view = g.view;
    {
        // A view is taken where its name stands in the setting; a word naming none is said, and so
        // is a setting that names no view at all, which leaves every picture out.
        static constexpr std::string_view kViews[] = {"DEFAULT", "TOP", "LEFT", "RIGHT", "135", "225", "315", "PRISM"};
        const auto namesView = [](std::string_view word) {
            return std::any_of(std::begin(kViews), std::end(kViews),
                               [&](std::string_view v) { return word.find(v) != std::string_view::npos; });
        };
        std::string unknown;
        for (std::size_t at = 0; at <= view.size();) {
            const std::size_t end = std::min(view.find_first_of(", ;", at), view.size());
            const std::string_view word = std::string_view(view).substr(at, end - at);
            if (!word.empty() && !namesView(word)) unknown += (unknown.empty() ? "" : ", ") + std::string(word);
            at = end + 1;
        }
        constexpr char kList[] = " (DEFAULT, TOP, LEFT, RIGHT, 135, 225, 315, PRISM)";
        g.showTopView = view.find("TOP") != std::string::npos;
        g.showLeftView = view.find("LEFT") != std::string::npos;
        g.showRightView = view.find("RIGHT") != std::string::npos;
        g.showDefaultView = view.find("DEFAULT") != std::string::npos;
        g.show135 = view.find("135") != std::string::npos;
        g.show225 = view.find("225") != std::string::npos;
        g.show315 = view.find("315") != std::string::npos;
        g.showPrismView = view.find("PRISM") != std::string::npos;
        // The pdf format draws the default view whatever is named here, unless it keeps no steps.
        const auto warn = [&](const std::string& text) { GetBufferedLogger()->Log("WARNING: " + text, 0, LL_WARNING); };
        if (g.usePDF && g.splitSteps)
            warn("settings [Graphics] Format=pdf and SplitLoadingSteps=1 keep no step pictures: no load-plan picture "
                 "is drawn");
        else if (!g.DrawsPictures() && !g.showPrismView)
            warn("setting [Graphics] View=" + view + " names no view of this server" + kList +
                 ": no load-plan picture is drawn");
        // PRISM is read but draws nothing here: a setting naming it alone leaves every picture out.
        else if (!g.DrawsPictures())
            warn("setting [Graphics] View=" + view +
                 " names only PRISM, which this server does not draw: no load-plan picture is drawn");
        if (g.DrawsPictures() && !unknown.empty())
            warn("setting [Graphics] View=" + view + ": " + unknown + " is no view of this server" + kList +
                 ": left out");
    }
    // The renderer takes a magnification above 0 and up to 100.
    g.zoomFactor = num.Float(graphics, "ZoomFactor", 0.85, 0.01, 100);
    g.idField = LowerCase(ini.ReadString(graphics, "IDField", ""));
    // Any other field name labels each unit with its product's display string, as an empty one does.
    if (static constexpr std::string_view kIdFields[] = {"",           "productid",  "description", "attribute1",
                                                         "attribute2", "attribute3", "attribute4",  "attribute5",
                                                         "picklocation"};
        std::find(std::begin(kIdFields), std::end(kIdFields), g.idField) == std::end(kIdFields))
        GetBufferedLogger()->Log("WARNING: setting [Graphics] IDField=" + g.idField +
                                     " is not a product field the labels show (productid, description, attribute1 to "
                                     "attribute5, picklocation): units are labelled with their display string",
                                 0, LL_WARNING);
    FcreateImageSetting = num.Bool(graphics, "CreateLoadImage", false);
    FcreateImageFromTCPSetting = num.Bool(graphics, "CreateLoadImageFromTCP", false);
    FcreateImage = FcreateImageSetting || FcreateImageFromTCPSetting;
    // Below 0: no pictures at all.
    FdiffBoxCountForImage = num.Int(graphics, "MinBoxCount", 0, INT32_MIN, INT32_MAX);
    FminUtilForImage = num.Int(graphics, "ContainerUtilizationPerc", 0, 0, 100);
    FImageBaseURL = ini.ReadString(graphics, "ImageBaseURL", "");

    constexpr std::string_view reports = "Reports";
    FDoManifestReport = num.Bool(reports, "Manifest", false);
    FDoLoadPlanReport = num.Bool(reports, "LoadPlan", false);
    FDoDiagramDetailsReport = num.Bool(reports, "DiagramDetails", false);
    FDoBrennPickReport = num.Bool(reports, "BrennPick", false);
    FDoBrennLoadDiagram = num.Bool(reports, "BrennLoadDiagram", false);

    constexpr std::string_view web = "WebServer";
    FWebServerEnabled = num.Bool(web, "Enabled", false);
    FWebServerPort = num.Port(web, "Port", 10100);
    // Seconds; 0: the page does not refresh itself.
    FWebServerRefreshTime = num.Int(web, "Refresh", 5, 0, 86400);

    constexpr std::string_view custom = "CustomOutput";
    const std::string fileAction = ini.ReadString(custom, "FileAction", "new");
    FappendCustomOutputFile = fileAction == "append";
    if (!FappendCustomOutputFile && fileAction != "new" && !fileAction.empty())
        GetBufferedLogger()->Log("WARNING: setting [CustomOutput] FileAction=" + fileAction +
                                     " is neither new nor append: each export is written as a new file",
                                 0, LL_WARNING);
    FcustomSearchTokens = ini.ReadSectionValues(custom);

    constexpr std::string_view sql = "SQLServer";
    FMSSQLServerServer = ini.ReadString(sql, "Server", "");
    FMSSQLServerDatabase = ini.ReadString(sql, "Database", "VexloTRV");
    // Only logged; 0: the driver's own.
    FMSSQLServerPort = num.Int(sql, "Port", 0, 0, 65535);
    FMSSQLServerUsername = ini.ReadString(sql, "Username", "");
    FMSSQLServerPassword = ini.ReadString(sql, "Password", "");
    FMSSQLServerDriver = ini.ReadString(sql, "Driver", "FreeTDS");
    // Seconds a claim of a load may go unrefreshed before any server takes it back.
    FMSSQLServerClaimTimeout = num.Int(sql, "ClaimTimeout", 60, 5, 86400);

    FLocusEndpoints.clear();
    for (const TLocusSection& s : kLocusSections) {
        auto ep = std::make_unique<TLocusEndpoint>();
        ep->LoginURL = ini.ReadString(s.section, "LoginURL", "");
        ep->PayloadURL = ini.ReadString(s.section, "PayloadURL", "");
        ep->Username = ini.ReadString(s.section, "Username", "");
        ep->Password = ini.ReadString(s.section, "Password", "");
        FLocusEndpoints[s.siteKey] = std::move(ep);
    }

    constexpr std::string_view voice = "VoicePick";
    FBrennVoicePickEndpoint = ini.ReadString(voice, "EndPoint", "");
    FBrennVoicePickClientId = ini.ReadString(voice, "ClientId", "");
    FBrennVoicePickClientSecret = ini.ReadString(voice, "ClientSecret", "");
}

std::string LocusSectionOf(std::string_view siteKey) {
    for (const TLocusSection& s : kLocusSections)
        if (siteKey == s.siteKey) return s.section;
    return std::string("Locus") + std::string(siteKey);
}

std::string OutputFormatText(TOutputFormat format) {
    switch (format) {
        case TOutputFormat::csv: return "csv";
        case TOutputFormat::json: return "json";
        case TOutputFormat::xml: return "xml";
        case TOutputFormat::locus: return "locus";
        case TOutputFormat::spider: return "spider";
        case TOutputFormat::customcsv: return "customcsv";
        case TOutputFormat::auto_: break;
    }
    return "auto";
}

TLocusEndpoint* TTrevaloIniProperties::FindLocusEndpoint(std::string_view siteKey) const {
    const auto it = FLocusEndpoints.find(std::string(siteKey));
    return it == FLocusEndpoints.end() ? nullptr : it->second.get();
}

bool TTrevaloIniProperties::HasSecrets() const {
    if (!FMSSQLServerPassword.empty() || !FBrennVoicePickClientSecret.empty()) return true;
    for (const auto& [key, ep] : FLocusEndpoints) {
        if (ep && !ep->Password.empty()) return true;
    }
    return false;
}

std::string TTrevaloIniProperties::GetGuarded(const std::string& field) const {
    std::lock_guard lock(FRunTimeLock);
    return field;
}

void TTrevaloIniProperties::SetGuarded(std::string& field, std::string value) {
    std::lock_guard lock(FRunTimeLock);
    field = std::move(value);
}

std::string TTrevaloIniProperties::IniFileName() const { return GetGuarded(FIniFileName); }
void TTrevaloIniProperties::SetIniFileName(std::string value) { SetGuarded(FIniFileName, std::move(value)); }
std::string TTrevaloIniProperties::currentFilename() const { return GetGuarded(FcurrentFilename); }
void TTrevaloIniProperties::SetcurrentFilename(std::string value) { SetGuarded(FcurrentFilename, std::move(value)); }
std::string TTrevaloIniProperties::previousFilename() const { return GetGuarded(FpreviousFilename); }
void TTrevaloIniProperties::SetpreviousFilename(std::string value) { SetGuarded(FpreviousFilename, std::move(value)); }
std::string TTrevaloIniProperties::currentImageName() const { return GetGuarded(FcurrentImageName); }
void TTrevaloIniProperties::SetcurrentImageName(std::string value) { SetGuarded(FcurrentImageName, std::move(value)); }
std::string TTrevaloIniProperties::currentSolutionName() const { return GetGuarded(FcurrentSolutionName); }
void TTrevaloIniProperties::SetcurrentSolutionName(std::string value) {
    SetGuarded(FcurrentSolutionName, std::move(value));
}

std::vector<std::pair<std::string, std::string>> TTrevaloIniProperties::ListProperties() const {
    std::vector<std::pair<std::string, std::string>> p;
    auto num = [&](const char* name, int64_t v) { p.emplace_back(name, std::to_string(v)); };
    auto flag = [&](const char* name, bool v) { p.emplace_back(name, Ordinal(v)); };
    // A URL may carry a password in its user-info part.
    auto text = [&](const char* name, const std::string& v) { p.emplace_back(name, MaskUrlUserInfo(v)); };
    auto real = [&](const char* name, double v) { p.emplace_back(name, FormatGeneral(v)); };

    num("Delay", FDelay);
    text("InputFolder", FInputFolder);
    text("OriginalDataFolder", FOriginalDataFolder);
    text("OutputFolder", FOutputFolder);
    num("OutputFormat", static_cast<int>(FOutputFormat));
    text("StaticDataFile", FStaticDataFile);
    text("StaticContainerFile", FStaticContainerFile);
    text("StaticCustomerFile", FStaticCustomerFile);
    text("StaticProductFile", FStaticProductFile);
    text("BrennPlantDataFile", FBrennPlantDataFile);
    num("TempProductTimeout", FTempProductTimeout);
    flag("UseFlagFileOnInput", FUseFlagFileOnInput);
    num("InputSettleTime", FInputSettleTime);
    num("IncompleteInputSettleTime", FIncompleteInputSettleTime);
    num("MaxInputFileSize", FMaxInputFileSize);
    num("MaxInputRows", FMaxInputRows);
    flag("UseFlagFileOnOutput", FUseFlagFileOnOutput);
    flag("UseFrequency", FUseFrequency);
    flag("StaticDataHasPrecedence", FStaticDataHasPrecedence);
    text("FeatureCode", FFeatureCode);
    text("LogFolder", FLogFolder);
    num("LoggingLevel", FLoggingLevel);
    flag("LogToFile", FLogToFile);
    flag("LogOptimizer", FLogOptimizer);
    num("NumberOfThreads", FNumberOfThreads);
    text("OutputFileIncludeString", FOutputFileIncludeString);
    text("OutputSOAPIncludeString", FOutputSOAPIncludeString);
    flag("UseEventLogging", FUseEventLogging);
    num("StopGrace", FStopGrace);
    text("Address", FAddress);
    num("Port", FPort);
    flag("RFCCodes", FRFCCodes);
    text("ControlHosts", FControlHosts);
    text("LogHosts", FLogHosts);
    text("UpdateHosts", FUpdateHosts);
    num("MaxQueuedPerPeer", FMaxQueuedPerPeer);
    num("MaxConnections", FMaxConnections);
    num("MaxConnectionsPerAddress", FMaxConnectionsPerAddress);
    num("LineTimeout", FLineTimeout);
    num("SendTimeout", FSendTimeout);
    num("UnfetchedJobHours", FUnfetchedJobHours);
    flag("createImage", FcreateImage);
    num("diffBoxCountForImage", FdiffBoxCountForImage);
    real("minUtilForImage", FminUtilForImage);
    text("ImageBaseURL", FImageBaseURL);
    flag("DoManifestReport", FDoManifestReport);
    flag("DoLoadPlanReport", FDoLoadPlanReport);
    flag("DoDiagramDetailsReport", FDoDiagramDetailsReport);
    flag("DoBrennPickReport", FDoBrennPickReport);
    flag("DoBrennLoadDiagram", FDoBrennLoadDiagram);
    flag("WebServerEnabled", FWebServerEnabled);
    num("WebServerPort", FWebServerPort);
    num("WebServerRefreshTime", FWebServerRefreshTime);
    flag("appendCustomOutputFile", FappendCustomOutputFile);
    text("MSSQLServerServer", FMSSQLServerServer);
    text("MSSQLServerDatabase", FMSSQLServerDatabase);
    num("MSSQLServerPort", FMSSQLServerPort);
    text("MSSQLServerUsername", FMSSQLServerUsername);
    text("MSSQLServerPassword", MaskedSecret(FMSSQLServerPassword));
    text("MSSQLServerDriver", FMSSQLServerDriver);
    num("MSSQLServerClaimTimeout", FMSSQLServerClaimTimeout);
    text("BrennVoicePickEndpoint", FBrennVoicePickEndpoint);
    text("BrennVoicePickClientId", FBrennVoicePickClientId);
    text("BrennVoicePickClientSecret", MaskedSecret(FBrennVoicePickClientSecret));
    text("IniFileName", IniFileName());
    real("StaticDataFileDateTime", StaticDataFileDateTime());
    real("StaticContainerFileDateTime", StaticContainerFileDateTime());
    real("StaticCustomerFileDateTime", StaticCustomerFileDateTime());
    real("StaticProductFileDateTime", StaticProductFileDateTime());
    text("currentFilename", currentFilename());
    text("previousFilename", previousFilename());
    text("currentImageName", currentImageName());
    text("currentSolutionName", currentSolutionName());
    return p;
}

}  // namespace trv
