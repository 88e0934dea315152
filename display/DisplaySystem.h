#pragma once
// The live display system as the window and the tool use it: restart an
// adapter's driver, read what its outputs offer now, and the settings of its
// primary output for trying a resolution. OpenLiveDisplay gives the Windows
// one; tests put stand-ins in its place.
#include <memory>
#include <string>
#include <vector>

#include "display/DisplayMode.h"
#include "display/EntryState.h"
#include "display/MonitorEdid.h"
#include "display/ModeTrial.h"
#include "display/Restart.h"
#include "store/DeviceList.h"

namespace quorvane {

struct DisplayOutput {
    std::string name;      // "\\.\DISPLAY1"
    std::string deviceId;  // as EnumDisplayDevices reports it
    bool primary = false;
    bool attached = false;  // part of the desktop
};

struct OfferedNow {
    std::vector<DisplayOutput> outputs;
    std::vector<DisplayMode> modes;  // every 32-bit mode of the outputs, each once, ascending
    DriverTimes times;
};

// "adapter 0001 (Example Graphics 7800 Series)", for messages.
std::string AdapterName(const DeviceEntry& device);

class DisplaySystem {
public:
    virtual ~DisplaySystem() = default;
    // Restarts the driver of the adapter's device; raises DisplayError when
    // it fails, a device that cannot be found included.
    virtual RestartResult Restart(const DeviceEntry& device) = 0;
    // What the adapter's outputs offer now; raises Error.
    virtual OfferedNow Offered(const DeviceEntry& device) = 0;
    // The settings of the adapter's primary output (the desktop's primary
    // display where it is one of them, else its first output on the
    // desktop); raises Error when it has none.
    virtual std::unique_ptr<DisplaySettings> PrimaryOutput(const DeviceEntry& device) = 0;
    // The monitors on the adapter's outputs with the EDID Windows keeps for
    // each; raises Error. A system that knows no monitors gives none.
    virtual std::vector<MonitorDevice> Monitors(const DeviceEntry& device);
};

#ifdef _WIN32
// SetupAPI (loaded at first use) and user32's display settings.
std::unique_ptr<DisplaySystem> OpenLiveDisplay();
#endif

}  // namespace quorvane
