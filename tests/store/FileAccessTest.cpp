// A file that cannot be read or written is reported with its path and the
// system's code of the call that failed (none when the file is refused for
// what it is), so that a caller can tell one cause from another without
// reading the message.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "store/FileAccess.h"
#include "store/files/SafeReplace.h"
#include "tests/support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr long kNotFound = ERROR_FILE_NOT_FOUND;
constexpr long kNoFolder = ERROR_PATH_NOT_FOUND;
#else
constexpr long kNotFound = ENOENT;
constexpr long kNoFolder = ENOENT;
#endif

TEST(FileAccess_FileError, CarriesThePathAndTheSystemCode) {
    const TempDir dir;
    { std::ofstream(dir / "ten.reg", std::ios::binary) << "0123456789"; }
    fs::create_directory(dir / "folder");
    const auto writeNothing = [](const NewFile&) {};
    const struct {
        const char* what;
        std::function<void()> call;
        fs::path path;
        long code;
        std::string messageStart;
    } cases[] = {
        {"a missing file", [&] { ReadRegularFile(dir / "missing.reg"); }, dir / "missing.reg", kNotFound,
         "cannot open '"},
        {"a directory", [&] { ReadRegularFile(dir / "folder"); }, dir / "folder", 0, "cannot read '"},
        {"a file over the cap", [&] { ReadRegularFile(dir / "ten.reg", 4); }, dir / "ten.reg", 0, "cannot read '"},
        {"a new file in a missing folder", [&] { ReplaceFileSafely(dir / "none" / "new.reg", writeNothing); },
         dir / "none" / "new.reg", kNoFolder, "cannot create a new file beside '"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": nothing raised";
        } catch (const FileError& error) {
            EXPECT_EQ(error.Path(), c.path) << c.what;
            EXPECT_EQ(error.Code(), c.code) << c.what << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(c.messageStart, 0), 0u) << c.what << ": " << error.what();
            EXPECT_EQ(error.Kind(), ErrorKind::System) << c.what;
        }
    }
}

TEST(FileAccess_FileError, AnExistingTargetIsBadInputWithItsPath) {
    const TempDir dir;
    { std::ofstream(dir / "there.reg", std::ios::binary) << "x"; }
    ReplaceOptions options;
    options.mayReplace = false;
    try {
        ReplaceFileSafely(
            dir / "there.reg", [](const NewFile&) {}, options);
        ADD_FAILURE() << "nothing raised";
    } catch (const TargetExistsError& error) {
        EXPECT_EQ(error.Path(), dir / "there.reg");
        EXPECT_EQ(error.Code(), 0);
        EXPECT_EQ(error.Kind(), ErrorKind::BadInput);
    }
}

}  // namespace
}  // namespace quorvane::test
