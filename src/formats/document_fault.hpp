// Why a job document gives no job, in words an operator can act on: the reader's message with the
// line and column where reading stopped, or what the document lacks. Answers and the log carry it,
// so a refused job says what to mend in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trv {

// "line L, column C" of a byte offset in text (both from 1; the column counts bytes).
std::string TextPosition(std::string_view text, std::size_t offset);

// Where a file's lines were joined with nothing between them (master-data files are read so):
// each line end taken out, with the offset of the joined text where it stood and the bytes taken
// out up to there. A reader's offset in the joined text is told as the file's own, so the log
// names the place that the file shows and the RELOAD answer names.
struct TJoinedLineEnds {
    struct TEnd {
        std::size_t joined = 0;   // offset in the joined text of the first byte after it
        std::size_t removed = 0;  // bytes taken out up to and with it
        bool lineEnd = true;      // false: a byte-order mark at the start
    };
    std::vector<TEnd> ends;  // in the order of the text

    // The byte offset in the file's text of a byte offset in the joined text.
    std::size_t FileOffset(std::size_t joined) const noexcept;
    // "line L, column C" in the file's text (both from 1; the column counts bytes) of a byte offset
    // in the joined text.
    std::string FilePosition(std::size_t joined) const;
    // A JSON reader's message on the joined text, its "line 1, column C" told as the file's place.
    std::string JsonMessageInFile(std::string message) const;
};

// The reader's message on an XML document that is not well-formed, at a byte offset of text.
std::string XmlReadFault(std::string_view text, std::string_view description, std::size_t offset);

// The JSON reader's message on a text that is no JSON, without the library's error tag.
std::string JsonReadFault(std::string_view message);

// What a document that parses but holds no load lacks, for an XML or a JSON job.
std::string NoLoadFault(bool json);

// Why a well-formed document is no job document at all (an XML root other than <vexlo>, a JSON
// object without "vexlo" or "OrderJob"), in the words of UnknownDocumentFault; empty otherwise.
std::string ForeignRootFault(std::string_view text);

// Why a job command's text was not taken for a job document of any kind (XML, JSON, Locus).
std::string UnknownDocumentFault(std::string_view text);

}  // namespace trv
