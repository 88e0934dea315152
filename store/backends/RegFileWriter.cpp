// Writing registry files: new files, and the values that the document writes in.
#include "store/backends/RegFileWriter.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "store/AnsiText.h"
#include "store/RegistryPath.h"
#include "store/backends/RegFile.h"
#include "store/backends/RegFileSyntax.h"

namespace quorvane {

namespace regfile {

namespace {

// A text between quotes as regedit reads it back (\\, \", \n, \r): a line
// break in a value's name would otherwise end its line.
std::string Escaped(std::string_view text) {
    // Quotes and backslashes get a backslash and are then copied, while a line break becomes a
    // backslash and a letter, so its raw character is never written. Going byte by byte is enough:
    // the bytes of a multi-byte UTF-8 character never equal these ASCII ones.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

// The empty name is the key's default value, written as a bare @; a quoted name is escaped first,
// so a quote inside it cannot end it early.
std::string ValueNameText(const std::string& name) {
    if (name.empty()) return "@";
    std::string text(1, '"');
    text.append(Escaped(name)).push_back('"');
    return text;
}

namespace {

// The length of a UTF-8 text in UTF-16 units, as regedit counts columns.
std::size_t Columns(std::string_view text) {
    std::size_t units = 0;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing. A lead byte from F0 up starts a character
        // outside the basic plane, a surrogate pair in UTF-16, and counts two: C3 A9 adds 1, F0 9F
        // 98 80 adds 2.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The text of a REG_SZ that "text" writes back exactly: whole UTF-16 units,
// one NUL, at the end, no line break, no lone surrogate. Nothing for any other value.
std::optional<std::string> PlainString(const NamedValue& value) {
    const std::vector<std::uint8_t>& bytes = value.bytes;
    // The size is checked first because the next line reads the last two bytes.
    if (value.type != win32::kRegSz || bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    if (bytes[bytes.size() - 2] != 0 || bytes.back() != 0) return std::nullopt;
    const std::string_view units = TextOf(bytes).substr(0, bytes.size() - 2);
    for (std::size_t i = 0; i < units.size(); i += 2) {
        // Units are little-endian, so the high byte must be zero as well: 0A 00 is a line break
        // and refused, 0A 01 is the letter U+010A and kept.
        if (units[i + 1] == 0 && (units[i] == 0 || units[i] == '\r' || units[i] == '\n')) return std::nullopt;
    }
    std::string text = Utf8FromUtf16Le(units);
    if (!IsUtf8(text)) return std::nullopt;  // a lone surrogate: kept only in hex(1)
    return text;
}

}  // namespace

// The line break just before `end` in the file, in UTF-8; empty for none.
std::string LineBreakBefore(std::string_view bytes, bool utf16, std::size_t end) {
    const std::size_t width = utf16 ? 2 : 1;
    // Reads the unit `count` places before `end`, as 0 when that lies before the start of the file
    // or when a UTF-16 unit has a high byte. With 0D 00 0A 00 and `end` 4, unit(1) is \n and
    // unit(2) is \r, which gives "\r\n".
    const auto unit = [&](std::size_t count) -> char {
        if (end < count * width) return 0;
        const std::size_t at = end - count * width;
        if (utf16 && bytes[at + 1] != 0) return 0;
        return bytes[at];
    };
    if (unit(1) == '\n') return unit(2) == '\r' ? "\r\n" : "\n";
    if (unit(1) == '\r') return "\r";
    return {};
}

namespace {

// The prefix counts towards the first line's width, and each byte with its comma adds three. After
// "A"=hex: (8 columns) the 23rd byte reaches 8 + 69 = 77 and the line wraps; a continuation starts
// at 2 and wraps after 25 bytes.
void AppendHexData(std::string& out, std::string prefix, std::string_view bytes, const ValueStyle& style) {
    std::size_t column = Columns(prefix);
    out += prefix;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(bytes[i]));
        out += byte;
        // Leaving before the comma keeps the last byte from being followed by a comma or by a
        // continuation with nothing on it. Empty data writes just the prefix and the line end.
        if (i + 1 == bytes.size()) break;
        out += ',';
        column += 3;
        if (style.wrap && column >= kHexWrapColumn) {
            out += "\\";
            out += style.lineEnd;
            out += "  ";
            column = 2;
        }
    }
    out += style.lastEnd;
}

}  // namespace

// Tries the readable forms first and falls back to hex, which can hold data of whatever type and
// size: a REG_DWORD that is not four bytes long, or a REG_SZ that PlainString refuses, keeps its
// exact bytes there.
void AppendValue(std::string& out, const NamedValue& value, const ValueStyle& style, bool ansiData) {
    const std::string name = ValueNameText(value.name);
    if (const std::optional<std::string> text = PlainString(value)) {
        out += name + "=\"" + Escaped(*text) + "\"";
        out += style.lastEnd;
        return;
    }
    if (value.type == win32::kRegDword && value.bytes.size() == 4) {
        char digits[16];
        // The bytes are little-endian: 01 02 00 00 becomes dword:00000201. The top byte is widened
        // before its shift, since 80 shifted by 24 would not fit a signed int.
        std::snprintf(digits, sizeof digits, "%08lx",
                      static_cast<unsigned long>(value.bytes[0] | (value.bytes[1] << 8) | (value.bytes[2] << 16) |
                                                 (static_cast<unsigned long>(value.bytes[3]) << 24)));
        out += name + "=dword:" + digits;
        out += style.lastEnd;
        return;
    }
    std::string data(TextOf(value.bytes));
    if (ansiData && win32::IsTextType(value.type)) data = AnsiFromUtf16Le(data);
    // Only REG_BINARY has the bare hex: form; other types carry their number in hex digits, so a
    // REG_SZ written here starts with hex(1):.
    if (value.type == win32::kRegBinary) {
        AppendHexData(out, name + "=hex:", data, style);
        return;
    }
    char type[24];
    std::snprintf(type, sizeof type, "hex(%lx):", static_cast<unsigned long>(value.type));
    AppendHexData(out, name + "=" + type, data, style);
}

namespace {

// A value as a key gives it, in the form a file holds it.
NamedValue UnicodeValueOf(const NamedValue& value) {
    NamedValue held{Utf8FromAnsi(value.name), value.type, value.bytes};
    if (win32::IsAnsiGivenType(value.type)) held.bytes = BytesOf(Utf16LeFromAnsi(TextOf(value.bytes)));
    return held;
}

std::string UnicodePathOf(const MemoryRegistry& registry, const std::string& path) {
    return registry.Form() == MemoryRegistry::TextForm::Ansi ? Utf8FromAnsi(path) : path;
}

// The CreateKey comes first even when there are no values, so that an empty key still gets its
// section line from FormatRegText.
std::vector<RegOperation> HeldValues(std::string_view keyPath, const std::vector<NamedValue>& values) {
    std::vector<RegOperation> operations;
    RegOperation key;
    key.kind = RegOperation::Kind::CreateKey;
    key.keyPath = std::string(keyPath);
    operations.push_back(key);
    for (const NamedValue& value : values) {
        RegOperation set;
        set.kind = RegOperation::Kind::SetValue;
        set.keyPath = std::string(keyPath);
        set.value = value;
        operations.push_back(std::move(set));
    }
    return operations;
}

// Every key below `path` (itself first), parents before children, without recursion.
template <typename Visit>
void ForEachKey(const MemoryRegistry& registry, const std::string& path, Visit visit) {
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        std::string key = std::move(pending.back());
        pending.pop_back();
        visit(key);
        std::vector<std::string> subkeys = registry.SubkeysOf(key);
        // Pushed in reverse because the last one pushed is visited first: with subkeys A and B, A
        // and everything below it come before B. Children of the root get no leading backslash.
        for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it) {
            pending.push_back(key.empty() ? *it : key + "\\" + *it);
        }
    }
}

}  // namespace

}  // namespace regfile

using namespace regfile;

// A key that does not exist gives an empty list, whereas one without values gives its CreateKey.
std::vector<RegOperation> ExportKey(const MemoryRegistry& registry, std::string_view path, bool withSubkeys) {
    std::vector<RegOperation> operations;
    if (!registry.KeyExists(path)) return operations;
    std::string keyPath;
    for (std::string_view part : SplitRegistryPath(path)) {
        if (!keyPath.empty()) keyPath += '\\';
        keyPath.append(part);
    }
    // The registry is asked with the path in its own text form; only what goes into the operations
    // is turned into Unicode. Converting the path earlier could look up another key in an ANSI
    // registry.
    const auto append = [&](const std::string& key) {
        std::vector<NamedValue> held = registry.ValuesOf(key);
        if (registry.Form() == MemoryRegistry::TextForm::Ansi) {
            for (NamedValue& value : held) value = UnicodeValueOf(value);
        }
        std::vector<RegOperation> values = HeldValues(UnicodePathOf(registry, key), held);
        std::move(values.begin(), values.end(), std::back_inserter(operations));
    };
    if (withSubkeys) {
        ForEachKey(registry, keyPath, append);
    } else {
        append(keyPath);
    }
    return operations;
}

// Path, value names and text data are all taken as ANSI here and converted.
std::vector<RegOperation> ExportValues(std::string_view keyPath, const std::vector<NamedValue>& values) {
    std::vector<NamedValue> held;
    held.reserve(values.size());
    for (const NamedValue& value : values) held.push_back(UnicodeValueOf(value));
    return HeldValues(Utf8FromAnsi(keyPath), held);
}

// Only the key path is converted; the values go in untouched, so their names and data must already
// be in the form a file holds.
std::vector<RegOperation> ExportStoredValues(std::string_view keyPath, const std::vector<NamedValue>& values) {
    return HeldValues(Utf8FromAnsi(keyPath), values);
}

std::string FormatRegText(const std::vector<RegOperation>& operations) {
    std::string out = std::string(kVersion5Header) + "\r\n";
    std::optional<std::string> section;
    const auto keyLine = [](std::string_view prefix, const std::string& path) {
        return "\r\n[" + std::string(prefix) + std::string(kLocalMachine) + (path.empty() ? "" : "\\" + path) + "]\r\n";
    };
    const ValueStyle style;
    for (const RegOperation& operation : operations) {
        if (operation.kind == RegOperation::Kind::DeleteKey) {
            out += keyLine("-", operation.keyPath);
            // Forgetting the section makes a later value of the same key write its section line
            // again instead of landing under the [-...] line.
            section.reset();
            continue;
        }
        // A CreateKey writes its line even when the section is already open; a value operation
        // does so only when its key differs from the section above it.
        if (operation.kind == RegOperation::Kind::CreateKey || section != operation.keyPath) {
            out += keyLine("", operation.keyPath);
            section = operation.keyPath;
        }
        if (operation.kind == RegOperation::Kind::SetValue) {
            AppendValue(out, operation.value, style);
        } else if (operation.kind == RegOperation::Kind::DeleteValue) {
            out += ValueNameText(operation.value.name) + "=-\r\n";
        }
    }
    return out + "\r\n";
}

std::string FormatRegFile(const std::vector<RegOperation>& operations) {
    // The mark FF FE tells readers that the text is UTF-16LE.
    return "\xFF\xFE" + Utf16LeFromUtf8(FormatRegText(operations));
}

void SaveRegFile(const std::filesystem::path& file, const std::vector<RegOperation>& operations) {
    const std::string bytes = FormatRegFile(operations);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("Cannot create " + file.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after the close, because buffered bytes may reach the disk only then and a failure
    // would otherwise pass unnoticed.
    if (!out) throw Error("Cannot write " + file.string());
}

}  // namespace quorvane
