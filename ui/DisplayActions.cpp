/*
 * Carries out the user's display commands for one adapter: restarting its driver, listing what it
 * offers and trying a resolution. Each command takes the current display system, gathers offered
 * modes, monitors or stored entries as it needs them, and ends in a message box or dialog.
 * Failures travel as Error to the caller, except when reading the state after a restart, where
 * they become part of the message.
 */
#include "ui/DisplayActions.h"

#include <string>

#include "display/EntryState.h"
#include "display/KnownMonitors.h"
#include "display/ModeTrial.h"
#include "model/Error.h"
#include "store/CustomModes.h"
#include "ui/BackgroundWork.h"
#include "ui/DisplayAccess.h"
#include "ui/DisplayLayouts.h"
#include "ui/KeepDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/OfferedModesDialog.h"
#include "ui/Menus.h"

namespace quorvane {

namespace {

// What is stored for the adapter, which the driver reads, in class order
// (not the lists' unsaved state).
std::vector<std::string> StoredEntriesOf(RegistryBackend& registry, const DeviceEntry& device) {
    AspectLists stored;
    LoadCustomModes(registry, device.DeviceKey, stored);
    return StoredTextsOf(stored);
}

// What the restart brought: how many stored resolutions are offered now,
// and which are not, with the monitors' reasons where one applies.
std::string AfterRestart(RegistryBackend& registry, const DeviceEntry& device) {
    DisplaySystem& display = CurrentDisplay();
    // The restart is over by now, so a failed reading turns into text and its result is still
    // shown.
    try {
        const std::vector<std::string> stored = StoredEntriesOf(registry, device);
        const OfferedNow offered = display.Offered(device);
        return OfferedSummary(stored, offered.modes, KnownMonitorsOf(device));
    } catch (const Error& error) {
        return "What it offers now cannot be read: " + std::string(error.what());
    }
}

}  // namespace

std::vector<KnownMonitor> KnownMonitorsOf(const DeviceEntry& device) {
    return ReadKnownMonitors(CurrentDisplay().Monitors(device));
}

void RestartDisplayDriver(HWND owner, RegistryBackend& registry, const DeviceEntry& device) {
    DisplaySystem& display = CurrentDisplay();
    // The restart runs on the worker thread, and the references the lambda captures hold because
    // RunInBackground joins that thread before it returns. An error from Restart is raised again
    // here, and no message box follows.
    const RestartResult result = RunInBackground(owner, kRestartingText, [&] { return display.Restart(device); });
    // Read after the restart, since the offered modes are to be those of the restarted driver.
    const std::string brought = AfterRestart(registry, device);
    ShowMessageBox(owner, result.message + "\n\n" + brought, kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

void ShowOfferedModesOf(HWND owner, RegistryBackend& registry, const DeviceEntry& device) {
    DisplaySystem& display = CurrentDisplay();
    OfferedModesData data;
    data.adapter = device.Description;
    // All data is collected before the dialog opens, so an Error while reading leaves no dialog
    // behind.
    data.offered = display.Offered(device);
    data.monitors = KnownMonitorsOf(device);
    data.stored = StoredEntriesOf(registry, device);
    ShowOfferedModes(owner, data);
}

void TryEntry(HWND owner, const DeviceEntry& device, const std::string& entry) {
    // The checks run from the text to the driver: an entry that does not parse is refused before
    // the display is asked, and one not offered is refused before anything is switched.
    const std::optional<DisplayMode> wanted = DisplayModeOf(entry);
    if (!wanted) throw Error("'" + entry + "' is no resolution a display driver can offer");
    DisplaySystem& display = CurrentDisplay();
    const OfferedNow offered = display.Offered(device);
    // Any advice but Go ends in an error; RestartFirst tells the user to save and restart the
    // driver, the rest point to the list of offered modes.
    if (const TrialAdvice advice = AdviceBeforeTrial(offered.modes, entry, offered.times); advice != TrialAdvice::Go) {
        throw Error(entry + " is not offered by the display driver now" +
                    (advice == TrialAdvice::RestartFirst
                         ? ". Save the lists, then choose \"" + std::string(kRestartDriverText) +
                               "\" in the window menu (Alt+Space) and try again"
                         : ". \"Resolutions offered now\" in the window menu lists what it offers"));
    }
    // Declared before the trial, which works through it, so that it is destroyed after the trial
    // has gone back.
    const std::unique_ptr<DisplaySettings> output = display.PrimaryOutput(device);
    ModeTrial trial(*output, offered.modes);
    trial.Start(*wanted);
    // The trial goes back when it ends undecided, an error of the dialog included.
    const KeepAnswer answer = AskKeepResolution(owner, {trial.Switched(), trial.Former(), kKeepSeconds});
    // Every answer other than Keep restores the former mode.
    if (answer == KeepAnswer::Keep) {
        trial.Keep();
    } else {
        trial.Revert();
    }
}

}  // namespace quorvane
