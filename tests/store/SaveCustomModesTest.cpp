// Saving over the in-memory registry: what the live registry cannot be made
// to do on demand (refused keys, failures on the n-th call).
#include <gtest/gtest.h>

#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/ModeRun.h"
#include "store/RegistryAccess.h"
#include "tests/store/MemoryAdapter.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {
namespace {

using test::Block;
using test::MemoryAdapter;
using Operation = MemoryRegistry::Operation;

// Values 1 to 3 form the run, each in a different shape: one plain 8-byte record (1920x1080 60Hz),
// a string, and a 720x480 60Hz record with two bytes to spare. Number 4 is absent, so 5 lies
// behind the gap. Comparisons with this seed cover types and odd lengths too.
constexpr const char* kOldRun = R"("DALNonStandardModesBCD1"=hex:19,20,10,80,00,00,00,60
"DALNonStandardModesBCD2"="a string"
"DALNonStandardModesBCD3"=hex:07,20,04,80,00,00,00,60,07,20
"DALNonStandardModesBCD5"=dword:00000005
)";

// 19 entries: three blocks replace a run of three values, leaving 5 alone.
AspectLists Suggested() {
    AspectLists lists;
    lists.FillSuggested();
    return lists;
}

// Each case stops the save before a value is touched, either because no key is named or because
// the key cannot be opened with the rights the save asks for. That comes back as NothingSaved, not
// as an exception, and the old values must compare equal afterwards.
TEST(SaveCustomModes_Outcome, NothingSavedWhenThereIsNoKeyToOpen) {
    struct Case {
        const char* name;
        std::optional<std::string> deviceKey;
        // Rights withheld on key 0000; 0 withholds none, so the first two cases fail through
        // deviceKey alone.
        std::uint32_t deniedRights;
    };
    const Case cases[] = {
        {"no adapter selected", std::nullopt, 0},
        {"adapter key missing", "0007", 0},
        {"key refuses setting values", "0000", win32::kKeySetValue},
        {"key refuses creating subkeys", "0000", win32::kKeyCreateSubKey},
    };
    for (const Case& c : cases) {
        MemoryAdapter adapter;
        adapter.Seed(test::ValuesFromLines(kOldRun));
        adapter.Registry().DenyAccess(test::AdapterPath("0000"), c.deniedRights);
        const std::vector<NamedValue> before = adapter.ModeValues();
        AspectLists lists = Suggested();
        EXPECT_EQ(SaveCustomModes(adapter.Registry(), c.deviceKey, lists), SaveOutcome::NothingSaved) << c.name;
        EXPECT_EQ(adapter.ModeValues(), before) << c.name;
        EXPECT_EQ(lists.Saved().EntryCount(), 19u) << c.name;  // flattened all the same
    }
}

// The window's save behind its guards: consent is asked only after a load
// that stopped, and a refusal leaves the registry unopened.
TEST(SaveCustomModes_Guards, ConsentOnlyAfterAStoppedLoad) {
    // One whole 8-byte record, so the load reads to the end. Its save still changes the stored
    // value, since the record comes back padded to 64 bytes; the EXPECT_NE below depends on that.
    const std::vector<NamedValue> whole{{ModeValueName(1), win32::kRegBinary, test::Bytes("19 20 10 80 00 00 00 60")}};
    const struct {
        const char* name;
        bool stopped;
        bool answer;
        int asked;
        SaveOutcome outcome;
    } cases[] = {
        {"whole load: no question", false, false, 0, SaveOutcome::Saved},
        {"stopped load, yes", true, true, 1, SaveOutcome::Saved},
        {"stopped load, no", true, false, 1, SaveOutcome::Declined},
    };
    for (const auto& c : cases) {
        MemoryAdapter adapter;
        adapter.Seed(c.stopped ? test::ValuesFromLines(kOldRun) : whole);
        AspectLists lists;
        LoadState load;
        // kOldRun stops the load at the string in value 2 and raises. The exception is dropped
        // here because LoadState keeps the fault, which the guards later hand to consent.
        try {
            load.Load(adapter.Registry(), std::string("0000"), lists);
        } catch (const RegistryError&) {
        }
        const std::vector<NamedValue> before = adapter.ModeValues();
        // Counted after the load, so that the load's own opens are not taken for one made by the
        // declined save.
        const int opened = adapter.Registry().CallCount(Operation::Open);
        int asked = 0;
        SaveGuards guards;
        guards.load = &load;
        guards.consent = [&](const std::string& fault) {
            ++asked;
            EXPECT_EQ(fault, "Invalid data type for 'DALNonStandardModesBCD2'") << c.name;
            return c.answer;
        };
        EXPECT_EQ(SaveBehindGuards(adapter.Registry(), std::string("0000"), lists, guards), c.outcome) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        if (c.outcome == SaveOutcome::Declined) {
            EXPECT_EQ(adapter.Registry().CallCount(Operation::Open), opened) << c.name;
            EXPECT_EQ(adapter.ModeValues(), before) << c.name;
            EXPECT_TRUE(load.SaveNeedsConsent()) << c.name;
        } else {
            EXPECT_NE(adapter.ModeValues(), before) << c.name;
            EXPECT_FALSE(load.SaveNeedsConsent()) << c.name;  // the stored values are the lists now
        }
    }
}

// A record gives the width four decimal digits, so 12345 cannot be packed. The save must raise
// with the old values still in place.
TEST(SaveCustomModes_Outcome, EntryThatDoesNotFitChangesNothing) {
    MemoryAdapter adapter;
    adapter.Seed(test::ValuesFromLines(kOldRun));
    const std::vector<NamedValue> before = adapter.ModeValues();
    AspectLists lists;
    lists.ListOf(AspectClass::Other).AddIfAbsent("12345x1080 60Hz");
    EXPECT_THROW(SaveCustomModes(adapter.Registry(), std::string("0000"), lists), Error);
    EXPECT_EQ(adapter.ModeValues(), before);
}

// Every write, every value read and every open of a save, failed in turn:
// a save that raises leaves the adapter's values exactly as they were.
TEST(SaveCustomModes_Faults, FailedSaveLeavesTheValuesAsTheyWere) {
    for (const Operation operation : {Operation::Set, Operation::QueryData, Operation::Open}) {
        // A faultless save first shows how many calls of this kind one save makes and what it
        // leaves behind; the loop then repeats it on fresh adapters with call 1, 2 and so on
        // failing.
        MemoryAdapter counting;
        counting.Seed(test::ValuesFromLines(kOldRun));
        const std::vector<NamedValue> before = counting.ModeValues();
        AspectLists lists = Suggested();
        const int callsBefore = counting.Registry().CallCount(operation);
        ASSERT_EQ(SaveCustomModes(counting.Registry(), std::string("0000"), lists), SaveOutcome::Saved);
        const std::vector<NamedValue> after = counting.ModeValues();
        const int calls = counting.Registry().CallCount(operation) - callsBefore;
        ASSERT_GT(calls, 0);

        for (int n = 1; n <= calls; ++n) {
            SCOPED_TRACE("operation " + std::to_string(static_cast<int>(operation)) + ", call " + std::to_string(n));
            MemoryAdapter adapter;
            adapter.Seed(test::ValuesFromLines(kOldRun));
            adapter.Registry().FailNth(operation, n, win32::kWriteFault);
            std::string error;
            // Stays Saved when the save throws, so a filled error string, not this value, marks
            // the exception.
            SaveOutcome outcome = SaveOutcome::Saved;
            try {
                outcome = SaveCustomModes(adapter.Registry(), std::string("0000"), lists);
            } catch (const RegistryError& e) {
                error = e.what();
                EXPECT_EQ(e.Code(), win32::kWriteFault);
            }
            if (operation == Operation::Open) {
                EXPECT_EQ(outcome, SaveOutcome::NothingSaved);
            } else {
                EXPECT_NE(error, "");
            }
            // Blocks are written in ascending order from 1, so the n-th write is that of value n.
            if (operation == Operation::Set) {
                EXPECT_EQ(error, "Failed to set data for '" + ModeValueName(n) + "'");
            }
            // The new values may stand only where the save reported success without raising;
            // otherwise the old ones must be there, with their types and lengths.
            EXPECT_EQ(adapter.ModeValues(), error.empty() && outcome == SaveOutcome::Saved ? after : before);
        }
    }
}

// A deletion that fails goes unnoticed: the value is replaced when its
// number is written, and stays otherwise.
TEST(SaveCustomModes_Faults, FailedDeletionIsReplacedOrLeftAlone) {
    // One entry makes one block, so only number 1 is written. With deletion 1 failing, the write
    // replaces hex:01; with deletion 2 failing, no write reaches number 2 and the old string
    // stays, as bytes 61 00 (the letter a and its terminating null). Both saves report Saved.
    const struct {
        int failedDelete;
        std::vector<NamedValue> expected;
    } cases[] = {
        {1, {Block(1, "12 80 10 24 00 00 00 60")}},
        {2, {Block(1, "12 80 10 24 00 00 00 60"), {"DALNonStandardModesBCD2", win32::kRegSz, test::Bytes("61 00")}}},
    };
    for (const auto& c : cases) {
        MemoryAdapter adapter;
        adapter.Seed(test::ValuesFromLines("\"DALNonStandardModesBCD1\"=hex:01\n\"DALNonStandardModesBCD2\"=\"a\""));
        adapter.Registry().FailNth(Operation::Delete, c.failedDelete, win32::kAccessDenied);
        AspectLists lists;
        lists.ListOf(AspectClass::Ratio5x4).AddIfAbsent("1280x1024 60Hz");
        EXPECT_EQ(SaveCustomModes(adapter.Registry(), std::string("0000"), lists), SaveOutcome::Saved);
        EXPECT_EQ(adapter.ModeValues(), c.expected) << c.failedDelete;
    }
}

// The old values are read before the first deletion, so a save that cannot read one stops with the
// registry still unchanged. The second data query belongs to value 2, which is why the message
// names it.
TEST(SaveCustomModes_Faults, ReadFailureBeforeTheDeletePhaseChangesNothing) {
    MemoryAdapter adapter;
    adapter.Seed(test::ValuesFromLines(kOldRun));
    const std::vector<NamedValue> before = adapter.ModeValues();
    adapter.Registry().FailNth(Operation::QueryData, 2, win32::kNotEnoughMemory);
    AspectLists lists = Suggested();
    try {
        SaveCustomModes(adapter.Registry(), std::string("0000"), lists);
        ADD_FAILURE() << "save went on without the old values";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to get data for 'DALNonStandardModesBCD2'");
        EXPECT_EQ(error.Code(), win32::kNotEnoughMemory);
    }
    EXPECT_EQ(adapter.ModeValues(), before);
}

}  // namespace
}  // namespace quorvane
