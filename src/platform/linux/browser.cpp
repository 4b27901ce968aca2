/*
 * Starts xdg-open on a checked address as a child in a session of its own, with none of our
 * streams or signal settings. A failed start comes back as an error; how the opener itself fares
 * is not reported, since its exit status is thrown away.
 */
#include "platform/browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os_error.h"

extern char** environ;

namespace qv {

namespace {

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

Status open_in_browser(const std::string& url) {
    if (!is_web_address(url)) return Error{"Not a web address: " + url};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The opener and the browser it may start keep none of our streams or descriptors.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Takes effect after the three opens above, which put /dev/null on 0 to 2; everything from 3
    // up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask survive exec, so both are reset; without the flags below
    // neither setting would apply.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    std::string program = "xdg-open";
    std::string address = url;
    std::vector<char*> argv = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return Error{os_error_text(rc)};
    // The opener is waited for elsewhere, so the frame goes on at once and no zombie stays.
    try {
        std::thread(reap, pid).detach();
    } catch (const std::system_error&) {
        // No thread could be started, so the wait happens here and the call blocks until the
        // opener exits.
        reap(pid);
    }
    return ok_status();
}

}  // namespace qv
