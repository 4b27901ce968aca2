#pragma once
// The runner of the scheduled-task commands. It knows nothing of the task: it runs the
// argument list it is given and reports success, a start failure, or the exit status.

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/task_scheduler.h"
#include "result.h"

namespace qv {

// "exit code: 1"; with bit 31 set, "exit code: 0x80000000" (lower-case hex, no leading
// zeros); for a program ended by a signal, "signal: 9".
[[nodiscard]] std::string exit_status_text(const ExitStatus& status);

// "schtasks exited with {}" with the exit status text.
[[nodiscard]] Error schtasks_exit_error(const ExitStatus& status);

// Runs schtasks with these arguments, each reaching it as one argument. Its input is empty and
// its output is dropped: only the exit status counts.
[[nodiscard]] Status run_schtasks(const std::vector<std::string>& args,
                                  const SchedulerSeams& seams = {});

}  // namespace qv
