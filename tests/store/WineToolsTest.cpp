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
#include <iterator>
#include <sstream>

#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/backends/RegFile.h"
#include "store/RegistryAccess.h"
#include "store/backends/Win32Registry.h"
#include "tests/support/ShellCommand.h"
#include "tests/store/StoreFixtures.h"
#include "tests/store/WineRegistryFixture.h"

namespace quorvane {
namespace {

std::filesystem::path TempFile(const char* name) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    return std::filesystem::path(directory) / (std::to_string(GetCurrentProcessId()) + "-" + name);
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a command line through cmd.exe with its output in a file; gives the output.
std::string RunCommand(const std::string& command) {
    const std::filesystem::path output = TempFile("command-output.txt");
    const int status = test::RunShellCommand(command + " > \"" + output.string() + "\" 2>&1");
    std::string text = ReadAll(output);
    std::filesystem::remove(output);
    EXPECT_EQ(status, 0) << command << "\n" << text;
    return text;
}

std::string AdapterPath(const char* deviceKey) { return std::string(DisplayClassKey) + deviceKey; }

// Adapter keys 0001 and 0003 beside Wine's 0000, removed when the test ends.
class WineClassKey : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryAccess probe(registry_, ReadAccess);
        for (const char* key : {"0001", "0002", "0003"}) {
            ASSERT_FALSE(probe.RegistryKeyExists(AdapterPath(key))) << key << " exists; use a fresh Wine prefix";
        }
        adapter1_ = std::make_unique<ScratchRegistryKey>(AdapterPath("0001"));
        adapter1_->SetValue({"DriverDesc", win32::kRegSz, test::Bytes("51 75 6f 72 76 61 6e 65 00")});  // Quorvane
        adapter3_ = std::make_unique<ScratchRegistryKey>(AdapterPath("0003"));
        adapter3_->SetValue({"DriverDesc", win32::kRegSz, test::Bytes("42 65 68 69 6e 64 00")});  // Behind
    }

    Win32Registry registry_;
    std::unique_ptr<ScratchRegistryKey> adapter1_;
    std::unique_ptr<ScratchRegistryKey> adapter3_;
};

TEST_F(WineClassKey, AdapterListStopsAtTheFirstMissingKey) {
    std::vector<DeviceEntry> devices;
    EnumerateDevices(registry_, devices);
    EXPECT_EQ(devices, (std::vector<DeviceEntry>{{"Wine Adapter", "0000"}, {"Quorvane", "0001"}}));
}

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
            std::istringstream words(line);
            std::string name, type, data;
            if (words >> name >> type >> data && name == value.name) {
                found = true;
                EXPECT_EQ(type, value.type) << name;
                EXPECT_EQ(data, value.data) << name;
            }
        }
        EXPECT_TRUE(found) << output;
    }
}

TEST(WineRegFiles, RegExportIsReadAsTheRegistryHoldsIt) {
    ScratchRegistryKey scratch(ScratchRegistryKey::UniquePath());
    const std::vector<NamedValue> values = {
        {"DriverDesc", win32::kRegSz, test::Bytes("57 69 6e 65 20 22 5c 20 e9 00")},
        {"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(100, 0x19)},
        {"Count", win32::kRegDword, test::Bytes("3c 00 00 00")},
        {"Path", win32::kRegExpandSz, test::Bytes("25 53 79 73 74 65 6d 52 6f 6f 74 25 00")},
        {"List", win32::kRegMultiSz, test::Bytes("61 00 62 00 00")},
        {"Empty", win32::kRegBinary, {}},
        {"", win32::kRegSz, test::Bytes("64 00")},
    };
    for (const NamedValue& value : values) scratch.SetValue(value);
    const std::filesystem::path file = TempFile("export.reg");
    RunCommand("reg export \"HKLM\\" + scratch.Path() + "\" \"" + file.string() + "\" /y");
    const MemoryRegistry copy = LoadRegFile(file);
    std::filesystem::remove(file);
    const std::vector<NamedValue> live = scratch.Values();
    ASSERT_EQ(live.size(), values.size());
    for (const NamedValue& value : live) EXPECT_EQ(copy.GetValue(scratch.Path(), value.name), value) << value.name;
}

TEST(WineRegFiles, RegImportTakesWhatWeWrite) {
    ScratchRegistryKey scratch(ScratchRegistryKey::UniquePath());
    const std::vector<NamedValue> values = {
        {"DriverDesc", win32::kRegSz, test::Bytes("41 22 5c 80 e9 00")},
        {"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(64, 0x60)},
        {"Count", win32::kRegDword, test::Bytes("ff 00 00 80")},
        {"Path", win32::kRegExpandSz, test::Bytes("25 54 45 4d 50 25 00")},
        {"List", win32::kRegMultiSz, test::Bytes("61 00 62 00 00")},
        {"Qword", win32::kRegQword, test::Bytes("01 02 03 04 05 06 07 08")},
        {"", win32::kRegBinary, test::Bytes("01")},
    };
    const std::filesystem::path file = TempFile("import.reg");
    SaveRegFile(file, ExportValues(scratch.Path() + "\\Imported", values));
    RunCommand("reg import \"" + file.string() + "\"");
    std::filesystem::remove(file);
    ScratchRegistryKey imported(scratch.Path() + "\\Imported", false);
    for (const NamedValue& value : values) {
        const std::vector<NamedValue> live = imported.Values();
        const auto found = std::find_if(live.begin(), live.end(), [&](const NamedValue& v) { return v.name == value.name; });
        ASSERT_NE(found, live.end()) << value.name;
        EXPECT_EQ(*found, value);
    }
}

}  // namespace
}  // namespace quorvane
