// quorvane-cli's add and remove with n modes on the command line (up to
// 100,000), over a registry in memory, to show that each grows linearly
// (n log n at most): add gathers the new entries of each class and inserts
// them at once; remove takes them out of each list in one pass. An add of
// more than 511 modes is refused only after the change is made, so the
// refusal measures the same work.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Backends.h"
#include "cli/Cli.h"
#include "model/ModeList.h"
#include "model/ModeRecord.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/backends/MemoryRegistry.h"

namespace quorvane {
namespace {

const std::string kAdapter = std::string(DisplayClassKey) + "0000";

// n distinct well-formed modes, spread over every class.
std::vector<std::string> Modes(int n) {
    std::vector<std::string> modes;
    for (int i = 0; i < n; ++i) {
        const int width = 1000 + i % 9000;
        const int height = 100 + i / 9000;
        modes.push_back(std::to_string(width) + "x" + std::to_string(height) + " 60Hz");
    }
    return modes;
}

int Run(MemoryRegistry& registry, std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    args.insert(args.end(), {"--adapter", "0000"});
    return cli::RunCli(args, out, err, [&](const cli::SourceOptions&, bool) {
        return std::make_unique<BorrowedSource>(registry, "the registry in memory");
    });
}

// An adapter whose values hold `stored`, in the order a save writes them.
MemoryRegistry Adapter(const std::vector<std::string>& stored) {
    MemoryRegistry registry;
    registry.SetString(kAdapter, "DriverDesc", "Example Graphics 7800 Series");
    ModeList sorted;
    sorted.InsertMany(stored);
    SaveList list;
    for (const std::string& mode : sorted.Entries()) list.Append(mode);
    for (std::size_t offset = 0, n = 1; offset < stored.size(); offset += kRecordsPerBlock, ++n) {
        const ModeBlock block = PackModeBlock(list, offset);
        registry.SetValue(kAdapter, ModeValueName(static_cast<int>(n)), win32::kRegBinary, block);
    }
    return registry;
}

void BM_CliAdd(benchmark::State& state) {
    std::vector<std::string> args = Modes(static_cast<int>(state.range(0)));
    args.insert(args.begin(), "add");
    for (auto _ : state) {
        MemoryRegistry registry = Adapter({});
        benchmark::DoNotOptimize(Run(registry, args));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CliAdd)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_CliRemove(benchmark::State& state) {
    const std::vector<std::string> modes = Modes(static_cast<int>(state.range(0)));
    std::vector<std::string> args = modes;
    args.insert(args.begin(), "remove");
    for (auto _ : state) {
        state.PauseTiming();
        MemoryRegistry registry = Adapter(modes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Run(registry, args));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CliRemove)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
}  // namespace quorvane
