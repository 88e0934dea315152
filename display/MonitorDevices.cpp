/*
 * Finds the active monitors on the given outputs and reads the EDID data Windows keeps in their
 * device keys. EnumDisplayDevices names each monitor by its interface path; SetupAPI's list of
 * present interfaces leads from that path to the device, and the device to its registry key. The
 * EDID is then merged with any override blocks. Absent keys and values are normal and leave fields
 * empty, while other registry or SetupAPI failures raise Error.
 */
#include "display/MonitorDevices.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "display/Restart.h"
#include "display/SetupApi.h"
#include "model/Error.h"
#include "store/backends/UniqueHKey.h"

namespace quorvane {
namespace {

// GUID_DEVINTERFACE_MONITOR, spelled out: not every set of headers has it.
constexpr GUID kMonitorInterface{0xe6f07b5f, 0xee97, 0x4a90, {0xb0, 0x76, 0x33, 0xf5, 0x7b, 0xf4, 0xea, 0xa7}};
// SetupAPI's own code for a device key that was never made.
constexpr DWORD kErrorKeyDoesNotExist = 0xE0000204u;

// Takes the code as an argument because building the message could change the thread's last error.
[[noreturn]] void Fail(const std::string& what, const std::string& object, DWORD code) {
    throw Error(what + " " + object + " (error " + Win32CodeText(code) + ")");
}

// The paths and devices run in parallel: one index serves both. The device records are only
// meaningful together with the set they came from, so the set is kept with them.
struct MonitorInterfaces {
    DeviceInfoList set;
    std::vector<std::string> paths;
    std::vector<SP_DEVINFO_DATA> devices;  // the device of each path
};

// Lists the interfaces of monitors present now. The loop ends on ERROR_NO_MORE_ITEMS; a different
// error raises, so a partial list is never taken for a full one.
MonitorInterfaces ListMonitorInterfaces() {
    const SetupApi& api = LoadSetupApi();
    MonitorInterfaces list;
    list.set =
        DeviceInfoList(api.getClassDevs(&kMonitorInterface, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT));
    if (!list.set) Fail("Cannot list", "the monitor interfaces (SetupDiGetClassDevs)", GetLastError());
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        // SetupAPI checks this size and rejects the structure when it is not set.
        data.cbSize = sizeof data;
        if (!api.enumDeviceInterfaces(list.set.Get(), nullptr, &kMonitorInterface, index, &data)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NO_MORE_ITEMS) break;
            Fail("Cannot list", "the monitor interfaces (SetupDiEnumDeviceInterfaces)", code);
        }
        DWORD needed = 0;
        // Asks only for the size, so this call is expected to fail. Should it fail for another
        // reason, needed stays 0, the minimum size is used and the second call reports the error.
        api.getDeviceInterfaceDetail(list.set.Get(), &data, nullptr, 0, &needed, nullptr);
        // Room for the detail, aligned as the structure wants it.
        std::vector<std::uint64_t> buffer(
            std::max<DWORD>(needed, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) / sizeof(std::uint64_t) + 1);
        // The 64-bit elements give the alignment a byte buffer would not promise. For 200 needed
        // bytes there are 200 / 8 + 1 = 26 elements, or 208 bytes.
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        // This must be the size of the fixed structure, not of the buffer that also holds the
        // path.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        // The same call also fills in the device behind the interface, which is needed later to
        // open its key.
        if (!api.getDeviceInterfaceDetail(list.set.Get(), &data, detail,
                                          static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)), nullptr,
                                          &device)) {
            Fail("Cannot read", "monitor interface " + std::to_string(index) + " (SetupDiGetDeviceInterfaceDetail)",
                 GetLastError());
        }
        list.paths.emplace_back(detail->DevicePath);
        list.devices.push_back(device);
    }
    return list;
}

// A value's bytes, or nullopt when the key has no such value.
std::optional<std::vector<std::uint8_t>> ReadBytes(HKEY key, const char* name, const std::string& monitor) {
    DWORD size = 0;
    // The first call gets the size, the second the data. A value that grows in between makes the
    // second call fail and raise.
    LONG code = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
    if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (code == ERROR_SUCCESS) code = RegQueryValueExA(key, name, nullptr, nullptr, bytes.data(), &size);
    if (code != ERROR_SUCCESS)
        Fail("Cannot read", std::string("the value ") + name + " of " + monitor, static_cast<DWORD>(code));
    // The second call sets size to the bytes really read, which may be fewer than first reported.
    bytes.resize(size);
    return bytes;
}

// The values of the key's subkey EDID_OVERRIDE; none when it is absent.
std::vector<OverrideBlock> ReadOverride(HKEY parameters, const std::string& monitor) {
    UniqueHKey key;
    LONG code = RegOpenKeyExA(parameters, "EDID_OVERRIDE", 0, KEY_READ, key.Receive());
    if (code == ERROR_FILE_NOT_FOUND) return {};
    const std::string object = "EDID_OVERRIDE of " + monitor;
    if (code != ERROR_SUCCESS) Fail("Cannot open", object, static_cast<DWORD>(code));
    DWORD count = 0, longestName = 0, longestData = 0;
    // Gets the largest name and data sizes, so buffers made from them fit each value without a
    // retry.
    code = RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                            &longestData, nullptr, nullptr);
    if (code != ERROR_SUCCESS) Fail("Cannot read", object, static_cast<DWORD>(code));
    std::vector<OverrideBlock> blocks;
    for (DWORD index = 0; index < count; ++index) {
        // The longest name is reported without its terminating null, hence the extra character.
        std::string name(longestName + 1, '\0');
        std::vector<std::uint8_t> data(longestData);
        // Both sizes are set anew for each value, because the call overwrites them with the
        // lengths it returned.
        DWORD nameSize = longestName + 1;
        DWORD dataSize = longestData;
        code = RegEnumValueA(key.Get(), index, name.data(), &nameSize, nullptr, nullptr, data.data(), &dataSize);
        // A value removed since the count was taken ends the list early instead of raising.
        if (code == ERROR_NO_MORE_ITEMS) break;
        if (code != ERROR_SUCCESS) Fail("Cannot read", object, static_cast<DWORD>(code));
        name.resize(nameSize);
        data.resize(dataSize);
        blocks.push_back({std::move(name), std::move(data)});
    }
    return blocks;
}

// Fills in what the monitor's device key ("Device Parameters") holds.
void ReadDeviceKey(HDEVINFO set, SP_DEVINFO_DATA& device, MonitorDevice& monitor) {
    const DeviceKey key(LoadSetupApi().openDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!key) {
        const DWORD code = GetLastError();
        // A monitor without a device key is no error: it stays in the list with no EDID and no
        // notes.
        if (code == ERROR_FILE_NOT_FOUND || code == kErrorKeyDoesNotExist) return;
        Fail("Cannot open the device key of", monitor.name, code);
    }
    std::optional<std::vector<std::uint8_t>> read = ReadBytes(key.Get(), "EDID", monitor.name);
    // Only the presence of BAD_EDID matters; its content is not used.
    monitor.badEdid = ReadBytes(key.Get(), "BAD_EDID", monitor.name).has_value();
    // The merge runs even without an EDID value, since override blocks alone can supply one.
    MergedEdid merged =
        MergeEdidOverride(read.value_or(std::vector<std::uint8_t>{}), ReadOverride(key.Get(), monitor.name));
    monitor.notes = std::move(merged.notes);
    monitor.overridden = merged.overridden;
    // With neither a stored value nor an override the field stays absent, which is different from
    // an EDID of zero bytes.
    if (read || merged.overridden) monitor.edid = std::move(merged.bytes);
}

}  // namespace

// Walks the outputs in order and each one's monitors by index, until EnumDisplayDevices reports no
// more. The result keeps that order.
std::vector<MonitorDevice> ReadMonitorDevices(const std::vector<DisplayOutput>& outputs) {
    std::vector<MonitorDevice> monitors;
    std::optional<MonitorInterfaces> interfaces;  // listed once, when the first monitor is there
    for (const DisplayOutput& output : outputs) {
        for (DWORD index = 0;; ++index) {
            DISPLAY_DEVICEA device{};
            device.cb = sizeof device;
            // The flag makes DeviceID hold the interface path; without it the lookup among
            // SetupAPI's paths would find nothing.
            if (!EnumDisplayDevicesA(output.name.c_str(), index, &device, EDD_GET_DEVICE_INTERFACE_NAME)) break;
            // Skips only this monitor; later indexes on the same output are still looked at.
            if ((device.StateFlags & DISPLAY_DEVICE_ACTIVE) == 0) continue;
            MonitorDevice monitor;
            monitor.output = output.name;
            monitor.name = device.DeviceName;
            monitor.description = device.DeviceString;
            monitor.interfacePath = device.DeviceID;
            if (!interfaces) interfaces = ListMonitorInterfaces();
            // A monitor whose path is not in the list is still returned, with its names but
            // without an EDID.
            if (const std::optional<std::size_t> at = FindInterfacePath(interfaces->paths, monitor.interfacePath)) {
                ReadDeviceKey(interfaces->set.Get(), interfaces->devices[*at], monitor);
            }
            monitors.push_back(std::move(monitor));
        }
    }
    return monitors;
}

}  // namespace quorvane
