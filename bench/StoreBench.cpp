// The store's operations over the in-memory registry, at growing sizes, to
// show that each grows linearly: the adapter list over n adapter keys (up
// to all 1000), a load of n values of 512 bytes (up to 64, i.e. 4096
// records), a save of n entries (up to 512, i.e. 65 blocks).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "model/ModeRecord.h"
#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/backends/MemoryRegistry.h"

namespace quorvane {
namespace {

const std::string kAdapter = std::string(DisplayClassKey) + "0000";

// One value of 64 records. `distinct`: each record a resolution of its own
// (the lists grow with every value); otherwise the same 64 in every value.
std::vector<std::uint8_t> Value(int index, bool distinct) {
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < 64; ++r) {
        const int width = 1000 + (distinct ? index * 64 + r : r);
        const ModeRecord record = EncodeModeRecord(std::to_string(width) + "x768 60Hz");
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void BM_EnumerateDevices(benchmark::State& state) {
    MemoryRegistry registry;
    for (int n = 0; n < state.range(0); ++n) {
        registry.SetString(std::string(DisplayClassKey) + DeviceKeyOf(n), "DriverDesc", "Adapter " + std::to_string(n));
    }
    for (auto _ : state) {
        std::vector<DeviceEntry> devices;
        EnumerateDevices(registry, devices);
        benchmark::DoNotOptimize(devices.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EnumerateDevices)->RangeMultiplier(2)->Range(8, 1000)->Arg(1000)->Complexity(benchmark::oN);

void LoadValues(benchmark::State& state, bool distinct) {
    MemoryRegistry registry;
    for (int n = 1; n <= state.range(0); ++n) {
        const std::vector<std::uint8_t> bytes = Value(n, distinct);
        registry.SetValue(kAdapter, ModeValueName(n), 3, bytes);
    }
    for (auto _ : state) {
        AspectLists lists;
        benchmark::DoNotOptimize(LoadCustomModes(registry, std::string("0000"), lists));
    }
    state.SetComplexityN(state.range(0));
}

// Registry reads and decoding: the same 64 records in every value.
void BM_LoadValuesOfRepeatedRecords(benchmark::State& state) { LoadValues(state, false); }
BENCHMARK(BM_LoadValuesOfRepeatedRecords)->RangeMultiplier(2)->Range(1, 64)->Complexity(benchmark::oN);

// Every record a new entry: each lands in a sorted list that grows with the load.
void BM_LoadValuesOfDistinctRecords(benchmark::State& state) { LoadValues(state, true); }
BENCHMARK(BM_LoadValuesOfDistinctRecords)->RangeMultiplier(2)->Range(1, 64)->Complexity();

void BM_SaveEntries(benchmark::State& state) {
    MemoryRegistry registry;
    registry.SetString(kAdapter, "DriverDesc", "Adapter");
    AspectLists lists;
    for (int i = 0; i < state.range(0); ++i) {
        lists.ListOf(kAspectClasses[static_cast<std::size_t>(i) % 5])
            .AddIfAbsent(std::to_string(1000 + i) + "x768 60Hz");
    }
    SaveCustomModes(registry, std::string("0000"), lists);  // every run replaces a run of the same length
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveCustomModes(registry, std::string("0000"), lists));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveEntries)->RangeMultiplier(2)->Range(8, 512)->Complexity(benchmark::oN);

}  // namespace
}  // namespace quorvane
