#include "store/DeviceList.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "store/AnsiText.h"
#include "store/RegistryAccess.h"

namespace quorvane {

std::string DeviceKeyOf(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}

std::string AdapterKeyPath(std::string_view deviceKey) { return std::string(DisplayClassKey).append(deviceKey); }

namespace {

// Which of the keys 0000 to 0999 the display class key lists: one listing
// instead of a thousand opens, most of them of keys that do not exist. All of
// them when the class key does not list its subkeys; each is then tried.
std::vector<bool> AdapterKeysToTry(RegistryAccess& registry) {
    std::vector<bool> listed(kLastDeviceNumber + 1, false);
    const std::optional<std::vector<std::string>> names =
        registry.RegistrySubkeyNames(DisplayClassKey.substr(0, DisplayClassKey.size() - 1));
    if (!names) return std::vector<bool>(kLastDeviceNumber + 1, true);
    for (const std::string& name : *names) {
        if (name.size() != 4 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const int number = std::stoi(name);
        if (number <= kLastDeviceNumber) listed[static_cast<std::size_t>(number)] = true;
    }
    return listed;
}

// The scan of both forms: without `faults`, the first unreadable DriverDesc
// ends it by its error.
void Scan(RegistryBackend& backend, std::vector<DeviceEntry>& devices, std::vector<DeviceFault>* faults) {
    RegistryAccess registry(backend, ReadAccess);
    const std::vector<bool> toTry = AdapterKeysToTry(registry);
    for (int n = 0; n <= kLastDeviceNumber; ++n) {
        if (!toTry[static_cast<std::size_t>(n)]) continue;
        const std::string deviceKey = DeviceKeyOf(n);
        if (!registry.OpenRegistryKey(AdapterKeyPath(deviceKey))) continue;
        try {
            if (registry.RegistryValueExists("DriverDesc")) {
                // A description that can no longer be queried (it went between
                // the two queries) counts as empty: the adapter is listed.
                devices.push_back(DeviceEntry{registry.ReadRegistryString("DriverDesc").value_or(""), deviceKey});
            }
        } catch (const RegistryError& error) {
            if (faults == nullptr) throw;
            faults->push_back(DeviceFault{deviceKey, error.what()});
        }
        registry.CloseRegistryKey();
    }
}

}  // namespace

void EnumerateDevices(RegistryBackend& backend, std::vector<DeviceEntry>& devices) { Scan(backend, devices, nullptr); }

void EnumerateDevices(RegistryBackend& backend, std::vector<DeviceEntry>& devices, std::vector<DeviceFault>& faults) {
    Scan(backend, devices, &faults);
}

std::vector<DeviceEntry> AdaptersMatching(const std::vector<DeviceEntry>& devices, std::string_view text) {
    std::vector<DeviceEntry> matched;
    for (const DeviceEntry& device : devices) {
        if (ContainsIgnoringCase(device.Description, text)) matched.push_back(device);
    }
    return matched;
}

}  // namespace quorvane
