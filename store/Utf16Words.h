#pragma once
// UTF-16LE text read four code units at a time, as one 64-bit word: the fast
// path of the readers for the ASCII that nearly all registry text is.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane::utf16 {

static_assert(std::endian::native == std::endian::little, "a word's units are read as little-endian");

inline constexpr std::size_t kWordBytes = 8;

// The four units at `bytes` (8 bytes, any alignment).
inline std::uint64_t WordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether all four units are below U+0080.
inline bool AllAscii(std::uint64_t word) { return (word & 0xFF80'FF80'FF80'FF80) == 0; }

// Whether one of the four units is below U+0020: a line break, a tab, a NUL
// or another control character. (A unit's borrow can reach only the units
// above one that is below U+0020, so the answer is exact.)
inline bool AnyControl(std::uint64_t word) {
    return ((word - 0x0020'0020'0020'0020) & ~word & 0x8000'8000'8000'8000) != 0;
}

}  // namespace quorvane::utf16
