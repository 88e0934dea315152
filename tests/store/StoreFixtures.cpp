/*
 * Turns .reg text and hex strings written in the tests into registry contents and expected values.
 * Texts are completed with a header, encoded as UTF-16LE and run through RegistryFromRegFile, so
 * whole registries and single value lines take the same path. Mode values read back are filtered
 * by name and put in a fixed order, so that tests can compare them with vectors built by hand.
 */
#include "tests/store/StoreFixtures.h"

#include <algorithm>

#include "store/AnsiText.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/backends/RegFile.h"

namespace quorvane::test {

std::string RegText(std::string_view body) {
    std::string classKey = "HKEY_LOCAL_MACHINE\\" + std::string(DisplayClassKey);
    classKey.pop_back();  // the trailing backslash
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    // The index moves by 6 past a marker and by 1 otherwise; near the end substr just returns
    // fewer characters, which cannot match.
    for (std::size_t i = 0; i < body.size();) {
        if (body.substr(i, 6) == "$CLASS") {
            text += classKey;
            i += 6;
        } else {
            text += body[i++];
        }
    }
    return text;
}

// In UTF-16LE with its byte-order mark, as regedit writes files, so that
// names, strings and hex(N) texts are held as the fixtures spell them.
MemoryRegistry Registry(std::string_view body) {
    return RegistryFromRegFile("\xFF\xFE" + Utf16LeFromUtf8(RegText(body)));
}

std::vector<std::uint8_t> Bytes(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    // Ends the byte in hand; with no digits pending it does nothing, so "19, 20" gives two bytes,
    // and a lone "5" gives 0x05.
    const auto flush = [&] {
        if (!digits.empty()) bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
        digits.clear();
    };
    for (char c : hex) {
        if (c == ' ' || c == ',') {
            flush();
        } else {
            digits += c;
            if (digits.size() == 2) flush();
        }
    }
    flush();
    return bytes;
}

std::string AdapterPath(std::string_view deviceKey) { return std::string(DisplayClassKey) + std::string(deviceKey); }

std::vector<NamedValue> ModeValues(const MemoryRegistry& registry, std::string_view deviceKey) {
    std::vector<NamedValue> values;
    for (const NamedValue& value : registry.ValuesOf(AdapterPath(deviceKey))) {
        if (value.name.rfind(kModeValueStem, 0) == 0) values.push_back(value);
    }
    // Shorter names first, so that BCD2 comes before BCD10, which plain text order would reverse.
    std::sort(values.begin(), values.end(), [](const NamedValue& a, const NamedValue& b) {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    return values;
}

}  // namespace quorvane::test

namespace quorvane::test {

std::vector<NamedValue> ValuesFromLines(std::string_view lines) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Seed]\r\n" + std::string(lines) + "\r\n";
    return RegistryFromRegFile("\xFF\xFE" + Utf16LeFromUtf8(text))
        .AnsiValuesOf("Seed");  // as the store reads and writes them
}

NamedValue Block(int n, std::string_view records) {
    std::vector<std::uint8_t> bytes = Bytes(records);
    // Eight records of 8 bytes fill the block; longer input would be cut to 64 bytes.
    bytes.resize(64, 0);
    return NamedValue{ModeValueName(n), win32::kRegBinary, std::move(bytes)};
}

}  // namespace quorvane::test

namespace quorvane {

void PrintTo(const NamedValue& value, std::ostream* out) {
    *out << "\"" << value.name << "\" type " << value.type << ", " << value.bytes.size() << " bytes:";
    static const char digits[] = "0123456789abcdef";
    // A 64-byte block prints in full; only data beyond 80 bytes is cut short.
    for (std::size_t i = 0; i < value.bytes.size() && i < 80; ++i) {
        *out << ' ' << digits[value.bytes[i] >> 4] << digits[value.bytes[i] & 15];
    }
    if (value.bytes.size() > 80) *out << " ...";
}

}  // namespace quorvane
