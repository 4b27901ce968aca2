/*
 * Puts exit statuses into words for error texts and passes argument lists on to
 * run_scheduler_command.
 */
#include "task.h"

#include <cstdio>

namespace qv {

std::string exit_status_text(const ExitStatus& status) {
    // A signal takes precedence; the code is then ignored.
    if (status.signal != 0) return "signal: " + std::to_string(status.signal);
    if (status.code & 0x80000000u) {
        // "0x", eight digits and the terminating null need 11 bytes.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(status.code));
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(status.code);
}

Error schtasks_exit_error(const ExitStatus& status) {
    return Error{"schtasks exited with " + exit_status_text(status)};
}

Status run_schtasks(const std::vector<std::string>& args, const SchedulerSeams& seams) {
    return run_scheduler_command(args, seams);
}

}  // namespace qv
