#pragma once
// Where the data files live, and the whole-file operations they are read and replaced with.
// Errors are the system's message and its code, e.g. "Is a directory (os error 21)".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

#include "platform/os_error.h"

namespace qv {

// The per-user folder the three data files share: the base folder joined with "Quorvane".
// The base is $XDG_DATA_HOME when set and absolute, else $HOME/.local/share, else ".".
[[nodiscard]] std::filesystem::path data_folder();


// The whole file; none when it does not exist; an error text when it cannot be read
// (a directory in its place included).
[[nodiscard]] Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path);

// Creates the folder with any missing parents; success when it already exists.
[[nodiscard]] Status create_folder(const std::filesystem::path& dir);

// Writes the bytes to `tmp` (created or truncated), flushes them to the disk and renames `tmp`
// over `path`, so `path` is only ever replaced whole. On a failed write `path` is untouched
// and `tmp` removed; on a failed rename `tmp` stays until the next save overwrites it.
[[nodiscard]] Status replace_file(const std::filesystem::path& path,
                                  const std::filesystem::path& tmp, std::string_view bytes);

// Renames `path` to `path` + `suffix`, or, when that name is taken, + `suffix` + "-2", "-3"...
// Returns the new path.
[[nodiscard]] Result<std::filesystem::path> rename_aside(const std::filesystem::path& path,
                                                         std::string_view suffix);

}  // namespace qv
