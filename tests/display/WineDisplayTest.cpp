// The live display under Wine: SetupAPI finds "Wine Adapter" by its driver
// key, its output and modes are listed; Wine's class installer takes the
// property change (it reports success), and an adapter key without a device
// fails with a clear message and changes nothing.
#include <gtest/gtest.h>

#include "display/AdapterDevice.h"
#include "display/DisplaySystem.h"
#include "model/Error.h"

namespace quorvane {
namespace {

const DeviceEntry kWineAdapter{"Wine Adapter", "0000"};

TEST(WineDisplay_FindAdapterDevice, FindsTheDeviceByItsDriverKey) {
    std::optional<AdapterDevice> device = FindAdapterDevice("0000");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->instanceId.rfind("PCI\\VEN_", 0), 0u) << device->instanceId;
    EXPECT_FALSE(FindAdapterDevice("0999"));
    EXPECT_FALSE(FindAdapterDevice(""));
}

TEST(WineDisplay_Offered, ListsTheOutputAndItsCurrentMode) {
    const auto display = OpenLiveDisplay();
    const OfferedNow offered = display->Offered(kWineAdapter);
    ASSERT_FALSE(offered.outputs.empty());
    EXPECT_TRUE(offered.outputs.front().primary);
    ASSERT_FALSE(offered.modes.empty());
    const auto output = display->PrimaryOutput(kWineAdapter);
    const std::optional<DisplayMode> current = output->Current();
    ASSERT_TRUE(current);
    EXPECT_TRUE(FindOffered(offered.modes, *current)) << ModeTextOf(*current);
    EXPECT_TRUE(offered.times.keyWritten);
    EXPECT_GT(offered.times.systemStarted, 0u);
    EXPECT_THROW(display->Offered({"Nowhere", "0999"}), Error);
}

TEST(WineDisplay_Monitors, FindsTheMonitorOfTheOutputAmongSetupApisInterfaces) {
    const auto display = OpenLiveDisplay();
    const std::vector<MonitorDevice> monitors = display->Monitors(kWineAdapter);
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].output, "\\\\.\\DISPLAY1");
    EXPECT_EQ(monitors[0].name, "\\\\.\\DISPLAY1\\Monitor0");
    EXPECT_EQ(monitors[0].interfacePath.rfind("\\\\?\\DISPLAY#", 0), 0u) << monitors[0].interfacePath;
    // Xvfb gives Wine no EDID; one Wine keeps would be read (the end-to-end test on Xorg shows it).
    EXPECT_TRUE(monitors[0].notes.empty());
    EXPECT_TRUE(display->Monitors({"Nowhere", "0999"}).empty());
}

TEST(WineDisplay_Restart, LeavesTheDeviceThereOrFailsClearly) {
    const auto display = OpenLiveDisplay();
    const RestartResult result = display->Restart(kWineAdapter);
    EXPECT_EQ(result.outcome, RestartOutcome::Restarted) << result.message;
    // Still present and enabled: found again, with its modes.
    EXPECT_TRUE(FindAdapterDevice("0000"));
    EXPECT_FALSE(display->Offered(kWineAdapter).modes.empty());

    try {
        display->Restart({"Nowhere", "0999"});
        ADD_FAILURE() << "a restart of no device went through";
    } catch (const DisplayError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("No present display device"), std::string::npos) << message;
        EXPECT_NE(message.find("Nothing was changed"), std::string::npos) << message;
        EXPECT_EQ(error.Adapter(), "adapter 0999 (Nowhere)");
    }
}

}  // namespace
}  // namespace quorvane
