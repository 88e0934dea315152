// Replacing a file as the tool does on each system: through links to the
// real file, never over a file with other names or one that another program
// changed since it was read, and never removing a new file that another run,
// of this build or of the other, is writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "store/files/FileIdentity.h"
#include "store/files/FileLock.h"
#include "store/files/SafeReplace.h"
#include "store/SystemHandles.h"
#include "tests/support/SymbolicLink.h"
#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.flush()) << file;
}

std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `names` with the lock file the test's Replace leaves beside data.reg: on
// Linux it locks as the commands do, and the lock file stays; on Windows the
// replacement alone makes none.
std::vector<std::string> WithLockFile(std::vector<std::string> names) {
#ifndef _WIN32
    names.push_back("data.reg.lock");
    std::sort(names.begin(), names.end());
#endif
    return names;
}

// Writes `bytes` over `file` as the tool's commands do on this system: on
// Linux the real file is found and locked first, on Windows the replacement
// itself finds it.
void Replace(const fs::path& file, const std::string& bytes, const ReplaceOptions& options = {}) {
#ifdef _WIN32
    const fs::path& real = file;
#else
    const LockedFile locked = LockForUpdate(file, std::chrono::milliseconds(0));
    const fs::path& real = locked.realPath;
#endif
    ReplaceFileSafely(
        real, [&](const NewFile& newFile) { WriteNewFile(newFile, bytes); }, options);
}

// What Replace raised, or "" when it went through.
std::string ReplaceError(const fs::path& file, const std::string& bytes, const ReplaceOptions& options = {}) {
    try {
        Replace(file, bytes, options);
    } catch (const FileError& error) {
        return error.what();
    }
    return {};
}

// Sets the time of the file's last change, keeping its content.
void SetModified(const fs::path& file, std::int64_t seconds) {
#ifdef _WIN32
    const UniqueFileHandle handle(
        CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(handle);
    // 100-nanosecond ticks from 1601, for seconds from 1970.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(seconds) + 11644473600ULL) * 10000000ULL + 5;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(handle.Get(), nullptr, nullptr, &time));
#else
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
#endif
}

TEST(SafeReplace_Links, ALinkIsWrittenThroughToTheRealFile) {
    TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "data.reg";
    const fs::path link = dir / "link.reg";
    WriteAll(real, "old");
    const SymbolicLink made(real, link);
    ASSERT_TRUE(made.Made());

    Replace(link, "new");

    EXPECT_EQ(ReadAll(real), "new");
    // The name still leads to the real file: it was not replaced by a copy.
    EXPECT_TRUE(IdentityOfFile(link).SameFile(IdentityOfFile(real)));
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"link.reg", "real"}));
    EXPECT_EQ(NamesIn(dir / "real"), WithLockFile({"data.reg"}));
}

TEST(SafeReplace_Links, AFileWithOtherNamesIsRefusedAndLeftAsItWas) {
    const struct {
        const char* otherName;  // a second name of the file
        bool refused;
    } cases[] = {
        {"other-name.reg", true},
        // A backup that a replacement cut short left as a second name.
        {"data.reg.bak-20261215-031500", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.otherName);
        TempDir dir;
        const fs::path file = dir / "data.reg";
        WriteAll(file, "old");
        fs::create_hard_link(file, dir / c.otherName);
        ASSERT_EQ(IdentityOfFile(file).links, 2u);

        const std::string error = ReplaceError(file, "new");

        if (c.refused) {
            EXPECT_NE(error.find("'" + file.string() +
                                 "' has 1 other name(s) (hard links); a change is written as a "
                                 "new file, which would leave those names with the old content"),
                      std::string::npos)
                << error;
            EXPECT_EQ(ReadAll(file), "old");
            EXPECT_TRUE(IdentityOfFile(file).SameFile(IdentityOfFile(dir / c.otherName)));
            EXPECT_EQ(NamesIn(dir.Path()), WithLockFile({"data.reg", c.otherName}));
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(ReadAll(file), "new");
            EXPECT_EQ(ReadAll(dir / c.otherName), "old");
        }
    }
}

TEST(SafeReplace_Changes, AFileChangedByAnotherProgramSinceItWasReadIsNotReplaced) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;  // what the other program does
        const char* said;                             // nullptr: replaced
    } cases[] = {
        {"leaves it alone", [](const fs::path&) {}, nullptr},
        {"puts another file in its place",
         [](const fs::path& file) {
             WriteAll(file.string() + ".theirs", "theirs");
             fs::rename(file.string() + ".theirs", file);
         },
         "was replaced by another file since it was read; nothing was written"},
        {"writes into it", [](const fs::path& file) { WriteAll(file, "theirs, longer"); },
         "was changed by another program since it was read; nothing was written"},
        {"keeps its size but changes its modification time",
         [](const fs::path& file) { SetModified(file, 1000000000); },
         "was changed by another program since it was read; nothing was written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "data.reg";
        WriteAll(file, "ours");
        ReplaceOptions options;
        options.readAs = IdentityOfFile(file);
        c.change(file);
        const std::string theirs = ReadAll(file);

        const std::string error = ReplaceError(file, "new", options);

        if (c.said == nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(ReadAll(file), "new");
        } else {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            EXPECT_EQ(ReadAll(file), theirs);
        }
        EXPECT_EQ(NamesIn(dir.Path()), WithLockFile({"data.reg"}));
    }
}

// The new files of this build, and those of the other build (the Windows one
// runs under Wine on the same files).
#ifdef _WIN32
constexpr const char* kOwnKind = ".new-w-";
constexpr const char* kOtherKind = ".new-";
#else
constexpr const char* kOwnKind = ".new-";
constexpr const char* kOtherKind = ".new-w-";
#endif

// Holds a new file as a live run of this build does.
struct HeldNewFile {
    explicit HeldNewFile(const fs::path& file) {
#ifdef _WIN32
        handle.Reset(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(handle) << file;
#else
        fd.Reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(::flock(fd.Get(), LOCK_EX), 0) << file;
#endif
    }
#ifdef _WIN32
    UniqueFileHandle handle;
#else
    UniqueFd fd;
#endif
};

TEST(SafeReplace_NewFiles, OnlyStaleNewFilesOfThisBuildAreRemoved) {
    TempDir dir;
    const fs::path file = dir / "data.reg";
    WriteAll(file, "old");
    const struct {
        std::string name;
        bool held;
        bool removed;
    } cases[] = {
        {std::string("data.reg") + kOwnKind + "0badf00d", false, true},  // left by a killed run
        {std::string("data.reg") + kOwnKind + "12345678", true, false},  // being written
        {std::string("data.reg") + kOtherKind + "0badf00d", false, false},
        {std::string("data.reg") + kOwnKind + "notours", false, false},
        {std::string("other.reg") + kOwnKind + "0badf00d", false, false},
    };
    std::vector<HeldNewFile> held;
    held.reserve(std::size(cases));
    for (const auto& c : cases) {
        WriteAll(dir / c.name, "left beside it");
        if (c.held) held.emplace_back(dir / c.name);
    }

    Replace(file, "new");

    EXPECT_EQ(ReadAll(file), "new");
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
}

TEST(SafeReplace_NewFiles, ARunNeverRemovesTheNewFileAnotherRunIsWriting) {
    TempDir dir;
    const fs::path file = dir / "data.reg";
    WriteAll(file, "old");
    fs::path seen;
    ReplaceFileSafely(file, [&](const NewFile& newFile) {
        seen = newFile.path;
        EXPECT_NE(newFile.path.filename().string().find(kOwnKind), std::string::npos) << newFile.path;
        // Another run of this build starts on the same file meanwhile.
        RemoveStaleNewFiles(file);
        EXPECT_TRUE(fs::exists(newFile.path));
        WriteNewFile(newFile, "new");
    });
    EXPECT_EQ(ReadAll(file), "new");
    EXPECT_FALSE(fs::exists(seen));
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"data.reg"});
}

#ifndef _WIN32
// The spans of a rewrite that lie within the bytes read are copied from the
// file read; the rest is written from memory. The new file holds the pieces
// in order whichever way each came, also when the file read holds less than
// the bytes claim (it was cut short meanwhile): what it lacks comes from
// memory.
TEST(SafeReplace_WriteNewFile, PiecesReadFromTheFileAreCopiedFromIt) {
    const TempDir dir;
    const std::string read = "[HKEY_LOCAL_MACHINE\\A]\r\n\"V\"=dword:00000001\r\n[HKEY_LOCAL_MACHINE\\B]\r\n";
    const std::string_view whole = read;
    const std::string added = "\"W\"=dword:00000002\r\n";
    const std::vector<std::string_view> pieces = {whole.substr(0, 24), added, whole.substr(24), ""};
    const std::string expected = read.substr(0, 24) + added + read.substr(24);
    const struct {
        const char* what;
        std::string fileHolds;
    } cases[] = {
        {"the file as read", read},
        {"the file cut short after it was read", read.substr(0, 30)},
        {"the file emptied after it was read", ""},
    };
    for (const auto& c : cases) {
        WriteAll(dir / "read.reg", c.fileHolds);
        const UniqueFd source(::open((dir / "read.reg").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(source) << c.what;
        ReplaceFileSafely(dir / "new.reg", [&](const NewFile& newFile) {
            WriteNewFile(newFile, pieces, ReadFrom{source.Get(), whole});
        });
        EXPECT_EQ(ReadAll(dir / "new.reg"), expected) << c.what;
    }
}
#endif

}  // namespace
}  // namespace quorvane::test
