#pragma once
// An advisory lock between processes on a lock file, released when the lock goes away (or the
// process ends). Only processes that take the same lock are held off.

#include <filesystem>

#include "result.h"

namespace qv {

class FileLock {
  public:
    // Waits until the lock on `path` (created when missing) is ours.
    [[nodiscard]] static Result<FileLock> acquire(const std::filesystem::path& path);
    // Takes the lock only when nobody holds it; an error text otherwise.
    [[nodiscard]] static Result<FileLock> try_acquire(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace qv
