#include "store/DeviceList.h"

#include <cstdio>

#include "store/RegistryAccess.h"

namespace quorvane {

namespace {

constexpr int kLastDeviceNumber = 999;

}  // namespace

std::string DeviceKeyOf(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}

std::string AdapterKeyPath(std::string_view deviceKey) { return std::string(DisplayClassKey).append(deviceKey); }

namespace {

// The scan of both forms: without `faults`, the first unreadable DriverDesc
// ends it by its error.
void Scan(RegistryBackend& backend, std::vector<DeviceEntry>& devices, std::vector<DeviceFault>* faults) {
    RegistryAccess registry(backend, ReadAccess);
    for (int n = 0; n <= kLastDeviceNumber; ++n) {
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

}  // namespace quorvane
