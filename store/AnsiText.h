#pragma once
// The 8-bit ANSI texts of the registry's ANSI functions and the Unicode forms
// in which registry files and hives hold them. The ANSI code page is
// Windows-1252; its five unused bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
// U+0081 etc. as Windows maps them, so every byte survives a round trip. A
// character that has no Windows-1252 form becomes "?", as the ANSI functions
// make it.
//
// UTF-16LE and UTF-8 convert both ways without loss: a lone surrogate (which
// UTF-16 registry names and strings may hold) is carried in UTF-8 in its
// three-byte form, as WTF-8 does, so any sequence of UTF-16 units comes back
// unchanged.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

char32_t CodePointOfAnsi(unsigned char byte);
// The small letter of a Windows-1252 capital (A-Z, À-Þ but ×, Š, Œ, Ž, Ÿ);
// any other byte as it is.
char FoldAnsiCase(char c);
// Whether `text` contains `part`, letter case ignored for every letter of
// Windows-1252 (both in that code page).
bool ContainsIgnoringCase(std::string_view text, std::string_view part);
// '?' when the character has no ANSI form.
char AnsiOfCodePoint(char32_t codePoint);

// Little-endian UTF-16 bytes (surrogate pairs joined, a lone surrogate or odd
// last byte dropped to '?') to ANSI.
std::string AnsiFromUtf16Le(std::string_view bytes);
std::string Utf16LeFromAnsi(std::string_view ansi);

// UTF-8 to ANSI; false when `bytes` is not well-formed UTF-8.
bool AnsiFromUtf8(std::string_view bytes, std::string& ansi);
// ANSI to UTF-8: every byte has a form, nothing is lost.
std::string Utf8FromAnsi(std::string_view ansi);
// The same into `out`, its text replaced and its storage kept, for texts
// converted one after another.
void Utf8FromAnsiInto(std::string& out, std::string_view ansi);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool IsUtf8(std::string_view bytes);
// UTF-16LE units to UTF-8, lone surrogates in their three-byte form; an odd
// last byte is left out (callers check the length).
std::string Utf8FromUtf16Le(std::string_view bytes);
void Utf8FromUtf16LeInto(std::string& out, std::string_view bytes);
// The way back; a byte that starts no UTF-8 sequence becomes U+FFFD.
std::string Utf16LeFromUtf8(std::string_view utf8);
// Appends one code point in UTF-8 (a surrogate in its three-byte form).
void AppendUtf8(std::string& out, char32_t code);
// UTF-8 to ANSI as the ANSI functions give a Unicode text: "?" for every
// character without an ANSI form.
std::string AnsiFromUtf8Text(std::string_view utf8);

#ifdef _WIN32
// An ANSI text as the wide functions take it: converted from the system's
// ANSI code page, as the ANSI functions convert it.
std::wstring WideFromAnsi(std::string_view ansi);
#endif

}  // namespace quorvane
