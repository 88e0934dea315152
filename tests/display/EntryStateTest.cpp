// The state of each stored entry: offered now, not yet (the key changed
// after the driver last started) or not by this driver.
#include "display/EntryState.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

constexpr std::uint64_t kBoot = 1000;
constexpr std::uint64_t kDeviceStart = 5000;

struct StateCase {
    const char* entry;
    std::optional<std::uint64_t> keyWritten;
    std::optional<std::uint64_t> deviceStarted;
    EntryState state;
};

TEST(EntryState_StateOf, OfferedOrByTheTimeOfTheLastWrite) {
    const std::vector<DisplayMode> offered{{1920, 1080, 59}, {1280, 720, 60}};
    const StateCase cases[] = {
        {"1920x1080 60Hz", 9000, kDeviceStart, EntryState::Offered},
        {"1280x720 61Hz", std::nullopt, std::nullopt, EntryState::Offered},
        // written after the device started: a restart may bring it
        {"1000x600 60Hz", 9000, kDeviceStart, EntryState::NotOfferedYet},
        // written before the device started: the driver read it and refused it
        {"1000x600 60Hz", 3000, kDeviceStart, EntryState::NotOffered},
        // no device start known: the system's start decides
        {"1000x600 60Hz", 3000, std::nullopt, EntryState::NotOfferedYet},
        {"1000x600 60Hz", 500, std::nullopt, EntryState::NotOffered},
        {"1000x600 60Hz", kDeviceStart, kDeviceStart, EntryState::NotOffered},
        {"1000x600 60Hz", std::nullopt, kDeviceStart, EntryState::NotOffered},
        {"1920x1080 57Hz", 9000, kDeviceStart, EntryState::NotOfferedYet},
        {"1920ax1080 60Hz", 9000, kDeviceStart, EntryState::NotOffered},  // no resolution a driver could offer
    };
    for (const StateCase& c : cases) {
        const DriverTimes times{c.keyWritten, c.deviceStarted, kBoot};
        EXPECT_EQ(StateOf(offered, c.entry, times), c.state) << c.entry << " written " << c.keyWritten.value_or(0);
    }
}

TEST(EntryState_Text, SaysWhatTheUserCanDo) {
    EXPECT_EQ(EntryStateText(EntryState::Offered), "offered");
    EXPECT_EQ(EntryStateText(EntryState::NotOfferedYet), "not offered yet: restart the driver");
    EXPECT_EQ(EntryStateText(EntryState::NotOffered), "not offered by the driver");
}

}  // namespace
}  // namespace quorvane
