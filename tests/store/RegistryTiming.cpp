// Times the store's operations against the live registry (Wine's, when run
// by scripts/bench-wine-registry.sh) at two sizes each, and reports the time
// per adapter, per value and per entry, so that linear growth shows as equal
// figures. Makes adapter keys 0001 and up beside 0000 and removes them.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "model/ModeRecord.h"
#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/backends/Win32Registry.h"
#include "tests/store/WineRegistryFixture.h"

using namespace quorvane;

namespace {

// The fastest of `runs` calls, wall time in microseconds: on a busy machine
// the least disturbed run says most about the work itself.
double FastestMicroseconds(int runs, const std::function<void()>& action) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return *std::min_element(times.begin(), times.end());
}

std::vector<std::uint8_t> Value(int index) {
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < 64; ++r) {
        const int width = 1000 + (index * 64 + r) % 9000;
        const ModeRecord record = EncodeModeRecord(std::to_string(width) + "x768 60Hz");
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void Report(const char* what, int small, double smallTime, int large, double largeTime, const char* unit) {
    const double perSmall = smallTime / small;
    const double perLarge = largeTime / large;
    std::printf("%-34s %5d: %9.0f us  %7.2f us/%s | %5d: %9.0f us  %7.2f us/%s | ratio %.2f\n", what, small, smallTime,
                perSmall, unit, large, largeTime, perLarge, unit, perLarge / perSmall);
}

}  // namespace

int main() {
    Win32Registry registry;
    const std::string classKey(DisplayClassKey);

    // The adapter list over n keys: Wine's 0000 and n - 1 of ours.
    std::vector<std::unique_ptr<ScratchRegistryKey>> adapters;
    const auto listOver = [&](int count) {
        while (static_cast<int>(adapters.size()) < count - 1) {
            adapters.push_back(
                std::make_unique<ScratchRegistryKey>(classKey + DeviceKeyOf(static_cast<int>(adapters.size()) + 1)));
            adapters.back()->SetValue({"DriverDesc", 1, {'T', 'i', 'm', 'i', 'n', 'g', 0}});
        }
        return FastestMicroseconds(15, [&] {
            std::vector<DeviceEntry> devices;
            EnumerateDevices(registry, devices);
            if (static_cast<int>(devices.size()) != count)
                std::printf("unexpected adapter count %zu\n", devices.size());
        });
    };
    const double list100 = listOver(100);
    const double list1000 = listOver(1000);
    Report("adapter list (EnumerateDevices)", 100, list100, 1000, list1000, "adapter");
    adapters.resize(1);  // keep 0001 for the values

    ScratchRegistryKey& adapter = *adapters.front();
    const auto loadOf = [&](int values) {
        for (int n = 1; n <= values; ++n) adapter.SetValue({ModeValueName(n), 3, Value(n)});
        return FastestMicroseconds(15, [&] {
            AspectLists lists;
            LoadCustomModes(registry, std::string("0001"), lists);
        });
    };
    const double load8 = loadOf(8);
    const double load64 = loadOf(64);
    Report("load, values of 512 bytes", 8, load8, 64, load64, "value");

    const auto saveOf = [&](int entries) {
        AspectLists lists;
        for (int i = 0; i < entries; ++i) {
            lists.ListOf(kAspectClasses[static_cast<std::size_t>(i) % 5])
                .AddIfAbsent(std::to_string(1000 + i) + "x768 60Hz");
        }
        SaveCustomModes(registry, std::string("0001"), lists);  // the run to replace has the same length
        return FastestMicroseconds(15, [&] { SaveCustomModes(registry, std::string("0001"), lists); });
    };
    const double save64 = saveOf(64);
    const double save512 = saveOf(512);
    Report("save, entries (64-byte blocks)", 64, save64, 512, save512, "entry");
    std::printf("save per value written: %.1f us (64 entries, 9 values), %.1f us (512 entries, 65 values)\n",
                save64 / 9, save512 / 65);
    return 0;
}
