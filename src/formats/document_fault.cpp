/*
 * Turns parse failures and documents of the wrong kind into one-sentence reasons. A parser's byte
 * offset becomes a line and column through TextPosition, or through TJoinedLineEnds when the
 * parser saw a file with its line ends taken out. The JSON library puts its place inside the
 * message, so WithJsonPlace cuts that out and inserts the converted one. UnknownDocumentFault and
 * ForeignRootFault parse the text again just to find the reason, keeping nothing between calls.
 */
#include "formats/document_fault.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <memory>

#include "formats/json_value.hpp"

namespace trv {

std::string TextPosition(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The removed counts are running totals, so the last end at or before the offset decides.
// "ab\r\ncd" joined to "abcd" has an end with joined 2 and removed 2: offset 2 maps to 4, offset 1
// stays 1.
std::size_t TJoinedLineEnds::FileOffset(std::size_t joined) const noexcept {
    std::size_t removed = 0;
    for (const TEnd& e : ends) {
        if (e.joined > joined) break;
        removed = e.removed;
    }
    return joined + removed;
}

std::string TJoinedLineEnds::FilePosition(std::size_t joined) const {
    std::size_t line = 1, lineStart = 0;
    for (const TEnd& e : ends) {
        if (e.joined > joined) break;
        // A byte-order mark starts no line, and its bytes stay out of the column.
        if (!e.lineEnd) continue;
        ++line;
        lineStart = e.joined;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(joined - lineStart + 1);
}

namespace {

// The JSON library's message on a text of one line with its place ("at line 1, column C", the
// column counting the bytes read on the line, the last one included) told by place(offset of that
// last byte).
template <class F>
std::string WithJsonPlace(std::string message, F place) {
    static constexpr std::string_view kAt = "at line 1, column ";
    const std::size_t at = message.find(kAt);
    if (at == std::string::npos) return message;
    const std::size_t digits = at + kAt.size();
    std::size_t end = digits, column = 0;
    // At most 18 digits are read, so the column cannot overflow a 64-bit size_t.
    while (end < message.size() && message[end] >= '0' && message[end] <= '9' && end - digits < 18)
        column = column * 10 + static_cast<std::size_t>(message[end++] - '0');
    // A column of 0 would wrap around in the subtraction below.
    if (end == digits || column == 0) return message;
    // "column 19" means 19 bytes were read, so place gets 18, the offset of the last one.
    return message.substr(0, at) + "at " + place(column - 1) + message.substr(end);
}

}  // namespace

std::string TJoinedLineEnds::JsonMessageInFile(std::string message) const {
    return WithJsonPlace(std::move(message), [this](std::size_t joined) { return FilePosition(joined); });
}

std::string XmlReadFault(std::string_view text, std::string_view description, std::size_t offset) {
    return "not well-formed XML: " + std::string(description) + " at " + TextPosition(text, offset);
}

std::string JsonReadFault(std::string_view message) {
    // "[json.exception.parse_error.101] parse error at line 1, column 19: ..." keeps its words only.
    if (!message.empty() && message.front() == '[') {
        const std::size_t close = message.find("] ");
        if (close != std::string_view::npos) message.remove_prefix(close + 2);
    }
    return "not well-formed JSON: " + std::string(message);
}

std::string NoLoadFault(bool json) {
    return json ? "the job has no load: no \"load\" in \"loads\"" : "the job has no load: no <load> element in <loads>";
}

std::string UnknownDocumentFault(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        // A byte-order mark is skipped wherever it stands among the leading blanks.
        if (text.compare(start, 3, "\xEF\xBB\xBF") == 0)
            start += 3;
        else if (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r'))
            ++start;
        else
            break;
    }
    if (start == text.size()) return "no job document";
    // A place is told in the whole text (over TCP from the blank after the command word), as the
    // job readers tell it.
    const std::string_view doc = text.substr(start);
    if (doc.front() == '<') {
        pugi::xml_document xml;
        const pugi::xml_parse_result r = xml.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!r)
            return XmlReadFault(text, r.description(),
                                start + static_cast<std::size_t>(std::max<std::ptrdiff_t>(r.offset, 0)));
        const pugi::xml_node root = xml.document_element();
        if (std::string_view(root.name()) != "vexlo")
            return "the document's root element is <" + std::string(root.name()) + ">, not <vexlo>";
        // The parser skips plain text outside the root element, so such a document still parses
        // and gets this far.
        return "text after the <vexlo> element: a job is one document on one line";
    }
    if (doc.front() == '{' || doc.front() == '[') {
        const std::string_view line = doc.substr(0, doc.find_first_of("\r\n"));
        std::string error;
        if (!TJsonDocument::Parse(line, &error))
            return JsonReadFault(
                WithJsonPlace(error, [&](std::size_t offset) { return TextPosition(text, start + offset); }));
        return "a JSON job has the key \"vexlo\" (\"OrderJob\" for an order job)";
    }
    return "no job document: an XML job starts with \"<\" and holds <vexlo>, a JSON job starts with \"{\"";
}

std::string ForeignRootFault(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string_view::npos) return {};
    const std::string_view doc = text.substr(start);
    if (doc.front() == '<') {
        pugi::xml_document xml;
        // Malformed text gives an empty answer here, since this function judges only documents
        // that parse.
        if (!xml.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_utf8)) return {};
        const pugi::xml_node root = xml.document_element();
        if (!root || std::string_view(root.name()) == "vexlo") return {};
        return "the document's root element is <" + std::string(root.name()) + ">, not <vexlo>";
    }
    if (doc.front() == '{') {
        const std::unique_ptr<TJsonDocument> json = TJsonDocument::Parse(doc);
        if (!json || !json->Root().IsObject() || json->Root().Member("vexlo") || json->Root().Member("OrderJob"))
            return {};
        return "a JSON job has the key \"vexlo\" (\"OrderJob\" for an order job)";
    }
    return {};
}

}  // namespace trv
