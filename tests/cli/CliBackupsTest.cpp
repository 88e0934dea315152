// What the tool tells before a save changes stored records beyond the edit,
// and text from files that never steers the terminal.
#include "store/AnsiText.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/RunExport.h"
#include "store/backends/RegFile.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/TempDir.h"

namespace quorvane::test {
namespace {

using Backups = CliFixture;

// The bytes of one record, as stored.
std::vector<std::uint8_t> Record(std::initializer_list<std::uint8_t> bytes) { return bytes; }

// Puts the same record `times` times in a row, to build values with duplicates; zero times gives
// an empty value.
std::vector<std::uint8_t> Repeated(const std::vector<std::uint8_t>& record, int times) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

// A file that import refuses, and the reason it gives.
struct RefusedImport {
    // Shown in failure messages, to tell the cases apart.
    std::string name;
    // Written to the file as they are, so the caller chooses the encoding.
    std::string bytes;
    // A part of standard error, not the whole message.
    std::string said;
};

// Each file, written to `file`, is refused by import into adapter 0001 with
// its reason, and changes nothing.
void ExpectRefused(CliFixture& fixture, const std::filesystem::path& file, const std::vector<RefusedImport>& cases) {
    // The registry file is compared byte for byte after each case, so even a rewrite that kept the
    // values but changed the layout would be noticed.
    const std::string before = ReadBytes(fixture.File());
    for (const RefusedImport& c : cases) {
        WriteBytes(file, c.bytes);
        const CliRun run = fixture.Run({"import", file.string(), "--adapter", "0001"});
        EXPECT_EQ(run.code, 2) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(ReadBytes(fixture.File()), before) << c.name;
    }
}

// Checks that the same warnings come from a command that only reads, from a dry run and from a
// real save, and that they stop once the save has put the run in its normal form.
TEST_P(Backups, EveryCommandSaysWhatASaveWouldChangeBeyondTheEdit) {
    // Three 1920x1080 60Hz records whose ignored bytes are not zero, and seven
    // identical 1024x768 60Hz records.
    std::vector<std::uint8_t> bytes = Repeated(Record({0x19, 0x20, 0x10, 0x80, 0x00, 0x01, 0x00, 0x60}), 3);
    // The ignored bytes are zero here, so these records give the duplicate warning alone. They
    // follow the three records above and are therefore counted as resolutions 4 to 10.
    const std::vector<std::uint8_t> same = Repeated(Record({0x10, 0x24, 0x07, 0x68, 0x00, 0x00, 0x00, 0x60}), 7);
    bytes.insert(bytes.end(), same.begin(), same.end());
    StoreValue("0001", {"DALNonStandardModesBCD1", win32::kRegBinary, bytes});
    const std::string adapter = "warning: adapter 0001 (Example Graphics 7800 Series): ";
    const std::vector<std::string> said = {
        adapter +
            "DALNonStandardModesBCD1, resolution 1 (1920x1080 60Hz): its bytes 5 and 6 hold 00 01, which loading "
            "ignores; a save writes them as zero\n",
        adapter + "DALNonStandardModesBCD1, resolution 3 (1920x1080 60Hz): its bytes 5 and 6 hold 00 01",
        adapter +
            "1920x1080 60Hz is stored 3 times (DALNonStandardModesBCD1, resolutions 1 to 3); a save keeps it once\n",
        adapter +
            "1024x768 60Hz is stored 7 times (DALNonStandardModesBCD1, resolutions 4 to 10); a save keeps it once\n",
    };
    const std::string before = ReadBytes(File());
    // The command that saves comes last: show and the dry run have to leave the odd records in
    // place for the next pass to report them again.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "--adapter", "0001"},
          std::vector<std::string>{"add", "1280x1024 60Hz", "--adapter", "0001", "--dry-run"},
          std::vector<std::string>{"add", "1280x1024 60Hz", "--adapter", "0001"}}) {
        const CliRun run = Run(args);
        ASSERT_EQ(run.code, 0) << run.err;
        for (const std::string& text : said)
            EXPECT_NE(run.err.find(text), std::string::npos) << args[0] << ": " << run.err;
    }
    // Shows that the last command did write, without which the silence checked below would prove
    // nothing.
    EXPECT_NE(ReadBytes(File()), before);
    // The save wrote the normal form: said before, so nothing more to say.
    const CliRun after = Run({"remove", "1280x1024 60Hz", "--adapter", "0001"});
    ASSERT_EQ(after.code, 0) << after.err;
    // The warnings expected above speak of what "a save" does, so the absence of these words means
    // that none of them came back.
    EXPECT_EQ(after.err.find("a save"), std::string::npos) << after.err;
}

// Windows takes no control character into a file name.
#ifdef _WIN32
constexpr const char* kSteeringName = "in.reg";
constexpr const char* kSteeringTarget = "out.reg";
#else
// Printed raw, the first name would set the title of a terminal window and the second would clear
// its screen.
constexpr const char* kSteeringName = "in\x1b]0;title\x07.reg";
constexpr const char* kSteeringTarget = "out\x1b[2J.reg";
#endif

// Covers two ways for control characters to reach a message: the name of a file, and a key name
// inside a file. The key is no adapter key, so import refuses the file and has to quote the name
// in its error.
TEST_P(Backups, NamesFromAFileReachTheTerminalEscaped) {
    const std::filesystem::path file = dir_ / kSteeringName;
    WriteBytes(file,
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\x1b[31mVendor]\r\n"
               "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,60\r\n");
    const CliRun run = Run({"import", file.string(), "--adapter", "0001"});
    EXPECT_EQ(run.code, 2) << run.err;
    // Looks for the raw bytes; the checks that follow look for their visible form, so dropping the
    // characters silently would not pass either.
    for (const char control : {'\x1b', '\x07'}) EXPECT_EQ(run.err.find(control), std::string::npos) << run.err;
#ifndef _WIN32
    EXPECT_NE(run.err.find("in\\x1b]0;title\\x07.reg"), std::string::npos) << run.err;
#endif
    // The first of the two backslashes is the path separator, the second begins the escape written
    // out as text.
    EXPECT_NE(run.err.find("SOFTWARE\\\\x1b[31mVendor"), std::string::npos) << run.err;

    // The same for a command that succeeds, whose message goes to standard output.
    const std::filesystem::path target = dir_ / kSteeringTarget;
    const CliRun exported = Run({"export", target.string(), "--adapter", "0001"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(exported.out.find('\x1b'), std::string::npos) << exported.out;
#ifndef _WIN32
    EXPECT_NE(exported.out.find("out\\x1b[2J.reg"), std::string::npos) << exported.out;
#endif
}

// For each run: store it, export it, spoil the adapter, import the file and compare. The adapter
// is then spoiled again and the same file applied through ParseRegFile and ApplyRegOperations,
// which stand for regedit, so a backup is shown to work without the tool.
TEST_P(Backups, EveryExportRestoresExactly) {
    // Odd runs the store can meet: export, import over a changed adapter,
    // export again: the same file, the same values.
    std::vector<std::uint8_t> sixty = RecordsOf({"1920x1080 60Hz", "1280x1024 60Hz", "800x600 60Hz"});
    // Three records take 24 bytes; the other 36 are filled with 0x11, so the value has bytes that
    // are neither records nor zero padding, and its length is no multiple of 8.
    sixty.resize(60, 0x11);  // 7 records' room and 4 stray bytes
    std::vector<std::uint8_t> gap = RecordsOf({"1920x1080 60Hz", "1280x1024 60Hz"});
    // Offset 8 is the end of the first record, so the order is record, eight zero bytes, record.
    gap.insert(gap.begin() + 8, 8, 0);  // an empty slot in the middle
    std::vector<NamedValue> seventy;
    for (int n = 1; n <= 70; ++n)
        seventy.push_back({ModeValueName(n), win32::kRegBinary, RecordsOf({"1024x768 60Hz"})});
    // Bytes as the registry holds them: UTF-16LE, here without a NUL.
    const auto utf16 = [](std::u16string_view text) {
        // Low byte first: U+03A9 becomes A9 03. Units are copied one by one and not checked, which
        // lets a lone surrogate through.
        std::vector<std::uint8_t> bytes;
        for (char16_t unit : text) {
            bytes.push_back(static_cast<std::uint8_t>(unit));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return bytes;
    };
    // A text ending in one NUL.
    const auto text = [&](std::u16string_view units) { return utf16(std::u16string(units) + u'\0'); };
    std::vector<std::uint8_t> odd = utf16(u"1920x1080");
    odd.pop_back();  // 17 bytes: the last character cut in half
    // One record (1920x1080 60Hz) whose last two bytes are no UTF-16 NUL.
    const std::vector<std::uint8_t> record = Record({0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x60});
    // Takes its argument by value, so the caller's bytes stay as they were and can still serve as
    // the run before regedit's change.
    const auto withNul = [](std::vector<std::uint8_t> bytes) {
        bytes.insert(bytes.end(), {0, 0});
        return bytes;
    };
    // Values at the numbers given, each holding one record; gaps between.
    const auto at = [](std::initializer_list<int> numbers) {
        std::vector<NamedValue> values;
        for (int n : numbers) {
            // The refresh rate comes from the number, so the values of one case differ and a
            // mix-up between them shows. The remainder keeps it from 1 to 200: value 40 gets 41Hz,
            // value 12000 gets 1Hz.
            values.push_back(
                {ModeValueName(n), win32::kRegBinary, RecordsOf({"1024x768 " + std::to_string(n % 200 + 1) + "Hz"})});
        }
        return values;
    };
    // regedit ends a text without its NUL with one: `byRegedit` is what it
    // then stores, where that differs. A registry file read as regedit reads
    // it holds no such text: those runs are taken from hives only.
    const struct {
        std::string name;
        std::vector<NamedValue> run;
        bool hiveOnly = false;
        // Left empty when regedit stores the run as it is; the last comparison of the loop then
        // falls back to `run`.
        std::vector<NamedValue> byRegedit = {};
    } cases[] = {
        {"a value beyond a gap", at({1, 2, 5})},
        {"several beyond gaps", at({1, 3, 7, 40})},
        {"beyond 64", at({1, 2, 65, 66})},
        {"a gap right after 1", at({1, 3})},
        {"no value 1 but 2 and 3", at({2, 3})},
        {"one far out", at({1, 12000})},
        {"60 bytes", {{"DALNonStandardModesBCD1", win32::kRegBinary, sixty}}},
        {"REG_NONE", {{"DALNonStandardModesBCD1", win32::kRegNone, RecordsOf({"1920x1080 60Hz"})}}},
        {"short and empty",
         {{"DALNonStandardModesBCD1", win32::kRegBinary, RecordsOf({"1920x1080 60Hz"})},
          {"DALNonStandardModesBCD2", win32::kRegBinary, {0x19, 0x20, 0x10}},
          {"DALNonStandardModesBCD3", win32::kRegBinary, {}}}},
        {"empty slot", {{"DALNonStandardModesBCD1", win32::kRegBinary, gap}}},
        {"over 512 bytes", {{"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(520, 0x19)}}},
        {"70 values", seventy},
        {"REG_SZ", {{"DALNonStandardModesBCD1", win32::kRegSz, text(u"1920x1080 60Hz caf\u00E9")}}},
        {"REG_EXPAND_SZ", {{"DALNonStandardModesBCD1", win32::kRegExpandSz, text(u"%SystemRoot%\\modes")}}},
        // Texts no code page holds, kept as they are.
        {"REG_SZ beyond ANSI", {{"DALNonStandardModesBCD1", win32::kRegSz, text(u"\u03A9-\u0416")}}},
        {"REG_SZ with a lone surrogate",
         {{"DALNonStandardModesBCD1", win32::kRegSz,
           text(u"a\xD800"
                u"b")}}},
        {"odd-length REG_SZ", {{"DALNonStandardModesBCD1", win32::kRegSz, odd}}},
        {"REG_SZ without its NUL",
         {{"DALNonStandardModesBCD1", win32::kRegSz, utf16(u"1920x1080")}},
         true,
         {{"DALNonStandardModesBCD1", win32::kRegSz, text(u"1920x1080")}}},
        {"REG_EXPAND_SZ without its NUL",
         {{"DALNonStandardModesBCD1", win32::kRegExpandSz, utf16(u"%SystemRoot%")}},
         true,
         {{"DALNonStandardModesBCD1", win32::kRegExpandSz, text(u"%SystemRoot%")}}},
        {"REG_SZ holding records",
         {{"DALNonStandardModesBCD1", win32::kRegSz, Repeated(record, 2)}},
         true,
         {{"DALNonStandardModesBCD1", win32::kRegSz, withNul(Repeated(record, 2))}}},
        {"REG_MULTI_SZ holding one record",
         {{"DALNonStandardModesBCD1", win32::kRegMultiSz, record}},
         true,
         {{"DALNonStandardModesBCD1", win32::kRegMultiSz, withNul(record)}}},
    };
    const std::filesystem::path first = dir_ / "first.reg";
    const std::filesystem::path second = dir_ / "second.reg";
    for (const auto& c : cases) {
        // The type of registry under test is the parameter of the test, so these cases are passed
        // over in the registry file's turn and run in the hive's.
        if (c.hiveOnly && GetParam() != RegistryKind::Hive) continue;
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, not once per case, so it is called again here
        // before the next case stores its run.
        SetUp();
        MemoryRegistry registry = ReadRegistry();
        // The values that the adapter has already must go first, or they would be exported along
        // with the case's own.
        for (const NamedValue& value : EveryRunValueOf("0001")) registry.DeleteValue(KeyOf("0001"), value.name);
        for (const NamedValue& value : c.run) registry.SetValue(KeyOf("0001"), value.name, value.type, value.bytes);
        WriteRegistry(registry);
        // Checks that the run got through being written and read back unchanged. If the store
        // altered it here, the comparisons after the import would blame the export.
        ASSERT_EQ(EveryRunValueOf("0001"), c.run);
        const CliRun exported = Run({"export", first.string(), "--adapter", "0001"});
        ASSERT_EQ(exported.code, 0) << exported.err;
        // The adapter changed since: its run saved anew, each value beyond
        // the run changed, and values where there were none, also beyond 64.
        const auto change = [&] {
            // An ASSERT inside this lambda leaves the lambda only, not the test, and the failure
            // is still recorded.
            ASSERT_EQ(Run({"clear", "--adapter", "0001", "--force"}).code, 0);
            MemoryRegistry changed = ReadRegistry();
            // A single byte 0x42 differs from every value of the cases, so an import that skipped
            // one would be found out.
            for (const NamedValue& value : c.run)
                changed.SetValue(KeyOf("0001"), value.name, win32::kRegBinary, std::vector<std::uint8_t>{0x42});
            // Relies on the values of each case being listed in rising order, so that the last has
            // the highest number.
            const int highest = ModeValueNumber(c.run.back().name).value_or(0);
            for (int n : {3, 64, highest + 1}) {
                // Adds a value only where the run has none: for the run 1 and 3, number 3 is
                // passed over and 64 and 4 are added. Import leaves a value that the backup does
                // not name, so an added one must have a number that the export deletes, or the run
                // could not come back exactly.
                if (!changed.GetValue(KeyOf("0001"), ModeValueName(n)) && n <= kExportDeletesAtMost) {
                    changed.SetValue(KeyOf("0001"), ModeValueName(n), win32::kRegBinary, RecordsOf({"800x600 60Hz"}));
                }
            }
            WriteRegistry(changed);
            // Makes sure that there is something to restore; otherwise an import that did nothing
            // would pass.
            ASSERT_NE(EveryRunValueOf("0001"), c.run);
        };
        change();
        const CliRun imported = Run({"import", first.string(), "--adapter", "0001"});
        ASSERT_EQ(imported.code, 0) << imported.err;
        // Names, types and bytes must all be back, and the values added by `change` gone.
        EXPECT_EQ(EveryRunValueOf("0001"), c.run);
        ASSERT_EQ(Run({"export", second.string(), "--adapter", "0001"}).code, 0);
        // The second export is made from the restored adapter, so nothing in the file may vary
        // between two exports of the same run.
        EXPECT_EQ(ReadBytes(second), ReadBytes(first));
        // As regedit reads the file: the same values, none deleted that was there.
        change();
        // Starts from the spoiled adapter again, not from the one that the tool has just restored.
        MemoryRegistry byRegedit = ReadRegistry();
        std::vector<RegOperation> operations = ParseRegFile(ReadBytes(first));
        for (RegOperation& op : operations) op.keyPath = KeyOf("0001");  // the hive's own control set
        ApplyRegOperations(operations, byRegedit);
        WriteRegistry(byRegedit);
        EXPECT_EQ(EveryRunValueOf("0001"), c.byRegedit.empty() ? c.run : c.byRegedit);
        // Both files go, so that the next case does not export onto files left by this one.
        std::filesystem::remove(first);
        std::filesystem::remove(second);
    }
}

// The hand-written file has the type word "HEX" in capitals on its fifth line, counting the
// header, the blank line, the key and the description. The commands must warn about that line and
// still succeed.
TEST(Backups_Skipped, LinesRegeditPassesOverAreSaidOnEveryCommand) {
    TempDir dir;
    const std::filesystem::path file = dir / "hand.reg";
    const std::string key = "[HKEY_LOCAL_MACHINE\\" + AdapterKeyPath("0001") + "]\r\n";
    WriteBytes(file, "Windows Registry Editor Version 5.00\r\n\r\n" + key +
                         "\"DriverDesc\"=\"Example Graphics\"\r\n"
                         "\"DALNonStandardModesBCD1\"=HEX:19,20,10,80,00,00,00,60\r\n");
    // Neither command writes, so the second finds the line still there.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show"}, std::vector<std::string>{"add", "1280x1024 60Hz", "--dry-run"}}) {
        std::vector<std::string> all{"--registry", file.string()};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = RunTool(all);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("warning: '" + file.string() + "': line 5 is passed over, as regedit passes over it: "),
                  std::string::npos)
            << args[0] << ": " << run.err;
    }
}

// Adding a resolution and removing it again has to give back the file byte for byte, the hand-made
// line breaks and tabs included, and not merely the same values.
TEST(Backups_OwnLines, AValueThatComesBackKeepsItsLines) {
    // A run value laid out by hand: four bytes a line, each after a tab.
    TempDir dir;
    const std::filesystem::path file = dir / "hand.reg";
    std::string value = "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,\\\r\n";
    // Fifteen more lines of four bytes make 64 bytes in all. The first of them completes the
    // 1920x1080 record, the other fourteen are zeros: seven empty slots. The last line has no
    // comma and no backslash, as it ends the value.
    for (int line = 1; line < 16; ++line)
        value += std::string("\t") + (line == 1 ? "00,00,00,60" : "00,00,00,00") + (line < 15 ? ",\\" : "") + "\r\n";
    const std::string original = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" +
                                 AdapterKeyPath("0001") + "]\r\n\"DriverDesc\"=\"Example Graphics\"\r\n" + value;
    WriteBytes(file, original);
    const CliRun added = RunTool({"--registry", file.string(), "add", "1280x1024 60Hz"});
    ASSERT_EQ(added.code, 0) << added.err;
    const std::string withAdded = ReadBytes(file);
    EXPECT_NE(withAdded, original);
    // The new record comes first and the old one moves back by eight bytes, yet the lines still
    // hold four bytes and begin with a tab.
    EXPECT_NE(withAdded.find("=hex:12,80,10,24,\\\r\n\t00,00,00,60,\\\r\n\t19,20,10,80,\\\r\n"), std::string::npos)
        << withAdded;
    const CliRun removed = RunTool({"--registry", file.string(), "remove", "1280x1024 60Hz"});
    ASSERT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(ReadBytes(file), original);
}

// Takes a good export of two values and spoils it in several ways, next to two hand-written files
// that hold no resolution. The refusals rest on the completeness line, which says how many values
// the file sets and which numbers it deletes.
TEST_P(Backups, ImportRefusesWhatAnExportNeverHolds) {
    StoreValue("0001", {"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"640x480 60Hz"})});
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    const std::string whole = ReadBytes(file);
    // An export is UTF-16LE text, so whatever is looked for or inserted in its bytes has to be
    // converted first.
    const auto utf16 = [](std::string_view ascii) { return Utf16LeFromAnsi(ascii); };
    const std::string lineEnd = utf16("\r\n");
    const std::size_t checkLine = whole.find(utf16("; quorvane-cli export: 2 values, digest "));
    ASSERT_NE(checkLine, std::string::npos);
    // The position just after the line's own end, where a second completeness line can be put in
    // without breaking the first.
    const std::size_t checkEnd = whole.find(lineEnd, checkLine) + lineEnd.size();
    ASSERT_NE(whole.find(utf16(", deletes 3 to 64\r\n")), std::string::npos);
    // Cutting here keeps the values and loses the deletions: 0 of the 62 numbers from 3 to 64.
    // Cutting at the last deletion loses number 64 alone and leaves 61.
    const std::size_t firstDeletion = whole.find(utf16("\"DALNonStandardModesBCD3\"=-"));
    const std::size_t lastDeletion = whole.find(utf16("\"DALNonStandardModesBCD64\"=-"));
    ASSERT_NE(lastDeletion, std::string::npos);
    // Plain 8-bit text without a completeness line, so these two cases are refused for what they
    // hold and not for a count that fails to match.
    const std::string header =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + AdapterKeyPath("0001") + "]\r\n";
    const std::vector<RefusedImport> cases = {
        {"no byte", header + "\"DALNonStandardModesBCD1\"=hex:\r\n", "sets values of the run that hold no resolution"},
        {"empty slots only", header + "\"DALNonStandardModesBCD1\"=hex:00,00,00,00,00,00,00,00\r\n",
         "hold no resolution: importing it would remove every custom resolution"},
        {"a second completeness line",
         whole.substr(0, checkEnd) + utf16("; quorvane-cli export: 1 values, digest 0123456789abcdef\r\n") +
             whole.substr(checkEnd),
         "it has 2 completeness lines"},
        {"cut after its last value", whole.substr(0, firstDeletion), "deletes 0 of the 62 values"},
        {"cut among its deletions", whole.substr(0, lastDeletion), "deletes 61 of the 62 values"},
    };
    ExpectRefused(*this, file, cases);
    // Whole, it is imported.
    WriteBytes(file, whole);
    // The unspoiled file passes, so the refusals above come from the changes made to it.
    EXPECT_EQ(Run({"import", file.string(), "--adapter", "0001"}).code, 0);
}

// The run here is 1, 2 and 5, so its completeness line has to describe a gap: the file deletes 3
// and 4, and 6 to 64, which makes 2 + 59 = 61 numbers.
TEST_P(Backups, ImportRefusesAnExportWithAGapChanged) {
    StoreValue("0001", {"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"640x480 60Hz"})});
    StoreValue("0001", {"DALNonStandardModesBCD5", win32::kRegBinary, RecordsOf({"800x600 60Hz"})});
    const std::vector<NamedValue> stored = EveryRunValueOf("0001");
    // The fixture gives adapter 0001 one value of its own; the two stored above make three.
    ASSERT_EQ(stored.size(), 3u);
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    const std::string whole = ReadBytes(file);
    const auto utf16 = [](std::string_view ascii) { return Utf16LeFromAnsi(ascii); };
    ASSERT_NE(whole.find(utf16(", holds 1 to 2 and 5, deletes 3 to 4 and 6 to 64\r\n")), std::string::npos);
    // The line that begins with `text` taken out of the file, with the lines
    // it continues on.
    const auto without = [&](std::string_view text) {
        const std::size_t at = whole.find(utf16(text));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // string.
        EXPECT_NE(at, std::string::npos) << text;
        std::size_t end = whole.find(utf16("\r\n"), at);
        // A line that ends in a backslash goes on in the next one, so the search moves to the
        // following line end. In UTF-16LE the backslash takes 2 bytes and the line end 4, hence
        // the steps of 2 back and 4 on.
        while (end != std::string::npos && whole.compare(end - 2, 2, utf16("\\")) == 0)
            end = whole.find(utf16("\r\n"), end + 4);
        return whole.substr(0, at) + whole.substr(end + 4);
    };
    // Changes the first place where `from` stands, in a copy. "1 to 2 and 5" and "1 to 3" both
    // mean three values, so counting them cannot reveal the change; the numbers themselves have to
    // be compared.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string bytes = whole;
        const std::size_t at = bytes.find(utf16(from));
        EXPECT_NE(at, std::string::npos) << from;
        return bytes.replace(at, utf16(from).size(), utf16(to));
    };
    const std::vector<RefusedImport> cases = {
        {"the value beyond the gap taken out", without("\"DALNonStandardModesBCD5\"="), "holds 2 of the 3 values"},
        {"a deletion in the gap taken out", without("\"DALNonStandardModesBCD4\"=-"), "deletes 60 of the 61 values"},
        {"the numbers held changed", replaced("holds 1 to 2 and 5", "holds 1 to 3"), "where it was exported with"},
        {"a deletion added", whole + utf16("\"DALNonStandardModesBCD70\"=-\r\n"),
         "which it was not exported to delete"},
    };
    ExpectRefused(*this, file, cases);
    // Whole, it is imported: the value beyond the gap too.
    WriteBytes(file, whole);
    ASSERT_EQ(Run({"clear", "--adapter", "0001"}).code, 0);
    // Puts other bytes in value 5, so that its old content can come back only from the file.
    StoreValue("0001", {"DALNonStandardModesBCD5", win32::kRegBinary, RecordsOf({"1024x768 60Hz"})});
    EXPECT_EQ(Run({"import", file.string(), "--adapter", "0001"}).code, 0);
    EXPECT_EQ(EveryRunValueOf("0001"), stored);
}

// A backup of a 3-value run restored over the run grown to 70 values: it
// sets 1 to 3 and deletes 4 to 64, as it says; 65 to 70 it cannot name.
// regedit and reg import leave those, and so does import, which says so.
TEST_P(Backups, ImportLeavesWhatRegeditLeavesAndSaysSo) {
    MemoryRegistry registry = ReadRegistry();
    for (const NamedValue& value : EveryRunValueOf("0001")) registry.DeleteValue(KeyOf("0001"), value.name);
    std::vector<NamedValue> three;
    for (int n = 1; n <= 3; ++n) {
        // Values 1 to 3 get 61, 62 and 63Hz at 1024x768, while the grown run uses 800x600
        // throughout, so a restored value cannot be taken for one that was left.
        three.push_back(
            {ModeValueName(n), win32::kRegBinary, RecordsOf({"1024x768 " + std::to_string(60 + n) + "Hz"})});
        registry.SetValue(KeyOf("0001"), three.back().name, win32::kRegBinary, three.back().bytes);
    }
    WriteRegistry(registry);
    const std::filesystem::path file = dir_ / "three.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    MemoryRegistry grown = ReadRegistry();
    std::vector<NamedValue> seventy;
    for (int n = 1; n <= 70; ++n) {
        seventy.push_back({ModeValueName(n), win32::kRegBinary, RecordsOf({"800x600 " + std::to_string(n) + "Hz"})});
        grown.SetValue(KeyOf("0001"), seventy.back().name, win32::kRegBinary, seventy.back().bytes);
    }
    WriteRegistry(grown);
    std::vector<NamedValue> expected = three;
    // Index 64 holds value 65, so the six values 65 to 70 follow the three restored ones: nine in
    // all.
    expected.insert(expected.end(), seventy.begin() + 64, seventy.end());
    // As regedit and reg import read the file.
    MemoryRegistry byRegedit = grown.Clone();
    std::vector<RegOperation> operations = ParseRegFile(ReadBytes(file));
    // The file may name the key by another control set than the one the store under test uses, so
    // the operations are pointed at the key of adapter 0001.
    for (RegOperation& op : operations) op.keyPath = KeyOf("0001");
    ApplyRegOperations(operations, byRegedit);
    WriteRegistry(byRegedit);
    EXPECT_EQ(EveryRunValueOf("0001"), expected);
    // The tool.
    WriteRegistry(grown);
    // Starts from the grown run, written back just above, because the regedit pass has changed the
    // stored one.
    const CliRun imported = Run({"import", file.string(), "--adapter", "0001"});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(EveryRunValueOf("0001"), expected);
    EXPECT_NE(
        imported.err.find("the backup neither sets nor deletes DALNonStandardModesBCD65 to 70, which the adapter "
                          "holds: they stay, as regedit and reg import leave them (the driver does not read them"),
        std::string::npos)
        << imported.err;
    // Restored over what it names only, it says nothing of the kind.
    const CliRun again = Run({"import", file.string(), "--adapter", "0002"});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.err.find("neither sets nor deletes"), std::string::npos) << again.err;
}

// A backup of nothing is a real state to return to, but restoring it removes every resolution, so
// import does it only when told to.
TEST_P(Backups, AnExportOfNoValueGivesBackNoValue) {
    // Adapter 0000 has no value of the run: its backup deletes 1 to 64, and
    // restoring it leaves none (not the empty block a clear writes).
    const std::filesystem::path file = dir_ / "none.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0000"}).code, 0);
    EXPECT_NE(ReadBytes(file).find(Utf16LeFromAnsi(": 0 values, digest ")), std::string::npos);
    EXPECT_NE(ReadBytes(file).find(Utf16LeFromAnsi(", holds none, deletes 1 to 64\r\n")), std::string::npos);
    // Gives the adapter a run, so that the import has something to delete.
    ASSERT_EQ(Run({"add", "1920x1080 60Hz", "--adapter", "0000"}).code, 0);
    ASSERT_FALSE(EveryRunValueOf("0000").empty());
    // Without --allow-empty the same file is refused with exit code 2, which guards against
    // emptying an adapter by mistake.
    EXPECT_EQ(Run({"import", file.string(), "--adapter", "0000"}).code, 2);
    const CliRun imported = Run({"import", file.string(), "--adapter", "0000", "--allow-empty"});
    ASSERT_EQ(imported.code, 0) << imported.err;
    // No value at all may be left, not even one that holds zeros.
    EXPECT_EQ(EveryRunValueOf("0000"), std::vector<NamedValue>{});
}

// Builds such a file by hand: its completeness line ends after the deletions and lacks the "holds"
// part. A file cut short must still be refused, and a whole one accepted.
TEST_P(Backups, BackupsOfEarlierVersionsImportAsBefore) {
    // Their completeness line gives no numbers held; the numbers they delete
    // were not checked, so the tool leaves a value beyond the run alone.
    const NamedValue first{
        "DALNonStandardModesBCD1", win32::kRegBinary, {0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x60}};
    std::string deletions;
    // Numbers 2 to 64 make 63 deletions; the cut case stops before number 64 and so has 62.
    for (int n = 2; n <= 64; ++n) deletions += "\"" + ModeValueName(n) + "\"=-\r\n";
    // The digest is computed from the very value that the file sets, so it matches and the
    // deletions alone decide between the two cases.
    const std::string head = "Windows Registry Editor Version 5.00\r\n; quorvane-cli export: 1 values, digest " +
                             RunDigest({first}) + ", deletes 2 to 64\r\n\r\n[HKEY_LOCAL_MACHINE\\" +
                             AdapterKeyPath("0001") +
                             "]\r\n\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,60\r\n";
    // Number 5 is among the deletions of the file and is stored beyond a gap, since the adapter
    // has no values 2 to 4.
    const NamedValue beyond{"DALNonStandardModesBCD5", win32::kRegBinary, RecordsOf({"800x600 60Hz"})};
    StoreValue("0001", beyond);
    const std::filesystem::path file = dir_ / "old.reg";
    const struct {
        std::string name;
        std::string bytes;
        int code;
        std::string said;
    } cases[] = {
        {"cut among its deletions", head + deletions.substr(0, deletions.rfind("\"DALNonStandardModesBCD64")), 2,
         "deletes 62 of the 63 values (DALNonStandardModesBCD2 to 64)"},
        {"whole", head + deletions, 0, ""},
    };
    for (const auto& c : cases) {
        WriteBytes(file, c.bytes);
        const CliRun run = Run({"import", file.string(), "--adapter", "0001"});
        EXPECT_EQ(run.code, c.code) << c.name << ": " << run.err;
        // For the whole file `said` is empty, which is found in any text, so that case is judged
        // by its exit code.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
    }
    // Value 5 is still there although the file has a deletion line for it.
    EXPECT_EQ(EveryRunValueOf("0001"), (std::vector<NamedValue>{first, beyond}));
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Registry, Backups, ::testing::Values(RegistryKind::RegFile), KindName);
#else
// Each TEST_P above runs for both kinds of registry; the tests written with TEST make their own
// registry file and run once.
INSTANTIATE_TEST_SUITE_P(Registry, Backups, ::testing::Values(RegistryKind::RegFile, RegistryKind::Hive), KindName);
#endif

}  // namespace
}  // namespace quorvane::test
