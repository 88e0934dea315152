// Arbitrary bytes as an offline SYSTEM hive: opening, the adapter list,
// loading and saving every adapter, writing the hive out and opening what was
// written. No crash, no sanitizer report, every refusal a HiveError or a
// registry error; a hive that was written opens again and gives the lists
// that were saved.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "model/Error.h"
#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/DeviceList.h"
#include "store/backends/HiveRegistry.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// hivex reads and writes files by name: one file in memory for the input and
// one for the hive written, reached through /proc/self/fd.
struct MemoryFile {
    explicit MemoryFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) { Check(fd >= 0); }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd); }
    int fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile input("hive-in");
    static const MemoryFile output("hive-out");
    Check(ftruncate(input.fd, 0) == 0 && ftruncate(output.fd, 0) == 0);
    Check(pwrite(input.fd, data, size, 0) == static_cast<ssize_t>(size));
    try {
        HiveRegistry hive = HiveRegistry::Open(input.Path(), true);
        std::vector<DeviceEntry> devices;
        try {
            EnumerateDevices(hive, devices);
        } catch (const Error&) {
        }
        std::vector<std::pair<std::string, AspectLists>> saved;
        for (std::size_t i = 0; i < devices.size() && i < 4; ++i) {
            AspectLists lists;
            try {
                LoadCustomModes(hive, devices[i].DeviceKey, lists);
                lists.ListOf(AspectClass::Ratio16x10).AddIfAbsent("1920x1200 60Hz");  // the class loading gives it
                if (SaveCustomModes(hive, devices[i].DeviceKey, lists) == SaveOutcome::Saved) {
                    saved.emplace_back(devices[i].DeviceKey, lists);
                }
            } catch (const Error&) {
            }
        }
        if (!hive.Changed()) return 0;
        hive.WriteTo(output.Path());
        HiveRegistry written = HiveRegistry::Open(output.Path(), false);  // must open
        for (const auto& [deviceKey, lists] : saved) {
            AspectLists again;
            LoadCustomModes(written, deviceKey, again);  // must read what was saved
            Check(SameEntries(lists, again));
        }
    } catch (const HiveError&) {
    }
    return 0;
}
