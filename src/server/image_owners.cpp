/*
 * Keeps a small text note beside a job's images that says who sent the job: the address on the
 * first line and, for a job with a ticket, its digest on the second. WriteOwnerNote builds the
 * note from the job, compares it with what ReadOwnerNote finds and replaces the file when they
 * differ. Both get the path from OwnerNotePath, so writer and reader agree on the name.
 */
#include "server/image_owners.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/job.hpp"

namespace trv {

namespace {

// An address and a digest with room to spare; a note longer than this is no note of ours.
constexpr int64_t kMaxNote = 256;

std::string NoteText(const TImageOwner& o) {
    return o.address + "\n" + (o.ticketDigest.empty() ? std::string() : o.ticketDigest + "\n");
}

}  // namespace

std::string OwnerNotePath(const std::string& imageFolder, std::string_view bareJobId) {
    return imageFolder + std::string(bareJobId) + ".owner";
}

std::string TicketDigest(std::string_view ticket) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(ticket.data(), ticket.size(), md, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("no SHA-256 for a ticket digest");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, so the byte 0x3f gives "3f" and the text reads in the usual digest
        // order.
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

bool WriteOwnerNote(const std::string& imageFolder, const TJob& job, std::string& error) {
    TImageOwner note{job.getOwner(), {}};
    if (note.address.empty()) return true;
    try {
        if (job.hasTicket()) note.ticketDigest = TicketDigest(job.getTicket());
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    const std::string bare = job.getIdStr(JIF_SHORT);
    // Each stage draws again: the note is written once.
    const TImageOwner had = ReadOwnerNote(imageFolder, bare);
    if (had.address == note.address && had.ticketDigest == note.ticketDigest) return true;
    return ReplaceFileContents(OwnerNotePath(imageFolder, bare), NoteText(note), error);
}

TImageOwner ReadOwnerNote(const std::string& imageFolder, std::string_view bareJobId) {
    std::string text;
    bool opened = false;
    TFileIdentity identity;
    // A note that cannot be read or is too long counts as no note, so WriteOwnerNote then writes a
    // fresh one.
    if (ReadRegularFile(OwnerNotePath(imageFolder, bareJobId), text, opened, kMaxNote, identity) != 0 || !opened ||
        static_cast<int64_t>(text.size()) > kMaxNote)
        return {};
    const std::size_t end = text.find('\n');
    // A single line without a line break still gives its address.
    if (end == std::string::npos) return {Trim(text), {}};
    return {Trim(text.substr(0, end)), Trim(text.substr(end + 1))};
}

}  // namespace trv
