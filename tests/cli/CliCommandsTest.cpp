// Every command of quorvane-cli against a .reg file and an offline hive.
#include <nlohmann/json.hpp>

#include "store/ModeRun.h"
#include "model/ClassLists.h"
#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/AnsiText.h"
#include "store/DeviceList.h"
#include "store/backends/RegFile.h"
#include "tests/cli/CliFixture.h"
#include "cli/Cli.h"

#include <sstream>
#include <streambuf>

namespace quorvane::test {
namespace {

using Cli = CliFixture;

// Returns the modes of the first list with this label, as the strings `show --json` prints. An
// unknown label gives the same empty result as an empty list, so a test that expects no modes does
// not prove that the label exists.
std::vector<std::string> ModesOf(const nlohmann::json& adapter, const std::string& label) {
    // The adapter is const, and operator[] of a const json does not create a missing key: "lists"
    // must be there.
    for (const auto& list : adapter["lists"]) {
        if (list["label"] == label) return list["modes"].get<std::vector<std::string>>();
    }
    return {};
}

// Runs `show --json` and returns its parsed output. The caller's args go after these two words, so
// they can only add options to show, such as --adapter; with none, show takes the default adapter
// 0002. A bad exit code is recorded with EXPECT because ASSERT needs a function that returns void.
// Output that is no JSON throws from parse and fails the test.
nlohmann::json ShowJson(Cli& cli, std::vector<std::string> args) {
    args.insert(args.begin(), {"show", "--json"});
    const CliRun run = cli.Run(args);
    EXPECT_EQ(run.code, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// What the window's save writes for the stored values of 0001 after `edit`.
std::vector<NamedValue> WindowSaveOf(const std::vector<NamedValue>& stored,
                                     const std::function<void(AspectLists&)>& edit) {
    // The expected bytes come from the store's own load and save, run on a registry in memory that
    // holds nothing but this one key. The fixture's registry is not touched, so the result can be
    // compared with what a command wrote there.
    MemoryRegistry memory;
    const std::string key = AdapterKeyPath("0001");
    memory.CreateKey(key);
    for (const NamedValue& value : stored) memory.SetValue(key, value.name, value.type, value.bytes);
    AspectLists lists;
    // The load must come before the edit: the save writes the lists as they stand, so entries not
    // loaded first would be missing from the expected run.
    LoadCustomModes(memory, std::string("0001"), lists);
    edit(lists);
    SaveCustomModes(memory, std::string("0001"), lists);
    return ReadAdapterRun(memory, "0001");
}

// Pins the three adapters that the tests below count on. 0002 comes last in the scan, so it is the
// one a command works on when neither --adapter nor --adapter-match is given.
TEST_P(Cli, AdaptersInScanOrderWithTheLastAsDefault) {
    const CliRun text = Run({"adapters"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out,
              "0000  Example Basic Display Adapter\n"
              "0001  Example Graphics 7800 Series\n"
              "0002  Example Graphics 580 Series  (default)\n");
    const nlohmann::json json = nlohmann::json::parse(Run({"adapters", "--json"}).out);
    EXPECT_EQ(json["adapters"].size(), 3u);
    EXPECT_EQ(json["adapters"][1]["key"], "0001");
    EXPECT_EQ(json["adapters"][1]["description"], "Example Graphics 7800 Series");
    EXPECT_EQ(json["default"], "0002");
}

TEST_P(Cli, ShowFilesEachRecordUnderItsClass) {
    // The array is copied out of the parsed document, which is a temporary and is gone at the end
    // of this statement; a plain reference into it would dangle.
    const nlohmann::json last = ShowJson(*this, {})["adapters"];
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["key"], "0002");
    EXPECT_EQ(ModesOf(last[0], "4:3"), std::vector<std::string>{"1024x768 60Hz"});
    EXPECT_EQ(ModesOf(last[0], "16:10"), std::vector<std::string>{"1680x1050 60Hz"});
    EXPECT_EQ(ModesOf(last[0], "16:9"), std::vector<std::string>{"1366x768 60Hz"});
    EXPECT_EQ(ModesOf(last[0], "Other"), std::vector<std::string>{"720x480 60Hz"});
    EXPECT_TRUE(last[0]["error"].is_null());

    // The match ignores case: "graphics" finds the two adapters with "Graphics" in their
    // description and leaves out 0000, the Basic Display Adapter. The results keep scan order, so
    // index 0 is 0001.
    const nlohmann::json graphicsAdapters = ShowJson(*this, {"--adapter-match", "graphics"})["adapters"];
    ASSERT_EQ(graphicsAdapters.size(), 2u);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro's arguments at the comma between the two modes.
    EXPECT_EQ(ModesOf(graphicsAdapters[0], "16:9"), (std::vector<std::string>{"1920x1080 60Hz", "1920x1080 75Hz"}));

    // A short number is accepted for a key, so 1 stands for 0001. In the text form a class without
    // entries prints "-", and further entries of a class stand on lines of their own with the
    // label left blank.
    const CliRun text = Run({"show", "--adapter", "1"});
    EXPECT_EQ(text.out,
              "Adapter 0001: Example Graphics 7800 Series\n"
              "  5:4    1280x1024 60Hz\n"
              "  4:3    -\n"
              "  16:10  1440x900 60Hz\n"
              "  16:9   1920x1080 60Hz\n"
              "         1920x1080 75Hz\n"
              "  Other  -\n");
}

TEST_P(Cli, AddWritesTheBytesOfASaveFromTheWindow) {
    // Taken before the command runs, since the expected save starts from the values that add
    // itself found.
    const std::vector<NamedValue> before = RunOf("0001");
    const CliRun run = Run({"add", "2560x1080 60Hz", "1280x1024 75Hz", "800x600 60Hz", "--adapter", "0001"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The command is given no --class, so it has to work out the classes that are spelled out
    // here: 2560x1080 fits none of the named ratios and goes to Other, 1280x1024 is 5:4 and
    // 800x600 is 4:3.
    const std::vector<NamedValue> expected = WindowSaveOf(before, [](AspectLists& lists) {
        lists.ListOf(AspectClass::Other).AddIfAbsent("2560x1080 60Hz");
        lists.ListOf(AspectClass::Ratio5x4).AddIfAbsent("1280x1024 75Hz");
        lists.ListOf(AspectClass::Ratio4x3).AddIfAbsent("800x600 60Hz");
    });
    EXPECT_EQ(RunOf("0001"), expected);
    // 0001 starts with four entries, and three more make seven. A value has room for eight records
    // of 8 bytes, so the run still fits in one value.
    EXPECT_EQ(RunOf("0001").size(), 1u);
}

TEST_P(Cli, AddFilesUnderTheClassNamed) {
    // Stored records carry no class: the next load files each by its ratio,
    // and the tool says so when --class names another.
    const struct {
        std::string mode;
        std::string classLabel;
        // The class that a fresh load works out from the numbers alone. 1920x1080 is 16:9 whatever
        // --class said, and 1000x600 is 5:3, which has no list of its own and so falls under
        // Other.
        std::string listedUnder;
        std::string warning;  // empty: none
    } cases[] = {
        {"1920x1080 30Hz", "other", "16:9",
         "1920x1080 30Hz is saved, but a stored resolution keeps no class: from the "
         "next load on it is listed under 16:9, not Other\n"},
        {"1000x600 60Hz", "4:3", "Other",
         "1000x600 60Hz is saved, but a stored resolution keeps no class: from the next "
         "load on it is listed under Other, not 4:3\n"},
        {"1280x960 75Hz", "4:3", "4:3", ""},
    };
    // The cases share one registry and pile up in adapter 0002. That is why the check below looks
    // for the mode in the list and does not compare the whole list.
    for (const auto& c : cases) {
        const CliRun run = Run({"add", c.mode, "--class", c.classLabel});
        ASSERT_EQ(run.code, 0) << run.err;
        // The whole of standard error is compared, so the case without a warning also proves that
        // add stayed silent when the class named is the one the ratio gives.
        EXPECT_EQ(run.err, c.warning.empty()
                               ? ""
                               : "quorvane-cli: warning: adapter 0002 (Example Graphics 580 Series): " + c.warning);
        // A second command reads the registry afresh, so the class seen here comes from the stored
        // record and not from what add held in memory.
        const std::vector<std::string> listed = ModesOf(ShowJson(*this, {})["adapters"][0], c.listedUnder);
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.mode), listed.end()) << c.mode;
    }
}

TEST_P(Cli, BadInputIsRefusedAndNothingWritten) {
    // Arguments that break a rule of form give code 2, and a well-formed request that finds no
    // adapter gives code 1. So 9999 gives 2, because keys end at 0999, but 0007 gives 1, because
    // it is a possible key that no adapter has. One bad mode refuses the whole command: 0001 does
    // hold 1920x1080 60Hz, yet it is not removed when 1920x0 60Hz stands beside it.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string error;
    } cases[] = {
        {{"add", "1920x1080 60hz"}, 2, "is not a resolution of the form"},
        {{"add", "12345x1080 60Hz"}, 2, "width"},
        {{"add", "1920x0 60Hz"}, 2, "must be above zero"},
        {{"add", "1920x1080 60Hz", "--class", "21:9"}, 2, "--class '21:9' is no class"},
        {{"add", "1920x1080 60Hz", "--adapter", "1", "--adapter-match", "Example"}, 2, "excludes"},
        {{"add", "1920x1080 60Hz", "--adapter", "0007"}, 1, "no adapter with the key '0007'"},
        {{"show", "--adapter", "Graphics"}, 2, "--adapter 'Graphics' is no adapter key"},
        {{"show", "--adapter", "9999"}, 2, "--adapter '9999' is no adapter key; keys are 0000 to 0999"},
        {{"add", "1920x1080 60Hz", "--adapter", "1000"}, 2, "--adapter '1000' is no adapter key"},
        {{"clear", "--adapter-match", "Quorbit"}, 1, "contains 'Quorbit'"},
        {{"add"}, 2, "MODE"},
        {{"clear", "--adapter-match", ""}, 2, "--adapter-match '' is blank"},
        {{"clear", "--adapter-match", " \t "}, 2, "is blank and would select every adapter"},
        {{"add", "1920x1080 60Hz", "--class", ""}, 2, "--class '' is no class"},
        {{"remove", "bad"}, 2, "'bad' is not a resolution of the form"},
        {{"remove", "1920x1080 60Hz", "1920x0 60Hz", "--adapter", "0001"}, 2, "must be above zero"},
        {{"frobnicate"}, 2, "'frobnicate' is no command of quorvane-cli; the commands are adapters, show, add"},
        {{"1920x1080 60Hz"}, 2, "'1920x1080 60Hz' is no command"},
        {{}, 2, "subcommand"},
        {{"show", "--adapter="}, 2, "--adapter= gives --adapter no value"},
        {{"--wait", "nan", "add", "1000x600 60Hz"}, 2, "--wait takes a number of seconds from 0 to 86400, not 'nan'"},
        {{"--wait", "abc", "add", "1000x600 60Hz"}, 2, "--wait takes a number of seconds from 0 to 86400, not 'abc'"},
        {{"--wait", "86401", "add", "1000x600 60Hz"}, 2, "from 0 to 86400, not '86401'"},
        {{"add", "0x1 0Hz"}, 2, "The width of '0x1 0Hz' must be above zero."},
        {{"add", "1920x1080 0Hz"}, 2, "The refresh rate of '1920x1080 0Hz' must be above zero."},
        {{"timing", "1920x1080 0Hz"}, 2, "The refresh rate of '1920x1080 0Hz' must be above zero."},
        {{"--wait", "-1", "add", "1000x600 60Hz"}, 2, "--wait"},
    };
    // Taken once for the whole loop: no case may change the file, so the same bytes must hold
    // after each of them.
    const std::string before = ReadBytes(File());
    for (const auto& c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // Exactly one line break means exactly one line of error, with no usage text printed after
        // it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadBytes(File()), before) << run.err;
    }
}

TEST_P(Cli, RemoveTakesTheEntryFromItsList) {
    ASSERT_EQ(Run({"remove", "1920x1080 75Hz", "--adapter", "0001"}).code, 0);
    EXPECT_EQ(ModesOf(ShowJson(*this, {"--adapter", "0001"})["adapters"][0], "16:9"),
              std::vector<std::string>{"1920x1080 60Hz"});

    // Taken after the successful removal above, so it is the state that the second remove must
    // leave alone.
    const std::string before = ReadBytes(File());
    const CliRun absent = Run({"remove", "640x480 60Hz", "--adapter", "0001"});
    // Removing what is not there counts as success, since the wanted state already holds. The note
    // about the entry goes to standard error and the result to standard output, and the file is
    // not even rewritten.
    EXPECT_EQ(absent.code, 0);
    EXPECT_NE(absent.err.find("640x480 60Hz is not listed"), std::string::npos);
    EXPECT_NE(absent.out.find("nothing to change"), std::string::npos);
    EXPECT_EQ(ReadBytes(File()), before);
}

TEST_P(Cli, TheSameNumbersWrittenAnotherWayAreOneEntry) {
    // 0002 holds 1024x768 60Hz.
    const std::string before = ReadBytes(File());
    // First one other spelling alone, then two in one command. Both must be recognised as the
    // stored 1024x768 60Hz, so the comparison goes by the numbers and not by the text.
    for (const std::vector<std::string>& modes :
         {std::vector<std::string>{"1024x0768 60Hz"}, std::vector<std::string>{"1024x768 060Hz", "1024x0768 60Hz"}}) {
        std::vector<std::string> args{"add"};
        args.insert(args.end(), modes.begin(), modes.end());
        const CliRun run = Run(args);
        EXPECT_EQ(run.code, 0) << run.err;
        for (const std::string& mode : modes) {
            // The message repeats the spelling the user typed and then names the stored one, so
            // both texts have to appear in it.
            EXPECT_NE(run.err.find(mode + " is already listed under 4:3 as 1024x768 60Hz\n"), std::string::npos)
                << run.err;
        }
        EXPECT_NE(run.out.find("nothing to change"), std::string::npos) << run.out;
        EXPECT_EQ(ReadBytes(File()), before) << modes.front();
    }

    // Two new texts of the same numbers in one add: the first is added.
    const CliRun twice = Run({"add", "0800x600 60Hz", "800x0600 60Hz"});
    ASSERT_EQ(twice.code, 0) << twice.err;
    // The line break right after the class matters: this message has no "as ..." part, unlike the
    // one for an entry that was already stored.
    EXPECT_NE(twice.err.find("800x0600 60Hz is already listed under 4:3\n"), std::string::npos) << twice.err;
    // The added entry reads back as 800x600 although it was typed 0800x600. The record holds four
    // digits for a width, 08 and 00, so the leading zero of the input leaves no trace.
    EXPECT_EQ(ModesOf(ShowJson(*this, {})["adapters"][0], "4:3"),
              (std::vector<std::string>{"1024x768 60Hz", "800x600 60Hz"}));

    // remove takes the entry out however its numbers are written.
    const CliRun removed = Run({"remove", "1024x0768 060Hz", "0800x0600 60Hz"});
    ASSERT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(removed.err, "");
    EXPECT_EQ(ModesOf(ShowJson(*this, {})["adapters"][0], "4:3"), std::vector<std::string>{});
}

TEST_P(Cli, SuggestAndClearWriteWholeBlocks) {
    // The match selects 0001 and 0002, and one command writes both. By the rule of t div 8 + 1
    // values for t entries, three values mean that each adapter ends with 16 to 23 entries.
    ASSERT_EQ(Run({"suggest", "--adapter-match", "Graphics"}).code, 0);
    for (const char* key : {"0001", "0002"}) {
        const std::vector<NamedValue> run = RunOf(key);
        ASSERT_EQ(run.size(), 3u) << key;
        // A save writes full values of 64 bytes, eight records of 8 bytes, and does not cut the
        // last one to the records in use.
        for (const NamedValue& value : run) EXPECT_EQ(value.bytes.size(), 64u);
    }
    // Without an adapter option clear works on the default 0002 only. An empty list still takes
    // one value (0 div 8 + 1), which is all zeros, and the two further values that suggest wrote
    // are deleted. The last check shows that 0001 keeps its three.
    ASSERT_EQ(Run({"clear"}).code, 0);
    const std::vector<NamedValue> cleared = RunOf("0002");
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].bytes, std::vector<std::uint8_t>(64, 0));
    EXPECT_EQ(RunOf("0001").size(), 3u);
}

TEST_P(Cli, DryRunShowsTheValuesAndWritesNothing) {
    // A second value in the run gives the plan of clear something to delete; with value 1 alone
    // its list of deletions would have nothing to show.
    StoreValue("0001", {"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"640x480 60Hz"})});
    const std::string before = ReadBytes(File());
    // The four commands that edit the lists, each with input that would change 0001. The file is
    // compared after each one, because a later dry run must start from the same state.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add", "2560x1440 60Hz"}, {"remove", "1920x1080 75Hz"}, {"suggest"}, {"clear"}}) {
        std::vector<std::string> full = args;
        full.insert(full.end(), {"--adapter", "0001", "--dry-run"});
        const CliRun run = Run(full);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("Dry run: nothing was written."), std::string::npos) << run.out;
        EXPECT_EQ(ReadBytes(File()), before) << args[0];
    }
    const CliRun clear = Run({"clear", "--adapter", "0001", "--dry-run", "--json"});
    // The plan is copied out before the parsed document is destroyed at the end of the statement.
    // It lists the names to delete apart from the values to write, so value 1, which is
    // overwritten, stands under "written" only.
    const nlohmann::json plan = nlohmann::json::parse(clear.out)["adapters"][0]["plan"];
    EXPECT_EQ(plan["deleted"], nlohmann::json::array({"DALNonStandardModesBCD2"}));
    ASSERT_EQ(plan["written"].size(), 1u);
    EXPECT_EQ(plan["written"][0]["name"], "DALNonStandardModesBCD1");
    // The first byte stands without a blank and the loop adds 63 more, which makes the 64 bytes of
    // one value.
    std::string zeros = "00";
    for (int i = 1; i < 64; ++i) zeros += " 00";
    EXPECT_EQ(plan["written"][0]["data"], zeros);
}

TEST_P(Cli, UnreadableStoredValuesAreNotDroppedWithoutForce) {
    std::vector<std::uint8_t> broken = RecordsOf({"800x600 60Hz"});
    // The first byte holds the two leading digits of the width. 800 is stored as 08 00, so the
    // width now reads 1A00, and A is no decimal digit.
    broken[0] = 0x1A;  // not a decimal digit
    StoreValue("0002", {"DALNonStandardModesBCD2", win32::kRegBinary, broken});
    const std::string before = ReadBytes(File());

    const CliRun show = Run({"show"});
    // A fault in the run gives exit code 1, yet the entries read before it are still printed. The
    // stored value 1 is sound, so 1024x768 60Hz shows up.
    EXPECT_EQ(show.code, 1);
    EXPECT_NE(show.out.find("1024x768 60Hz"), std::string::npos);  // what was read before it
    EXPECT_NE(show.err.find("adapter 0002 (Example Graphics 580 Series): reading stopped at DALNonStandardModesBCD2, "
                            "resolution 1 (bytes 1 to 8): its width is stored as the digits '1A00', which are not "
                            "a decimal number"),
              std::string::npos)
        << show.err;

    // A save writes back only what could be read, so the unreadable value would be lost. add
    // therefore stops, points to --force and leaves the file byte for byte as it was.
    const CliRun add = Run({"add", "1920x1080 60Hz"});
    EXPECT_EQ(add.code, 1);
    EXPECT_NE(add.err.find("--force"), std::string::npos) << add.err;
    EXPECT_EQ(ReadBytes(File()), before);

    const CliRun forced = Run({"add", "1920x1080 60Hz", "--force"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_NE(forced.err.find("warning"), std::string::npos);
    // show gives code 1 as long as the unreadable value is in the run, so code 0 here proves that
    // the forced save replaced or removed it.
    EXPECT_EQ(Run({"show"}).code, 0);
}

TEST_P(Cli, StoredFaultsAreNamedInPlainWords) {
    std::vector<std::uint8_t> zeroHeight = RecordsOf({"800x600 60Hz", "640x480 60Hz"});
    // The second record starts at byte 8. Its width is in bytes 8 and 9 and its height in 10 and
    // 11, so 640x480 becomes 640x0 while the first record stays sound. The message counts from one
    // and calls this record bytes 9 to 16.
    zeroHeight[10] = zeroHeight[11] = 0;
    std::vector<std::uint8_t> stray = RecordsOf({"800x600 60Hz"});
    // resize fills only the bytes it adds, so the 8 bytes of the record stay and four bytes of
    // 0xEE follow them: 12 bytes, one whole record and half of another.
    stray.resize(12, 0xEE);
    // The 520 bytes of the first case are 65 whole records, so length is their only fault, with
    // the limit at 64 records or 512 bytes. Stray bytes are the one case that does not stop the
    // read: show warns and still returns 0.
    const struct {
        const char* name;
        NamedValue value;  // stored as value 2 of adapter 0002
        int showCode;
        std::string said;     // in every message about the value
        std::string notSaid;  // the bare message of the model
    } cases[] = {
        {"too long",
         {"DALNonStandardModesBCD2", win32::kRegBinary, std::vector<std::uint8_t>(520, 0)},
         1,
         "DALNonStandardModesBCD2: it holds 520 bytes, more than the 512 (64 resolutions) that a value can hold",
         "Invalid data type"},
        {"zero height",
         {"DALNonStandardModesBCD2", win32::kRegBinary, zeroHeight},
         1,
         "DALNonStandardModesBCD2, resolution 2 (bytes 9 to 16): its height is 0, and a resolution needs a height above zero",
         "Floating point"},
        {"zero size",
         {"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"0x0 60Hz"})},
         1,
         "its width and height are both 0",
         "Invalid floating point"},
        {"text",
         {"DALNonStandardModesBCD2", win32::kRegSz, {'1', 0}},
         1,
         "DALNonStandardModesBCD2: it holds text (REG_SZ) where the driver expects bytes (REG_BINARY)",
         "Invalid data type"},
        {"number",
         {"DALNonStandardModesBCD2", win32::kRegDword, {1, 0, 0, 0}},
         1,
         "it holds a number (REG_DWORD)",
         "Invalid data type"},
        {"stray bytes",
         {"DALNonStandardModesBCD2", win32::kRegBinary, stray},
         0,
         "warning: adapter 0002 (Example Graphics 580 Series): DALNonStandardModesBCD2 holds 12 bytes: 1 resolution and 4 "
         "stray bytes after them, which are no whole record and are ignored",
         "error"},
    };
    for (const auto& c : cases) {
        // Each case writes over value 2, so the cases do not add up. Value 1 stays readable
        // throughout, which puts the reported fault in value 2.
        StoreValue("0002", c.value);
        const CliRun show = Run({"show"});
        EXPECT_EQ(show.code, c.showCode) << c.name << ": " << show.err;
        EXPECT_NE(show.err.find("adapter 0002 (Example Graphics 580 Series)"), std::string::npos)
            << c.name << ": " << show.err;
        EXPECT_NE(show.err.find(c.said), std::string::npos) << c.name << ": " << show.err;
        EXPECT_EQ(show.err.find(c.notSaid), std::string::npos) << c.name << ": " << show.err;
        // What follows expects add to be refused, and that holds only for faults that stop the
        // read.
        if (c.showCode == 0) continue;
        const CliRun add = Run({"add", "1920x1080 60Hz"});
        EXPECT_EQ(add.code, 1) << c.name;
        EXPECT_NE(add.err.find(c.said), std::string::npos) << c.name << ": " << add.err;
        EXPECT_EQ(add.err.find(c.notSaid), std::string::npos) << c.name << ": " << add.err;
    }
}

// n distinct resolutions, all of the class Other.
std::vector<std::string> ManyModes(int n) {
    // Widths run from 1000 upwards, so no two modes are equal. At a height of 100 the ratio is 10
    // or more, far from the named classes. A stored width has four digits, so n must stay at 9000
    // or below.
    std::vector<std::string> modes;
    for (int i = 0; i < n; ++i) modes.push_back(std::to_string(1000 + i) + "x100 60Hz");
    return modes;
}

TEST_P(Cli, ASaveOfMoreThan64ValuesIsRefused) {
    // t entries take t div 8 + 1 values: 511 take 64, 512 would take 65.
    std::vector<std::string> args = ManyModes(511);
    args.insert(args.begin(), "add");
    args.insert(args.end(), {"--adapter", "0000"});
    const CliRun fits = Run(args);
    // Adapter 0000 starts without entries. 511 div 8 is 63, and 63 + 1 gives the 64 values that
    // are just allowed.
    ASSERT_EQ(fits.code, 0) << fits.err;
    EXPECT_EQ(RunOf("0000").size(), 64u);

    const std::string before = ReadBytes(File());
    // 999x100 is not among the widths from 1000 up, so it counts as a new entry and makes 512,
    // which is 64 + 1 values. The dry run has to refuse it as well. In the third case "a" matches
    // every adapter of the fixture: 0001 and 0002 would have room, but one adapter over the limit
    // stops the whole command before anything is written.
    for (const std::vector<std::string>& more : std::vector<std::vector<std::string>>{
             {"add", "999x100 60Hz", "--adapter", "0000"},
             {"add", "999x100 60Hz", "--adapter", "0000", "--dry-run"},
             {"add", "999x100 60Hz", "--adapter-match", "a"}}) {  // all three: none is saved
        const CliRun run = Run(more);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find("512 resolutions would take 65 values; a save writes at most 64 values, which hold 511"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadBytes(File()), before);
    }
}

TEST_P(Cli, ExportKeepsWhatALongerRunLeftPast64AndDeletesOnlyWhatIsMissing) {
    // 0001 has value 1 only, so these six stand behind a gap from 2 to 64.
    for (int n = 65; n <= 70; ++n)
        StoreValue("0001", {ModeValueName(n), win32::kRegBinary, RecordsOf({"640x480 60Hz"})});
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    const std::string bytes = ReadBytes(file);
    // The export deletes the numbers that are missing, 2 to 64, and also 71, the first free number
    // after the values that stand past 64. The search text is turned into UTF-16LE because that is
    // how the file is written.
    for (const char* line :
         {"\"DALNonStandardModesBCD2\"=-\r\n", "\"DALNonStandardModesBCD64\"=-\r\n",
          "\"DALNonStandardModesBCD65\"=hex:", "\"DALNonStandardModesBCD70\"=hex:",
          "\"DALNonStandardModesBCD71\"=-\r\n", "holds 1 and 65 to 70, deletes 2 to 64 and 71\r\n"}) {
        EXPECT_NE(bytes.find(Utf16LeFromAnsi(line)), std::string::npos) << line;
    }
    // The other side of the same rule: a number that exists must not be marked for deletion, and
    // nothing past the first free number is mentioned.
    for (const char* line :
         {"\"DALNonStandardModesBCD65\"=-", "\"DALNonStandardModesBCD70\"=-", "DALNonStandardModesBCD72"}) {
        EXPECT_EQ(bytes.find(Utf16LeFromAnsi(line)), std::string::npos) << line;
    }
}

TEST_P(Cli, NamesAndStringsOutsideAnsiSurviveAWrite) {
    // The fixture's registry as Windows holds it, with texts that have no
    // ANSI form in keys and values that no command touches.
    MemoryRegistry held = RegistryFromRegFile(FormatRegFile(ExportKey(registry_, "SYSTEM")));
    // Turns UTF-8 text into the bytes of a registry string. The terminator is part of the data, so
    // the callers pass string_views with an explicit length; built from a plain literal, a
    // string_view would end before the first zero byte.
    const auto utf16 = [](std::string_view utf8) {
        const std::string units = Utf16LeFromUtf8(utf8);
        return std::vector<std::uint8_t>(units.begin(), units.end());
    };
    const std::string other = "SYSTEM\\\xD0\x94\xD1\x80\xD1\x83\xD0\xB3\xD0\xBE\xD0\xB9 \xE8\xA1\xA8\\\xE5\xAD\x90";
    // The 12 bytes are two characters of three bytes, a blank, one character of four bytes and the
    // terminator. The four-byte character lies beyond the 16-bit range and becomes a surrogate
    // pair in UTF-16.
    held.SetValue(KeyOf("0000"), "DriverDesc", win32::kRegSz,
                  utf16(std::string_view("\xE8\xA1\xA8\xE7\xA4\xBA \xF0\x9F\x98\x80\0", 12)));
    // The name is written as two literals because a hex escape takes in every hex digit that
    // follows: in one literal the "e" would become part of \x9F.
    held.SetValue(KeyOf("0001"),
                  "Gr\xC3\xB6\xC3\x9F"
                  "e \xE8\xA1\xA8",
                  win32::kRegSz, utf16(std::string_view("\xE5\x80\xA4 \xE2\x9C\x93\0", 8)));
    // Two strings of one character each. Each ends with a zero, and one more zero ends the list: 2
    // + 1 + 2 + 1 + 1 = 7 bytes.
    held.SetValue(KeyOf("0001"), "\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA", win32::kRegMultiSz,
                  utf16(std::string_view("\xD0\xB0\0\xD0\xB1\0\0", 7)));
    // Read in little-endian order these are the units D800, 0041 and 0000. The first opens a
    // surrogate pair that never closes, so the text has no valid UTF-8 form, and only a write that
    // carries the raw bytes along can keep it.
    held.SetValue(other, "\xE5\x90\x8D", win32::kRegExpandSz,
                  std::vector<std::uint8_t>{0x00, 0xD8, 0x41, 0x00, 0x00, 0x00});  // a lone surrogate
    WriteRegistry(held);

    const CliRun run = Run({"add", "2560x1080 60Hz", "--adapter", "0001"});
    ASSERT_EQ(run.code, 0) << run.err;
    const MemoryRegistry after = ReadRegistry();
    // Makes two value lists comparable: sorting takes out the order, which a write need not keep.
    // With withRun false the values of the run are dropped as well, because add is meant to change
    // those.
    const auto sorted = [](std::vector<NamedValue> values, bool withRun) {
        std::erase_if(values,
                      [&](const NamedValue& v) { return !withRun && v.name.rfind("DALNonStandardModesBCD", 0) == 0; });
        std::sort(values.begin(), values.end(),
                  [](const NamedValue& a, const NamedValue& b) { return a.name < b.name; });
        return values;
    };
    for (const std::string& key : {KeyOf("0000"), KeyOf("0002"), other}) {
        EXPECT_EQ(sorted(after.ValuesOf(key), true), sorted(held.ValuesOf(key), true)) << key;
    }
    EXPECT_EQ(sorted(after.ValuesOf(KeyOf("0001")), false), sorted(held.ValuesOf(KeyOf("0001")), false));
    // Guards the comparison above, which would also hold for two empty lists. The three are
    // DriverDesc and the two values set on 0001 in this test.
    EXPECT_EQ(sorted(after.ValuesOf(KeyOf("0001")), false).size(), 3u);
    EXPECT_EQ(ModesOf(ShowJson(*this, {"--adapter", "0001"})["adapters"][0], "Other"),
              std::vector<std::string>{"2560x1080 60Hz"});
}

TEST_P(Cli, RunValueOfAnotherTypeIsShownAndKeptByAdd) {
    // Value 1 of 0001 as Windows stores it, of a type read as bytes although
    // a text type: its records are shown, and a save writes them back.
    std::vector<std::uint8_t> block = RecordsOf({"1280x1024 60Hz", "1920x1080 60Hz"});
    // Two records take 16 bytes, and the remaining 48 are filled with zeros. show must print
    // nothing on standard error below, so the six empty records count as padding and not as
    // resolutions with a size of 0.
    block.resize(64);
    const struct {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> stored;
        std::vector<std::string> ratio16x9;  // listed under 16:9
    } cases[] = {
        {"MultiString", win32::kRegMultiSz, block, {"1920x1080 60Hz"}},
        {"Link", win32::kRegLink, RecordsOf({"1920x1080 75Hz"}), {"1920x1080 75Hz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry held = RegistryFromRegFile(FormatRegFile(ExportKey(registry_, "SYSTEM")));
        // Value 1 is set again for each case, so the resolution that add saved in the case before
        // does not stay in it.
        held.SetValue(KeyOf("0001"), ModeValueName(1), c.type, c.stored);
        WriteRegistry(held);

        const CliRun show = Run({"show", "--json", "--adapter", "0001"});
        ASSERT_EQ(show.code, 0) << show.err;
        EXPECT_EQ(show.err, "");
        EXPECT_EQ(ModesOf(nlohmann::json::parse(show.out)["adapters"][0], "16:9"), c.ratio16x9);

        const CliRun run = Run({"add", "800x600 60Hz", "--adapter", "0001"});
        ASSERT_EQ(run.code, 0) << run.err;
        // The expected run starts from the same bytes typed as REG_BINARY. Equality therefore
        // shows that the stored type changes nothing in how the records are read, and that the
        // save writes what it would write for a binary value.
        EXPECT_EQ(RunOf("0001"),
                  WindowSaveOf({{ModeValueName(1), win32::kRegBinary, c.stored}}, [](AspectLists& lists) {
                      lists.ListOf(AspectClass::Ratio4x3).AddIfAbsent("800x600 60Hz");
                  }));
        const MemoryRegistry after = ReadRegistry();
        // The description is a real text value beside the run, and writing the file must not alter
        // it while the run's text-typed value is handled as bytes.
        EXPECT_EQ(after.GetValue(KeyOf("0001"), "DriverDesc"), held.GetValue(KeyOf("0001"), "DriverDesc"));
    }
}

TEST_P(Cli, DescriptionsReachTheTerminalAsTextAndMatchInAnyCase) {
    // A description with letters beyond ASCII and control characters, held
    // as Windows holds it (UTF-16); the store reads it in Windows-1252.
    MemoryRegistry held = RegistryFromRegFile(FormatRegFile(ExportKey(registry_, "SYSTEM")));
    // The length of 27 counts the terminator. The text holds two letters beyond ASCII, an escape
    // character that starts a terminal's clear-screen sequence, and U+0081, a control character
    // beyond ASCII.
    const std::string units =
        Utf16LeFromUtf8(std::string_view("Grafik F\xC3\x9CR Tests \x1B[2J\xC5\xA0\xC2\x81\0", 27));
    held.SetValue(KeyOf("0001"), "DriverDesc", win32::kRegSz, std::vector<std::uint8_t>(units.begin(), units.end()));
    WriteRegistry(held);
#ifdef _WIN32
    // Letters are printed as they are, but control characters come out as visible text: the escape
    // character turns into the four characters \x1b. The terminal then shows the sequence and does
    // not carry it out.
    const std::string shown = "Grafik F\xDCR Tests \\x1b[2J\x8A\\x81";  // the ANSI code page, as the console takes it
    const std::string match = "f\xfcr";
#else
    const std::string shown = "Grafik F\xC3\x9CR Tests \\x1b[2J\xC5\xA0\\x81";  // UTF-8
    // A lower-case u with umlaut against the capital one in the description, so case has to be
    // ignored beyond ASCII too.
    const std::string match = "f\xC3\xBCr";
#endif
    const CliRun adapters = Run({"adapters"});
    EXPECT_EQ(adapters.code, 0) << adapters.err;
    EXPECT_NE(adapters.out.find("0001  " + shown + "\n"), std::string::npos) << adapters.out;
    // The last part holds a real escape character and a small j. It must match, so the search runs
    // on the description as stored, and the escaping is applied only on output.
    for (const std::string& part : {match, std::string("TESTS"), std::string("tests \x1b[2j")}) {
        const CliRun show = Run({"show", "--adapter-match", part});
        EXPECT_EQ(show.code, 0) << part << ": " << show.err;
        EXPECT_EQ(show.out.substr(0, show.out.find('\n')), "Adapter 0001: " + shown) << part;
    }
    const CliRun added = Run({"add", "1000x600 60Hz", "--adapter-match", match, "--dry-run"});
    EXPECT_NE(added.out.find("adapter 0001 (" + shown + "): would save"), std::string::npos) << added.out << added.err;

    // The commands that judge against EDID files name the adapter the same way.
    const std::string panel = std::string(QUORVANE_EDID_DATA_DIR) + "/dell-2408wfp-dp";
    for (const char* command : {"check", "propose"}) {
        const CliRun run = Run({command, "--adapter", "0001", "--edid", panel});
        EXPECT_EQ(run.code, 0) << command << ": " << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Adapter 0001: " + shown) << command;
        // The check goes over the whole output, not just the first line, so the description may
        // not slip through unescaped further down either.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << command;
    }
#ifndef _WIN32
    // And so does propose --add of an EDID file's name (Windows file names
    // hold no control characters).
    const std::filesystem::path steering = dir_ /
                                           "a\x1b]0;title\x07"
                                           "b.bin";
    // The bytes are those of the panel's file used above, so the name is the only thing that
    // differs from the runs before.
    WriteBytes(steering, ReadBytes(panel));
    // The dry run goes first, while the resolutions that propose finds are not stored yet. The
    // second pass saves for real, so the messages of both paths are checked.
    for (const char* dryRun : {"--dry-run", "--force"}) {
        const CliRun run = Run({"propose", "--add", dryRun, "--adapter", "0001", "--edid", steering.string()});
        EXPECT_EQ(run.code, 0) << dryRun << ": " << run.err;
        EXPECT_EQ(run.out.find_first_of("\x1b\x07"), std::string::npos) << dryRun << ": " << run.out;
        EXPECT_NE(run.out.find("\nadapter 0001 (" + shown + "): "), std::string::npos) << dryRun << ": " << run.out;
        EXPECT_NE(run.out.find("a\\x1b]0;title\\x07b.bin)\n"), std::string::npos) << dryRun << ": " << run.out;
    }
#endif
}

#ifdef _WIN32
TEST_P(Cli, ExportToADeviceNameSaysSo) {
    // Once the bare name and once with a folder in front, because a check of the full path against
    // "NUL" would miss the second.
    for (const std::string& device : {std::string("NUL"), (dir_ / "NUL").string()}) {
        const CliRun run = Run({"export", device});
        EXPECT_EQ(run.code, 2) << device << ": " << run.err;
        EXPECT_NE(run.err.find("names a device (as NUL, CON, COM1 or LPT1 do in every folder), not a file"),
                  std::string::npos)
            << device << ": " << run.err;
    }
}
#endif

TEST_P(Cli, ExportThenImportRoundTripsByteForByte) {
    // Three values give the round trip more than one value to carry and to delete.
    ASSERT_EQ(Run({"suggest", "--adapter", "0001"}).code, 0);
    const std::filesystem::path first = dir_ / "first.reg";
    const std::filesystem::path second = dir_ / "second.reg";
    ASSERT_EQ(Run({"export", first.string(), "--adapter", "0001"}).code, 0);
    const std::vector<NamedValue> exported = RunOf("0001");
    ASSERT_EQ(exported.size(), 3u);
    // clear leaves a single value of zeros. Without this step the import could do nothing and the
    // comparison at the end would still hold.
    ASSERT_EQ(Run({"clear", "--adapter", "0001"}).code, 0);
    const CliRun import = Run({"import", first.string(), "--adapter", "0001"});
    ASSERT_EQ(import.code, 0) << import.err;
    ASSERT_EQ(Run({"export", second.string(), "--adapter", "0001"}).code, 0);
    // Equal files also mean that an export depends on the run alone and holds nothing that changes
    // from one call to the next, such as a time.
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));
    EXPECT_EQ(RunOf("0001"), exported);

    // regedit's form: UTF-16LE with a byte-order mark, CRLF, the numbers after the run deleted up to 64.
    const std::string bytes = ReadBytes(first);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // Value 3 is the last of the run, so the deletions start at 4. The two line breaks after
    // number 64 show that the list of deletions ends there.
    for (const char* line : {"\"DALNonStandardModesBCD3\"=hex:19,20,10,80,", "\"DALNonStandardModesBCD4\"=-\r\n",
                             "\"DALNonStandardModesBCD64\"=-\r\n\r\n"}) {
        EXPECT_NE(bytes.find(Utf16LeFromAnsi(line)), std::string::npos) << line;
    }
    // Nothing is stored past 64 here, so the export has no reason to name a number beyond it.
    EXPECT_EQ(bytes.find(Utf16LeFromAnsi("DALNonStandardModesBCD65")), std::string::npos);
}

TEST_P(Cli, ImportOfAnyStoredRunGivesTheSameLists) {
    // Two part-filled values, as another program may leave them.
    StoreValue("0001", {"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"640x480 60Hz", "800x600 75Hz"})});
    const nlohmann::json before = ShowJson(*this, {"--adapter", "0001"});
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    ASSERT_EQ(Run({"import", file.string(), "--adapter", "0002"}).code, 0);
    nlohmann::json after = ShowJson(*this, {"--adapter", "0002"});
    // Key and description belong to the adapter and not to its run. They are made equal first, so
    // that the rest of the two documents can be compared as a whole.
    after["adapters"][0]["key"] = "0001";
    after["adapters"][0]["description"] = before["adapters"][0]["description"];
    EXPECT_EQ(after, before);
    // The values themselves come back as they were exported, not as a save would write them.
    EXPECT_EQ(RunOf("0002"), RunOf("0001"));
}

TEST_P(Cli, ImportIntoEveryMatchingAdapter) {
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    const CliRun run = Run({"import", file.string(), "--adapter-match", "Graphics"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(RunOf("0002"), RunOf("0001"));
    // An export describes one adapter, so a match that selects two is refused as wrong usage,
    // though import accepts the same match.
    EXPECT_EQ(Run({"export", file.string(), "--adapter-match", "Graphics"}).code, 2);
}

constexpr const char* kHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0001]\r\n";
// One record of 8 bytes with decimal digits in hex form: 19 20 is the width 1920, 10 80 the height
// 1080, then two zero bytes, and 00 60 the rate 60.
constexpr const char* kGoodValue = "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,60\r\n";

TEST_P(Cli, ImportRefusesAnythingButOneAdaptersRun) {
    const struct {
        std::string name;
        std::string text;
        std::string error;
    } cases[] = {
        {"other key",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n" +
             std::string(kGoodValue),
         "line 3: the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor is not"},
        {"second key",
         std::string(kHeader) + kGoodValue +
             "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0002]\r\n",
         "line 5: a second key"},
        {"key deletion",
         std::string(kHeader) +
             "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0001]\r\n",
         "line 4: the file deletes a key"},
        {"other value", std::string(kHeader) + kGoodValue + "\"DriverDesc\"=\"Mine\"\r\n",
         "line 5: the value \"DriverDesc\""},
        {"leading zero", std::string(kHeader) + "\"DALNonStandardModesBCD01\"=hex:00\r\n", "line 4"},
        {"string type", std::string(kHeader) + "\"DALNonStandardModesBCD1\"=\"1920x1080\"\r\n",
         "line 4: the value \"DALNonStandardModesBCD1\" is not hex:"},
        {"bad record",
         std::string(kHeader) +
             "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,60,\\\r\n  1a,20,10,80,00,00,00,60\r\n",
         "line 4: the value \"DALNonStandardModesBCD1\", resolution 2, cannot be read: its width is stored as the digits '1A20'"},
        {"zero height", std::string(kHeader) + "\"DALNonStandardModesBCD1\"=hex:19,20,00,00,00,00,00,60\r\n",
         "resolution 1, cannot be read: its height is 0"},
        {"seven bytes", std::string(kHeader) + "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00\r\n",
         "line 4: the value \"DALNonStandardModesBCD1\" holds 7 bytes, which is no whole number"},
        {"stray bytes",
         std::string(kHeader) + "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,60,00,00,00,00\r\n",
         "holds 12 bytes, which is no whole number of 8-byte resolutions (4 bytes left over)"},
        {"gap", std::string(kHeader) + kGoodValue + "\"DALNonStandardModesBCD3\"=hex:19,20,10,80,00,00,00,60\r\n",
         "line 5: the value DALNonStandardModesBCD3 follows a gap"},
        {"twice", std::string(kHeader) + kGoodValue + kGoodValue,
         "line 5: the value \"DALNonStandardModesBCD1\" stands twice"},
        {"deleted inside", std::string(kHeader) + kGoodValue + "\"DALNonStandardModesBCD1\"=-\r\n", "stands twice"},
        {"too long",
         std::string(kHeader) + "\"DALNonStandardModesBCD1\"=hex:" +
             [] {
                 std::string hex;
                 // The first byte stands without a comma and 519 follow with one. 520 bytes are 65
                 // whole records, so the value is refused for its length and not for a broken
                 // record.
                 for (int i = 0; i < 520; ++i) hex += i ? ",00" : "00";
                 return hex;
             }() +
             "\r\n",
         "520 bytes"},
        {"no key", "Windows Registry Editor Version 5.00\r\n\r\n", "names no adapter key"},
        {"cut in a line", std::string(kHeader) + "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,6",
         "may be cut short"},
        {"cut in a continuation",
         std::string(kHeader) + "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,60,\\\r\n", "line"},
        {"not a registry file", "hello\r\n", "line 1"},
    };
    const std::string before = ReadBytes(File());
    const std::filesystem::path file = dir_ / "in.reg";
    for (const auto& c : cases) {
        WriteBytes(file, c.text);
        const CliRun run = Run({"import", file.string(), "--adapter", "0001"});
        EXPECT_EQ(run.code, 2) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
        // The message must name the file as well as the fault in it.
        EXPECT_NE(run.err.find(file.string()), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(ReadBytes(File()), before) << c.name;
    }
}

TEST_P(Cli, ImportRefusesATruncatedExport) {
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    const std::string whole = ReadBytes(file);
    const std::string before = ReadBytes(File());
    // The file is UTF-16, so its length is even. Cutting one or three bytes off the end leaves
    // half a character, and of the two cuts near the middle one falls between characters and the
    // other inside one. The last keeps just the first 300 bytes.
    for (std::size_t cut :
         {whole.size() - 1, whole.size() - 3, whole.size() / 2, whole.size() / 2 + 1, std::size_t{300}}) {
        WriteBytes(file, whole.substr(0, cut));
        const CliRun run = Run({"import", file.string(), "--adapter", "0001"});
        EXPECT_EQ(run.code, 2) << cut << ": " << run.err;
        EXPECT_EQ(ReadBytes(File()), before) << cut;
    }
}

TEST_P(Cli, ImportRefusesAnExportCutAfterAWholeLine) {
    StoreValue("0001", {"DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"640x480 60Hz", "800x600 75Hz"})});
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    const std::string whole = ReadBytes(file);
    const std::string before = ReadBytes(File());
    // Every cut after a whole line, up to the first deletion (the values all stand before it).
    const std::string lineEnd = Utf16LeFromAnsi("\r\n");
    // The run has two values, so the deletions begin at number 3. Everything the import needs to
    // restore the run stands before this offset.
    const std::size_t deletions = whole.find(Utf16LeFromAnsi("\"DALNonStandardModesBCD3\"=-"));
    ASSERT_NE(deletions, std::string::npos);
    int cuts = 0;
    // The search starts behind the byte-order mark. The strict bound leaves out the cut right
    // before the first deletion, where both values are still complete. The loop also ends there,
    // since that line end puts at + 4 exactly on deletions, so find does not run past the last
    // match.
    for (std::size_t at = whole.find(lineEnd, 2); at + lineEnd.size() < deletions; at = whole.find(lineEnd, at + 2)) {
        // The search goes by bytes, and a character of UTF-16 starts at an even offset. A match at
        // an odd one would straddle two characters and is no line end.
        if (at % 2 != 0) continue;
        const std::size_t cut = at + lineEnd.size();
        WriteBytes(file, whole.substr(0, cut));
        const CliRun run = Run({"import", file.string(), "--adapter", "0001"});
        EXPECT_EQ(run.code, 2) << cut << ": " << run.err;
        EXPECT_EQ(ReadBytes(File()), before) << cut;
        ++cuts;
    }
    // A lower bound on the cuts keeps the test from passing when the loop finds no line ends and
    // so checks nothing.
    EXPECT_GE(cuts, 4);  // header, check line, blank line, key, first value

    // Cut after the first of the two values: the count tells.
    const std::size_t second = whole.find(Utf16LeFromAnsi("\"DALNonStandardModesBCD2\"="));
    WriteBytes(file, whole.substr(0, second));
    const CliRun cutShort = Run({"import", file.string(), "--adapter", "0001"});
    EXPECT_NE(cutShort.err.find("holds 1 of the 2 values it was exported with"), std::string::npos) << cutShort.err;
}

TEST_P(Cli, ImportChecksWhatTheExportsLineSays) {
    const std::filesystem::path file = dir_ / "run.reg";
    ASSERT_EQ(Run({"export", file.string(), "--adapter", "0001"}).code, 0);
    const std::string whole = ReadBytes(file);
    ASSERT_NE(whole.find(Utf16LeFromAnsi("\r\n; quorvane-cli export: 1 values, digest ")), std::string::npos);
    const std::string before = ReadBytes(File());
    // Returns the exported file with the first occurrence of one text replaced, working on UTF-16
    // bytes. If the text is not found, the failure is recorded and the file comes back unchanged.
    // EXPECT is used since ASSERT cannot stand in a lambda that returns a value.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string bytes = whole;
        const std::size_t at = bytes.find(Utf16LeFromAnsi(from));
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) bytes.replace(at, Utf16LeFromAnsi(from).size(), Utf16LeFromAnsi(to));
        return bytes;
    };
    // Changing 00,60 to 00,75 turns a rate of 60 into 75, which is still a readable record, so
    // only the digest can tell. A damaged completeness line is refused, but a file without one is
    // accepted with a note, as a file from elsewhere has none.
    const struct {
        std::string name;
        std::string bytes;
        int code;
        std::string said;
    } cases[] = {
        {"whole", whole, 0, ""},
        {"a record changed", replaced("00,60", "00,75"), 2, "do not match the digest"},
        {"the count changed", replaced("export: 1 values", "export: 2 values"), 2, "holds 1 of the 2 values"},
        {"the line damaged", replaced(" values, digest ", " values, hash "), 2, "completeness line"},
        {"no line", std::string(kHeader) + kGoodValue, 0, "no completeness line"},
        {"no value", std::string(kHeader), 2, "sets no value of the run"},
    };
    for (const auto& c : cases) {
        WriteBytes(file, c.bytes);
        // The dry run keeps the accepted cases from writing, so the unchanged file can be checked
        // for every case and 0001 stays the same from one case to the next.
        const CliRun run = Run({"import", file.string(), "--adapter", "0001", "--dry-run"});
        EXPECT_EQ(run.code, c.code) << c.name << ": " << run.err;
        // An empty text is found at position 0 of whatever was printed, so the case "whole" is
        // judged by its exit code alone.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(ReadBytes(File()), before) << c.name;
    }
}

TEST_P(Cli, ImportOfNoValueClearsOnlyWhenAsked) {
    const std::filesystem::path file = dir_ / "empty.reg";
    WriteBytes(file, kHeader);
    // A file with a key but no values could be a mistake, and importing it would empty the
    // adapter. It is refused unless --allow-empty says that this is wanted.
    EXPECT_EQ(Run({"import", file.string(), "--adapter", "0001"}).code, 2);
    EXPECT_EQ(RunOf("0001").size(), 1u);
    const CliRun run = Run({"import", file.string(), "--adapter", "0001", "--allow-empty"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The result equals that of clear: an empty run is one value of 64 zero bytes, not a key
    // without values.
    EXPECT_EQ(
        RunOf("0001"),
        (std::vector<NamedValue>{{"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(64, 0)}}));
}

#ifdef _WIN32
// On Windows the tests run on a .reg file only; elsewhere each runs a second time on an offline
// hive.
const auto kKinds = ::testing::Values(RegistryKind::RegFile);
#else
const auto kKinds = ::testing::Values(RegistryKind::RegFile, RegistryKind::Hive);
#endif
// Runs the TEST_P tests of the suite once for each kind. GoogleTest pairs tests and instantiations
// when the program starts, so the test that follows further down is included too.
INSTANTIATE_TEST_SUITE_P(Registry, Cli, kKinds, KindName);

// Standard output on a full disk: every write fails.
class FullDisk : public std::streambuf {
protected:
    // Both ways into the buffer must fail: single characters arrive in overflow, since the buffer
    // has no space of its own, and whole strings in xsputn. The stream then goes into its error
    // state, which the tool can check.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_P(Cli, OutputThatCannotBeWrittenFailsTheCommand) {
    const std::string panel = std::string(QUORVANE_EDID_DATA_DIR) + "/dell-2408wfp-dp";
    // A mix of commands that read, write, send a file to standard output or need no registry, down
    // to the help text, so that the check for lost output is not tied to one kind of command.
    const std::vector<std::string> commands[] = {
        {"adapters"},
        {"show", "--json"},
        {"check", "--json", "--edid", panel},
        {"add", "1000x600 60Hz"},
        {"export", "-"},
        {"timing", "1920x1080 60Hz"},
        {"--help"},
    };
    for (const std::vector<std::string>& command : commands) {
        // RunCli is called directly because the test needs its own output stream. The options that
        // name the registry come first, ahead of the command.
        std::vector<std::string> args = SourceArgs();
        args.insert(args.end(), command.begin(), command.end());
        // Declared before the stream that points to it, so it is destroyed after the stream.
        FullDisk full;
        std::ostream out(&full);
        std::ostringstream err;
        EXPECT_EQ(cli::RunCli(args, out, err), 1) << command.front();
        // The full text is compared, so a lost output leads to this one message and nothing else
        // on standard error.
        EXPECT_EQ(err.str(),
                  "quorvane-cli: error: standard output cannot be written: what the command printed is "
                  "incomplete\n")
            << command.front();
    }
    // What the command changed stays changed: only what it said is lost.
    EXPECT_EQ(ModesOf(ShowJson(*this, {})["adapters"][0], "Other"),
              (std::vector<std::string>{"1000x600 60Hz", "720x480 60Hz"}));
}

// RunTool is called without a registry, so help must be answered before the tool looks for one.
TEST(Cli_Help, HelpForTheToolAndEachCommand) {
    const CliRun help = RunTool({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* word :
         {"adapters", "show", "add", "remove", "suggest", "clear", "export", "import", "--registry", "Exit codes"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    const CliRun add = RunTool({"add", "--help"});
    EXPECT_EQ(add.code, 0);
    EXPECT_NE(add.out.find("--class"), std::string::npos) << add.out;
    EXPECT_NE(add.out.find("--dry-run"), std::string::npos) << add.out;
}

TEST(Cli_Sources, AnEmptyFileNameIsRefusedAsSuch) {
    // An empty value after the equals sign and an empty separate argument are told apart and get
    // different messages. Both give code 2, since the fault lies in the command line and no file
    // was opened.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        // Without the check the parser takes "show" for the file and asks for a command.
        {{"--registry=", "show"}, "--registry= gives --registry no value"},
        {{"--hive=", "adapters", "--json"}, "--hive= gives --hive no value"},
        {{"--registry", "", "show"}, "--registry names no file"},
        {{"--hive", "", "show"}, "--hive names no file"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_EQ(run.err, "quorvane-cli: error: " + c.error + " (see quorvane-cli --help)\n");
    }
}

#ifndef _WIN32
TEST(Cli_Sources, LinuxNeedsARegistryNamed) {
    const CliRun run = RunTool({"adapters"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("--registry FILE.reg or --hive"), std::string::npos);
}
#endif

TEST(Cli_Sources, UnreadableFilesAreRegistryErrors) {
    TempDir dir;
    std::string noise(4096, '\0');
    // Fixed arithmetic in place of random numbers gives the same bytes on every run. The first two
    // are 13 and 151, so the file starts with neither the signature of a .reg file nor that of a
    // hive.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    WriteBytes(dir / "noise", noise);
    WriteBytes(dir / "text.reg", "garbage text\n");
    WriteBytes(dir / "bad-hex.reg",
               "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM]\r\n\"x\"=hex:zz\r\n");
    // Whatever the kind of registry, one that cannot be read is exit code 1.
    const struct {
        std::vector<std::string> source;
        std::string named;
    } cases[] = {
        {{"--registry", (dir / "missing.reg").string()}, "missing.reg"},
        {{"--registry", (dir / "noise").string()}, "noise"},
        {{"--registry", (dir / "text.reg").string()}, "text.reg"},
        {{"--registry", (dir / "bad-hex.reg").string()}, "bad-hex.reg"},
#ifndef _WIN32
        {{"--hive", (dir / "noise").string()}, "noise"},
        {{"--hive", (dir / "missing").string()}, "missing"},
#endif
    };
    for (const auto& c : cases) {
        // One command that only reads and one that writes: clear also has to read the registry
        // first, and must fail the same way when it cannot.
        for (const char* command : {"adapters", "clear"}) {
            std::vector<std::string> args = c.source;
            args.push_back(command);
            const CliRun run = RunTool(args);
            EXPECT_EQ(run.code, 1) << c.named << " " << command << ": " << run.err;
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace quorvane::test
