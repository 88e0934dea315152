#pragma once
// Where the tool finds the registry it works on: the live one (Windows), a
// .reg file taken as the whole registry, or an offline SYSTEM hive (Linux).
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/FileLock.h"
#include "store/RegistryBackend.h"
#ifdef _WIN32
#include "store/SaveMutex.h"
#endif

namespace quorvane::cli {

struct SourceOptions {
    std::optional<std::filesystem::path> registryFile;  // --registry FILE.reg
    std::optional<std::filesystem::path> hiveFile;      // --hive PATH/TO/SYSTEM
    bool noBackup = false;                              // --no-backup (hives)
    // How long a writer waits for another one to finish (--wait SECONDS).
    std::chrono::milliseconds wait = kDefaultLockWait;
    // --force: write a hive that Windows did not close cleanly.
    bool force = false;
};

class RegistrySource {
public:
    virtual ~RegistrySource() = default;
    virtual RegistryBackend& Backend() = 0;
    // Makes the changes made through Backend() lasting: nothing to do for the
    // live registry; a file or hive is written anew and renamed over the
    // original. Raises CliError.
    virtual void Commit() = 0;
    // For messages: "the registry", "'demo.reg'", "the hive 'SYSTEM'".
    virtual std::string Describe() const = 0;
    // Said after a save: where the original went, if kept.
    virtual std::string CommitNote() const { return {}; }
    virtual bool Live() const { return false; }
    // The file that holds this registry (links resolved), if any.
    virtual std::optional<std::filesystem::path> File() const { return std::nullopt; }

#ifdef _WIN32
    // Held by a source opened for writing until it is let go.
    std::optional<HeldMutex> saveMutex;
#endif
};

// Opens the registry that the options name. `forWriting` asks for the
// rights to change it and keeps other writers out until the source is let
// go (FileLock.h), waiting at most `options.wait` for them. Raises CliError
// (2 for options that do not go together or are not available on this
// system or a .reg file with bad content, 1 for a file that cannot be read
// or locked, or a hive that must not be written).
std::unique_ptr<RegistrySource> OpenSource(const SourceOptions& options, bool forWriting);

}  // namespace quorvane::cli
