#include "cli/Backends.h"

#include "cli/CliError.h"
#include "cli/SafeReplace.h"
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

std::string Quoted(const fs::path& file) {
    // Appended piece by piece: "'" + text + "'" sets off a false -Wrestrict in g++ 12 -O2.
    std::string quoted(1, '\'');
    quoted += file.string();
    quoted += '\'';
    return quoted;
}

// A .reg file taken as the whole registry below HKEY_LOCAL_MACHINE.
class RegFileSource : public RegistrySource {
public:
    explicit RegFileSource(fs::path file) : file_(std::move(file)) {
        try {
            registry_ = LoadRegFile(file_);
        } catch (const RegFileError& error) {
            throw CliError(kExitUsage, error.what());
        } catch (const Error& error) {
            throw CliError(kExitRegistry, error.what());
        }
    }
    RegistryBackend& Backend() override { return registry_; }
    void Commit() override {
        std::vector<RegOperation> operations;
        for (const std::string& top : registry_.SubkeysOf("")) {
            std::vector<RegOperation> key = ExportKey(registry_, top);
            operations.insert(operations.end(), key.begin(), key.end());
        }
        const std::string bytes = FormatRegFile(operations);
        ReplaceFileSafely(file_, [&](const fs::path& temp) { WriteFileDurably(temp, bytes); });
    }
    std::string Describe() const override { return Quoted(file_); }

private:
    fs::path file_;
    MemoryRegistry registry_;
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
    HiveSource(fs::path file, bool writable, bool keepBackup)
        : file_(std::move(file)), keepBackup_(keepBackup), hive_(Open(file_, writable)) {}
    RegistryBackend& Backend() override { return hive_; }
    void Commit() override {
        if (!hive_.Changed()) return;
        ReplaceOptions options;
        if (keepBackup_) options.backup = BackupNameFor(file_);
        try {
            ReplaceFileSafely(file_, [&](const fs::path& temp) { hive_.WriteTo(temp); }, options);
        } catch (const HiveError& error) {
            throw CliError(kExitRegistry, error.what());
        }
        if (options.backup) note_ = "the original hive is kept as " + Quoted(*options.backup);
    }
    std::string Describe() const override { return "the hive " + Quoted(file_); }
    std::string CommitNote() const override { return note_; }

private:
    static HiveRegistry Open(const fs::path& file, bool writable) {
        try {
            return HiveRegistry::Open(file, writable);
        } catch (const HiveError& error) {
            throw CliError(kExitRegistry, error.what());
        }
    }
    fs::path file_;
    bool keepBackup_;
    HiveRegistry hive_;
    std::string note_;
};
#endif

}  // namespace

std::unique_ptr<RegistrySource> OpenSource(const SourceOptions& options, bool forWriting) {
    if (options.registryFile && options.hiveFile) {
        throw CliError(kExitUsage, "--registry and --hive name two registries; give one of them");
    }
    if (options.registryFile) return std::make_unique<RegFileSource>(*options.registryFile);
#ifdef _WIN32
    if (options.hiveFile) {
        throw CliError(kExitUsage,
                       "--hive works in the Linux build only; on Windows, load the hive with "
                       "'reg load' and use the live registry, or use --registry FILE.reg");
    }
    (void)forWriting;
    return std::make_unique<LiveSource>();
#else
    if (options.hiveFile) return std::make_unique<HiveSource>(*options.hiveFile, forWriting, !options.noBackup);
    (void)forWriting;
    throw CliError(kExitUsage,
                   "there is no live Windows registry here: name one with --registry FILE.reg or --hive PATH/TO/SYSTEM");
#endif
}

}  // namespace quorvane::cli
