#pragma once
// Runs quorvane-cli in the test process against a registry held in a file:
// a .reg file, or (Linux) an offline SYSTEM hive, both made from the same
// adapters.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Backends.h"
#include "store/backends/MemoryRegistry.h"
#include "tests/support/TempDir.h"

namespace quorvane::test {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `args` (no program name).
CliRun RunTool(const std::vector<std::string>& args);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
// The names of the files in `dir`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);

// The adapters of the fixtures, below `classKey`: 0000 "Example Basic
// Display Adapter" without custom resolutions, 0001 "Example Graphics 7800
// Series" and 0002 "Example Graphics 580 Series", each with one stored value.
void AddDemoAdapters(MemoryRegistry& registry, const std::string& classKey);

// The record bytes of a list of resolutions, as one value.
std::vector<std::uint8_t> RecordsOf(const std::vector<std::string>& modes);

// The live registry stood in for by an in-memory one (for the commands
// that behave differently on the live system).
class LiveStandIn : public RegistrySource {
public:
    explicit LiveStandIn(MemoryRegistry& registry) : registry_(registry) {}
    RegistryBackend& Backend() override { return registry_; }
    void Commit() override {}
    std::string Describe() const override { return "the registry"; }
    bool Live() const override { return true; }

private:
    MemoryRegistry& registry_;
};

// Runs a command function; its exit code and error message, or 0 and ""
// when it ran through.
std::pair<int, std::string> CliOutcome(const std::function<void()>& command);
#ifndef _WIN32
// While it lives, files this process writes may not grow past `bytes`, as on
// a disk that fills up (writes beyond fail with EFBIG, SIGXFSZ ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};
#endif

enum class RegistryKind { RegFile, Hive };

class CliFixture : public ::testing::TestWithParam<RegistryKind> {
public:
    void SetUp() override;

    // The fixture's registry plus `extra` values on adapter `deviceKey`
    // (written to the file again).
    void StoreValue(const std::string& deviceKey, const NamedValue& value);

    // The path of an adapter's key inside the file (below HKEY_LOCAL_MACHINE).
    std::string KeyOf(const std::string& deviceKey) const;
    // Writes `registry` to the file in place of the fixture's; and reads the
    // file back as it holds names and strings (TextForm::Unicode).
    void WriteRegistry(const MemoryRegistry& registry);
    MemoryRegistry ReadRegistry() const;

    // Runs the tool on the fixture's registry.
    CliRun Run(std::vector<std::string> args);

    // The run of values of an adapter as the file now holds them.
    std::vector<NamedValue> RunOf(const std::string& deviceKey);
    // Every value of the run, gaps and all, as the file now holds them.
    std::vector<NamedValue> EveryRunValueOf(const std::string& deviceKey);

    // The fixture's file, opened for reading.
    std::unique_ptr<RegistrySource> OpenFile() const;
    std::filesystem::path File() const { return file_; }
    std::vector<std::string> SourceArgs() const;

    TempDir dir_;
    std::filesystem::path file_;
    MemoryRegistry registry_;  // what the file was made from
};

std::string KindName(const ::testing::TestParamInfo<RegistryKind>& info);

}  // namespace quorvane::test
