// The store against Wine's own registry and tools: the adapter list over the
// real display-adapter class key, values written by a save as Wine's
// "reg query" shows them, and .reg files exchanged with "reg export" and
// "reg import".
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "model/ClassLists.h"
#include "store/AnsiText.h"
#include "store/EditSession.h"
#include "store/DeviceList.h"
#include "store/backends/RegFile.h"
#include "store/RegistryAccess.h"
#include "store/RegistryPath.h"
#include "store/backends/Win32Registry.h"
#include "tests/support/ShellCommand.h"
#include "tests/store/StoreFixtures.h"
#include "tests/store/WineRegistryFixture.h"

namespace quorvane {
namespace {

// The process id keeps parallel runs apart. Within one process the same name gives the same path,
// so a file must be done with before its name is used again.
std::filesystem::path TempFile(const char* name) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    return std::filesystem::path(directory) / (std::to_string(GetCurrentProcessId()) + "-" + name);
}

// Binary mode keeps CRLF and UTF-16 bytes as they are. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a command line through cmd.exe with its output in a file; gives the output.
std::string RunCommand(const std::string& command) {
    // In a chain of commands the redirection belongs to the last one only, so the text shown on
    // failure is that command's output.
    const std::filesystem::path output = TempFile("command-output.txt");
    const int status = test::RunShellCommand(command + " > \"" + output.string() + "\" 2>&1");
    std::string text = ReadAll(output);
    std::filesystem::remove(output);
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value. The output file is gone by now, whatever the status.
    EXPECT_EQ(status, 0) << command << "\n" << text;
    return text;
}

std::string AdapterPath(const char* deviceKey) { return std::string(DisplayClassKey) + deviceKey; }

// Adapter keys 0001 and 0003 beside Wine's 0000, removed when the test ends.
class WineClassKey : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryAccess probe(registry_, ReadAccess);
        // 0002 is checked although it is never created, because the list test needs it as the gap.
        // The checks all come before the first key is made: the scratch keys delete what they own,
        // and that must not be a key that was there before.
        for (const char* key : {"0001", "0002", "0003"}) {
            ASSERT_FALSE(probe.RegistryKeyExists(AdapterPath(key))) << key << " exists; use a fresh Wine prefix";
        }
        adapter1_ = std::make_unique<ScratchRegistryKey>(AdapterPath("0001"));
        adapter1_->SetValue({"DriverDesc", win32::kRegSz, test::Bytes("51 75 6f 72 76 61 6e 65 00")});  // Quorvane
        adapter3_ = std::make_unique<ScratchRegistryKey>(AdapterPath("0003"));
        adapter3_->SetValue({"DriverDesc", win32::kRegSz, test::Bytes("42 65 68 69 6e 64 00")});  // Behind
    }

    Win32Registry registry_;
    // Both stay null until SetUp has found the numbers free; destroying them removes the keys.
    std::unique_ptr<ScratchRegistryKey> adapter1_;
    std::unique_ptr<ScratchRegistryKey> adapter3_;
};

// A removed adapter leaves a gap in the numbers; the adapters behind it
// stay listed.
TEST_F(WineClassKey, AdapterListGoesOnPastAMissingKey) {
    std::vector<DeviceEntry> devices;
    EnumerateDevices(registry_, devices);
    EXPECT_EQ(devices, (std::vector<DeviceEntry>{{"Wine Adapter", "0000"}, {"Quorvane", "0001"}, {"Behind", "0003"}}));
}

// The save meets an old value of another type under the first name and a binary value under the
// fourth. The first must come back replaced as REG_BINARY, the third must have been created, and
// the fourth must still hold its single byte.
TEST_F(WineClassKey, RegQueryShowsTheBytesASaveWrote) {
    adapter1_->SetValue({"DALNonStandardModesBCD1", win32::kRegSz, test::Bytes("6f 6c 64 00")});
    adapter1_->SetValue({"DALNonStandardModesBCD4", win32::kRegBinary, test::Bytes("ff")});
    AspectLists lists;
    lists.FillSuggested();
    ASSERT_EQ(SaveCustomModes(registry_, std::string("0001"), lists), SaveOutcome::Saved);

    const std::string key = "HKLM\\" + AdapterPath("0001");
    const struct {
        const char* name;
        const char* type;
        const char* data;
    } expected[] = {
        {"DALNonStandardModesBCD1", "REG_BINARY",
         "1024082000000060128010240000006010240768000000601280096000000060"
         "1024064000000060128008000000006014400900000000601600100000000060"},
        {"DALNonStandardModesBCD3", "REG_BINARY",
         "1920108000000060128007680000006007200480000000600000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000"},
        {"DALNonStandardModesBCD4", "REG_BINARY", "FF"},
    };
    for (const auto& value : expected) {
        const std::string output = RunCommand("reg query \"" + key + "\" /v " + value.name);
        std::istringstream lines(output);
        std::string line;
        bool found = false;
        while (std::getline(lines, line)) {
            // A result line reads as name, type and data parted by blanks. The heading with the
            // key's path and empty lines fail the extraction or the name check and are passed
            // over.
            std::istringstream words(line);
            std::string name, type, data;
            if (words >> name >> type >> data && name == value.name) {
                found = true;
                EXPECT_EQ(type, value.type) << name;
                EXPECT_EQ(data, value.data) << name;
            }
        }
        // Without this a query that printed no matching line would pass, as the expectations in
        // the loop would never run.
        EXPECT_TRUE(found) << output;
    }
}

TEST(WineRegFiles, RegExportIsReadAsTheRegistryHoldsIt) {
    ScratchRegistryKey scratch(ScratchRegistryKey::UniquePath());
    // The values cover what a .reg file writes in different ways. The first string has a quote
    // (22) and a backslash (5c), which must be escaped, and e9, which lies outside ASCII. The 100
    // bytes are long enough for the export to break them over continued lines. The REG_MULTI_SZ
    // data is given in UTF-16LE because Win32Registry passes that type as stored, unlike the two
    // string types above it.
    const std::vector<NamedValue> values = {
        {"DriverDesc", win32::kRegSz, test::Bytes("57 69 6e 65 20 22 5c 20 e9 00")},
        {"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(100, 0x19)},
        {"Count", win32::kRegDword, test::Bytes("3c 00 00 00")},
        {"Path", win32::kRegExpandSz, test::Bytes("25 53 79 73 74 65 6d 52 6f 6f 74 25 00")},
        {"List", win32::kRegMultiSz, test::Bytes("61 00 00 00 62 00 00 00 00 00")},
        {"Empty", win32::kRegBinary, {}},
        {"", win32::kRegSz, test::Bytes("64 00")},
    };
    for (const NamedValue& value : values) scratch.SetValue(value);
    const std::filesystem::path file = TempFile("export.reg");
    RunCommand("reg export \"HKLM\\" + scratch.Path() + "\" \"" + file.string() + "\" /y");
    const MemoryRegistry copy = LoadRegFile(file);
    std::filesystem::remove(file);
    const std::vector<NamedValue> live = scratch.Values();
    // The loop below starts from the live values, so the count is what shows that none of the
    // seeded ones is missing there.
    ASSERT_EQ(live.size(), values.size());
    // The file's strings are held in UTF-16LE; the live values are read through the ANSI functions.
    const std::vector<NamedValue> read = copy.AnsiValuesOf(scratch.Path());
    // Values are matched by name, since the file and the registry may list them in different
    // orders.
    for (const NamedValue& value : live) {
        const auto found =
            std::find_if(read.begin(), read.end(), [&](const NamedValue& v) { return v.name == value.name; });
        // An ASSERT, because the next line dereferences the iterator.
        ASSERT_NE(found, read.end()) << value.name;
        EXPECT_EQ(*found, value) << value.name;
    }
}

// The reverse direction: the file is written from the values alone, for a subkey that SetValue
// never touches, so whatever is found there came through the import.
TEST(WineRegFiles, RegImportTakesWhatWeWrite) {
    ScratchRegistryKey scratch(ScratchRegistryKey::UniquePath());
    // The REG_DWORD bytes ff 00 00 80 are little-endian for 800000ff, so a reader or writer that
    // mixes up the byte order or the sign of the top bit shows itself. REG_QWORD has no text form
    // of its own in a .reg file and goes as hex with its type number.
    const std::vector<NamedValue> values = {
        {"DriverDesc", win32::kRegSz, test::Bytes("41 22 5c 80 e9 00")},
        {"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(64, 0x60)},
        {"Count", win32::kRegDword, test::Bytes("ff 00 00 80")},
        {"Path", win32::kRegExpandSz, test::Bytes("25 54 45 4d 50 25 00")},
        {"List", win32::kRegMultiSz, test::Bytes("61 00 00 00 62 00 00 00 00 00")},
        {"Qword", win32::kRegQword, test::Bytes("01 02 03 04 05 06 07 08")},
        {"", win32::kRegBinary, test::Bytes("01")},
    };
    const std::filesystem::path file = TempFile("import.reg");
    SaveRegFile(file, ExportValues(scratch.Path() + "\\Imported", values));
    RunCommand("reg import \"" + file.string() + "\"");
    std::filesystem::remove(file);
    // Not owned: the parent scratch key deletes this subkey along with its own tree. If the import
    // made no key, this creates an empty one and the search below fails with the value's name.
    ScratchRegistryKey imported(scratch.Path() + "\\Imported", false);
    for (const NamedValue& value : values) {
        const std::vector<NamedValue> live = imported.Values();
        const auto found =
            std::find_if(live.begin(), live.end(), [&](const NamedValue& v) { return v.name == value.name; });
        ASSERT_NE(found, live.end()) << value.name;
        EXPECT_EQ(*found, value);
    }
}

// --- .reg files rewritten by the tool, taken by Wine's regedit and reg -------

// Every key below `root` with its values, sorted by name, as a comparable text.
std::map<std::string, std::vector<NamedValue>> Snapshot(const MemoryRegistry& registry, const std::string& root) {
    std::map<std::string, std::vector<NamedValue>> keys;
    registry.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>& values) {
        // Case is ignored because an export may spell the parent keys differently from the path
        // asked for. No separator is required after the prefix, so no root may be the start of
        // another: the case numbers 0 to 5 keep to that, while 1 and 10 together would not.
        if (path.size() < root.size() || !SameRegistryName(path.substr(0, root.size()), root)) return;
        // The entry is made even for a key without values, so an empty key counts in the
        // comparison. Its name is what follows the root, such as \Adapter, or nothing for the root
        // itself.
        std::vector<NamedValue>& held = keys[path.substr(root.size())];
        for (const NamedValue* value : values) held.push_back(*value);
        // Values may have been written in another order in the two registries, and that must not
        // count as a difference.
        std::sort(held.begin(), held.end(), [](const NamedValue& a, const NamedValue& b) { return a.name < b.name; });
    });
    return keys;
}

// One case of the import test. Its position in the table becomes the number of its scratch key,
// and its lines must stay below $ROOT, because all cases are imported together and would otherwise
// disturb each other. The value DALNonStandardModesBCD2 under $ROOT\Adapter is taken by the test
// itself.
struct ImportCase {
    const char* name;
    const char* setup;  // imported first: what the file then changes
    const char* body;   // the file after its header; $ROOT stands for the scratch key
    bool utf16;         // else the bytes as they stand (ANSI, or UTF-8 read as ANSI)
};

// Cases with the same utf16 flag are joined into one file in table order under a single header. A
// setup has no flag of its own and is always imported as UTF-16.
const ImportCase kImportCases[] = {
    {"value deletions", "[$ROOT\\Adapter]\n\"Old\"=\"1\"\n\"Keep\"=\"2\"\n",
     "[$ROOT\\Adapter]\n\"DALNonStandardModesBCD1\"=hex:10,24,07,68,00,00,00,60\n\"Old\"=-\n", true},
    {"a key deleted, then written again", "[$ROOT\\K\\Sub]\n\"Stale\"=\"1\"\n[$ROOT\\K]\n\"Stale\"=\"1\"\n",
     "[-$ROOT\\K]\n[$ROOT\\K]\n\"Fresh\"=\"1\"\n[$ROOT\\Adapter]\n\"X\"=dword:1\n", true},
    {"deletions of names in another letter case",
     "[$ROOT\\\u00c4rger]\n\"x\"=\"1\"\n[$ROOT\\Adapter]\n\"\u00c9t\u00e9\"=\"1\"\n",
     "[-$ROOT\\\u00e4rger]\n[$ROOT\\Adapter]\n\"\u00e9t\u00e9\"=-\n\"Y\"=dword:1\n", true},
    {"forms regedit accepts", "",
     "[$ROOT\\Adapter]\n\"H\"=hex:01,02,\\\n\n; a comment inside the data\n  03 ; a note\n\"S\"=\"two\\nlines\"\n"
     "[ $ROOT\\NotAKey]\n\"T\"=dword:2\n",
     true},
    {"forms regedit passes over", "",
     "[$ROOT\\Adapter]\n\"A\"=DWORD:00000001\n\"B\"=HEX:01\n\"C\"=hex:01 ,02\n\"D\"=dword:4\n", true},
    {"UTF-8 with the version 5 header", "",
     "[$ROOT\\Adapter]\n\"DriverDesc\"=\"M\u00fcller \u00c9dition\"\n\"D\"=dword:4\n", false},
};

// The case's lines with $ROOT spelled out and CRLF line ends.
std::string CaseLines(std::string_view body, const std::string& root) {
    std::string text;
    for (std::string_view rest = body; !rest.empty();) {
        // The root is appended and not scanned again. With the root HKLM\T\0, the line [$ROOT\K]
        // becomes [HKLM\T\0\K]. Near the end substr gives fewer than five characters, which simply
        // do not match.
        if (rest.substr(0, 5) == "$ROOT") {
            text += root;
            rest.remove_prefix(5);
        } else if (rest.front() == '\n') {
            text += "\r\n";
            rest.remove_prefix(1);
        } else {
            text += rest.front();
            rest.remove_prefix(1);
        }
    }
    return text;
}

std::string CaseFile(const std::string& lines, bool utf16) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n" + lines;
    // The bytes FF FE are the byte order mark that tells the importer to read UTF-16LE. Without it
    // the text goes out as the bytes stand, so a letter such as é stays two UTF-8 bytes under the
    // same version 5 header.
    return utf16 ? "\xFF\xFE" + Utf16LeFromUtf8(text) : text;
}

// Imports the files in order below a fresh `base`; gives the registry as Wine's export of it reads.
MemoryRegistry ImportAndExport(const std::string& base, const std::vector<std::string>& files) {
    // The key is absent on the first call and holds the previous call's result on the second. A
    // single & therefore goes on whether or not the deletion worked, while the && after each
    // import stops the chain at the first failure, which RunCommand then reports.
    std::string command = "reg delete \"HKLM\\" + base + "\" /f >NUL 2>&1 &";
    std::vector<std::filesystem::path> written;
    for (const std::string& bytes : files) {
        written.push_back(TempFile(("case-" + std::to_string(written.size()) + ".reg").c_str()));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // reg reads it.
        std::ofstream(written.back(), std::ios::binary) << bytes;
        command += " reg import \"" + written.back().string() + "\" &&";
    }
    const std::filesystem::path exported = TempFile("cases-export.reg");
    RunCommand(command + " reg export \"HKLM\\" + base + "\" \"" + exported.string() + "\" /y");
    MemoryRegistry registry = LoadRegFile(exported);
    std::filesystem::remove(exported);
    for (const std::filesystem::path& file : written) std::filesystem::remove(file);
    return registry;
}

// Each file is imported twice, once as written and once after RegFileDocument has added a value
// and rewritten it, and both exports must agree for every case. Three files go in each time: the
// setup, then the bodies without UTF-16, then those with it.
TEST(WineRegFiles, ImportOfARewrittenFileDoesWhatTheOriginalDid) {
    ScratchRegistryKey scratch(ScratchRegistryKey::UniquePath());
    const std::string base = scratch.Path() + "\\Cases";
    std::vector<std::string> roots;
    std::string setup;
    std::string bodies[2];  // ANSI, UTF-16
    for (const ImportCase& c : kImportCases) {
        roots.push_back(base + "\\" + std::to_string(roots.size()));
        setup += CaseLines(c.setup, "HKEY_LOCAL_MACHINE\\" + roots.back());
        // The flag is the index: false picks bodies[0], true bodies[1]. The files name keys with
        // HKEY_LOCAL_MACHINE, while roots holds the paths without it, as MemoryRegistry takes
        // them.
        bodies[c.utf16] += CaseLines(c.body, "HKEY_LOCAL_MACHINE\\" + roots.back());
    }
    std::vector<std::string> originals{CaseFile(setup, true)};
    std::vector<std::string> rewritten{CaseFile(setup, true)};
    for (const bool utf16 : {false, true}) {
        originals.push_back(CaseFile(bodies[utf16], utf16));
        RegFileDocument document(originals.back());
        for (std::size_t i = 0; i < roots.size(); ++i) {
            // A document holds just the cases of its own encoding; adding the value for another
            // case would create that case's key in the wrong file.
            if (kImportCases[i].utf16 != utf16) continue;
            // The added value makes the rewrite a real edit in every case's Adapter key.
            document.Registry().SetValue(roots[i] + "\\Adapter", "DALNonStandardModesBCD2", win32::kRegBinary,
                                         test::Bytes("19 20 10 80 00 00 00 60"));
        }
        rewritten.push_back(document.Rewrite(document.Registry()));
    }
    const MemoryRegistry fromOriginal = ImportAndExport(base, originals);
    MemoryRegistry fromRewritten = ImportAndExport(base, rewritten);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const ImportCase& c = kImportCases[i];
        SCOPED_TRACE(c.name);
        // Asserting the deletion proves that the added value survived the rewrite and the import.
        // With it gone, the two registries should be equal.
        ASSERT_TRUE(fromRewritten.DeleteValue(roots[i] + "\\Adapter", "DALNonStandardModesBCD2"));
        EXPECT_EQ(Snapshot(fromRewritten, roots[i]), Snapshot(fromOriginal, roots[i]));
        // The tool reads the two files, one after the other, as Wine imported them.
        const MemoryRegistry read = RegistryFromRegFile(
            CaseFile(CaseLines(std::string(c.setup) + c.body, "HKEY_LOCAL_MACHINE\\" + roots[i]), c.utf16));
        EXPECT_EQ(Snapshot(read, roots[i]), Snapshot(fromOriginal, roots[i]));
    }
}

}  // namespace
}  // namespace quorvane
