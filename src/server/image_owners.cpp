#include "server/image_owners.hpp"

#include "foundation/text.hpp"
#include "model/file_ops.hpp"
#include "model/job.hpp"

namespace trv {

namespace {

// An address with room to spare; a note longer than this is no note of ours.
constexpr int64_t kMaxNote = 256;

}  // namespace

std::string OwnerNotePath(const std::string& imageFolder, std::string_view bareJobId) {
    return imageFolder + std::string(bareJobId) + ".owner";
}

bool WriteOwnerNote(const std::string& imageFolder, const TJob& job, std::string& error) {
    const std::string owner = job.getOwner();
    if (owner.empty()) return true;
    const std::string bare = job.getIdStr(JIF_SHORT);
    // Each stage draws again: the note is written once.
    if (ReadOwnerNote(imageFolder, bare) == owner) return true;
    return ReplaceFileContents(OwnerNotePath(imageFolder, bare), owner + "\n", error);
}

std::string ReadOwnerNote(const std::string& imageFolder, std::string_view bareJobId) {
    std::string text;
    bool opened = false;
    TFileIdentity identity;
    if (ReadRegularFile(OwnerNotePath(imageFolder, bareJobId), text, opened, kMaxNote, identity) != 0 || !opened ||
        static_cast<int64_t>(text.size()) > kMaxNote)
        return {};
    return Trim(text);
}

}  // namespace trv
