// A file that cannot be read or written is reported with its path and the
// system's code of the call that failed (none when the file is refused for
// what it is), so that a caller can tell one cause from another without
// reading the message.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A file's bytes keep their text through moves, whether held in memory (a
// short text lives inside the string itself) or mapped from the file.
TEST(FileAccess_FileBytes, KeepTheirTextWhenMoved) {
    const TempDir dir;
    const std::string large(100'000, 'x');
    { std::ofstream(dir / "large.reg", std::ios::binary) << large; }
    { std::ofstream(dir / "empty.reg", std::ios::binary); }
    std::vector<std::pair<std::string, std::function<FileBytes()>>> cases = {
        {"short", [] { return FileBytes(std::string("short")); }},
        {large, [&] { return FileBytes(large); }},
    };
    cases.push_back({large, [&] {
                         std::unique_ptr<char[]> buffer(new char[large.size()]);
                         large.copy(buffer.get(), large.size());
                         return FileBytes(std::move(buffer), large.size());
                     }});
    for (const auto& [expected, make] : cases) {
        FileBytes bytes = make();
        EXPECT_EQ(bytes.View(), expected);
        FileBytes moved(std::move(bytes));
        EXPECT_EQ(moved.View(), expected);
        FileBytes assigned(std::string("before"));
        assigned = std::move(moved);
        EXPECT_EQ(assigned.View(), expected);
        EXPECT_TRUE(moved.View().empty());
    }
}

#ifndef _WIN32
// Read in parts or not, the same bytes and the same refusal; a file of 8 MiB
// or more is read in parts.
TEST(FileAccess_ReadOpenFileInParts, ReadsWhatReadOpenFileReads) {
    const TempDir dir;
    std::string large(20 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4099);
    for (const auto& [name, bytes] :
         {std::pair<const char*, std::string>{"empty.reg", ""}, {"ten.reg", "0123456789"}, {"large.reg", large}}) {
        { std::ofstream(dir / name, std::ios::binary) << bytes; }
        const OpenedFile opened = OpenRegularFile(dir / name);
        EXPECT_EQ(ReadOpenFileInParts(opened.fd.Get(), dir / name).View(), bytes) << name;
        if (bytes.empty()) continue;
        try {
            (void)ReadOpenFileInParts(opened.fd.Get(), dir / name, bytes.size() - 1);
            ADD_FAILURE() << name << ": nothing raised";
        } catch (const FileError& error) {
            EXPECT_EQ(error.Path(), dir / name);
            EXPECT_NE(std::string(error.what()).find("more than the"), std::string::npos) << error.what();
        }
    }
}
#endif

}  // namespace
}  // namespace quorvane::test
