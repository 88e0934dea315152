// EDID bytes from a file's contents: the raw bytes, or their hex text as
// edid-decode prints it (lines of "00 ff ff ..." after "edid-decode (hex):",
// the decoding after them ignored) or as `xxd -p` writes it.
#include <cctype>
#include <string>

#include "model/Edid.h"
#include "model/Error.h"

namespace quorvane {
namespace {

bool IsHexLine(std::string_view line) {
    bool digits = false;
    for (char c : line) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return false;
        }
    }
    return digits;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

bool LooksLikeText(std::string_view contents) {
    for (char c : contents) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x7F || (u < 0x20 && c != '\n' && c != '\r' && c != '\t')) return false;
    }
    return true;
}

bool HasDecimalDigit(std::string_view line) { return line.find_first_of("0123456789") != std::string_view::npos; }

// Hex text saved as UTF-16 (as Windows editors and PowerShell save text) in
// one byte per character, a character beyond ASCII as '?'; empty when
// `contents` is no such text. UTF-16 is known by its byte order mark, or
// (little-endian, the Windows form) by a zero high byte in every unit after
// a first character that is not zero: raw EDID bytes start with 00 FF.
std::string NarrowedUtf16(std::string_view contents) {
    if (contents.size() < 2 || contents.size() % 2 != 0) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(contents[i]); };
    bool bigEndian = false;
    std::size_t start = 2;
    if (byte(0) == 0xFE && byte(1) == 0xFF) {
        bigEndian = true;
    } else if (!(byte(0) == 0xFF && byte(1) == 0xFE)) {
        if (byte(0) == 0) return {};
        for (std::size_t i = 1; i < contents.size(); i += 2) {
            if (byte(i) != 0) return {};
        }
        start = 0;
    }
    std::string narrow;
    narrow.reserve((contents.size() - start) / 2);
    for (std::size_t i = start; i < contents.size(); i += 2) {
        const unsigned unit = bigEndian ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

}  // namespace

namespace {

[[noreturn]] void TooLong(std::string_view source, std::size_t bytes) {
    throw Error(std::string(source) + " holds no EDID: " + std::to_string(bytes) + " bytes, more than the " +
                std::to_string(kMostEdidBytes) + " of 256 blocks of 128 bytes an EDID can have");
}

}  // namespace

std::vector<std::uint8_t> EdidBytesFromFile(std::string_view contents, std::string_view source) {
    // Hex text in UTF-16, or in UTF-8 with its byte order mark, is read as
    // the same text in ASCII.
    const std::string narrowed = NarrowedUtf16(contents);
    if (!narrowed.empty()) {
        contents = narrowed;
    } else if (contents.starts_with("\xEF\xBB\xBF")) {
        contents.remove_prefix(3);
    }
    if (!LooksLikeText(contents)) {
        if (contents.size() > kMostEdidBytes) TooLong(source, contents.size());
        return {contents.begin(), contents.end()};
    }

    // The first run of hex lines (blank lines inside it allowed), wherever it
    // starts. A run starts at a line with a decimal digit (an EDID starts
    // 00 ff ...): a word of hex letters alone ("bad", "Face") is text.
    std::string digits;
    bool inRun = false;
    std::size_t at = 0;
    while (at <= contents.size()) {
        std::size_t end = contents.find('\n', at);
        if (end == std::string_view::npos) end = contents.size();
        const std::string_view line = contents.substr(at, end - at);
        if (IsHexLine(line) && (inRun || HasDecimalDigit(line))) {
            inRun = true;
            for (char c : line) {
                if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
            }
        } else if (inRun && !IsBlank(line)) {
            break;
        }
        at = end + 1;
    }
    if (digits.empty()) {
        throw Error(std::string(source) + " holds neither EDID bytes nor their hex text");
    }
    if (digits.size() % 2 != 0) {
        throw Error(std::string(source) + " holds hex text with an odd number of digits");
    }
    if (digits.size() / 2 > kMostEdidBytes) TooLong(source, digits.size() / 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
    }
    return bytes;
}

}  // namespace quorvane
