// ASCII case-insensitive text helpers (ordinal, locale-free) and the 1-based position bridge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trv {

inline char ToLowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char ToUpperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);

// Ordinal compare after folding ASCII letters: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b) noexcept;
inline bool SameText(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && CompareText(a, b) == 0;
}
bool StartsText(std::string_view prefix, std::string_view s) noexcept;
bool EndsText(std::string_view suffix, std::string_view s) noexcept;

// Case-insensitive search; npos when absent.
std::size_t FindText(std::string_view haystack, std::string_view needle, std::size_t from = 0) noexcept;

std::string_view TrimView(std::string_view s) noexcept;
// The first n characters (code points, not bytes) of UTF-8 text; never cuts inside a character.
std::string_view Utf8Left(std::string_view s, std::size_t n) noexcept;
// The n characters from character pos on (fewer at the end, empty past it); never cuts inside a
// character.
std::string_view Utf8Mid(std::string_view s, std::size_t pos, std::size_t n) noexcept;
// The longest start of UTF-8 text that holds at most maxBytes bytes; never cuts inside a character.
std::string_view Utf8LeftBytes(std::string_view s, std::size_t maxBytes) noexcept;
inline std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// Appends s as the content of a JSON string: a double quote and a backslash get a backslash, each
// control character below U+0020 becomes \u00XX; everything else, UTF-8 included, stays as it is.
void AppendJsonEscaped(std::string_view s, std::string& out);

// The text as a log line quotes it: whole when it has at most max bytes, else its first max bytes
// (never cut inside a UTF-8 character) and "... (N bytes)". A document of megabytes is thus never
// copied into the log.
std::string LogExcerpt(std::string_view text, std::size_t max);
// The longest part of a job or update document that a log line quotes.
inline constexpr std::size_t kLoggedDocumentBytes = 1024;

// The original counted string positions from 1, with 0 meaning "not found".
inline std::size_t ToZeroBased(int pos1) noexcept { return pos1 <= 0 ? std::string_view::npos : std::size_t(pos1 - 1); }
inline int ToOneBased(std::size_t pos0) noexcept { return pos0 == std::string_view::npos ? 0 : int(pos0) + 1; }

// Hash and equality for case-insensitive unordered containers.
struct CaseInsensitiveHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
};
struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
};
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return CompareText(a, b) < 0; }
};

}  // namespace trv
