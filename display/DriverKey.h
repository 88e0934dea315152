#pragma once
// Which device is an adapter: the display-class device whose driver key is
// the adapter's key, and the display outputs that belong to that device.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// "{4D36E968-E325-11CE-BFC1-08002BE10318}", the display adapters' setup class.
std::string_view DisplayClassGuid();

// The driver key SetupAPI gives a device of adapter key `deviceKey`
// (SPDRP_DRIVER): "{4D36E968-E325-11CE-BFC1-08002BE10318}\0001".
std::string DriverKeyOf(std::string_view deviceKey);

// The adapter key a device's driver-key property names ("0001" of
// "{4D36E968-E325-11CE-BFC1-08002BE10318}\0001", letter case ignored);
// nothing for a key of another class or of another form.
std::optional<std::string> DeviceKeyOfDriver(std::string_view driverProperty);

// True when a device's driver-key property names the adapter key
// `deviceKey`; letter case is ignored.
bool IsDriverKeyOf(std::string_view driverProperty, std::string_view deviceKey);

// True when a display output's device ID (EnumDisplayDevices) names the
// device instance `instanceId` ("PCI\VEN_..&DEV_..\4&1a2b&0&0008"): the
// instance ID itself, or a device interface path built from it
// ("\\?\PCI#VEN_..&DEV_..#4&1a2b&0&0008#{...}"). Letter case is ignored.
bool OutputOfInstance(std::string_view outputDeviceId, std::string_view instanceId);

// True when the output's device ID is the hardware ID part of the instance
// ID (everything before its last backslash), as older systems report it.
// Twin adapters share it, so it counts only where no output names the
// instance itself.
bool OutputOfHardware(std::string_view outputDeviceId, std::string_view instanceId);

}  // namespace quorvane
