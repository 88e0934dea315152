// quorvane-cli on the live registry (Wine's, when the tests run here), and
// Windows' own "reg import" of what it exports.
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/RegistryAccess.h"
#include "store/SaveMutex.h"
#include "store/backends/Win32Registry.h"
#include "tests/support/ShellCommand.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

std::vector<NamedValue> LiveRun() {
    Win32Registry registry;
    return ReadAdapterRun(registry, "0000");
}

TEST(Cli_Live, EditsExportsAndImportsTheLiveRegistry) {
    const CliRun adapters = RunTool({"adapters"});
    ASSERT_EQ(adapters.code, 0) << adapters.err;
    EXPECT_NE(adapters.out.find("0000  Wine Adapter"), std::string::npos) << adapters.out;

    ASSERT_EQ(RunTool({"suggest", "--adapter", "0000"}).code, 0);
    const CliRun add = RunTool({"add", "2560x1080 60Hz", "--adapter", "0000"});
    ASSERT_EQ(add.code, 0) << add.err;
    EXPECT_NE(add.out.find("saved 20 resolutions"), std::string::npos) << add.out;
    const std::vector<NamedValue> saved = LiveRun();
    ASSERT_EQ(saved.size(), 3u);

    TempDir dir;
    const std::string file = (dir / "wine.reg").string();
    ASSERT_EQ(RunTool({"export", file, "--adapter", "0000"}).code, 0);

    // A longer run than the export's: its stale values must go too.
    ASSERT_EQ(RunTool({"suggest", "--adapter", "0000"}).code, 0);
    for (const char* mode : {"640x480 60Hz", "800x600 60Hz", "1152x864 60Hz", "1280x1024 75Hz", "1600x1200 60Hz",
                             "2048x1536 60Hz", "1920x1080 50Hz", "3840x2160 30Hz"}) {
        ASSERT_EQ(RunTool({"add", mode, "--adapter", "0000"}).code, 0);
    }
    ASSERT_EQ(LiveRun().size(), 4u);

    const std::string command = "reg import \"" + file + "\" >NUL 2>&1";
    ASSERT_EQ(RunShellCommand(command), 0) << command;
    EXPECT_EQ(LiveRun(), saved);

    ASSERT_EQ(RunTool({"clear", "--adapter", "0000"}).code, 0);
    ASSERT_EQ(RunTool({"import", file, "--adapter", "0000"}).code, 0);
    EXPECT_EQ(LiveRun(), saved);
    ASSERT_EQ(RunTool({"clear", "--adapter", "0000"}).code, 0);
}

// Every value of the live adapter 0000's run, gaps and all.
std::vector<NamedValue> LiveValues() {
    Win32Registry registry;
    RegistryAccess access(registry, ReadAccess);
    EXPECT_TRUE(access.OpenRegistryKey(AdapterKeyPath("0000")));
    return ReadEveryRunValue(access);
}

// Replaces every value of the live adapter 0000's run by `run`, exactly.
void SetLiveRun(const std::vector<NamedValue>& run) {
    Win32Registry registry;
    RegistryAccess access(registry, FullAccess);
    ASSERT_TRUE(access.OpenRegistryKey(AdapterKeyPath("0000")));
    for (const NamedValue& value : LiveValues()) access.DeleteRegistryValue(value.name);
    for (const NamedValue& value : run) access.WriteStoredValue(value);
}

// UTF-16LE units as the registry holds them, with a NUL after them when `nul`.
std::vector<std::uint8_t> Utf16(std::u16string_view text, bool nul) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8)});
    if (nul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

TEST(Cli_Live, AnExportOfAnOddRunRestoresExactly) {
    std::vector<std::uint8_t> sixty = RecordsOf({"1920x1080 60Hz", "1280x1024 60Hz"});
    sixty.resize(60, 0x11);
    std::vector<NamedValue> seventy;
    for (int n = 1; n <= 70; ++n)
        seventy.push_back({ModeValueName(n), win32::kRegBinary, RecordsOf({"1024x768 60Hz"})});
    const std::vector<std::uint8_t> record{0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x60};
    std::vector<std::uint8_t> recordAndNul = record;
    recordAndNul.insert(recordAndNul.end(), {0, 0});
    // The run, and where it differs what reg import stores of its export:
    // it ends a text without its NUL with one. Of a text of an odd length
    // Wine's reg import keeps no exact form (it stored "1920x108", a NUL and
    // a stray 0x20 for the 17 bytes below), so only the tool's import is
    // compared there.
    const std::vector<NamedValue> notCompared{{"", win32::kRegNone, {}}};
    const std::vector<std::pair<std::vector<NamedValue>, std::vector<NamedValue>>> runs = {
        {{{"DALNonStandardModesBCD1", win32::kRegBinary, sixty}}, {}},
        {{{"DALNonStandardModesBCD1", win32::kRegNone, RecordsOf({"1920x1080 60Hz"})},
          {"DALNonStandardModesBCD2", win32::kRegBinary, {0x19, 0x20, 0x10}}},
         {}},
        {seventy, {}},
        // Texts as the registry holds them, byte for byte: also those no
        // code page holds, of an odd length, or without their NUL.
        {{{"DALNonStandardModesBCD1", win32::kRegSz, Utf16(u"1920x1080 caf\u00E9", true)}}, {}},
        {{{"DALNonStandardModesBCD1", win32::kRegSz, Utf16(u"\u03A9-\u0416", true)}}, {}},
        {{{"DALNonStandardModesBCD1", win32::kRegExpandSz,
           [] {
               std::vector<std::uint8_t> odd = Utf16(u"1920x1080", false);
               odd.pop_back();  // the last character cut in half
               return odd;
           }()}},
         notCompared},
        {{{"DALNonStandardModesBCD1", win32::kRegSz, Utf16(u"1920x1080", false)}},
         {{"DALNonStandardModesBCD1", win32::kRegSz, Utf16(u"1920x1080", true)}}},
        {{{"DALNonStandardModesBCD1", win32::kRegMultiSz, record}},
         {{"DALNonStandardModesBCD1", win32::kRegMultiSz, recordAndNul}}},
        // Values beyond a gap, also beyond 64, and no value 1.
        {{{"DALNonStandardModesBCD1", win32::kRegBinary, RecordsOf({"1920x1080 60Hz"})},
          {"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"1280x1024 60Hz"})},
          {"DALNonStandardModesBCD5", win32::kRegBinary, RecordsOf({"800x600 60Hz"})},
          {"DALNonStandardModesBCD66", win32::kRegBinary, RecordsOf({"640x480 60Hz"})}},
         {}},
        {{{"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"1280x1024 60Hz"})},
          {"DALNonStandardModesBCD3", win32::kRegBinary, RecordsOf({"800x600 60Hz"})}},
         {}},
    };
    // What changes on the adapter after the export: its run saved anew, a
    // value where there was none.
    const auto change = [] {
        ASSERT_EQ(RunTool({"clear", "--adapter", "0000", "--force"}).code, 0);
        Win32Registry registry;
        RegistryAccess access(registry, FullAccess);
        ASSERT_TRUE(access.OpenRegistryKey(AdapterKeyPath("0000")));
        if (!access.RegistryValueExists("DALNonStandardModesBCD64")) {
            access.WriteRegistryValue({"DALNonStandardModesBCD64", win32::kRegBinary, RecordsOf({"1024x768 60Hz"})});
        }
    };
    TempDir dir;
    const std::string first = (dir / "first.reg").string();
    const std::string second = (dir / "second.reg").string();
    for (const auto& [run, byReg] : runs) {
        SetLiveRun(run);
        ASSERT_EQ(LiveValues(), run);
        const CliRun exported = RunTool({"export", first, "--adapter", "0000"});
        ASSERT_EQ(exported.code, 0) << exported.err;
        change();
        const CliRun imported = RunTool({"import", first, "--adapter", "0000"});
        ASSERT_EQ(imported.code, 0) << imported.err;
        EXPECT_EQ(LiveValues(), run);
        ASSERT_EQ(RunTool({"export", second, "--adapter", "0000", "--force"}).code, 0);
        EXPECT_EQ(ReadBytes(second), ReadBytes(first));
        // Windows' own reading of the file gives the same values back.
        change();
        const std::string command = "reg import \"" + first + "\" >NUL 2>&1";
        ASSERT_EQ(RunShellCommand(command), 0) << command;
        if (byReg != notCompared) {
            EXPECT_EQ(LiveValues(), byReg.empty() ? run : byReg);
        }
        std::filesystem::remove(first);
    }
    SetLiveRun({});
}

// Another save holds the mutex (in another thread, as the window's would be
// in another process) while the tool writes.
TEST(Cli_Live, WritersWaitForTheSaveMutex) {
    std::promise<void> taken;
    std::promise<void> letGo;
    std::thread holder([&] {
        const std::optional<HeldMutex> held = TakeSaveMutex(INFINITE);
        taken.set_value();
        letGo.get_future().wait();
    });
    taken.get_future().wait();
    const CliRun refused = RunTool({"--wait", "0.3", "add", "1920x1080 60Hz", "--adapter", "0000"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("another program is saving custom resolutions"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("gave up after 300 ms"), std::string::npos) << refused.err;
    EXPECT_EQ(RunTool({"show", "--adapter", "0000"}).code, 0) << "reading does not wait";

    // A writer that waits long enough goes on once the other save ends.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        letGo.set_value();
    });
    const CliRun waited = RunTool({"--wait", "20", "add", "1920x1080 60Hz", "--adapter", "0000"});
    EXPECT_EQ(waited.code, 0) << waited.err;
    release.join();
    holder.join();
    ASSERT_EQ(RunTool({"clear", "--adapter", "0000"}).code, 0);
}

}  // namespace
}  // namespace quorvane::test
