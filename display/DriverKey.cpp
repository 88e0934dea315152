/*
 * Converts between adapter keys and driver-key properties and matches display outputs to device
 * instances. DriverKeyOf builds the full key from the class GUID, IsDriverKeyOf compares against
 * that text, and DeviceKeyOfDriver uses the same comparison to confirm what it cut out.
 */
#include "display/DriverKey.h"

#include "model/TextCase.h"
#include "store/DeviceList.h"

namespace quorvane {

std::string_view DisplayClassGuid() {
    // The last component of the class key: "...\Class\{GUID}\".
    std::string_view key = DisplayClassKey.substr(0, DisplayClassKey.size() - 1);
    // The trailing backslash had to go first; otherwise this search would stop at it and return an
    // empty text.
    return key.substr(key.rfind('\\') + 1);
}

std::string DriverKeyOf(std::string_view deviceKey) {
    std::string key(DisplayClassGuid());
    key += '\\';
    key += deviceKey;
    return key;
}

std::optional<std::string> DeviceKeyOfDriver(std::string_view driverProperty) {
    const std::size_t slash = driverProperty.rfind('\\');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view key = driverProperty.substr(slash + 1);
    // Exactly four digits count: "0001" passes, "001" and "00A1" do not.
    if (key.size() != 4 || key.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    if (!IsDriverKeyOf(driverProperty, key)) return std::nullopt;
    return std::string(key);
}

bool IsDriverKeyOf(std::string_view driverProperty, std::string_view deviceKey) {
    return !deviceKey.empty() && EqualIgnoringCase(driverProperty, DriverKeyOf(deviceKey));
}

bool OutputOfInstance(std::string_view outputDeviceId, std::string_view instanceId) {
    // An empty instance ID would otherwise equal an empty output ID.
    if (instanceId.empty()) return false;
    if (EqualIgnoringCase(outputDeviceId, instanceId)) return true;
    // \\?\ + the instance ID with "#" for "\" + "#{interface class}".
    constexpr std::string_view kPrefix = "\\\\?\\";
    if (outputDeviceId.substr(0, kPrefix.size()) != kPrefix) return false;
    std::string_view rest = outputDeviceId.substr(kPrefix.size());
    // The length test comes first so that both index reads stay inside the text. Requiring "#{"
    // right there stops an instance ending in 0008 from matching a path whose instance ends in
    // 00081.
    if (rest.size() <= instanceId.size() + 1 || rest[instanceId.size()] != '#' || rest[instanceId.size() + 1] != '{') {
        return false;
    }
    for (std::size_t i = 0; i < instanceId.size(); ++i) {
        const char expected = instanceId[i] == '\\' ? '#' : instanceId[i];
        if (FoldCase(rest[i]) != FoldCase(expected)) return false;
    }
    return true;
}

bool OutputOfHardware(std::string_view outputDeviceId, std::string_view instanceId) {
    const std::size_t slash = instanceId.rfind('\\');
    if (slash == std::string_view::npos || slash == 0) return false;
    return EqualIgnoringCase(outputDeviceId, instanceId.substr(0, slash));
}

}  // namespace quorvane
