// The settings listing: every setting as one "name=value" line, sorted by name without regard to
// case. It reads its own settings object from the file, so what it shows is what that file gives.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/ini_properties.hpp"

namespace trv {

// True for the name of a setting whose value must never be shown: passwords, client secrets,
// tokens and keys.
bool IsSecretSettingName(std::string_view name);

class TTRVConfig {
public:
    // Loads the settings from iniFileName (every setting at its default when the file is missing)
    // and fills the sorted listing.
    explicit TTRVConfig(const std::string& iniFileName);
    ~TTRVConfig();
    TTRVConfig(const TTRVConfig&) = delete;
    TTRVConfig& operator=(const TTRVConfig&) = delete;

    // The listing, one "name=value" line per setting, secrets masked.
    const std::vector<std::string>& GetVLE() const { return VLE; }
    const TTrevaloIniProperties& GetProperties() const { return *TrevaloIniProperties; }

private:
    std::unique_ptr<TTrevaloIniProperties> TrevaloIniProperties;
    std::vector<std::string> VLE;
};

// What --print-settings prints: one "Section.Key=value" line per key of the settings file, in the
// file's section order, with the value in use (defaults, bounds and folder delimiters applied).
// Only secrets (passwords, client secrets) are masked; URLs lose their user-info part. Run-time
// fields are not settings and are not listed.
std::vector<std::string> AllSettingLines(const TTRVConfig& config);

}  // namespace trv
