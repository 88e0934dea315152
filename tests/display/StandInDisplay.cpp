/*
 * Answers the display calls from a StandInState that the test fills in beforehand and inspects
 * afterwards. Restarts are recorded and then take their scripted outcome, while mode changes only
 * assign the output's two DisplayMode fields and report success.
 */
#include "tests/display/StandInDisplay.h"

namespace quorvane::test {
namespace {

// The state's output, handed out as the adapter's primary output.
class Forward : public DisplaySettings {
public:
    explicit Forward(StandInOutput& output) : output_(output) {}
    std::optional<DisplayMode> Current() override { return output_.Current(); }
    long Test(const DisplayMode& mode) override { return output_.Test(mode); }
    long Switch(const DisplayMode& mode) override { return output_.Switch(mode); }
    long Persist(const DisplayMode& mode) override { return output_.Persist(mode); }
    long RestoreStored() override { return output_.RestoreStored(); }

private:
    // Not owned: deleting the handed-out Forward leaves the output and its modes in the state,
    // which must outlive it.
    StandInOutput& output_;
};

}  // namespace

long StandInOutput::Switch(const DisplayMode& mode) {
    // `stored` stays as it was, so RestoreStored can bring the former mode back.
    screen = mode;
    return dispchange::kSuccessful;
}

long StandInOutput::Persist(const DisplayMode& mode) {
    screen = stored = mode;
    return dispchange::kSuccessful;
}

long StandInOutput::RestoreStored() {
    screen = stored;
    return dispchange::kSuccessful;
}

RestartResult StandInDisplay::Restart(const DeviceEntry& device) {
    // Recorded before the hook and the throw, so failed restarts are listed too.
    state_.restarted.push_back(device.DeviceKey);
    if (state_.duringRestart) state_.duringRestart();
    // A scripted failure wins over a scripted result for the same key.
    if (const auto failed = state_.failedRestarts.find(device.DeviceKey); failed != state_.failedRestarts.end()) {
        throw failed->second;
    }
    const auto found = state_.restarts.find(device.DeviceKey);
    if (found != state_.restarts.end()) return found->second;
    return {RestartOutcome::Restarted, "The display driver of " + AdapterName(device) + " was restarted."};
}

OfferedNow StandInDisplay::Offered(const DeviceEntry&) {
    return {{{"\\\\.\\DISPLAY1", "PCI\\VEN_0000", true, true}}, state_.offered, state_.times};
}

std::unique_ptr<DisplaySettings> StandInDisplay::PrimaryOutput(const DeviceEntry&) {
    return std::make_unique<Forward>(state_.output);
}

}  // namespace quorvane::test
