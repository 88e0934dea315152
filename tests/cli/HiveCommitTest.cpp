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

TEST_F(HiveCommit, KeepsTheOriginalBesideTheNewHive) {
    const CliRun run = Add();
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "SYSTEM");
    EXPECT_EQ(files[1].rfind("SYSTEM.bak-", 0), 0u) << files[1];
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
    EXPECT_EQ(Files(), std::vector<std::string>{"SYSTEM"});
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
    EXPECT_EQ(Files(), std::vector<std::string>{"SYSTEM"});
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
    EXPECT_NE(RunTool({"--hive", file_.string(), "adapters"}).err.find("names ControlSet003, which the hive does not hold"),
              std::string::npos);
}

}  // namespace
}  // namespace quorvane::test
