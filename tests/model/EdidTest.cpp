/*
 * Feeds ParseEdid byte blocks put together in memory and checks the Edid it returns:
 * identification, modes, native timing, range limits and the wording of the warnings. The free
 * functions each lay out one descriptor, extension block or timing; EdidBuilder places them in a
 * base block, and its Bytes fills in the extension count and checksums last, so a test that wants
 * broken bytes has to alter the vector afterwards. Modes are compared in list order, which makes
 * the order in which the parser visits its sources part of what is checked. One test reads monitor
 * data from files instead, and the LinkOf test fills an Edid by hand without parsing.
 */
#include "model/Edid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "model/Error.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Descriptor = std::array<std::uint8_t, 18>;
using Block = std::array<std::uint8_t, 128>;

// An 18-byte detailed timing; `flags` is byte 17 (0x1E: digital separate sync, +hsync +vsync).
Descriptor Dtd(std::uint32_t clockKHz, int hActive, int hBlank, int vActive, int vBlank, int hFront, int hSync,
               int vFront, int vSync, std::uint8_t flags = 0x1E) {
    // The descriptor counts the clock in units of 10 kHz, low byte first: 148500 kHz becomes
    // 14850, or 0x3A02, stored as 02 3A. Anything finer than 10 kHz is lost in the division.
    const unsigned clock = clockKHz / 10;
    // Sizes are wider than a byte, so each low byte stands alone and the high bits share a later
    // one. For 1920 (0x780) active and 280 (0x118) blank pixels, byte 4 is 0x71. The vertical
    // front porch and sync width share byte 10 by their low four bits, 4 and 5 giving 0x45, and
    // byte 11 collects what is left of all four sync figures.
    return {static_cast<std::uint8_t>(clock & 0xFF),
            static_cast<std::uint8_t>(clock >> 8),
            static_cast<std::uint8_t>(hActive & 0xFF),
            static_cast<std::uint8_t>(hBlank & 0xFF),
            static_cast<std::uint8_t>(((hActive >> 8) << 4) | (hBlank >> 8)),
            static_cast<std::uint8_t>(vActive & 0xFF),
            static_cast<std::uint8_t>(vBlank & 0xFF),
            static_cast<std::uint8_t>(((vActive >> 8) << 4) | (vBlank >> 8)),
            static_cast<std::uint8_t>(hFront & 0xFF),
            static_cast<std::uint8_t>(hSync & 0xFF),
            static_cast<std::uint8_t>(((vFront & 0x0F) << 4) | (vSync & 0x0F)),
            static_cast<std::uint8_t>(((hFront >> 8) << 6) | ((hSync >> 8) << 4) | ((vFront >> 4) << 2) | (vSync >> 4)),
            0,
            0,
            0,
            0,
            0,
            flags};
}

// The totals are 2200 by 1125, so 148500 kHz gives exactly 60 Hz. The tests rely on that when they
// compare the refresh and expect other sources of 1920x1080 at 60 Hz to merge with this one.
const Descriptor kDtd1920x1080 = Dtd(148500, 1920, 280, 1080, 45, 88, 44, 4, 5);

// Builds a text descriptor: three zero bytes, where a detailed timing would have its clock, then
// the tag, another zero and the text from byte 5. That leaves room for 13 characters, and the copy
// loop has no bound of its own, so callers must keep to it.
Descriptor Text(std::uint8_t tag, const std::string& text) {
    Descriptor d{0, 0, 0, tag, 0};
    std::size_t at = 5;
    for (char c : text) d[at++] = static_cast<std::uint8_t>(c);
    // A line feed ends a text shorter than 13 characters and spaces fill the rest. A text of
    // exactly 13 reaches the end of the descriptor and gets no terminator.
    if (at < 18) d[at++] = 0x0A;
    while (at < 18) d[at++] = 0x20;
    return d;
}

// Builds a range limits descriptor (tag 0xFD). The rates go in as raw bytes, so a figure above 255
// has to be passed as its remainder with the matching bit in `offsets`: 260 Hz is 5 with bit 1
// set. `clock10` counts tens of MHz, so 17 means 170.
Descriptor Range(std::uint8_t offsets, int vMin, int vMax, int hMin, int hMax, int clock10, std::uint8_t kind,
                 std::array<std::uint8_t, 7> rest = {0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}) {
    Descriptor d{0,
                 0,
                 0,
                 0xFD,
                 offsets,
                 static_cast<std::uint8_t>(vMin),
                 static_cast<std::uint8_t>(vMax),
                 static_cast<std::uint8_t>(hMin),
                 static_cast<std::uint8_t>(hMax),
                 static_cast<std::uint8_t>(clock10),
                 kind};
    // Bytes 11 to 17 depend on `kind`. The default is a line feed and spaces, the filler for kinds
    // without further figures; the CVT and secondary GTF cases pass seven bytes of their own.
    std::copy(rest.begin(), rest.end(), d.begin() + 11);
    return d;
}

// Tag 0x10 marks a descriptor slot as unused. The remaining bytes are zero through aggregate
// initialization.
const Descriptor kDummy = {0, 0, 0, 0x10};

// A base block of a made-up monitor (maker "EXA", product 0x1234) and its extensions.
class EdidBuilder {
public:
    // Sets up a block that parses without modes, native timing or range limits, so whatever a test
    // finds there comes from what the test added. Bytes not named here stay zero because base_ is
    // value-initialized.
    explicit EdidBuilder(int minor = 4, bool digital = true) {
        const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        std::copy(std::begin(header), std::end(header), base_.begin());
        // Three letters of five bits each, A being 1: E, X and A are 5, 24 and 1, which gives
        // 0x1701. This field is stored high byte first, unlike the product code and serial number
        // after it.
        const int id = (('E' - '@') << 10) | (('X' - '@') << 5) | ('A' - '@');
        base_[8] = static_cast<std::uint8_t>(id >> 8);
        base_[9] = static_cast<std::uint8_t>(id & 0xFF);
        base_[10] = 0x34;
        base_[11] = 0x12;
        // The serial number 0x12345678, low byte first.
        base_[12] = 0x78;
        base_[13] = 0x56;
        base_[14] = 0x34;
        base_[15] = 0x12;
        base_[16] = 10;
        // The year counts from 1990, so 30 is 2020.
        base_[17] = 30;
        base_[18] = 1;
        base_[19] = static_cast<std::uint8_t>(minor);
        // Bit 7 tells digital from analog input. In the digital value the low four bits are 5, the
        // interface code for DisplayPort.
        base_[20] = digital ? 0xA5 : 0x0E;
        base_[24] = 0x02;  // preferred timing is native
        // 01 01 is the code for an unused standard timing. Zeros would be skipped by the parser as
        // well, but this is the regular filler.
        for (int i = 0; i < 8; ++i) Standard(i, 0x01, 0x01);
        for (int i = 0; i < 4; ++i) Set(i, kDummy);
    }
    // `descriptor` runs from 0 to 3. The slots start at bytes 54, 72, 90 and 108, and the last one
    // ends at byte 125, right before the extension count.
    EdidBuilder& Set(int descriptor, const Descriptor& d) {
        std::copy(d.begin(), d.end(), base_.begin() + 0x36 + 18 * descriptor);
        return *this;
    }
    // `slot` runs from 0 to 7, two bytes each from 0x26; slot 7 ends at 0x35, where the first
    // descriptor follows.
    EdidBuilder& Standard(int slot, std::uint8_t first, std::uint8_t second) {
        base_[0x26 + 2 * slot] = first;
        base_[0x27 + 2 * slot] = second;
        return *this;
    }
    // Overwrites any byte of the base block, for fields without a setter. Values put at 126 and
    // 127 do not survive, since Bytes computes both.
    EdidBuilder& Byte(std::size_t at, std::uint8_t value) {
        base_[at] = value;
        return *this;
    }
    // Extensions come out in the order they were added. Byte 127 of the block given is replaced in
    // Bytes, so callers can leave it zero.
    EdidBuilder& Extension(const Block& block) {
        extensions_.push_back(block);
        return *this;
    }
    // With the extension count and every checksum right.
    std::vector<std::uint8_t> Bytes() const {
        // The count goes into a copy, which keeps Bytes const and lets a builder be extended and
        // turned into bytes again.
        Block base = base_;
        base[126] = static_cast<std::uint8_t>(extensions_.size());
        std::vector<std::uint8_t> out;
        for (Block block : Blocks(base)) {
            // Makes the 128 bytes of a block add up to 0 modulo 256. When the first 127 already
            // do, 256 - 0 wraps to 0 in the cast. The count has to be in place by now because the
            // sum covers it.
            block[127] = static_cast<std::uint8_t>(256 - std::accumulate(block.begin(), block.end() - 1, 0u) % 256);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    Edid Parse() const { return ParseEdid(Bytes(), "test"); }

private:
    std::vector<Block> Blocks(const Block& base) const {
        std::vector<Block> all{base};
        all.insert(all.end(), extensions_.begin(), extensions_.end());
        return all;
    }
    Block base_{};
    std::vector<Block> extensions_;
};

// A CTA-861 block (revision 3): its data blocks, then its detailed timings.
Block Cta(const std::vector<std::uint8_t>& dataBlocks, const std::vector<Descriptor>& dtds, int nativeCount = 0) {
    // Byte 2 is the offset at which detailed timings begin, 4 plus the length of the data blocks:
    // {0x41, 0x04} gives 6. The low four bits of byte 3 are the number of native timings.
    // Everything must fit before byte 127, which the builder fills with the checksum.
    Block b{0x02, 0x03, static_cast<std::uint8_t>(4 + dataBlocks.size()), static_cast<std::uint8_t>(nativeCount)};
    std::copy(dataBlocks.begin(), dataBlocks.end(), b.begin() + 4);
    std::size_t at = 4 + dataBlocks.size();
    for (const Descriptor& d : dtds) {
        std::copy(d.begin(), d.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        at += 18;
    }
    return b;
}

// A DisplayID 1.2 extension block with the given data blocks and a right section checksum.
Block DisplayId(const std::vector<std::uint8_t>& dataBlocks) {
    // Five bytes lead the block: the extension tag, then the section header with its version and
    // the length of its data blocks. With the section checksum behind the data, at most 121 bytes
    // of data fit before the block's own checksum.
    Block b{0x70, 0x12, static_cast<std::uint8_t>(dataBlocks.size()), 0x00, 0x00};
    std::copy(dataBlocks.begin(), dataBlocks.end(), b.begin() + 5);
    // The section checksum covers the section only, so the sum starts at byte 1 and leaves out the
    // extension tag. It is separate from byte 127, which Bytes adds later for the whole block.
    const unsigned sum =
        std::accumulate(b.begin() + 1, b.begin() + 5 + static_cast<std::ptrdiff_t>(dataBlocks.size()), 0u);
    b[5 + dataBlocks.size()] = static_cast<std::uint8_t>(256 - sum % 256);
    return b;
}

// A type I timing: 3840x2160 at 60 Hz (533.25 MHz), preferred when asked.
std::vector<std::uint8_t> TypeITiming(bool preferred) {
    // This format stores its figures less one: 53324 stands for 53325 units of 10 kHz. Likewise
    // 0x0EFF is 3839 for 3840 pixels, 159 is 160 blank pixels, and 47 and 31 are a front porch of
    // 48 and a sync of 32. The 0x80 after the 47 is the top bit of that 16-bit field and means
    // positive horizontal sync; the vertical counterpart is 0x00, so negative.
    const unsigned clock = 53325 - 1;
    return {static_cast<std::uint8_t>(clock & 0xFF),
            static_cast<std::uint8_t>((clock >> 8) & 0xFF),
            static_cast<std::uint8_t>(clock >> 16),
            static_cast<std::uint8_t>(preferred ? 0x84 : 0x04),
            0xFF,
            0x0E,
            159,
            0,
            47,
            0x80,
            31,
            0,
            0x6F,
            0x08,
            61,
            0,
            2,
            0x00,
            4,
            0};
}

// Puts all warnings into one string, so that a HasSubstr check passes whichever warning holds the
// words and however many others there are. It also serves as the failure message where counts
// differ.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// A buffer one byte short of a base block and an empty one must be told apart from a full block
// whose header is wrong. These are errors that stop the parse, in contrast to the warnings for
// damage further in.
TEST(Edid_ParseEdid, RefusesBytesThatAreNoEdidNamingTheSource) {
    std::vector<std::uint8_t> wrongHeader = EdidBuilder().Bytes();
    // This also makes the checksum wrong, yet the message expected is the one about the header.
    wrongHeader[7] = 0xFF;
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {{}, "monitor.bin is not an EDID: it holds 0 bytes, fewer than the 128 of a base block"},
        {std::vector<std::uint8_t>(127, 0),
         "monitor.bin is not an EDID: it holds 127 bytes, fewer than the 128 of a base block"},
        {wrongHeader, "monitor.bin is not an EDID: its first eight bytes are not the EDID header"},
    };
    for (const Case& c : cases) {
        try {
            ParseEdid(c.bytes, "monitor.bin");
            // ADD_FAILURE records the failure without throwing an Error, so the handler below does
            // not swallow it. An exception of another type would leave the test and fail it.
            ADD_FAILURE() << "no error for " << c.bytes.size() << " bytes";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(Edid_ParseEdid, ReadsTheIdentificationAndFeatures) {
    // Byte 24 is 0x03: bit 0 for continuous frequency and bit 1 for a native preferred timing. The
    // serial text has blanks at both ends to show that they are trimmed.
    const Edid edid = EdidBuilder(4, true)
                          .Byte(24, 0x03)
                          .Set(0, kDtd1920x1080)
                          .Set(1, Text(0xFC, "Example View"))
                          .Set(2, Text(0xFF, "  SN-0042  "))
                          .Parse();
    EXPECT_EQ(edid.maker, "EXA");
    EXPECT_EQ(edid.product, 0x1234);
    EXPECT_EQ(edid.serial, 0x12345678u);
    EXPECT_EQ(edid.week, 10);
    EXPECT_EQ(edid.year, 2020);
    EXPECT_EQ(edid.versionMajor, 1);
    EXPECT_EQ(edid.versionMinor, 4);
    EXPECT_TRUE(edid.digital);
    EXPECT_TRUE(edid.continuousFrequency);
    EXPECT_TRUE(edid.preferredIsNative);
    EXPECT_EQ(edid.name, "Example View");
    EXPECT_EQ(edid.serialText, "SN-0042");
    EXPECT_THAT(edid.warnings, IsEmpty());
    ASSERT_TRUE(edid.native);
    EXPECT_EQ(edid.native->width, 1920);
    EXPECT_EQ(edid.native->height, 1080);
    EXPECT_DOUBLE_EQ(edid.native->refresh, 60.0);
    EXPECT_EQ(edid.native->pixelClockKHz, 148500u);
    EXPECT_TRUE(edid.native->native);
    ASSERT_TRUE(edid.native->timing);
    // Back porches are not stored but derived from the blanking: 280 - 88 - 44 = 148 across and 45
    // - 4 - 5 = 36 down.
    EXPECT_EQ(edid.native->timing->hBackPorch, 148);
    EXPECT_EQ(edid.native->timing->vBackPorch, 36);
    EXPECT_TRUE(edid.native->timing->hSyncPositive);

    // Version 1.3 with byte 24 cleared: the same detailed timing is present, but no native mode
    // may be taken from it, and a warning says why.
    const Edid analog = EdidBuilder(3, false).Byte(24, 0x00).Set(0, kDtd1920x1080).Parse();
    EXPECT_FALSE(analog.digital);
    EXPECT_FALSE(analog.continuousFrequency);
    EXPECT_FALSE(analog.native);  // the preferred-timing bit clear, as edid-decode reads it
    EXPECT_THAT(Joined(analog.warnings), HasSubstr("does not mark its first detailed timing as preferred"));
}

// The two bytes of a standard timing and the mode they stand for. The width is (first + 31) * 8,
// so 0xD1 is 1920. The top two bits of the second byte choose the aspect ratio and the low six are
// the refresh less 60, so 0x4F is 4:3 at 75 Hz and 0xFF is 16:9 at 123 Hz.
struct StandardCase {
    int minor;
    std::uint8_t first, second;
    int width, height;
    double refresh;
};

TEST(Edid_ParseEdid, ReadsStandardTimingsWithTheAspectOfTheVersion) {
    // Codes that VESA's DMT gives a mode are that mode, at its exact refresh.
    const StandardCase cases[] = {
        {3, 0xD1, 0x00, 1920, 1200, 59.885},  // aspect code 00: 16:10 from 1.3 on (DMT 0x45)
        {4, 0xD1, 0x00, 1920, 1200, 59.885}, {2, 0xD1, 0x00, 1920, 1920, 60},  // 1:1 before: no DMT mode
        {4, 0x61, 0x4F, 1024, 768, 75.029},                                    // 4:3, 60 + 15 Hz (DMT 0x12)
        {4, 0x61, 0x4C, 1024, 768, 70.069},                                    // 60 + 12 Hz, but DMT 0x11 is 70 Hz
        {4, 0x81, 0x80, 1280, 1024, 60.020},                                   // 5:4 (DMT 0x23)
        {4, 0xD1, 0xFF, 1920, 1080, 123},                                      // 16:9, the highest refresh
        {4, 0x81, 0x0A, 1280, 800, 70},
    };
    for (const StandardCase& c : cases) {
        // to_string takes the byte as an int, so the trace shows a number such as 209 and not a
        // character.
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second) + " in 1." + std::to_string(c.minor));
        const Edid edid = EdidBuilder(c.minor).Standard(3, c.first, c.second).Parse();
        // The other seven slots and all four descriptors are unused, so exactly one mode can
        // appear; the ASSERT also guards the indexing below.
        ASSERT_EQ(edid.modes.size(), 1u);
        EXPECT_EQ(edid.modes[0].width, c.width);
        EXPECT_EQ(edid.modes[0].height, c.height);
        // The table gives three decimals, and half a unit of the last one is the tolerance. It is
        // tight enough to tell 59.885 from a nominal 60.
        EXPECT_NEAR(edid.modes[0].refresh, c.refresh, 0.0005);
        EXPECT_EQ(edid.modes[0].source, ModeSource::Standard);
    }
    // Unused slots: 01 01, 00 00 and 20 20.
    EXPECT_THAT(EdidBuilder().Standard(0, 0x00, 0x00).Standard(1, 0x20, 0x20).Parse().modes, IsEmpty());
}

TEST(Edid_ParseEdid, ReadsEstablishedTimings) {
    // One bit is one mode: 0x21 in the first byte is 640x480 and 800x600, both at 60 Hz, 0x10 in
    // the second is the interlaced 1024x768, and 0x80 in the third is 1152x870. The expected list
    // follows the bytes, and within a byte runs from the high bit to the low.
    const Edid edid = EdidBuilder().Byte(0x23, 0x21).Byte(0x24, 0x10).Byte(0x25, 0x80).Parse();
    ASSERT_EQ(edid.modes.size(), 4u);
    const auto summary = [](const EdidMode& m) {
        // Adding 0.5 before the cut rounds to the nearest whole number, so 59.94 reads as 60 and
        // 86.96 as 87.
        return std::to_string(m.width) + "x" + std::to_string(m.height) + (m.interlaced ? "i" : "") + "@" +
               std::to_string(static_cast<int>(m.refresh + 0.5)) + " " + std::string(ModeSourceText(m.source));
    };
    std::vector<std::string> got;
    for (const EdidMode& m : edid.modes) got.push_back(summary(m));
    EXPECT_THAT(got, ElementsAre("640x480@60 established", "800x600@60 established", "1024x768i@87 established",
                                 "1152x870@75 established"));
}

struct RangeCase {
    const char* name;
    int minor;
    Descriptor descriptor;
    int vMin, vMax, hMin, hMax;
    // In MHz, ten times the byte of the descriptor. It is empty when that byte is 0, which states
    // no limit.
    std::optional<int> maxClock;
    RangeLimitsKind kind;
    const char* warning;  // part of the one warning expected, or empty
};

TEST(Edid_ParseEdid, ReadsRangeLimits) {
    // The offset bits add 255 from version 1.4 on: 5 with 0x02 is 260 Hz. With 0x0A in a 1.3 block
    // the same kind of bits are ignored and 75 Hz and 255 kHz stand as written. A range that is
    // 0-0 or has its lowest above its highest becomes 0 and 0 with a warning, while the other
    // range and the clock are kept.
    const RangeCase cases[] = {
        {"GTF", 3, Range(0, 56, 76, 30, 83, 17, 0x00), 56, 76, 30, 83, 170, RangeLimitsKind::Gtf, ""},
        {"bare", 4, Range(0, 48, 144, 30, 160, 33, 0x01), 48, 144, 30, 160, 330, RangeLimitsKind::Bare, ""},
        {"no clock", 4, Range(0, 48, 75, 30, 83, 0, 0x01), 48, 75, 30, 83, std::nullopt, RangeLimitsKind::Bare, ""},
        {"1.4: +255 on the highest refresh", 4, Range(0x02, 48, 5, 30, 83, 33, 0x01), 48, 260, 30, 83, 330,
         RangeLimitsKind::Bare, ""},
        {"1.4: +255 on both refreshes", 4, Range(0x03, 5, 10, 30, 83, 33, 0x01), 260, 265, 30, 83, 330,
         RangeLimitsKind::Bare, ""},
        {"1.4: +255 on the highest horizontal rate", 4, Range(0x08, 48, 144, 30, 255, 107, 0x01), 48, 144, 30, 510,
         1070, RangeLimitsKind::Bare, ""},
        {"1.4: +255 on both horizontal rates", 4, Range(0x0C, 48, 144, 1, 5, 107, 0x01), 48, 144, 256, 260, 1070,
         RangeLimitsKind::Bare, ""},
        {"1.3 knows no offsets", 3, Range(0x0A, 48, 75, 30, 255, 33, 0x00), 48, 75, 30, 255, 330, RangeLimitsKind::Gtf,
         ""},
        {"0-0 kHz", 4, Range(0, 56, 76, 0, 0, 17, 0x00), 56, 76, 0, 0, 170, RangeLimitsKind::Gtf,
         "horizontal range of 0-0 kHz; it is left out"},
        {"lowest above highest", 4, Range(0, 76, 56, 30, 83, 17, 0x00), 0, 0, 30, 83, 170, RangeLimitsKind::Gtf,
         "vertical range of 76-56 Hz; it is left out"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Edid edid = EdidBuilder(c.minor).Set(3, c.descriptor).Parse();
        ASSERT_TRUE(edid.limits);
        EXPECT_EQ(edid.limits->vMinHz, c.vMin);
        EXPECT_EQ(edid.limits->vMaxHz, c.vMax);
        EXPECT_EQ(edid.limits->hMinKHz, c.hMin);
        EXPECT_EQ(edid.limits->hMaxKHz, c.hMax);
        EXPECT_EQ(edid.limits->maxPixelClockMHz, c.maxClock);
        EXPECT_EQ(edid.limits->kind, c.kind);
        // No case has the CVT kind, 0x04, which is the one that sets this flag in the next test.
        EXPECT_FALSE(edid.limits->cvtSupported);
        if (*c.warning) {
            ASSERT_EQ(edid.warnings.size(), 1u);
            EXPECT_THAT(edid.warnings[0], HasSubstr(c.warning));
        } else {
            EXPECT_THAT(edid.warnings, IsEmpty());
        }
    }
}

TEST(Edid_ParseEdid, ReadsTheCvtAndSecondaryGtfPartsOfRangeLimits) {
    // CVT 1.1; 140 MHz less 11 x 0.25; (2 x 256 + 5) x 8 = 4136 pixels; RB and standard blanking.
    const Edid cvt =
        EdidBuilder().Set(3, Range(0, 50, 77, 30, 83, 14, 0x04, {0x11, 0x2E, 0x05, 0xF8, 0x58, 0xF0, 0x00})).Parse();
    ASSERT_TRUE(cvt.limits);
    EXPECT_EQ(cvt.limits->kind, RangeLimitsKind::Cvt);
    EXPECT_TRUE(cvt.limits->cvtSupported);
    EXPECT_EQ(cvt.limits->maxPixelClockMHz, 140);
    // The coarse figure stays at 140 beside the finer one, and PixelClockLimitMHz prefers the
    // finer. Quarters of a MHz are exact in binary, which is why plain equality on doubles works
    // here.
    EXPECT_EQ(cvt.limits->exactMaxPixelClockMHz, 137.25);
    EXPECT_EQ(cvt.limits->PixelClockLimitMHz(), 137.25);
    EXPECT_EQ(cvt.limits->maxActivePixels, 4136);
    EXPECT_TRUE(cvt.limits->reducedBlanking);
    EXPECT_TRUE(cvt.limits->standardBlanking);

    // The two zero bytes take nothing off the clock and set no width limit. Of the blanking bits
    // only 0x10, reduced blanking, is left from the 0x58 above.
    const Edid rbOnly =
        EdidBuilder().Set(3, Range(0, 50, 77, 30, 83, 14, 0x04, {0x11, 0x00, 0x00, 0xF8, 0x10, 0xF0, 0x00})).Parse();
    EXPECT_FALSE(rbOnly.limits->maxActivePixels);  // 0: no limit
    EXPECT_TRUE(rbOnly.limits->reducedBlanking);
    EXPECT_FALSE(rbOnly.limits->standardBlanking);
    EXPECT_EQ(rbOnly.limits->exactMaxPixelClockMHz, 140.0);

    // The finer figure may take off up to 15.75 MHz: where that leaves no
    // clock, the limit is left out with a warning.
    const struct {
        std::uint8_t fine;  // byte 12: the quarter MHz to take off, times 4
        std::optional<double> limit;
        const char* warning;
    } clocks[] = {
        {0xFC, std::nullopt, "the CVT range limits give a pixel clock of up to -5.75 MHz; it is left out"},
        {0xA0, std::nullopt, "the CVT range limits give a pixel clock of up to 0 MHz; it is left out"},
        {0x9C, 0.25, nullptr},
    };
    for (const auto& c : clocks) {
        // The coarse clock is 10 MHz. 0xFC takes off 63 quarters and leaves -5.75, 0xA0 takes off
        // 40 and leaves 0, and 0x9C takes off 39 and leaves 0.25, the smallest limit that is kept.
        const Edid edid = EdidBuilder()
                              .Set(3, Range(0, 50, 77, 30, 83, 1, 0x04, {0x11, c.fine, 0x00, 0xF8, 0x10, 0xF0, 0x00}))
                              .Parse();
        EXPECT_EQ(edid.limits->PixelClockLimitMHz(), c.limit) << int(c.fine);
        EXPECT_EQ(edid.warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << int(c.fine);
    }

    // The start frequency is stored halved, 0x28 for 80 kHz, and C and J doubled, 0x50 for 40 and
    // 0x28 for 20. M takes two bytes, low byte first: 0x0258 is 600.
    const Edid secondary =
        EdidBuilder().Set(3, Range(0, 50, 77, 30, 83, 14, 0x02, {0x00, 0x28, 0x50, 0x58, 0x02, 0x80, 0x28})).Parse();
    ASSERT_TRUE(secondary.limits->gtfSecondary);
    EXPECT_EQ(secondary.limits->kind, RangeLimitsKind::GtfSecondary);
    EXPECT_EQ(secondary.limits->gtfSecondary->startKHz, 80);
    EXPECT_EQ(secondary.limits->gtfSecondary->c, 40);
    EXPECT_EQ(secondary.limits->gtfSecondary->m, 600);
    EXPECT_EQ(secondary.limits->gtfSecondary->k, 128);
    EXPECT_EQ(secondary.limits->gtfSecondary->j, 20);
}

TEST(Edid_ParseEdid, WarnsOfBrokenBlocksAndReadsOn) {
    const std::vector<std::uint8_t> good =
        EdidBuilder().Set(0, kDtd1920x1080).Set(1, Text(0xFC, "Example View")).Extension(Cta({0x41, 0x04}, {})).Bytes();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> warnings;
        std::size_t modes;
    };
    std::vector<std::uint8_t> badBase = good;
    badBase[127] ^= 0x01;
    std::vector<std::uint8_t> badCta = good;
    badCta[255] = static_cast<std::uint8_t>(badCta[255] + 2);
    // Cuts the extension after 72 bytes. It is then left out, which costs its mode and brings a
    // second warning about the count.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 200);
    std::vector<std::uint8_t> baseOnly(good.begin(), good.begin() + 128);
    std::vector<std::uint8_t> unannounced = good;
    unannounced[126] = 0;
    // The count drops by one, so the checksum has to rise by one. Otherwise a checksum warning
    // would join the one under test.
    unannounced[127] = static_cast<std::uint8_t>(unannounced[127] + 1);
    const Case cases[] = {
        {"whole", good, {}, 2},
        {"base checksum", badBase, {"block 0 has a wrong checksum"}, 2},
        {"CTA checksum", badCta, {"block 1 has a wrong checksum"}, 2},
        {"truncated extension",
         truncated,
         {"block 1 is truncated: 72 of its 128 bytes are there; it is left out",
          "the base block announces 1 extension blocks but 0 follow"},
         1},
        {"missing extension", baseOnly, {"the base block announces 1 extension blocks but 0 follow"}, 1},
        {"unannounced extension",
         unannounced,
         {"the base block announces 0 extension blocks but 1 follow; all are read"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Edid edid = ParseEdid(c.bytes, "test");
        EXPECT_EQ(edid.name, "Example View");
        EXPECT_EQ(edid.modes.size(), c.modes);
        ASSERT_EQ(edid.warnings.size(), c.warnings.size()) << Joined(edid.warnings);
        for (std::size_t i = 0; i < c.warnings.size(); ++i) EXPECT_THAT(edid.warnings[i], HasSubstr(c.warnings[i]));
    }
}

TEST(Edid_ParseEdid, ReadsCtaVideoCodesAndDetailedTimings) {
    // Video data block: VIC 16 native (0x90), VIC 4, VIC 97 (2160p60), VIC 193 (5120x2160 at 120 Hz), VIC 0 (unknown);
    // a YCbCr 4:2:0 video data block with VIC 96 (2160p50); one detailed timing, counted native.
    const Edid edid = EdidBuilder()
                          .Set(0, kDtd1920x1080)
                          .Extension(Cta({0x45, 0x90, 0x04, 0x61, 0xC1, 0x00, 0xE2, 0x0E, 0x60},
                                         {Dtd(241500, 2560, 160, 1440, 41, 48, 32, 3, 5)}, 2))
                          .Parse();
    // 0x45 heads five video codes and 0xE2 an extended block of two bytes, 0x0E being the 4:2:0
    // kind. VIC 16 adds no entry, since it is the mode of the base block's detailed timing, which
    // is listed first.
    std::vector<std::string> got;
    for (const EdidMode& m : edid.modes) {
        got.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "@" +
                      std::to_string(static_cast<int>(m.refresh + 0.5)) + " " + std::string(ModeSourceText(m.source)) +
                      (m.native ? " native" : "") + " " + std::to_string(m.pixelClockKHz.value_or(0)));
    }
    EXPECT_THAT(got, ElementsAre("1920x1080@60 detailed native 148500", "1280x720@60 cta 74250",
                                 "3840x2160@60 cta 594000", "5120x2160@120 cta 1485000", "3840x2160@50 cta 594000",
                                 "2560x1440@60 detailed native 241500"));
    ASSERT_EQ(edid.warnings.size(), 1u);
    EXPECT_EQ(edid.warnings[0], "block 1 (CTA-861) names video code 0, which no mode has");
    EXPECT_EQ(edid.detailed.size(), 2u);
}

TEST(Edid_ParseEdid, ReadsDisplayIdTimingsAndRangeLimits) {
    std::vector<std::uint8_t> blocks = {0x03, 0x00, 20};
    const std::vector<std::uint8_t> timing = TypeITiming(true);
    blocks.insert(blocks.end(), timing.begin(), timing.end());
    // Range limits: 10.00-600.00 MHz, 30-140 kHz, 24-75 Hz, CVT and reduced blanking.
    const std::vector<std::uint8_t> range = {0x09, 0x00, 15,   0xE7, 0x03, 0x00, 0x5F, 0xEA, 0x00,
                                             30,   140,  0x50, 0x00, 24,   75,   0x1E, 0x00, 0x60};
    blocks.insert(blocks.end(), range.begin(), range.end());
    // An unknown data block (tag 0x7F) between them changes nothing.
    const std::vector<std::uint8_t> unknown = {0x7F, 0x00, 2, 0xAA, 0xBB};
    // The block goes in front, so both known blocks are reached only by stepping over it by its
    // stated length.
    blocks.insert(blocks.begin(), unknown.begin(), unknown.end());

    const Edid edid = EdidBuilder().Extension(DisplayId(blocks)).Parse();
    EXPECT_THAT(edid.warnings, IsEmpty());
    ASSERT_EQ(edid.modes.size(), 1u);
    EXPECT_EQ(edid.modes[0].width, 3840);
    EXPECT_EQ(edid.modes[0].height, 2160);
    EXPECT_EQ(edid.modes[0].source, ModeSource::DisplayId);
    EXPECT_EQ(edid.modes[0].pixelClockKHz, 533250u);
    // 533.25 MHz over totals of 4000 by 2222 pixels.
    EXPECT_NEAR(edid.modes[0].refresh, 59.9966, 0.0001);
    ASSERT_TRUE(edid.modes[0].timing);
    EXPECT_EQ(edid.modes[0].timing->hFrontPorch, 48);
    EXPECT_EQ(edid.modes[0].timing->hSync, 32);
    EXPECT_EQ(edid.modes[0].timing->hBackPorch, 80);
    EXPECT_TRUE(edid.modes[0].timing->hSyncPositive);
    EXPECT_FALSE(edid.modes[0].timing->vSyncPositive);
    // No detailed timing in the base block: the preferred DisplayID timing is the native one.
    ASSERT_TRUE(edid.native);
    EXPECT_EQ(edid.native->width, 3840);
    ASSERT_TRUE(edid.limits);
    EXPECT_EQ(edid.limits->kind, RangeLimitsKind::DisplayId);
    EXPECT_EQ(edid.limits->vMinHz, 24);
    EXPECT_EQ(edid.limits->vMaxHz, 75);
    EXPECT_EQ(edid.limits->hMinKHz, 30);
    EXPECT_EQ(edid.limits->hMaxKHz, 140);
    EXPECT_EQ(edid.limits->exactMaxPixelClockMHz, 600.0);
    EXPECT_TRUE(edid.limits->cvtSupported);
    EXPECT_TRUE(edid.limits->reducedBlanking);

    // The base block's own range limits come first.
    const Edid both = EdidBuilder().Set(3, Range(0, 56, 76, 30, 83, 17, 0x00)).Extension(DisplayId(blocks)).Parse();
    EXPECT_EQ(both.limits->kind, RangeLimitsKind::Gtf);
}

TEST(Edid_ParseEdid, ReadsTheDmtModesADisplayIdBlockLists) {
    // Bit n lists DMT ID n + 1: 0x04 (640x480 60 Hz), 0x0F (1024x768 interlaced),
    // 0x11 (1024x768 70 Hz); an eleventh byte (0x51, 1366x768) is not read.
    const std::vector<std::uint8_t> blocks = {0x07, 0x00, 11, 0x08, 0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const Edid edid = EdidBuilder().Extension(DisplayId(blocks)).Parse();
    EXPECT_THAT(edid.warnings, IsEmpty());
    ASSERT_EQ(edid.modes.size(), 3u);
    const struct {
        int width, height;
        double refresh;
        bool interlaced;
    } expected[] = {{640, 480, 59.940476, false}, {1024, 768, 86.957532, true}, {1024, 768, 70.069359, false}};
    for (std::size_t i = 0; i < edid.modes.size(); ++i) {
        EXPECT_EQ(edid.modes[i].width, expected[i].width);
        EXPECT_EQ(edid.modes[i].height, expected[i].height);
        EXPECT_NEAR(edid.modes[i].refresh, expected[i].refresh, 0.000001);
        EXPECT_EQ(edid.modes[i].interlaced, expected[i].interlaced);
        EXPECT_EQ(edid.modes[i].source, ModeSource::DisplayId);
    }
}

// A horizontal range that is out of order is set to 0-0 with a warning, but the limits as a whole
// remain.
TEST(Edid_ParseEdid, LeavesOutADisplayIdHorizontalRangeThatIsNoRange) {
    struct Case {
        std::uint8_t hMin, hMax;
        int expectedMin, expectedMax;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {30, 140, 30, 140, ""},
        {140, 30, 0, 0, "horizontal range of 140-30 kHz; it is left out"},
        {102, 0, 0, 0, "horizontal range of 102-0 kHz; it is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hMin) + "-" + std::to_string(c.hMax));
        const std::vector<std::uint8_t> range = {0x09,   0x00,   15,   0xE7, 0x03, 0x00, 0x5F, 0xEA, 0x00,
                                                 c.hMin, c.hMax, 0x50, 0x00, 24,   75,   0x1E, 0x00, 0x60};
        const Edid edid = EdidBuilder().Extension(DisplayId(range)).Parse();
        ASSERT_TRUE(edid.limits);
        EXPECT_EQ(edid.limits->hMinKHz, c.expectedMin);
        EXPECT_EQ(edid.limits->hMaxKHz, c.expectedMax);
        if (*c.warning) {
            EXPECT_THAT(Joined(edid.warnings), HasSubstr(c.warning));
        } else {
            EXPECT_THAT(edid.warnings, IsEmpty());
        }
    }
}

TEST(Edid_ParseEdid, WarnsOfDisplayIdBlocksThatRunPastTheirSection) {
    // The data block claims 40 bytes where its section holds 3, so no timing may be read from it.
    Block block = DisplayId({0x03, 0x00, 40, 1, 2, 3});
    const Edid edid = EdidBuilder().Extension(block).Parse();
    EXPECT_THAT(edid.modes, IsEmpty());
    ASSERT_EQ(edid.warnings.size(), 1u);
    EXPECT_THAT(edid.warnings[0], HasSubstr("running past its section"));

    // The section checksum is not recomputed for the new length, so the check below looks for its
    // words among all the warnings.
    block[2] = 200;  // a section longer than the block
    const Edid longer = EdidBuilder().Extension(block).Parse();
    EXPECT_THAT(Joined(longer.warnings), HasSubstr("past the block"));
}

TEST(Edid_ParseEdid, SkipsUnknownExtensionBlocks) {
    Block vendor{0x7F, 0x01, 0x02, 0x03};
    // The unknown block stands before the CTA block, whose mode must still be found: two modes in
    // all, and no warning.
    const Edid edid = EdidBuilder().Set(0, kDtd1920x1080).Extension(vendor).Extension(Cta({0x41, 0x04}, {})).Parse();
    EXPECT_THAT(edid.warnings, IsEmpty());
    EXPECT_EQ(edid.modes.size(), 2u);
}

TEST(Edid_ParseEdid, ListsEachModeOnceKeepingTheFirstSource) {
    // 1920x1080 at 60 Hz as a detailed timing, a standard timing and a CTA code;
    // 640x480 at 59.94 Hz established and as CTA code 1.
    const Edid edid = EdidBuilder()
                          .Set(0, kDtd1920x1080)
                          .Standard(0, 0xD1, 0xC0)
                          .Byte(0x23, 0x20)
                          .Extension(Cta({0x42, 0x10, 0x01}, {}))
                          .Parse();
    // The detailed timing comes first although the established bits lie earlier in the block. The
    // standard and CTA repeats are dropped.
    ASSERT_EQ(edid.modes.size(), 2u);
    EXPECT_EQ(edid.modes[0].source, ModeSource::Detailed);
    EXPECT_EQ(edid.modes[1].source, ModeSource::Established);
}

std::vector<std::uint8_t> ReadDataFile(const std::string& name) {
    // Binary mode keeps the bytes from being translated, and the stream buffer iterators skip no
    // whitespace. If the file cannot be opened, the vector is empty and ParseEdid throws.
    std::ifstream in(std::string(QUORVANE_EDID_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Edid_ParseEdid, ReadsARealEdidWithAWrongChecksumAsTheRightOne) {
    const Edid good = ParseEdid(ReadDataFile("dell-2408wfp-dp"), "good");
    const Edid bad = ParseEdid(ReadDataFile("dell-2408wfp-dp-bad-checksum"), "bad");
    EXPECT_THAT(good.warnings, IsEmpty());
    EXPECT_THAT(bad.warnings, ElementsAre("block 0 has a wrong checksum 0x93 (should be 0x92)"));
    EXPECT_EQ(bad.name, good.name);
    EXPECT_EQ(bad.modes.size(), good.modes.size());
    ASSERT_TRUE(bad.limits);
    EXPECT_EQ(bad.limits->vMaxHz, 76);
}

TEST(Edid_LinkOf, TakesTheLinkAndItsLimitFromWhatTheEdidStates) {
    struct Case {
        const char* name;
        int digitalInterface;
        bool hdmiBlock;
        std::optional<int> hdmiClock, forumRate;
        std::optional<std::uint32_t> fastestListedKHz;
        LinkLimit want;
    };
    // An HDMI block outweighs the interface code. A Forum rate counts only above 340 MHz; at 340
    // or less the HDMI block's own clock is used, or no limit if there is none. For DVI the
    // fastest listed mode decides: up to 165 MHz is a single link, and 268 MHz needs two, so the
    // limit doubles to 330.
    const Case cases[] = {
        {"analog or 1.3", 0, false, std::nullopt, std::nullopt, std::nullopt, {}},
        {"MDDI", 4, false, std::nullopt, std::nullopt, std::nullopt, {}},
        {"DisplayPort", 5, false, std::nullopt, std::nullopt, 533250, {VideoLink::DisplayPort, std::nullopt, ""}},
        {"DVI, single link", 1, false, std::nullopt, std::nullopt, 165000, {VideoLink::Dvi, 165, "single link"}},
        {"DVI, dual link", 1, false, std::nullopt, std::nullopt, 268000, {VideoLink::Dvi, 330, "dual link"}},
        {"HDMI-b, no figure", 3, false, std::nullopt, std::nullopt, std::nullopt, {VideoLink::Hdmi, std::nullopt, ""}},
        {"HDMI block on a DisplayPort base",
         5,
         true,
         300,
         std::nullopt,
         std::nullopt,
         {VideoLink::Hdmi, 300, "HDMI block"}},
        {"Forum rate above 340", 2, true, 300, 600, std::nullopt, {VideoLink::Hdmi, 600, "HDMI Forum block"}},
        {"Forum rate of 340 or less", 0, true, 165, 340, std::nullopt, {VideoLink::Hdmi, 165, "HDMI block"}},
        {"Forum rate without a clock", 0, true, std::nullopt, 300, std::nullopt, {VideoLink::Hdmi, std::nullopt, ""}},
    };
    for (const Case& c : cases) {
        Edid edid;
        edid.digitalInterface = c.digitalInterface;
        edid.hdmiBlock = c.hdmiBlock;
        edid.hdmiMaxTmdsClockMHz = c.hdmiClock;
        edid.hdmiForumMaxTmdsRateMHz = c.forumRate;
        EdidMode mode;
        mode.width = 1920;
        mode.height = 1080;
        mode.refresh = 60;
        mode.pixelClockKHz = 148500;
        edid.modes.push_back(mode);
        // push_back stored a copy, so changing `mode` here makes a second, wider entry and leaves
        // the first one as it was.
        if (c.fastestListedKHz) {
            mode.width = 2560;
            mode.pixelClockKHz = *c.fastestListedKHz;
            edid.modes.push_back(mode);
        }
        EXPECT_EQ(LinkOf(edid), c.want) << c.name;
    }
}

}  // namespace
}  // namespace quorvane
