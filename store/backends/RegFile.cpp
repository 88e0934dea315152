#include "store/backends/RegFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <optional>

#include "store/AnsiText.h"
#include "store/FileAccess.h"
#include "store/RegistryPath.h"

namespace quorvane {

namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4Header = "REGEDIT4";
constexpr std::string_view kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKLM"};
constexpr std::size_t kWrapColumn = 80;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameRegistryName(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Shown in messages: at most 40 characters of the offending text.
std::string Excerpt(std::string_view text) {
    std::string shown(text.substr(0, 40));
    if (text.size() > 40) shown += "...";
    return "\"" + shown + "\"";
}

// The whole file as ANSI text, whatever its encoding.
std::string DecodeFile(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return AnsiFromUtf16Le(bytes.substr(2));
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string ansi;
    if (AnsiFromUtf8(bytes, ansi)) return ansi;
    return std::string(bytes);  // not UTF-8: taken as ANSI
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

class Parser {
public:
    explicit Parser(std::string_view bytes) : text_(DecodeFile(bytes)), lines_(SplitLines(text_)) {}

    std::vector<RegOperation> Run() {
        std::size_t i = 0;
        while (i < lines_.size() && Trim(lines_[i]).empty()) ++i;
        if (i == lines_.size()) Fail(1, "empty file: expected \"" + std::string(kVersion5Header) + "\"");
        const std::string_view header = Trim(lines_[i]);
        if (header == kVersion5Header) {
            version4_ = false;
        } else if (header == kVersion4Header) {
            version4_ = true;
        } else {
            Fail(Line(i), "not a registry file: expected \"" + std::string(kVersion5Header) + "\" or \"" +
                              std::string(kVersion4Header) + "\", found " + Excerpt(header));
        }
        for (++i; i < lines_.size(); ++i) {
            const std::string_view line = TrimLeft(lines_[i]);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                KeyLine(i, line);
            } else if (line.front() == '"' || line.front() == '@') {
                i = ValueLine(i, line);
            } else {
                Fail(Line(i), "expected a [key] or a \"name\"=value line, found " + Excerpt(line));
            }
        }
        return std::move(operations_);
    }

private:
    static int Line(std::size_t index) { return static_cast<int>(index) + 1; }

    [[noreturn]] static void Fail(int line, const std::string& what) { throw RegFileError(line, what); }

    void KeyLine(std::size_t index, std::string_view line) {
        const int number = Line(index);
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos) Fail(number, "missing \"]\" after the key name");
        const std::string_view rest = Trim(line.substr(close + 1));
        if (!rest.empty() && rest.front() != ';') Fail(number, "unexpected text after the key: " + Excerpt(rest));
        std::string_view name = line.substr(1, close - 1);
        const bool remove = !name.empty() && name.front() == '-';
        if (remove) name.remove_prefix(1);
        RegOperation operation;
        operation.kind = remove ? RegOperation::Kind::DeleteKey : RegOperation::Kind::CreateKey;
        operation.keyPath = KeyPathBelowRoot(number, name);
        operation.line = number;
        if (remove && operation.keyPath.empty()) Fail(number, "HKEY_LOCAL_MACHINE itself cannot be deleted");
        currentKey_ = remove ? std::nullopt : std::optional<std::string>(operation.keyPath);
        operations_.push_back(std::move(operation));
    }

    static std::string KeyPathBelowRoot(int number, std::string_view name) {
        for (std::string_view root : kRootNames) {
            if (!StartsWithNoCase(name, root)) continue;
            const std::string_view rest = name.substr(root.size());
            if (rest.empty()) return {};
            if (rest.front() == '\\') {
                const std::string_view path = rest.substr(1);
                if (path.empty() || path.front() == '\\' || path.find("\\\\") != std::string_view::npos) {
                    Fail(number, "empty key name in " + Excerpt(name));
                }
                return std::string(path.back() == '\\' ? path.substr(0, path.size() - 1) : path);
            }
        }
        Fail(number, "only keys below HKEY_LOCAL_MACHINE are supported, found " + Excerpt(name));
    }

    // A quoted text from `text` (which starts at the opening quote), with
    // the escapes \\ and \"; `text` is left after the closing quote.
    static std::string QuotedText(int number, std::string_view& text) {
        std::string result;
        for (std::size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                text.remove_prefix(i + 1);
                return result;
            }
            if (c == '\\') {
                if (i + 1 >= text.size()) break;
                const char next = text[++i];
                if (next != '\\' && next != '"') {
                    Fail(number, std::string("unknown escape \"\\") + next + "\" in a quoted text (use \\\\ or \\\")");
                }
                result.push_back(next);
            } else {
                result.push_back(c);
            }
        }
        Fail(number, "missing closing quote in " + Excerpt(text));
    }

    static void ExpectEndOfLine(int number, std::string_view rest) {
        rest = Trim(rest);
        if (!rest.empty() && rest.front() != ';') Fail(number, "unexpected text after the value: " + Excerpt(rest));
    }

    // Returns the index of the last physical line the value took.
    std::size_t ValueLine(std::size_t index, std::string_view line) {
        const int number = Line(index);
        if (!currentKey_) Fail(number, "value outside a key: a [key] line must come first");
        RegOperation operation;
        operation.keyPath = *currentKey_;
        operation.line = number;
        std::string_view rest = line;
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else {
            operation.value.name = QuotedText(number, rest);
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=') Fail(number, "expected \"=\" after the value name");
        rest = TrimLeft(rest.substr(1));

        if (!rest.empty() && rest.front() == '-') {
            ExpectEndOfLine(number, rest.substr(1));
            operation.kind = RegOperation::Kind::DeleteValue;
        } else if (!rest.empty() && rest.front() == '"') {
            const std::string text = QuotedText(number, rest);
            ExpectEndOfLine(number, rest);
            operation.kind = RegOperation::Kind::SetValue;
            operation.value.type = win32::kRegSz;
            operation.value.bytes.assign(text.begin(), text.end());
            operation.value.bytes.push_back(0);
        } else if (StartsWithNoCase(rest, "dword:")) {
            operation.kind = RegOperation::Kind::SetValue;
            operation.value.type = win32::kRegDword;
            operation.value.bytes = Dword(number, rest.substr(6));
        } else if (StartsWithNoCase(rest, "hex")) {
            std::string data(rest);
            while (!TrimRight(data).empty() && TrimRight(data).back() == '\\' && index + 1 < lines_.size()) {
                data = std::string(TrimRight(data));
                data.pop_back();
                data += TrimLeft(lines_[++index]);
            }
            operation.kind = RegOperation::Kind::SetValue;
            operation.value = HexValue(number, operation.value.name, data);
        } else {
            Fail(number, "unknown value data " + Excerpt(rest) +
                             " (expected \"text\", dword:, hex:, hex(N): or -)");
        }
        operations_.push_back(std::move(operation));
        return index;
    }

    static std::vector<std::uint8_t> Dword(int number, std::string_view digits) {
        const std::size_t end = std::min(digits.find(';'), digits.size());
        digits = Trim(digits.substr(0, end));
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; })) {
            Fail(number, "bad dword " + Excerpt(digits) + ": expected one to eight hexadecimal digits");
        }
        std::uint32_t value = 0;
        for (char c : digits) value = value * 16 + static_cast<std::uint32_t>(HexDigit(c));
        return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    }

    NamedValue HexValue(int number, std::string name, std::string_view data) const {
        NamedValue value;
        value.name = std::move(name);
        std::string_view rest = data.substr(3);
        value.type = win32::kRegBinary;
        if (!rest.empty() && rest.front() == '(') {
            const std::size_t close = rest.find(')');
            const std::string_view digits = close == std::string_view::npos ? rest : rest.substr(1, close - 1);
            if (close == std::string_view::npos || digits.empty() || digits.size() > 8 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; })) {
                Fail(number, "bad value type in " + Excerpt(data) + ": expected hex(N) with N in hexadecimal");
            }
            value.type = 0;
            for (char c : digits) value.type = value.type * 16 + static_cast<std::uint32_t>(HexDigit(c));
            rest = rest.substr(close + 1);
        }
        if (rest.empty() || rest.front() != ':') Fail(number, "expected \":\" after " + Excerpt(data.substr(0, 3)));
        rest.remove_prefix(1);
        std::string bytes;
        if (!Trim(rest).empty()) {
            std::vector<std::string_view> tokens;
            for (std::size_t start = 0;;) {
                const std::size_t comma = std::min(rest.find(',', start), rest.size());
                tokens.push_back(Trim(rest.substr(start, comma - start)));
                if (comma == rest.size()) break;
                start = comma + 1;
            }
            if (tokens.size() > 1 && tokens.back().empty()) tokens.pop_back();  // a trailing comma
            for (std::string_view token : tokens) {
                if (token.empty() || token.size() > 2 || HexDigit(token[0]) < 0 ||
                    (token.size() == 2 && HexDigit(token[1]) < 0)) {
                    Fail(number, "bad hex byte " + Excerpt(token) + ": expected two hexadecimal digits");
                }
                int byte = HexDigit(token[0]);
                if (token.size() == 2) byte = byte * 16 + HexDigit(token[1]);
                bytes.push_back(static_cast<char>(byte));
            }
        }
        const bool unicodeText = !version4_ && (value.type == win32::kRegSz || value.type == win32::kRegExpandSz ||
                                                value.type == win32::kRegMultiSz);
        const std::string stored = unicodeText ? AnsiFromUtf16Le(bytes) : bytes;
        value.bytes.assign(stored.begin(), stored.end());
        return value;
    }

    std::string text_;
    std::vector<std::string_view> lines_;
    bool version4_ = false;
    std::optional<std::string> currentKey_;
    std::vector<RegOperation> operations_;
};

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string ValueNameText(const std::string& name) {
    if (name.empty()) return "@";
    std::string text(1, '"');
    text.append(Escaped(name)).push_back('"');
    return text;
}

// A REG_SZ that "text" writes back exactly: one NUL, at the end, no line break.
bool IsPlainString(const NamedValue& value) {
    if (value.type != win32::kRegSz || value.bytes.empty() || value.bytes.back() != 0) return false;
    return std::none_of(value.bytes.begin(), value.bytes.end() - 1,
                        [](std::uint8_t b) { return b == 0 || b == '\r' || b == '\n'; });
}

void AppendHexData(std::string& out, std::string prefix, std::string_view bytes) {
    std::string line = std::move(prefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(bytes[i]));
        line += byte;
        if (i + 1 < bytes.size()) {
            line += ',';
            if (line.size() + 3 > kWrapColumn - 2) {
                out += line + "\\\r\n";
                line = "  ";
            }
        }
    }
    out += line + "\r\n";
}

void AppendValue(std::string& out, const NamedValue& value) {
    const std::string name = ValueNameText(value.name);
    if (IsPlainString(value)) {
        const std::string text(value.bytes.begin(), value.bytes.end() - 1);
        out += name + "=\"" + Escaped(text) + "\"\r\n";
        return;
    }
    if (value.type == win32::kRegDword && value.bytes.size() == 4) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08lx",
                      static_cast<unsigned long>(value.bytes[0] | (value.bytes[1] << 8) | (value.bytes[2] << 16) |
                                                 (static_cast<unsigned long>(value.bytes[3]) << 24)));
        out += name + "=dword:" + digits + "\r\n";
        return;
    }
    const std::string raw(value.bytes.begin(), value.bytes.end());
    if (value.type == win32::kRegBinary) {
        AppendHexData(out, name + "=hex:", raw);
        return;
    }
    const bool unicodeText =
        value.type == win32::kRegSz || value.type == win32::kRegExpandSz || value.type == win32::kRegMultiSz;
    char type[24];
    std::snprintf(type, sizeof type, "hex(%lx):", static_cast<unsigned long>(value.type));
    AppendHexData(out, name + "=" + type, unicodeText ? Utf16LeFromAnsi(raw) : raw);
}

}  // namespace

RegFileError::RegFileError(int line, const std::string& what)
    : Error("line " + std::to_string(line) + ": " + what), line_(line) {}

RegFileError::RegFileError(const std::string& prefix, const RegFileError& error)
    : Error(prefix + error.what()), line_(error.line_) {}

std::vector<RegOperation> ParseRegFile(std::string_view fileBytes) { return Parser(fileBytes).Run(); }

void ApplyRegOperations(const std::vector<RegOperation>& operations, MemoryRegistry& registry) {
    for (const RegOperation& operation : operations) {
        switch (operation.kind) {
        case RegOperation::Kind::CreateKey:
            registry.CreateKey(operation.keyPath);
            break;
        case RegOperation::Kind::DeleteKey:
            registry.DeleteKey(operation.keyPath);
            break;
        case RegOperation::Kind::SetValue:
            registry.SetValue(operation.keyPath, operation.value.name, operation.value.type, operation.value.bytes);
            break;
        case RegOperation::Kind::DeleteValue:
            registry.DeleteValue(operation.keyPath, operation.value.name);
            break;
        }
    }
}

MemoryRegistry RegistryFromRegFile(std::string_view fileBytes) {
    MemoryRegistry registry;
    ApplyRegOperations(ParseRegFile(fileBytes), registry);
    return registry;
}

std::vector<RegOperation> ExportKey(const MemoryRegistry& registry, std::string_view path, bool withSubkeys) {
    std::vector<RegOperation> operations;
    if (!registry.KeyExists(path)) return operations;
    std::string keyPath;
    for (std::string_view part : SplitRegistryPath(path)) {
        if (!keyPath.empty()) keyPath += '\\';
        keyPath.append(part);
    }
    std::vector<RegOperation> values = ExportValues(keyPath, registry.ValuesOf(keyPath));
    operations.insert(operations.end(), values.begin(), values.end());
    if (withSubkeys) {
        for (const std::string& subkey : registry.SubkeysOf(keyPath)) {
            std::vector<RegOperation> below =
                ExportKey(registry, keyPath.empty() ? subkey : keyPath + "\\" + subkey, true);
            operations.insert(operations.end(), below.begin(), below.end());
        }
    }
    return operations;
}

std::vector<RegOperation> ExportValues(std::string_view keyPath, const std::vector<NamedValue>& values) {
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

std::string FormatRegText(const std::vector<RegOperation>& operations) {
    std::string out = std::string(kVersion5Header) + "\r\n";
    std::optional<std::string> section;
    const auto keyLine = [](std::string_view prefix, const std::string& path) {
        return "\r\n[" + std::string(prefix) + "HKEY_LOCAL_MACHINE" + (path.empty() ? "" : "\\" + path) + "]\r\n";
    };
    for (const RegOperation& operation : operations) {
        if (operation.kind == RegOperation::Kind::DeleteKey) {
            out += keyLine("-", operation.keyPath);
            section.reset();
            continue;
        }
        if (operation.kind == RegOperation::Kind::CreateKey || section != operation.keyPath) {
            out += keyLine("", operation.keyPath);
            section = operation.keyPath;
        }
        if (operation.kind == RegOperation::Kind::SetValue) {
            AppendValue(out, operation.value);
        } else if (operation.kind == RegOperation::Kind::DeleteValue) {
            out += ValueNameText(operation.value.name) + "=-\r\n";
        }
    }
    return out + "\r\n";
}

std::string FormatRegFile(const std::vector<RegOperation>& operations) {
    return "\xFF\xFE" + Utf16LeFromAnsi(FormatRegText(operations));
}

MemoryRegistry LoadRegFile(const std::filesystem::path& file) { return RegistryFromRegFile(ReadRegularFile(file), file); }

MemoryRegistry RegistryFromRegFile(std::string_view fileBytes, const std::filesystem::path& file) {
    try {
        return RegistryFromRegFile(fileBytes);
    } catch (const RegFileError& error) {
        throw RegFileError(file.string() + ": ", error);
    } catch (const std::bad_alloc&) {
        throw FileError("cannot read " + QuotedPath(file) + ": not enough memory for the registry it holds (" +
                        std::to_string(fileBytes.size()) + " bytes of text)");
    }
}

void SaveRegFile(const std::filesystem::path& file, const std::vector<RegOperation>& operations) {
    const std::string bytes = FormatRegFile(operations);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("Cannot create " + file.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw Error("Cannot write " + file.string());
}

}  // namespace quorvane
