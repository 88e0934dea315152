// The .reg reader and writer at growing file sizes, up to 16 MiB, to show
// that each grows linearly with the file:
//  - one REG_BINARY value written over many lines joined with "\";
//  - many values in one key, and the same values deleted again;
//  - writing the file of one large value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/backends/RegFile.h"

namespace quorvane {
namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane]\r\n";

// A file of about `size` bytes (UTF-8) holding one hex: value wrapped as
// regedit wraps it: 25 bytes a line, "\" at the end of every line but the last.
std::string WrappedHexFile(std::int64_t size) {
    std::string text = kHeader + "\"Big\"=hex:";
    const std::string line = "19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60,\\\r\n  ";
    while (static_cast<std::int64_t>(text.size() + line.size()) < size) text += line;
    return text + "19\r\n";
}

// A file of about `size` bytes: values "V0", "V1", ... set, then deleted in
// the order they were set.
std::string SetThenDeleteFile(std::int64_t size) {
    std::string sets;
    std::string deletions;
    for (int n = 0; static_cast<std::int64_t>(sets.size() + deletions.size()) < size; ++n) {
        const std::string name = "\"V" + std::to_string(n) + "\"";
        sets += name + "=dword:00000001\r\n";
        deletions += name + "=-\r\n";
    }
    return kHeader + sets + deletions;
}

void BM_ParseWrappedHexValue(benchmark::State& state) {
    const std::string file = WrappedHexFile(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ParseRegFile(file).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseWrappedHexValue)
    ->RangeMultiplier(4)
    ->Range(64 * kKiB, 16 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LoadSetThenDeleteValues(benchmark::State& state) {
    const std::string file = SetThenDeleteFile(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(RegistryFromRegFile(file).KeyExists("SOFTWARE"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadSetThenDeleteValues)
    ->RangeMultiplier(4)
    ->Range(64 * kKiB, 16 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_FormatLargeValue(benchmark::State& state) {
    const std::vector<RegOperation> operations =
        ExportValues("SOFTWARE\\Quorvane", {{"Big", 3, std::vector<std::uint8_t>(static_cast<std::size_t>(state.range(0) / 3), 0x19)}});
    for (auto _ : state) benchmark::DoNotOptimize(FormatRegFile(operations).size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FormatLargeValue)
    ->RangeMultiplier(4)
    ->Range(64 * kKiB, 16 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace quorvane
