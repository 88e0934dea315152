/*
 * Runs loads and saves of custom modes against the adapter that the test parameter makes, so one
 * set of expectations serves different backends. Two tables drive most of it: LoadCases pairs
 * seeded values with the lists and error a load must give, SaveCases pairs list entries with the
 * values a save must leave. Seeds go in as .reg lines through FreshAdapter, which gives each table
 * case an adapter of its own, and stored values come back through ModeValues for comparison with
 * Block. The remaining tests save and load again, or seed raw stored bytes.
 */
#include "tests/store/StoreScenarios.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "model/ClassLists.h"
#include "model/Error.h"
#include "store/AnsiText.h"
#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/RegistryAccess.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {

namespace {

using test::Block;
using test::ValuesFromLines;

// One packed-decimal record in .reg hex form: width, height, 0000, refresh.
std::string Rec(int width, int height, int refresh) {
    // Sixteen digits and the terminating null. 1920, 1080 and 60 print as 1920108000000060, which
    // the loop splits into 19,20,10,80,00,00,00,60. Each argument has to fit four digits: a fifth
    // would shift the rest and snprintf would cut the end off.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%04d%04d0000%04d", width, height, refresh);
    std::string hex;
    for (int i = 0; i < 16; i += 2) hex += std::string(hex.empty() ? "" : ",") + digits[i] + digits[i + 1];
    return hex;
}

// The same record with blanks, for Block().
std::string Blank(const std::string& hex) {
    std::string out = hex;
    for (char& c : out) c = c == ',' ? ' ' : c;
    return out;
}

using Lists = std::array<std::vector<std::string>, 5>;  // 5:4, 4:3, 16:10, 16:9, Other

// Places the lists by IndexOf, so one comparison covers both the class an entry was filed under
// and its order within the list.
Lists ListsOf(const AspectLists& lists) {
    Lists out;
    for (AspectClass aspect : kAspectClasses) out[IndexOf(aspect)] = lists.ListOf(aspect).Entries();
    return out;
}

std::string Line(int n, const std::string& hexData) { return "\"" + ModeValueName(n) + "\"=" + hexData + "\n"; }

struct LoadCase {
    const char* name;
    std::string seed;  // .reg value lines of the adapter
    Lists expected;
    std::string error;  // "" when the load reads everything
    // Compared only when the load returns; cases that expect an error leave it at 0.
    int valuesRead = 0;
};

// A load reads value 1, 2 and so on until a number is missing. Records are taken in steps of 8
// bytes and a remainder gives none, so 12 bytes give one record and 7 bytes nothing. Entries come
// out in text order, which puts 0Hz before 100Hz. On an error, what was filed earlier stays, even
// from the same value: in BadDigitKeepsEarlierRecords 1920x1080 remains and the 720x480 behind the
// bad digit is lost. A height of 0 fails in the ratio, as 1920/0 or 0/0, each with its own
// message.
const std::vector<LoadCase>& LoadCases() {
    static const std::vector<LoadCase> cases = {
        {"NoValues", "\"DriverDesc\"=\"x\"\n", {}, "", 0},
        {"FirstMissingNumberEndsTheLoad",
         Line(1, "hex:" + Rec(1920, 1080, 60)) + Line(3, "hex:" + Rec(720, 480, 60)),
         {{{}, {}, {}, {"1920x1080 60Hz"}, {}}},
         "",
         1},
        {"AllZeroSlotsAreSkipped",
         Line(
             1, "hex:" + Rec(1920, 1080, 60) + "," + Rec(1280, 1024, 75) + "," + Rec(720, 480, 60) +
                    [] {
                        // Three records take 24 bytes; 40 zero bytes bring the value to 64,
                        // leaving five empty slots.
                        std::string zeros;
                        for (int i = 0; i < 40; ++i) zeros += ",00";
                        return zeros;
                    }()),
         {{{"1280x1024 75Hz"}, {}, {}, {"1920x1080 60Hz"}, {"720x480 60Hz"}}},
         "",
         1},
        {"TwelveBytesGiveOneRecord",
         Line(1, "hex:" + Rec(640, 480, 5) + ",11,22,33,44"),
         {{{}, {"640x480 5Hz"}, {}, {}, {}}},
         "",
         1},
        {"EveryClassAndLeadingZerosVanish",
         Line(1, "hex:" + Rec(1280, 1024, 60) + "," + Rec(800, 600, 105) + "," + Rec(1680, 1050, 60) + "," +
                     Rec(1920, 1080, 100) + "," + Rec(0, 768, 60) + "," + Rec(1920, 1080, 0)),
         {{{"1280x1024 60Hz"},
           {"800x600 105Hz"},
           {"1680x1050 60Hz"},
           {"1920x1080 0Hz", "1920x1080 100Hz"},
           {"0x768 60Hz"}}},
         "",
         1},
        {"DuplicatesGiveOneEntry",
         Line(1, "hex:" + Rec(1920, 1080, 60) + "," + Rec(1920, 1080, 60)) + Line(2, "hex:" + Rec(1920, 1080, 60)),
         {{{}, {}, {}, {"1920x1080 60Hz"}, {}}},
         "",
         2},
        {"ShortAndEmptyValuesGiveNoRecord",
         Line(1, "hex:19,20,10,80,00,00,00") + Line(2, "hex:") + Line(3, "hex:" + Rec(720, 480, 60)),
         {{{}, {}, {}, {}, {"720x480 60Hz"}}},
         "",
         3},
        {"OtherTypesAreReadAsBytes",
         Line(1, "hex(0):" + Rec(720, 480, 60)) + Line(2, "hex(1234):" + Rec(1920, 1080, 60)),
         {{{}, {}, {}, {"1920x1080 60Hz"}, {"720x480 60Hz"}}},
         "",
         2},
        {"StringValueOneStopsTheLoad",
         Line(1, "\"1920x1080 60Hz\""),
         {},
         "Invalid data type for 'DALNonStandardModesBCD1'"},
        {"DwordKeepsWhatCameBefore",
         Line(1, "hex:" + Rec(1920, 1080, 60)) + Line(2, "dword:00000001") + Line(3, "hex:" + Rec(720, 480, 60)),
         {{{}, {}, {}, {"1920x1080 60Hz"}, {}}},
         "Invalid data type for 'DALNonStandardModesBCD2'"},
        {"ExpandStringStopsTheLoad",
         Line(1, "hex(2):25,00,00,00"),
         {},
         "Invalid data type for 'DALNonStandardModesBCD1'"},
        {"BadDigitKeepsEarlierRecords",
         Line(1, "hex:" + Rec(1920, 1080, 60) + ",1a,20,10,80,00,00,00,60," + Rec(720, 480, 60)),
         {{{}, {}, {}, {"1920x1080 60Hz"}, {}}},
         "'1A20' is not a valid integer value"},
        {"ZeroHeight", Line(1, "hex:" + Rec(1920, 0, 60)), {}, "Floating point division by zero"},
        {"ZeroWidthAndHeight", Line(1, "hex:" + Rec(0, 0, 60)), {}, "Invalid floating point operation"},
        {"OversizedValueFilesNothingOfIt",
         Line(1, "hex:" + Rec(720, 480, 60)) + Line(
                                                   2, "hex:" +
                                                          [] {
                                                              // Starts with one record and the loop adds 64 more:
                                                              // 65 records of 8 bytes. The value is binary and its
                                                              // digits are valid, yet its length alone must bring
                                                              // the data type error, before a single record of it
                                                              // is filed.
                                                              std::string data = Rec(1920, 1080, 60);
                                                              for (int i = 1; i < 65; ++i)
                                                                  data += "," + Rec(1920, 1080, 60);  // 520 bytes
                                                              return data;
                                                          }()),
         {{{}, {}, {}, {}, {"720x480 60Hz"}}},
         "Invalid data type for 'DALNonStandardModesBCD2'"},
    };
    return cases;
}

// The lists are compared whether or not the load threw, since a stopped load keeps what it had
// filed by then.
TEST_P(StoreScenarios, LoadFilesEachRecordOrStopsWithTheError) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.name);
        FreshAdapter(c.seed);
        AspectLists lists;
        lists.ListOf(AspectClass::Other).AddIfAbsent("1x1 1Hz");  // dropped by every load
        std::string error;
        std::optional<LoadResult> result;
        try {
            result = LoadCustomModes(adapter_->Backend(), adapter_->DeviceKey(), lists);
        } catch (const Error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ListsOf(lists), c.expected);
        if (result) {
            EXPECT_TRUE(result->adapterOpened);
            EXPECT_EQ(result->valuesRead, c.valuesRead);
        }
    }
}

struct SaveCase {
    const char* name;
    std::string seed;
    std::vector<std::pair<AspectClass, const char*>> entries;
    std::vector<NamedValue> expected;  // every DALNonStandardModesBCD... value afterwards
};

// Fills one block exactly. Within a class the order here is not the saved one: lists sort by text,
// so 1920x1080 100Hz is written ahead of 60Hz and 64x48 ahead of 720x480.
const std::vector<std::pair<AspectClass, const char*>> kEightEntries = {
    {AspectClass::Ratio5x4, "1280x1024 60Hz"},  {AspectClass::Ratio4x3, "1024x768 60Hz"},
    {AspectClass::Ratio4x3, "640x480 5Hz"},     {AspectClass::Ratio16x10, "1680x1050 120Hz"},
    {AspectClass::Ratio16x9, "1920x1080 60Hz"}, {AspectClass::Ratio16x9, "1920x1080 100Hz"},
    {AspectClass::Other, "720x480 60Hz"},       {AspectClass::Other, "64x48 60Hz"},
};

// A save writes one block more than the number of full ones: 0 entries give one zero block, 2 give
// one block, 8 give a full block and a zero one. The old run is deleted from number 1 up to the
// first gap, so with 1, 2, 3 and 5 stored, 5 stays. Number 1 being absent is no such gap: with 2,
// 3 and 9 stored, 2 and 3 go and 9 stays. The type of an old value plays no part, and a name
// ending in BCD01 does not count as number 1.
const std::vector<SaveCase>& SaveCases() {
    static const std::vector<SaveCase> cases = {
        {"EmptyListsLeaveOneZeroBlock",
         Line(1, "hex:" + Rec(1920, 1080, 60)) + Line(2, "hex:" + Rec(720, 480, 60)),
         {},
         {Block(1, "")}},
        {"EightEntriesEndWithAZeroBlock",
         "",
         kEightEntries,
         {Block(1, Blank(Rec(1280, 1024, 60) + "," + Rec(1024, 768, 60) + "," + Rec(640, 480, 5) + "," +
                         Rec(1680, 1050, 120) + "," + Rec(1920, 1080, 100) + "," + Rec(1920, 1080, 60) + "," +
                         Rec(64, 48, 60) + "," + Rec(720, 480, 60))),
          Block(2, "")}},
        {"GapKeepsTheValuesBehindIt",
         Line(1, "hex:00") + Line(2, "hex:00") + Line(3, "hex:00") + Line(5, "hex:05"),
         {{AspectClass::Ratio16x9, "1920x1080 60Hz"}, {AspectClass::Other, "720x480 60Hz"}},
         {Block(1, Blank(Rec(1920, 1080, 60) + "," + Rec(720, 480, 60))), {ModeValueName(5), win32::kRegBinary, {5}}}},
        {"MissingValueOneDoesNotEndTheDeletePhase",
         Line(2, "hex:02") + Line(3, "hex:03") + Line(9, "hex:09"),
         {{AspectClass::Ratio4x3, "800x600 60Hz"}},
         {Block(1, Blank(Rec(800, 600, 60))), {ModeValueName(9), win32::kRegBinary, {9}}}},
        {"ValuesOfAnyTypeAreReplaced",
         Line(1, "\"1920x1080 60Hz\"") + Line(2, "dword:00000002") + Line(3, "hex(2):25,00,00,00"),
         {{AspectClass::Ratio16x9, "1920x1080 60Hz"}},
         {Block(1, Blank(Rec(1920, 1080, 60)))}},
        {"NamesWithLeadingZerosAreNeverTouched",
         "\"DALNonStandardModesBCD01\"=hex:01\n\"DALNonStandardModesBCD\"=hex:00\n",
         {},
         {{"DALNonStandardModesBCD", win32::kRegBinary, {0}},
          Block(1, ""),
          {"DALNonStandardModesBCD01", win32::kRegBinary, {1}}}},
    };
    return cases;
}

void Fill(AspectLists& lists, const std::vector<std::pair<AspectClass, const char*>>& entries) {
    for (const auto& [aspect, text] : entries) lists.ListOf(aspect).AddIfAbsent(text);
}

TEST_P(StoreScenarios, SaveReplacesTheRunOfValues) {
    for (const SaveCase& c : SaveCases()) {
        SCOPED_TRACE(c.name);
        FreshAdapter(c.seed);
        AspectLists lists;
        Fill(lists, c.entries);
        EXPECT_EQ(SaveCustomModes(adapter_->Backend(), adapter_->DeviceKey(), lists), SaveOutcome::Saved);
        EXPECT_EQ(adapter_->ModeValues(), c.expected);
    }
}

// The 19 entries fill the blocks in class order, 5:4 first and Other last, regardless of where a
// class ends: the six 16:10 modes start in block 1 and run on into block 2. The third block has
// room left after its three records, so no zero block follows.
TEST_P(StoreScenarios, SuggestedSetSavesThreeBlocksAndLoadsBackUnchanged) {
    AspectLists lists;
    lists.FillSuggested();
    ASSERT_EQ(SaveCustomModes(adapter_->Backend(), adapter_->DeviceKey(), lists), SaveOutcome::Saved);
    const std::vector<NamedValue> expected = {
        Block(1, Blank(Rec(1024, 820, 60) + "," + Rec(1280, 1024, 60) + "," + Rec(1024, 768, 60) + "," +
                       Rec(1280, 960, 60) + "," + Rec(1024, 640, 60) + "," + Rec(1280, 800, 60) + "," +
                       Rec(1440, 900, 60) + "," + Rec(1600, 1000, 60))),
        Block(2, Blank(Rec(1760, 1100, 60) + "," + Rec(1920, 1200, 60) + "," + Rec(1024, 576, 60) + "," +
                       Rec(1280, 720, 60) + "," + Rec(1366, 768, 60) + "," + Rec(1440, 810, 60) + "," +
                       Rec(1600, 900, 60) + "," + Rec(1760, 990, 60))),
        Block(3, Blank(Rec(1920, 1080, 60) + "," + Rec(1280, 768, 60) + "," + Rec(720, 480, 60))),
    };
    EXPECT_EQ(adapter_->ModeValues(), expected);

    AspectLists loaded;
    EXPECT_EQ(LoadCustomModes(adapter_->Backend(), adapter_->DeviceKey(), loaded).valuesRead, 3);
    // Records hold no class, so equal lists show that the load files each size under the class it
    // was saved from.
    EXPECT_EQ(ListsOf(loaded), ListsOf(lists));

    // A second save of the same lists writes the same values.
    ASSERT_EQ(SaveCustomModes(adapter_->Backend(), adapter_->DeviceKey(), loaded), SaveOutcome::Saved);
    EXPECT_EQ(adapter_->ModeValues(), expected);
}

// The widths 1000 to 1079 all have four digits, so text order is numeric order and the tenth block
// holds 1072 to 1079. Each size must also be one the load files under Other, or the lists would
// differ at the end.
TEST_P(StoreScenarios, TenthValueIsNamedWithoutLeadingZeros) {
    AspectLists lists;
    for (int width = 1000; width < 1080; ++width) {  // 80 entries: 10 full blocks and a zero one
        lists.ListOf(AspectClass::Other).AddIfAbsent(std::to_string(width) + "x1000 60Hz");
    }
    ASSERT_EQ(SaveCustomModes(adapter_->Backend(), adapter_->DeviceKey(), lists), SaveOutcome::Saved);
    const std::vector<NamedValue> values = adapter_->ModeValues();
    ASSERT_EQ(values.size(), 11u);
    // Index 9 holds number 10 because ModeValues puts shorter names first; plain text order would
    // place it right behind number 1.
    EXPECT_EQ(values[9].name, "DALNonStandardModesBCD10");
    std::string tenth;
    for (int width = 1072; width < 1080; ++width) tenth += Blank(Rec(width, 1000, 60)) + " ";
    EXPECT_EQ(values[9], Block(10, tenth));
    EXPECT_EQ(values[10], Block(11, ""));

    AspectLists loaded;
    // The zero block counts as a value read but yields no entries.
    EXPECT_EQ(LoadCustomModes(adapter_->Backend(), adapter_->DeviceKey(), loaded).valuesRead, 11);
    EXPECT_EQ(ListsOf(loaded), ListsOf(lists));
}

// Bytes from .reg hex form ("19,20,...").
std::vector<std::uint8_t> HexBytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Multi-strings and links are not rejected as plain and expandable strings are: their bytes are
// unpacked as records. After the save a single binary block holds the records of both values and
// the added one, so old value 2 must be gone.
TEST_P(StoreScenarios, RunValuesOfTextTypesReadAsBytesAreKeptAsStored) {
    // Value 1 as the registry stores it, value 2 a plain block; saving adds
    // 800x600 60Hz to what was loaded.
    const struct {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> stored;
        Lists loaded;
        NamedValue saved;
    } cases[] = {
        {"MultiStringBlock",
         win32::kRegMultiSz,
         Block(1, Blank(Rec(1920, 1080, 60))).bytes,
         {{{}, {}, {"1920x1200 60Hz"}, {"1920x1080 60Hz"}, {}}},
         Block(1, Blank(Rec(800, 600, 60) + "," + Rec(1920, 1200, 60) + "," + Rec(1920, 1080, 60)))},
        {"MultiStringRecordOnly",
         win32::kRegMultiSz,
         HexBytes(Rec(1280, 1024, 75)),
         {{{"1280x1024 75Hz"}, {}, {"1920x1200 60Hz"}, {}, {}}},
         Block(1, Blank(Rec(1280, 1024, 75) + "," + Rec(800, 600, 60) + "," + Rec(1920, 1200, 60)))},
        {"MultiStringOddLength",
         win32::kRegMultiSz,
         HexBytes(Rec(720, 480, 60) + ",11"),
         {{{}, {}, {"1920x1200 60Hz"}, {}, {"720x480 60Hz"}}},
         Block(1, Blank(Rec(800, 600, 60) + "," + Rec(1920, 1200, 60) + "," + Rec(720, 480, 60)))},
        {"Link",
         win32::kRegLink,
         HexBytes(Rec(1024, 768, 60)),
         {{{}, {"1024x768 60Hz"}, {"1920x1200 60Hz"}, {}, {}}},
         Block(1, Blank(Rec(1024, 768, 60) + "," + Rec(800, 600, 60) + "," + Rec(1920, 1200, 60)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only value 2 is seeded as a .reg line. Value 1 and the description follow in stored
        // form, which for strings means UTF-16LE, not the ANSI form ValuesFromLines returns.
        FreshAdapter(Line(2, "hex:" + Rec(1920, 1200, 60)));
        // The text has 18 characters; a length of 19 makes the view take in the null behind them,
        // so the stored string is terminated.
        const std::string description = Utf16LeFromAnsi(std::string_view("Example Graphics \xE9", 19));
        adapter_->SeedStored({{ModeValueName(1), c.type, c.stored},
                              {"DriverDesc", win32::kRegSz, {description.begin(), description.end()}}});

        AspectLists lists;
        EXPECT_EQ(LoadCustomModes(adapter_->Backend(), adapter_->DeviceKey(), lists).valuesRead, 2);
        EXPECT_EQ(ListsOf(lists), c.loaded);
        {
            // Strings are still read as text in ANSI.
            RegistryAccess registry(adapter_->Backend(), ReadAccess);
            ASSERT_TRUE(registry.OpenRegistryKey(AdapterKeyPath(adapter_->DeviceKey())));
            EXPECT_EQ(registry.ReadRegistryString("DriverDesc"), "Example Graphics \xE9");
        }

        lists.ListOf(AspectClass::Ratio4x3).AddIfAbsent("800x600 60Hz");
        ASSERT_EQ(SaveCustomModes(adapter_->Backend(), adapter_->DeviceKey(), lists), SaveOutcome::Saved);
        EXPECT_EQ(adapter_->ModeValues(), (std::vector<NamedValue>{c.saved}));
    }
}

}  // namespace

void StoreScenarios::FreshAdapter(const std::string& seedLines) {
    // Destroys the old adapter before the new one is made; assignment alone would run make() while
    // the old one still lived, and two adapters would exist at once.
    adapter_.reset();
    adapter_ = GetParam().make();
    adapter_->Seed(ValuesFromLines(seedLines));
}

}  // namespace quorvane
