#include "model/trv_config.hpp"

#include "foundation/format.hpp"
#include "foundation/sort.hpp"
#include "foundation/text.hpp"

namespace trv {

bool IsSecretSettingName(std::string_view name) {
    // The settings object masks the secrets it knows; matching by name as well keeps a secret
    // added to it later out of the listing even before it is marked there.
    for (const std::string_view word : {"password", "secret", "token", "apikey", "accesskey", "privatekey"}) {
        if (FindText(name, word) != std::string_view::npos) return true;
    }
    return false;
}

TTRVConfig::TTRVConfig(const std::string& iniFileName)
    : TrevaloIniProperties(std::make_unique<TTrevaloIniProperties>(iniFileName)) {
    for (auto& [name, value] : TrevaloIniProperties->ListProperties()) {
        VLE.push_back(name + "=" + (IsSecretSettingName(name) ? MaskedSecret(value) : value));
    }
    SafeSort(VLE, [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

TTRVConfig::~TTRVConfig() = default;

std::vector<std::string> AllSettingLines(const TTRVConfig& config) {
    std::vector<std::string> lines = config.GetVLE();
    const TTrevaloIniProperties& p = config.GetProperties();
    const TGraphicsSettings& g = p.graphicsSettings();
    const auto add = [&lines](const std::string& name, const std::string& value) {
        lines.push_back(name + "=" + (IsSecretSettingName(name) ? MaskedSecret(value) : value));
    };
    const auto flag = [&add](const char* key, bool v) { add(std::string("Graphics.") + key, v ? "1" : "0"); };
    const auto num = [&add](const char* key, int64_t v) { add(std::string("Graphics.") + key, std::to_string(v)); };
    add("Graphics.ImageFolder", g.folder);
    add("Graphics.SecondaryImageFolder", g.secondaryFolder);
    num("Width", g.width);
    num("Height", g.height);
    num("LabelSize", g.labelsize);
    flag("Greyscale", g.greyscale);
    flag("BlackAndWhite", g.blackandwhite);
    add("Graphics.Format", g.usePDF                                 ? "pdf"
                           : g.format == TGraphicsFormat::bmp      ? "bmp"
                           : g.format == TGraphicsFormat::bmp8     ? "bmp8"
                                                                   : "jpg");
    flag("HiliteCurrentStep", g.hiliteCurrentStep);
    flag("ShowSequence", g.showBlockNumber);
    flag("ShowLoadingSteps", g.showSteps);
    flag("SplitLoadingSteps", g.splitSteps);
    flag("SplitBlocks", g.splitBlocks);
    flag("ShowIDs", g.showIDs);
    num("MaxIDLength", g.maxIdLength);
    flag("ShowRulers", g.ShowRulers);
    flag("ShowLegend", g.showLegend);
    flag("ShowTopView", g.showVantricTopView);
    std::string views;
    const std::pair<bool, const char*> named[] = {{g.showTopView, "TOP"},     {g.showLeftView, "LEFT"},
                                                  {g.showRightView, "RIGHT"}, {g.showDefaultView, "DEFAULT"},
                                                  {g.showPrismView, "PRISM"}, {g.show135, "135"},
                                                  {g.show225, "225"},         {g.show315, "315"}};
    for (const auto& [on, name] : named)
        if (on) views += std::string(views.empty() ? "" : ",") + name;
    add("Graphics.View", views);
    add("Graphics.ZoomFactor", FormatGeneral(g.zoomFactor));
    add("Graphics.IDField", g.idField);
    for (const std::string& line : p.customSearchTokens()) {
        const std::size_t eq = line.find('=');
        add("CustomOutput." + line.substr(0, eq), eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }
    for (const auto& [site, ep] : p.LocusEndpoints()) {
        if (!ep || (ep->LoginURL.empty() && ep->PayloadURL.empty() && ep->Username.empty() && ep->Password.empty()))
            continue;
        const std::string prefix = "LocusEndpoint." + site + ".";
        add(prefix + "LoginURL", MaskUrlUserInfo(ep->LoginURL));
        add(prefix + "PayloadURL", MaskUrlUserInfo(ep->PayloadURL));
        add(prefix + "Username", ep->Username);
        add(prefix + "Password", ep->Password);
    }
    SafeSort(lines, [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    return lines;
}

}  // namespace trv
