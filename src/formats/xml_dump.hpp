// A plain listing of every section a parsed XML document yields, one "section[i].attribute=value"
// line per field in table order, for the --dump-xml command and the reader's golden tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml_reader.hpp"
#include "foundation/format.hpp"

namespace trv {

// Asks for the sections in the job parser's order (so automatic numbers come out as in a job),
// then for the ones it does not read. Sections are named by their new-generation list element.
std::string DumpXMLSections(TOXMLParser& parser);

// Appends a text value of a listing; control characters are escaped so that it stays on one line.
void AppendDumpText(std::string& out, std::string_view s);

template <class T>
void AppendDumpField(std::string& out, const TXMLField<T>& f, T& rec) {
    switch (f.storage) {
        case TXMLField<T>::fsNone: break;
        case TXMLField<T>::fsText: AppendDumpText(out, f.text(rec)); break;
        case TXMLField<T>::fsNumber: out += FormatGeneral(f.number(rec)); break;
        case TXMLField<T>::fsInteger: out += std::to_string(f.integer(rec)); break;
        case TXMLField<T>::fsByte: out += std::to_string(f.byte(rec)); break;
        case TXMLField<T>::fsBoolean: out += f.boolean(rec) ? "true" : "false"; break;
    }
}

// Appends one record's fields as "section[i].attribute=value" lines, in the order of the given
// table (the XML or the JSON one), then its derived values; a field that several rows fill is
// listed once, under the first row's name.
template <class T>
void DumpTableRecord(std::string& out, std::string_view section, std::size_t i, const TXMLSectionTable<T>& table,
                     T& rec) {
    std::vector<const void*> listed;
    const auto line = [&](const TXMLAttr<T>& row) {
        const void* address = row.field.Address(rec);
        if (address == nullptr) return;
        for (const void* seen : listed)
            if (seen == address) return;
        listed.push_back(address);
        out += section;
        out += '[';
        out += std::to_string(i);
        out += "].";
        out += row.name;
        out += '=';
        AppendDumpField(out, row.field, rec);
        out += '\n';
    };
    for (const TXMLAttr<T>& row : table.attrs) line(row);
    for (const TXMLAttr<T>& row : table.derived) line(row);
}

// The same by the XML table. Made for the containers, products and product-to-load lines.
template <class T>
void DumpXMLRecord(std::string& out, std::string_view section, std::size_t i, T& rec);

}  // namespace trv
