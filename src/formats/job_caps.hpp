// The size cap on the texts of a job that its answer repeats: ids (a load id goes into every
// loaded container and block, a product id into every block of its line) and the texts copied
// into every block or container (a line's ponumber and user strings, a container line's user
// strings). Without it one megabyte of input made an answer and a log of hundreds of megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/payload.hpp"

namespace trv {

class TVolatileData;

// Bytes (UTF-8, after unescaping) a capped text may have.
inline constexpr std::size_t kMaxRepeatedText = 1024;

// Whether a key or attribute of that name is capped: any name that ends in "id" (any case), and
// the texts repeated into records.
bool IsCappedTextName(std::string_view name) noexcept;

// Why a text under that name is refused: "id longer than 1024 bytes: NAME" for an id, else
// "text longer than 1024 bytes: NAME".
std::string OverlongTextReason(std::string_view name);

// The reason a job document (XML, JSON or Locus) is refused before it is read: its first capped
// attribute or key whose value is longer than the cap once unescaped (entity and character
// references, JSON escapes, also in keys), or in XML any attribute value that holds a character
// XML 1.0 cannot carry, raw or as a reference ("&#1;"; "&#0;" would cut the value where the reader
// meets it): "id holds a character that XML cannot carry (U+0001): productid". XML comments,
// CDATA and processing instructions are skipped. Empty when none is, and for any other kind. One
// pass, no copy of the document.
std::string OverlongDocumentText(std::string_view document, TPayloadType kind);

// The same for a job as read, whatever its source (a document, CSV rows, database rows): the
// ids and repeated texts of its load, stages, container and product lines, fixed boxes and
// given loaded containers and blocks, over the cap or holding a control character that XML
// cannot carry. Empty when none is.
std::string OverlongJobText(const TVolatileData& vd);

// The most bytes an answer (a result document, XML or JSON) may hold: a job whose plan would
// give a longer one (tens of thousands of containers or blocks) is answered as refused instead.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t(64) << 20;

// Why a planned job is not answered with its plan: its answer would pass kMaxAnswerBytes, as
// estimated from its loaded containers, blocks and lines and the texts each repeats (never below
// what the writers write). Empty when it would not.
std::string AnswerSizeRefusal(const TVolatileData& vd);

// Why a job as read cannot be planned: the quantities of its lines sum past 2147483647, the units
// a plan counts. Empty when they do not.
std::string UnitCountRefusal(const TVolatileData& vd);

}  // namespace trv
