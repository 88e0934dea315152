// Restarting a driver with a stand-in device that refuses steps on demand:
// the fallback, the adapter never left disabled, and the hand-over to the
// 64-bit tool.
#include "display/Restart.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Answers each step with the next code of its queue (0 once the queue is
// empty) and records the steps taken.
class FakeDevice : public DeviceStateChanger {
public:
    // Each call takes one code from the front, so {kFailed} means one failure and then success.
    std::deque<std::uint32_t> propertyChange, disable, enable;
    // Takes effect only through a successful Enable, so a test that wants it must first make
    // PropertyChange fail.
    bool rebootAfterEnable = false;
    bool enabled = true;
    std::vector<std::string> steps;

    StateChange PropertyChange() override { return Next(propertyChange, "propchange"); }
    StateChange Disable() override {
        const StateChange change = Next(disable, "disable");
        // A refused disable leaves the adapter enabled, which is why no enable is expected after
        // it.
        if (change.code == 0) enabled = false;
        return change;
    }
    StateChange Enable() override {
        StateChange change = Next(enable, "enable");
        if (change.code == 0) enabled = true;
        // A failed attempt never asks for a reboot, so only the attempt that succeeds can carry
        // the request.
        change.needsReboot = change.code == 0 && rebootAfterEnable;
        return change;
    }
    // Records the step without waiting, so the retry cases run at once. The length asked for is
    // not checked.
    void Pause(int) override { steps.push_back("pause"); }

private:
    StateChange Next(std::deque<std::uint32_t>& codes, const char* step) {
        // Recorded before the code is looked up, so refused steps appear in the list as well.
        steps.push_back(step);
        if (codes.empty()) return {};
        const std::uint32_t code = codes.front();
        codes.pop_front();
        return {code, false};
    }
};

constexpr std::uint32_t kFailed = 31;  // ERROR_GEN_FAILURE
constexpr const char* kAdapter = "adapter 0001 (Example Graphics 7800 Series)";

// What one restart came to: the outcome it returned, or the code of the
// DisplayError it raised.
struct Ending {
    std::optional<RestartOutcome> outcome;
    std::uint32_t errorCode = 0;
    std::string message;
    // Leaves the message out, so table rows need to name only the outcome or code. Message texts
    // are compared in a test of their own.
    friend bool operator==(const Ending& a, const Ending& b) {
        return a.outcome == b.outcome && a.errorCode == b.errorCode;
    }
};

Ending Returned(RestartOutcome outcome) { return {outcome, 0, {}}; }
Ending Raised(std::uint32_t code) { return {std::nullopt, code, {}}; }

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as Ending.
std::ostream& operator<<(std::ostream& out, const Ending& ending) {
    if (ending.outcome) return out << "outcome " << static_cast<int>(*ending.outcome);
    return out << "DisplayError " << ending.errorCode << ": " << ending.message;
}

// Turns a return and a raised DisplayError into the same kind of value, so one comparison covers
// both. The message is kept only for errors. Another exception type would pass through and fail
// the test.
Ending EndingOf(FakeDevice& device, std::string_view adapter = kAdapter) {
    try {
        return Returned(RestartDevice(device, adapter).outcome);
    } catch (const DisplayError& error) {
        EXPECT_EQ(error.Adapter(), adapter);
        return {std::nullopt, error.Code(), error.what()};
    }
}

struct RestartCase {
    const char* name;
    std::deque<std::uint32_t> propertyChange, disable, enable;
    Ending ending;
    // The opposite of the fake's `enabled` flag after the run.
    bool leftDisabled;
    std::vector<std::string> steps;
};

TEST(Restart_RestartDevice, FallsBackAndNeverLeavesTheAdapterDisabled) {
    // Enable gets up to three attempts with a pause between them. Codes {31, 31} use up two, and
    // the third finds the queue empty and succeeds. With {31, 31, 1167} the last code is the one
    // raised. When disable is refused as well, the code of the first refusal is raised:
    // kErrorNotDisableable, not the 31 from disable. Missing rights and the Wow64 refusal end the
    // run after the first step.
    const RestartCase cases[] = {
        {"property change works", {}, {}, {}, Returned(RestartOutcome::Restarted), false, {"propchange"}},
        {"refused: disable and enable",
         {kFailed},
         {},
         {},
         Returned(RestartOutcome::Restarted),
         false,
         {"propchange", "disable", "enable"}},
        {"refused as not disableable: the same way",
         {win32::kErrorNotDisableable},
         {kFailed},
         {},
         Raised(win32::kErrorNotDisableable),
         false,
         {"propchange", "disable"}},
        {"disable refused too: nothing changed, no enable",
         {kFailed},
         {kFailed},
         {},
         Raised(kFailed),
         false,
         {"propchange", "disable"}},
        {"enable fails once: tried again",
         {kFailed},
         {},
         {kFailed},
         Returned(RestartOutcome::Restarted),
         false,
         {"propchange", "disable", "enable", "pause", "enable"}},
        {"enable fails twice: tried a third time",
         {kFailed},
         {},
         {kFailed, kFailed},
         Returned(RestartOutcome::Restarted),
         false,
         {"propchange", "disable", "enable", "pause", "enable", "pause", "enable"}},
        {"enable fails every time: left disabled, said loudly",
         {kFailed},
         {},
         {kFailed, kFailed, 1167},
         Raised(1167),
         true,
         {"propchange", "disable", "enable", "pause", "enable", "pause", "enable"}},
        {"no rights: no fallback",
         {win32::kErrorAccessDenied},
         {},
         {},
         Raised(win32::kErrorAccessDenied),
         false,
         {"propchange"}},
        {"32-bit on 64-bit Windows: handed over, nothing tried",
         {win32::kErrorInWow64},
         {},
         {},
         Returned(RestartOutcome::HandToNativeTool),
         false,
         {"propchange"}},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        device.propertyChange = c.propertyChange;
        device.disable = c.disable;
        device.enable = c.enable;
        // Has to come first, as this call performs the restart whose steps and final state are
        // checked below.
        EXPECT_EQ(EndingOf(device), c.ending);
        EXPECT_EQ(device.steps, c.steps);
        EXPECT_EQ(!device.enabled, c.leftDisabled);
    }
}

// A 32-bit process on 64-bit Windows hands the restart over whatever the
// device would answer: Wine's SetupAPI, unlike Windows', restarts it even
// from such a process, and the 64-bit tool must do it all the same.
TEST(Restart_RestartDevice, InAWow64ProcessHandsOverWithoutTouchingTheDevice) {
    const std::pair<std::deque<std::uint32_t>, const char*> cases[] = {
        {{}, "the device would restart"},
        {{win32::kErrorInWow64}, "the device would refuse as Windows does"},
        {{kFailed}, "the device would fail"}};
    for (const auto& [propertyChange, name] : cases) {
        SCOPED_TRACE(name);
        FakeDevice device;
        device.propertyChange = propertyChange;
        // The third argument marks a 32-bit process on 64-bit Windows. The decision falls before
        // any step, so the queued codes are never read.
        EXPECT_EQ(RestartDevice(device, kAdapter, true).outcome, RestartOutcome::HandToNativeTool);
        EXPECT_TRUE(device.steps.empty());
        EXPECT_TRUE(device.enabled);
    }
    FakeDevice device;
    // With the flag false and no codes queued, the ordinary path runs and the property change
    // alone is enough.
    EXPECT_EQ(RestartDevice(device, kAdapter, false).outcome, RestartOutcome::Restarted);
    EXPECT_EQ(device.steps, std::vector<std::string>{"propchange"});
}

TEST(Restart_RestartDevice, MessagesNameTheCodeAndTheWayOut) {
    FakeDevice stuck;
    stuck.propertyChange = {kFailed};
    // One code for each of the three attempts. With fewer, the empty queue would let a later
    // attempt succeed and no error would be raised.
    stuck.enable = {1167, 1167, 1167};
    const Ending disabled = EndingOf(stuck);
    EXPECT_NE(disabled.message.find("could not be enabled again (error 1167)"), std::string::npos) << disabled.message;
    EXPECT_NE(disabled.message.find("Device Manager"), std::string::npos);
    EXPECT_NE(disabled.message.find("Enable device"), std::string::npos);

    FakeDevice wine;
    // Both steps are refused, so the adapter was never disabled and the message can say that
    // nothing was changed.
    wine.propertyChange = {0xE000020Bu};
    wine.disable = {0xE000020Bu};
    EXPECT_EQ(EndingOf(wine, "adapter 0000 (Wine Adapter)").message,
              "The display driver of adapter 0000 (Wine Adapter) could not be restarted (error 0xE000020B). Nothing "
              "was changed; the custom resolutions take effect when Windows next starts.");

    FakeDevice rights;
    rights.propertyChange = {win32::kErrorAccessDenied};
    EXPECT_NE(EndingOf(rights, "adapter 0000 (X)").message.find("needs administrator rights (error 5)"),
              std::string::npos);
}

TEST(Restart_RestartDevice, AskForARebootIsReported) {
    FakeDevice device;
    // Forces the fallback, since a property change that works would return before Enable could
    // report the reboot.
    device.propertyChange = {kFailed};
    device.rebootAfterEnable = true;
    const RestartResult result = RestartDevice(device, "adapter 0000 (X)");
    // A pending reboot is a returned outcome, not an error.
    EXPECT_EQ(result.outcome, RestartOutcome::NeedsReboot);
    EXPECT_EQ(result.message,
              "The display driver of adapter 0000 (X) was asked to restart, but Windows needs a restart of the "
              "computer to finish it.");
}

TEST(Restart_HandsRestartToNativeTool, OnlyForTheWow64Refusal) {
    // Only the full 32-bit value counts: 0xE0000234 is one less, and 0x235 has the same low digits
    // without the high ones.
    const std::pair<std::uint32_t, bool> cases[] = {
        {win32::kErrorInWow64, true}, {0, false}, {5, false}, {0xE0000234u, false}, {0x235, false}};
    for (const auto& [code, hands] : cases) EXPECT_EQ(HandsRestartToNativeTool(code), hands) << code;
    // Small codes read as decimal, while codes in the 0xE0000000 range read as hexadecimal with
    // eight digits.
    EXPECT_EQ(Win32CodeText(5), "5");
    EXPECT_EQ(Win32CodeText(win32::kErrorInWow64), "0xE0000235");
}

}  // namespace
}  // namespace quorvane
