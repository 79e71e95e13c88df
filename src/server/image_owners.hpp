// The pictures and reports of a TCP job outlive its record: a note beside them names the address
// of the peer that sent the job and, for a job with a handle, a digest of its ticket, so that they
// go to that peer (and the control hosts) only, also after the job was fetched or the server
// restarted.
#pragma once

#include <string>
#include <string_view>

namespace trv {

class TJob;

// What the note of a job says: the owner's address, and the digest of the job's ticket (empty for
// a job without a handle, and in notes written before digests were kept).
struct TImageOwner {
    std::string address;
    std::string ticketDigest;
};

// The note of a job in the image folder (a folder ending in "/", as the settings give it): the
// bare job id and ".owner". Image answers list pictures and reports only, never a note.
std::string OwnerNotePath(const std::string& imageFolder, std::string_view bareJobId);
// Writes the note of a job that has an owner, unless it says so already; true when there is
// nothing to write. False with the reason.
bool WriteOwnerNote(const std::string& imageFolder, const TJob& job, std::string& error);
// What the note of the job says; an empty address when there is no note.
TImageOwner ReadOwnerNote(const std::string& imageFolder, std::string_view bareJobId);
// SHA-256 of a ticket as 64 lowercase hexadecimal digits: the note never holds the ticket itself.
std::string TicketDigest(std::string_view ticket);

}  // namespace trv
