// Arbitrary command lines through quorvane-cli, over a registry in memory
// that holds three adapters: the argument parser, the adapter options, the
// mode texts of add and remove, and every command that stays in the registry.
// No crash, no sanitizer report, no exception out of the tool; the exit code
// is 0, 1 or 2, and a run that ends with 2 (bad usage or input) changed
// nothing.
//
// Input: the arguments, separated by NUL bytes. Runs that name export or
// import are skipped: they read and write files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Backends.h"
#include "cli/Cli.h"
#include "model/ClassLists.h"
#include "model/ModeRecord.h"
#include "store/DeviceList.h"
#include "store/backends/MemoryRegistry.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string KeyOf(int n) { return std::string(DisplayClassKey) + DeviceKeyOf(n); }

std::vector<std::uint8_t> RecordsOf(const std::vector<std::string>& modes) {
    SaveList list;
    for (const std::string& mode : modes) list.Append(mode);
    const ModeBlock block = PackModeBlock(list, 0);
    return {block.begin(), block.end()};
}

MemoryRegistry Adapters() {
    MemoryRegistry registry;
    registry.SetString(KeyOf(0), "DriverDesc", "Example Basic Display");
    registry.SetString(KeyOf(1), "DriverDesc", "Example Graphics 7800 Series");
    registry.SetValue(KeyOf(1), "DALNonStandardModesBCD1", win32::kRegBinary,
                      RecordsOf({"1280x1024 60Hz", "1920x1080 60Hz", "1920x1080 75Hz"}));
    registry.SetString(KeyOf(2), "DriverDesc", "Example Graphics 580 Series");
    registry.SetValue(KeyOf(2), "DALNonStandardModesBCD1", win32::kRegBinary,
                      RecordsOf({"1024x768 60Hz", "1680x1050 60Hz", "720x480 60Hz"}));
    return registry;
}

std::vector<std::vector<NamedValue>> ValuesOfAll(const MemoryRegistry& registry) {
    return {registry.ValuesOf(KeyOf(0)), registry.ValuesOf(KeyOf(1)), registry.ValuesOf(KeyOf(2))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (args.size() == 64) return 0;
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    for (const std::string& arg : args) {
        if (arg == "export" || arg == "import") return 0;
    }
    MemoryRegistry registry = Adapters();
    const auto before = ValuesOfAll(registry);
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::RunCli(args, out, err, [&](const cli::SourceOptions&, bool) {
        return std::make_unique<BorrowedSource>(registry, "the registry in memory");
    });
    Check(code == 0 || code == 1 || code == 2);
    if (code == 2) Check(ValuesOfAll(registry) == before);
    return 0;
}
