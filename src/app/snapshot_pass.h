#pragma once
// The headless pass that the hourly task runs: today's snapshot of every followed item that
// still lacks one, fetched one after another on the calling thread, saved once.

#include <filesystem>
#include <optional>
#include <string>

#include "api/http.h"

namespace qv {

// True when any argument, the program path included, is exactly "--snapshot".
[[nodiscard]] bool wants_snapshot(int argc, const char* const* argv);

// The pass as the task runs it: the user's data folder and token.
void run_snapshot();

// The pass over the store in `dir` with the token given. The seams are for tests only.
// Writes nothing to any console; a failed save is ignored.
void run_snapshot_pass(const std::filesystem::path& dir, const std::optional<std::string>& token,
                       const ClientSeams& seams = {});

}  // namespace qv
