/*
 * Turns the settings into "name=value" lines with the secrets masked, in two separate ways.
 * Constructing a TTRVConfig creates the ini properties and fills VLE from their own property list,
 * sorted, choosing what to mask by the setting's name. AllSettingLines instead asks the typed
 * getters at each call and writes section by section in a fixed order. Nothing there looks at
 * names: the helper used on a line decides the masking, so a new setting needs a line of its own
 * and a new secret must go through the secret helper.
 */
#include "model/trv_config.hpp"

#include "foundation/format.hpp"
#include "foundation/sort.hpp"
#include "foundation/text.hpp"

namespace trv {

// A word counts wherever it stands in the name, so "clientsecret" matches through "secret". A
// harmless setting such as "tokenlimit" matches too and is merely masked in the listing.
bool IsSecretSettingName(std::string_view name) {
    // The settings object masks the secrets it knows; matching by name as well keeps a secret
    // added to it later out of the listing even before it is marked there.
    for (const std::string_view word : {"password", "secret", "token", "apikey", "accesskey", "privatekey"}) {
        if (FindText(name, word) != std::string_view::npos) return true;
    }
    return false;
}

// The properties are created in the initializer list because the body already reads them. The
// lines in VLE are copies made at this point and do not follow later changes to the properties.
TTRVConfig::TTRVConfig(const std::string& iniFileName)
    : TrevaloIniProperties(std::make_unique<TTrevaloIniProperties>(iniFileName)) {
    for (auto& [name, value] : TrevaloIniProperties->ListProperties()) {
        // Masked before the line is stored, so VLE never receives the plain value of a setting
        // whose name matched.
        VLE.push_back(name + "=" + (IsSecretSettingName(name) ? MaskedSecret(value) : value));
    }
    // Whole lines are compared, so "=" and the value take part in the order, and two entries with
    // the same name are ordered by value.
    SafeSort(VLE, [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

// Destroying the unique_ptr needs the complete properties type, which is available at this point;
// code that destroys a TTRVConfig need not have it.
TTRVConfig::~TTRVConfig() = default;

std::vector<std::string> AllSettingLines(const TTRVConfig& config) {
    // The settings file's own names and the values in use (bounded, defaulted), as an operator
    // writes them; only the values that are secrets are masked, and URLs lose their user-info.
    const TTrevaloIniProperties& p = config.GetProperties();
    const TGraphicsSettings& g = p.graphicsSettings();
    std::vector<std::string> lines;
    // The other helpers all end here, which keeps the line format in one place. They capture
    // locals by reference and must not outlive this call.
    const auto text = [&lines](const std::string& name, const std::string& v) { lines.push_back(name + "=" + v); };
    const auto url = [&text](const std::string& name, const std::string& v) { text(name, MaskUrlUserInfo(v)); };
    const auto secret = [&text](const std::string& name, const std::string& v) { text(name, MaskedSecret(v)); };
    // Takes whole numbers only: a fractional setting passed here would lose its fraction, 1.5
    // becoming 1. Such values go through FormatGeneral and text instead.
    const auto num = [&text](const std::string& name, int64_t v) { text(name, std::to_string(v)); };
    const auto flag = [&text](const std::string& name, bool v) { text(name, v ? "1" : "0"); };

    num("Data.Delay", p.Delay());
    text("Data.InputFolder", p.InputFolder());
    text("Data.OriginalDataFolder", p.OriginalDataFolder());
    text("Data.OutputFolder", p.OutputFolder());
    text("Data.OutputFormat", OutputFormatText(p.OutputFormat()));
    text("Data.StaticDataFile", p.StaticDataFile());
    text("Data.StaticContainerFile", p.StaticContainerFile());
    text("Data.StaticCustomerFile", p.StaticCustomerFile());
    text("Data.StaticProductFile", p.StaticProductFile());
    text("Data.BrennPlantDataFile", p.BrennPlantDataFile());
    num("Data.TempProductTimeout", p.TempProductTimeout());
    flag("Data.UseFlagFileOnInput", p.UseFlagFileOnInput());
    num("Data.InputSettleTime", p.InputSettleTime());
    num("Data.IncompleteInputSettleTime", p.IncompleteInputSettleTime());
    num("Data.MaxInputFileSize", p.MaxInputFileSize());
    num("Data.MaxInputRows", p.MaxInputRows());
    flag("Data.UseFlagFileOnOutput", p.UseFlagFileOnOutput());
    flag("Data.UseFrequency", p.UseFrequency());
    flag("Data.StaticDataHasPrecedence", p.StaticDataHasPrecedence());

    text("Options.FeatureCode", p.FeatureCode());
    text("Options.LogFolder", p.LogFolder());
    num("Options.LoggingLevel", p.LoggingLevel());
    flag("Options.LogToFile", p.LogToFile());
    flag("Options.LogOptimizer", p.LogOptimizer());
    num("Options.NumberOfThreads", p.NumberOfThreads());
    text("Options.OutputFileIncludeString", p.OutputFileIncludeString());
    text("Options.OutputSOAPIncludeString", p.OutputSOAPIncludeString());
    flag("Options.UseEventLogger", p.UseEventLogging());
    num("Options.StopGrace", p.StopGrace());

    text("TCP.Address", p.Address());
    num("TCP.Port", p.Port());
    flag("TCP.RFCCodes", p.RFCCodes());
    text("TCP.ControlHosts", p.ControlHosts());
    text("TCP.LogHosts", p.LogHosts());
    text("TCP.UpdateHosts", p.UpdateHosts());
    num("TCP.MaxQueuedPerPeer", p.MaxQueuedPerPeer());
    num("TCP.MaxConnections", p.MaxConnections());
    num("TCP.MaxConnectionsPerAddress", p.MaxConnectionsPerAddress());
    num("TCP.LineTimeout", p.LineTimeout());
    num("TCP.SendTimeout", p.SendTimeout());
    num("TCP.UnfetchedJobHours", p.UnfetchedJobHours());

    text("Graphics.ImageFolder", g.folder);
    // "/" is how an empty setting is kept.
    text("Graphics.SecondaryImageFolder", g.secondaryFolder == "/" ? std::string() : g.secondaryFolder);
    // Grouped by the section of the settings file, not by the object that holds the value: this
    // one comes from p, its neighbours from g.
    flag("Graphics.CreateLoadImage", p.createImage());
    num("Graphics.Width", g.width);
    num("Graphics.Height", g.height);
    num("Graphics.LabelSize", g.labelsize);
    flag("Graphics.Greyscale", g.greyscale);
    flag("Graphics.BlackAndWhite", g.blackandwhite);
    // The PDF flag is tested first and wins over whatever format is set. A format other than bmp
    // and bmp8 is listed as jpg.
    text("Graphics.Format", g.usePDF                               ? "pdf"
                            : g.format == TGraphicsFormat::bmp    ? "bmp"
                            : g.format == TGraphicsFormat::bmp8   ? "bmp8"
                                                                  : "jpg");
    flag("Graphics.HiliteCurrentStep", g.hiliteCurrentStep);
    flag("Graphics.ShowSequence", g.showBlockNumber);
    flag("Graphics.ShowLoadingSteps", g.showSteps);
    flag("Graphics.SplitLoadingSteps", g.splitSteps);
    flag("Graphics.SplitBlocks", g.splitBlocks);
    flag("Graphics.ShowIDs", g.showIDs);
    num("Graphics.MaxIDLength", g.maxIdLength);
    flag("Graphics.ShowRulers", g.ShowRulers);
    flag("Graphics.ShowLegend", g.showLegend);
    flag("Graphics.ShowTopView", g.showVantricTopView);
    std::string views;
    // The order of this table is the order in the listing. With showTopView and show135 on, the
    // line reads "Graphics.View=TOP,135"; with no view on, the value is empty.
    const std::pair<bool, const char*> named[] = {{g.showTopView, "TOP"},     {g.showLeftView, "LEFT"},
                                                  {g.showRightView, "RIGHT"}, {g.showDefaultView, "DEFAULT"},
                                                  {g.showPrismView, "PRISM"}, {g.show135, "135"},
                                                  {g.show225, "225"},         {g.show315, "315"}};
    for (const auto& [on, name] : named)
        if (on) views += std::string(views.empty() ? "" : ",") + name;
    text("Graphics.View", views);
    text("Graphics.ZoomFactor", FormatGeneral(g.zoomFactor));
    text("Graphics.IDField", g.idField);
    num("Graphics.MinBoxCount", p.diffBoxCountForImage());
    text("Graphics.ContainerUtilizationPerc", FormatGeneral(p.minUtilForImage()));
    url("Graphics.ImageBaseURL", p.ImageBaseURL());

    flag("Reports.Manifest", p.DoManifestReport());
    flag("Reports.LoadPlan", p.DoLoadPlanReport());
    flag("Reports.DiagramDetails", p.DoDiagramDetailsReport());
    flag("Reports.BrennPick", p.DoBrennPickReport());
    flag("Reports.BrennLoadDiagram", p.DoBrennLoadDiagram());

    flag("WebServer.Enabled", p.WebServerEnabled());
    num("WebServer.Port", p.WebServerPort());
    num("WebServer.Refresh", p.WebServerRefreshTime());

    // The section's lines are the custom output's columns and search tokens, never secrets.
    text("CustomOutput.FileAction", p.appendCustomOutputFile() ? "append" : "new");
    for (const std::string& line : p.customSearchTokens()) {
        // Only the first "=" separates: "Weight=a=b" gives key "Weight" and value "a=b". Without
        // one, eq is npos, so substr takes the whole line as key and the value is listed as empty.
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq);
        // FileAction was already written above from the parsed flag; without this skip it would
        // appear twice.
        if (CompareText(key, "FileAction") == 0) continue;
        text("CustomOutput." + key, eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }

    text("SQLServer.Server", p.MSSQLServerServer());
    text("SQLServer.Database", p.MSSQLServerDatabase());
    num("SQLServer.Port", p.MSSQLServerPort());
    text("SQLServer.Username", p.MSSQLServerUsername());
    secret("SQLServer.Password", p.MSSQLServerPassword());
    text("SQLServer.Driver", p.MSSQLServerDriver());
    num("SQLServer.ClaimTimeout", p.MSSQLServerClaimTimeout());

    for (const auto& [site, ep] : p.LocusEndpoints()) {
        // The null test must come first, as the rest dereferences ep. One filled field is enough
        // to list the endpoint, and then all four lines appear, the empty ones included.
        if (!ep || (ep->LoginURL.empty() && ep->PayloadURL.empty() && ep->Username.empty() && ep->Password.empty()))
            continue;
        const std::string section = LocusSectionOf(site) + ".";
        url(section + "LoginURL", ep->LoginURL);
        url(section + "PayloadURL", ep->PayloadURL);
        text(section + "Username", ep->Username);
        secret(section + "Password", ep->Password);
    }

    // Unlike the endpoints above, these lines are written even when nothing is configured.
    url("VoicePick.EndPoint", p.BrennVoicePickEndpoint());
    text("VoicePick.ClientId", p.BrennVoicePickClientId());
    secret("VoicePick.ClientSecret", p.BrennVoicePickClientSecret());
    return lines;
}

}  // namespace trv
