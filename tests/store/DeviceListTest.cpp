/*
 * Checks how adapters are found in the registry and picked by description. Registry text becomes a
 * MemoryRegistry, EnumerateDevices goes through the class key's four-digit subkeys and appends
 * description and key for the adapters it can read, and AdaptersMatching filters such a list
 * without regard to case. Called without a fault list, the scan throws at a description of the
 * wrong type; called with one, it records the fault and continues. The in-memory registry also
 * counts opens and keys left open.
 */
#include "store/DeviceList.h"

#include <gtest/gtest.h>

#include "store/AnsiText.h"
#include "store/RegistryAccess.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {
namespace {

TEST(DeviceList_DeviceKeyOf, FourDigitsWithLeadingZeros) {
    const std::pair<int, const char*> cases[] = {{0, "0000"},  {9, "0009"},   {10, "0010"},
                                                 {99, "0099"}, {100, "0100"}, {999, "0999"}};
    for (const auto& [number, key] : cases) EXPECT_EQ(DeviceKeyOf(number), key);
}

// The strings are Windows-1252 bytes. Capital and small letter lie 0x20 apart in À/à but 0x10 in
// Š/š and 0x60 in Ÿ/ÿ, while × and ÷ are 0x20 apart without being a pair, so flipping one bit
// cannot do this comparison.
TEST(AnsiText_ContainsIgnoringCase, EveryLetterOfTheCodePage) {
    const struct {
        // A \x escape takes in all hex digits that follow, so a letter from a to f right behind
        // one needs a split literal; \xfcr works because r is no hex digit.
        std::string text;
        std::string part;
        bool contains;
    } cases[] = {
        {"Example Graphics", "graphics", true},
        {"Example Graphics", "GRAPHICS", true},
        {"Grafik f\xfcr Tests", "F\xdcR", true},  // für, FÜR
        {"GRAFIK F\xdcR TESTS", "f\xfcr", true},
        {"\xc0\xc9\xce\xd5\xde", "\xe0\xe9\xee\xf5\xfe", true},  // ÀÉÎÕÞ, àéîõþ
        {"\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff", true},          // ŠŒŽŸ, šœžÿ
        {"\xd7", "\xf7", false},                                 // × and ÷ are no pair
        {"\xdf", "SS", false},                                   // ß has no capital here
        {"Fur", "f\xfcr", false},
        {"Ex", "Example", false},
        {"Example", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsIgnoringCase(c.text, c.part), c.contains) << c.text << " / " << c.part;
}

TEST(DeviceList_AdaptersMatching, EveryAdapterWhoseDescriptionContainsTheText) {
    const std::vector<DeviceEntry> devices{
        {"Example Graphics 7800", "0000"}, {"Grafik f\xfcr Tests", "0001"}, {"example graphics 7900", "0002"}};
    const struct {
        std::string text;
        std::vector<std::string> keys;
    } cases[] = {
        {"GRAPHICS", {"0000", "0002"}},
        {"F\xdcR", {"0001"}},
        {"7900", {"0002"}},
        {"Monitor", {}},
    };
    for (const auto& c : cases) {
        // Keys are compared because they are unique, whereas two adapters may share a description.
        // The given order must survive, and no match gives an empty list, not an error.
        std::vector<std::string> keys;
        for (const DeviceEntry& device : AdaptersMatching(devices, c.text)) keys.push_back(device.DeviceKey);
        EXPECT_EQ(keys, c.keys) << c.text;
    }
}

struct EnumerateCase {
    const char* name;
    // The raw strings start at column one because indentation would become part of the text being
    // parsed.
    const char* registry;  // .reg body
    // Compared after a failed scan too: adapters appended before the throw stay in the caller's
    // vector.
    std::vector<DeviceEntry> expected;
    const char* error;  // "" when the scan ends normally
};

// Keys written out of order come back sorted, and a missing number or DriverDesc is passed over.
// Zero-length data reads as empty text even when typed as dword or binary (0005, 0006), but a
// non-empty dword, binary or multi-string value stops the scan. Expandable text stays unexpanded,
// and text ends at its first null, so 0004 gives A.
const EnumerateCase kCases[] = {
    {"ThreeAdaptersInKeyOrder",
     R"([$CLASS\0002]
"DriverDesc"="Third"
[$CLASS\0000]
"DriverDesc"="First"
[$CLASS\0001]
"DriverDesc"="Second")",
     {{"First", "0000"}, {"Second", "0001"}, {"Third", "0002"}},
     ""},
    {"KeyWithoutDescriptionIsSkipped",
     R"([$CLASS\0000]
"Other"="x"
[$CLASS\0001]
"DriverDesc"="Only")",
     {{"Only", "0001"}},
     ""},
    {"AdaptersAfterAGap",
     R"([$CLASS\0000]
"DriverDesc"="A"
[$CLASS\0001]
"DriverDesc"="B"
[$CLASS\0003]
"DriverDesc"="D"
[$CLASS\0998]
"DriverDesc"="Far")",
     {{"A", "0000"}, {"B", "0001"}, {"D", "0003"}, {"Far", "0998"}},
     ""},
    {"NoKeyZero",
     R"([$CLASS\0001]
"DriverDesc"="B"
[$CLASS\Properties]
"DriverDesc"="P")",
     {{"B", "0001"}},
     ""},
    {"NoAdapterKeyAtAll",
     R"([$CLASS\Properties]
"DriverDesc"="P"
[$CLASS\1000]
"DriverDesc"="Beyond")",
     {},
     ""},
    {"DescriptionsAsStored",
     R"([$CLASS\0000]
"driverdesc"=""
[$CLASS\0001]
"DriverDesc"="Same"
[$CLASS\0002]
"DriverDesc"=hex(2):25,00,56,00,25,00,00,00
[$CLASS\0003]
"DriverDesc"="Same"
[$CLASS\0004]
"DriverDesc"=hex(1):41,00,00,00,42,00,00,00
[$CLASS\0005]
"DriverDesc"=hex(4):
[$CLASS\0006]
"DriverDesc"=hex:
[$CLASS\0007]
"DriverDesc"=hex(1):)",
     {{"", "0000"},
      {"Same", "0001"},
      {"%V%", "0002"},
      {"Same", "0003"},
      {"A", "0004"},
      {"", "0005"},
      {"", "0006"},
      {"", "0007"}},
     ""},
    {"DwordDescriptionStopsTheScan",
     R"([$CLASS\0000]
"DriverDesc"="A"
[$CLASS\0001]
"DriverDesc"=dword:00000001
[$CLASS\0002]
"DriverDesc"="C")",
     {{"A", "0000"}},
     "Invalid data type for 'DriverDesc'"},
    {"BinaryDescriptionStopsTheScan",
     R"([$CLASS\0000]
"DriverDesc"=hex:41,00)",
     {},
     "Invalid data type for 'DriverDesc'"},
    {"MultiStringDescriptionStopsTheScan",
     R"([$CLASS\0000]
"DriverDesc"=hex(7):41,00,00,00,00,00)",
     {},
     "Invalid data type for 'DriverDesc'"},
};

TEST(DeviceList_EnumerateDevices, Table) {
    for (const EnumerateCase& c : kCases) {
        MemoryRegistry registry = test::Registry(c.registry);
        std::vector<DeviceEntry> devices;
        std::string error;
        try {
            EnumerateDevices(registry, devices);
        } catch (const RegistryError& e) {
            error = e.what();
        }
        EXPECT_EQ(devices, c.expected) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // This must hold after a throw as well, so unwinding has to close whatever keys the scan
        // had open.
        EXPECT_EQ(registry.OpenKeyCount(), 0) << c.name;
    }
}

// Windows read access bundles querying values, listing subkeys and notification, so refusing one
// of them is enough to fail the open. Such a key is passed over without an error, unlike a
// DriverDesc of the wrong type.
TEST(DeviceList_EnumerateDevices, KeysThatRefuseReading) {
    MemoryRegistry registry = test::Registry(R"([$CLASS\0000]
"DriverDesc"="Refuses notification"
[$CLASS\0001]
"DriverDesc"="Readable"
[$CLASS\0002]
"DriverDesc"="Refuses queries"
[$CLASS\0003]
"DriverDesc"="Behind")");
    // A key that does not open for reading is skipped and the scan goes on.
    registry.DenyAccess(test::AdapterPath("0000"), win32::kKeyNotify);
    registry.DenyAccess(test::AdapterPath("0002"), win32::kKeyQueryValue);
    std::vector<DeviceEntry> devices;
    EnumerateDevices(registry, devices);
    EXPECT_EQ(devices, (std::vector<DeviceEntry>{{"Readable", "0001"}, {"Behind", "0003"}}));
}

TEST(DeviceList_EnumerateDevices, NotingFaultsGoesOnPastAnUnreadableDescription) {
    // The same registries as the table's: each adapter whose DriverDesc
    // cannot be read is noted, and the scan goes on.
    const struct {
        const char* registry;
        std::vector<DeviceEntry> devices;
        // Pairs the adapter key with the same message the throwing form raises.
        std::vector<DeviceFault> faults;
    } cases[] = {
        {R"([$CLASS\0000]
"DriverDesc"="A"
[$CLASS\0001]
"DriverDesc"=dword:00000001
[$CLASS\0002]
"DriverDesc"="C"
[$CLASS\0004]
"DriverDesc"=hex:41,00)",
         {{"A", "0000"}, {"C", "0002"}},
         {{"0001", "Invalid data type for 'DriverDesc'"}, {"0004", "Invalid data type for 'DriverDesc'"}}},
        {R"([$CLASS\0000]
"DriverDesc"="A")",
         {{"A", "0000"}},
         {}},
    };
    for (const auto& c : cases) {
        MemoryRegistry registry = test::Registry(c.registry);
        std::vector<DeviceEntry> devices;
        std::vector<DeviceFault> faults;
        // There is no try block because this form must not throw here. C at 0002 shows the scan
        // went past the bad 0001, and the fault at 0004 that it went on past the gap at 0003.
        EnumerateDevices(registry, devices, faults);
        EXPECT_EQ(devices, c.devices);
        EXPECT_EQ(faults, c.faults);
        EXPECT_EQ(registry.OpenKeyCount(), 0);
    }
}

TEST(DeviceList_EnumerateDevices, ScanEndsAfterKey0999) {
    MemoryRegistry registry;
    for (int n = 0; n <= 1000; ++n) {
        registry.SetString(test::AdapterPath(n == 1000 ? "1000" : DeviceKeyOf(n)), "DriverDesc",
                           "Adapter " + std::to_string(n));
    }
    std::vector<DeviceEntry> devices;
    EnumerateDevices(registry, devices);
    // ASSERT rather than EXPECT, since back() on an empty vector is undefined. Numbers 0 to 999
    // make 1000 entries, so the 1001st key, 1000, must be left out.
    ASSERT_EQ(devices.size(), 1000u);
    EXPECT_EQ(devices.back(), (DeviceEntry{"Adapter 999", "0999"}));
}

TEST(DeviceList_EnumerateDevices, OpensOnlyTheKeysTheClassKeyLists) {
    // Where the class key lists its subkeys, only the adapter keys among them
    // are opened; where it refuses, each of the thousand names is tried. The
    // adapters found are the same.
    const char* const kRegistry = R"([$CLASS\0000]
"DriverDesc"="A"
[$CLASS\0002]
"DriverDesc"="C"
[$CLASS\0998]
"DriverDesc"="Far"
[$CLASS\Properties]
[$CLASS\12]
[$CLASS\1000])";
    const struct {
        bool classKeyLists;
        // Failed opens count too. Listed: the class key plus 0000, 0002 and 0998 makes 4, as
        // Properties, 12 and 1000 are not adapter names and must not be opened. Refused: the class
        // key plus 0000 to 0999 makes 1001, though just three of those exist.
        int expectedOpens;  // the class key's own open included
    } cases[] = {{true, 1 + 3}, {false, 1 + 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classKeyLists ? "listed" : "tried one by one");
        MemoryRegistry registry = test::Registry(kRegistry);
        if (!c.classKeyLists) {
            // Cutting the last part off an adapter's path gives the class key's. Only listing is
            // refused there, so the adapter keys can still be opened by name.
            const std::string adapterPath = test::AdapterPath("0000");
            registry.DenyAccess(adapterPath.substr(0, adapterPath.rfind('\\')), win32::kKeyEnumerateSubKeys);
        }
        std::vector<DeviceEntry> devices;
        EnumerateDevices(registry, devices);
        EXPECT_EQ(devices, (std::vector<DeviceEntry>{{"A", "0000"}, {"C", "0002"}, {"Far", "0998"}}));
        EXPECT_EQ(registry.CallCount(MemoryRegistry::Operation::Open), c.expectedOpens);
        EXPECT_EQ(registry.OpenKeyCount(), 0);
    }
}

TEST(DeviceList_EnumerateDevices, AppendsToWhatTheCallerHolds) {
    MemoryRegistry registry = test::Registry("[$CLASS\\0000]\n\"DriverDesc\"=\"A\"");
    // Key 0005 stays ahead of 0000: the scan neither clears nor re-sorts what it is given, so a
    // caller reusing a vector for a fresh scan has to clear it first.
    std::vector<DeviceEntry> devices = {{"Earlier", "0005"}};
    EnumerateDevices(registry, devices);
    EXPECT_EQ(devices, (std::vector<DeviceEntry>{{"Earlier", "0005"}, {"A", "0000"}}));
}

}  // namespace
}  // namespace quorvane
