/*
 * Builds a registry file holding the demo adapters, runs the tool on it inside the test process
 * and reads back what the file then holds. SetUp fills registry_ in memory and StoreValue writes
 * it out, as .reg text or as a hive according to the test's parameter. Run puts the matching
 * source option before the arguments and hands them to RunTool, while ReadRegistry, RunOf and
 * EveryRunValueOf open the file anew and so see the tool's changes. registry_ is not updated from
 * the file: a StoreValue after a command replaces what that command wrote.
 */
#include "tests/cli/CliFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "cli/Backends.h"
#include "cli/Cli.h"
#include "cli/CliError.h"
#include "cli/ExitCodes.h"
#include "store/ModeRun.h"
#include "model/ClassLists.h"
#include "model/ModeRecord.h"
#include "store/DeviceList.h"
#include "store/backends/RegFile.h"
#ifndef _WIN32
#include "tests/store/backends/HiveBuilder.h"
#endif

namespace quorvane::test {

namespace {

// The last character of DisplayClassKey is cut off because the code below joins the device key
// with a backslash of its own.
const std::string kCurrentClassKey = std::string(DisplayClassKey).substr(0, DisplayClassKey.size() - 1);

}  // namespace

CliRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.code = cli::RunCli(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Turns what derives from std::exception into an exit code and message; other exceptions pass
// through to the test.
std::pair<int, std::string> CliOutcome(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        return {cli::ExitCodeOf(error), error.what()};
    }
    return {0, ""};
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Packs kRecordsPerBlock resolutions at a time and joins the blocks in order. An empty list gives
// no bytes.
std::vector<std::uint8_t> RecordsOf(const std::vector<std::string>& modes) {
    SaveList list;
    for (const std::string& mode : modes) list.Append(mode);
    std::vector<std::uint8_t> bytes;
    for (std::size_t offset = 0; offset < modes.size(); offset += kRecordsPerBlock) {
        const ModeBlock block = PackModeBlock(list, offset);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

#ifndef _WIN32
struct FileSizeLimit::Saved {
    struct sigaction signal {};
    rlimit limit{};
};

FileSizeLimit::FileSizeLimit(unsigned long bytes) : saved_(std::make_unique<Saved>()) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ must be ignored before the limit is lowered, since by default it ends the process at
    // a write past the limit. The former handling goes into saved_ for the destructor.
    sigaction(SIGXFSZ, &ignore, &saved_->signal);
    getrlimit(RLIMIT_FSIZE, &saved_->limit);
    rlimit small = saved_->limit;
    // Lowers the soft limit alone. An unprivileged process cannot raise a lowered hard limit
    // again, so the destructor could not put it back.
    small.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
}

FileSizeLimit::~FileSizeLimit() {
    // Undone in reverse order, so that the signal stays ignored for as long as the small limit
    // holds.
    setrlimit(RLIMIT_FSIZE, &saved_->limit);
    sigaction(SIGXFSZ, &saved_->signal, nullptr);
}
#endif

void AddDemoAdapters(MemoryRegistry& registry, const std::string& classKey) {
    registry.SetString(classKey + "\\0000", "DriverDesc", "Example Basic Display Adapter");
    registry.SetString(classKey + "\\0001", "DriverDesc", "Example Graphics 7800 Series");
    registry.SetValue(classKey + "\\0001", "DALNonStandardModesBCD1", win32::kRegBinary,
                      RecordsOf({"1280x1024 60Hz", "1440x900 60Hz", "1920x1080 60Hz", "1920x1080 75Hz"}));
    registry.SetString(classKey + "\\0002", "DriverDesc", "Example Graphics 580 Series");
    registry.SetValue(classKey + "\\0002", "DALNonStandardModesBCD1", win32::kRegBinary,
                      RecordsOf({"1024x768 60Hz", "1680x1050 60Hz", "1366x768 60Hz", "720x480 60Hz"}));
}

void CliFixture::SetUp() {
    if (GetParam() == RegistryKind::RegFile) {
        AddDemoAdapters(registry_, kCurrentClassKey);
        file_ = dir_ / "registry.reg";
    } else {
#ifndef _WIN32
        registry_ = SystemRegistry(0);
        // Must be the root that KeyOf gives for a hive; otherwise StoreValue would write beside
        // these adapters.
        AddDemoAdapters(registry_, std::string(kClassKey001));
        file_ = dir_ / "SYSTEM";
#endif
    }
    // This call also writes the file for the first time, so file_ must be set by now. The four
    // bytes are the DWORD 1, lowest byte first.
    StoreValue("0000", {"Unrelated", win32::kRegDword, {1, 0, 0, 0}});
}

void CliFixture::StoreValue(const std::string& deviceKey, const NamedValue& value) {
    registry_.SetValue(KeyOf(deviceKey), value.name, value.type, value.bytes);
    WriteRegistry(registry_);
}

std::string CliFixture::KeyOf(const std::string& deviceKey) const {
#ifndef _WIN32
    if (GetParam() == RegistryKind::Hive) return std::string(kClassKey001) + "\\" + deviceKey;
#endif
    return kCurrentClassKey + "\\" + deviceKey;
}

void CliFixture::WriteRegistry(const MemoryRegistry& registry) {
    if (GetParam() == RegistryKind::RegFile) {
        WriteBytes(file_, FormatRegFile(ExportKey(registry, "SYSTEM")));
    } else {
#ifndef _WIN32
        WriteHive(registry, file_);
#endif
    }
}

MemoryRegistry CliFixture::ReadRegistry() const {
#ifndef _WIN32
    if (GetParam() == RegistryKind::Hive) return ReadHive(file_);
#endif
    return RegistryFromRegFile(ReadBytes(file_));
}

std::vector<std::string> CliFixture::SourceArgs() const {
    return {GetParam() == RegistryKind::RegFile ? "--registry" : "--hive", file_.string()};
}

CliRun CliFixture::Run(std::vector<std::string> args) {
    const std::vector<std::string> source = SourceArgs();
    // The source option goes in front: {"show"} becomes --registry, the file, show.
    args.insert(args.begin(), source.begin(), source.end());
    return RunTool(args);
}

std::unique_ptr<RegistrySource> CliFixture::OpenFile() const {
    cli::SourceOptions options;
    if (GetParam() == RegistryKind::RegFile) {
        options.registryFile = file_;
    } else {
        options.hiveFile = file_;
    }
    return cli::OpenSource(options, false);
}

std::vector<NamedValue> CliFixture::RunOf(const std::string& deviceKey) {
    // The opened source is a temporary that lives to the end of this expression, long enough for
    // the read.
    return ReadAdapterRun(OpenFile()->Backend(), deviceKey);
}

std::vector<NamedValue> CliFixture::EveryRunValueOf(const std::string& deviceKey) {
    // Declared before the access that works on its backend, and so destroyed after it.
    std::unique_ptr<RegistrySource> source = OpenFile();
    RegistryAccess registry(source->Backend(), ReadAccess);
    OpenAdapterForReading(registry, deviceKey);
    return ReadEveryRunValue(registry);
}

std::string KindName(const ::testing::TestParamInfo<RegistryKind>& info) {
    // The result becomes part of the test's name, where GoogleTest takes letters, digits and
    // underscores.
    return info.param == RegistryKind::RegFile ? "RegFile" : "Hive";
}

}  // namespace quorvane::test
