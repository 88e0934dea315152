// Loading over the in-memory registry: every size and type of value, every
// kind of digit a record can hold, and keys that cannot be read.
#include "store/CustomModes.h"
#include "store/ModeRun.h"

#include <gtest/gtest.h>

#include "model/Error.h"
#include "model/ModeRecord.h"
#include "store/RegistryAccess.h"
#include "tests/store/MemoryAdapter.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {
namespace {

using test::MemoryAdapter;

// Adds up the lists of the aspect classes only. The save list is not part of the count, so tests
// that care about it look at Saved() themselves.
std::size_t EntryCount(const AspectLists& lists) {
    std::size_t count = 0;
    for (AspectClass aspect : kAspectClasses) count += lists.ListOf(aspect).EntryCount();
    return count;
}

// `size` bytes of distinct records (widths 1000, 1001, ...), cut anywhere.
std::vector<std::uint8_t> Records(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; bytes.size() < size; ++i) {
        // The modulus keeps widths between 1000 and 9999, the four digits a record has room for.
        // The largest size used, 65536 bytes, needs 8192 records and ends at width 9191, so no
        // width repeats.
        const int width = 1000 + i % 9000;
        const ModeRecord record = EncodeModeRecord(std::to_string(width) + "x768 60Hz");
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // The loop adds whole records and may overshoot. For a size of 12 it builds two records, 16
    // bytes, and the cut leaves one whole record and half of another.
    bytes.resize(size);
    return bytes;
}

// An empty error means the load ran to its end. The entries are counted either way, as a load that
// stops keeps what it had filed before.
struct LoadOutcome {
    std::size_t entries;
    std::string error;
};

LoadOutcome LoadValue(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    MemoryAdapter adapter;
    adapter.Seed({{ModeValueName(1), type, bytes}});
    AspectLists lists;
    LoadOutcome outcome{0, ""};
    try {
        LoadCustomModes(adapter.Registry(), std::string("0000"), lists);
    } catch (const Error& error) {
        outcome.error = error.what();
    }
    outcome.entries = EntryCount(lists);
    // The adapter key must be closed on both ways out, after a complete load and after one that
    // threw.
    EXPECT_EQ(adapter.Registry().OpenKeyCount(), 0);
    return outcome;
}

TEST(LoadCustomModes_Values, EverySizeAndType) {
    // The sizes lie around the record length of 8 and the limit of 512 bytes, which is 64 records.
    // Incomplete trailing bytes are dropped without an error: 12 bytes give one entry, 511 give
    // 63, and 7 give none.
    const std::size_t sizes[] = {0, 1, 7, 8, 12, 511, 512, 513, 520, 65536};
    const std::uint32_t types[] = {win32::kRegNone,
                                   win32::kRegSz,
                                   win32::kRegExpandSz,
                                   win32::kRegBinary,
                                   win32::kRegDword,
                                   5,
                                   6,
                                   win32::kRegMultiSz,
                                   8,
                                   9,
                                   10,
                                   win32::kRegQword,
                                   0x1234,
                                   0xFFFFFFFF};
    const std::string refused = "Invalid data type for 'DALNonStandardModesBCD1'";
    for (const std::uint32_t type : types) {
        for (const std::size_t size : sizes) {
            const LoadOutcome outcome = LoadValue(type, Records(size));
            // REG_MULTI_SZ is not among the refused types although it holds strings; it is read as
            // plain bytes, as are type numbers without a name here. A value that is too long gets
            // the same message as one of a wrong type.
            const bool stringOrDword = type == win32::kRegSz || type == win32::kRegExpandSz || type == win32::kRegDword;
            // A string or number is refused whatever its size, an empty one
            // included; bytes of any other type are read up to 512.
            const bool refusedValue = stringOrDword || size > 512;
            EXPECT_EQ(outcome.error, refusedValue ? refused : "") << "type " << type << ", size " << size;
            EXPECT_EQ(outcome.entries, refusedValue ? 0 : size / 8) << "type " << type << ", size " << size;
        }
    }
}

TEST(LoadCustomModes_Records, EveryNonDecimalDigitNamesItsGroup) {
    const char* groups[] = {"width", "height", "refresh"};
    // Width takes bytes 0 and 1, height 2 and 3, refresh 6 and 7, with two digits to a byte and
    // the higher one first. Putting nibble 11 at position 2 of the width 1920 changes byte 1 from
    // 20 to B0, and the error must then quote 19B0.
    const std::size_t firstByte[] = {0, 2, 6};
    for (int group = 0; group < 3; ++group) {
        for (int position = 0; position < 4; ++position) {
            for (int nibble = 10; nibble <= 15; ++nibble) {
                std::vector<std::uint8_t> record = test::Bytes("19 20 10 80 00 00 00 60");
                std::string digits = group == 0 ? "1920" : group == 1 ? "1080" : "0060";
                const std::size_t byte = firstByte[group] + static_cast<std::size_t>(position / 2);
                if (position % 2 == 0) {
                    record[byte] = static_cast<std::uint8_t>((record[byte] & 0x0F) | nibble << 4);
                } else {
                    record[byte] = static_cast<std::uint8_t>((record[byte] & 0xF0) | nibble);
                }
                digits[static_cast<std::size_t>(position)] = static_cast<char>('A' + nibble - 10);
                std::vector<std::uint8_t> value = test::Bytes("07 20 04 80 00 00 00 60");  // filed first
                value.insert(value.end(), record.begin(), record.end());
                const LoadOutcome outcome = LoadValue(win32::kRegBinary, value);
                EXPECT_EQ(outcome.error, "'" + digits + "' is not a valid integer value") << groups[group];
                // The good 720x480 record before the bad one stays in the lists, so the error ends
                // the load without undoing it.
                EXPECT_EQ(outcome.entries, 1u) << groups[group];
            }
        }
    }
}

TEST(LoadCustomModes_Records, BytesFourAndFiveAreNotRead) {
    EXPECT_EQ(LoadValue(win32::kRegBinary, test::Bytes("19 20 10 80 AB CD 00 60")).error, "");
    EXPECT_EQ(LoadValue(win32::kRegBinary, test::Bytes("19 20 10 80 FF FF 00 60")).entries, 1u);
}

TEST(LoadCustomModes_Adapter, NothingToOpenLeavesFiveEmptyLists) {
    const struct {
        const char* name;
        std::optional<std::string> deviceKey;
        std::uint32_t denied;
    } cases[] = {
        {"no adapter selected", std::nullopt, 0},
        {"adapter key missing", "0001", 0},
        {"key refuses reading", "0000", win32::kKeyNotify},
    };
    for (const auto& c : cases) {
        MemoryAdapter adapter;
        adapter.Seed({{ModeValueName(1), win32::kRegBinary, test::Bytes("19 20 10 80 00 00 00 60")}});
        // A denied mask of 0 refuses nothing, so only the last case is affected. There a single
        // refused right, the one to be notified, is enough to make opening the key for reading
        // fail.
        adapter.Registry().DenyAccess(test::AdapterPath("0000"), c.denied);
        AspectLists lists;
        // The lists are filled beforehand, so the zero counts below show that the load empties
        // them even when it has no key to open.
        lists.FillSuggested();
        const LoadResult result = LoadCustomModes(adapter.Registry(), c.deviceKey, lists);
        EXPECT_FALSE(result.adapterOpened) << c.name;
        EXPECT_EQ(result.valuesRead, 0) << c.name;
        EXPECT_EQ(EntryCount(lists), 0u) << c.name;
        EXPECT_EQ(lists.Saved().EntryCount(), 0u) << c.name;  // the save list is not touched
    }
}

TEST(LoadCustomModes_Adapter, UnreadableDataStopsTheLoad) {
    MemoryAdapter adapter;
    adapter.Seed({{ModeValueName(1), win32::kRegBinary, test::Bytes("19 20 10 80 00 00 00 60")},
                  {ModeValueName(2), win32::kRegBinary, test::Bytes("07 20 04 80 00 00 00 60")}});
    // The second data query belongs to value 2, so value 1 is read and filed before the failure.
    // The error names the value and carries the registry's own code.
    adapter.Registry().FailNth(MemoryRegistry::Operation::QueryData, 2, win32::kNotEnoughMemory);
    AspectLists lists;
    try {
        LoadCustomModes(adapter.Registry(), std::string("0000"), lists);
        ADD_FAILURE() << "load read a value it could not fetch";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to get data for 'DALNonStandardModesBCD2'");
        EXPECT_EQ(error.Code(), win32::kNotEnoughMemory);
    }
    EXPECT_EQ(lists.ListOf(AspectClass::Ratio16x9).Entries(), std::vector<std::string>{"1920x1080 60Hz"});
    EXPECT_EQ(adapter.Registry().OpenKeyCount(), 0);
}

// A load that stopped leaves the lists incomplete, so a save from them needs consent. StoppedOn
// holds the error's text for as long as that lasts. Both seeds write the same value name, so each
// replaces the one before.
TEST(LoadState_SaveNeedsConsent, OnlyAfterALoadThatStoppedAndUntilASave) {
    const std::vector<NamedValue> good{{ModeValueName(1), win32::kRegBinary, test::Bytes("19 20 10 80 00 00 00 60")}};
    const std::vector<NamedValue> bad{{ModeValueName(1), win32::kRegDword, test::Bytes("01 00 00 00")}};
    MemoryAdapter adapter;
    AspectLists lists;
    LoadState state;
    EXPECT_FALSE(state.SaveNeedsConsent());

    adapter.Seed(bad);
    EXPECT_THROW(state.Load(adapter.Registry(), std::string("0000"), lists), RegistryError);
    EXPECT_TRUE(state.SaveNeedsConsent());
    EXPECT_EQ(state.StoppedOn(), "Invalid data type for 'DALNonStandardModesBCD1'");

    adapter.Seed(good);  // a later complete load clears it
    EXPECT_EQ(state.Load(adapter.Registry(), std::string("0000"), lists).valuesRead, 1);
    EXPECT_FALSE(state.SaveNeedsConsent());
    EXPECT_EQ(state.StoppedOn(), "");

    adapter.Seed(bad);  // and so does a save over an incomplete one
    EXPECT_THROW(state.Load(adapter.Registry(), std::string("0000"), lists), RegistryError);
    // MarkSaved alone clears the state; no further load is needed.
    state.MarkSaved();
    EXPECT_FALSE(state.SaveNeedsConsent());
}

// 512 bytes are exactly 64 records and are read whole. 520 bytes make 65, and the whole value is
// refused rather than cut to its first 64.
TEST(LoadCustomModes_Adapter, ReadsUpTo64RecordsOfEachValue) {
    MemoryAdapter adapter;
    adapter.Seed(
        {{ModeValueName(1), win32::kRegBinary, Records(512)}, {ModeValueName(2), win32::kRegBinary, Records(520)}});
    AspectLists lists;
    EXPECT_THROW(LoadCustomModes(adapter.Registry(), std::string("0000"), lists), RegistryError);
    EXPECT_EQ(EntryCount(lists), 64u);  // value 1 whole, nothing of value 2
}

}  // namespace
}  // namespace quorvane
