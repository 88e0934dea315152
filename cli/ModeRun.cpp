#include "cli/ModeRun.h"

#include <algorithm>
#include <optional>

#include "cli/CliError.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/backends/MemoryRegistry.h"
#include "store/RegistryAccess.h"

namespace quorvane::cli {
namespace {

std::optional<int> RunNumberOf(const std::string& name) {
    const std::string digits = name.substr(kModeValueStem.size());
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::stoi(digits);
}

}  // namespace

std::string AdapterKeyPath(const std::string& deviceKey) { return std::string(DisplayClassKey) + deviceKey; }

std::vector<NamedValue> ReadModeRun(RegistryBackend& backend, const std::string& deviceKey) {
    RegistryAccess registry(backend, ReadAccess);
    if (!registry.OpenRegistryKey(AdapterKeyPath(deviceKey))) {
        throw CliError(kExitRegistry, "the key of adapter " + deviceKey + " cannot be opened for reading");
    }
    std::vector<NamedValue> run;
    try {
        for (int n = 1;; ++n) {
            std::optional<NamedValue> value = registry.ReadRegistryValue(ModeValueName(n));
            if (!value) break;
            value->name = ModeValueName(n);
            run.push_back(std::move(*value));
        }
    } catch (const RegistryError& error) {
        throw CliError(kExitRegistry, "adapter " + deviceKey + ": " + error.what());
    }
    return run;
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
            for (int n = 1;; ++n) {
                const std::string name = ModeValueName(n);
                std::optional<NamedValue> value = registry.ReadRegistryValue(name);
                if (!value) {
                    if (n == 1) continue;
                    break;
                }
                copy.SetValue(path, name, value->type, value->bytes);
                before.push_back(name);
            }
        }
    }
    SaveCustomModes(copy, deviceKey, lists);
    SavePlan plan;
    std::vector<NamedValue> after = copy.ValuesOf(path);
    std::sort(after.begin(), after.end(), [](const NamedValue& a, const NamedValue& b) {
        return RunNumberOf(a.name).value_or(0) < RunNumberOf(b.name).value_or(0);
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
