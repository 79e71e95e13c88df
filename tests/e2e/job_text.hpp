// Job documents as the end-to-end tests send them: read whole, put on one line, attributes set.
#pragma once

#include <fstream>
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

// The first JSON object of a response block: from its first '{' through its last '}'.
inline std::string JsonDocument(const std::string& block) {
    const std::size_t from = block.find('{');
    const std::size_t to = block.rfind('}');
    return from == std::string::npos || to == std::string::npos || to < from ? std::string()
                                                                             : block.substr(from, to - from + 1);
}

}  // namespace trv::test
