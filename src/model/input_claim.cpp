#include "model/input_claim.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "model/file_ops.hpp"

namespace trv {

namespace {

// The whole file, for as long as the description is open; the kernel drops it when the process
// ends, however it ends.
bool LockWhole(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

TInputClaim::TInputClaim(std::string jobPath, std::string lockPath, int fd)
    : FJobPath(std::move(jobPath)), FLockPath(std::move(lockPath)), FFd(fd) {}

TInputClaim::~TInputClaim() {
    if (FFd >= 0) ::close(FFd);
}

void TInputClaim::Release() {
    if (FDone.exchange(true)) return;
    TFileIdentity now;
    if (FJobFileKept && FileIdentityOf(FJobPath, now) && now == FReadAs) ::unlink(FJobPath.c_str());
    ::unlink(FLockPath.c_str());
}

bool TInputClaim::PutBack(std::string_view text, std::string& error) {
    if (FDone.load()) return true;
    if (!FJobFileKept) {
        bool existed = false;
        if (!CreateFileContents(FJobPath, text, error, existed)) {
            if (existed) error = "a new file " + FJobPath + " arrived meanwhile";
            return false;
        }
    }
    FDone = true;
    ::unlink(FLockPath.c_str());
    return true;
}

bool TInputClaim::PutBackFile(const std::string& source, std::string& error) {
    if (FDone.load()) return true;
    if (!FJobFileKept) {
        // A link never replaces a file of that name; across file systems a copy is linked.
        if (::link(source.c_str(), FJobPath.c_str()) != 0) {
            int code = errno;
            if (code == EXDEV) {
                const std::string temp = FJobPath + ".putback";
                std::string copyError;
                if (!ReplaceFileWithCopy(temp, source, copyError)) {
                    error = copyError;
                    return false;
                }
                code = ::link(temp.c_str(), FJobPath.c_str()) == 0 ? 0 : errno;
                ::unlink(temp.c_str());
            }
            if (code != 0) {
                error = code == EEXIST ? "a new file " + FJobPath + " arrived meanwhile" : SystemErrorText(code);
                return false;
            }
        }
    }
    FDone = true;
    ::unlink(FLockPath.c_str());
    return true;
}

std::shared_ptr<TInputClaim> CreateInputClaim(const std::string& jobPath, const std::string& lockPath, int& error) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // A fresh file no one else can hold yet; a file system without these locks still claims.
    (void)LockWhole(fd);
    error = 0;
    return std::make_shared<TInputClaim>(jobPath, lockPath, fd);
}

std::shared_ptr<TInputClaim> TakeOverInputClaim(const std::string& jobPath, const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return nullptr;
    if (!LockWhole(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<TInputClaim>(jobPath, lockPath, fd);
}

}  // namespace trv
