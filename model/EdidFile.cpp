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
    if (!LooksLikeText(contents)) {
        if (contents.size() > kMostEdidBytes) TooLong(source, contents.size());
        return {contents.begin(), contents.end()};
    }

    // The first run of hex lines (blank lines inside it allowed), wherever it starts.
    std::string digits;
    bool inRun = false;
    std::size_t at = 0;
    while (at <= contents.size()) {
        std::size_t end = contents.find('\n', at);
        if (end == std::string_view::npos) end = contents.size();
        const std::string_view line = contents.substr(at, end - at);
        if (IsHexLine(line)) {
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
