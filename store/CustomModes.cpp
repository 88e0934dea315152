#include "store/CustomModes.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <vector>

#include "model/ModeRecord.h"
#include "model/ModeText.h"
#include "store/DeviceList.h"
#include "store/EditSession.h"
#include "store/RegistryPath.h"

namespace quorvane {

namespace {

// Files one decoded record into every list whose tag it contains.
void FileTaggedText(const std::string& tagged, AspectLists& lists) {
    for (AspectClass aspect : kAspectClasses) {
        if (tagged.find(InfoOf(aspect).tag) != std::string::npos) {
            lists.ListOf(aspect).AddIfAbsent(StripAspectTag(tagged));
        }
    }
}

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

// The bytes of a value that loading files records from: a value whose size or
// data could not be queried (it went after the existence check) holds no
// record, and the load goes on with the next number; of a value that changed
// between the two queries only what both agree on is used.
std::size_t ReadCountsAsEmptyWhenFailed(std::optional<std::size_t> size, std::optional<std::size_t> read) {
    if (!size || !read) return 0;
    return std::min(*read, *size);
}

}  // namespace

std::string ModeValueName(int n) { return std::string(kModeValueStem) + std::to_string(n); }

std::optional<int> ModeValueNumber(std::string_view name) {
    if (name.size() <= kModeValueStem.size() || !SameRegistryName(name.substr(0, kModeValueStem.size()), kModeValueStem)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(kModeValueStem.size());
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

void FileValueRecords(std::span<const std::uint8_t> bytes, AspectLists& lists) {
    const std::size_t records = bytes.size() / kModeRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
        const std::span<const std::uint8_t, kModeRecordSize> record(bytes.data() + i * kModeRecordSize, kModeRecordSize);
        if (const std::optional<std::string> tagged = DecodeModeRecord(record)) FileTaggedText(*tagged, lists);
    }
}

std::vector<NamedValue> LoadedValues(const std::vector<NamedValue>& run) {
    std::vector<NamedValue> loaded;
    for (const NamedValue& value : run) {
        if (value.name != ModeValueName(static_cast<int>(loaded.size()) + 1)) break;
        loaded.push_back(value);
    }
    return loaded;
}

void LoadRunValues(const std::vector<NamedValue>& run, AspectLists& lists) {
    lists.ClearAll();
    for (const NamedValue& value : LoadedValues(run)) {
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
    for (std::size_t offset = 0; offset <= saveList.EntryCount(); offset += kRecordsPerBlock) {
        const ModeBlock block = PackModeBlock(saveList, offset);
        plan.written.push_back(NamedValue{ModeValueName(static_cast<int>(plan.written.size()) + 1), win32::kRegBinary,
                                          std::vector<std::uint8_t>(block.begin(), block.end())});
    }
    return plan;
}

void ApplyRunReplacement(RegistryAccess& registry, const std::vector<NamedValue>& oldRun, const RunReplacement& plan) {
    for (const std::string& name : plan.deleted) registry.DeleteRegistryValue(name);
    for (std::size_t i = 0; i < plan.written.size(); ++i) {
        try {
            if (plan.asStored) {
                registry.WriteStoredValue(plan.written[i]);
            } else {
                registry.WriteRegistryValue(plan.written[i]);
            }
        } catch (const RegistryError&) {
            RestoreRun(registry, oldRun, std::span<const NamedValue>(plan.written).first(i + 1));
            throw;
        }
    }
}

LoadResult LoadState::Load(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                           AspectLists& lists) {
    stoppedOn_ = std::string("the load did not finish");
    try {
        const LoadResult result = LoadCustomModes(backend, deviceKey, lists);
        stoppedOn_.reset();
        return result;
    } catch (const std::exception& error) {
        stoppedOn_ = std::string(error.what());
        throw;
    }
}

LoadResult LoadCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                           AspectLists& lists) {
    lists.ClearAll();
    LoadResult result;
    RegistryAccess registry(backend, ReadAccess);
    if (!deviceKey || !registry.OpenRegistryKey(AdapterKeyPath(*deviceKey))) return result;
    result.adapterOpened = true;
    std::array<std::uint8_t, kModeValueCapacity> buffer{};
    WalkModeRun(RunStart::AtOne, [&](const std::string& name) {
        if (!registry.RegistryValueExists(name)) return false;
        const std::optional<std::size_t> size = registry.RegistryValueSize(name);
        const std::optional<std::size_t> read = registry.ReadRegistryBinary(name, buffer.data(), buffer.size());
        const std::size_t usable = ReadCountsAsEmptyWhenFailed(size, read);
        FileValueRecords(std::span<const std::uint8_t>(buffer.data(), usable), lists);
        ++result.valuesRead;
        return true;
    });
    return result;
}

SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                            AspectLists& lists) {
    lists.Flatten();
    if (!deviceKey) return SaveOutcome::NothingSaved;
    EditSession session(backend, *deviceKey, EditSession::Access::Write);
    if (!session.Opened()) return SaveOutcome::NothingSaved;
    // Everything that can fail comes before the first change: the values
    // replaced and the blocks to write.
    if (session.ReadError()) throw *session.ReadError();
    session.Apply(session.Plan(lists));
    return SaveOutcome::Saved;
}

}  // namespace quorvane
