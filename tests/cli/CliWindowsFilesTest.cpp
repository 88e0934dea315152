// quorvane-cli on Windows writing a .reg file that has links or other names,
// as Linux does: a change is written through a link into the real file, and
// a file with other names (hard links) is refused and left as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include "store/files/FileIdentity.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/SymbolicLink.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

using CliWindowsFiles = CliFixture;

// The real file moves into a subfolder and a link takes its old path, so File() now names the
// link. The run is then read by both paths and compared with the run from before the move.
TEST_P(CliWindowsFiles, ALinkIsWrittenThroughToTheRealFile) {
    const std::vector<NamedValue> before = RunOf("0002");
    fs::create_directory(dir_ / "real");
    const fs::path real = dir_ / "real" / File().filename();
    fs::rename(File(), real);
    const SymbolicLink made(real, File());
    ASSERT_TRUE(made.Made());

    const CliRun run = Run({"add", "1920x1080 60Hz", "--adapter", "0002"});

    ASSERT_EQ(run.code, 0) << run.err;
    // Had the save put a new file in the link's place, the two paths would lead to different files
    // here.
    EXPECT_TRUE(IdentityOfFile(File()).SameFile(IdentityOfFile(real)));
    const std::vector<NamedValue> through = RunOf("0002");
    // Pointing the fixture at the real file makes the next RunOf read it without the link.
    file_ = real;
    EXPECT_EQ(RunOf("0002"), through);
    EXPECT_NE(through, before);
    // Directory order is unspecified, hence the sort. The exact list shows that no temporary file
    // stays behind and that the lock file lies beside the real file.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir_ / "real")) beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{real.filename().string(), real.filename().string() + ".lock"}));
}

TEST_P(CliWindowsFiles, HardLinksAreRefusedAndLeftAsTheyWere) {
    const std::string original = ReadBytes(File());
    fs::create_hard_link(File(), dir_ / "other-name.reg");

    const CliRun run = Run({"add", "1920x1080 60Hz", "--adapter", "0002"});

    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("has 1 other name(s) (hard links)"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(File()), original);
    // Equal bytes alone would not reveal a replaced file: both names must still lead to one file,
    // which a rename over File() would have ended.
    EXPECT_TRUE(IdentityOfFile(File()).SameFile(IdentityOfFile(dir_ / "other-name.reg")));
}

TEST_P(CliWindowsFiles, AFileWithTheReadOnlyAttributeIsNeverWritten) {
    WriteBytes(dir_ / "backup.reg", "an earlier export");
    for (const fs::path& file : {File(), dir_ / "backup.reg"}) {
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY)) << file;
    }
    const std::string original = ReadBytes(File());
    // One case edits the .reg file, the other exports over an existing file, where --force must
    // not override the attribute.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"add", "1920x1080 60Hz", "--adapter", "0002"},
         "'" + File().string() +
             "' cannot be written: it is read-only (its read-only attribute is set); nothing was written"},
        {{"export", (dir_ / "backup.reg").string(), "--adapter", "0002", "--force"},
         "'" + (dir_ / "backup.reg").string() + "' cannot be written: it is read-only"},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.code, 1) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadBytes(File()), original);
    EXPECT_EQ(ReadBytes(dir_ / "backup.reg"), "an earlier export");
    // Windows refuses to delete a read-only file, so both get ordinary attributes again before the
    // test ends.
    for (const fs::path& file : {File(), dir_ / "backup.reg"}) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Registry, CliWindowsFiles, ::testing::Values(RegistryKind::RegFile), KindName);

}  // namespace
}  // namespace quorvane::test
