#pragma once
// The monitors Windows lists on an adapter's outputs, and the EDID it keeps
// for each in the monitor's device key (SetupAPI, loaded at first use).
#include <vector>

#include "display/DisplaySystem.h"
#include "display/MonitorEdid.h"

namespace quorvane {

// The active monitors on `outputs`, each with its EDID (EDID_OVERRIDE
// applied) where Windows keeps one. Raises Error, with the Win32 code and
// the monitor's name, when the monitor interfaces or a monitor's key cannot
// be read; a monitor whose key or EDID is absent has no EDID.
std::vector<MonitorDevice> ReadMonitorDevices(const std::vector<DisplayOutput>& outputs);

}  // namespace quorvane
