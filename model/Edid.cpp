// Reading an EDID: the header, each block's checksum and its count, then
// each block by its reader (model/EdidBlocks.h).
#include "model/Edid.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "model/EdidBlocks.h"
#include "model/Error.h"

namespace quorvane {
namespace {

constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Only the low byte is printed, so a caller may pass a difference that wrapped below zero.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// A block's 128 bytes must add up to a multiple of 256. The byte that would be right is the last
// one less the sum: with 0x10 there and a sum of 0x105, the low byte of the difference is 0x0B. A
// wrong sum only warns.
void CheckSum(EdidBlock block, int index, EdidCollector& collector) {
    const unsigned sum = std::accumulate(block.begin(), block.end(), 0u);
    if (sum % 256 != 0) {
        collector.Warn(BlockName(index) + " has a wrong checksum " + Hex(block[127]) + " (should be " +
                       Hex(block[127] - sum) + ")");
    }
}

}  // namespace

Edid ParseEdid(std::span<const std::uint8_t> bytes, std::string_view source) {
    // This comes before the header comparison and the read of byte 126, which both rely on a full
    // base block.
    if (bytes.size() < 128) {
        throw Error(std::string(source) + " is not an EDID: it holds " + std::to_string(bytes.size()) +
                    " bytes, fewer than the 128 of a base block");
    }
    if (!std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin())) {
        throw Error(std::string(source) + " is not an EDID: its first eight bytes are not the EDID header");
    }
    Edid edid;
    EdidCollector collector(edid);
    // A view into the caller's bytes, not a copy; the index must be below the number of whole
    // blocks.
    const auto blockAt = [&](std::size_t index) { return EdidBlock(bytes.data() + 128 * index, 128); };

    CheckSum(blockAt(0), 0, collector);
    ReadBaseBlock(blockAt(0), collector);

    // Whole blocks set how far the loop below goes, and the stated count only leads to warnings.
    // With 300 bytes, two blocks are read and the last 44 bytes are left out.
    const std::size_t whole = bytes.size() / 128;
    const std::size_t stated = bytes[126];
    if (bytes.size() % 128 != 0) {
        collector.Warn(BlockName(static_cast<int>(whole)) + " is truncated: " + std::to_string(bytes.size() % 128) +
                       " of its 128 bytes are there; it is left out");
    }
    if (stated + 1 > whole) {
        collector.Warn("the base block announces " + std::to_string(stated) + " extension blocks but " +
                       std::to_string(whole - 1) + " follow");
    } else if (stated + 1 < whole) {
        collector.Warn("the base block announces " + std::to_string(stated) + " extension blocks but " +
                       std::to_string(whole - 1) + " follow; all are read");
    }
    for (std::size_t i = 1; i < whole; ++i) {
        const EdidBlock block = blockAt(i);
        const int index = static_cast<int>(i);
        CheckSum(block, index, collector);
        switch (block[0]) {
        case 0x02: ReadCtaBlock(block, index, collector); break;
        case 0x70: ReadDisplayIdBlock(block, index, collector); break;
        default: break;  // block maps, vendor blocks and the like: nothing to read here
        }
    }

    // The first native detailed timings CTA counts (across every block).
    if (collector.ctaNativeDetailed > 0) {
        // Counted over the detailed modes in list order, so the base block's come first; modes
        // from other sources are passed over without counting.
        int seen = 0;
        for (EdidMode& mode : edid.modes) {
            if (mode.source != ModeSource::Detailed) continue;
            if (++seen > collector.ctaNativeDetailed) break;
            mode.native = true;
        }
    }
    if (!edid.native) edid.native = collector.preferredDisplayId ? collector.preferredDisplayId : collector.nativeCta;
    // Last, because it works from the fields the block readers have filled in.
    edid.link = LinkOf(edid);
    return edid;
}

}  // namespace quorvane
