// Why a job document gives no job, in words an operator can act on: the reader's message with the
// line and column where reading stopped, or what the document lacks. Answers and the log carry it,
// so a refused job says what to mend in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trv {

// "line L, column C" of a byte offset in text (both from 1; the column counts bytes).
std::string TextPosition(std::string_view text, std::size_t offset);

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
