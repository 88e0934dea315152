#include "cli/Backends.h"

#include "cli/CliError.h"
#include "cli/SafeReplace.h"
#include "store/FileAccess.h"
#include "store/backends/MemoryRegistry.h"
#include "store/backends/RegFile.h"

#ifdef _WIN32
#include "store/backends/Win32Registry.h"
#else
#include "store/backends/HiveRegistry.h"
#endif

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

// A .reg file taken as the whole registry below HKEY_LOCAL_MACHINE.
class RegFileSource : public RegistrySource {
public:
    RegFileSource(fs::path file, bool forWriting, std::chrono::milliseconds wait)
        : file_(std::move(file)), real_(file_) {
        try {
#ifndef _WIN32
            if (forWriting) {
                lock_ = LockForUpdate(file_, wait);
                real_ = lock_->realPath;
                document_ = RegFileDocumentOf(ReadOpenFile(lock_->file.fd.Get(), file_), file_);
                return;
            }
#else
            (void)forWriting;
            (void)wait;
#endif
            document_ = LoadRegFileDocument(file_);
        } catch (const RegFileError& error) {
            throw CliError(kExitUsage, error.what());
        } catch (const CliError&) {
            throw;
        } catch (const Error& error) {
            throw CliError(kExitRegistry, error.what());
        }
    }
    RegistryBackend& Backend() override { return document_->Registry(); }
    // Only the lines of the values that changed are written anew; every
    // other byte of the file stays as it was read.
    void Commit() override {
        std::string bytes;
        try {
            bytes = document_->Rewrite(document_->Registry());
        } catch (const RegFileError& error) {
            throw CliError(kExitRegistry, Describe() + ": " + error.what());
        }
        ReplaceFileSafely(real_, [&](const NewFile& file) { WriteNewFile(file, bytes); });
    }
    std::string Describe() const override { return QuotedPath(file_); }
    std::optional<fs::path> File() const override { return real_; }

private:
    fs::path file_;  // as given, for messages
    fs::path real_;  // links resolved: the file replaced
#ifndef _WIN32
    std::optional<LockedFile> lock_;
#endif
    std::optional<RegFileDocument> document_;
};

#ifdef _WIN32
class LiveSource : public RegistrySource {
public:
    RegistryBackend& Backend() override { return registry_; }
    void Commit() override {}
    std::string Describe() const override { return "the registry"; }
    bool Live() const override { return true; }

private:
    Win32Registry registry_;
};
#else
class HiveSource : public RegistrySource {
public:
    HiveSource(fs::path file, bool forWriting, const SourceOptions& options)
        : file_(std::move(file)), real_(file_), keepBackup_(!options.noBackup) {
        if (forWriting) {
            lock_ = LockForUpdate(file_, options.wait);
            real_ = lock_->realPath;
        }
        hive_ = Open(real_, forWriting);
        if (forWriting && hive_->NeedsRecovery() && !options.force) {
            throw CliError(kExitRegistry,
                           Describe() + " was not closed cleanly by Windows: its two sequence numbers differ, so "
                           "changes Windows made to it are not fully written into the file (Windows was not shut "
                           "down fully, or hibernated with Fast Startup). Reading it is fine; writing it would lose "
                           "those changes. Start that Windows once and shut it down fully, then try again; --force "
                           "writes all the same");
        }
    }
    RegistryBackend& Backend() override { return *hive_; }
    void Commit() override {
        if (!hive_->Changed()) return;
        ReplaceOptions options;
        options.keepBackup = keepBackup_;
        std::optional<fs::path> backup;
        try {
            backup = ReplaceFileSafely(real_, [&](const NewFile& file) { hive_->WriteTo(file.path); }, options);
        } catch (const HiveError& error) {
            throw CliError(kExitRegistry, error.what());
        }
        if (backup) note_ = "the original hive is kept as " + QuotedPath(*backup);
    }
    std::string Describe() const override { return "the hive " + QuotedPath(file_); }
    std::string CommitNote() const override { return note_; }
    std::optional<fs::path> File() const override { return real_; }

private:
    static HiveRegistry Open(const fs::path& file, bool writable) {
        try {
            return HiveRegistry::Open(file, writable);
        } catch (const HiveError& error) {
            throw CliError(kExitRegistry, error.what());
        }
    }
    fs::path file_;  // as given, for messages
    fs::path real_;  // links resolved: the file replaced
    bool keepBackup_;
    std::optional<LockedFile> lock_;
    std::optional<HiveRegistry> hive_;
    std::string note_;
};
#endif

}  // namespace

std::unique_ptr<RegistrySource> OpenSource(const SourceOptions& options, bool forWriting) {
    if (options.registryFile && options.hiveFile) {
        throw CliError(kExitUsage, "--registry and --hive name two registries; give one of them");
    }
#ifdef _WIN32
    if (options.hiveFile) {
        throw CliError(kExitUsage,
                       "--hive works in the Linux build only; on Windows, load the hive with "
                       "'reg load' and use the live registry, or use --registry FILE.reg");
    }
    // Taken before anything is read, so that the read, the change and the
    // write of two saves never interleave.
    std::optional<HeldMutex> held;
    if (forWriting) {
        try {
            held = TakeSaveMutex(static_cast<DWORD>(options.wait.count()));
        } catch (const Error& error) {
            throw CliError(kExitRegistry, error.what());
        }
        if (!held) {
            throw CliError(kExitRegistry, "another program is saving custom resolutions (the Quorvane window or "
                                          "another quorvane-cli run holds the save lock); gave up after " +
                                              WaitText(options.wait) + ". Try again, or wait longer with --wait SECONDS");
        }
    }
    std::unique_ptr<RegistrySource> source;
    if (options.registryFile) {
        source = std::make_unique<RegFileSource>(*options.registryFile, forWriting, options.wait);
    } else {
        source = std::make_unique<LiveSource>();
    }
    source->saveMutex = std::move(held);
    return source;
#else
    if (options.registryFile) return std::make_unique<RegFileSource>(*options.registryFile, forWriting, options.wait);
    if (options.hiveFile) return std::make_unique<HiveSource>(*options.hiveFile, forWriting, options);
    throw CliError(kExitUsage,
                   "there is no live Windows registry here: name one with --registry FILE.reg or --hive PATH/TO/SYSTEM");
#endif
}

}  // namespace quorvane::cli
