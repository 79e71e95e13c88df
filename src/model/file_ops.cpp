#include "model/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>

namespace trv {

namespace {

bool WriteAll(int fd, std::string_view text, int& code) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            return false;
        }
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

std::string SystemErrorText(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string_view FileNamePartOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    const std::string_view name = FileNamePartOf(path);
    const std::size_t dot = name.rfind('.');
    const std::size_t keep = dot == std::string_view::npos ? path.size() : path.size() - name.size() + dot;
    return std::string(path.substr(0, keep)) + std::string(extension);
}

namespace {

TFileIdentity IdentityOf(const struct stat& st) {
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Reads until the end, or until more than maxBytes were read (maxBytes -1: no bound).
int ReadFrom(int fd, std::string& out, int64_t maxBytes) {
    int code = 0;
    char buffer[65536];
    for (;;) {
        std::size_t want = sizeof buffer;
        if (maxBytes >= 0) {
            const int64_t room = maxBytes + 1 - int64_t(out.size());
            if (room <= 0) break;
            want = std::min<std::size_t>(want, std::size_t(room));
        }
        const ssize_t n = ::read(fd, buffer, want);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        out.append(buffer, std::size_t(n));
    }
    return code;
}

int ReadOpenFile(int fd, std::string& out) {
    const int code = ReadFrom(fd, out, -1);
    ::close(fd);
    return code;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& out, bool& opened) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    opened = fd >= 0;
    if (!opened) return errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(std::size_t(st.st_size));
    return ReadOpenFile(fd, out);
}

bool FileIdentityOf(const std::string& path, TFileIdentity& identity) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    identity = IdentityOf(st);
    return true;
}

int ReadRegularFile(const std::string& path, std::string& out, bool& opened, int64_t maxBytes,
                    TFileIdentity& identity) {
    out.clear();
    // Non-blocking, so that a pipe put in the file's place cannot hold the reader at the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    opened = false;
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    opened = true;
    // As it stood when opened: a writer that goes on from here changes its size or time.
    identity = IdentityOf(st);
    if (st.st_size > 0) out.reserve(std::size_t(maxBytes < 0 ? st.st_size : std::min<int64_t>(st.st_size, maxBytes + 1)));
    const int code = ReadFrom(fd, out, maxBytes);
    ::close(fd);
    return code;
}

int ReadRegularFile(const std::string& path, std::string& out, bool& opened) {
    TFileIdentity identity;
    return ReadRegularFile(path, out, opened, -1, identity);
}

bool FolderTakesWrites(const std::string& folder, std::string& reason) {
    const std::string path = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        reason = SystemErrorText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = SystemErrorText(ENOTDIR);
        return false;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        reason = SystemErrorText(errno);
        return false;
    }
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) == 0) {
        if ((vfs.f_flag & ST_RDONLY) != 0) {
            reason = SystemErrorText(EROFS);
            return false;
        }
        if (static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < kFolderFreeBytes) {
            reason = SystemErrorText(ENOSPC);
            return false;
        }
    }
    return true;
}

namespace {

// Turns of the writers of one path: one of a fixed set of locks, picked by the path's hash.
std::mutex& PathLock(const std::string& path) {
    static std::array<std::mutex, 64> locks;
    return locks[std::hash<std::string>{}(path) % locks.size()];
}

// A temporary file of its own beside path, created exclusively (as mkstemp does, with the usual
// 0666 less the umask, which mkstemp's 0600 would not give a result file other users read).
int CreateTempFile(const std::string& path, std::string& temp) {
    static std::atomic<uint64_t> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string_view name = std::string_view(path).substr(folder.size());
    // The pid and the counter make it unique; the name is cut so that a target whose name nearly
    // fills the file system's limit still gets one (never half a UTF-8 character).
    if (name.size() > 200) {
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut);
    }
    for (;;) {
        // A leading dot and the ".tmp" end keep it out of every scanner's pattern.
        temp = folder + "." + std::string(name) + "." + std::to_string(::getpid()) + "." +
               std::to_string(counter.fetch_add(1)) + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

// Writes the text to a new temporary file beside path and syncs it; the temporary name, or false
// with the error code (nothing left behind).
bool WriteTemp(const std::string& path, std::string_view text, std::string& temp, int& code, std::string& error) {
    const int fd = CreateTempFile(path, temp);
    if (fd < 0) {
        code = errno;
        error = "cannot create a temporary file beside " + path + ": " + SystemErrorText(code);
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    bool ok = WriteAll(fd, text, code);
    if (ok && ::fsync(fd) != 0) {
        code = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + SystemErrorText(code);
    }
    return ok;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view text, std::string& error) {
    std::lock_guard turn(PathLock(path));
    std::string temp;
    int code = 0;
    if (!WriteTemp(path, text, temp, code, error)) return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        code = errno;
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + SystemErrorText(code);
        return false;
    }
    return true;
}

bool ReplaceFileWithCopy(const std::string& path, const std::string& source, std::string& error) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) {
        error = "cannot read " + source + ": " + SystemErrorText(errno);
        return false;
    }
    std::lock_guard turn(PathLock(path));
    std::string temp;
    int code = 0;
    if (!WriteTemp(path, {}, temp, code, error)) {
        ::close(in);
        return false;
    }
    const int out = ::open(temp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    bool ok = out >= 0;
    if (!ok) code = errno;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            ok = false;
            break;
        }
        ok = WriteAll(out, std::string_view(buffer, std::size_t(n)), code);
    }
    if (ok && ::fsync(out) != 0) {
        code = errno;
        ok = false;
    }
    if (out >= 0 && ::close(out) != 0 && ok) {
        code = errno;
        ok = false;
    }
    ::close(in);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + SystemErrorText(code);
    }
    return ok;
}

bool CreateFileContents(const std::string& path, std::string_view text, std::string& error, bool& existed) {
    existed = false;
    std::lock_guard turn(PathLock(path));
    std::string temp;
    int code = 0;
    if (!WriteTemp(path, text, temp, code, error)) return false;
    // A hard link never replaces a file of that name.
    const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
    code = errno;
    ::unlink(temp.c_str());
    if (!linked) {
        existed = code == EEXIST;
        error = "cannot create " + path + ": " + SystemErrorText(code);
    }
    return linked;
}

}  // namespace trv
