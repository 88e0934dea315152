// Hives that are odd or damaged: every value that can be read is read, the
// odd one is named, and nothing is written where the result would not be a
// sound hive.
#include <gtest/gtest.h>

#include "store/ModeRun.h"
#include "store/RunExport.h"
#include "tests/cli/CliFixture.h"
#include "tests/store/backends/HiveBuilder.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// ASCII text as a .reg file of version 5 holds it (UTF-16LE).
std::string Utf16(std::string_view ascii) {
    std::string wide;
    for (char c : ascii) wide += {c, '\0'};
    return wide;
}

// A hive whose adapter 0001 holds, before its run, a value whose name is not
// valid UTF-16: "A" and a lone high surrogate (U+D800).
class HiveOddName : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryRegistry registry = SystemRegistry(2);
        const std::string key = std::string(kClassKey001) + "\\0001";
        // "A\u20AC" (the registry holds ANSI: 0x80 is the euro sign), stored in
        // UTF-16 as it has no one-byte form, then given the lone surrogate.
        registry.SetValue(key, "A\x80", win32::kRegBinary, std::vector<std::uint8_t>{1, 2, 3});
        registry.SetValue(key, "DALNonStandardModesBCD1", win32::kRegBinary, RecordsOf({"1920x1080 60Hz"}));
        WriteHive(registry, file_);
        std::string bytes = ReadBytes(file_);
        const std::string utf16Name("A\0\xAC\x20", 4);
        const std::size_t name = bytes.find(utf16Name);
        ASSERT_NE(name, std::string::npos);
        bytes[name + 2] = '\0';
        bytes[name + 3] = '\xD8';
        WriteBytes(file_, bytes);
        original_ = bytes;
    }
    CliRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--hive", file_.string()});
        args.insert(args.end(), {"--adapter", "0001"});
        return RunTool(args);
    }

    TempDir dir_;
    fs::path file_ = dir_ / "SYSTEM";
    std::string original_;
};

TEST_F(HiveOddName, TheOtherValuesAreReadAndTheOddOneIsNamed) {
    const std::string named = "the value 'A\\uD800' of the key ";
    const CliRun show = Run({"show"});
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("1920x1080 60Hz"), std::string::npos) << show.out;
    EXPECT_NE(show.err.find("warning: " + named), std::string::npos) << show.err;
    EXPECT_NE(show.err.find("has a name that is not valid UTF-16; it is passed over"), std::string::npos) << show.err;

    // The backup keeps the value, and deletes none that is there.
    const CliRun exported = Run({"export", "-"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(exported.out.find(Utf16("\"DALNonStandardModesBCD1\"=-")), std::string::npos);
    EXPECT_NE(exported.out.find(Utf16("\"DALNonStandardModesBCD1\"=hex:19,20,10,80")), std::string::npos);

    // The key cannot be written back through hivex: refused by name, nothing written.
    const CliRun add = Run({"add", "1280x1024 60Hz"});
    EXPECT_EQ(add.code, 1) << add.err;
    EXPECT_NE(add.err.find(named), std::string::npos) << add.err;
    EXPECT_NE(add.err.find("cannot write back"), std::string::npos) << add.err;
    EXPECT_EQ(ReadBytes(file_), original_);
    EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"SYSTEM", "SYSTEM.lock"}));
}

TEST(HiveFaults_CutShort, AHiveCutShortIsReadWithAWarningAndNotWritten) {
    TempDir dir;
    const fs::path file = dir / "SYSTEM";
    MemoryRegistry registry = SystemRegistry(2);
    registry.SetValue(std::string(kClassKey001) + "\\0001", "DALNonStandardModesBCD1", win32::kRegBinary,
                      RecordsOf({"1920x1080 60Hz"}));
    WriteHive(registry, file);
    std::string bytes = ReadBytes(file);
    // The base block gives one more bin than the file holds (its checksum made to fit).
    Write32(bytes, 0x28, Read32(bytes, 0x28) + 0x1000);
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < 0x1FC; at += 4) sum ^= Read32(bytes, at);
    Write32(bytes, 0x1FC, sum);
    WriteBytes(file, bytes);
    const std::string cutShort = "the hive '" + file.string() + "' is cut short: its header gives ";

    const CliRun show = RunTool({"--hive", file.string(), "show", "--adapter", "0001"});
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("1920x1080 60Hz"), std::string::npos) << show.out;
    EXPECT_NE(show.err.find("warning: " + cutShort), std::string::npos) << show.err;

    const CliRun add = RunTool({"--hive", file.string(), "add", "1280x1024 60Hz", "--adapter", "0001"});
    EXPECT_EQ(add.code, 1) << add.err;
    EXPECT_NE(add.err.find(cutShort), std::string::npos) << add.err;
    EXPECT_NE(add.err.find("nothing was written"), std::string::npos) << add.err;
    EXPECT_EQ(add.err.find("does not open again:"), std::string::npos) << add.err;
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"SYSTEM", "SYSTEM.lock"}));
}

TEST(HiveFaults_DamagedKey, AnAdapterKeyThatCannotBeReadIsNamedWithItsFault) {
    TempDir dir;
    const fs::path file = dir / "SYSTEM";
    WriteHive(SystemRegistry(3), file);
    std::string bytes = ReadBytes(file);
    // Adapter 0001's key claims 200 values: its list runs past its cell.
    Write32(bytes, KeyCell(bytes, "0001") + 0x28, 200);
    WriteBytes(file, bytes);
    const std::string named =
        "warning: the key SYSTEM\\CurrentControlSet\\Control\\Class\\"
        "{4D36E968-E325-11CE-BFC1-08002BE10318}\\0001 of the hive '" +
        file.string() + "' is damaged (its list of 200 values is not a cell of the hive that holds them)";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"adapters"}, std::vector<std::string>{"show", "--adapter", "0001"}}) {
        std::vector<std::string> all{"--hive", file.string()};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = RunTool(all);
        EXPECT_NE(run.err.find(named), std::string::npos) << args[0] << ": " << run.err;
    }
}

// A backup holding a value larger than hivex writes: once hivex fails a
// change, its handle is in no known state, and the restore that followed
// called it again (the library stopped the process). The value is refused
// before hivex is asked, and the hive stays as it was.
TEST(HiveFaults_LargeValue, ImportOfAValueHivexCannotWriteIsRefusedAndTheHiveLeftAsItWas) {
    const struct {
        std::size_t bytes;
        bool written;
    } cases[] = {{999996, true}, {999997, false}, {1000000, false}, {1000001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        TempDir dir;
        const fs::path hive = dir / "SYSTEM";
        WriteHive(SystemRegistry(2), hive);
        const std::string original = ReadBytes(hive);
        const NamedValue large{ModeValueName(1), win32::kRegBinary, std::vector<std::uint8_t>(c.bytes, 0x19)};
        const fs::path backup = dir / "large.reg";
        WriteBytes(backup, ExportRun("0001", ExportReplacement({large})));
        const CliRun run =
            RunTool({"--hive", hive.string(), "import", backup.string(), "--adapter", "0001", "--no-backup"});
        if (c.written) {
            ASSERT_EQ(run.code, 0) << run.err;
            const std::optional<NamedValue> stored =
                ReadHive(hive).GetValue(std::string(kClassKey001) + "\\0001", ModeValueName(1));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->bytes, large.bytes);
            continue;
        }
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("cannot be changed: its value 'DALNonStandardModesBCD1' would hold " +
                               std::to_string(c.bytes) +
                               " bytes, and hivex, through which this tool writes hives, writes values of at most "
                               "999996 bytes; the hive is left as it was"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadBytes(hive), original);
    }
}

}  // namespace
}  // namespace quorvane::test
