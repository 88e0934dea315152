/*
 * Restarts a device through DeviceStateChanger, starting with the mildest step. RestartDevice asks
 * for a property change and goes on to disable and enable only when that was refused for a reason
 * other than WOW64 or missing rights. Once the disable has gone through, the one way to a good end
 * is an enable that succeeds, so that step alone is repeated.
 */
#include "display/Restart.h"

#include <cstdio>

namespace quorvane {
namespace {

RestartResult Done(const StateChange& change, std::string_view adapterName) {
    const std::string name(adapterName);
    // The change itself was accepted (code 0) in this case too, so this is a result and not an
    // error.
    if (change.needsReboot) {
        return {RestartOutcome::NeedsReboot,
                "The display driver of " + name +
                    " was asked to restart, but Windows needs a restart of the computer to finish it."};
    }
    return {RestartOutcome::Restarted, "The display driver of " + name + " was restarted."};
}

// Both texts promise that nothing was changed, so this may be called only while no Disable has
// succeeded.
[[noreturn]] void RaiseRefused(std::uint32_t code, std::string_view adapterName) {
    const std::string name(adapterName);
    if (code == win32::kErrorAccessDenied) {
        throw DisplayError("Restarting the display driver of " + name + " needs administrator rights (error " +
                               Win32CodeText(code) + "). Nothing was changed.",
                           code, adapterName);
    }
    throw DisplayError("The display driver of " + name + " could not be restarted (error " + Win32CodeText(code) +
                           "). Nothing was changed; the custom resolutions take effect when Windows next starts.",
                       code, adapterName);
}

}  // namespace

bool HandsRestartToNativeTool(std::uint32_t code) { return code == win32::kErrorInWow64; }

#ifndef _WIN32
bool InWow64Process() { return false; }
#endif

std::string Win32CodeText(std::uint32_t code) {
    // In decimal 0xE0000235 would read 3758096949, which is hard to look up; 5 stays "5".
    if (code < 0x80000000u) return std::to_string(code);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

RestartResult RestartDevice(DeviceStateChanger& device, std::string_view adapterName, bool wow64) {
    // Returns before the first call on `device`, so the 64-bit tool finds it untouched.
    if (wow64) return {RestartOutcome::HandToNativeTool, "A 32-bit program cannot restart a device on 64-bit Windows."};
    const StateChange restart = device.PropertyChange();
    if (restart.code == 0) return Done(restart, adapterName);
    // The same hand-over for a process that was not known to run under WOW64 and learns it from
    // the refusal. It is a result, so the caller can go on with the tool.
    if (HandsRestartToNativeTool(restart.code)) {
        return {RestartOutcome::HandToNativeTool, "A 32-bit program cannot restart a device on 64-bit Windows (error " +
                                                      Win32CodeText(restart.code) + ")."};
    }
    // Without the rights, disabling is refused as well: say so at once.
    if (restart.code == win32::kErrorAccessDenied) RaiseRefused(restart.code, adapterName);

    // The property change was refused: disable, then enable.
    const StateChange disable = device.Disable();
    // Reports the code of the refused property change, the first refusal, not that of the disable.
    if (disable.code != 0) RaiseRefused(restart.code, adapterName);
    StateChange enable;
    // The device is disabled from here on. Three attempts with a pause before the second and the
    // third wait 2 seconds in all, besides the calls themselves.
    for (int attempt = 1; attempt <= kEnableAttempts; ++attempt) {
        if (attempt > 1) device.Pause(kEnablePauseMs);
        enable = device.Enable();
        // Either step may have asked for a reboot; dropping the disable's flag would report a
        // finished restart too early.
        if (enable.code == 0) return Done(StateChange{0, disable.needsReboot || enable.needsReboot}, adapterName);
    }
    throw DisplayError("The display adapter " + std::string(adapterName) +
                           " was disabled to restart its driver and could not be enabled again (error " +
                           Win32CodeText(enable.code) +
                           "). Open Device Manager, right-click the adapter under \"Display adapters\" and choose "
                           "\"Enable device\", or restart Windows.",
                       enable.code, adapterName);
}

}  // namespace quorvane
