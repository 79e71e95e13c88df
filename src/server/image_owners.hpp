// The pictures and reports of a TCP job outlive its record: a note beside them names the address
// of the peer that sent the job, so that they go to that peer (and the control hosts) only, also
// after the job was fetched or the server restarted.
#pragma once

#include <string>
#include <string_view>

namespace trv {

class TJob;

// The note of a job in the image folder (a folder ending in "/", as the settings give it): the
// bare job id and ".owner". Image answers list pictures and reports only, never a note.
std::string OwnerNotePath(const std::string& imageFolder, std::string_view bareJobId);
// Writes the note of a job that has an owner, unless it names that owner already; true when there
// is nothing to write. False with the reason.
bool WriteOwnerNote(const std::string& imageFolder, const TJob& job, std::string& error);
// The address the note of the job names; empty when there is no note.
std::string ReadOwnerNote(const std::string& imageFolder, std::string_view bareJobId);

}  // namespace trv
