#include "server/tcp_reply.hpp"

#include <cstring>

namespace trv {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Length of the valid UTF-8 sequence starting at s[i]; 1 for a stray byte.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3;
    else if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    if (len == 1 || i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return len;
}

bool IsAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) > 127) return false;
    }
    return true;
}

void AppendLine(std::string_view line, std::string& out) {
    AppendWireText(line, out);
    out += "\r\n";
}

}  // namespace

std::string DecodeWireLine(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    std::string s;
    s.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 127)
            s += kReplacement;
        else
            s += c;
    }
    return s;
}

void AppendWireText(std::string_view text, std::string& out) {
    if (IsAscii(text)) {
        out.append(text);
        return;
    }
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) <= 127) {
            out += text[i++];
            continue;
        }
        out += '?';
        i += SequenceLength(text, i);
    }
}

void EncodeReply(const TTcpReply& reply, std::string& out) {
    if (reply.SendCode) {
        std::string code = std::to_string(reply.Code);
        if (!reply.Text.empty()) code += ' ' + reply.Text;
        AppendLine(code, out);
    }
    if (reply.Response.empty()) return;
    std::size_t size = 3;
    for (const std::string& r : reply.Response) size += r.size() + 3;
    out.reserve(out.size() + size);
    for (const std::string& r : reply.Response) {
        std::string_view rest = r;
        for (;;) {
            const std::size_t lf = rest.find('\n');
            std::string_view line = rest.substr(0, lf);
            if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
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
