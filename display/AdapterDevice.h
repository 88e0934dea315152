#pragma once
// The present display-class device whose driver key is an adapter key, and
// its state changes through the class installer.
#include <windows.h>
#include <setupapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/Restart.h"
#include "display/SetupApi.h"
#include "store/KeptSet.h"

namespace quorvane {

struct AdapterDevice {
    DeviceInfoList set;  // owns the list `data` belongs to
    SP_DEVINFO_DATA data{};
    std::string instanceId;  // "PCI\VEN_..&DEV_..\4&1a2b&0&0008"
};

// A device's text property (SetupDiGetDeviceRegistryProperty): a REG_SZ, or
// the first text of a REG_MULTI_SZ; "" when it has none.
std::string StringProperty(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property);
// The device's instance ID; "" when it cannot be read.
std::string InstanceIdOf(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA& data);

// The device of adapter key `deviceKey` among the present display devices,
// or nullopt. Raises Error when the device list cannot be read.
std::optional<AdapterDevice> FindAdapterDevice(std::string_view deviceKey);

// Who each present display-class device is, with the adapter key its
// Driver property names; devices without one are left out. Raises Error
// when the device list cannot be read.
std::vector<AdapterIdentity> PresentAdapterIdentities();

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
