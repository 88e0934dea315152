// Arbitrary adapter keys through the adapter list, loading and saving, over
// the in-memory registry: no crash, no sanitizer report; a load that reads
// everything is saved and read back to the same lists; a save made to fail
// on its n-th write leaves the values as they were.
//
// Input: one byte n (the write to fail, 0 for none), then values, each a
// type byte, a two-byte little-endian size and that many bytes. The first
// value is the adapter's DriverDesc, the others DALNonStandardModesBCD1, 2, ...
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "model/Error.h"
#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/backends/MemoryRegistry.h"
#include "store/RegistryAccess.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::string kAdapter = std::string(DisplayClassKey) + "0000";

std::uint32_t TypeOf(std::uint8_t code) {
    // Mostly the types that matter, now and then any number.
    static const std::uint32_t types[] = {win32::kRegBinary, win32::kRegBinary,  win32::kRegSz,   win32::kRegExpandSz,
                                          win32::kRegDword,  win32::kRegMultiSz, win32::kRegNone, win32::kRegQword};
    return code < 8 ? types[code] : code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int failedWrite = data[0];
    MemoryRegistry registry;
    registry.CreateKey(kAdapter);
    std::size_t at = 1;
    for (int n = 0; at + 3 <= size; ++n) {
        const std::uint32_t type = TypeOf(data[at]);
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        const std::vector<std::uint8_t> bytes(data + at + 3, data + at + 3 + length);
        registry.SetValue(kAdapter, n == 0 ? "DriverDesc" : ModeValueName(n), type, bytes);
        at += 3 + length;
    }

    std::vector<DeviceEntry> devices;
    try {
        EnumerateDevices(registry, devices);
    } catch (const RegistryError&) {
    }

    AspectLists lists;
    bool readEverything = true;
    try {
        LoadCustomModes(registry, std::string("0000"), lists);
    } catch (const Error&) {
        readEverything = false;
    }
    Check(registry.OpenKeyCount() == 0);

    const std::vector<NamedValue> before = registry.ValuesOf(kAdapter);
    if (failedWrite > 0) registry.FailNth(MemoryRegistry::Operation::Set, failedWrite, win32::kWriteFault);
    try {
        Check(SaveCustomModes(registry, std::string("0000"), lists) == SaveOutcome::Saved);
    } catch (const RegistryError& error) {
        Check(failedWrite > 0);
        Check(registry.ValuesOf(kAdapter).size() == before.size());
        for (const NamedValue& value : before) Check(registry.GetValue(kAdapter, value.name) == value);
        return 0;
    }
    Check(registry.OpenKeyCount() == 0);
    if (readEverything) {
        AspectLists reloaded;
        LoadCustomModes(registry, std::string("0000"), reloaded);  // must not raise
        Check(SameEntries(lists, reloaded));
    }
    return 0;
}
