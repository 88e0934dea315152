/*
 * Rewrites a registry hive image so that large values of the given keys are stored in segments, as
 * big data. A first pass follows each key's value list, checks the cells it meets and collects the
 * values to move; a refusal returns its message before the image has changed. The second pass
 * sizes one new bin for all of them, appends it to a copy of the bins, points the value records
 * into it and frees the old data cells. The base block is brought up to date last, and the copy
 * then replaces the image.
 */
#include "store/backends/HiveBigData.h"

#include <algorithm>
#include <cstring>

namespace quorvane {
namespace {

constexpr std::size_t kFirstBin = 0x1000;
constexpr std::size_t kBinHeader = 0x20;
constexpr std::size_t kSegmentData = 16344;  // bytes of one big-data segment
constexpr std::uint32_t kInlineData = 0x80000000;

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// One value to put into the big-data form.
struct Move {
    std::size_t vk;
    std::size_t cell;    // its data cell now
    std::size_t length;  // its data bytes
};

// A used cell of the bins, wholly inside them, of at least `least` bytes.
bool IsUsedCell(const std::vector<std::uint8_t>& b, std::size_t end, std::size_t cell, std::size_t least) {
    if (cell < kFirstBin + kBinHeader || cell + 4 > end || (cell & 7) != 0) return false;
    const auto size = static_cast<std::int32_t>(Get32(b, cell));
    // A used cell stores its size negated, so zero or a positive size is no used cell; INT32_MIN
    // has no positive counterpart to negate.
    if (size >= 0 || size == INT32_MIN) return false;
    const auto length = static_cast<std::size_t>(-size);
    return length >= least && length <= end - cell;
}

}  // namespace

std::string StoreLargeValuesAsBigData(std::vector<std::uint8_t>& image, const std::vector<std::size_t>& keys) {
    // The field at 0x18 is the format's minor version: hives below 4 have no big-data form, so the
    // image stays as it is.
    if (image.size() < kFirstBin || Get32(image, 0x18) < 4) return {};
    const std::size_t end = static_cast<std::size_t>(Get32(image, 0x28)) + kFirstBin;
    if (end > image.size()) return "the hive written is shorter than its bins";
    std::vector<Move> moves;
    for (const std::size_t key : keys) {
        if (!IsUsedCell(image, end, key, 4 + 0x4C) || image[key + 4] != 'n' || image[key + 5] != 'k') {
            return "a key rewritten is no key record in the hive written";
        }
        const std::size_t count = Get32(image, key + 4 + 0x24);
        if (count == 0) continue;
        // Offsets stored in a hive count from the first bin, so kFirstBin is added to get a
        // position in the image.
        const std::size_t list = static_cast<std::size_t>(Get32(image, key + 4 + 0x28)) + kFirstBin;
        if (!IsUsedCell(image, end, list, 4 + 4 * count)) return "a value list written is no cell";
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t vk = static_cast<std::size_t>(Get32(image, list + 4 + 4 * i)) + kFirstBin;
            if (!IsUsedCell(image, end, vk, 4 + 0x14) || image[vk + 4] != 'v' || image[vk + 5] != 'k') {
                return "a value written is no value record";
            }
            const std::uint32_t length = Get32(image, vk + 4 + 0x04);
            // With the top bit set the data sits in the value record itself and there is no data
            // cell. A value of exactly 16344 bytes stays in its single cell; one of 16345 is
            // moved.
            if ((length & kInlineData) != 0 || length <= kSegmentData) continue;
            const std::size_t cell = static_cast<std::size_t>(Get32(image, vk + 4 + 0x08)) + kFirstBin;
            // Only the two signature bytes are required at first: a big-data record is far smaller
            // than the value's length, so the full-length check must wait until that form is ruled
            // out.
            if (!IsUsedCell(image, end, cell, 4 + 2)) return "the data of a value written is no cell";
            if (image[cell + 4] == 'd' && image[cell + 5] == 'b') continue;  // already big data
            if (!IsUsedCell(image, end, cell, 4 + static_cast<std::size_t>(length))) {
                return "the data of a value written is shorter than the value";
            }
            moves.push_back({vk, cell, length});
        }
    }
    if (moves.empty()) return {};

    // The new bin: for each value its big-data record, its list of segments
    // and the segments, each cell a multiple of 8 bytes with its size first.
    // A segment's cell holds 8 bytes more than its data, as Windows writes it
    // (and as hivex reads it).
    std::size_t used = kBinHeader;
    for (const Move& move : moves) {
        const std::size_t segments = (move.length + kSegmentData - 1) / kSegmentData;
        used += 16 + RoundUp(4 + 4 * segments, 8);
        // For 40000 bytes: 3 segments, the last with 7312 bytes. The record and list take 32
        // bytes, two full segments 32704 and the last 7320; with the bin header that is 40088,
        // rounded up to a bin of 40960.
        used += (segments - 1) * (kSegmentData + 8) + RoundUp(move.length - (segments - 1) * kSegmentData + 8, 8);
    }
    const std::size_t binSize = RoundUp(used, 0x1000);
    std::vector<std::uint8_t> out(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(end));
    out.resize(end + binSize, 0);
    std::memcpy(out.data() + end, "hbin", 4);
    Put32(out, end + 4, static_cast<std::uint32_t>(end - kFirstBin));
    Put32(out, end + 8, static_cast<std::uint32_t>(binSize));
    std::size_t at = end + kBinHeader;
    const auto cell = [&](std::size_t size) {
        const std::size_t here = at;
        Put32(out, here, static_cast<std::uint32_t>(-static_cast<std::int32_t>(size)));
        at += size;
        return here;
    };
    for (const Move& move : moves) {
        const std::size_t segments = (move.length + kSegmentData - 1) / kSegmentData;
        const std::size_t db = cell(16);
        const std::size_t list = cell(RoundUp(4 + 4 * segments, 8));
        out[db + 4] = 'd';
        out[db + 5] = 'b';
        Put16(out, db + 6, static_cast<std::uint16_t>(segments));
        Put32(out, db + 8, static_cast<std::uint32_t>(list - kFirstBin));
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t from = s * kSegmentData;
            const std::size_t bytes = std::min(kSegmentData, move.length - from);
            const std::size_t segment = cell(RoundUp(bytes + 8, 8));
            // The data cell starts with its 4-byte size, hence the offsets of 4 on both sides.
            std::memcpy(out.data() + segment + 4, image.data() + move.cell + 4 + from, bytes);
            Put32(out, list + 4 + 4 * s, static_cast<std::uint32_t>(segment - kFirstBin));
        }
        Put32(out, move.vk + 4 + 0x08, static_cast<std::uint32_t>(db - kFirstBin));
        Put32(out, move.cell, static_cast<std::uint32_t>(-static_cast<std::int32_t>(Get32(out, move.cell))));  // free
    }
    if (at < end + binSize) Put32(out, at, static_cast<std::uint32_t>(end + binSize - at));  // the rest, free
    // The base block: the size of the bins, then its checksum over the first 508 bytes.
    Put32(out, 0x28, static_cast<std::uint32_t>(end + binSize - kFirstBin));
    // The bins' size at 0x28 lies within the summed range, so it has to be written before this XOR
    // of 127 words.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 0x1FC; i += 4) sum ^= Get32(out, i);
    Put32(out, 0x1FC, sum);
    image = std::move(out);
    return {};
}

}  // namespace quorvane
