// Whole-file reads and replacements of the file access, on POSIX calls so that every failure
// carries its system error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trv {

// Which file a path named at one look, and how it stood: a file replaced, grown or touched gives
// another identity.
struct TFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};
// The identity of the entry itself (a symbolic link not followed); false when it is gone.
bool FileIdentityOf(const std::string& path, TFileIdentity& identity);

// The system's text for an error code (errno).
std::string SystemErrorText(int code);

// The part after the last "/" or "\" (a name from a Windows machine may use either).
std::string_view FileNamePartOf(std::string_view path);
// The name with the extension of its file-name part replaced (or, without one, appended).
std::string ChangeFileExt(std::string_view path, std::string_view extension);

// Reads the whole file, bytes as they are. Returns 0 or the system error code; opened tells
// whether the file could be opened (out then holds what was read before a failure).
int ReadWholeFile(const std::string& path, std::string& out, bool& opened);
// The same for a file from outside (the input folder): a symbolic link, a device, a pipe or a
// folder is not opened (ELOOP or EINVAL, opened false).
int ReadRegularFile(const std::string& path, std::string& out, bool& opened);
// The same, reading at most maxBytes + 1 bytes (a larger file is cut there, so its size shows; -1:
// no bound), and giving the identity of the file as it stood when it was opened.
int ReadRegularFile(const std::string& path, std::string& out, bool& opened, int64_t maxBytes,
                    TFileIdentity& identity);

// Whether new files can be written in the folder: it is a folder, writable for this process, on a
// file system that is not read-only and has at least kFolderFreeBytes free. False with the reason.
constexpr unsigned long long kFolderFreeBytes = 1024 * 1024;
bool FolderTakesWrites(const std::string& folder, std::string& reason);

// Writes the text to a temporary file of its own beside the target (a unique name per write),
// syncs it and renames it over the target, so that readers and a crash midway see either the old
// file whole or the new one. Writers of one path in this process take turns, so the last to start
// is the one left. A replaced file keeps its permission bits. False with the reason when the
// target was left as it was.
bool ReplaceFileContents(const std::string& path, std::string_view text, std::string& error);
// As ReplaceFileContents, with the bytes of the regular file source (copied in pieces, never held
// whole in memory).
bool ReplaceFileWithCopy(const std::string& path, const std::string& source, std::string& error);
// As ReplaceFileContents, but never replaces an existing file: false with EEXIST in existed.
bool CreateFileContents(const std::string& path, std::string_view text, std::string& error, bool& existed);

}  // namespace trv
