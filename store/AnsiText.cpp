/*
 * Converts text between Windows-1252 bytes, UTF-16LE bytes and UTF-8, one code point at a time.
 * CodePointOfAnsi, NextUtf8 and ForEachUtf16 decode; AnsiOfCodePoint, AppendUtf16 and AppendUtf8
 * encode; the public conversions join one of each in a loop. UTF-16 travels in byte strings, low
 * byte first, so nothing here depends on alignment. Malformed input either ends a conversion with
 * false or turns into a substitute character, depending on the function. WideFromAnsi stands
 * apart: it asks the system for its code page instead of using the table.
 */
#include "store/AnsiText.h"

#include <array>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "store/Utf16Words.h"

namespace quorvane {

namespace {

// 0x80 to 0x9F of Windows-1252.
constexpr std::array<char32_t, 32> kHighControls{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Written by Utf16LeFromUtf8 for each byte at which no sequence can be decoded.
constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A code point from 0x10000 up becomes two units of ten bits each: U+1F600 less 0x10000 is 0xF600,
// giving 0xD83D and 0xDE00, stored as 3D D8 00 DE. A lone surrogate takes the other branch and is
// written as the single unit it is.
void AppendUtf16(std::string& out, char32_t codePoint) {
    const auto unit = [&](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    if (codePoint >= 0x10000) {
        unit(0xD800 + ((codePoint - 0x10000) >> 10));
        unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
        unit(codePoint);
    }
}

// The code point that starts at bytes[i], moving i past it; nothing (i
// unchanged) when no well-formed sequence starts there. `surrogates` also
// takes the three-byte forms of lone surrogates.
std::optional<char32_t> NextUtf8(std::string_view bytes, std::size_t& i, bool surrogates) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    if (lead < 0x80) {
        length = 1;
        codePoint = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        // A continuation byte, 0xC0, 0xC1, or a lead from 0xF5 up, which would pass 0x10FFFF.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (i + length > bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length (entry 0 is unused). It
    // catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below the 0x800 of
    // three bytes.
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kMinimum[length] || codePoint > 0x10FFFF || (!surrogates && IsSurrogate(codePoint))) {
        return std::nullopt;
    }
    // Only success moves i, so a caller that goes on after a failure must step over the byte
    // itself.
    i += length;
    return codePoint;
}

// Calls `take` with each code point of UTF-16LE bytes: pairs joined, lone
// surrogates as they stand; an odd last byte is not looked at.
template <typename Take>
void ForEachUtf16(std::string_view bytes, Take take) {
    const std::size_t units = bytes.size() / 2;
    const auto unitAt = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(i);
        // The bound is tested before the next unit is read, so a high surrogate at the very end is
        // passed on alone.
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            take(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else {
            take(unit);
        }
    }
}

}  // namespace

// Each byte after the first carries six bits: U+20AC becomes E2 82 AC. Surrogates are not refused;
// they fall in the three-byte range.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so only that range needs the
// table.
char32_t CodePointOfAnsi(unsigned char byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : char32_t{byte};
}

char FoldAnsiCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // 0xD7 is the multiplication sign; adding 0x20 would turn it into the division sign, 0xF7.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) {
        return static_cast<char>(byte + 0x20);
    }
    switch (byte) {
    case 0x8A:  // Š
    case 0x8C:  // Œ
    case 0x8E:  // Ž
        return static_cast<char>(byte + 0x10);
    case 0x9F:  // Ÿ
        return static_cast<char>(0xFF);
    default: return c;
    }
}

// Tries each start in turn, folding both sides. An empty `part` is found at once, even in an empty
// text.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < part.size() && FoldAnsiCase(text[start + i]) == FoldAnsiCase(part[i])) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

char AnsiOfCodePoint(char32_t codePoint) {
    // Code points 0x80 to 0x9F must go through the table: U+0081 is in it and keeps its byte,
    // while U+0080 is not and becomes "?", since byte 0x80 means U+20AC.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<char>(codePoint);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint) return static_cast<char>(0x80 + i);
    }
    return '?';
}

std::string AnsiFromUtf16Le(std::string_view bytes) {
    std::string ansi;
    // At most one byte per unit, plus one for the "?" of an odd last byte.
    ansi.reserve(bytes.size() / 2 + 1);
    ForEachUtf16(bytes, [&](char32_t c) { ansi.push_back(IsSurrogate(c) ? '?' : AnsiOfCodePoint(c)); });
    if (bytes.size() % 2 != 0) ansi.push_back('?');
    return ansi;
}

std::string Utf16LeFromAnsi(std::string_view ansi) {
    std::string out;
    // Exact: each code point an ANSI byte can give is below 0x10000 and takes one unit.
    out.reserve(ansi.size() * 2);
    for (char c : ansi) AppendUtf16(out, CodePointOfAnsi(static_cast<unsigned char>(c)));
    return out;
}

// A well-formed character without an ANSI form gives "?" and is no failure. On false, `ansi` holds
// what was converted before the bad sequence.
bool AnsiFromUtf8(std::string_view bytes, std::string& ansi) {
    ansi.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const std::optional<char32_t> c = NextUtf8(bytes, i, false);
        if (!c) return false;
        ansi.push_back(AnsiOfCodePoint(*c));
    }
    return true;
}

std::string Utf8FromAnsi(std::string_view ansi) {
    std::string utf8;
    Utf8FromAnsiInto(utf8, ansi);
    return utf8;
}

// `ansi` must not view the storage of `out`, which is overwritten while the rest of `ansi` is
// still to be read.
void Utf8FromAnsiInto(std::string& out, std::string_view ansi) {
    // ASCII is the same in UTF-8: up to the first byte that is not, a copy.
    std::size_t ascii = 0;
    while (ascii < ansi.size() && static_cast<unsigned char>(ansi[ascii]) < 0x80) ++ascii;
    out.assign(ansi.substr(0, ascii));
    for (char c : ansi.substr(ascii)) AppendUtf8(out, CodePointOfAnsi(static_cast<unsigned char>(c)));
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (!NextUtf8(bytes, i, false)) return false;
    }
    return true;
}

std::string Utf8FromUtf16Le(std::string_view bytes) {
    std::string utf8;
    Utf8FromUtf16LeInto(utf8, bytes);
    return utf8;
}

void Utf8FromUtf16LeInto(std::string& out, std::string_view bytes) {
    // ASCII, most of any text, four units at a time, then one at a time;
    // the rest from the first unit that is not.
    out.resize(bytes.size() / 2);
    // Counts input bytes and stays even, so i / 2 is the place in `out`.
    std::size_t i = 0;
    for (; i + utf16::kWordBytes <= bytes.size(); i += utf16::kWordBytes) {
        // The word that stops this loop may still begin with ASCII units; the next loop takes
        // those.
        if (!utf16::AllAscii(utf16::WordAt(bytes.data() + i))) break;
        char* to = out.data() + i / 2;
        to[0] = bytes[i];
        to[1] = bytes[i + 2];
        to[2] = bytes[i + 4];
        to[3] = bytes[i + 6];
    }
    // A unit is ASCII when its high byte is zero and its low byte is below 0x80.
    for (; i + 1 < bytes.size() && bytes[i + 1] == 0 && static_cast<unsigned char>(bytes[i]) < 0x80; i += 2) {
        out[i / 2] = bytes[i];
    }
    // Cuts off the unused part of the first sizing, so that AppendUtf8 continues right after the
    // ASCII.
    out.resize(i / 2);
    if (i + 1 < bytes.size()) ForEachUtf16(bytes.substr(i), [&](char32_t c) { AppendUtf8(out, c); });
}

std::string Utf16LeFromUtf8(std::string_view utf8) {
    std::string out;
    // Enough for any input: a byte of ASCII or a bad byte gives one unit, and longer sequences
    // need no more than two bytes out per byte in.
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        if (const std::optional<char32_t> c = NextUtf8(utf8, i, true)) {
            AppendUtf16(out, *c);
        } else {
            AppendUtf16(out, kReplacement);
            // Stepping a single byte tries the following ones afresh: E2 82 41 gives U+FFFD twice,
            // then "A".
            ++i;
        }
    }
    return out;
}

// Going through UTF-16 means malformed input does not fail as in AnsiFromUtf8: its bytes become
// U+FFFD and then "?".
std::string AnsiFromUtf8Text(std::string_view utf8) { return AnsiFromUtf16Le(Utf16LeFromUtf8(utf8)); }

#ifdef _WIN32
std::wstring WideFromAnsi(std::string_view ansi) {
    // MultiByteToWideChar treats a length of zero as an error.
    if (ansi.empty()) return {};
    // Without a buffer the call only returns the length needed. The size is passed explicitly, so
    // no terminating null is counted; a failure returns 0 and leads to an empty result.
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), length);
    return wide;
}
#endif

}  // namespace quorvane
