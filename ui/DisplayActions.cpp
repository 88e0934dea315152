#include "ui/DisplayActions.h"

#include <string>

#include "display/ModeTrial.h"
#include "model/Error.h"
#include "store/CustomModes.h"
#include "ui/DisplayAccess.h"
#include "ui/DisplayLayouts.h"
#include "ui/KeepDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/OfferedModesDialog.h"
#include "ui/Menus.h"

namespace quorvane {

void RestartDisplayDriver(HWND owner, const DeviceEntry& device) {
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));  // IDC_WAIT
    const RestartResult result = CurrentDisplay().Restart(device);
    SetCursor(previous);
    if (!result.Succeeded()) throw Error(result.message);
    ShowMessageBox(owner, result.message, kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

void ShowOfferedModesOf(HWND owner, RegistryBackend& registry, const DeviceEntry& device) {
    OfferedModesData data;
    data.adapter = device.Description;
    data.offered = CurrentDisplay().Offered(device);
    // What is stored, which the driver reads, not the lists' unsaved state.
    AspectLists stored;
    LoadCustomModes(registry, device.DeviceKey, stored);
    for (AspectClass aspect : kAspectClasses) {
        for (const std::string& entry : stored.ListOf(aspect).Entries()) data.stored.push_back(entry);
    }
    ShowOfferedModes(owner, data);
}

void TryEntry(HWND owner, const DeviceEntry& device, const std::string& entry) {
    const std::optional<DisplayMode> wanted = DisplayModeOf(entry);
    if (!wanted) throw Error("'" + entry + "' is no resolution a display driver can offer");
    DisplaySystem& display = CurrentDisplay();
    const OfferedNow offered = display.Offered(device);
    if (!FindOffered(offered.modes, *wanted)) {
        const bool later = StateOf(offered.modes, entry, offered.times) == EntryState::NotOfferedYet;
        throw Error(entry + " is not offered by the display driver now" +
                    (later ? ". Save the lists, then choose \"" + std::string(kRestartDriverText) +
                                 "\" in the window menu (Alt+Space) and try again"
                           : ". \"Resolutions offered now\" in the window menu lists what it offers"));
    }
    const std::unique_ptr<DisplaySettings> output = display.PrimaryOutput(device);
    ModeTrial trial(*output, offered.modes);
    trial.Start(*wanted);
    // The trial goes back when it ends undecided, an error of the dialog included.
    const KeepAnswer answer = AskKeepResolution(owner, {trial.Switched(), trial.Former(), kKeepSeconds});
    if (answer == KeepAnswer::Keep) {
        trial.Keep();
    } else {
        trial.Revert();
    }
}

}  // namespace quorvane
