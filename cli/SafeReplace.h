#pragma once
// Replacing a file so that a failure at any point leaves the original as it
// was: the new content goes to a new file beside it, which is flushed and
// then renamed over the original.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvane::cli {

struct ReplaceOptions {
    // Keep the original under this name (beside it) before replacing it.
    std::optional<std::filesystem::path> backup;
};

// Calls `write` with the path of a new file in the target's directory, which
// `write` must create and fill (and may flush); then keeps the backup, if
// asked, and renames the new file over `target`. On any failure the new
// file is removed, `target` is untouched and the error is raised as CliError.
void ReplaceFileSafely(const std::filesystem::path& target, const std::function<void(const std::filesystem::path&)>& write,
                 const ReplaceOptions& options = {});

// Writes `bytes` to `file`, creating or truncating it, and flushes it to the disk.
void WriteFileDurably(const std::filesystem::path& file, const std::string& bytes);

// "SYSTEM.bak-20261215-031500" beside `file`, for the local time now; a
// "-2", "-3", ... suffix when that name is taken.
std::filesystem::path BackupNameFor(const std::filesystem::path& file);

}  // namespace quorvane::cli
