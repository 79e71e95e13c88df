// JSON jobs and answers as the end-to-end tests judge them: read through their XML twins by the
// independent checker, their time limits replaced.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "job_text.hpp"

namespace trv::test {

inline bool IsJson(const std::string& file) {
    return file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0;
}

// A JSON document in the element and attribute names of its XML twin: scalar members become
// attributes, objects child elements, and each entry of an array an element named after the array.
inline void AppendXml(const std::string& name, const nlohmann::json& value, std::string& out) {
    out += "<" + name;
    for (const auto& [key, member] : value.items()) {
        if (member.is_object() || member.is_array()) continue;
        const std::string text = member.is_string() ? member.get<std::string>() : member.dump();
        out += " " + key + "=\"" + XmlEscaped(text) + "\"";
    }
    out += ">";
    for (const auto& [key, member] : value.items()) {
        if (member.is_object()) AppendXml(key, member, out);
        if (member.is_array())
            for (const nlohmann::json& entry : member)
                if (entry.is_object()) AppendXml(key, entry, out);
    }
    out += "</" + name + ">";
}

inline std::string JsonAsXml(const std::string& text) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    std::string out;
    AppendXml("document", doc, out);
    return out;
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
