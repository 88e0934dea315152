// The live display system on Windows: SetupAPI for the device, its restart
// and its monitors' EDIDs, user32 for the outputs and their modes, advapi32
// for the time the adapter's key was last written.
#include <windows.h>

#include <array>

#include "display/AdapterDevice.h"
#include "display/DisplaySystem.h"
#include "display/DriverKey.h"
#include "display/MonitorDevices.h"
#include "display/NativeTool.h"
#include "model/Error.h"
#include "store/backends/UniqueHKey.h"

namespace quorvane {
namespace {

// Joins the two halves into one count of 100 ns units, so that times can be subtracted. The high
// half is widened before the shift, as shifting a 32-bit value by 32 is undefined: high 1 and low
// 5 give 4294967301.
std::uint64_t CountOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The time now less the time since the start. The tick count is in milliseconds, each 10000 units
// of 100 ns: 60000 ms of running take off 600000000. The result follows the system clock, so
// setting the clock moves it.
std::uint64_t SystemStart() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return CountOf(now) - static_cast<std::uint64_t>(GetTickCount64()) * 10000u;
}

// Empty when the key cannot be opened or queried, so callers must allow for an unknown time.
// KEY_WOW64_64KEY makes a 32-bit build look at the same registry view as a 64-bit one.
std::optional<std::uint64_t> KeyWritten(const std::string& deviceKey) {
    const std::string path = std::string(DisplayClassKey) + deviceKey;
    UniqueHKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Receive()) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    FILETIME written{};
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return CountOf(written);
}

AdapterDevice DeviceOf(const DeviceEntry& entry) {
    std::optional<AdapterDevice> device = FindAdapterDevice(entry.DeviceKey);
    if (!device) {
        throw Error("No present display device has the driver key " + DriverKeyOf(entry.DeviceKey) + " of " +
                    AdapterName(entry));
    }
    // `*device` is not the plain name of a local variable, so without std::move the return would
    // copy the device instead of moving it.
    return std::move(*device);
}

// Asks for index 0, 1, 2 and so on until Windows reports no further device. The structure is made
// afresh each time, with `cb` set before the call because Windows requires the size.
std::vector<DisplayOutput> ListOutputs(DWORD flags) {
    std::vector<DisplayOutput> outputs;
    for (DWORD index = 0;; ++index) {
        DISPLAY_DEVICEA device{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesA(nullptr, index, &device, flags)) break;
        outputs.push_back({device.DeviceName, device.DeviceID, (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0,
                           (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0});
    }
    return outputs;
}

// The outputs of the device: those whose ID names its instance (as an
// interface path where Windows gives one), else those with its hardware ID.
std::vector<DisplayOutput> OutputsOf(const std::string& instanceId) {
    std::vector<DisplayOutput> own;
    // Stops at the first form of ID that gives a match, so an output found by its interface path
    // is not added again by the plain ID.
    for (DWORD flags : {DWORD{EDD_GET_DEVICE_INTERFACE_NAME}, DWORD{0}}) {
        for (const DisplayOutput& output : ListOutputs(flags)) {
            if (OutputOfInstance(output.deviceId, instanceId)) own.push_back(output);
        }
        if (!own.empty()) return own;
    }
    // Comes last because a hardware ID names a model rather than one particular card, which makes
    // it a weaker match than the instance.
    for (const DisplayOutput& output : ListOutputs(0)) {
        if (OutputOfHardware(output.deviceId, instanceId)) own.push_back(output);
    }
    return own;
}

// The count has to begin at 0: that call makes Windows read the output's modes afresh, and higher
// indexes answer from what it cached.
std::vector<DisplayMode> ModesOf(const std::string& output) {
    std::vector<DisplayMode> modes;
    for (DWORD index = 0;; ++index) {
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsExA(output.c_str(), index, &mode, 0)) break;
        // Skips the mode but goes on counting, since 32-bit modes may follow. The list therefore
        // holds only the depth that DevModeOf asks for.
        if (mode.dmBitsPerPel != 32) continue;
        modes.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                         static_cast<int>(mode.dmDisplayFrequency)});
    }
    return modes;
}

// `dmFields` tells Windows which members to heed. Position and orientation are not named there, so
// their zeros are not taken as a request.
DEVMODEA DevModeOf(const DisplayMode& mode) {
    DEVMODEA devMode{};
    devMode.dmSize = sizeof devMode;
    devMode.dmPelsWidth = static_cast<DWORD>(mode.width);
    devMode.dmPelsHeight = static_cast<DWORD>(mode.height);
    devMode.dmDisplayFrequency = static_cast<DWORD>(mode.refresh);
    devMode.dmBitsPerPel = 32;
    devMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_BITSPERPEL;
    return devMode;
}

// Holds only the output's name, so each call asks Windows anew. The four changing methods go
// through Change and return its DISP_CHANGE code unaltered; a refused mode is reported by that
// code, not by an exception.
class OutputSettings : public DisplaySettings {
public:
    explicit OutputSettings(std::string output) : output_(std::move(output)) {}

    std::optional<DisplayMode> Current() override {
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsExA(output_.c_str(), ENUM_CURRENT_SETTINGS, &mode, 0)) return std::nullopt;
        return DisplayMode{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                           static_cast<int>(mode.dmDisplayFrequency)};
    }
    long Test(const DisplayMode& mode) override { return Change(&mode, CDS_TEST); }
    // Without CDS_UPDATEREGISTRY the stored mode stays as it was, so RestoreStored can still go
    // back to it. After a successful Persist, RestoreStored leads to the newly stored mode
    // instead.
    long Switch(const DisplayMode& mode) override { return Change(&mode, 0); }
    long Persist(const DisplayMode& mode) override { return Change(&mode, CDS_UPDATEREGISTRY); }
    long RestoreStored() override { return Change(nullptr, 0); }

private:
    // A null `mode` is passed on as a null DEVMODE, which with flags 0 tells Windows to return to
    // the mode in the registry.
    long Change(const DisplayMode* mode, DWORD flags) {
        DEVMODEA devMode{};
        if (mode != nullptr) devMode = DevModeOf(*mode);
        return ChangeDisplaySettingsExA(output_.c_str(), mode != nullptr ? &devMode : nullptr, nullptr, flags, nullptr);
    }
    std::string output_;
};

class LiveDisplay : public DisplaySystem {
public:
    RestartResult Restart(const DeviceEntry& entry) override {
        std::optional<AdapterDevice> device;
        try {
            // The lookup comes before any change to the device, which is why its failure can be
            // reported with "Nothing was changed." The code is 0 because no Win32 call's result is
            // at hand.
            device = DeviceOf(entry);
        } catch (const Error& error) {
            throw DisplayError(std::string(error.what()) + ". Nothing was changed.", 0, AdapterName(entry));
        }
        ClassInstallerChanger changer(*device);
        const RestartResult result = RestartDevice(changer, AdapterName(entry), InWow64Process());
        // Windows does not let a 32-bit process on 64-bit Windows restart a device through the
        // class installer, so that case is passed to a 64-bit program.
        if (result.outcome == RestartOutcome::HandToNativeTool) return RestartThroughNativeTool(entry);
        return result;
    }

    OfferedNow Offered(const DeviceEntry& entry) override {
        AdapterDevice device = DeviceOf(entry);
        OfferedNow offered;
        offered.outputs = OutputsOf(device.instanceId);
        std::vector<DisplayMode> all;
        for (const DisplayOutput& output : offered.outputs) {
            const std::vector<DisplayMode> modes = ModesOf(output.name);
            all.insert(all.end(), modes.begin(), modes.end());
        }
        // Outputs of one adapter often share modes: if two both offer 1920x1080 at 60 Hz, `all`
        // holds it twice before this step.
        offered.modes = DistinctModes(std::move(all));
        offered.times.keyWritten = KeyWritten(entry.DeviceKey);
        offered.times.deviceStarted = LastStartOf(device);
        offered.times.systemStarted = SystemStart();
        return offered;
    }

    // Prefers the primary output, else takes the first one attached to the desktop. When the
    // primary display belongs to another adapter, this adapter's first attached output is chosen.
    // `chosen` points into `outputs`, so the vector must stay unchanged until the name is handed
    // over.
    std::unique_ptr<DisplaySettings> PrimaryOutput(const DeviceEntry& entry) override {
        AdapterDevice device = DeviceOf(entry);
        const std::vector<DisplayOutput> outputs = OutputsOf(device.instanceId);
        const DisplayOutput* chosen = nullptr;
        for (const DisplayOutput& output : outputs) {
            if (output.primary) chosen = &output;
        }
        for (const DisplayOutput& output : outputs) {
            if (chosen == nullptr && output.attached) chosen = &output;
        }
        if (chosen == nullptr) throw Error(AdapterName(entry) + " has no output on the desktop");
        return std::make_unique<OutputSettings>(chosen->name);
    }

    // Calls FindAdapterDevice itself because DeviceOf would throw for an absent device.
    std::vector<MonitorDevice> Monitors(const DeviceEntry& entry) override {
        // An adapter key without a present device has no monitors.
        const std::optional<AdapterDevice> device = FindAdapterDevice(entry.DeviceKey);
        return device ? ReadMonitorDevices(OutputsOf(device->instanceId)) : std::vector<MonitorDevice>{};
    }
};

}  // namespace

// True for a 32-bit program on 64-bit Windows. A failed query counts as false, so the caller then
// proceeds as a native process.
bool InWow64Process() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::unique_ptr<DisplaySystem> OpenLiveDisplay() { return std::make_unique<LiveDisplay>(); }

}  // namespace quorvane
