#include "store/CustomModes.h"

#include <gtest/gtest.h>

#include "store/DeviceList.h"
#include "store/MemoryRegistry.h"
#include "store/RegistryAccess.h"

namespace quorvane {
namespace {

const std::string kAdapter = std::string(DisplayClassKey) + "0000";

TEST(Store_RoundTrip, SuggestedSetSavesAndLoadsBack) {
    MemoryRegistry registry;
    registry.SetString(kAdapter, "DriverDesc", "Test Adapter");
    std::vector<DeviceEntry> devices;
    EnumerateDevices(registry, devices);
    ASSERT_EQ(devices, (std::vector<DeviceEntry>{{"Test Adapter", "0000"}}));

    AspectLists lists;
    lists.FillSuggested();
    EXPECT_EQ(SaveCustomModes(registry, devices[0].DeviceKey, lists), SaveOutcome::Saved);
    EXPECT_EQ(registry.ValuesOf(kAdapter).size(), 4u);

    AspectLists loaded;
    const LoadResult result = LoadCustomModes(registry, devices[0].DeviceKey, loaded);
    EXPECT_TRUE(result.adapterOpened);
    EXPECT_EQ(result.valuesRead, 3);
    for (AspectClass aspect : kAspectClasses) {
        EXPECT_EQ(loaded.ListOf(aspect).Entries(), lists.ListOf(aspect).Entries());
    }
}

}  // namespace
}  // namespace quorvane
