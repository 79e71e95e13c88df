// What the scanners of the input folder share: the listing, the static-data files that are no
// jobs, and the time stamp text of the scan's log lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.hpp"
#include "model/io.hpp"

namespace trv {

struct TFolderEntry {
    std::string name;
    TDateTime stamp = 0.0;  // last write, UTC
};

// Regular files whose name ends with the extension (".xml"), ASCII case ignored, in name order so
// that every run takes them in the same order. Entries of that name that are no regular file (a
// symbolic link is not followed) go to skipped.
std::vector<TFolderEntry> ListFolder(const std::string& folder, std::string_view extension,
                                     std::vector<std::string>* skipped = nullptr);

// The entry exists (a symbolic link counts as itself, not followed).
bool PathExists(const std::string& path);

// One of the configured static-data files, which share the folder but are no jobs.
bool IsStaticDataFile(const TTrevaloIniProperties& p, std::string_view name);

// "yyyy-mm-dd hh:nn:ss" in local time.
std::string StampText(TDateTime utc);

// Bytes a file name may have in the folder (the file system's limit, 255 where it says none).
std::size_t FolderNameMax(const std::string& folder);
// A name of at most max bytes for an input file whose own name is longer: its stem cut on a UTF-8
// character boundary, "~" and eight hex digits of the whole name's hash, its extension kept.
std::string ShortInputName(std::string_view name, std::size_t max);
// An input file whose name leaves no room for its lock file and its done copy (five bytes more
// than its own) is renamed in the folder to ShortInputName, never over another file. name is then
// the new name. False with the reason when it could not be renamed; true when nothing needed it.
bool FitInputName(const std::string& folder, std::string& name, std::string& error);

}  // namespace trv
