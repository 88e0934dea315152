#include "store/RunExport.h"

#include <cstdio>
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

constexpr std::string_view kCheckMark = "; quorvane-cli export: ";
constexpr std::string_view kCheckDigest = " values, digest ";

// The text as UTF-16LE (the check line is ASCII).
std::string Utf16LeOfAscii(std::string_view text) {
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The text of the completeness line after its mark, up to the line's end, or
// nothing when the file has no such line. Reads UTF-16LE files (with their
// byte-order mark) and 8-bit ones.
std::optional<std::string> CheckLineOf(std::string_view bytes) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const std::string mark = utf16 ? Utf16LeOfAscii(kCheckMark) : std::string(kCheckMark);
    std::size_t at = bytes.find(mark);
    if (utf16) {
        while (at != std::string_view::npos && at % 2 != 0) at = bytes.find(mark, at + 1);
    }
    if (at == std::string_view::npos) return std::nullopt;
    std::string text;
    const std::size_t step = utf16 ? 2 : 1;
    for (std::size_t i = at + mark.size(); i + step <= bytes.size(); i += step) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n' || (utf16 && bytes[i + 1] != '\0')) break;
        text += c;
    }
    return text;
}

// "2 values, digest 0123456789abcdef" into its count and digest.
std::optional<std::pair<std::size_t, std::string>> ParseCheckLine(const std::string& text) {
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || digits > 6 || text.compare(digits, kCheckDigest.size(), kCheckDigest) != 0) {
        return std::nullopt;
    }
    std::string digest = text.substr(digits + kCheckDigest.size());
    while (!digest.empty() && digest.back() == ' ') digest.pop_back();
    if (digest.size() != 16 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return std::pair<std::size_t, std::string>(std::stoul(text.substr(0, digits)), digest);
}

}  // namespace

std::string RunDigest(const std::vector<NamedValue>& values) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    const auto addNumber = [&](std::uint32_t number) {
        for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(number >> shift));
    };
    for (const NamedValue& value : values) {
        addNumber(static_cast<std::uint32_t>(value.name.size()));
        for (char c : value.name) add(static_cast<std::uint8_t>(c));
        addNumber(value.type);
        addNumber(static_cast<std::uint32_t>(value.bytes.size()));
        for (std::uint8_t byte : value.bytes) add(byte);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

RunReplacement ExportReplacement(const std::vector<NamedValue>& run, int deleteUpTo) {
    RunReplacement replacement;
    replacement.written = run;
    for (int n = static_cast<int>(run.size()) + 1; n <= deleteUpTo; ++n) replacement.deleted.push_back(ModeValueName(n));
    return replacement;
}

std::string ExportRun(const std::string& deviceKey, const RunReplacement& replacement) {
    const std::string path = AdapterKeyPath(deviceKey);
    std::vector<RegOperation> operations = ExportValues(path, replacement.written);
    for (const std::string& name : replacement.deleted) {
        RegOperation deletion;
        deletion.kind = RegOperation::Kind::DeleteValue;
        deletion.keyPath = path;
        deletion.value.name = name;
        operations.push_back(std::move(deletion));
    }
    std::string bytes = FormatRegFile(operations);
    // After the header line.
    const std::string lineEnd = Utf16LeOfAscii("\r\n");
    const std::size_t headerEnd = bytes.find(lineEnd, 2) + lineEnd.size();
    bytes.insert(headerEnd, Utf16LeOfAscii(std::string(kCheckMark) + std::to_string(replacement.written.size()) +
                                           std::string(kCheckDigest) + RunDigest(replacement.written) + "\r\n"));
    return bytes;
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
    if (const std::optional<std::string> line = CheckLineOf(fileBytes)) {
        const auto check = ParseCheckLine(*line);
        if (!check) {
            throw RunFileError(fileName + ": its completeness line ('" + std::string(kCheckMark.substr(2)) + *line +
                               "') is damaged; the file is not imported");
        }
        if (check->first != imported.values.size()) {
            throw RunFileError(fileName + ": the file holds " + std::to_string(imported.values.size()) +
                               " of the " + std::to_string(check->first) +
                               " values it was exported with: it was cut short or changed, and is not imported");
        }
        if (check->second != RunDigest(imported.values)) {
            throw RunFileError(fileName + ": its values do not match the digest written on export: the file was "
                               "changed or damaged, and is not imported");
        }
        imported.verified = true;
    }
    return imported;
}

}  // namespace quorvane
