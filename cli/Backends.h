#pragma once
// Which registry the tool works on, as its options name it: the live one
// (Windows), a .reg file taken as the whole registry, or an offline SYSTEM
// hive (Linux).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "store/backends/RegistrySource.h"
#include "store/files/FileLock.h"

namespace quorvane::cli {

struct SourceOptions {
    std::optional<std::filesystem::path> registryFile;  // --registry FILE.reg
    std::optional<std::filesystem::path> hiveFile;      // --hive PATH/TO/SYSTEM
    bool noBackup = false;                              // --no-backup (hives)
    // How long a writer waits for another one to finish (--wait SECONDS).
    std::chrono::milliseconds wait = kDefaultLockWait;
    // --force: write a hive that Windows did not close cleanly.
    bool force = false;
    // Told what the store reads around or passes over (SourceAccess::note).
    std::function<void(const std::string&)> note;
};

// Opens the registry that the options name. `forWriting` asks for the
// rights to change it and keeps other writers out until the source is let
// go, waiting at most `options.wait` for them. Raises CliError (2) for
// options that do not go together or are not available on this system, and
// the store's errors of the source it opens (RegistrySource.h).
std::unique_ptr<RegistrySource> OpenSource(const SourceOptions& options, bool forWriting);

}  // namespace quorvane::cli
