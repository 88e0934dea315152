/*
 * Builds an adapter's label for messages and gives systems that know no monitors an empty default.
 */
#include "display/DisplaySystem.h"

namespace quorvane {

std::string AdapterName(const DeviceEntry& device) {
    return "adapter " + device.DeviceKey + " (" + device.Description + ")";
}

std::vector<MonitorDevice> DisplaySystem::Monitors(const DeviceEntry&) { return {}; }

}  // namespace quorvane
