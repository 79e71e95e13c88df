// Scratch folders with a settings file pointing into them, and a capture of what is logged.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"

namespace trv::test {

// Collects what is logged while it lives.
class TLogCapture {
public:
    TLogCapture() : FLogger(std::make_shared<TBufferedLogger>()) { FPrevious = SetBufferedLoggerForTest(FLogger); }
    ~TLogCapture() { SetBufferedLoggerForTest(FPrevious); }
    std::vector<TLogMessage> Drain() {
        std::vector<TLogMessage> all;
        while (auto m = FLogger->Dequeue()) all.push_back(std::move(*m));
        return all;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const TLogMessage& m : Drain()) texts.push_back(m.msg);
        return texts;
    }

private:
    std::shared_ptr<TBufferedLogger> FLogger;
    std::shared_ptr<IBufferedLogger> FPrevious;
};

inline std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::size_t(std::count(lines.begin(), lines.end(), line));
}

inline bool StartsWithAny(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The text with the first value between the two markers replaced by "-", when that value starts
// with the expected prefix (a time that moves on while a test runs); unchanged otherwise.
inline std::string WithoutValue(const std::string& text, const std::string& before, const std::string& after,
                                const std::string& prefix) {
    const std::size_t start = text.find(before);
    if (start == std::string::npos) return text;
    const std::size_t from = start + before.size();
    const std::size_t end = text.find(after, from);
    if (end == std::string::npos || text.compare(from, prefix.size(), prefix) != 0) return text;
    return text.substr(0, from) + "-" + text.substr(end);
}

// A server's folders under one scratch root, removed afterwards: input/, done/ (original data),
// out/, img/, and a settings file naming them; extra lines go to the end of the file.
class TServerFolders {
public:
    explicit TServerFolders(const std::string& extraIni = {}) {
        static std::atomic<int> counter{0};
        FRoot = std::filesystem::temp_directory_path() /
                ("trv_io_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        for (const char* d : {"input", "done", "out", "img"}) std::filesystem::create_directories(FRoot / d);
        FIni = Write("trevalo.ini", "[Data]\nInputFolder=" + Dir("input") + "\nOriginalDataFolder=" + Dir("done") +
                                        "\nOutputFolder=" + Dir("out") + "\n" + extraIni + "\n[Graphics]\nImageFolder=" +
                                        Dir("img") + "\n");
    }
    ~TServerFolders() {
        std::error_code ec;
        std::filesystem::remove_all(FRoot, ec);
    }
    TServerFolders(const TServerFolders&) = delete;
    TServerFolders& operator=(const TServerFolders&) = delete;

    // Folder with a trailing "/".
    std::string Dir(const std::string& sub) const { return (FRoot / sub).string() + "/"; }
    std::string Path(const std::string& relative) const { return (FRoot / relative).string(); }
    std::string Write(const std::string& relative, const std::string& text) const {
        const std::string path = Path(relative);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Written beside the folders and renamed into place, so a thread scanning them never reads it
    // half written.
    std::string Place(const std::string& relative, const std::string& text) const {
        const std::string staged = (FRoot / ("staged_" + std::to_string(FStaged++))).string();
        std::ofstream(staged, std::ios::binary) << text;
        const std::string path = Path(relative);
        std::filesystem::rename(staged, path);
        return path;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Path(relative)); }
    const std::string& Ini() const { return FIni; }

private:
    std::filesystem::path FRoot;
    std::string FIni;
    mutable int FStaged = 0;
};

}  // namespace trv::test
