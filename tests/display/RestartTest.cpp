// Restarting a driver with a stand-in device that refuses steps on demand:
// the fallback, the adapter never left disabled, and the hand-over to the
// 64-bit tool.
#include "display/Restart.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Answers each step with the next code of its queue (0 once the queue is
// empty) and records the steps taken.
class FakeDevice : public DeviceStateChanger {
public:
    std::deque<std::uint32_t> propertyChange, disable, enable;
    bool rebootAfterEnable = false;
    bool enabled = true;
    std::vector<std::string> steps;

    StateChange PropertyChange() override { return Next(propertyChange, "propchange"); }
    StateChange Disable() override {
        const StateChange change = Next(disable, "disable");
        if (change.code == 0) enabled = false;
        return change;
    }
    StateChange Enable() override {
        StateChange change = Next(enable, "enable");
        if (change.code == 0) enabled = true;
        change.needsReboot = change.code == 0 && rebootAfterEnable;
        return change;
    }
    void Pause(int) override { steps.push_back("pause"); }

private:
    StateChange Next(std::deque<std::uint32_t>& codes, const char* step) {
        steps.push_back(step);
        if (codes.empty()) return {};
        const std::uint32_t code = codes.front();
        codes.pop_front();
        return {code, false};
    }
};

constexpr std::uint32_t kFailed = 31;  // ERROR_GEN_FAILURE

struct RestartCase {
    const char* name;
    std::deque<std::uint32_t> propertyChange, disable, enable;
    RestartOutcome outcome;
    std::uint32_t code;
    std::vector<std::string> steps;
};

TEST(Restart_RestartDevice, FallsBackAndNeverLeavesTheAdapterDisabled) {
    const RestartCase cases[] = {
        {"property change works", {}, {}, {}, RestartOutcome::Restarted, 0, {"propchange"}},
        {"refused: disable and enable", {kFailed}, {}, {}, RestartOutcome::Restarted, 0,
         {"propchange", "disable", "enable"}},
        {"refused as not disableable: the same way", {win32::kErrorNotDisableable}, {kFailed}, {},
         RestartOutcome::Failed, win32::kErrorNotDisableable, {"propchange", "disable"}},
        {"disable refused too: nothing changed, no enable", {kFailed}, {kFailed}, {}, RestartOutcome::Failed,
         kFailed, {"propchange", "disable"}},
        {"enable fails once: tried again", {kFailed}, {}, {kFailed}, RestartOutcome::Restarted, 0,
         {"propchange", "disable", "enable", "pause", "enable"}},
        {"enable fails twice: tried a third time", {kFailed}, {}, {kFailed, kFailed}, RestartOutcome::Restarted, 0,
         {"propchange", "disable", "enable", "pause", "enable", "pause", "enable"}},
        {"enable fails every time: left disabled, said loudly", {kFailed}, {}, {kFailed, kFailed, 1167},
         RestartOutcome::LeftDisabled, 1167,
         {"propchange", "disable", "enable", "pause", "enable", "pause", "enable"}},
        {"no rights: no fallback", {win32::kErrorAccessDenied}, {}, {}, RestartOutcome::Failed,
         win32::kErrorAccessDenied, {"propchange"}},
        {"32-bit on 64-bit Windows: handed over, nothing tried", {win32::kErrorInWow64}, {}, {},
         RestartOutcome::HandToNativeTool, win32::kErrorInWow64, {"propchange"}},
    };
    for (const RestartCase& c : cases) {
        FakeDevice device;
        device.propertyChange = c.propertyChange;
        device.disable = c.disable;
        device.enable = c.enable;
        const RestartResult result = RestartDevice(device, "adapter 0001 (Example Graphics 7800 Series)");
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(device.steps, c.steps) << c.name;
        EXPECT_EQ(result.Succeeded(), c.outcome == RestartOutcome::Restarted) << c.name;
        // Disabled at the end only where that is reported as such.
        EXPECT_EQ(!device.enabled, result.outcome == RestartOutcome::LeftDisabled) << c.name;
    }
}

TEST(Restart_RestartDevice, MessagesNameTheCodeAndTheWayOut) {
    FakeDevice stuck;
    stuck.propertyChange = {kFailed};
    stuck.enable = {1167, 1167, 1167};
    const RestartResult disabled = RestartDevice(stuck, "adapter 0001 (Example Graphics 7800 Series)");
    EXPECT_NE(disabled.message.find("could not be enabled again (error 1167)"), std::string::npos) << disabled.message;
    EXPECT_NE(disabled.message.find("Device Manager"), std::string::npos);
    EXPECT_NE(disabled.message.find("Enable device"), std::string::npos);

    FakeDevice wine;
    wine.propertyChange = {0xE000020Bu};
    wine.disable = {0xE000020Bu};
    const RestartResult refused = RestartDevice(wine, "adapter 0000 (Wine Adapter)");
    EXPECT_EQ(refused.message,
              "The display driver of adapter 0000 (Wine Adapter) could not be restarted (error 0xE000020B). Nothing "
              "was changed; the custom resolutions take effect when Windows next starts.");

    FakeDevice rights;
    rights.propertyChange = {win32::kErrorAccessDenied};
    EXPECT_NE(RestartDevice(rights, "adapter 0000 (X)").message.find("needs administrator rights (error 5)"),
              std::string::npos);
}

TEST(Restart_RestartDevice, AskForARebootIsReported) {
    FakeDevice device;
    device.propertyChange = {kFailed};
    device.rebootAfterEnable = true;
    const RestartResult result = RestartDevice(device, "adapter 0000 (X)");
    EXPECT_EQ(result.outcome, RestartOutcome::NeedsReboot);
    EXPECT_TRUE(result.Succeeded());
}

TEST(Restart_HandsRestartToNativeTool, OnlyForTheWow64Refusal) {
    const std::pair<std::uint32_t, bool> cases[] = {
        {win32::kErrorInWow64, true}, {0, false}, {5, false}, {0xE0000234u, false}, {0x235, false}};
    for (const auto& [code, hands] : cases) EXPECT_EQ(HandsRestartToNativeTool(code), hands) << code;
    EXPECT_EQ(Win32CodeText(5), "5");
    EXPECT_EQ(Win32CodeText(win32::kErrorInWow64), "0xE0000235");
}

}  // namespace
}  // namespace quorvane
