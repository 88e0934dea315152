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

void EnumerateDevices(RegistryBackend& backend, std::vector<DeviceEntry>& devices) {
    RegistryAccess registry(backend, ReadAccess);
    for (int n = 0; n <= kLastDeviceNumber; ++n) {
        const std::string deviceKey = DeviceKeyOf(n);
        const std::string path = AdapterKeyPath(deviceKey);
        if (registry.OpenRegistryKey(path)) {
            if (registry.RegistryValueExists("DriverDesc")) {
                devices.push_back(DeviceEntry{registry.ReadRegistryString("DriverDesc"), deviceKey});
            }
            registry.CloseRegistryKey();
        }
        if (!registry.RegistryKeyExists(path)) break;
    }
}

}  // namespace quorvane
