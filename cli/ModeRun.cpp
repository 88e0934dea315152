#include "cli/ModeRun.h"

#include <algorithm>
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
