/*
 * Puts new bytes into the existing hex text of a value without moving a character. The start of
 * the data is found past the name, the type written there is compared with the wanted one, and the
 * position of each byte's two digits is collected. Only when all of that fits are the digits
 * overwritten in a copy; otherwise the caller gets nothing.
 */
#include "store/backends/RegValueLines.h"

#include <cctype>
#include <vector>

namespace quorvane {
namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Expects a character that IsHexDigit accepted; 'C' gives 2 + 10 = 12.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Where the data of `lines` starts, just after "=": past "@" or a quoted
// name with its escapes; npos when there is no such start.
std::size_t DataStart(std::string_view lines) {
    std::size_t at = 0;
    if (lines.substr(0, 1) == "@") {
        at = 1;
    } else if (lines.substr(0, 1) == "\"") {
        for (at = 1; at < lines.size() && lines[at] != '"'; ++at) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // name. An unclosed name runs past the end and fails the check for "=".
            if (lines[at] == '\\') ++at;
        }
        ++at;
    } else {
        return std::string_view::npos;
    }
    if (at >= lines.size() || lines[at] != '=') return std::string_view::npos;
    return at + 1;
}

}  // namespace

std::optional<std::string> RelaidHexValue(std::string_view lines, std::uint32_t type,
                                          std::span<const std::uint8_t> bytes) {
    std::size_t at = DataStart(lines);
    if (at == std::string_view::npos || lines.compare(at, 3, "hex") != 0) return std::nullopt;
    at += 3;
    std::uint32_t oldType = 3;  // REG_BINARY: "hex:"
    if (at < lines.size() && lines[at] == '(') {
        const std::size_t close = lines.find(')', at);
        // At most eight digits between the parentheses, so the type cannot overflow 32 bits.
        if (close == std::string_view::npos || close == at + 1 || close - at > 9) return std::nullopt;
        oldType = 0;
        for (std::size_t i = at + 1; i < close; ++i) {
            if (!IsHexDigit(lines[i])) return std::nullopt;
            oldType = oldType * 16 + static_cast<std::uint32_t>(HexDigitValue(lines[i]));
        }
        at = close + 1;
    }
    if (oldType != type || at >= lines.size() || lines[at] != ':') return std::nullopt;
    ++at;
    // The byte tokens: two hex digits each, between commas, blanks and "\"
    // continuations; anything else keeps the lines from being reused.
    std::vector<std::size_t> tokens;
    bool upper = false;
    for (std::size_t i = at; i < lines.size();) {
        const char c = lines[i];
        if (IsHexDigit(c)) {
            // Exactly two digits make a byte; a single digit or three in a row refuse the lines.
            if (i + 1 >= lines.size() || !IsHexDigit(lines[i + 1]) ||
                (i + 2 < lines.size() && IsHexDigit(lines[i + 2]))) {
                return std::nullopt;
            }
            // One capital digit anywhere makes all the new digits capitals; lines with none get
            // small letters.
            upper = upper || std::isupper(static_cast<unsigned char>(c)) ||
                    std::isupper(static_cast<unsigned char>(lines[i + 1]));
            tokens.push_back(i);
            i += 2;
        } else if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\r' || c == '\n') {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    // Digits are replaced in place, so each new byte needs its own pair: 0a,ff can become 1b,00
    // but not 1b.
    if (tokens.size() != bytes.size()) return std::nullopt;
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string relaid(lines);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        relaid[tokens[i]] = digits[bytes[i] >> 4];
        relaid[tokens[i] + 1] = digits[bytes[i] & 0xF];
    }
    return relaid;
}

}  // namespace quorvane
