#pragma once
// Running a helper program. Never through a shell: each argument reaches the program as it
// stands, so no text can change what runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

#include "platform/os_error.h"

namespace qv {

struct ExitStatus {
    std::uint32_t code = 0;  // the exit code, when the program ended by itself
    int signal = 0;          // the signal that ended it, or 0

    [[nodiscard]] bool success() const { return signal == 0 && code == 0; }
};

struct ProcessOutput {
    ExitStatus status;
    std::string out;  // everything it wrote to standard output
    std::string err;  // and to standard error
};

// Starts argv[0], looked up on PATH the way a shell finds a command, with argv as its
// arguments and `input` as its whole standard input (empty by default, never the caller's
// own), and waits for it while collecting both output streams. The child gets our
// environment less the variables named in `unset`. When it cannot be started or waited for,
// the system's description of the failure.
[[nodiscard]] Result<ProcessOutput> run_process(const std::vector<std::string>& argv,
                                                std::string_view input = {},
                                                const std::vector<std::string>& unset = {});

// The full path of the running program's file, or the system's reason it cannot be told.
[[nodiscard]] Result<std::string> current_program_path();

}  // namespace qv
