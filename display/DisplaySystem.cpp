#include "display/DisplaySystem.h"

namespace quorvane {

std::string AdapterName(const DeviceEntry& device) {
    return "adapter " + device.DeviceKey + " (" + device.Description + ")";
}

}  // namespace quorvane
