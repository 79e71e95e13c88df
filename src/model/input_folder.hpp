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

}  // namespace trv
