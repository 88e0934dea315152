// What quorvane-cli does with the files it reads and replaces: writers that
// wait for each other, links, owners and modes, exports that never replace
// what they should not, input that cannot hang or exhaust memory, no
// leftovers, and hives that Windows did not close cleanly.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <set>
#include <sstream>

#include "cli/Cli.h"
#include "store/ModeRun.h"
#include "store/files/FileLock.h"
#include "store/files/SafeReplace.h"
#include "store/SystemHandles.h"
#include "tests/cli/CliFixture.h"
#include "tests/store/backends/HiveBuilder.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

class FileSafety : public CliFixture {
protected:
    void ExpectKeptOutByTheWindowsBuildsLockOn(const std::filesystem::path& locked);
};

// Fails the test instead of hanging it when a run blocks (a FIFO opened for reading).
class HangGuard {
public:
    HangGuard() { alarm(60); }
    ~HangGuard() { alarm(0); }
};

struct stat StatOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return status;
}

std::size_t ModeCount(FileSafety& fixture, const std::string& deviceKey) {
    std::size_t count = 0;
    for (const NamedValue& value : fixture.RunOf(deviceKey)) {
        for (std::size_t i = 0; i + 8 <= value.bytes.size(); i += 8) {
            if (std::any_of(value.bytes.begin() + i, value.bytes.begin() + i + 8,
                            [](std::uint8_t b) { return b != 0; })) {
                ++count;
            }
        }
    }
    return count;
}

// Writers running at once: each process adds its own resolutions, one per run.
TEST_P(FileSafety, ConcurrentWritersLoseNoUpdate) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 12;
    for (const bool backups : {false, true}) {
        SetUp();
        const std::size_t before = ModeCount(*this, "0002");
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int failures = 0;
                for (int r = 0; r < kRounds; ++r) {
                    std::vector<std::string> args{"add", std::to_string(1000 + p * 100 + r) + "x700 60Hz", "--adapter",
                                                  "0002"};
                    if (!backups) args.insert(args.begin(), "--no-backup");
                    failures += Run(args).code != 0;
                }
                _exit(failures);
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed, backups " << backups;
        }
        EXPECT_EQ(ModeCount(*this, "0002"), before + kProcesses * kRounds) << "backups " << backups;
        if (GetParam() == RegistryKind::Hive && backups) {
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir_.Path()))
                names.insert(entry.path().filename().string());
            EXPECT_EQ(names.erase(File().filename().string() + ".lock"), 1u) << "the lock file stays";
            EXPECT_EQ(names.size(), 1u + kProcesses * kRounds) << "one backup per write";
        }
        for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove(entry.path());
    }
}

TEST_P(FileSafety, AWriterWaitsForTheLockAndGivesUpWithAClearMessage) {
    const std::string original = ReadBytes(File());
    const UniqueFd holder(::open(File().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);
    const CliRun refused = Run({"--wait", "0.3", "add", "1920x1080 60Hz"});
    EXPECT_EQ(refused.code, 1);
    // The holder is named as the kernel lists it, and no other culprit is guessed.
    EXPECT_NE(refused.err.find("is locked by the program cli_tests (process " + std::to_string(::getpid()) +
                               "), which may be changing it"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("quorvane-cli run"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("gave up after 300 ms"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadBytes(File()), original);
    // Readers and dry runs do not wait.
    EXPECT_EQ(Run({"show"}).code, 0);
    EXPECT_EQ(Run({"--wait", "0", "add", "1920x1080 60Hz", "--dry-run"}).code, 0);
    ::flock(holder.Get(), LOCK_UN);
    EXPECT_EQ(Run({"--wait", "0", "add", "1920x1080 60Hz"}).code, 0);
}

// Holds the lock the Windows build takes on `locked` (the file or the lock
// file beside it), as Wine takes it: a POSIX record lock on one byte at
// 2^62. A run of this build waits for it and gives up, naming this process,
// and leaves the file as it was; once it is let go, the run writes.
void FileSafety::ExpectKeptOutByTheWindowsBuildsLockOn(const fs::path& locked) {
    const std::string original = ReadBytes(File());
    const UniqueFd holder(::open(locked.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(holder) << locked;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(kLockRangeStart);
    range.l_len = 1;
    ASSERT_EQ(::fcntl(holder.Get(), F_SETLK, &range), 0);
    const CliRun refused = Run({"--wait", "0.2", "add", "1920x1080 60Hz"});
    EXPECT_EQ(refused.code, 1) << refused.out;
    EXPECT_NE(refused.err.find("is locked by the program cli_tests (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadBytes(File()), original);
    range.l_type = F_UNLCK;
    ASSERT_EQ(::fcntl(holder.Get(), F_SETLK, &range), 0);
    ASSERT_EQ(Run({"--wait", "0", "add", "1920x1080 60Hz"}).code, 0);
    EXPECT_NE(ReadBytes(File()), original);
}

TEST_P(FileSafety, AWriterHonoursTheRecordLockOfTheWindowsBuild) {
    // The Windows build locks one byte at 2^62 with LockFileEx, which Wine
    // carries out as a POSIX record lock on the Unix file: held here the
    // same way, it keeps this build out as a Windows run would.
    ExpectKeptOutByTheWindowsBuildsLockOn(File());
}

// The Windows build lets go of its lock on the file just before its rename
// (Windows renames over no file held open), but holds the lock file beside
// it until its command ends. A writer of this build that came in that gap
// read the old file and renamed its own over it, and the Windows rename then
// landed on top: the lock file, held here as Wine holds it for the Windows
// build (a POSIX record lock, the file itself free), keeps it out.
TEST_P(FileSafety, AWriterWaitsForTheLockFileHeldAcrossTheWindowsBuildsRename) {
    ExpectKeptOutByTheWindowsBuildsLockOn(fs::path(File().string() + ".lock"));
}

// A run holds the lock file until its rename is done: a second run that
// locks the file in between finds the lock file held.
TEST(FileLock_LockForUpdate, HoldsTheLockFileUntilItIsLetGo) {
    const TempDir dir;
    const fs::path file = dir.Path() / "registry.reg";
    WriteBytes(file, "original");
    std::optional<LockedFile> first = LockForUpdate(file, std::chrono::milliseconds(0));
    first->file.fd.Reset();  // the lock on the file let go, as the Windows build does before its rename
    EXPECT_THROW(LockForUpdate(file, std::chrono::milliseconds(50)), FileError);
    first.reset();
    EXPECT_NO_THROW(LockForUpdate(file, std::chrono::milliseconds(0)));
    EXPECT_TRUE(fs::exists(LockFileOf(fs::canonical(file))));
}

TEST_P(FileSafety, ALinkIsWrittenThroughToTheRealFile) {
    const fs::path real = dir_ / "real" / File().filename();
    fs::create_directory(dir_ / "real");
    fs::rename(File(), real);
    fs::create_symlink(real, File());
    const CliRun run = Run({"add", "1920x1080 60Hz"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(fs::read_symlink(File()), real);
    file_ = real;
    EXPECT_EQ(ModeCount(*this, "0002"), 5u);
    // The lock file and the backup of a hive lie beside the real file and
    // are regular files.
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(dir_ / "real")) beside.push_back(entry.path());
    EXPECT_EQ(beside.size(), GetParam() == RegistryKind::Hive ? 3u : 2u);
    EXPECT_TRUE(fs::exists(real.string() + ".lock"));
    for (const fs::path& file : beside) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
}

TEST_P(FileSafety, HardLinksAreRefusedAndLeftAsTheyWere) {
    const std::string original = ReadBytes(File());
    fs::create_hard_link(File(), dir_ / "other-name");
    const CliRun run = Run({"add", "1920x1080 60Hz"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("hard links"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(File()), original);
    EXPECT_EQ(StatOf(File()).st_ino, StatOf(dir_ / "other-name").st_ino);
}

TEST_P(FileSafety, ModeOwnerAndGroupAreKeptWithoutSetIdBits) {
    ASSERT_EQ(::chmod(File().c_str(), 06750), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(File().c_str(), 65534, 65534), 0);
    }
    const CliRun run = Run({"add", "1920x1080 60Hz"});
    ASSERT_EQ(run.code, 0) << run.err;
    const struct stat after = StatOf(File());
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    if (root) {
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
    }
}

TEST(FileSafety_Replace, TheNewFileHasItsFinalModeAndOwnerFromTheStart) {
    TempDir dir;
    const fs::path target = dir / "registry.reg";
    WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const mode_t previous = ::umask(0);
    struct stat seen {};
    const auto backup = ReplaceFileSafely(target, [&](const NewFile& file) {
        ::fstat(file.fd, &seen);
        WriteNewFile(file, "new");
    });
    ::umask(previous);
    EXPECT_FALSE(backup);
    EXPECT_EQ(seen.st_mode & 07777, 0600u) << "mode while being written";
    EXPECT_EQ(seen.st_uid, geteuid());
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
}

TEST(FileSafety_Replace, TerminationSignalsRemoveTheNewFile) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        const fs::path target = dir / "registry.reg";
        WriteBytes(target, "original");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A run stopped while it writes its new file.
            RemoveNewFileOnTermination();
            ReplaceFileSafely(target, [&](const NewFile& file) {
                WriteNewFile(file, "half of the new content");
                (void)!::write(ready[1], "w", 1);
                for (;;) ::pause();
            });
            _exit(0);
        }
        ::close(ready[1]);
        HangGuard guard;
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not start writing";
        ::close(ready[0]);
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << ": status " << status;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"registry.reg"}) << strsignal(signal);
        EXPECT_EQ(ReadBytes(target), "original");
    }
}

TEST_P(FileSafety, ExportNeverReplacesWhatItShouldNot) {
    const fs::path edited = File();
    fs::create_symlink(edited, dir_ / "link-to-registry");
    fs::create_hard_link(edited, dir_ / "second-name");  // refused only when written to
    WriteBytes(dir_ / "existing.reg", "keep me");
    fs::create_directory(dir_ / "directory.reg");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.reg").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir_ / "device-link.reg");
    const struct {
        std::string file;
        std::vector<std::string> extra;
        std::string error;
    } cases[] = {
        {edited.string(), {}, "export writes to another file"},
        {edited.string(), {"--force"}, "export writes to another file"},
        {(dir_ / "link-to-registry").string(), {"--force"}, "export writes to another file"},
        {(dir_ / "second-name").string(), {"--force"}, "export writes to another file"},
        {(dir_ / "existing.reg").string(), {}, "exists; export does not replace it unless --force"},
        {(dir_ / "directory.reg").string(), {"--force"}, "is not a regular file"},
        {(dir_ / "fifo.reg").string(), {"--force"}, "is not a regular file"},
        {(dir_ / "device-link.reg").string(), {"--force"}, "is not a regular file"},
    };
    const std::string original = ReadBytes(edited);
    HangGuard guard;
    for (const auto& c : cases) {
        std::vector<std::string> args{"export", c.file};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliRun run = Run(args);
        EXPECT_EQ(run.code, 2) << c.file;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.file << ": " << run.err;
    }
    EXPECT_EQ(ReadBytes(edited), original);
    EXPECT_EQ(ReadBytes(dir_ / "existing.reg"), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir_ / "device-link.reg"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.reg"));

    // --force replaces a regular file; "-" writes the same bytes to standard output.
    const CliRun forced = Run({"export", (dir_ / "existing.reg").string(), "--force"});
    ASSERT_EQ(forced.code, 0) << forced.err;
    const CliRun toOutput = Run({"export", "-"});
    ASSERT_EQ(toOutput.code, 0) << toOutput.err;
    EXPECT_EQ(toOutput.out, ReadBytes(dir_ / "existing.reg"));
    EXPECT_EQ(toOutput.out.substr(0, 2), "\xFF\xFE");
}

// Runs the tool with standard output appended to `file`, as the shell's
// "quorvane-cli ... >> FILE" does.
CliRun RunWithOutputAppendedTo(const fs::path& file, const std::vector<std::string>& args) {
    const UniqueFd target(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    const UniqueFd saved(::dup(STDOUT_FILENO));
    if (!target || !saved) return {};
    std::cout.flush();
    ::dup2(target.Get(), STDOUT_FILENO);
    std::ostringstream err;
    CliRun run;
    run.code = cli::RunCli(args, std::cout, err);
    std::cout.flush();
    ::dup2(saved.Get(), STDOUT_FILENO);
    run.err = err.str();
    return run;
}

TEST_P(FileSafety, ExportToStandardOutputRefusesTheFileBeingWorkedOn) {
    const std::string original = ReadBytes(File());
    fs::create_symlink(File(), dir_ / "link-to-registry");
    std::vector<std::string> args = SourceArgs();
    args.insert(args.end(), {"export", "-"});
    for (const fs::path& name : {File(), dir_ / "link-to-registry"}) {
        const CliRun run = RunWithOutputAppendedTo(name, args);
        EXPECT_EQ(run.code, 2) << name;
        EXPECT_NE(run.err.find("standard output is the file of"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(File()), original) << name;
    }
    // Another file takes the export.
    WriteBytes(dir_ / "other.reg", "");
    const CliRun other = RunWithOutputAppendedTo(dir_ / "other.reg", args);
    EXPECT_EQ(other.code, 0) << other.err;
    EXPECT_EQ(ReadBytes(dir_ / "other.reg").substr(0, 2), "\xFF\xFE");
}

TEST_P(FileSafety, OnlyBoundedRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "directory");
    // Sparse files (no blocks): a size over the cap is refused before a byte is read.
    for (const auto& [name, size] : {std::pair{"sparse", off_t{3} << 29}, std::pair{"sparse-300m", off_t{300} << 20}}) {
        const UniqueFd sparse(::open((dir_ / name).c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_EQ(::ftruncate(sparse.Get(), size), 0);
    }
    const bool regFile = GetParam() == RegistryKind::RegFile;
    const std::string overRegCap = "more than the 256 MiB this tool reads";
    const struct {
        fs::path file;
        std::string cause;        // as the registry named
        std::string importCause;  // as a file to import (a .reg file)
    } cases[] = {
        {dir_ / "fifo", "it is a named pipe (FIFO); only regular files are read", ""},
        {dir_ / "directory", "it is a directory; only regular files are read", ""},
        {"/dev/zero", "it is a character device; only regular files are read", ""},
        {dir_ / "sparse", "it is 1610612736 bytes, " + (regFile ? overRegCap : "more than the 1 GiB this tool reads"),
         "it is 1610612736 bytes, " + overRegCap},
        {dir_ / "missing", "No such file or directory", ""},
    };
    const std::string flag = regFile ? "--registry" : "--hive";
    HangGuard guard;
    const auto refused = [&](const std::vector<std::string>& args, const std::string& named) {
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.code, 1) << args[1] << " " << args[2];
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    };
    for (const auto& c : cases) {
        const std::string named = "'" + c.file.string() + "': " + c.cause;
        refused({flag, c.file.string(), "show"}, named);
        refused({flag, c.file.string(), "add", "800x600 60Hz"}, named);
        refused({flag, File().string(), "import", c.file.string()},
                "'" + c.file.string() + "': " + (c.importCause.empty() ? c.cause : c.importCause));
    }
    const std::string over = "'" + (dir_ / "sparse-300m").string() + "': it is 314572800 bytes, " + overRegCap;
    if (regFile) refused({flag, (dir_ / "sparse-300m").string(), "add", "800x600 60Hz"}, over);
    refused({flag, File().string(), "import", (dir_ / "sparse-300m").string()}, over);
}

TEST_P(FileSafety, StaleNewFilesThatNoProcessHoldsAreRemoved) {
    const std::string base = File().filename().string();
    WriteBytes(dir_ / (base + ".new-0badf00d"), "left by a killed run");
    WriteBytes(dir_ / (base + ".new-12345678"), "being written");
    WriteBytes(dir_ / (base + ".new-notours"), "not of our naming");
    const UniqueFd held(::open((dir_ / (base + ".new-12345678")).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
    ASSERT_EQ(Run({"--no-backup", "add", "1920x1080 60Hz"}).code, 0);
    EXPECT_FALSE(fs::exists(dir_ / (base + ".new-0badf00d")));
    EXPECT_TRUE(fs::exists(dir_ / (base + ".new-12345678")));
    EXPECT_TRUE(fs::exists(dir_ / (base + ".new-notours")));
}

TEST_P(FileSafety, AFullDiskNeverSaysSaved) {
    const std::string original = ReadBytes(File());
    // A disk that fills up: either file needs more than 1 KiB.
    const CliRun run = [&] {
        const FileSizeLimit full(1024);
        return Run({"add", "1920x1080 60Hz"});
    }();
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out.find("saved"), std::string::npos) << run.out;
    EXPECT_EQ(ReadBytes(File()), original);
}

INSTANTIATE_TEST_SUITE_P(Registry, FileSafety, ::testing::Values(RegistryKind::RegFile, RegistryKind::Hive), KindName);

// Makes the hive's primary sequence number differ from the secondary one, as
// a write that Windows did not finish leaves it, and fixes the checksum.
void MarkUnfinishedWrite(const fs::path& hive) {
    std::string bytes = ReadBytes(hive);
    ASSERT_GE(bytes.size(), 512u);
    bytes[4] = static_cast<char>(bytes[4] + 1);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 508; i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i, 4);
        sum ^= word;
    }
    std::memcpy(bytes.data() + 508, &sum, 4);
    WriteBytes(hive, bytes);
}

TEST(FileSafety_Hive, AHiveWindowsDidNotCloseIsReadButNotWrittenWithoutForce) {
    TempDir dir;
    const fs::path hive = dir / "SYSTEM";
    MemoryRegistry registry = SystemRegistry(1);
    WriteHive(registry, hive);
    MarkUnfinishedWrite(hive);
    const std::string original = ReadBytes(hive);
    EXPECT_EQ(RunTool({"--hive", hive.string(), "show"}).code, 0);
    EXPECT_EQ(RunTool({"--hive", hive.string(), "add", "1920x1080 60Hz", "--dry-run"}).code, 0);
    const CliRun refused = RunTool({"--hive", hive.string(), "add", "1920x1080 60Hz"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("Start that Windows once and shut it down fully"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadBytes(hive), original);
    const CliRun forced = RunTool({"--hive", hive.string(), "--no-backup", "add", "1920x1080 60Hz", "--force"});
    EXPECT_EQ(forced.code, 0) << forced.err;
}

}  // namespace
}  // namespace quorvane::test
