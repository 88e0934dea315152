/*
 * Matches monitor interface paths and lays override blocks over the EDID that was read.
 * MergeEdidOverride first sorts out the usable blocks, then applies them in ascending number,
 * since each one may lengthen the bytes that the next is measured against, and last cuts the
 * result to the count in its first block. A value that cannot be used becomes a note and the rest
 * still applies.
 */
#include "display/MonitorEdid.h"

#include <algorithm>

#include "model/TextCase.h"

namespace quorvane {
namespace {

constexpr int kMostBlocks = 255;              // the first block plus at most 254 extensions
constexpr std::size_t kExtensionCount = 126;  // byte of the first block

// The block number a value's name gives: "0" to "254", digits only.
std::optional<int> BlockNumber(std::string_view name) {
    // Three digits at most, so the sum below cannot overflow. Leading zeros pass: "1" and "01"
    // both give 1.
    if (name.empty() || name.size() > 3 || name.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int number = 0;
    for (char c : name) number = number * 10 + (c - '0');
    if (number >= kMostBlocks) return std::nullopt;
    return number;
}

}  // namespace

bool SameInterfacePath(std::string_view a, std::string_view b) { return EqualIgnoringCase(a, b); }

std::optional<std::size_t> FindInterfacePath(const std::vector<std::string>& paths, std::string_view wanted) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (SameInterfacePath(paths[i], wanted)) return i;
    }
    return std::nullopt;
}

MergedEdid MergeEdidOverride(std::vector<std::uint8_t> read, const std::vector<OverrideBlock>& overrides) {
    MergedEdid merged;
    merged.bytes = std::move(read);
    struct Numbered {
        int number;
        const OverrideBlock* block;
    };
    std::vector<Numbered> blocks;
    for (const OverrideBlock& block : overrides) {
        const std::optional<int> number = BlockNumber(block.name);
        if (!number) {
            merged.notes.push_back("EDID_OVERRIDE value '" + block.name + "' is no block number; skipped");
        } else if (block.bytes.size() != kEdidBlockSize) {
            merged.notes.push_back("EDID_OVERRIDE block " + block.name + " has " + std::to_string(block.bytes.size()) +
                                   " bytes, not 128; skipped");
        } else {
            blocks.push_back({*number, &block});
        }
    }
    // Stable, so of two values with the same number the later one in `overrides` is copied last
    // and wins.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    for (const Numbered& numbered : blocks) {
        const std::size_t start = static_cast<std::size_t>(numbered.number) * kEdidBlockSize;
        // A partial block read at the end counts as that block.
        const std::size_t have = (merged.bytes.size() + kEdidBlockSize - 1) / kEdidBlockSize;
        // With 128 bytes read, `have` is 1: block 1 may follow, and then block 3 is skipped
        // because `have` is only 2.
        if (static_cast<std::size_t>(numbered.number) > have) {
            merged.notes.push_back("EDID_OVERRIDE block " + numbered.block->name + " follows no block " +
                                   std::to_string(numbered.number - 1) + "; skipped");
            continue;
        }
        // 200 bytes read count as two blocks, so block 2 starts at 256 and bytes 200 to 255 are
        // filled with zeros.
        if (merged.bytes.size() < start + kEdidBlockSize) merged.bytes.resize(start + kEdidBlockSize);
        std::copy(numbered.block->bytes.begin(), numbered.block->bytes.end(),
                  merged.bytes.begin() + static_cast<std::ptrdiff_t>(start));
        merged.overridden = true;
    }
    if (merged.overridden) {
        // An applied block leaves at least 128 bytes, so byte 126 exists here. A count of 1 wants
        // 256 bytes: 384 are cut to that, while 128 stay as they are.
        const std::size_t wanted = (std::size_t{merged.bytes[kExtensionCount]} + 1) * kEdidBlockSize;
        if (merged.bytes.size() > wanted) merged.bytes.resize(wanted);
    }
    return merged;
}

}  // namespace quorvane
