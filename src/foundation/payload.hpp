// The kinds of job document, the load-plan views, the picture handed to the reports, and the
// text-to-code routines used while jobs are read and prepared.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace trv {

enum TPayloadType : uint8_t { JP_CSV, JP_JSON, JP_LOCUS, JP_XML, JP_UNKNOWN };

// Joins several documents in one job output (a Locus order job per loaded container, or a result
// followed by its VoicePick message); replies and posts split at it.
inline constexpr std::string_view kPartSeparator = "-==XYZZY==-";

enum TLoadPlanView : uint8_t {
    lpvDefault,
    lpvFront,
    lpvFrontLeft,
    lpvFrontRight,
    lpvBack,
    lpvBackLeft,
    lpvBackRight,
    lpvLeft,
    lpvLeftMirror,
    lpvRight,
    lpvRightMirror,
    lpvTop,
    lpvTopVertical,
    lpvTopVerticalFloor,
    lpvTopVerticalNotFloor,
    lpvQuad,
    lpvButterfly,
};

// One rendered picture with the bounds of its content.
class TReportImage {
public:
    struct TSurfaceFree {
        void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
    };
    using TSurface = std::unique_ptr<cairo_surface_t, TSurfaceFree>;

    explicit TReportImage(int width = 0, int height = 0);

    int32_t BoundsLeft = 0;
    int32_t BoundsRight = 0;
    int32_t BoundsTop = 0;
    int32_t BoundsBottom = 0;
    TSurface Image;
};

// "rectangular" 1, "airline (uld)" 2, "truck" 3, "pallet" 4, "crate" and "box" 5, "tube" 6,
// anything else 1 (ASCII case ignored).
int32_t ContainerTypeCode(std::string_view text);
// "tosavecontainer", "onlyiftoolarge", "never" (also written 2, 3, 4), anything else "allowed".
std::string NormalizeGroupSplitting(std::string_view text);

// The kind of a job document, decided by its first character past blanks and byte-order marks.
// "{" or "[": a JSON document (its line, closed by the matching bracket) with the key "vexlo" is
// JSON, else one with "OrderJob" is Locus; the payload is that line. "<": the first line holding
// a complete <vexlo> element is XML. Any other text: the first line holding a complete <vexlo>
// element is XML, else the first line holding a JSON object with the key "vexlo", else one with
// "OrderJob" (Locus), the payload the matched text from the start of its line. When nothing
// matches the payload is the text without byte-order marks, line breaks and NULs (with strip), or
// empty.
TPayloadType DetectPayloadType(std::string_view text, bool strip, std::string& payload);

// Whether an XML or JSON document ends before it is complete, as a file still being written does:
// the text ends inside an element still open, a tag, a comment, a CDATA section, a processing
// instruction, a quoted value or a JSON string, before the bracket of the root closes, or before
// any element or value began (blanks only). The first character past blanks and byte-order marks
// decides: "<" XML, "{" or "[" JSON; any other text counts as complete (its reader judges it). A
// document that is wrong in a way no cut can make (a close tag too many, one that closes another
// element than the innermost open one, a bracket closing the other kind) is complete as well.
bool DocumentEndsEarly(std::string_view text);

// Whether nothing but blanks, comments and processing instructions stands in the text from i on:
// what XML allows behind its document element.
bool OnlyXmlMiscFrom(std::string_view text, std::size_t i);

// Text that starts with a UTF-16 byte-order mark (FF FE: little-endian, FE FF: big-endian) becomes
// UTF-8 without the mark; a surrogate left unpaired, or an odd byte at the end, becomes U+FFFD.
// False, and text unchanged, for text without that mark.
bool Utf16TextToUtf8(std::string& text);
// Whether the text starts with a UTF-16 byte-order mark (the text Utf16TextToUtf8 converts).
bool HasUtf16ByteOrderMark(std::string_view text) noexcept;
// Appends the code point as UTF-8 (one to four bytes; the caller keeps it within U+10FFFF).
void AppendUtf8(uint32_t cp, std::string& out);
// Length of the well-formed UTF-8 character starting at s[i]; 0 when the byte there starts none
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, or cut short).
std::size_t Utf8CharacterLength(std::string_view s, std::size_t i) noexcept;
// UTF-16 code units of UTF-8 text as it goes out well-formed: a character past U+FFFF takes two,
// a byte that starts no character one (it goes out as U+FFFD).
int64_t Utf16Units(std::string_view text) noexcept;

// The text without UTF-8 and UTF-16 byte-order marks and without the characters 0, 10 and 13;
// every other byte stays, so UTF-8 letters survive.
std::string StripPayload(std::string_view text);

}  // namespace trv
