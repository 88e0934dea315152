/*
 * Checks on real registry handles that UniqueHKey keeps a key open through moves, closes it on
 * Reset and leaves the predefined roots open.
 */
#include "store/backends/UniqueHKey.h"

#include <gtest/gtest.h>

#include "tests/store/WineRegistryFixture.h"

namespace quorvane {
namespace {

// A handle counts as open if a query on it succeeds.
bool IsOpen(HKEY key) {
    DWORD values = 0;
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
}

TEST(UniqueHKey_Lifetime, PredefinedKeysAreNeverClosed) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS}) {
        { UniqueHKey owner(root); }
        EXPECT_TRUE(IsOpen(root));
        EXPECT_TRUE(UniqueHKey::IsPredefined(root));
    }
}

TEST(UniqueHKey_Lifetime, OwnedKeyIsClosedOnceAndFollowsMoves) {
    ScratchRegistryKey scratch(ScratchRegistryKey::UniquePath());
    UniqueHKey first;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, scratch.Path().c_str(), 0, KEY_READ, first.Receive()), ERROR_SUCCESS);
    // Kept as a plain copy, because after Reset no owner can supply the handle for the last check.
    const HKEY raw = first.Get();
    EXPECT_FALSE(UniqueHKey::IsPredefined(raw));
    UniqueHKey second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), raw);
    UniqueHKey third;
    third = std::move(second);
    // Neither move may close the key, though two former owners still exist.
    EXPECT_TRUE(IsOpen(third.Get()));
    third.Reset();
    EXPECT_FALSE(third);
    EXPECT_FALSE(IsOpen(raw));
}

}  // namespace
}  // namespace quorvane
