// A registry file or hive that a program which does not take the lock writes
// or replaces during a run: the run writes nothing over it, on Linux and on
// Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/backends/RegistrySource.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

using FileReplaced = CliFixture;

std::unique_ptr<RegistrySource> OpenForWriting(const FileReplaced& fixture) {
    const SourceAccess access{true, std::chrono::milliseconds(0), {}};
#ifndef _WIN32
    if (fixture.GetParam() == RegistryKind::Hive) {
        return OpenHiveSource(fixture.File(), access, HiveSourceOptions{false, false});
    }
#endif
    return OpenRegFileSource(fixture.File(), access);
}

// Each case stages an edit in an open source, lets the other program act, and only then commits.
// The commit must throw, and the other program's bytes must survive.
TEST_P(FileReplaced, AFileChangedByAnotherProgramDuringTheRunIsNotReplaced) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;  // what the other program does
        const char* said;
    } cases[] = {
        {"puts another file in its place",
         [](const fs::path& file) {
             // The added line break makes the bytes differ from what the run read, and the rename
             // gives the path a different file rather than new content in the old one.
             WriteBytes(file.string() + ".theirs", ReadBytes(file) + "\r\n");
             fs::rename(file.string() + ".theirs", file);
         },
         "was replaced by another file since it was read; nothing was written"},
        {"writes into it", [](const fs::path& file) { WriteBytes(file, ReadBytes(file) + "\r\n"); },
         "was changed by another program since it was read; nothing was written"},
        {"keeps its size but changes its modification time",
         [](const fs::path& file) { fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1000)); },
         "was changed by another program since it was read; nothing was written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh registry, because the one before left its changed file
        // behind.
        WriteRegistry(registry_);
        std::unique_ptr<RegistrySource> source = OpenForWriting(*this);
        AspectLists lists;
        LoadCustomModes(source->Backend(), std::string("0001"), lists);
        // 1920 / 1200 is 1.6, so the mode belongs in the 16:10 list. It has to be a new entry, or
        // there would be no change to save.
        lists.ListOf(AspectClass::Ratio16x10).AddIfAbsent("1920x1200 60Hz");
        // Saved is reported before Commit runs, which leaves the gap in which the file is changed
        // below.
        ASSERT_EQ(SaveCustomModes(source->Backend(), std::string("0001"), lists), SaveOutcome::Saved);
#ifdef _WIN32
        // Windows renames no file over one held open: while the run holds its
        // lock, no other program can put another file in its place.
        if (std::string_view(c.name) == "puts another file in its place") {
            const fs::path other = File().string() + ".theirs";
            WriteBytes(other, ReadBytes(File()) + "\r\n");
            std::error_code refused;
            fs::rename(other, File(), refused);
            EXPECT_TRUE(refused) << "another file was renamed over the locked file";
            fs::remove(other);
            continue;
        }
#endif
        c.change(File());
        // Read after the change, so the comparison at the end is with the other program's version
        // and not with the registry as first written.
        const std::string theirs = ReadBytes(File());
        try {
            source->Commit();
            // This records a failure without throwing, so the checks after the try block still
            // run. An exception other than FileError is not caught here and fails the test.
            ADD_FAILURE() << "the commit went through";
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadBytes(File()), theirs);
        // The lock file stays, but no new file or backup of the abandoned commit may lie beside
        // it.
        EXPECT_EQ(FilesIn(dir_.Path()),
                  (std::vector<std::string>{File().filename().string(), File().filename().string() + ".lock"}));
    }
}

#ifdef _WIN32
// The hive branch of OpenForWriting is compiled out on Windows, so a Hive case would open its file
// as a .reg file there.
INSTANTIATE_TEST_SUITE_P(Registry, FileReplaced, ::testing::Values(RegistryKind::RegFile), KindName);
#else
INSTANTIATE_TEST_SUITE_P(Registry, FileReplaced, ::testing::Values(RegistryKind::RegFile, RegistryKind::Hive),
                         KindName);
#endif

}  // namespace
}  // namespace quorvane::test
