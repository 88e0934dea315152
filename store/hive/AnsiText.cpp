/*
 * Converts strings between UTF-16LE, Latin-1 and UTF-8, relying on the 256 Latin-1 bytes being the
 * first 256 Unicode code points. The four functions form two pairs and share no state. Latin-1
 * text survives the round trip through either pair; the narrowing directions put "?" for what does
 * not fit and report no error.
 */
#include "store/hive/AnsiText.h"

namespace quorvane {

std::vector<std::uint8_t> Utf16ToAnsi(std::span<const std::uint8_t> utf16le) {
    std::vector<std::uint8_t> ansi;
    ansi.reserve(utf16le.size() / 2);
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        const unsigned unit = utf16le[i] | (static_cast<unsigned>(utf16le[i + 1]) << 8);
        ansi.push_back(unit < 0x100 ? static_cast<std::uint8_t>(unit) : std::uint8_t{'?'});
    }
    return ansi;
}

std::vector<std::uint8_t> AnsiToUtf16(std::span<const std::uint8_t> ansi) {
    std::vector<std::uint8_t> utf16;
    utf16.reserve(ansi.size() * 2);
    for (std::uint8_t byte : ansi) {
        utf16.push_back(byte);
        utf16.push_back(0);
    }
    return utf16;
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            // 0xE9 has top bits 3 and low six bits 0x29, so it becomes C3 A9.
            utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

std::string Utf8ToLatin1(std::string_view utf8) {
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text is shortened to what is left, so no read
        // passes the end; a lone lead byte then becomes "?".
        if (i + length > utf8.size()) length = utf8.size() - i;
        if (length == 1) {
            latin1.push_back(lead < 0x80 ? static_cast<char>(lead) : '?');
        } else if (length == 2 && lead >= 0xC2 && lead <= 0xC3) {
            const auto trail = static_cast<unsigned char>(utf8[i + 1]);
            latin1.push_back(static_cast<char>(((lead & 0x1F) << 6) | (trail & 0x3F)));
        } else {
            latin1.push_back('?');
        }
        i += length;
    }
    return latin1;
}

}  // namespace quorvane
