#pragma once
// The system's task scheduler, driven by the argument lists of the Windows `schtasks` tool.
// Where there is no Task Scheduler a stand-in carries the same lists out: on Linux, on the
// user's crontab through the `crontab` command.

#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace qv {

// Where the stand-in keeps its tasks. The program always uses the defaults; tests point it at
// a private table.
struct SchedulerSeams {
    std::vector<std::string> crontab{"crontab"};  // the command, with any leading arguments
    std::string user;                             // whose table: empty for our own
};

// Carries out one schtasks command: "/Create /F /SC HOURLY /TN name /TR command",
// "/Delete /F /TN name" or "/Query [/TN name]". A command that schtasks would reject, a task
// that is not there, or one to replace or delete without /F (schtasks would ask, and the empty
// input answers no) fails as schtasks does, with exit code 1. A task whose command or carried
// environment holds what no crontab line can (a line break, a NUL byte) is refused with that
// reason.
[[nodiscard]] Status run_scheduler_command(const std::vector<std::string>& args,
                                           const SchedulerSeams& seams);

// How the user-facing texts name where the tasks go, as in "Background snapshot task added
// to {}.".
[[nodiscard]] std::string_view task_scheduler_name();

}  // namespace qv
