#include "store/backends/HeldName.h"

#include <cstdint>
#include <cstring>

#include "store/AnsiText.h"

namespace quorvane {
namespace {

// The lower-case form of an upper-case letter; the letter itself otherwise.
char32_t Lower(char32_t c) {
    const auto even = [&](char32_t first, char32_t last) { return c >= first && c <= last && (c - first) % 2 == 0; };
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A)) {
        return c + 0x20;
    }
    if (c == 0x178) return 0xFF;
    if (even(0x100, 0x12F) || even(0x132, 0x137) || even(0x14A, 0x177) || even(0x460, 0x481) || even(0x48A, 0x4BF) ||
        even(0x4D0, 0x52F) || even(0x1E00, 0x1E95) || even(0x1EA0, 0x1EFF)) {
        return c + 1;
    }
    if (even(0x139, 0x148) || even(0x179, 0x17E) || even(0x4C1, 0x4CE)) return c + 1;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c == 0x3C2) return 0x3C3;  // final sigma: the same letter
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x531 && c <= 0x556) return c + 0x30;
    return c;
}

}  // namespace

std::string FoldHeldName(std::string_view name) {
    std::string folded;
    AppendFoldedHeldName(folded, name);
    return folded;
}

void AppendFoldedHeldName(std::string& folded, std::string_view name) {
    // ASCII, most names, eight bytes at a time, then a byte at a time; the
    // rest from the first byte that is not.
    const std::size_t start = folded.size();
    folded.resize(start + name.size());
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, sizeof word);
        constexpr std::uint64_t kHigh = 0x8080'8080'8080'8080;
        if ((word & kHigh) != 0) break;
        // Bit 7 of each byte: set from 'A' (0x41) on, and from past 'Z' (0x5B) on.
        const std::uint64_t fromA = word + 0x3F3F'3F3F'3F3F'3F3F;
        const std::uint64_t pastZ = word + 0x2525'2525'2525'2525;
        word |= (fromA & ~pastZ & kHigh) >> 2;  // 0x20 into each upper-case letter
        std::memcpy(folded.data() + start + i, &word, sizeof word);
    }
    for (; i < name.size() && static_cast<unsigned char>(name[i]) < 0x80; ++i) {
        folded[start + i] = static_cast<char>(Lower(static_cast<unsigned char>(name[i])));
    }
    folded.resize(start + i);
    while (i < name.size()) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        const auto continuation = [&](std::size_t at) {
            return at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80;
        };
        if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1)) {
            AppendUtf8(folded, Lower(static_cast<char32_t>((lead & 0x1F) << 6 | (name[i + 1] & 0x3F))));
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            const char32_t c =
                static_cast<char32_t>((lead & 0x0F) << 12 | (name[i + 1] & 0x3F) << 6 | (name[i + 2] & 0x3F));
            if (c < 0x800) {  // an overlong form: kept as it stands
                folded.append(name.substr(i, 3));
            } else {
                AppendUtf8(folded, Lower(c));
            }
            i += 3;
        } else {
            folded.push_back(lead < 0x80 ? static_cast<char>(Lower(lead)) : name[i]);
            ++i;
        }
    }
}

}  // namespace quorvane
