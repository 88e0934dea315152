/*
 * Turns an adapter's numbered values into the aspect lists, and carries a new set of values back
 * to its key. Loading runs from WalkModeRun through ReadRunValues to LoadRunValues, which decodes
 * the records and files them by tag. Replacing has two stages: PlanRunReplacement or
 * PlanExactReplacement works out the deletions and writes without touching the registry, then
 * ApplyRunReplacement carries them out on the open key. The old run must be read before a plan is
 * applied, because RestoreRun has nothing else to put back when a write fails.
 */
#include "store/ModeRun.h"

#include <algorithm>
#include <set>
#include <utility>

#include "model/ModeText.h"
#include "store/DeviceList.h"
#include "store/RegistryPath.h"

namespace quorvane {

namespace {

// Files one decoded record into every list whose tag it contains.
void FileTaggedText(const std::string& tagged, AspectLists& lists) {
    // Does not stop at the first match: a text containing the tags of two classes goes into both
    // lists.
    for (AspectClass aspect : kAspectClasses) {
        if (tagged.find(InfoOf(aspect).tag) != std::string::npos) {
            lists.ListOf(aspect).AddIfAbsent(StripAspectTag(tagged));
        }
    }
}

// Compares letter for letter, unlike the registry, so both sides need names spelled as
// ModeValueName gives them.
bool HasName(const std::vector<NamedValue>& values, const std::string& name) {
    for (const NamedValue& value : values) {
        if (value.name == name) return true;
    }
    return false;
}

// Puts the replaced run back as it was and removes the values written (or
// tried) that it did not hold. Best effort: a failure here cannot be reported
// better than the write failure that led to it.
void RestoreRun(RegistryAccess& registry, const std::vector<NamedValue>& run, std::span<const NamedValue> touched) {
    // Each value has its own try, so one that cannot be put back does not keep the rest from being
    // restored.
    for (const NamedValue& value : run) {
        try {
            registry.WriteRegistryValue(value);
        } catch (const RegistryError&) {
        }
    }
    for (const NamedValue& value : touched) {
        if (!HasName(run, value.name)) registry.DeleteRegistryValue(value.name);
    }
}

}  // namespace

std::string ModeValueName(int n) { return std::string(kModeValueStem) + std::to_string(n); }

std::optional<int> ModeValueNumber(std::string_view name) {
    if (name.size() <= kModeValueStem.size() ||
        !SameRegistryName(name.substr(0, kModeValueStem.size()), kModeValueStem)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(kModeValueStem.size());
    // The size check above guarantees a first character. Nine digits give at most 999999999, which
    // fits a 32-bit int. Refusing a leading zero rules out number 0 and leaves one spelling per
    // number: 12 is taken, 012 is not.
    if (digits[0] == '0' || digits.size() > 9) return std::nullopt;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

void WalkModeRun(RunStart start, const std::function<bool(const std::string& name)>& take) {
    for (int n = 1;; ++n) {
        // With values 2, 3 and 5 stored, AtOne stops at 1, while OneOptional passes over 1, takes
        // 2 and 3 and stops at 4.
        if (!take(ModeValueName(n)) && !(n == 1 && start == RunStart::OneOptional)) return;
    }
}

std::vector<NamedValue> ReadRunValues(RegistryAccess& registry, RunStart start) {
    std::vector<NamedValue> run;
    WalkModeRun(start, [&](const std::string& name) {
        std::optional<NamedValue> value = registry.ReadRegistryValue(name);
        if (!value) return false;
        run.push_back(std::move(*value));
        return true;
    });
    return run;
}

std::vector<NamedValue> ReadEveryRunValue(RegistryAccess& registry) {
    // Numbers, not names, give the right order: as text, 10 would come before 2.
    std::set<int> numbers;
    for (const std::string& name : registry.RegistryValueNames()) {
        if (const std::optional<int> number = ModeValueNumber(name)) numbers.insert(*number);
    }
    std::vector<NamedValue> values;
    for (int number : numbers) {
        const std::string name = ModeValueName(number);
        // One that cannot be queried (gone since it was listed) is left out.
        if (std::optional<NamedValue> value = registry.ReadStoredValue(name)) values.push_back(std::move(*value));
    }
    return values;
}

void OpenAdapterForReading(RegistryAccess& registry, const std::string& deviceKey) {
    if (const std::optional<RegistryError> refusal = registry.OpenRegistryKeyOrRefusal(AdapterKeyPath(deviceKey))) {
        throw RegistryError("the key of adapter " + deviceKey + " cannot be opened for reading", refusal->Code(),
                            refusal->Name());
    }
}

RegistryError InAdapter(const RegistryError& error, const std::string& deviceKey) {
    return RegistryError("adapter " + deviceKey + ": " + error.what(), error.Code(), error.Name());
}

std::vector<NamedValue> ReadAdapterRun(RegistryBackend& backend, const std::string& deviceKey) {
    RegistryAccess registry(backend, ReadAccess);
    // Outside the try, since this refusal already names the adapter and InAdapter would name it
    // again.
    OpenAdapterForReading(registry, deviceKey);
    try {
        return ReadRunValues(registry, RunStart::AtOne);
    } catch (const RegistryError& error) {
        throw InAdapter(error, deviceKey);
    }
}

void FileValueRecords(std::span<const std::uint8_t> bytes, AspectLists& lists) {
    // Whole division drops the tail: 20 bytes give two records of 8, and the last 4 bytes are
    // ignored.
    const std::size_t records = bytes.size() / kModeRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
        const std::span<const std::uint8_t, kModeRecordSize> record(bytes.data() + i * kModeRecordSize,
                                                                    kModeRecordSize);
        if (const std::optional<std::string> tagged = DecodeModeRecord(record)) FileTaggedText(*tagged, lists);
    }
}

std::vector<NamedValue> LoadedValues(const std::vector<NamedValue>& run) {
    std::vector<NamedValue> loaded;
    for (const NamedValue& value : run) {
        // The count taken so far gives the next name due, so `run` must be in number order. Of
        // values 1, 2 and 4, the first two are taken, as 4 stands where 3 is due.
        if (value.name != ModeValueName(static_cast<int>(loaded.size()) + 1)) break;
        loaded.push_back(value);
    }
    return loaded;
}

void LoadRunValues(const std::vector<NamedValue>& run, AspectLists& lists) {
    lists.ClearAll();
    for (const NamedValue& value : LoadedValues(run)) {
        // Checked before this value's records are filed, so a value of the wrong type or size adds
        // nothing to the lists.
        CheckReadableAsBinary(value.name, value.type, value.bytes.size(), kModeValueCapacity);
        FileValueRecords(value.bytes, lists);
    }
}

std::vector<std::string> RunReplacement::DeletedForGood() const {
    std::vector<std::string> names;
    for (const std::string& name : deleted) {
        if (std::none_of(written.begin(), written.end(), [&](const NamedValue& value) { return value.name == name; })) {
            names.push_back(name);
        }
    }
    return names;
}

RunReplacement PlanRunReplacement(const std::vector<NamedValue>& oldRun, const SaveList& saveList) {
    RunReplacement plan;
    for (const NamedValue& value : oldRun) plan.deleted.push_back(value.name);
    // The bound includes the entry count itself: 8 entries give offsets 0 and 8, hence a second
    // block with no entries, and an empty list still gives one block.
    for (std::size_t offset = 0; offset <= saveList.EntryCount(); offset += kRecordsPerBlock) {
        const ModeBlock block = PackModeBlock(saveList, offset);
        plan.written.push_back(NamedValue{ModeValueName(static_cast<int>(plan.written.size()) + 1), win32::kRegBinary,
                                          std::vector<std::uint8_t>(block.begin(), block.end())});
    }
    return plan;
}

std::vector<std::string> NamesBeyondRun(const std::vector<NamedValue>& run, const RunReplacement& exact) {
    std::vector<std::string> names;
    for (const std::string& name : exact.deleted) {
        if (!HasName(run, name)) names.push_back(name);
    }
    for (const NamedValue& value : exact.written) {
        if (!HasName(run, value.name)) names.push_back(value.name);
    }
    return names;
}

RunReplacement PlanExactReplacement(const std::vector<NamedValue>& oldRun, const std::vector<NamedValue>& beyond,
                                    const RunReplacement& exact) {
    std::vector<std::pair<int, std::string>> deleted;  // by number
    for (const NamedValue& value : oldRun) {
        const bool named = HasName(exact.written, value.name) ||
                           std::find(exact.deleted.begin(), exact.deleted.end(), value.name) != exact.deleted.end();
        // Say the old run is 1, 2, 3 and `exact` writes 1 and deletes 2. With leavesUnnamed only 1
        // and 2 go and 3 stays; without it all three go.
        if (exact.leavesUnnamed && !named) continue;
        deleted.emplace_back(ModeValueNumber(value.name).value_or(0), value.name);
    }
    for (const std::string& name : exact.deleted) {
        // Names in the old run were settled above, and a name in neither list has no value to
        // delete.
        if (!HasName(oldRun, name) && HasName(beyond, name))
            deleted.emplace_back(ModeValueNumber(name).value_or(0), name);
    }
    std::sort(deleted.begin(), deleted.end());
    RunReplacement plan;
    for (auto& [number, name] : deleted) plan.deleted.push_back(std::move(name));
    plan.written = exact.written;
    plan.asStored = exact.asStored;
    return plan;
}

ValuesLeft ValuesLeftBy(const std::vector<std::string>& listed, const RunReplacement& exact) {
    std::set<int> named;
    // Comparing numbers makes letter case irrelevant. A name outside the run counts as 0, which
    // ModeValueNumber never returns, so it matches nothing.
    for (const std::string& name : exact.deleted) named.insert(ModeValueNumber(name).value_or(0));
    for (const NamedValue& value : exact.written) named.insert(ModeValueNumber(value.name).value_or(0));
    ValuesLeft left;
    for (const std::string& name : listed) {
        const std::optional<int> number = ModeValueNumber(name);
        if (number && !named.count(*number)) left.numbers.insert(*number);
    }
    std::set<int> after = left.numbers;
    for (const NamedValue& value : exact.written) after.insert(ModeValueNumber(value.name).value_or(0));
    // With 3 and 5 left and 1 and 2 written, the walk passes 1, 2 and 3 and stops at 4, so only 3
    // is in `read`. Had only 1 been written, it would stop at 2 and `read` would be empty.
    for (int n = 1; after.count(n); ++n) {
        if (left.numbers.count(n)) left.read.insert(n);
    }
    return left;
}

void ApplyRunReplacement(RegistryAccess& registry, const std::vector<NamedValue>& oldRun, const RunReplacement& plan) {
    // Deletions come first because a name may be both deleted and written; the other order would
    // remove new values.
    for (const std::string& name : plan.deleted) registry.DeleteRegistryValue(name);
    for (std::size_t i = 0; i < plan.written.size(); ++i) {
        try {
            if (plan.asStored) {
                registry.WriteStoredValue(plan.written[i]);
            } else {
                registry.WriteRegistryValue(plan.written[i]);
            }
        } catch (const RegistryError&) {
            // The count i + 1 takes in the value whose write just failed. The old run goes back
            // through WriteRegistryValue even when plan.asStored is set, so it must be in the form
            // ReadRegistryValue gives.
            RestoreRun(registry, oldRun, std::span<const NamedValue>(plan.written).first(i + 1));
            throw;
        }
    }
}

}  // namespace quorvane
