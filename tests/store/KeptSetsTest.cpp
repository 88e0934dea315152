// Kept sets: finding the adapter again, their states, the driver change,
// who may change their keys, and keeping and reading them over the
// in-memory registry.
#include <gtest/gtest.h>

#include "store/DeviceList.h"
#include "store/KeptStore.h"
#include "store/RunExport.h"
#include "store/backends/MemoryRegistry.h"

namespace quorvane {
namespace {

// kFirst and kTwin have the same hardware ID and differ in instance ID, location path and device
// key, like two equal cards in two slots. A lookup by hardware ID alone therefore can't tell them
// apart. kOther has a hardware ID of its own.
const AdapterIdentity kFirst{"PCI\\VEN_1D17&DEV_0A01\\4&1a2b&0&0008", "PCI\\VEN_1D17&DEV_0A01",
                             "PCIROOT(0)#PCI(0100)#PCI(0000)", "0000"};
const AdapterIdentity kTwin{"PCI\\VEN_1D17&DEV_0A01\\4&3c4d&0&0010", "PCI\\VEN_1D17&DEV_0A01",
                            "PCIROOT(0)#PCI(0200)#PCI(0000)", "0001"};
const AdapterIdentity kOther{"PCI\\VEN_2E28&DEV_0B02\\4&5e6f&0&0018", "PCI\\VEN_2E28&DEV_0B02",
                             "PCIROOT(0)#PCI(0300)#PCI(0000)", "0002"};

// Takes the identity by value, so the shared constants stay as they are. The hardware ID and
// location path carry over unchanged, which is what lets a reinstalled adapter be found by them.
AdapterIdentity With(AdapterIdentity identity, std::string instanceId, std::string deviceKey) {
    identity.instanceId = std::move(instanceId);
    identity.deviceKey = std::move(deviceKey);
    return identity;
}

// Each case expects the device key of the adapter found, or nothing. The instance ID decides
// first, then hardware ID with location path, and last the hardware ID alone, which counts only
// when exactly one present adapter has it: with moved and kTwin both there, the answer is nothing
// rather than a guess.
TEST(KeptSet_FindKeptAdapter, FindsTheAdapterByInstanceThenHardwareAndLocationThenOnlyHardware) {
    const AdapterIdentity reinstalled = With(kFirst, "PCI\\VEN_1D17&DEV_0A01\\4&9f9f&0&0008", "0003");
    AdapterIdentity moved = With(kFirst, "PCI\\VEN_1D17&DEV_0A01\\4&7a7a&0&0020", "0004");
    moved.locationPath = "PCIROOT(0)#PCI(0400)#PCI(0000)";
    AdapterIdentity noLocation = kFirst;
    noLocation.locationPath.clear();
    // Only the letter case of the instance ID differs. The device key 0005 differs from the kept
    // 0000, so the result shows that the present adapter's key is returned and not the kept one.
    AdapterIdentity lowerCase = kFirst;
    lowerCase.instanceId = "pci\\ven_1d17&dev_0a01\\4&1A2B&0&0008";
    lowerCase.deviceKey = "0005";
    // Every field is empty here and in the adapter it is held against, so a plain comparison would
    // find them equal. Empty fields must not count as a match.
    AdapterIdentity nameless;
    const struct {
        const char* what;
        AdapterIdentity kept;
        std::vector<AdapterIdentity> present;
        std::optional<std::string> expected;  // the device key
    } cases[] = {
        {"same instance, twin beside it", kFirst, {kTwin, kFirst, kOther}, "0000"},
        {"instance ID in another letter case", kFirst, {kTwin, lowerCase}, "0005"},
        {"reinstalled: new instance and key, same hardware and location", kFirst, {kTwin, reinstalled}, "0003"},
        {"hardware ID alone, one adapter has it", kFirst, {moved, kOther}, "0004"},
        {"hardware ID alone, kept without a location", noLocation, {With(kFirst, "X\\Y\\1", "0007")}, "0007"},
        {"hardware ID alone, two adapters have it", kFirst, {moved, kTwin}, std::nullopt},
        {"no adapter has it", kFirst, {kOther}, std::nullopt},
        {"nothing present", kFirst, {}, std::nullopt},
        {"a kept set without identity matches nothing", nameless, {With(nameless, "", "0000")}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<AdapterIdentity> found = FindKeptAdapter(c.kept, c.present);
        EXPECT_EQ(found ? std::optional(found->deviceKey) : std::nullopt, c.expected) << c.what;
    }
}

// Matches all sets together, which gives other answers than one lookup per set. With only
// twinMoved present, each set alone would claim it by hardware ID; as both could, neither gets it.
// With kFirst present too, kFirst goes to its own set by instance ID, and twinMoved, the one
// adapter left over, falls to the twin's set as 0001.
TEST(KeptSet_FindKeptAdapters, ATwinLeftKeepsItsOwnSetAndNeverTakesItsTwins) {
    AdapterIdentity twinMoved = kTwin;
    twinMoved.locationPath = "PCIROOT(0)#PCI(0500)#PCI(0000)";
    twinMoved.instanceId = "PCI\\VEN_1D17&DEV_0A01\\4&5555&0&0028";
    const struct {
        const char* what;
        std::vector<AdapterIdentity> present;
        std::vector<std::optional<std::string>> expected;  // of kFirst's and kTwin's sets
    } cases[] = {
        {"both there", {kFirst, kTwin}, {"0000", "0001"}},
        {"the first gone", {kTwin}, {std::nullopt, "0001"}},
        {"the twin moved, the first gone", {twinMoved}, {std::nullopt, std::nullopt}},
        {"the first there, the twin moved", {kFirst, twinMoved}, {"0000", "0001"}},
    };
    for (const auto& c : cases) {
        // Results stand in the order of the kept sets, not of the present adapters: index 0
        // belongs to kFirst's set and index 1 to kTwin's. The size is asserted first because the
        // loop indexes both.
        const auto found = FindKeptAdapters({kFirst, kTwin}, c.present);
        ASSERT_EQ(found.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(found[i] ? std::optional(found[i]->deviceKey) : std::nullopt, c.expected[i])
                << c.what << " " << i;
        }
    }
}

NamedValue ValueOf(int number, std::vector<std::uint8_t> bytes, std::uint32_t type = win32::kRegBinary) {
    return NamedValue{ModeValueName(number), type, std::move(bytes)};
}

// Names, types, bytes and the number of values all count. Missing is kept for a non-empty set of
// which nothing is left; one value remaining already makes it Changed. An empty set against an
// empty run is InPlace, so an empty run alone must not be read as Missing.
TEST(KeptSet_StateOf, ComparesTheRunExactly) {
    const std::vector<NamedValue> kept{ValueOf(1, {0x12, 0x80, 0x10, 0x24, 0, 0, 0, 0x60}), ValueOf(2, {0, 0, 0, 0})};
    std::vector<NamedValue> otherType = kept;
    otherType[1].type = win32::kRegNone;
    std::vector<NamedValue> oneByte = kept;
    // Byte 7 is the last of the first eight-byte record, so a comparison that stopped short of the
    // end would miss it.
    oneByte[0].bytes[7] = 0x75;
    const struct {
        const char* what;
        std::vector<NamedValue> kept;
        std::vector<NamedValue> now;
        KeptState expected;
    } cases[] = {
        {"the same values", kept, kept, KeptState::InPlace},
        {"none left", kept, {}, KeptState::Missing},
        {"one byte differs", kept, oneByte, KeptState::Changed},
        {"a type differs", kept, otherType, KeptState::Changed},
        {"one value left", kept, {kept[0]}, KeptState::Changed},
        {"one more value", kept, {kept[0], kept[1], ValueOf(3, {0})}, KeptState::Changed},
        {"kept empty, still empty", {}, {}, KeptState::InPlace},
        {"kept empty, values since", {}, kept, KeptState::Changed},
    };
    for (const auto& c : cases) EXPECT_EQ(StateOf(c.kept, c.now), c.expected) << c.what;
}

TEST(KeptSet_DriverChanged, VersionDateOrInfCount) {
    const DriverStamp kept{"Contoso Graphics", "31.0.1", "11-2-2026", "oem12.inf", "pci\\ven_1d17&dev_0a01"};
    // Each edit works on a fresh copy of the kept stamp, so every expectation below tests one
    // field by itself.
    const auto changed = [&](auto edit) {
        DriverStamp now = kept;
        edit(now);
        return DriverChanged(kept, now);
    };
    EXPECT_FALSE(changed([](DriverStamp&) {}));
    EXPECT_TRUE(changed([](DriverStamp& d) { d.version = "32.0.2"; }));
    EXPECT_TRUE(changed([](DriverStamp& d) { d.date = "12-1-2026"; }));
    EXPECT_TRUE(changed([](DriverStamp& d) { d.infPath = "oem13.inf"; }));
    // INF names are compared without regard to letter case. The description and the matching
    // device ID don't count as a driver change at all.
    EXPECT_FALSE(changed([](DriverStamp& d) { d.infPath = "OEM12.INF"; }));
    EXPECT_FALSE(changed([](DriverStamp& d) { d.description = "Contoso Graphics (new name)"; }));
    EXPECT_FALSE(changed([](DriverStamp& d) { d.matchingDeviceId = "pci\\ven_1d17"; }));
    // The edits to this stamp add up, so the texts show which difference is named when several
    // apply: the version before the date, and the date before the INF. At the end all three differ
    // and only the version is mentioned.
    DriverStamp now = kept;
    EXPECT_EQ(DriverChangeText(kept, now), "");
    now.infPath = "oem13.inf";
    EXPECT_EQ(DriverChangeText(kept, now), "the driver changed from oem12.inf to oem13.inf");
    now.date = "12-1-2026";
    EXPECT_EQ(DriverChangeText(kept, now), "the driver changed from the one of 11-2-2026 to the one of 12-1-2026");
    now.version = "32.0.2";
    EXPECT_EQ(DriverChangeText(kept, now), "the driver changed from 31.0.1 to 32.0.2");
}

// WritersFault gives an empty text when the key passes. The owner is checked as well as the
// writers, since on Windows an owner can change a key's permissions. An empty writer list passes
// under a proper owner, while an unknown, empty owner fails even with good writers. S-1-5-32-545
// is the Users group and S-1-1-0 is Everyone.
TEST(KeptSet_WritersFault, OnlyAdministratorsAndSystemMayChangeTheKey) {
    const std::string admins(kSidAdministrators);
    const std::string system(kSidSystem);
    const std::string users = "S-1-5-32-545";
    const struct {
        KeyWriters writers;
        bool trusted;
    } cases[] = {
        {{admins, {system, admins}}, true},
        {{system, {system}}, true},
        {{admins, {}}, true},
        {{users, {system, admins}}, false},
        {{"", {system, admins}}, false},
        {{admins, {system, admins, users}}, false},
        {{admins, {"S-1-1-0"}}, false},
        {{admins, {"S-1-5-21-1-2-3-1001"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WritersFault(c.writers).empty(), c.trusted) << c.writers.owner << " " << c.writers.writers.size();
    }
}

// The time is dropped and the day loses its leading zero, so 2027-01-05 becomes 5 Jan 2027. Text
// that is no such date, month 13 included, comes back unchanged instead of failing.
TEST(KeptSet_KeptDateText, DayMonthYear) {
    const struct {
        const char* kept;
        const char* expected;
    } cases[] = {
        {"2026-12-18T03:57:54Z", "18 Dec 2026"},
        {"2027-01-05T00:00:00Z", "5 Jan 2027"},
        {"2027-13-05T00:00:00Z", "2027-13-05T00:00:00Z"},
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KeptDateText(c.kept), c.expected) << c.kept;
}

// A machine with two adapters in memory, and who they are.
class KeptStoreTest : public ::testing::Test {
protected:
    // The registry and present_ are separate views of the same machine: one holds the driver's
    // keys, the other tells which devices are there. A test that changes the machine must keep
    // both in step, unless their difference is what it tests.
    KeptStoreTest() {
        for (const AdapterIdentity* adapter : {&kFirst, &kTwin}) {
            const std::string key = AdapterKeyPath(adapter->deviceKey);
            registry_.SetString(key, "DriverDesc", "Contoso Graphics");
            registry_.SetString(key, "DriverVersion", "31.0.1");
            registry_.SetString(key, "DriverDate", "11-2-2026");
            registry_.SetString(key, "InfPath", "oem12.inf");
            registry_.SetString(key, "MatchingDeviceId", "pci\\ven_1d17&dev_0a01");
        }
        // Only adapter 0000 gets mode values, numbered 1 and 3 with a gap at 2 and of different
        // types. Adapter 0001 has none, which gives the tests an empty run to keep.
        registry_.SetValue(AdapterKeyPath("0000"), "DALNonStandardModesBCD1", win32::kRegBinary, kBlock);
        registry_.SetValue(AdapterKeyPath("0000"), "DALNonStandardModesBCD3", win32::kRegNone, kStray);
    }
    SaveKeeper Keeper() {
        // The first callback captures the fixture and returns present_ as it stands when called,
        // so changes made by a test are seen. The second fixes the time, which makes the dates in
        // the expected texts constant.
        return SaveKeeper([this] { return present_; }, [] { return std::string("2026-12-18T03:57:54Z"); });
    }
    // The driver reinstalled as the registry sees it: its values gone, a new
    // version, the device found again under a new instance and key.
    void Reinstall() {
        registry_.DeleteKey(AdapterKeyPath("0000"));
        const std::string key = AdapterKeyPath("0003");
        registry_.SetString(key, "DriverDesc", "Contoso Graphics");
        registry_.SetString(key, "DriverVersion", "32.0.2");
        registry_.SetString(key, "DriverDate", "12-1-2026");
        registry_.SetString(key, "InfPath", "oem14.inf");
        // The instance ID and device key change while hardware ID and location path stay, so
        // kFirst's set must be found by the second step. The twin is listed first, so taking the
        // first adapter with the same hardware ID would give the wrong one.
        present_ = {kTwin, With(kFirst, "PCI\\VEN_1D17&DEV_0A01\\4&9f9f&0&0008", "0003")};
    }
    std::string KeyOf(const AdapterIdentity& adapter) {
        return std::string(kKeptSetsKey) + "\\" + KeptSetName(adapter);
    }

    // Two records of eight bytes in decimal digits: 1280x1024 and 1680x1050, both at 60 Hz.
    const std::vector<std::uint8_t> kBlock{0x12, 0x80, 0x10, 0x24, 0, 0, 0, 0x60,
                                           0x16, 0x80, 0x10, 0x50, 0, 0, 0, 0x60};
    const std::vector<std::uint8_t> kStray{1, 2, 3};
    MemoryRegistry registry_;
    std::vector<AdapterIdentity> present_{kFirst, kTwin};
};

// Checks the set both as Keep returns it and as ReadKeptSets reads it back. Value 3 must be in it
// although loading would stop at the gap before it.
TEST_F(KeptStoreTest, KeepsTheRunAsAnExportHoldsItWithTheAdapterAndDriver) {
    const KeptSet kept = Keeper().Keep(registry_, "0000");
    const std::vector<NamedValue> expected{ValueOf(1, kBlock), ValueOf(3, kStray, win32::kRegNone)};
    EXPECT_EQ(kept.values, expected);
    const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(sets[0].Trusted()) << sets[0].refusal;
    EXPECT_EQ(sets[0].set.values, expected);
    EXPECT_EQ(sets[0].set.adapter, kFirst);
    EXPECT_EQ(sets[0].set.driver,
              (DriverStamp{"Contoso Graphics", "31.0.1", "11-2-2026", "oem12.inf", "pci\\ven_1d17&dev_0a01"}));
    EXPECT_EQ(sets[0].set.keptAt, "2026-12-18T03:57:54Z");
    // The name is the instance ID with each backslash turned into #, because a backslash would
    // split a registry path into further keys.
    EXPECT_EQ(sets[0].set.name, "PCI#VEN_1D17&DEV_0A01#4&1a2b&0&0008");
    // The export's own completeness line is what the key holds.
    const std::optional<NamedValue> file = registry_.GetValue(KeyOf(kFirst), "Export");
    ASSERT_TRUE(file);
    const std::string exported = ExportRun("0000", ExportReplacement(expected));
    EXPECT_EQ(file->bytes, std::vector<std::uint8_t>(exported.begin(), exported.end()));
}

TEST_F(KeptStoreTest, AnEmptyRunIsKeptToo) {
    Keeper().Keep(registry_, "0001");
    const std::vector<KeptReport> reports = SurveyKeptSets(registry_, present_);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].entry.set.values.empty());
    EXPECT_EQ(reports[0].state, KeptState::InPlace);
}

TEST_F(KeptStoreTest, AfterAReinstallTheSetIsMissingUnderTheNewKeyAndTheDriverChanged) {
    Keeper().Keep(registry_, "0000");
    Keeper().Keep(registry_, "0001");
    Reinstall();
    const std::vector<KeptReport> reports = SurveyKeptSets(registry_, present_);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].adapter->deviceKey, "0003");
    EXPECT_EQ(reports[0].state, KeptState::Missing);
    EXPECT_TRUE(reports[0].driverChanged);
    EXPECT_EQ(reports[0].driverNow.version, "32.0.2");
    // The count of 2 comes from value 1, whose 16 bytes hold two records; value 3 lies behind the
    // gap and adds nothing.
    EXPECT_EQ(MissingNotice(reports[0]),
              "The 2 resolutions you saved for Contoso Graphics on 18 Dec 2026 are no longer in its driver's "
              "settings; the driver changed from 31.0.1 to 32.0.2.");
    EXPECT_EQ(reports[1].adapter->deviceKey, "0001");
    EXPECT_EQ(reports[1].state, KeptState::InPlace);
    EXPECT_FALSE(reports[1].driverChanged);
    // Without the reinstalled adapter the set stays kept and is listed (its
    // twin keeps its own set).
    present_ = {kTwin};
    EXPECT_EQ(SurveyKeptSets(registry_, present_)[0].state, KeptState::AdapterNotFound);
}

// The set's name comes from the instance ID, which the reinstall changed, so a keep that merely
// wrote under the new name would leave two sets. Keep has to recognise the old set as this
// adapter's and remove it.
TEST_F(KeptStoreTest, AKeepOfTheAdapterFoundAgainReplacesItsOldSet) {
    Keeper().Keep(registry_, "0000");
    Reinstall();
    registry_.SetValue(AdapterKeyPath("0003"), "DALNonStandardModesBCD1", win32::kRegBinary, kBlock);
    Keeper().Keep(registry_, "0003");
    const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].set.adapter.deviceKey, "0003");
    EXPECT_EQ(sets[0].set.driver.version, "32.0.2");
}

TEST_F(KeptStoreTest, ASetOthersMayChangeOrThatFailsTheImportChecksIsRefused) {
    Keeper().Keep(registry_, "0000");
    const std::string key = KeyOf(kFirst);
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char* said;
    } cases[] = {
        {"users may change it",
         [&] {
             registry_.SetWriters(key, {"S-1-5-32-544", {"S-1-5-18", "S-1-5-32-545"}});
         },
         "S-1-5-32-545"},
        {"a user owns it",
         [&] {
             registry_.SetWriters(key, {"S-1-5-21-1-2-3-1001", {"S-1-5-18"}});
         },
         "owned by S-1-5-21-1-2-3-1001"},
        {"a byte of the copy changed",
         [&] {
             NamedValue file = *registry_.GetValue(key, "Export");
             std::string text(file.bytes.begin(), file.bytes.end());
             // The export is UTF-16LE text, so this looks for the digits 12 with a zero byte after
             // each. The explicit length 4 keeps the zeros in the string, and the split literal
             // stops \0 and the 2 from being read as one octal escape. Swapping one digit leaves
             // length and layout intact.
             const std::size_t at =
                 text.find(std::string("1\0"
                                       "2\0",
                                       4));
             text[at] = '3';
             registry_.SetValue(key, "Export", win32::kRegBinary, std::vector<std::uint8_t>(text.begin(), text.end()));
         },
         "digest"},
        {"the copy cut short",
         [&] {
             NamedValue file = *registry_.GetValue(key, "Export");
             file.bytes.resize(file.bytes.size() / 2);
             registry_.SetValue(key, "Export", win32::kRegBinary, file.bytes);
         },
         "the kept copy"},
        {"no copy", [&] { registry_.DeleteValue(key, "Export"); }, "no copy"},
    };
    for (const auto& c : cases) {
        // Each case spoils the one shared registry, so a copy is taken before and moved back after
        // it. Otherwise the faults would pile up and a refusal could come from an earlier case.
        MemoryRegistry saved = registry_.Clone();
        c.spoil();
        const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
        // A refused set is still listed, with its reason in refusal, rather than dropped from the
        // result.
        ASSERT_EQ(sets.size(), 1u) << c.what;
        EXPECT_FALSE(sets[0].Trusted()) << c.what;
        EXPECT_NE(sets[0].refusal.find(c.said), std::string::npos) << c.what << ": " << sets[0].refusal;
        registry_ = std::move(saved);
    }
}

// Writing fresh values into the existing key would leave Everyone among its writers, and the new
// set would be refused as well. The second keep must therefore replace the key itself.
TEST_F(KeptStoreTest, AKeyOthersMayChangeIsMadeAnewWhenKept) {
    Keeper().Keep(registry_, "0000");
    registry_.SetWriters(KeyOf(kFirst), {"S-1-5-32-544", {"S-1-1-0"}});
    Keeper().Keep(registry_, "0000");
    const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(sets[0].Trusted()) << sets[0].refusal;
}

TEST_F(KeptStoreTest, AnAdapterWithoutItsDeviceIsNotKept) {
    // The registry still holds key 0000, but no present device has it. Without an identity the set
    // could not be found again, so Keep throws and must leave nothing behind.
    present_ = {kTwin};
    EXPECT_THROW(Keeper().Keep(registry_, "0000"), Error);
    EXPECT_TRUE(ReadKeptSets(registry_).empty());
}

TEST_F(KeptStoreTest, ForgetDropsOneSet) {
    Keeper().Keep(registry_, "0000");
    Keeper().Keep(registry_, "0001");
    // The return value tells whether there was a set to drop, so forgetting the same name twice
    // gives true and then false without an error.
    EXPECT_TRUE(ForgetKeptSet(registry_, KeptSetName(kFirst)));
    EXPECT_FALSE(ForgetKeptSet(registry_, KeptSetName(kFirst)));
    const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].set.adapter, kTwin);
}

TEST(KeptStore_ResolutionCount, CountsWhatLoadingReads) {
    const std::vector<std::uint8_t> two{0x12, 0x80, 0x10, 0x24, 0, 0, 0, 0x60, 0x16, 0x80, 0x10, 0x50, 0, 0, 0, 0x60};
    EXPECT_EQ(ResolutionCount({}), 0u);
    EXPECT_EQ(ResolutionCount({ValueOf(1, two)}), 2u);
    EXPECT_EQ(ResolutionCount({ValueOf(1, two), ValueOf(3, two)}), 2u);  // loading stops at the gap
}

}  // namespace
}  // namespace quorvane
