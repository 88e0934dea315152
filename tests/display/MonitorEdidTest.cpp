// The portable rules of the monitors' EDIDs: which SetupAPI interface is the
// monitor EnumDisplayDevices names, and how EDID_OVERRIDE blocks replace the
// blocks Windows read.
#include "display/MonitorEdid.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks two functions through tables of inputs and expected results, using plain strings and
// bytes instead of a real monitor. The first looks up a device path in a list and gives its index.
// The second lays numbered override blocks over the EDID bytes already read and reports what it
// skipped. Small helpers build EDIDs from blocks with distinct fill bytes, so a wrong result shows
// which block went where.
TEST(MonitorEdid_FindInterfacePath, MatchesIgnoringLetterCaseOnly) {
    // As Wine gives them: EnumDisplayDevices in capitals, SetupAPI in small letters.
    const std::vector<std::string> paths{
        "\\\\?\\display#exm1234#5&1a2b3c&0&uid4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
        "\\\\?\\display#default_monitor#0000&0000#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
    };
    struct Case {
        const char* wanted;
        // An index into `paths`, not a flag. The first two rows expect 1 and 0, so returning the
        // first entry regardless would fail.
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {"\\\\?\\DISPLAY#Default_Monitor#0000&0000#{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}", 1},
        {"\\\\?\\DISPLAY#EXM1234#5&1a2b3c&0&UID4352#{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}", 0},
        // another instance, a missing separator, a prefix of one: no match
        {"\\\\?\\DISPLAY#Default_Monitor#0000&0001#{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}", std::nullopt},
        {"\\\\?\\DISPLAY#Default_Monitor#0000&0000{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}", std::nullopt},
        {"\\\\?\\DISPLAY#Default_Monitor#0000&0000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FindInterfacePath(paths, c.wanted), c.found) << c.wanted;
    EXPECT_EQ(FindInterfacePath({}, "x"), std::nullopt);
}

// A block of 128 bytes, each `fill`, with `extensions` at byte 126.
std::vector<std::uint8_t> Block(std::uint8_t fill, std::uint8_t extensions) {
    // Apart from the size and byte 126 the content is just the fill, with no real header or
    // checksum. The merge therefore has to pass block contents through unaltered for the
    // comparisons to hold.
    std::vector<std::uint8_t> block(kEdidBlockSize, fill);
    block[126] = extensions;
    return block;
}

// Blocks are laid end to end, so block n starts at byte n * 128.
std::vector<std::uint8_t> Join(const std::vector<std::vector<std::uint8_t>>& blocks) {
    std::vector<std::uint8_t> bytes;
    for (const auto& block : blocks) bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

TEST(MonitorEdid_MergeEdidOverride, BlocksReplaceTheirNumberAsWindowsDoes) {
    const auto base = Block(0xA0, 1);
    const auto cta = Block(0xC0, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> read;
        std::vector<OverrideBlock> overrides;
        std::vector<std::uint8_t> expected;
        // Stays false when each override was skipped, even though notes were produced.
        bool overridden;
        // Compared as a whole, so the notes must come in the order of the override values that
        // caused them.
        std::vector<std::string> notes;
    };
    // The result's length follows the count in block 0 and the blocks that exist. Two blocks read
    // with block 0 replaced by one counting 0 give 128 bytes, while a count of 2 with only block 1
    // present gives 256, without padding. Overrides may come in any order: 1 before 0 still builds
    // both. A block needs its predecessor, so block 3 over a single block is skipped.
    const Case cases[] = {
        {"no override", Join({base, cta}), {}, Join({base, cta}), false, {}},
        {"the extension replaced", Join({base, cta}), {{"1", Block(0xEE, 0)}}, Join({base, Block(0xEE, 0)}), true, {}},
        // a first block that counts no extension drops the one read (a common repair)
        {"first block without extensions", Join({base, cta}), {{"0", Block(0xBB, 0)}}, Block(0xBB, 0), true, {}},
        {"an extension added", base, {{"1", Block(0xEE, 0)}}, Join({base, Block(0xEE, 0)}), true, {}},
        {"nothing read", {}, {{"1", cta}, {"0", base}}, Join({base, cta}), true, {}},
        {"nothing read, the first block missing",
         {},
         {{"1", cta}},
         {},
         false,
         {"EDID_OVERRIDE block 1 follows no block 0; skipped"}},
        {"a gap", base, {{"3", cta}}, base, false, {"EDID_OVERRIDE block 3 follows no block 2; skipped"}},
        {"more extensions counted than there are", Block(0xA0, 2), {{"1", cta}}, Join({Block(0xA0, 2), cta}), true, {}},
        {"values that are no block",
         base,
         {{"Default", cta}, {"01x", cta}, {"255", cta}, {"1", std::vector<std::uint8_t>(127, 1)}, {"", cta}},
         base,
         false,
         {"EDID_OVERRIDE value 'Default' is no block number; skipped",
          "EDID_OVERRIDE value '01x' is no block number; skipped",
          "EDID_OVERRIDE value '255' is no block number; skipped",
          "EDID_OVERRIDE block 1 has 127 bytes, not 128; skipped",
          "EDID_OVERRIDE value '' is no block number; skipped"}},
    };
    for (const Case& c : cases) {
        const MergedEdid merged = MergeEdidOverride(c.read, c.overrides);
        EXPECT_EQ(merged.bytes, c.expected) << c.name;
        EXPECT_EQ(merged.overridden, c.overridden) << c.name;
        EXPECT_EQ(merged.notes, c.notes) << c.name;
    }
}

}  // namespace
}  // namespace quorvane
