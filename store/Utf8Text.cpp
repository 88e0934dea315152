/*
 * Maps each ANSI byte to its code point and writes that as one, two or three UTF-8 bytes.
 */
#include "store/Utf8Text.h"

#include "store/AnsiText.h"

namespace quorvane {

std::string Utf8FromAnsi(std::string_view ansi) {
    std::string utf8;
    for (char c : ansi) {
        const char32_t code = CodePointOfAnsi(static_cast<unsigned char>(c));
        if (code < 0x80) {
            utf8.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            // Six low bits go into the last byte, the rest into the lead: U+00E9 becomes C3 A9.
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

}  // namespace quorvane
