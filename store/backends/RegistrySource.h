#pragma once
// A registry that the tool works on, with what makes its changes lasting:
// the live one (Windows), a .reg file taken as the whole registry, or an
// offline SYSTEM hive (Linux). A source opened for writing keeps other
// writers out until it is let go, taking its locks before anything is read:
// on Windows first the one save lock, held through HoldSaveLock as the
// window's save holds it (store/SaveLock.h), then for a file a lock on the
// file (store/files/FileLock.h); on Linux the lock on the file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/RegistryBackend.h"

namespace quorvane {

class RegistrySource {
public:
    virtual ~RegistrySource() = default;
    virtual RegistryBackend& Backend() = 0;
    // Makes the changes made through Backend() lasting: nothing to do for the
    // live registry; a file or hive is written anew and renamed over the
    // original. Raises FileError or HiveError.
    virtual void Commit() = 0;
    // For messages: "the registry", "'demo.reg'", "the hive 'SYSTEM'".
    virtual std::string Describe() const = 0;
    // Said after a save: where the original went, if kept.
    virtual std::string CommitNote() const { return {}; }
    virtual bool Live() const { return false; }
    // The file that holds this registry (links resolved), if any.
    virtual std::optional<std::filesystem::path> File() const { return std::nullopt; }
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

// `forWriting` asks for the rights to change the registry and keeps other
// writers out, waiting at most `wait` for them.
struct SourceAccess {
    bool forWriting = false;
    std::chrono::milliseconds wait{0};
    // Told what is read around or passed over on the way (a hive cut short,
    // a value name that is not valid UTF-16), each once; may be empty.
    std::function<void(const std::string&)> note;
};

// A .reg file. Raises RegistryError (the registry cannot be read) with the
// line and the fault for bad content, FileError for a file that cannot be
// read or locked.
std::unique_ptr<RegistrySource> OpenRegFileSource(const std::filesystem::path& file, SourceAccess access);

#ifdef _WIN32
// The live registry. Raises SaveLockBusy when the save lock is not free in
// time, Error when it cannot be taken.
std::unique_ptr<RegistrySource> OpenLiveSource(SourceAccess access);
#else
struct HiveSourceOptions {
    bool keepBackup = true;  // keep the original beside the new hive
    bool force = false;      // write a hive that Windows did not close cleanly
};
// An offline SYSTEM hive. Raises HiveError for a hive that cannot be read or
// must not be written, FileError for a file that cannot be locked.
std::unique_ptr<RegistrySource> OpenHiveSource(const std::filesystem::path& file, SourceAccess access,
                                               const HiveSourceOptions& options);
#endif

}  // namespace quorvane
