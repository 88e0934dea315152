/*
 * Finds display adapters through SetupAPI and changes their state through the class installer.
 * Both searches walk the present devices of the display class and match on the Driver property;
 * one collects identities, the other stops at the first match. FindAdapterDevice hands over the
 * device list along with the entry, because LastStartOf and ClassInstallerChanger use the two
 * together. The changer keeps only a reference, so the AdapterDevice must outlive it.
 */
#include "display/AdapterDevice.h"

#include <vector>

#include "display/DriverKey.h"
#include "model/Error.h"

namespace quorvane {
namespace {

// GUID_DEVCLASS_DISPLAY, spelled out so that no GUID library is linked.
constexpr GUID kDisplayClass{0x4d36e968, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
// DEVPKEY_Device_LastArrivalDate.
constexpr DEVPROPKEY kLastArrivalDate{{0x83da6326, 0x97a6, 0x4088, {0x94, 0x53, 0xa1, 0x92, 0x3f, 0x57, 0x3b, 0x29}},
                                      102};

}  // namespace

// Tries 256 bytes first and asks again with the reported size only if that was too small. Any
// other failure, and any type that is not text, gives "".
std::string StringProperty(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
    std::vector<char> buffer(256);
    DWORD type = 0;
    DWORD needed = 0;
    if (!api.getDeviceRegistryProperty(set, &data, property, &type, reinterpret_cast<PBYTE>(buffer.data()),
                                       static_cast<DWORD>(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        // The extra byte leaves room for the NUL set below, so it does not overwrite the value's
        // last character.
        buffer.resize(needed + 1);
        if (!api.getDeviceRegistryProperty(set, &data, property, &type, reinterpret_cast<PBYTE>(buffer.data()),
                                           static_cast<DWORD>(buffer.size()), &needed)) {
            return {};
        }
    }
    // A list's first text (REG_MULTI_SZ: texts each ended by a NUL).
    if (type != REG_SZ && type != REG_MULTI_SZ) return {};
    // Registry text need not be terminated, so the end is forced. The conversion on return stops
    // at the first NUL, which is how only the first text of a list comes back.
    buffer.back() = '\0';
    return buffer.data();
}

// Same two-step reading as StringProperty, without a type to check.
std::string InstanceIdOf(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA& data) {
    std::vector<char> buffer(512);
    DWORD needed = 0;
    if (!api.getDeviceInstanceId(set, &data, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        buffer.resize(needed + 1);
        if (!api.getDeviceInstanceId(set, &data, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) return {};
    }
    buffer.back() = '\0';
    return buffer.data();
}

namespace {

// DIGCF_PRESENT leaves out adapters that were once installed but are no longer there. The returned
// DeviceInfoList owns the handle.
DeviceInfoList PresentDisplayDevices(const SetupApi& api) {
    DeviceInfoList set(api.getClassDevs(&kDisplayClass, nullptr, nullptr, DIGCF_PRESENT));
    if (!set) {
        throw Error("The list of display devices cannot be read (SetupDiGetClassDevs, error " +
                    Win32CodeText(GetLastError()) + ")");
    }
    return set;
}

}  // namespace

std::vector<AdapterIdentity> PresentAdapterIdentities() {
    const SetupApi& api = LoadSetupApi();
    DeviceInfoList set = PresentDisplayDevices(api);
    std::vector<AdapterIdentity> present;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA data{};
        // SetupAPI rejects the structure unless its size is filled in before the call.
        data.cbSize = sizeof data;
        if (!api.enumDeviceInfo(set.Get(), index, &data)) break;  // ERROR_NO_MORE_ITEMS
        const std::optional<std::string> deviceKey =
            DeviceKeyOfDriver(StringProperty(api, set.Get(), data, SPDRP_DRIVER));
        // Without a device key in its Driver property, a device cannot be tied to an adapter, so
        // it is skipped.
        if (!deviceKey) continue;
        present.push_back(AdapterIdentity{InstanceIdOf(api, set.Get(), data),
                                          StringProperty(api, set.Get(), data, SPDRP_HARDWAREID),
                                          StringProperty(api, set.Get(), data, SPDRP_LOCATION_PATHS), *deviceKey});
    }
    return present;
}

std::optional<AdapterDevice> FindAdapterDevice(std::string_view deviceKey) {
    const SetupApi& api = LoadSetupApi();
    DeviceInfoList set = PresentDisplayDevices(api);
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        if (!api.enumDeviceInfo(set.Get(), index, &data)) break;  // ERROR_NO_MORE_ITEMS
        if (!IsDriverKeyOf(StringProperty(api, set.Get(), data, SPDRP_DRIVER), deviceKey)) continue;
        AdapterDevice device;
        device.instanceId = InstanceIdOf(api, set.Get(), data);
        device.data = data;
        // The list moves into the result, keeping the handle that `data` refers to open after this
        // function returns. The local set is empty from here on, so the loop must not continue.
        device.set = std::move(set);
        return device;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> LastStartOf(AdapterDevice& device) {
    const SetupApi& api = LoadSetupApi();
    // The function pointer may be null, in which case the time counts as unknown.
    if (api.getDeviceProperty == nullptr) return std::nullopt;
    FILETIME time{};
    DEVPROPTYPE type = 0;
    if (!api.getDeviceProperty(device.set.Get(), &device.data, &kLastArrivalDate, &type, reinterpret_cast<PBYTE>(&time),
                               sizeof time, nullptr, 0) ||
        type != DEVPROP_TYPE_FILETIME) {
        return std::nullopt;
    }
    // Joins the two halves into one count: high 1 and low 2 give 4294967298.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Works in two steps that must stay in this order: the parameters are attached to the device, then
// the installer is called and reads them. The result pairs a Win32 code, 0 for success, with
// whether a restart is needed.
StateChange ClassInstallerChanger::Change(DWORD stateChange, DWORD scope) {
    const SetupApi& api = LoadSetupApi();
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = stateChange;
    params.Scope = scope;
    params.HwProfile = 0;
    if (!api.setClassInstallParams(device_.set.Get(), &device_.data, &params.ClassInstallHeader, sizeof params)) {
        // The code is read straight after the failing call, before another call can replace it.
        return {static_cast<std::uint32_t>(GetLastError()), false};
    }
    if (!api.callClassInstaller(DIF_PROPERTYCHANGE, device_.set.Get(), &device_.data)) {
        return {static_cast<std::uint32_t>(GetLastError()), false};
    }
    SP_DEVINSTALL_PARAMS_A install{};
    install.cbSize = sizeof install;
    // Success may still mean that the change waits for a restart, which the installer reports
    // through these flags. If they cannot be read, no restart is reported.
    const bool reboot = api.getDeviceInstallParams(device_.set.Get(), &device_.data, &install) &&
                        (install.Flags & (DI_NEEDRESTART | DI_NEEDREBOOT)) != 0;
    return {0, reboot};
}

// A property change applies to one hardware profile, whereas disabling and enabling below are
// global.
StateChange ClassInstallerChanger::PropertyChange() { return Change(DICS_PROPCHANGE, DICS_FLAG_CONFIGSPECIFIC); }
StateChange ClassInstallerChanger::Disable() { return Change(DICS_DISABLE, DICS_FLAG_GLOBAL); }
StateChange ClassInstallerChanger::Enable() { return Change(DICS_ENABLE, DICS_FLAG_GLOBAL); }

}  // namespace quorvane
