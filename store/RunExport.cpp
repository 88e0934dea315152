#include "store/RunExport.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <span>

#include "model/ModeRecord.h"
#include "store/AnsiText.h"
#include "store/DeviceList.h"
#include "store/FileAccess.h"
#include "store/ModeRun.h"
#include "store/RegistryAccess.h"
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

// A file whose last line is complete: it ends in a line break (CR, LF or
// CRLF, as regedit splits lines), in UTF-16LE or in an 8-bit encoding.
bool EndsWithLineBreak(std::string_view bytes) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    if (utf16) {
        if (bytes.size() < 4 || bytes.back() != '\0') return false;
        const char last = bytes[bytes.size() - 2];
        return last == '\n' || last == '\r';
    }
    return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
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

constexpr std::string_view kCheckDeletes = ", deletes ";

// The texts of the completeness lines after their mark, up to each line's
// end, in file order: comment lines that start with the mark. The same text
// elsewhere (in a value's text, say) is no completeness line. Reads UTF-16LE
// files (with their byte-order mark) and 8-bit ones.
std::vector<std::string> CheckLinesOf(std::string_view bytes) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const std::string mark = utf16 ? Utf16LeOfAscii(kCheckMark) : std::string(kCheckMark);
    const std::size_t step = utf16 ? 2 : 1;
    // A line starts after CR or LF (regedit's line ends); the first line is the header.
    const auto startsLine = [&](std::size_t at) {
        if (at < 2 * step || (utf16 && bytes[at - 1] != '\0')) return false;
        const char before = bytes[at - step];
        return before == '\r' || before == '\n';
    };
    std::vector<std::string> lines;
    for (std::size_t at = bytes.find(mark); at != std::string_view::npos; at = bytes.find(mark, at + 1)) {
        if ((utf16 && at % 2 != 0) || !startsLine(at)) continue;
        std::string text;
        for (std::size_t i = at + mark.size(); i + step <= bytes.size(); i += step) {
            const char c = bytes[i];
            if (c == '\r' || c == '\n' || (utf16 && bytes[i + 1] != '\0')) break;
            text += c;
        }
        lines.push_back(std::move(text));
    }
    return lines;
}

// Numbers as runs of consecutive ones, each [first, last], in order.
using NumberRanges = std::vector<std::pair<int, int>>;

NumberRanges RangesOf(const std::set<int>& numbers) {
    NumberRanges ranges;
    for (int n : numbers) {
        if (!ranges.empty() && ranges.back().second + 1 == n) {
            ranges.back().second = n;
        } else {
            ranges.emplace_back(n, n);
        }
    }
    return ranges;
}

std::size_t CountOf(const NumberRanges& ranges) {
    std::size_t count = 0;
    for (const auto& [first, last] : ranges) count += static_cast<std::size_t>(last - first) + 1;
    return count;
}

constexpr std::string_view kRangesJoin = " and ";
constexpr std::string_view kRangeTo = " to ";

// "3 to 4 and 6 to 64", "5", "none".
std::string RangesText(const NumberRanges& ranges) {
    if (ranges.empty()) return "none";
    std::string text;
    for (const auto& [first, last] : ranges) {
        if (!text.empty()) text += kRangesJoin;
        text += std::to_string(first);
        if (last != first) text += std::string(kRangeTo) + std::to_string(last);
    }
    return text;
}

// A number of one to nine digits at the start of `text`, taken off it.
std::optional<int> TakeNumber(std::string& text) {
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0 || digits > 9) return std::nullopt;
    const int number = std::stoi(text.substr(0, digits));
    text.erase(0, digits);
    return number;
}

// Takes what RangesText writes off the start of `text`: the ranges in
// ascending order, none touching the next. A range written "A to A" (as
// files of earlier versions did) is taken too.
std::optional<NumberRanges> TakeRanges(std::string& text) {
    if (text.rfind("none", 0) == 0) {
        text.erase(0, 4);
        return NumberRanges{};
    }
    NumberRanges ranges;
    do {
        if (!ranges.empty()) text.erase(0, kRangesJoin.size());
        const std::optional<int> first = TakeNumber(text);
        if (!first) return std::nullopt;
        int last = *first;
        if (text.rfind(kRangeTo, 0) == 0) {
            text.erase(0, kRangeTo.size());
            const std::optional<int> end = TakeNumber(text);
            if (!end || *end < *first) return std::nullopt;
            last = *end;
        }
        if (!ranges.empty() && *first <= ranges.back().second + 1) return std::nullopt;
        ranges.emplace_back(*first, last);
    } while (text.rfind(kRangesJoin, 0) == 0);
    return ranges;
}

constexpr std::string_view kCheckHolds = ", holds ";

// What a completeness line says: the values written, their digest, and the
// numbers held and deleted (files of earlier versions do not say which
// numbers they hold, the earliest not which they delete).
struct CheckLine {
    std::size_t values = 0;
    std::string digest;
    std::optional<NumberRanges> holds;
    std::optional<NumberRanges> deletes;
};

// "3 values, digest 0123456789abcdef, holds 1 to 2 and 5, deletes 3 to 4 and
// 6 to 64", or of earlier versions "2 values, digest 0123456789abcdef[,
// deletes 3 to 64]".
std::optional<CheckLine> ParseCheckLine(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    CheckLine check;
    const std::optional<int> values = TakeNumber(text);
    if (!values || text.rfind(kCheckDigest, 0) != 0) return std::nullopt;
    check.values = static_cast<std::size_t>(*values);
    text.erase(0, kCheckDigest.size());
    check.digest = text.substr(0, 16);
    if (check.digest.size() != 16 || check.digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    text.erase(0, 16);
    if (text.rfind(kCheckHolds, 0) == 0) {
        text.erase(0, kCheckHolds.size());
        check.holds = TakeRanges(text);
        // A line that says what it holds says what it deletes too.
        if (!check.holds || text.rfind(kCheckDeletes, 0) != 0) return std::nullopt;
    }
    if (text.empty()) return check;
    if (text.rfind(kCheckDeletes, 0) != 0) return std::nullopt;
    text.erase(0, kCheckDeletes.size());
    check.deletes = TakeRanges(text);
    if (!check.deletes || !text.empty()) return std::nullopt;
    // Earlier versions deleted one range of numbers.
    if (!check.holds && check.deletes->size() != 1) return std::nullopt;
    return check;
}

// "DALNonStandardModesBCD3 to 4 and 6 to 64".
std::string NamesText(const NumberRanges& ranges) {
    return ranges.empty() ? "none" : std::string(kModeValueStem) + RangesText(ranges);
}

// Why a value set by a file without a completeness line cannot be taken as
// one of the driver's values (such a file was not made by export, so its
// values are checked as the driver reads them), or "".
std::string ContentFault(const RegOperation& op, const std::string& shownName) {
    if (op.value.type != win32::kRegBinary) return "the value " + shownName + " is not hex: (REG_BINARY) data";
    const std::size_t size = op.value.bytes.size();
    if (size > kModeValueCapacity) {
        return "the value " + shownName + " holds " + std::to_string(size) +
               " bytes, more than the 512 (64 resolutions) the driver's values hold";
    }
    if (const std::size_t stray = size % kModeRecordSize; stray != 0) {
        return "the value " + shownName + " holds " + std::to_string(size) +
               " bytes, which is no whole number of 8-byte resolutions (" + std::to_string(stray) +
               " bytes left over); every record must be readable";
    }
    for (std::size_t i = 0; i < size / kModeRecordSize; ++i) {
        const std::span<const std::uint8_t, kModeRecordSize> record(op.value.bytes.data() + i * kModeRecordSize,
                                                                    kModeRecordSize);
        if (const std::string why = RecordFault(record); !why.empty()) {
            return "the value " + shownName + ", resolution " + std::to_string(i + 1) + ", cannot be read: " + why;
        }
    }
    return {};
}

// Exports of earlier versions held their texts (REG_SZ, REG_EXPAND_SZ) as
// the ANSI functions give them, and their digest covers those ANSI texts
// read as regedit reads them (a NUL added where a text had none). When
// `digest` is such a file's, `values` become what importing it stored then:
// those texts in UTF-16LE, and true.
bool TakeEarlierTexts(std::string_view fileBytes, const std::string& digest, std::vector<NamedValue>& values) {
    const bool texts = std::any_of(values.begin(), values.end(),
                                   [](const NamedValue& value) { return win32::IsTextType(value.type); });
    if (!texts) return false;
    std::vector<NamedValue> earlier;
    for (const RegOperation& op : ParseRegFile(fileBytes, HexTexts::AsRegedit)) {
        if (op.kind != RegOperation::Kind::SetValue) continue;
        NamedValue value = op.value;
        value.name = ModeValueName(ModeValueNumber(value.name).value_or(0));
        if (win32::IsAnsiGivenType(value.type)) {
            const std::string ansi = AnsiFromUtf16Le(
                std::string_view(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()));
            value.bytes.assign(ansi.begin(), ansi.end());
        }
        earlier.push_back(std::move(value));
    }
    std::sort(earlier.begin(), earlier.end(), [](const NamedValue& a, const NamedValue& b) {
        return ModeValueNumber(a.name).value_or(0) < ModeValueNumber(b.name).value_or(0);
    });
    if (RunDigest(earlier) != digest) return false;
    for (NamedValue& value : earlier) {
        if (!win32::IsAnsiGivenType(value.type)) continue;
        const std::string stored =
            Utf16LeFromAnsi(std::string_view(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()));
        value.bytes.assign(stored.begin(), stored.end());
    }
    values = std::move(earlier);
    return true;
}

}  // namespace

std::string ValueNamesText(const std::set<int>& numbers) { return NamesText(RangesOf(numbers)); }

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

RunReplacement ExportReplacement(const std::vector<NamedValue>& values) {
    RunReplacement replacement;
    replacement.written = values;
    std::set<int> held;
    for (const NamedValue& value : values) held.insert(ModeValueNumber(value.name).value_or(0));
    const int highest = held.empty() ? 0 : *held.rbegin();
    const int last = std::min(std::max(kExportDeletesUpTo, highest + 1), kExportDeletesAtMost);
    for (int n = 1; n <= last; ++n) {
        if (!held.count(n)) replacement.deleted.push_back(ModeValueName(n));
    }
    return replacement;
}

namespace {

// An export deletes only numbers that hold no value. One that is there after
// all stops it.
void RefuseDeletingWhatIsThere(RegistryBackend& backend, const std::string& deviceKey, const std::string& shownName,
                               const std::vector<std::string>& deleted) {
    RegistryResult<std::unique_ptr<RegistryKey>> key = backend.OpenKey(AdapterKeyPath(deviceKey), ReadAccess);
    if (!key) return;
    for (const std::string& name : deleted) {
        const long code = (*key)->QueryValueInfo(name).Code();
        if (code == win32::kFileNotFound) continue;
        const std::string what = code == win32::kSuccess
                                     ? " is there, but was not listed with the key's values"
                                     : " cannot be read (error " + std::to_string(code) + "), but is there";
        throw RegistryError(shownName + ": " + name + what +
                                ": an export deletes the numbers that hold no value, and importing it "
                                "would delete this one. Nothing was exported",
                            code, name);
    }
}

}  // namespace

RunReplacement ReadRunForExport(RegistryBackend& backend, const std::string& deviceKey, const std::string& shownName) {
    std::vector<NamedValue> run;
    {
        RegistryAccess registry(backend, ReadAccess);
        OpenAdapterForReading(registry, deviceKey);
        try {
            run = ReadEveryRunValue(registry);
        } catch (const RegistryError& error) {
            throw RegistryError(
                shownName + ": " + error.what() + " (error " + std::to_string(error.Code()) + "). Nothing was exported",
                error.Code(), error.Name());
        }
    }
    RunReplacement replacement = ExportReplacement(run);
    RefuseDeletingWhatIsThere(backend, deviceKey, shownName, replacement.deleted);
    return replacement;
}

std::string ExportRun(const std::string& deviceKey, const RunReplacement& replacement) {
    const std::string path = AdapterKeyPath(deviceKey);
    std::vector<RegOperation> operations = ExportStoredValues(path, replacement.written);
    std::set<int> held;
    std::set<int> deleted;
    for (const NamedValue& value : replacement.written) held.insert(ModeValueNumber(value.name).value_or(0));
    for (const std::string& name : replacement.deleted) {
        deleted.insert(ModeValueNumber(name).value_or(0));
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
    // The numbers held and deleted, so that a file cut after its last value,
    // or with a line taken out, tells.
    bytes.insert(headerEnd, Utf16LeOfAscii(std::string(kCheckMark) + std::to_string(replacement.written.size()) +
                                           std::string(kCheckDigest) + RunDigest(replacement.written) +
                                           std::string(kCheckHolds) + RangesText(RangesOf(held)) +
                                           std::string(kCheckDeletes) + RangesText(RangesOf(deleted)) + "\r\n"));
    return bytes;
}

bool ImportedRun::HoldsNoResolution() const {
    for (const NamedValue& value : values) {
        for (std::size_t i = 0; i + kModeRecordSize <= value.bytes.size(); i += kModeRecordSize) {
            if (std::any_of(value.bytes.begin() + static_cast<std::ptrdiff_t>(i),
                            value.bytes.begin() + static_cast<std::ptrdiff_t>(i + kModeRecordSize),
                            [](std::uint8_t byte) { return byte != 0; })) {
                return false;
            }
        }
    }
    return true;
}

ImportedRun ImportRunFile(const std::filesystem::path& file) {
    return ImportRun(ReadRegularFile(file, kMaxRegFileBytes), file.string());
}

ImportedRun ImportRun(std::string_view fileBytes, const std::string& fileName) {
    auto fault = [&](int line, const std::string& what) -> RunFileError {
        return RunFileError(fileName + ": line " + std::to_string(line) + ": " + what);
    };
    // The values as the file writes them: a text without its NUL stays so.
    std::vector<RegOperation> operations;
    try {
        operations = ParseRegFile(fileBytes, HexTexts::AsWritten);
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
    std::optional<RunFileError> contentFault;  // the first value that is none of the driver's
    for (const RegOperation& op : operations) {
        if (op.kind == RegOperation::Kind::DeleteKey)
            throw fault(op.line, "the file deletes a key; only values of one adapter are imported");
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
            throw fault(op.line, "the value " + shownName +
                                     " is not one of DALNonStandardModesBCD1, 2, ...; nothing else is imported");
        }
        if (numbersSet.count(*number) || numbersDeleted.count(*number)) {
            throw fault(op.line, "the value " + shownName + " stands twice in the file");
        }
        if (op.kind == RegOperation::Kind::DeleteValue) {
            numbersDeleted.insert(*number);
            continue;
        }
        // What the driver's values hold is checked once it is known whether
        // the file is an export that restores its values exactly.
        if (!contentFault) {
            if (const std::string why = ContentFault(op, shownName); !why.empty()) contentFault = fault(op.line, why);
        }
        numbersSet.insert(*number);
        sets.emplace_back(*number, &op);
    }
    if (keyPath.empty()) throw RunFileError(fileName + ": the file names no adapter key");
    const std::vector<std::string> lines = CheckLinesOf(fileBytes);
    if (lines.size() > 1) {
        throw RunFileError(fileName + ": it has " + std::to_string(lines.size()) +
                           " completeness lines, where an export writes one; which one holds cannot be told, and the "
                           "file is not imported");
    }
    std::optional<CheckLine> check;
    if (!lines.empty()) {
        check = ParseCheckLine(lines.front());
        if (!check) {
            throw RunFileError(fileName + ": its completeness line ('" + std::string(kCheckMark.substr(2)) +
                               lines.front() + "') is damaged; the file is not imported");
        }
    }
    // A line that says which numbers the file holds allows a gap: the
    // values beyond it were exported as they stood.
    imported.exact = check && check->holds;
    const int count = static_cast<int>(numbersSet.size());
    if (!imported.exact) {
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
    }
    std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The values as the registry holds them, texts in UTF-16LE.
    for (const auto& [number, op] : sets) {
        NamedValue value = op->value;
        value.name = ModeValueName(number);
        imported.values.push_back(std::move(value));
    }
    if (check) {
        if (check->values != imported.values.size()) {
            throw RunFileError(fileName + ": the file holds " + std::to_string(imported.values.size()) + " of the " +
                               std::to_string(check->values) +
                               " values it was exported with: it was cut short or changed, and is not imported");
        }
        if (check->digest != RunDigest(imported.values) &&
            !TakeEarlierTexts(fileBytes, check->digest, imported.values)) {
            throw RunFileError(fileName +
                               ": its values do not match the digest written on export: the file was "
                               "changed or damaged, and is not imported");
        }
        if (check->holds && RangesOf(numbersSet) != *check->holds) {
            throw RunFileError(fileName + ": the file holds the values " + NamesText(RangesOf(numbersSet)) +
                               " where it was exported with " + NamesText(*check->holds) +
                               ": it was changed, and is not imported");
        }
        if (check->deletes && RangesOf(numbersDeleted) != *check->deletes) {
            const NumberRanges& expected = *check->deletes;
            for (int number : numbersDeleted) {
                const bool listed = std::any_of(expected.begin(), expected.end(), [&](const auto& range) {
                    return range.first <= number && number <= range.second;
                });
                if (!listed) {
                    throw RunFileError(fileName + ": the file deletes DALNonStandardModesBCD" + std::to_string(number) +
                                       ", which it was not exported to delete: it was changed, and is not imported");
                }
            }
            throw RunFileError(fileName + ": the file deletes " + std::to_string(numbersDeleted.size()) + " of the " +
                               std::to_string(CountOf(expected)) + " values (" + NamesText(expected) +
                               ") it was exported to delete: it was cut short or changed, and is not imported");
        }
        imported.verified = true;
    }
    if (imported.exact) {
        for (int number : numbersDeleted) imported.deleted.push_back(ModeValueName(number));
    }
    // An export restores its values exactly, whatever they hold; a file
    // made otherwise sets only values the driver reads.
    if (!imported.verified && contentFault) throw *contentFault;
    return imported;
}

}  // namespace quorvane
