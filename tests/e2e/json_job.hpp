// JSON jobs as the end-to-end tests send them: told by their name, their time limits replaced.
// The checker reads them and their answers as they are.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace trv::test {

inline bool IsJson(const std::string& file) {
    return file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0;
}

// Every member named `key`, at any depth, set to `value`.
inline void SetJsonMembers(nlohmann::ordered_json& node, const std::string& key, int64_t value) {
    if (node.is_object()) {
        for (auto& [name, member] : node.items()) {
            if (name == key && member.is_number())
                member = value;
            else
                SetJsonMembers(member, key, value);
        }
    } else if (node.is_array()) {
        for (nlohmann::ordered_json& entry : node) SetJsonMembers(entry, key, value);
    }
}

}  // namespace trv::test
