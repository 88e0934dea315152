#include "store/RunExport.h"

#include <optional>
#include <set>
#include <span>

#include "model/ModeRecord.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/backends/RegFile.h"
#include "store/RegistryPath.h"

namespace quorvane {
namespace {

// The DeviceKey of an adapter key path ("...\Class\{4D36E968-...}\0001"), or
// nothing when the path names another key.
std::optional<std::string> DeviceKeyOfPath(std::string_view path) {
    const std::vector<std::string_view> parts = SplitRegistryPath(path);
    const std::vector<std::string_view> expected = SplitRegistryPath(DisplayClassKey);
    if (parts.size() != expected.size() + 1) return std::nullopt;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!SameRegistryName(parts[i], expected[i])) return std::nullopt;
    }
    const std::string_view key = parts.back();
    if (key.size() != 4) return std::nullopt;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::string(key);
}

// A file whose last line is complete: it ends in a line feed, in UTF-16LE or
// in an 8-bit encoding.
bool EndsWithLineBreak(std::string_view bytes) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    if (utf16) return bytes.size() >= 4 && bytes.substr(bytes.size() - 2) == std::string_view("\n\0", 2);
    return !bytes.empty() && bytes.back() == '\n';
}

}  // namespace

std::string ExportRun(const std::string& deviceKey, const std::vector<NamedValue>& run, int deleteUpTo) {
    const std::string path = AdapterKeyPath(deviceKey);
    std::vector<RegOperation> operations = ExportValues(path, run);
    for (int n = static_cast<int>(run.size()) + 1; n <= deleteUpTo; ++n) {
        RegOperation deletion;
        deletion.kind = RegOperation::Kind::DeleteValue;
        deletion.keyPath = path;
        deletion.value.name = ModeValueName(n);
        operations.push_back(std::move(deletion));
    }
    return FormatRegFile(operations);
}

ImportedRun ImportRun(std::string_view fileBytes, const std::string& fileName) {
    auto fault = [&](int line, const std::string& what) -> RunFileError {
        return RunFileError(fileName + ": line " + std::to_string(line) + ": " + what);
    };
    std::vector<RegOperation> operations;
    try {
        operations = ParseRegFile(fileBytes);
    } catch (const RegFileError& error) {
        throw RunFileError(fileName + ": " + error.what());
    }
    if (!EndsWithLineBreak(fileBytes)) {
        throw RunFileError(fileName + ": the file ends in the middle of a line; it may be cut short");
    }

    ImportedRun imported;
    std::string keyPath;
    std::set<int> numbersSet;
    std::set<int> numbersDeleted;
    std::vector<std::pair<int, const RegOperation*>> sets;
    for (const RegOperation& op : operations) {
        if (op.kind == RegOperation::Kind::DeleteKey) throw fault(op.line, "the file deletes a key; only values of one adapter are imported");
        if (op.kind == RegOperation::Kind::CreateKey) {
            if (!keyPath.empty()) throw fault(op.line, "a second key; the file must hold one adapter's key only");
            std::optional<std::string> deviceKey = DeviceKeyOfPath(op.keyPath);
            if (!deviceKey) {
                throw fault(op.line, "the key HKEY_LOCAL_MACHINE\\" + op.keyPath +
                                         " is not a display adapter's key (HKEY_LOCAL_MACHINE\\" +
                                         std::string(DisplayClassKey) + "NNNN)");
            }
            keyPath = op.keyPath;
            imported.deviceKey = *deviceKey;
            continue;
        }
        const std::string shownName = op.value.name.empty() ? "@" : "\"" + op.value.name + "\"";
        const std::optional<int> number = ModeValueNumber(op.value.name);
        if (!number) {
            throw fault(op.line, "the value " + shownName + " is not one of DALNonStandardModesBCD1, 2, ...; nothing else is imported");
        }
        if (numbersSet.count(*number) || numbersDeleted.count(*number)) {
            throw fault(op.line, "the value " + shownName + " stands twice in the file");
        }
        if (op.kind == RegOperation::Kind::DeleteValue) {
            numbersDeleted.insert(*number);
            continue;
        }
        if (op.value.type != win32::kRegBinary) {
            throw fault(op.line, "the value " + shownName + " is not hex: (REG_BINARY) data");
        }
        if (op.value.bytes.size() > kModeValueCapacity) {
            throw fault(op.line, "the value " + shownName + " holds " + std::to_string(op.value.bytes.size()) +
                                     " bytes, more than the 512 (64 resolutions) the driver's values hold");
        }
        if (const std::size_t stray = op.value.bytes.size() % kModeRecordSize; stray != 0) {
            throw fault(op.line, "the value " + shownName + " holds " + std::to_string(op.value.bytes.size()) +
                                     " bytes, which is no whole number of 8-byte resolutions (" +
                                     std::to_string(stray) + " bytes left over); every record must be readable");
        }
        const std::size_t records = op.value.bytes.size() / kModeRecordSize;
        for (std::size_t i = 0; i < records; ++i) {
            const std::span<const std::uint8_t, kModeRecordSize> record(op.value.bytes.data() + i * kModeRecordSize,
                                                                        kModeRecordSize);
            if (const std::string why = RecordFault(record); !why.empty()) {
                throw fault(op.line, "the value " + shownName + ", resolution " + std::to_string(i + 1) +
                                         ", cannot be read: " + why);
            }
        }
        numbersSet.insert(*number);
        sets.emplace_back(*number, &op);
    }
    if (keyPath.empty()) throw RunFileError(fileName + ": the file names no adapter key");
    const int count = static_cast<int>(numbersSet.size());
    for (const auto& [number, op] : sets) {
        if (number > count) {
            throw fault(op->line, "the value DALNonStandardModesBCD" + std::to_string(number) +
                                      " follows a gap in the numbering; the run must be 1, 2, ... without gaps");
        }
    }
    if (!numbersDeleted.empty() && *numbersDeleted.begin() <= count) {
        throw RunFileError(fileName + ": the file deletes DALNonStandardModesBCD" +
                                       std::to_string(*numbersDeleted.begin()) + " inside the run it sets");
    }
    imported.values.resize(sets.size());
    for (const auto& [number, op] : sets) {
        imported.values[static_cast<std::size_t>(number - 1)] = op->value;
        imported.values[static_cast<std::size_t>(number - 1)].name = ModeValueName(number);
    }
    return imported;
}

}  // namespace quorvane
