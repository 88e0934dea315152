#pragma once
// The 8-bit ANSI texts of the registry's ANSI functions and their Unicode
// forms in .reg files. The ANSI code page is Windows-1252; its five unused
// bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 etc. as Windows maps
// them, so every byte survives a round trip. A character that has no
// Windows-1252 form becomes "?", as the ANSI functions make it.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

char32_t CodePointOfAnsi(unsigned char byte);
// '?' when the character has no ANSI form.
char AnsiOfCodePoint(char32_t codePoint);

// Little-endian UTF-16 bytes (surrogate pairs joined, a lone surrogate or odd
// last byte dropped to '?') to ANSI.
std::string AnsiFromUtf16Le(std::string_view bytes);
std::string Utf16LeFromAnsi(std::string_view ansi);

// UTF-8 to ANSI; false when `bytes` is not well-formed UTF-8.
bool AnsiFromUtf8(std::string_view bytes, std::string& ansi);

}  // namespace quorvane
