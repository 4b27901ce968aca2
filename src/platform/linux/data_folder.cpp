/*
 * Finds the per-user folder and does whole-file reads, replacements and renames through Linux
 * system calls, turning error numbers into text where they occur. A replacement keeps a fixed
 * order: write the temporary file, sync it, close it, rename it, then sync the folder. Renaming
 * before the sync could leave an incomplete file under the final name after a crash.
 */
#include "platform/data_folder.h"

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace qv {
namespace fs = std::filesystem;

fs::path data_folder() {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (home && *home) {
        base = fs::path(home) / ".local" / "share";
    } else {
        base = ".";
    }
    return base / "Quorvane";
}

Result<std::optional<std::string>> read_whole_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is the one failure that counts as none. A directory opens without error
        // here and fails at the read below instead.
        if (errno == ENOENT) return std::optional<std::string>();
        return Error{os_error_text(errno)};
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // Saved first, because close may change errno.
            const int err = errno;
            ::close(fd);
            return Error{os_error_text(err)};
        }
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

Status create_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error{os_error_text(ec.value())};
    return ok_status();
}

namespace {

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked: if 4 of 10 go out, the view moves on to the last
        // 6 for the next round.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{os_error_text(errno)};
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ok_status();
}

// Makes the rename itself durable; the new file is whole either way, so failures are moot.
void sync_folder(const fs::path& dir) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Status replace_file(const fs::path& path, const fs::path& tmp, std::string_view bytes) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Error{os_error_text(errno)};
    Status written = write_all(fd, bytes);
    // EINVAL means the file does not support syncing, which is not held against the write. An
    // error already recorded is kept, not overwritten.
    if (written.ok() && ::fsync(fd) != 0 && errno != EINVAL) written = Error{os_error_text(errno)};
    // close can report a failed delayed write: only a clean close counts as written.
    if (::close(fd) != 0 && written.ok() && errno != EINTR) written = Error{os_error_text(errno)};
    if (!written.ok()) {
        ::unlink(tmp.c_str());
        return written;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) return Error{os_error_text(errno)};
    sync_folder(path.parent_path());
    return ok_status();
}

// For path "a" and suffix ".old" the names tried are "a.old", "a.old-2" and so on up to
// "a.old-1000"; when all are taken the result is EEXIST.
Result<fs::path> rename_aside(const fs::path& path, std::string_view suffix) {
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        fs::path target = path;
        target += std::string(suffix);
        if (attempt > 1) target += "-" + std::to_string(attempt);
        // RENAME_NOREPLACE makes the check and the rename one step, so a file that appears
        // meanwhile is not overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return Error{os_error_text(errno)};
        // The file system cannot refuse to replace: look first, then rename.
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), target.c_str()) != 0) return Error{os_error_text(errno)};
        return target;
    }
    return Error{os_error_text(EEXIST)};
}

}  // namespace qv
