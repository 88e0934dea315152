// A registry file or hive that others protect: a file its owner made
// read-only, and one with an access control list and extended attributes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "store/backends/RegistrySource.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

using FileChanges = CliFixture;

// The tool runs in a forked child because dropping root cannot be undone for the rest of the test
// program. Test failures recorded in the child would be lost, so it only sends its exit code and
// error text through a pipe, and the parent does the checking.
TEST_P(FileChanges, AFileMadeReadOnlyByItsOwnerIsRefusedByName) {
    // The tool runs as the file's owner, an unprivileged user, in a child.
    constexpr uid_t kNobody = 65534;
    // The directory changes owner too, so that the child may create files beside the registry. The
    // refusal then has to come from the file's own mode, not from a directory it cannot write.
    ASSERT_EQ(::chown(dir_.Path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(File().c_str(), kNobody, kNobody), 0);
    fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = ReadBytes(File());
    const std::string expected = (GetParam() == RegistryKind::Hive ? "the hive '" : "'") + File().string() +
                                 "' cannot be written: it is read-only (its mode is 0444); nothing was written";
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        // The group goes first: after setuid the process no longer has the right to change its
        // group. Status 100 tells a failed switch apart from the tool's own result, which travels
        // through the pipe.
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
        const CliRun run = Run({"add", "1920x1200 60Hz", "--adapter", "0001"});
        const std::string said = std::to_string(run.code) + "\n" + run.err;
        (void)!::write(pipe[1], said.data(), said.size());
        // _exit skips destructors and exit handlers, so the child does not tear down the fixture
        // it shares with the parent.
        _exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[512];
    // The loop ends at end of file, which comes only once no process holds the write end, hence
    // the close above. Draining before waitpid also keeps a child with a long message from
    // blocking on a full pipe.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The exit code comes first in the message, so a run that ends with status 1 starts with "1"
    // and a newline.
    EXPECT_EQ(said.substr(0, 2), "1\n") << said;
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    EXPECT_EQ(said.find(".new-"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(File()), before);
    // Not even a lock file, backup or half-written new file may remain after the refusal.
    EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{File().filename().string()});
    // Reading is no writing.
    EXPECT_EQ(Run({"show", "--adapter", "0001"}).code, 0);
}

TEST_P(FileChanges, ReadOnlyByItsModeIsRefusedAlsoForRoot) {
    // The file's mode decides, not what the user running the tool may do:
    // root may write anything, and is refused all the same.
    if (geteuid() != 0) GTEST_SKIP() << "needs root: an ordinary user is refused by the file system too";
    fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteBytes(dir_ / "backup.reg", "an earlier export");
    // This mode differs from the registry's, so the 0400 expected below shows that the message
    // reports the mode of the export's target.
    fs::permissions(dir_ / "backup.reg", fs::perms::owner_read);
    const std::string before = ReadBytes(File());
    const std::string kind = GetParam() == RegistryKind::Hive ? "the hive " : "";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"add", "1920x1200 60Hz", "--adapter", "0001"},
         kind + "'" + File().string() + "' cannot be written: it is read-only (its mode is 0444); nothing was written"},
        {{"clear", "--adapter", "0001"}, "it is read-only (its mode is 0444)"},
        {{"export", (dir_ / "backup.reg").string(), "--adapter", "0001", "--force"},
         "'" + (dir_ / "backup.reg").string() + "' cannot be written: it is read-only (its mode is 0400)"},
    };
    // All cases share the same files, since a refused command must leave them unchanged for the
    // next one.
    for (const auto& c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.code, 1) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadBytes(File()), before);
    EXPECT_EQ(ReadBytes(dir_ / "backup.reg"), "an earlier export");
    std::vector<std::string> files{"backup.reg", File().filename().string()};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FilesIn(dir_.Path()), files);
}

// The output of a command, which must end with status 0.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr) return {};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose gives the shell's wait status, so a missing or failing tool fails the test here
    // instead of passing as empty output.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

TEST_P(FileChanges, AccessControlListAndExtendedAttributesAreKept) {
    const std::string file = "'" + File().string() + "'";
    // A user granted writing by the access control list, and a note of the user's own.
    Output("setfacl -m u:nobody:rw,g:nogroup:r " + file);
    Output("setfattr -n user.origin -v 'exported by hand' " + file);
    // By default getfattr lists only the user namespace; "-m -" includes the others, so the access
    // control list shows up as system.posix_acl_access.
    const std::string attributes = Output("getfattr --absolute-names -d -m - " + file);
    // These checks prove that the setup took effect. Without them, the comparisons after the run
    // would also pass if there had been nothing to keep.
    ASSERT_NE(attributes.find("system.posix_acl_access"), std::string::npos) << attributes;
    ASSERT_NE(attributes.find("user.origin=\"exported by hand\""), std::string::npos) << attributes;
    const std::string acl = Output("getfacl --absolute-names " + file);
    struct stat before {};
    ASSERT_EQ(::stat(File().c_str(), &before), 0);

    const CliRun run = Run({"--no-backup", "add", "1920x1200 60Hz", "--adapter", "0001"});
    ASSERT_EQ(run.code, 0) << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(Output("getfattr --absolute-names -d -m - " + file), attributes);
    EXPECT_EQ(Output("getfacl --absolute-names " + file), acl);
    EXPECT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
}

INSTANTIATE_TEST_SUITE_P(Registry, FileChanges, ::testing::Values(RegistryKind::RegFile, RegistryKind::Hive), KindName);

}  // namespace
}  // namespace quorvane::test
