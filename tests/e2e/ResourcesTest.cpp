// Reads the resources of the built Quorvane.exe the way Windows does (the
// module loaded as a data file, the version API, LoadImage) and checks them:
// version record, manifest, icon group and bitmaps.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvaneVersion.h"
#include "ui/res/resource.h"

namespace quorvane {
namespace {

struct ModuleDeleter {
    // unique_ptr calls this only for a handle that is not null, so a failed load frees nothing.
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

struct GdiDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiDeleter>;

struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// The program under test: QUORVANE_EXE, a Windows path (the test set-up
// gives the build's Quorvane.exe on drive Z:).
std::string ExePath() {
    const char* path = std::getenv("QUORVANE_EXE");
    // A std::string must not be built from a null pointer, so an unset variable becomes an empty
    // path, which Resources_Module reports by name.
    return path != nullptr ? path : "";
}

// The view points into the loaded module and is valid only while that stays loaded. A resource
// that is not found or cannot be loaded gives an empty view, so callers check for emptiness or
// size before they read.
std::string_view ResourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) return {};
    return {static_cast<const char*>(data), SizeofResource(module, found)};
}

class Resources_Module : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ExePath().empty()) << "QUORVANE_EXE is not set";
        // As a data file the program is mapped without running its code or loading the DLLs it
        // imports; only its resources can be used.
        module_.reset(
            LoadLibraryExA(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(module_) << ExePath() << ": error " << GetLastError();
    }
    HMODULE Module() const { return module_.get(); }

private:
    // Loaded anew for each test and freed with the fixture, after the test body has finished with
    // its views.
    ModuleHandle module_;
};

// ---- version record ------------------------------------------------------

class Resources_VersionRecord : public ::testing::Test {
protected:
    // The version API opens the file by its path, so this fixture needs no loaded module.
    void SetUp() override {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(ExePath().c_str(), &ignored);
        ASSERT_GT(size, 0u) << ExePath() << ": error " << GetLastError();
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(ExePath().c_str(), 0, size, data_.data()));
    }
    // Looks `path` up in the version record; false when it is absent.
    bool Query(const char* path, const void** value, UINT* length) {
        // `value` is set to a place inside data_, so it lasts as long as the fixture. `length`
        // counts bytes for the fixed part and the translation, but characters for strings. The
        // cast is there because the API takes a pointer to a non-const pointer.
        return VerQueryValueA(data_.data(), path, const_cast<void**>(value), length) != FALSE;
    }

private:
    std::vector<char> data_;
};

// The version set in the top-level CMakeLists.txt, as the version record's
// fixed part holds it: major and minor in the high word, patch and 0 in the low.
constexpr DWORD kVersionMS = (QUORVANE_VERSION_MAJOR << 16) | QUORVANE_VERSION_MINOR;
// Version 1.2.3 would give 0x00010002 in the high part and 0x00030000 here.
constexpr DWORD kVersionLS = QUORVANE_VERSION_PATCH << 16;

TEST_F(Resources_VersionRecord, FixedPartIsTheProjectVersionOfAWindowsApplication) {
    const void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(Query("\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, kVersionMS);
    EXPECT_EQ(fixed.dwFileVersionLS, kVersionLS);
    EXPECT_EQ(fixed.dwProductVersionMS, kVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, kVersionLS);
    // The mask says which flag bits are valid; with all flags at 0 the file is marked neither as a
    // debug build nor as a prerelease.
    EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.dwFileFlags, 0u);
    EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed.dwFileSubtype, 0u);
    EXPECT_EQ(fixed.dwFileDateMS, 0u);
    EXPECT_EQ(fixed.dwFileDateLS, 0u);
}

TEST_F(Resources_VersionRecord, TranslationIsUsEnglishInCodePage1252) {
    const void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(Query("\\VarFileInfo\\Translation", &value, &length));
    // One language and code page pair is two WORDs, so 4 bytes also means that no second
    // translation is declared.
    ASSERT_EQ(length, 4u);
    const auto* words = static_cast<const WORD*>(value);
    EXPECT_EQ(words[0], 0x0409);
    EXPECT_EQ(words[1], 1252);
}

struct StringCase {
    const char* name;
    const char* expected;
};

const StringCase kStrings[] = {
    {"FileDescription", "Quorvane"},
    {"FileVersion", QUORVANE_VERSION_TEXT4},
    {"ProductName", "Quorvane"},
    {"ProductVersion", QUORVANE_VERSION_TEXT4},
    {"InternalName", ""},
    {"LegalTrademarks", ""},
    {"OriginalFilename", ""},
    {"Comments", ""},
};

TEST_F(Resources_VersionRecord, StringTableHoldsTheNamesAndEmptyEntries) {
    for (const auto& entry : kStrings) {
        // The table's name is the translation in hexadecimal: language 0409, then code page 04E4,
        // which is 1252.
        const std::string path = std::string("\\StringFileInfo\\040904E4\\") + entry.name;
        const void* value = nullptr;
        UINT length = 0;
        // An entry expected to be empty must still be present: a missing one fails here, before
        // its text is compared.
        ASSERT_TRUE(Query(path.c_str(), &value, &length)) << entry.name << " is missing";
        // With length 0 the pointer is not read, and the entry counts as empty text.
        const char* text = length > 0 ? static_cast<const char*>(value) : "";
        EXPECT_STREQ(text, entry.expected) << entry.name;
    }
}

TEST_F(Resources_VersionRecord, HasNoOtherStringTable) {
    const void* value = nullptr;
    UINT length = 0;
    // 04B0 is code page 1200, Unicode: the same language under the other common table name.
    EXPECT_FALSE(Query("\\StringFileInfo\\040904B0\\FileDescription", &value, &length));
}

// ---- manifest ------------------------------------------------------------

TEST_F(Resources_Module, ManifestIsTheOneTheBuildWrote) {
    const std::string_view manifest =
        ResourceBytes(Module(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
    ASSERT_FALSE(manifest.empty());
    // ui/res/Quorvane.manifest.in with the project version filled in.
    const char* generated = std::getenv("QUORVANE_GENERATED_DIR");
    // Checked before use, as a null pointer must not be joined to a string.
    ASSERT_NE(generated, nullptr);
    // Binary mode keeps the line ends as they are, since the comparison below is byte for byte.
    std::ifstream file(std::string(generated) + "/Quorvane.manifest", std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << generated << "/Quorvane.manifest";
    std::ostringstream source;
    source << file.rdbuf();
    EXPECT_EQ(manifest, source.str());
}

TEST_F(Resources_Module, ManifestDeclaresIdentityControlsAndRights) {
    const std::string_view manifest =
        ResourceBytes(Module(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
    // The comparison with the generated file would follow any change to the template; these texts
    // pin what the manifest has to say. Each is looked for on its own, wherever it stands.
    const char* const kExpected[] = {
        R"(manifestVersion="1.0")",
        R"(name="../Quorvane.exe")",
        "version=\"" QUORVANE_VERSION_TEXT4 "\"",
        R"(<description>Quorvane</description>)",
        R"(name="Microsoft.Windows.Common-Controls")",
        R"(version="6.0.0.0")",
        R"(publicKeyToken="6595b64144ccf1df")",
        R"(level="requireAdministrator")",
        R"(uiAccess="false")",
        R"(>PerMonitorV2, PerMonitor<)",
        R"(>true/pm<)",
    };
    for (const char* text : kExpected) EXPECT_NE(manifest.find(text), std::string_view::npos) << text;
}

// ---- icon ----------------------------------------------------------------

#pragma pack(push, 2)
struct GroupIconEntry {
    // The entry as the resource stores it, 14 bytes long. Without the packing to 2 the DWORD would
    // round the size up to 16, and every entry after the first would be read from the wrong place.
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    // The number of the icon resource that holds this image, looked up separately in the test.
    WORD id;
};
#pragma pack(pop)

TEST_F(Resources_Module, MainIconHasAPng256AndThree32BitImages) {
    const std::string_view group = ResourceBytes(Module(), "MAINICON", MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    // The group starts with three WORDs: a reserved one, the type and the number of images.
    ASSERT_GE(group.size(), 6u);
    WORD header[3];
    std::memcpy(header, group.data(), sizeof header);
    EXPECT_EQ(header[1], 1) << "type: icon";
    ASSERT_EQ(header[2], 4) << "four images";
    // 6 + 4 * 14 = 62 bytes, so the copies below stay inside the resource.
    ASSERT_EQ(group.size(), 6u + 4 * sizeof(GroupIconEntry));

    const int kSizes[] = {256, 48, 32, 16};
    for (int i = 0; i < 4; ++i) {
        GroupIconEntry entry;
        // Copied out because the entries start at 6, 20, 34 and 48, where a DWORD member need not
        // be aligned.
        std::memcpy(&entry, group.data() + 6 + i * sizeof(GroupIconEntry), sizeof entry);
        const int size = kSizes[i];
        // A size is one byte, in which 256 does not fit and is written as 0: 256 % 256 is 0, while
        // 48 % 256 stays 48.
        EXPECT_EQ(entry.width, size % 256) << size;
        EXPECT_EQ(entry.height, size % 256) << size;
        EXPECT_EQ(entry.bitCount, 32) << size;
        const std::string_view image = ResourceBytes(Module(), MAKEINTRESOURCEA(entry.id), MAKEINTRESOURCEA(3));
        ASSERT_EQ(image.size(), entry.bytes) << size;
        if (size == 256) {
            // A PNG image has no BITMAPINFOHEADER, so it is known by its eight signature bytes
            // instead.
            EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << "256 stored as PNG";
        } else {
            BITMAPINFOHEADER info;
            ASSERT_GE(image.size(), sizeof info);
            std::memcpy(&info, image.data(), sizeof info);
            EXPECT_EQ(info.biSize, sizeof info) << size;
            EXPECT_EQ(info.biWidth, size);
            // The header counts the colour rows and the mask rows below them together: 96 for the
            // 48 pixel image.
            EXPECT_EQ(info.biHeight, 2 * size) << "image and mask";
            EXPECT_EQ(info.biBitCount, 32) << size;
        }
    }
}

TEST_F(Resources_Module, MainIconLoadsAtTheSmallSizes) {
    for (int size : {16, 32, 48}) {
        IconHandle icon(static_cast<HICON>(LoadImageA(Module(), "MAINICON", IMAGE_ICON, size, size, 0)));
        ASSERT_TRUE(icon) << size << ": error " << GetLastError();
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon.get(), &info));
        // GetIconInfo makes new bitmaps that the caller has to delete; destroying the icon does
        // not free them.
        BitmapHandle color(info.hbmColor);
        BitmapHandle mask(info.hbmMask);
        BITMAP bitmap{};
        ASSERT_TRUE(GetObjectA(color.get(), sizeof bitmap, &bitmap));
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
    }
}

// ---- bitmaps -------------------------------------------------------------

struct BitmapCase {
    int id;
    const char* name;
    int width;
    int height;
};

// The 144 DPI sizes are one and a half times the plain ones with halves rounded up (53 gives 79.5,
// so 80), and the 192 DPI sizes are double.
const BitmapCase kBitmaps[] = {
    {IDB_LOGO, "logo", 128, 128},
    {IDB_DONATE, "donation button", 53, 31},
    {IDB_FLAG, "flag", 15, 10},
    {IDB_PLUS, "plus", 9, 9},
    {IDB_MINUS, "minus", 9, 9},
    {IDB_DONATE_150, "donation button at 144 DPI", 80, 47},
    {IDB_FLAG_150, "flag at 144 DPI", 23, 15},
    {IDB_PLUS_150, "plus at 144 DPI", 14, 14},
    {IDB_MINUS_150, "minus at 144 DPI", 14, 14},
    {IDB_DONATE_200, "donation button at 192 DPI", 106, 62},
    {IDB_FLAG_200, "flag at 192 DPI", 30, 20},
    {IDB_PLUS_200, "plus at 192 DPI", 18, 18},
    {IDB_MINUS_200, "minus at 192 DPI", 18, 18},
};

TEST_F(Resources_Module, BitmapsHaveTheirSizesAt24BitsPerPixel) {
    for (const auto& expected : kBitmaps) {
        // Width and height 0 without LR_DEFAULTSIZE keep the bitmap's own size.
        // LR_CREATEDIBSECTION keeps its own colour format, where a plain load would convert it to
        // suit the screen and the depth check would say nothing about the resource.
        BitmapHandle bitmap(static_cast<HBITMAP>(
            LoadImageA(Module(), MAKEINTRESOURCEA(expected.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        ASSERT_TRUE(bitmap) << expected.name << ": error " << GetLastError();
        DIBSECTION dib{};
        // GetObject fills a whole DIBSECTION only for a DIB section; for another bitmap it returns
        // the smaller size of BITMAP, and the header fields read below would be unset.
        ASSERT_EQ(GetObjectA(bitmap.get(), sizeof dib, &dib), static_cast<int>(sizeof dib)) << expected.name;
        EXPECT_EQ(dib.dsBm.bmWidth, expected.width) << expected.name;
        EXPECT_EQ(dib.dsBm.bmHeight, expected.height) << expected.name;
        EXPECT_EQ(dib.dsBmih.biBitCount, 24) << expected.name;
        EXPECT_EQ(dib.dsBmih.biCompression, static_cast<DWORD>(BI_RGB)) << expected.name;
    }
}

}  // namespace
}  // namespace quorvane
