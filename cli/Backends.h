#pragma once
// Where the tool finds the registry it works on: the live one (Windows), a
// .reg file taken as the whole registry, or an offline SYSTEM hive (Linux).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "store/RegistryBackend.h"

namespace quorvane::cli {

struct SourceOptions {
    std::optional<std::filesystem::path> registryFile;  // --registry FILE.reg
    std::optional<std::filesystem::path> hiveFile;      // --hive PATH/TO/SYSTEM
    bool noBackup = false;                              // --no-backup (hives)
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
};

// A registry that the caller owns, as a source with nothing to commit: tests,
// fuzzing and benchmarks stand it in for the one the options name.
class BorrowedSource : public RegistrySource {
public:
    BorrowedSource(RegistryBackend& backend, std::string description, bool live = false)
        : backend_(backend), description_(std::move(description)), live_(live) {}
    RegistryBackend& Backend() override { return backend_; }
    void Commit() override {}
    std::string Describe() const override { return description_; }
    bool Live() const override { return live_; }

private:
    RegistryBackend& backend_;
    std::string description_;
    bool live_;
};

// Opens the registry that the options name. `forWriting` asks for the
// rights to change it. Raises CliError (2 for options that do not go
// together or are not available on this system, 1 for a file that cannot be read).
std::unique_ptr<RegistrySource> OpenSource(const SourceOptions& options, bool forWriting);

}  // namespace quorvane::cli
