#pragma once
// The list of display adapters found below the display-adapter class key.
#include <string>
#include <string_view>
#include <vector>

#include "store/RegistryBackend.h"

namespace quorvane {

// Below HKEY_LOCAL_MACHINE, trailing backslash included.
inline constexpr std::string_view DisplayClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\";

struct DeviceEntry {
    std::string Description;  // the adapter's DriverDesc text, possibly empty
    std::string DeviceKey;    // "0000" to "0999"
    friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

// The adapters' keys are numbered 0 to this.
inline constexpr int kLastDeviceNumber = 999;

// "0000" to "0999" for 0 to 999.
std::string DeviceKeyOf(int number);

// The key of the adapter `deviceKey` below HKEY_LOCAL_MACHINE, without a
// trailing backslash.
std::string AdapterKeyPath(std::string_view deviceKey);

// Tries every subkey 0000 to 0999 and appends one entry to `devices` for
// each that opens and has a DriverDesc value. A missing subkey ends nothing:
// removing an adapter leaves a gap in the numbers. A DriverDesc of a wrong
// type raises RegistryError; the entries found before it stay in `devices`.
// An empty result means no adapter was found (the window says so).
void EnumerateDevices(RegistryBackend& backend, std::vector<DeviceEntry>& devices);

// The adapters of `devices` whose description contains `text` (in the
// registry's code page), letter case ignored as ContainsIgnoringCase
// (store/AnsiText.h) ignores it; in their order.
std::vector<DeviceEntry> AdaptersMatching(const std::vector<DeviceEntry>& devices, std::string_view text);

// An adapter whose DriverDesc cannot be read, and why.
struct DeviceFault {
    std::string DeviceKey;
    std::string Message;
    friend bool operator==(const DeviceFault&, const DeviceFault&) = default;
};

// As EnumerateDevices, but an adapter whose DriverDesc cannot be read is
// noted in `faults` and the scan goes on with the next subkey.
void EnumerateDevices(RegistryBackend& backend, std::vector<DeviceEntry>& devices, std::vector<DeviceFault>& faults);

}  // namespace quorvane
