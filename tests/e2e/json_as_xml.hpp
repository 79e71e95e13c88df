// A JSON job or answer in the element and attribute names of its XML twin, for the checker's
// readers: scalar members become attributes, objects child elements, and each entry of an array
// an element named after the array.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "job_text.hpp"

namespace trv::test {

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

}  // namespace trv::test
