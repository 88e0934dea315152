// Writing an offline hive: the original stays as it was until the new hive is
// complete, and is kept beside it unless --no-backup.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "store/backends/HiveRegistry.h"
#include "tests/cli/CliFixture.h"
#include "tests/store/backends/HiveBuilder.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

class HiveCommit : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryRegistry registry = SystemRegistry(2);
        WriteHive(registry, file_);
        original_ = ReadBytes(file_);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    CliRun Add(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--hive", file_.string(), "add", "1920x1080 60Hz"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }

    TempDir dir_;
    fs::path file_ = dir_ / "SYSTEM";
    std::string original_;
};

// The output of a command, and whether it ended with status 0.
std::pair<bool, std::string> Capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {false, {}};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    return {pclose(pipe) == 0, output};
}

TEST(HiveCommit_Damaged, AValueWhoseDataCellIsNoCellStopsTheWriteNotTheProcess) {
    // hivex frees a key's old value cells when it replaces its values, and
    // stops the process on a cell that is none: the key must not be written.
    TempDir dir;
    const fs::path file = dir / "SYSTEM";
    MemoryRegistry registry = SystemRegistry(2);
    registry.SetValue(std::string(kClassKey001) + "\\0001", "DALNonStandardModesBCD1", win32::kRegBinary,
                      RecordsOf({"1280x1024 60Hz", "1920x1080 60Hz"}));
    WriteHive(registry, file);
    std::string bytes = ReadBytes(file);
    const std::size_t name = bytes.find("DALNonStandardModesBCD1");
    ASSERT_NE(name, std::string::npos);
    bytes[name - 20 + 11] = 0x40;  // the value record's data offset (bytes 8 to 11) now points past the hive
    WriteBytes(file, bytes);
    for (const char* force : {"--no-backup", "--force"}) {
        const CliRun run =
            RunTool({"--hive", file.string(), "--no-backup", "add", "1920x1200 60Hz", "--adapter", "0001", force});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

TEST(HiveCommit_Damaged, AValueListedTwiceStopsTheWriteWithTheKeyAndItsFault) {
    // hivex would free the one value record twice and abort the process.
    TempDir dir;
    const fs::path file = dir / "SYSTEM";
    MemoryRegistry registry = SystemRegistry(2);
    registry.SetValue(std::string(kClassKey001) + "\\0001", "DALNonStandardModesBCD1", win32::kRegBinary,
                      RecordsOf({"1280x1024 60Hz"}));
    WriteHive(registry, file);
    std::string bytes = ReadBytes(file);
    const std::size_t list = Read32(bytes, KeyCell(bytes, "0001") + 0x2C) + 0x1000;
    Write32(bytes, list + 8, Read32(bytes, list + 4));
    WriteBytes(file, bytes);
    const CliRun run = RunTool({"--hive", file.string(), "add", "1920x1200 60Hz", "--adapter", "0001", "--force"});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("\\0001 of the hive '" + file.string() +
                           "' cannot be changed: it is damaged (value 2 of 2 "
                           "is listed twice or shares its record); the hive is left as it was"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{file.filename().string(), file.filename().string() + ".lock"}));
}

// How a value's data is stored in a hive file: in one cell, or as big-data
// segments (their sizes); and whether the base block's checksum holds.
struct StoredForm {
    bool bigData = false;
    std::vector<std::size_t> segments;
};
StoredForm FormOf(const std::string& hive, std::string_view value) {
    StoredForm form;
    const std::size_t data = Read32(hive, ValueCell(hive, value) + 0x0C) + 0x1000;
    form.bigData = hive.compare(data + 4, 2, "db") == 0;
    if (!form.bigData) return form;
    const std::size_t count = static_cast<std::uint8_t>(hive[data + 6]) | static_cast<std::uint8_t>(hive[data + 7])
                                                                              << 8;
    const std::size_t list = Read32(hive, data + 8) + 0x1000;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t segment = Read32(hive, list + 4 + 4 * i) + 0x1000;
        form.segments.push_back(0x100000000 - Read32(hive, segment));  // a used cell's size is negative
    }
    return form;
}
bool ChecksumHolds(const std::string& hive) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < 0x1FC; at += 4) sum ^= Read32(hive, at);
    return sum == Read32(hive, 0x1FC);
}

TEST(HiveCommit_BigData, LargeValuesKeepTheFormOfTheirHiveFormat) {
    // A key's values are all written anew when one changes: an untouched
    // 40,192-byte value keeps the big-data form hives of format 1.4 and later
    // require, and stays a single cell in a hive of format 1.3.
    std::vector<std::uint8_t> blob(40192);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 13 + 1);
    const struct {
        int minorVersion;
        bool bigData;
        std::vector<std::size_t> segments;  // cell sizes: 16,344 bytes of data each, the last one the rest
    } cases[] = {
        {5, true, {16352, 16352, 7512}},
        {3, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minorVersion);
        TempDir dir;
        const fs::path file = dir / "SYSTEM";
        MemoryRegistry registry = SystemRegistry(2);
        const std::string key = std::string(kClassKey001) + "\\0001";
        registry.SetValue(key, "DALNonStandardModesBCD1", win32::kRegBinary, RecordsOf({"1280x1024 60Hz"}));
        registry.SetValue(key, "EdidOverride", win32::kRegBinary, blob);
        WriteHive(registry, file, c.minorVersion);
        ASSERT_EQ(FormOf(ReadBytes(file), "EdidOverride").bigData, c.bigData);

        const CliRun run =
            RunTool({"--hive", file.string(), "--no-backup", "add", "1920x1200 60Hz", "--adapter", "0001"});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string written = ReadBytes(file);
        const StoredForm form = FormOf(written, "EdidOverride");
        EXPECT_EQ(form.bigData, c.bigData);
        EXPECT_EQ(form.segments, c.segments);
        EXPECT_TRUE(ChecksumHolds(written));
        const MemoryRegistry back = ReadHive(file);
        EXPECT_EQ(back.GetValue(key, "EdidOverride").value().bytes, blob);
        EXPECT_EQ(back.GetValue(key, "DALNonStandardModesBCD1").value().bytes.size(), 64u);
        // hivex's own tool reads the value whole.
        const auto [ok, listing] = Capture("hivexget '" + file.string() +
                                           "' '\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}"
                                           "\\0001' EdidOverride | wc -c");
        EXPECT_TRUE(ok);
        EXPECT_EQ(listing, std::to_string(blob.size()) + "\n");
        // Written again, the form holds.
        ASSERT_EQ(RunTool({"--hive", file.string(), "--no-backup", "clear", "--adapter", "0001"}).code, 0);
        EXPECT_EQ(FormOf(ReadBytes(file), "EdidOverride").segments, c.segments);
        EXPECT_EQ(ReadHive(file).GetValue(key, "EdidOverride").value().bytes, blob);
    }
}

TEST(HiveCommit_BigData, AValueTooLargeForHivexIsNamedAndTheHiveLeftAlone) {
    TempDir dir;
    const fs::path file = dir / "SYSTEM";
    MemoryRegistry registry = SystemRegistry(2);
    registry.SetValue(std::string(kClassKey001) + "\\0001", "FirmwareImage", win32::kRegBinary,
                      std::vector<std::uint8_t>(20000, 0x5A));
    WriteHive(registry, file, 5);
    std::string bytes = ReadBytes(file);
    Write32(bytes, ValueCell(bytes, "FirmwareImage") + 0x08, 1500000);  // its length as stored
    WriteBytes(file, bytes);
    const CliRun run = RunTool({"--hive", file.string(), "add", "1920x1200 60Hz", "--adapter", "0001"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("its value 'FirmwareImage' holds 1500000 bytes, and hivex, through which this tool writes "
                           "hives, writes values of at most 999996 bytes"),
              std::string::npos)
        << run.err;
    // No Win32 code (ERROR_REGISTRY_CORRUPT) in the message; the file's path
    // is left out, as the digits of the temporary folder's name may hold it.
    std::string said = run.err;
    for (std::size_t at; (at = said.find(file.string())) != std::string::npos;) said.erase(at, file.string().size());
    EXPECT_EQ(said.find("1015"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(file), bytes);
}

TEST_F(HiveCommit, KeepsTheOriginalBesideTheNewHive) {
    const CliRun run = Add();
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], "SYSTEM");
    EXPECT_EQ(files[1].rfind("SYSTEM.bak-", 0), 0u) << files[1];
    EXPECT_EQ(files[2], "SYSTEM.lock");
    EXPECT_EQ(ReadBytes(dir_ / files[1]), original_);
    EXPECT_NE(run.out.find(files[1]), std::string::npos) << run.out;

    // The new hive opens with hivex's own tools and with our reader.
    const auto [ok, value] = Capture("hivexget '" + file_.string() +
                                     "' '\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0001'"
                                     " 2>&1");
    EXPECT_TRUE(ok) << value;
    EXPECT_NE(value.find("\"DALNonStandardModesBCD1\"=hex(3):19,20,10,80,00,00,00,60,00"), std::string::npos) << value;
    const HiveRegistry hive = HiveRegistry::Open(file_, false);
    EXPECT_EQ(hive.CurrentControlSet(), "ControlSet001");
}

TEST_F(HiveCommit, NoBackupKeepsNothingElse) {
    ASSERT_EQ(Add({"--no-backup"}).code, 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"SYSTEM", "SYSTEM.lock"}));
    EXPECT_NE(ReadBytes(file_), original_);
}

TEST_F(HiveCommit, ReadingAndDryRunsLeaveTheFileAlone) {
    ASSERT_EQ(RunTool({"--hive", file_.string(), "show"}).code, 0);
    ASSERT_EQ(Add({"--dry-run"}).code, 0);
    EXPECT_EQ(Files(), std::vector<std::string>{"SYSTEM"});
    EXPECT_EQ(ReadBytes(file_), original_);
}

TEST_F(HiveCommit, AWriteThatFailsPartWayLeavesTheOriginal) {
    // A disk that fills up: the new hive needs more than 8 KiB.
    const CliRun run = [&] {
        const FileSizeLimit full(8192);
        return Add();
    }();
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("cannot write the hive"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ReadBytes(file_), original_);
    EXPECT_EQ(Files(), (std::vector<std::string>{"SYSTEM", "SYSTEM.lock"}));
}

TEST_F(HiveCommit, AReadOnlyDirectoryLeavesTheOriginal) {
    fs::permissions(dir_.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere: the tool runs as an unprivileged user, in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        const CliRun run = Add();
        _exit(run.code == 1 && run.err.find("Permission denied") != std::string::npos ? 0 : 10 + run.code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::permissions(dir_.Path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(file_), original_);
    EXPECT_EQ(Files(), std::vector<std::string>{"SYSTEM"});
}

TEST_F(HiveCommit, FilesThatAreNoSystemHiveAreRefused) {
    WriteBytes(dir_ / "text", std::string(9000, 'x'));
    WriteEmptyHive(dir_ / "empty");
    const struct {
        fs::path file;
        std::string error;
    } cases[] = {
        {dir_ / "missing", "missing': No such file or directory"},
        {dir_ / "text", "is not a Windows registry hive file"},
        {dir_ / "empty", "is not a SYSTEM hive: it has no key \\Select"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTool({"--hive", c.file.string(), "adapters"});
        EXPECT_EQ(run.code, 1) << c.file;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

TEST_F(HiveCommit, CurrentControlSetFollowsSelect) {
    MemoryRegistry registry = SystemRegistry(0);
    registry.SetDword("SYSTEM\\Select", "Current", 2);
    registry.SetString("SYSTEM\\ControlSet002\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000",
                       "DriverDesc", "In the second set");
    WriteHive(registry, file_);
    const CliRun run = RunTool({"--hive", file_.string(), "adapters"});
    EXPECT_EQ(run.out, "0000  In the second set  (default)\n");
    registry.SetDword("SYSTEM\\Select", "Current", 3);
    WriteHive(registry, file_);
    EXPECT_NE(
        RunTool({"--hive", file_.string(), "adapters"}).err.find("names ControlSet003, which the hive does not hold"),
        std::string::npos);
}

}  // namespace
}  // namespace quorvane::test
