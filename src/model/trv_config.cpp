#include "model/trv_config.hpp"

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

}  // namespace trv
