#include "cli/ModeRun.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli/CliError.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/backends/MemoryRegistry.h"
#include "store/RegistryAccess.h"

namespace quorvane::cli {

std::vector<NamedValue> ReadModeRun(RegistryBackend& backend, const std::string& deviceKey) {
    RegistryAccess registry(backend, ReadAccess);
    if (!registry.OpenRegistryKey(AdapterKeyPath(deviceKey))) {
        throw CliError(kExitRegistry, "the key of adapter " + deviceKey + " cannot be opened for reading");
    }
    try {
        return ReadRunValues(registry, RunStart::AtOne);
    } catch (const RegistryError& error) {
        throw CliError(kExitRegistry, "adapter " + deviceKey + ": " + error.what());
    }
}

int LastNumberFrom(RegistryBackend& backend, const std::string& deviceKey, int n) {
    RegistryAccess registry(backend, ReadAccess);
    if (!registry.OpenRegistryKey(AdapterKeyPath(deviceKey))) return n;
    while (registry.RegistryValueExists(ModeValueName(n + 1))) ++n;
    return n;
}

std::string StoredValueFault(const NamedValue& value) {
    if (value.type == win32::kRegSz || value.type == win32::kRegExpandSz) {
        return "it holds text (" + std::string(value.type == win32::kRegSz ? "REG_SZ" : "REG_EXPAND_SZ") +
               ") where the driver expects bytes (REG_BINARY)";
    }
    if (value.type == win32::kRegDword) return "it holds a number (REG_DWORD) where the driver expects bytes (REG_BINARY)";
    if (value.bytes.size() > kModeValueCapacity) {
        return "it holds " + std::to_string(value.bytes.size()) + " bytes, more than the " +
               std::to_string(kModeValueCapacity) + " (64 resolutions) that a value can hold";
    }
    for (std::size_t i = 0; i + kModeRecordSize <= value.bytes.size(); i += kModeRecordSize) {
        const std::span<const std::uint8_t, kModeRecordSize> record(value.bytes.data() + i, kModeRecordSize);
        if (std::string fault = RecordFault(record); !fault.empty()) {
            return "resolution " + std::to_string(i / kModeRecordSize + 1) + " (bytes " + std::to_string(i + 1) +
                   " to " + std::to_string(i + kModeRecordSize) + "): " + fault;
        }
    }
    return {};
}

std::string LoadFault(RegistryBackend& backend, const std::string& deviceKey, const std::string& loadError) {
    try {
        for (const NamedValue& value : ReadModeRun(backend, deviceKey)) {
            if (const std::string fault = StoredValueFault(value); !fault.empty()) {
                return value.name + (fault.rfind("resolution", 0) == 0 ? ", " : ": ") + fault;
            }
        }
    } catch (const CliError& error) {
        return error.what();
    }
    return loadError;
}

std::vector<std::string> StrayByteNotes(const std::vector<NamedValue>& run) {
    std::vector<std::string> notes;
    for (const NamedValue& value : run) {
        const std::size_t size = value.bytes.size();
        if (size % kModeRecordSize == 0 || !StoredValueFault(value).empty()) continue;
        const std::size_t records = size / kModeRecordSize;
        notes.push_back(value.name + " holds " + std::to_string(size) + " bytes: " + std::to_string(records) +
                        (records == 1 ? " resolution" : " resolutions") + " and " +
                        std::to_string(size % kModeRecordSize) +
                        " stray bytes after them, which are no whole record and are ignored");
    }
    return notes;
}

SavePlan PlanSave(RegistryBackend& backend, const std::string& deviceKey, AspectLists lists) {
    // The values a save deletes: value 1 if present, then 2, 3, ... up to the
    // first missing number from 2 on. The copy holds those and nothing else.
    const std::string path = AdapterKeyPath(deviceKey);
    MemoryRegistry copy;
    copy.CreateKey(path);
    std::vector<std::string> before;
    {
        RegistryAccess registry(backend, ReadAccess);
        if (registry.OpenRegistryKey(path)) {
            for (const NamedValue& value : ReadRunValues(registry, RunStart::OneOptional)) {
                copy.SetValue(path, value.name, value.type, value.bytes);
                before.push_back(value.name);
            }
        }
    }
    SaveCustomModes(copy, deviceKey, lists);
    SavePlan plan;
    std::vector<NamedValue> after = copy.ValuesOf(path);
    std::sort(after.begin(), after.end(), [](const NamedValue& a, const NamedValue& b) {
        return ModeValueNumber(a.name).value_or(0) < ModeValueNumber(b.name).value_or(0);
    });
    for (NamedValue& value : after) plan.written.push_back(std::move(value));
    for (const std::string& name : before) {
        bool rewritten = false;
        for (const NamedValue& value : plan.written) rewritten = rewritten || value.name == name;
        if (!rewritten) plan.deleted.push_back(name);
    }
    return plan;
}

}  // namespace quorvane::cli
