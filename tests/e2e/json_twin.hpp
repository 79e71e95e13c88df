// The JSON twin of an XML job for the end-to-end tests (the checker reads JSON jobs and answers as
// they are).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace trv::test {

// An element as JSON: attributes become members (whole numbers as integers, other numbers and
// Booleans as such), each child element with attributes an entry of an array named after it, other
// child elements objects.
inline nlohmann::ordered_json XmlElementAsJson(const pugi::xml_node& node) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const pugi::xml_attribute a : node.attributes()) {
        const std::string v = a.value();
        char* end = nullptr;
        const double number = std::strtod(v.c_str(), &end);
        const bool numeric = !v.empty() && end == v.c_str() + v.size();
        if (v == "true" || v == "false")
            out[a.name()] = v == "true";
        else if (numeric && v.find_first_not_of("-0123456789") == std::string::npos)
            out[a.name()] = static_cast<int64_t>(number);
        else if (numeric)
            out[a.name()] = number;
        else
            out[a.name()] = v;
    }
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (child.first_attribute())
            out[child.name()].push_back(XmlElementAsJson(child));
        else
            out[child.name()] = XmlElementAsJson(child);
    }
    return out;
}

// The JSON twin of an XML job; empty when the XML does not read. Lines without an autoid get their
// position, in the twin and in xml (the JSON reader numbers no line of its own, so the answer is
// judged against the job as numbered here).
inline std::string JsonTwinOfXmlJob(std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str())) return {};
    int32_t n = 0;
    for (pugi::xml_node line : doc.document_element().child("productstoload").children("producttoload")) {
        ++n;
        if (!line.attribute("autoid")) line.append_attribute("autoid") = n;
    }
    std::ostringstream text;
    doc.document_element().print(text, "", pugi::format_raw);
    xml = text.str();
    nlohmann::ordered_json out;
    out[doc.document_element().name()] = XmlElementAsJson(doc.document_element());
    return out.dump();
}

}  // namespace trv::test
