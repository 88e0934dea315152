#pragma once
// The conversion between the UTF-16LE strings a hive stores and the 8-bit
// strings the ANSI registry functions give, with Latin-1 as the code page.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvane {

// Each UTF-16 unit below 0x100 becomes that byte, every other unit "?". An odd
// last byte is dropped, as the registry's own conversion drops it.
std::vector<std::uint8_t> Utf16ToAnsi(std::span<const std::uint8_t> utf16le);

// Each byte becomes one UTF-16LE unit.
std::vector<std::uint8_t> AnsiToUtf16(std::span<const std::uint8_t> ansi);

// Latin-1 to UTF-8 and back (hivex takes and gives names in UTF-8). A UTF-8
// character above U+00FF becomes "?".
std::string Latin1ToUtf8(std::string_view latin1);
std::string Utf8ToLatin1(std::string_view utf8);

}  // namespace quorvane
