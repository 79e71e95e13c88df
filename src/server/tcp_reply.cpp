/*
 * Turns replies into the bytes sent to a client and builds the small refusal documents put in
 * them. Text bound for the wire passes through one UTF-8 repair step, which decoding a received
 * line shares. A reply is an optional code line, then the response lines, closed by a line holding
 * a single dot. The XML and JSON helpers only build strings; framing happens later, when the reply
 * is encoded.
 */
#include "server/tcp_reply.hpp"

#include <climits>
#include <cstring>

#include "foundation/payload.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The text as well-formed UTF-8, appended: each byte that starts no character becomes U+FFFD.
void AppendWellFormed(std::string_view text, std::string& out) {
    std::size_t from = 0;  // start of the run of good characters not yet appended
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = Utf8CharacterLength(text, i);
        if (len > 0) {
            i += len;
            continue;
        }
        // Good bytes are copied in runs. For "a", 0xFF, "b" this appends "a" and U+FFFD, then
        // restarts the run at index 2, so "b" goes out with the final append.
        out.append(text.substr(from, i - from));
        out += kReplacement;
        from = ++i;
    }
    out.append(text.substr(from));
}

void AppendLine(std::string_view line, std::string& out) {
    AppendWireText(line, out);
    out += "\r\n";
}

}  // namespace

std::string DecodeWireLine(std::string_view bytes) {
    std::string s;
    s.reserve(bytes.size());
    AppendWellFormed(bytes, s);
    return s;
}

void AppendWireText(std::string_view text, std::string& out) { AppendWellFormed(text, out); }

// Two bytes per UTF-16 unit, so "é" counts 2 and a character outside the BMP 4. The sum is done in
// 64 bits and capped at INT32_MAX instead of wrapping.
int32_t WireUtf16Bytes(std::string_view text) {
    const int64_t units = Utf16Units(text);
    return units * 2 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units * 2);
}

void EncodeReply(const TTcpReply& reply, std::string& out) {
    if (reply.SendCode) {
        std::string code = std::to_string(reply.Code);
        if (!reply.Text.empty()) code += ' ' + reply.Text;
        AppendLine(code, out);
    }
    // An empty list sends no closing dot either; a list holding one empty string still sends a
    // blank line and the dot.
    if (reply.Response.empty()) return;
    std::size_t size = 3;
    for (const std::string& r : reply.Response) size += r.size() + 3;
    out.reserve(out.size() + size);
    for (const std::string& r : reply.Response) {
        std::string_view rest = r;
        for (;;) {
            const std::size_t lf = rest.find('\n');
            std::string_view line = rest.substr(0, lf);
            // The CR of a CR LF pair is dropped because AppendLine adds its own.
            if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            // A leading dot is doubled, so a response line "." goes out as ".." and cannot be
            // taken for the end of the reply.
            if (!line.empty() && line.front() == '.') out += '.';
            AppendLine(line, out);
            if (lf == std::string_view::npos) break;
            rest.remove_prefix(lf + 1);
        }
    }
    out += ".\r\n";
}

void EncodeUnknownCommand(std::string_view line, std::string& out) {
    out += "400-Unknown Command\r\n";
    out += "400 ";
    AppendLine(line, out);
}

}  // namespace trv

namespace trv {

std::string JobRefusalDocument(std::string_view reason) {
    return "<trevalo><status result=\"refused\" reason=\"" + XmlAttributeText(reason) + "\"/></trevalo>";
}

std::string JsonJobRefusalDocument(std::string_view longId, std::string_view reason) {
    std::string text = "{ \"vexlo\": \"Error in Job ";
    AppendJsonEscaped(longId, text);
    text += ": refused: ";
    AppendJsonEscaped(reason, text);
    text += "\" }";
    return text;
}

std::string XmlAttributeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Written as references, "\n" as "&#10;", because an XML parser turns a raw tab or
                // line break in an attribute into a space. Apostrophes stay as they are, so the
                // value must stand in double quotes.
                if (c == '\t' || c == '\n' || c == '\r') {
                    out += "&#";
                    out += std::to_string(static_cast<int>(c));
                    out += ';';
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    out += '?';  // XML has no form for the other control characters
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace trv
