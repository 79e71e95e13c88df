// Job documents as the end-to-end tests send them: read whole, put on one line, attributes set.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "foundation/one_line.hpp"

namespace trv::test {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Sets `name="value"` on every element opened by `tag`, replacing the attribute where it stands.
inline void SetXmlAttribute(std::string& xml, const std::string& tag, const std::string& name, const std::string& value) {
    const std::string open = "<" + tag + " ";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t end = xml.find('>', at);
        if (end == std::string::npos) return;
        const std::string key = " " + name + "=\"";
        const std::size_t attr = xml.find(key, at);
        if (attr != std::string::npos && attr < end) {
            const std::size_t from = attr + key.size();
            const std::size_t to = xml.find('"', from);
            xml.replace(from, to - from, value);
        } else {
            const std::size_t insert = xml[end - 1] == '/' ? end - 1 : end;
            xml.insert(insert, key + value + "\" ");
        }
    }
}

namespace detail {
inline void SetJsonItemMembers(nlohmann::ordered_json& node, const std::string& item, const std::string& name,
                               const nlohmann::ordered_json& value) {
    if (node.is_array()) {
        for (nlohmann::ordered_json& entry : node) SetJsonItemMembers(entry, item, name, value);
        return;
    }
    if (!node.is_object()) return;
    for (auto& [key, member] : node.items()) {
        // The items of a collection: "plural": {"item": [...]} or "plural": [...].
        if ((key == item || key == item + "s") && member.is_array()) {
            for (nlohmann::ordered_json& entry : member)
                if (entry.is_object()) entry[name] = value;
        } else {
            SetJsonItemMembers(member, item, name, value);
        }
    }
}
}  // namespace detail

// A JSON job begins with "{" or "[".
inline bool IsJsonJob(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && (text[first] == '{' || text[first] == '[');
}

// SetXmlAttribute for a job of either format: in a JSON job the member `name` of every item of
// the collection of `tag` items (a whole number is written as a number).
inline void SetJobAttribute(std::string& text, const std::string& tag, const std::string& name, const std::string& value) {
    if (!IsJsonJob(text)) {
        SetXmlAttribute(text, tag, name, value);
        return;
    }
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded()) return;
    const bool whole = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    detail::SetJsonItemMembers(doc, tag, name, whole ? nlohmann::ordered_json(std::stoll(value)) : nlohmann::ordered_json(value));
    text = doc.dump();
}

// The first JSON object of a response block: from its first '{' through its last '}'.
inline std::string JsonDocument(const std::string& block) {
    const std::size_t from = block.find('{');
    const std::size_t to = block.rfind('}');
    return from == std::string::npos || to == std::string::npos || to < from ? std::string()
                                                                             : block.substr(from, to - from + 1);
}

}  // namespace trv::test
