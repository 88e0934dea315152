#pragma once
// A display system for the tests of the tool and the window: one output
// whose screen mode and stored setting the test reads back, the modes it
// offers, the times that decide "not offered yet", and restarts that
// succeed unless told otherwise.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/DisplaySystem.h"

namespace quorvane::test {

class StandInOutput : public DisplaySettings {
public:
    DisplayMode screen{1280, 1024, 60};
    DisplayMode stored{1280, 1024, 60};
    std::optional<DisplayMode> Current() override { return screen; }
    long Test(const DisplayMode&) override { return dispchange::kSuccessful; }
    long Switch(const DisplayMode& mode) override;
    long Persist(const DisplayMode& mode) override;
    long RestoreStored() override;
};

struct StandInState {
    StandInOutput output;
    std::vector<DisplayMode> offered{{1280, 1024, 60}, {1000, 600, 59}, {1920, 1080, 60}};
    DriverTimes times{100, 50, 10};                      // the key written after the driver started
    std::map<std::string, RestartResult> restarts;       // by adapter key; Restarted when absent
    std::map<std::string, DisplayError> failedRestarts;  // by adapter key; raised in place of a result
    std::vector<std::string> restarted;                  // the keys asked for, in order
    std::function<void()> duringRestart;                 // runs inside each restart (one that hangs, say)
    std::vector<MonitorDevice> monitors;                 // the monitors of every adapter
};

// Works on a state the test owns (and outlives it).
class StandInDisplay : public DisplaySystem {
public:
    explicit StandInDisplay(StandInState& state) : state_(state) {}
    RestartResult Restart(const DeviceEntry& device) override;
    OfferedNow Offered(const DeviceEntry& device) override;
    std::unique_ptr<DisplaySettings> PrimaryOutput(const DeviceEntry& device) override;
    std::vector<MonitorDevice> Monitors(const DeviceEntry&) override { return state_.monitors; }

private:
    StandInState& state_;
};

}  // namespace quorvane::test
