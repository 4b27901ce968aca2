/*
 * Takes an exclusive flock on a lock file and ties it to one descriptor, which the FileLock owns.
 * Both ways of taking it go through lock_file and differ in whether they wait. The lock file
 * itself is not deleted on release.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/data_folder.h"

namespace qv {
namespace {

Result<int> lock_file(const std::filesystem::path& path, int operation) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Error{os_error_text(errno)};
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK; without it the call
    // sleeps, and an interrupting signal just restarts the wait.
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        return Error{os_error_text(err)};
    }
    return fd;
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
    Result<int> fd = lock_file(path, LOCK_EX);
    if (!fd) return Error{fd.error()};
    return FileLock(fd.value());
}

Result<FileLock> FileLock::try_acquire(const std::filesystem::path& path) {
    Result<int> fd = lock_file(path, LOCK_EX | LOCK_NB);
    if (!fd) return Error{fd.error()};
    return FileLock(fd.value());
}

// -1 marks a lock that was moved from, so the descriptor is closed once.
FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    // Closing the last descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qv
