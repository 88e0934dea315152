// The registry operations where only the in-memory registry can show them:
// data that cannot be fetched after its size was, keys refusing one access
// right, and the open key closed on every path.
#include "store/RegistryAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "store/backends/MemoryRegistry.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {
namespace {

using Operation = MemoryRegistry::Operation;

constexpr const char* kKey = "SOFTWARE\\Quorvane";

MemoryRegistry Sample() {
    MemoryRegistry registry;
    registry.SetString(kKey, "Text", "Wine Adapter");
    registry.SetValue(kKey, "Blob", win32::kRegBinary, test::Bytes("19 20 10 80 00 00 00 60"));
    return registry;
}

TEST(RegistryAccess_Reads, DataThatCannotBeFetchedRaisesFailedToGetData) {
    MemoryRegistry registry = Sample();
    RegistryAccess access(registry, ReadAccess);
    ASSERT_TRUE(access.OpenRegistryKey(kKey));
    std::array<std::uint8_t, 16> buffer{};
    const struct {
        const char* name;
        std::function<void()> read;
    } cases[] = {
        {"Text", [&] { access.ReadRegistryString("Text"); }},
        {"Blob", [&] { access.ReadRegistryBinary("Blob", buffer.data(), buffer.size()); }},
    };
    for (const auto& c : cases) {
        registry.FailNth(Operation::QueryData, 1, win32::kNotEnoughMemory);
        try {
            c.read();
            ADD_FAILURE() << c.name;
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Failed to get data for '") + c.name + "'");
            EXPECT_EQ(error.Code(), win32::kNotEnoughMemory);
        }
    }
    // A value whose size cannot be queried counts as missing.
    registry.FailNth(Operation::QueryInfo, 1, win32::kAccessDenied);
    EXPECT_EQ(access.ReadRegistryString("Text"), "");
    registry.FailNth(Operation::QueryInfo, 1, win32::kAccessDenied);
    EXPECT_EQ(access.RegistryValueSize("Blob"), -1);
    registry.FailNth(Operation::QueryInfo, 1, win32::kAccessDenied);
    EXPECT_EQ(access.ReadRegistryBinary("Blob", buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(buffer[0], 0);  // nothing copied
}

TEST(RegistryAccess_Keys, AccessKindDecidesWhatOpens) {
    const struct {
        std::uint32_t denied;
        bool opensForReading;
        bool opensForWriting;
        bool exists;
    } cases[] = {
        {0, true, true, true},
        {win32::kKeyNotify, false, false, true},  // part of KEY_READ, not of the existence check
        {win32::kKeySetValue, true, false, true},
        {win32::kKeyEnumerateSubKeys, false, false, false},
        {win32::kStandardRightsRead, false, false, false},
    };
    for (const auto& c : cases) {
        MemoryRegistry registry = Sample();
        registry.DenyAccess(kKey, c.denied);
        RegistryAccess reader(registry, ReadAccess);
        RegistryAccess writer(registry, FullAccess);
        EXPECT_EQ(reader.OpenRegistryKey(kKey), c.opensForReading) << c.denied;
        EXPECT_EQ(writer.OpenRegistryKey(kKey), c.opensForWriting) << c.denied;
        EXPECT_EQ(reader.RegistryKeyExists(kKey), c.exists) << c.denied;
    }
}

TEST(RegistryAccess_Keys, OpenKeyIsClosedOnEveryPath) {
    MemoryRegistry registry = Sample();
    {
        RegistryAccess access(registry, FullAccess);
        ASSERT_TRUE(access.OpenRegistryKey(kKey));
        EXPECT_TRUE(access.RegistryKeyExists(kKey));  // opened and closed at once
        EXPECT_EQ(registry.OpenKeyCount(), 1);
        ASSERT_TRUE(access.OpenRegistryKey(kKey));  // the first is closed
        EXPECT_EQ(registry.OpenKeyCount(), 1);
        access.CloseRegistryKey();
        access.CloseRegistryKey();  // nothing open: nothing happens
        EXPECT_EQ(registry.OpenKeyCount(), 0);
        ASSERT_TRUE(access.OpenRegistryKey(kKey));
        try {
            access.ReadRegistryString("Blob");
        } catch (const RegistryError&) {
        }
    }
    EXPECT_EQ(registry.OpenKeyCount(), 0);  // released with the object
}

TEST(RegistryAccess_Keys, FailedOpenNeverRaisesNorCreates) {
    MemoryRegistry registry = Sample();
    RegistryAccess access(registry, FullAccess);
    registry.FailNth(Operation::Open, 1, win32::kNotEnoughMemory);
    EXPECT_FALSE(access.OpenRegistryKey(kKey));
    EXPECT_FALSE(access.OpenRegistryKey("SOFTWARE\\Missing"));
    EXPECT_FALSE(registry.KeyExists("SOFTWARE\\Missing"));
    EXPECT_EQ(registry.OpenKeyCount(), 0);
}

TEST(RegistryAccess_Writes, KeyDeletedWhileOpenRefusesWrites) {
    MemoryRegistry registry = Sample();
    RegistryAccess access(registry, FullAccess);
    ASSERT_TRUE(access.OpenRegistryKey(kKey));
    ASSERT_TRUE(registry.DeleteKey(kKey));
    const std::uint8_t byte = 1;
    try {
        access.WriteRegistryBinary("Blob", &byte, 1);
        ADD_FAILURE() << "write into a deleted key";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Blob'");
        EXPECT_EQ(error.Code(), win32::kKeyDeleted);
    }
    EXPECT_FALSE(access.RegistryValueExists("Blob"));
    EXPECT_FALSE(access.DeleteRegistryValue("Blob"));
}

}  // namespace
}  // namespace quorvane
