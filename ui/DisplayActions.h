#pragma once
// The display functions the main window offers in its menus: restarting the
// display driver of an adapter, the dialog of the resolutions it offers now,
// and trying one resolution with the question whether to keep it. Errors are
// raised for the window's error box.
#include <windows.h>

#include <string>
#include <vector>

#include "display/KnownMonitors.h"

#include "store/DeviceList.h"
#include "store/RegistryBackend.h"

namespace quorvane {

// The monitors on the adapter's outputs, with their EDIDs read; raises Error.
std::vector<KnownMonitor> KnownMonitorsOf(const DeviceEntry& device);

// Restarts the adapter's display driver and says how it went.
void RestartDisplayDriver(HWND owner, RegistryBackend& registry, const DeviceEntry& device);

// Shows what the adapter's driver offers now beside what is stored for it
// (what the driver reads, not unsaved edits).
void ShowOfferedModesOf(HWND owner, RegistryBackend& registry, const DeviceEntry& device);

// Switches the adapter's screen to `entry` (a ModeText) and keeps it only
// when the user says so in time.
void TryEntry(HWND owner, const DeviceEntry& device, const std::string& entry);

}  // namespace quorvane
