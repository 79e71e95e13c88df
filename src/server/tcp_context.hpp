// What a command handler of the TCP server sees of its connection (internal to the server's
// command files).
#pragma once

#include <string>

#include "server/tcp_reply.hpp"
#include "server/tcp_server.hpp"

namespace trv {

struct TCPIP::TCommandContext {
    // The command line as received, CR LF removed. A job command empties it once the job holds its
    // document, so that a long wait does not keep a second copy.
    std::string& line;
    std::size_t keywordLength = 0;  // the argument starts here
    int socket = -1;  // the connection's socket handle, named in log lines
    const std::string& peer;  // the peer's address
    bool rfcCodes = false;  // TCP.RFCCodes
    bool mayControl = false;  // the peer is one of TCP.ControlHosts
    TTcpReply reply;

    // The text after the keyword.
    std::string Argument() const { return line.size() > keywordLength ? line.substr(keywordLength) : std::string(); }
};

// The reply text shared by several commands.
inline constexpr char kReplyOK[] = "<trevalo reply=\"OK\"/>";

}  // namespace trv
