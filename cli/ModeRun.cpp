/*
 * Reads an adapter's stored values through a registry key and puts into words what is wrong with
 * them. The backend form of ReadModeRun opens the key and hands it to the other form, where
 * callers with an open key start. RunFault and StrayByteNotes work on values already in memory and
 * both rely on StoredValueFault, whose empty string means that no fault was found.
 */
#include "cli/ModeRun.h"

#include "cli/CliError.h"
#include "model/ModeRecord.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/RegistryAccess.h"

namespace quorvane::cli {

std::vector<NamedValue> ReadModeRun(RegistryBackend& backend, const std::string& deviceKey) {
    RegistryAccess registry(backend, ReadAccess);
    OpenForReading(registry, deviceKey);
    return ReadModeRun(registry, deviceKey);
}

void OpenForReading(RegistryAccess& registry, const std::string& deviceKey) {
    if (!registry.OpenRegistryKey(AdapterKeyPath(deviceKey))) {
        throw CliError(kExitRegistry, "the key of adapter " + deviceKey + " cannot be opened for reading");
    }
}

std::vector<NamedValue> ReadModeRun(RegistryAccess& registry, const std::string& deviceKey) {
    try {
        // OpenForReading must have succeeded on this registry first. A RegistryError leaves as a
        // CliError that names the adapter, so no partial run is returned.
        return ReadRunValues(registry, RunStart::AtOne);
    } catch (const RegistryError& error) {
        throw CliError(kExitRegistry, "adapter " + deviceKey + ": " + error.what());
    }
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
    // Stops before a tail shorter than a record: of 12 bytes only 1 to 8 are tested, because 8 + 8
    // is more than 12. In a longer value, i = 8 is reported as resolution 2, bytes 9 to 16.
    for (std::size_t i = 0; i + kModeRecordSize <= value.bytes.size(); i += kModeRecordSize) {
        const std::span<const std::uint8_t, kModeRecordSize> record(value.bytes.data() + i, kModeRecordSize);
        if (std::string fault = RecordFault(record); !fault.empty()) {
            return "resolution " + std::to_string(i / kModeRecordSize + 1) + " (bytes " + std::to_string(i + 1) +
                   " to " + std::to_string(i + kModeRecordSize) + "): " + fault;
        }
    }
    return {};
}

std::string RunFault(const std::vector<NamedValue>& loaded, const std::string& loadError) {
    for (const NamedValue& value : loaded) {
        if (const std::string fault = StoredValueFault(value); !fault.empty()) {
            // A record fault begins with "resolution" and brings its own colon, so a comma joins
            // it to the value's name.
            return value.name + (fault.rfind("resolution", 0) == 0 ? ", " : ": ") + fault;
        }
    }
    return loadError;
}

std::vector<std::string> StrayByteNotes(const std::vector<NamedValue>& run) {
    std::vector<std::string> notes;
    for (const NamedValue& value : run) {
        const std::size_t size = value.bytes.size();
        // A value with a fault is left to RunFault. Without one, 20 bytes give 2 resolutions and 4
        // stray bytes.
        if (size % kModeRecordSize == 0 || !StoredValueFault(value).empty()) continue;
        const std::size_t records = size / kModeRecordSize;
        notes.push_back(value.name + " holds " + std::to_string(size) + " bytes: " + std::to_string(records) +
                        (records == 1 ? " resolution" : " resolutions") + " and " +
                        std::to_string(size % kModeRecordSize) +
                        " stray bytes after them, which are no whole record and are ignored");
    }
    return notes;
}

}  // namespace quorvane::cli
