/*
 * Folds, compares, searches, cuts and escapes byte strings. Case handling works one byte at a time
 * through the ASCII helpers, so the comparisons, the search and the hash need no folded copy. The
 * UTF-8 cutters build on one another and treat a byte of the form 10xxxxxx as the continuation of
 * a character. Functions returning a view point into the caller's text, which must outlive the
 * result.
 */
#include "foundation/text.hpp"

namespace trv {

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = ToLowerAscii(c);
    return r;
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = ToUpperAscii(c);
    return r;
}

// The first differing folded byte decides, compared unsigned so bytes from 0x80 up sort after
// ASCII. If one text is a prefix of the other, the shorter goes first: "ab" against "ABC" gives
// -1.
int CompareText(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool StartsText(std::string_view prefix, std::string_view s) noexcept {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) noexcept {
    // The size test must come first, or the subtraction would wrap around.
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::size_t FindText(std::string_view haystack, std::string_view needle, std::size_t from) noexcept {
    // An empty needle matches at from itself, even at the very end of the haystack.
    if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
    if (needle.size() > haystack.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        if (SameText(haystack.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

std::string_view TrimView(std::string_view s) noexcept {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::size_t CaseInsensitiveHash::operator()(std::string_view s) const noexcept {
    // FNV-1a over the folded bytes.
    std::size_t h = 1469598103934665603ull;
    // Folding before mixing gives texts that differ only in ASCII case the same hash.
    for (char c : s) {
        h ^= static_cast<unsigned char>(ToLowerAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

std::string_view Utf8Left(std::string_view s, std::size_t n) noexcept {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) {
            // Cutting only where the next character starts keeps the continuation bytes of the
            // last one.
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

std::string_view Utf8Mid(std::string_view s, std::size_t pos, std::size_t n) noexcept {
    const std::string_view rest = s.substr(Utf8Left(s, pos).size());
    return Utf8Left(rest, n);
}

std::string_view Utf8LeftBytes(std::string_view s, std::size_t maxBytes) noexcept {
    if (s.size() <= maxBytes) return s;
    // s[n] is the first byte dropped; while it is a continuation byte, the cut moves back. For
    // bytes 61 C3 A9 and a limit of 2, n falls to 1 and only 61 remains.
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

void AppendJsonEscaped(std::string_view s, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t plain = 0;  // start of the run not yet appended
    for (size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u >= 0x20 && u != '"' && u != '\\') continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        if (u == '"' || u == '\\') {
            out += '\\';
            out += s[i];
        } else {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    out.append(s.data() + plain, s.size() - plain);
}

std::string LogExcerpt(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::string out(Utf8LeftBytes(text, max));
    // The suffix comes on top of max and gives the uncut size.
    out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace trv
