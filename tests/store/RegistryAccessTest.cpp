// The registry operations where only the in-memory registry can show them:
// data that cannot be fetched after its size was, keys refusing one access
// right, and the open key closed on every path.
#include "store/RegistryAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "store/backends/MemoryRegistry.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {
namespace {

using Operation = MemoryRegistry::Operation;

constexpr const char* kKey = "SOFTWARE\\Quorvane";

// Each call builds a new registry, so the faults, denials and deletions of one test or table row
// cannot reach another. Blob's eight bytes fit the 16-byte buffer of the first test and overfill
// the 4-byte one of the second.
MemoryRegistry Sample() {
    MemoryRegistry registry;
    registry.SetString(kKey, "Text", "Wine Adapter");
    registry.SetValue(kKey, "Blob", win32::kRegBinary, test::Bytes("19 20 10 80 00 00 00 60"));
    return registry;
}

TEST(RegistryAccess_Reads, UnqueryableValueIsAbsentAndFailedFetchRaisesWithCodeAndName) {
    MemoryRegistry registry = Sample();
    RegistryAccess access(registry, ReadAccess);
    ASSERT_TRUE(access.OpenRegistryKey(kKey));
    std::array<std::uint8_t, 16> buffer{};
    const struct {
        const char* operation;
        const char* value;
        bool fetchesData;            // beyond the query of type and size
        std::function<bool()> read;  // true: it gave a result; false: absent
    } cases[] = {
        {"ReadRegistryString", "Text", true, [&] { return access.ReadRegistryString("Text").has_value(); }},
        {"RegistryValueSize", "Blob", false, [&] { return access.RegistryValueSize("Blob").has_value(); }},
        {"ReadRegistryBinary", "Blob", true,
         [&] { return access.ReadRegistryBinary("Blob", buffer.data(), buffer.size()).has_value(); }},
        {"ReadRegistryValue", "Blob", true, [&] { return access.ReadRegistryValue("Blob").has_value(); }},
    };
    // Each operation goes through three rounds: a plain read that must give a result, one whose
    // query of type and size fails, and one whose query succeeds but whose fetch fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_TRUE(c.read());

        // Type and size cannot be queried: absent, no error.
        buffer.fill(0);
        // The 1 means the very next query. This read has to use the fault up, because the
        // following round needs its query to succeed before the fetch can fail.
        registry.FailNth(Operation::QueryInfo, 1, win32::kAccessDenied);
        EXPECT_FALSE(c.read());
        // The plain read above left Blob's first byte, which is not zero, in the buffer in the
        // ReadRegistryBinary case; that is why the buffer was cleared before the failing read.
        EXPECT_EQ(buffer[0], 0);  // nothing copied

        // Queried, but the data cannot then be fetched: the error names the
        // value and carries the registry's code.
        registry.FailNth(Operation::QueryData, 1, win32::kNotEnoughMemory);
        try {
            // RegistryValueSize gets past this line with a result, as it never fetches data and so
            // does not meet the fault. For the other three the exception must come first; a quiet
            // "absent" would fail the comparison.
            EXPECT_EQ(c.read(), true);
            EXPECT_FALSE(c.fetchesData) << "no error";
        } catch (const RegistryError& error) {
            EXPECT_TRUE(c.fetchesData);
            EXPECT_EQ(std::string(error.what()), std::string("Failed to get data for '") + c.value + "'");
            EXPECT_EQ(error.Code(), win32::kNotEnoughMemory);
            EXPECT_EQ(error.Name(), c.value);
        }
        // The size case leaves its QueryData fault unused. Without this, the plain read that opens
        // the ReadRegistryBinary case would run into it.
        registry.ClearFaults();
    }
}

TEST(RegistryAccess_Reads, WrongTypeRaisesWithTheValuesName) {
    MemoryRegistry registry = Sample();
    RegistryAccess access(registry, ReadAccess);
    ASSERT_TRUE(access.OpenRegistryKey(kKey));
    std::array<std::uint8_t, 4> small{};
    const struct {
        const char* value;
        std::function<void()> read;
    } cases[] = {
        {"Blob", [&] { (void)access.ReadRegistryString("Blob"); }},                              // bytes read as text
        {"Text", [&] { (void)access.ReadRegistryBinary("Text", small.data(), small.size()); }},  // text as bytes
        {"Blob", [&] { (void)access.ReadRegistryBinary("Blob", small.data(), small.size()); }},  // too big
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.value << ": no error";
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Invalid data type for '") + c.value + "'");
            // The registry refused nothing here; RegistryAccess itself rejected the value. So an
            // error can carry kSuccess, and a caller must go by the exception, not by its code.
            EXPECT_EQ(error.Code(), win32::kSuccess);
            EXPECT_EQ(error.Name(), c.value);
        }
    }
}

// Each row takes rights away from the key and compares three kinds of open. Without kKeySetValue,
// for example, reading and the existence check still work, but full access fails as a whole
// instead of falling back to fewer rights. The last two rows show that RegistryKeyExists also
// answers false for a key that is there but refuses a right the check asks for.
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
        // A mask of 0 denies nothing, which makes the first row the control case.
        registry.DenyAccess(kKey, c.denied);
        RegistryAccess reader(registry, ReadAccess);
        RegistryAccess writer(registry, FullAccess);
        EXPECT_EQ(reader.OpenRegistryKey(kKey), c.opensForReading) << c.denied;
        EXPECT_EQ(writer.OpenRegistryKey(kKey), c.opensForWriting) << c.denied;
        // In the kKeyNotify row the reader's own open has just failed, yet the check succeeds: it
        // needs no open key.
        EXPECT_EQ(reader.RegistryKeyExists(kKey), c.exists) << c.denied;
    }
}

TEST(RegistryAccess_Keys, OpenKeyIsClosedOnEveryPath) {
    MemoryRegistry registry = Sample();
    {
        // The inner scope destroys the access while the registry lives on, so the count can still
        // be read afterwards.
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
        // The type error is swallowed on purpose: the key is open when it is raised, and the count
        // after the scope shows that a failed read does not leak it.
        try {
            (void)access.ReadRegistryString("Blob");
        } catch (const RegistryError&) {
        }
    }
    EXPECT_EQ(registry.OpenKeyCount(), 0);  // released with the object
}

TEST(RegistryAccess_Keys, RefusalCarriesTheCodeAndThePath) {
    const struct {
        const char* path;
        std::uint32_t denied;
        long failure;  // of the next open; kSuccess: none
        std::optional<long> refusal;
    } cases[] = {
        {kKey, 0, win32::kSuccess, std::nullopt},
        {"SOFTWARE\\Missing", 0, win32::kSuccess, win32::kFileNotFound},
        {kKey, win32::kKeySetValue, win32::kSuccess, win32::kAccessDenied},
        {kKey, 0, win32::kNotEnoughMemory, win32::kNotEnoughMemory},
    };
    for (const auto& c : cases) {
        MemoryRegistry registry = Sample();
        registry.DenyAccess(kKey, c.denied);
        // Armed only after Sample and DenyAccess have set the key up, so the fault falls on the
        // open under test.
        if (c.failure != win32::kSuccess) registry.FailNth(Operation::Open, 1, c.failure);
        RegistryAccess access(registry, FullAccess);
        const std::optional<RegistryError> refusal = access.OpenRegistryKeyOrRefusal(c.path);
        ASSERT_EQ(refusal.has_value(), c.refusal.has_value()) << c.path << " " << c.failure;
        // Text is in the sample key, so this answer depends only on whether the access holds an
        // open key.
        EXPECT_EQ(access.RegistryValueExists("Text"), !c.refusal) << c.path;  // open exactly when not refused
        if (!refusal) continue;
        // The ASSERT on has_value makes both optionals filled or both empty, so c.refusal holds a
        // code here.
        EXPECT_EQ(refusal->Code(), *c.refusal) << c.path;
        EXPECT_EQ(refusal->Name(), c.path);
    }
}

TEST(RegistryAccess_Keys, FailedOpenNeverRaisesNorCreates) {
    MemoryRegistry registry = Sample();
    RegistryAccess access(registry, FullAccess);
    registry.FailNth(Operation::Open, 1, win32::kNotEnoughMemory);
    EXPECT_FALSE(access.OpenRegistryKey(kKey));
    // The fault went to the open before this one; here the missing key is the cause.
    EXPECT_FALSE(access.OpenRegistryKey("SOFTWARE\\Missing"));
    // Asks the registry directly, so a key created by the failed open would show.
    EXPECT_FALSE(registry.KeyExists("SOFTWARE\\Missing"));
    EXPECT_EQ(registry.OpenKeyCount(), 0);
}

TEST(RegistryAccess_Writes, KeyDeletedWhileOpenRefusesWrites) {
    MemoryRegistry registry = Sample();
    RegistryAccess access(registry, FullAccess);
    ASSERT_TRUE(access.OpenRegistryKey(kKey));
    // Removes the key behind the back of the access, which still holds its handle.
    ASSERT_TRUE(registry.DeleteKey(kKey));
    const std::uint8_t byte = 1;
    try {
        access.WriteRegistryBinary("Blob", &byte, 1);
        ADD_FAILURE() << "write into a deleted key";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Blob'");
        EXPECT_EQ(error.Code(), win32::kKeyDeleted);
    }
    // Only the write raises. The existence check and the delete answer false, just as for a value
    // that is not there, so they cannot tell a caller that the key is gone.
    EXPECT_FALSE(access.RegistryValueExists("Blob"));
    EXPECT_FALSE(access.DeleteRegistryValue("Blob"));
}

}  // namespace
}  // namespace quorvane
