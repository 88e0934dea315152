#pragma once
// The present display-class device whose driver key is an adapter key, and
// its state changes through the class installer.
#include <windows.h>
#include <setupapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/Restart.h"
#include "display/SetupApi.h"

namespace quorvane {

struct AdapterDevice {
    DeviceInfoList set;  // owns the list `data` belongs to
    SP_DEVINFO_DATA data{};
    std::string instanceId;  // "PCI\VEN_..&DEV_..\4&1a2b&0&0008"
};

// The device of adapter key `deviceKey` among the present display devices,
// or nullopt. Raises Error when the device list cannot be read.
std::optional<AdapterDevice> FindAdapterDevice(std::string_view deviceKey);

// When the device last started (DEVPKEY_Device_LastArrivalDate), as a
// FILETIME count, where Windows records it.
std::optional<std::uint64_t> LastStartOf(AdapterDevice& device);

// DIF_PROPERTYCHANGE on one device.
class ClassInstallerChanger : public DeviceStateChanger {
public:
    explicit ClassInstallerChanger(AdapterDevice& device) : device_(device) {}
    StateChange PropertyChange() override;
    StateChange Disable() override;
    StateChange Enable() override;
    void Pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

private:
    StateChange Change(DWORD stateChange, DWORD scope);
    AdapterDevice& device_;
};

}  // namespace quorvane
