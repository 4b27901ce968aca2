#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qv {

namespace {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    // Gives up ownership without closing; input_file uses it to hand the descriptor out past its
    // guard.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

Error errno_error() {
    return Error{os_error_text(errno)};
}

// The input goes into an anonymous file, so the child reads it at its own pace and a child
// that never reads cannot block us or kill us with SIGPIPE.
Result<int> input_file(std::string_view input) {
    int fd = memfd_create("qv-stdin", MFD_CLOEXEC);
    if (fd < 0) return errno_error();
    Fd guard(fd);
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno_error();
        done += static_cast<size_t>(n);
    }
    // Writing left the offset at the end, and the child's copy of the descriptor shares that
    // offset; without the rewind it would read nothing.
    if (::lseek(fd, 0, SEEK_SET) < 0) return errno_error();
    return guard.release();
}

struct Spawn {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    Spawn() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;
    ~Spawn() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

Result<ProcessOutput> run_process(const std::vector<std::string>& argv, std::string_view input,
                                  const std::vector<std::string>& unset) {
    if (argv.empty() || argv[0].empty()) return Error{os_error_text(ENOENT)};

    auto in = input_file(input);
    if (!in) return Error{in.error()};
    Fd stdin_fd(in.value());
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return errno_error();
    Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return errno_error();
    Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

    Spawn spawn;
    // Copies made by dup2 do not carry close-on-exec, so the three streams survive exec while the
    // originals do not.
    posix_spawn_file_actions_adddup2(&spawn.actions, stdin_fd.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, err_write.get(), STDERR_FILENO);
    // Nothing else the program holds open leaks into the child.
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, STDERR_FILENO + 1);
    // The child starts with default signal handling and no blocked signals, whatever ours are.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&spawn.attr, &all);
    posix_spawnattr_setsigmask(&spawn.attr, &none);
    posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // These pointers borrow the strings of `argv`, which must stay unchanged until the spawn
    // returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool dropped = false;
        for (const auto& name : unset) {
            // The "=" must directly follow the name: "HOME" drops "HOME=/root" but keeps
            // "HOMEPAGE=x".
            dropped = dropped || (entry.size() > name.size() && entry[name.size()] == '=' &&
                                  entry.substr(0, name.size()) == name);
        }
        if (!dropped) env.push_back(*e);
    }
    env.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &spawn.actions, &spawn.attr, args.data(), env.data());
    // posix_spawnp returns the error number itself instead of setting errno.
    if (rc != 0) return Error{os_error_text(rc)};
    stdin_fd.reset();
    // Our copies of the write ends have to go, or the pipes would never report end of file and the
    // loop below would not finish.
    out_write.reset();
    err_write.reset();

    ProcessOutput result;
    Error read_failure{""};
    pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    char buf[65536];
    while (open_streams > 0) {
        // Watching both pipes at once keeps the child from blocking on one full pipe while we wait
        // on the other.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            read_failure = errno_error();
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also sets revents; the read then returns 0, which ends the
            // stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0) read_failure = errno_error();
            // poll skips negative descriptors, so a finished stream drops out while the other goes
            // on.
            fds[i].fd = -1;
            --open_streams;
        }
    }
    // Closing our ends first means a child still writing ends instead of waiting forever.
    out_read.reset();
    err_read.reset();

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return errno_error();
    }
    // An empty text means no read failed. This is checked after the wait so that the child is
    // reaped either way; output gathered before a failure is dropped.
    if (!read_failure.text.empty()) return read_failure;
    if (WIFEXITED(wstatus)) {
        // A child that calls exit(3) gives code 3; one ended by a signal gets the signal number
        // instead.
        result.status.code = static_cast<std::uint32_t>(WEXITSTATUS(wstatus));
    } else if (WIFSIGNALED(wstatus)) {
        result.status.signal = WTERMSIG(wstatus);
    }
    return result;
}

Result<std::string> current_program_path() {
    // The kernel's link names the file the program was started from, symbolic links resolved.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return Error{os_error_text(errno)};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace qv
