#include "model/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

int ReadWholeFile(const std::string& path, std::string& out, bool& opened) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    opened = fd >= 0;
    if (!opened) return errno;
    int code = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(std::size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        out.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return code;
}

bool ReplaceFileContents(const std::string& path, std::string_view text, std::string& error) {
    // One writer per process at a time (callers hold the static-data lock); the process id keeps
    // two servers sharing the folder apart.
    const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot create " + temp + ": " + SystemErrorText(errno);
        return false;
    }
    int code = 0;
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

}  // namespace trv
