// The wire form of the TCP command protocol: UTF-8 lines ending in CR LF, an optional reply-code
// line and a dot-terminated response block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// The answer a command handler builds; the connection sends it when the handler returns.
struct TTcpReply {
    int32_t Code = 200;
    std::string Text;       // after the code and a blank; empty: the code alone
    bool SendCode = true;   // whether the reply-code line goes out
    std::vector<std::string> Response;  // the response block; sent when it holds a line (even an empty one)
    bool Close = false;     // close the connection once the answer has gone
    // A response of one line too long to hold: when set (and Response empty), the connection sends
    // the code line, then appends each piece this gives (wire text, no line end) until it returns
    // false, then ends the line and the block. A failure ends the connection.
    std::function<bool(std::string& piece)> Stream;
    // Set when the answer holds a turn other requests wait for (the image archive): true while one
    // waits. A send of it that stalls is then given up rather than kept for the send time-out.
    std::function<bool()> Contended;

    // A response block of exactly this one line.
    void SetResponse(std::string line) {
        Response.clear();
        Response.push_back(std::move(line));
    }
};

// A received line (LF and one CR before it already removed) as text: UTF-8 stays as it is, and
// each byte that starts no well-formed UTF-8 character becomes U+FFFD, so what is read and stored
// is always UTF-8.
std::string DecodeWireLine(std::string_view bytes);

// Appends text as wire characters: UTF-8, each byte that starts no well-formed character as U+FFFD.
void AppendWireText(std::string_view text, std::string& out);

// The size of text as UTF-16 (two bytes a unit, four for a character past U+FFFF), counted as
// AppendWireText sends it; what the TCPLEN prefix gives. Saturates at INT32_MAX.
int32_t WireUtf16Bytes(std::string_view text);

// Appends the reply: the code line when due, then the response block. A response line holding
// line breaks goes out as several lines, each dot-stuffed, so no line of the text can end the
// block early.
void EncodeReply(const TTcpReply& reply, std::string& out);

// Text from a peer as the value of a double-quoted XML attribute of an answer: markup characters
// and control characters become references, so an echoed value cannot end the attribute or add
// markup. A single quote stays, as well-behaved peers' ids may hold one.
std::string XmlAttributeText(std::string_view s);

// The answer to a TCP job refused before it is planned (an input over a cap), whichever step
// refused it: <trevalo><status result="refused" reason="..."/></trevalo>.
std::string JobRefusalDocument(std::string_view reason);

// The failure document of a JSON job refused with reason, in the words of the JSON failure
// documents: { "vexlo": "Error in Job ID: refused: REASON" }.
std::string JsonJobRefusalDocument(std::string_view longId, std::string_view reason);

// The two lines every unmatched command gets.
void EncodeUnknownCommand(std::string_view line, std::string& out);

}  // namespace trv
