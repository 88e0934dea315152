/*
 * Pins the conversion between a mode text such as "1920x1080 60Hz" and an eight-byte
 * packed-decimal record, and the packing of a save list into blocks of such records. Bytes 0-1
 * hold the width, 2-3 the height and 6-7 the refresh rate, four decimal digits to a number.
 * Encoding accepts odd characters and fails on length, while decoding insists on decimal digits
 * and a height it can divide by. The decode tables also drive the RecordFault tests, so both
 * functions must agree on which records are bad. Round trips cover the numbers of up to four
 * digits.
 */
#include "model/ModeRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "model/Ratios.h"
#include "model/Error.h"
#include "model/ModeList.h"
#include "model/ModeText.h"

namespace quorvane {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// ---- HexByteValue ---------------------------------------------------------

struct HexCase {
    const char* text;
    std::uint32_t expected;
};

// A character that is no hex digit counts as zero but keeps its place: "9 " gives 0x90 and "G1"
// gives 0x01. The last character weighs 1, so a lone "1" gives 0x01, and "1234" shows that the
// input may be longer than two characters.
const HexCase kHexCases[] = {
    {"19", 0x19}, {"60", 0x60}, {"00", 0x00}, {"0a", 0x0A}, {"9 ", 0x90},     {"G1", 0x01},
    {"ff", 0xFF}, {"FF", 0xFF}, {"aB", 0xAB}, {"09", 0x09}, {"90", 0x90},     {"$7", 0x07},
    {"", 0},      {"1", 0x01},  {"g", 0},     {"zz", 0},    {"1234", 0x1234},
};

TEST(ModeRecord_HexByteValue, DigitsWeighFromTheLastCharacter) {
    for (const auto& c : kHexCases) {
        EXPECT_EQ(HexByteValue(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ModeRecord_HexByteValue, EveryTwoDecimalDigitsGiveTheirPackedByte) {
    for (int n = 0; n <= 99; ++n) {
        // The braces pick the character-list constructor; parentheses would read the first
        // character as a repeat count. For n = 42 the pair is "42".
        const std::string pair{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
        // Each decimal digit takes four bits, so "42" must give 4 * 16 + 2 = 66, which is 0x42.
        EXPECT_EQ(HexByteValue(pair), static_cast<std::uint32_t>((n / 10) * 16 + n % 10)) << pair;
    }
}

// ---- EncodeModeRecord -----------------------------------------------------

struct EncodeCase {
    const char* text;
    ModeRecord expected;
};

// Each part is filled up on the left to four digits: "60" counts as "0060" and gives the bytes
// 0x00, 0x60. A blank inside a part is a zero digit that keeps its place, so the refresh text "6 "
// becomes 0x60 and not 0x06. Bytes 4 and 5 are written as zero.
const EncodeCase kEncodeCases[] = {
    {"1920x1080 60Hz", {0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x60}},
    {"720x480 60Hz", {0x07, 0x20, 0x04, 0x80, 0x00, 0x00, 0x00, 0x60}},
    {"1280x1024 75Hz", {0x12, 0x80, 0x10, 0x24, 0x00, 0x00, 0x00, 0x75}},
    {"1680x1050 120Hz", {0x16, 0x80, 0x10, 0x50, 0x00, 0x00, 0x01, 0x20}},
    {"1920x1080 100Hz", {0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x01, 0x00}},
    {"640x480 5Hz", {0x06, 0x40, 0x04, 0x80, 0x00, 0x00, 0x00, 0x05}},
    {"64x48 60Hz", {0x00, 0x64, 0x00, 0x48, 0x00, 0x00, 0x00, 0x60}},
    {"0800x0600 60Hz", {0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x60}},
    {"1920x1080 0Hz", {0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x00}},
    {"9999x9999 9999Hz", {0x99, 0x99, 0x99, 0x99, 0x00, 0x00, 0x99, 0x99}},
    // Not well-formed, but no part longer than four characters.
    {"abcx480 60Hz", {0x0A, 0xBC, 0x04, 0x80, 0x00, 0x00, 0x00, 0x60}},
    {"ABCx480 60Hz", {0x0A, 0xBC, 0x04, 0x80, 0x00, 0x00, 0x00, 0x60}},
    {"$780x1080 60Hz", {0x07, 0x80, 0x10, 0x80, 0x00, 0x00, 0x00, 0x60}},
    {"1920x1080 60hz", {0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x00}},  // no "Hz": no refresh
    {"1x2 6 Hz", {0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x60}},
    {"x Hz", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

TEST(ModeRecord_EncodeModeRecord, PacksEachPartRightAlignedIntoFourDigits) {
    for (const auto& c : kEncodeCases) {
        EXPECT_EQ(EncodeModeRecord(c.text), c.expected) << '"' << c.text << '"';
    }
}

// A text that must be refused, with the two fragments its message must hold: the whole entry in
// quotes, and the part's name followed by its quoted text.
struct TooLongCase {
    const char* text;
    const char* part;      // the part the message names
    const char* partText;  // and its text
};

// The length counts characters, blanks included, so "1 2 3" is five long. Without a lower-case "x"
// the width is empty and the height runs from the start to the blank, which makes "1920X1080" a
// height of nine characters. Parts are checked in the order width, height, refresh rate.
const TooLongCase kTooLongCases[] = {
    {"12345x1080 60Hz", "width", "12345"},
    {"1920x10800 60Hz", "height", "10800"},
    {"1920x1080 60000Hz", "refresh rate", "60000"},
    {" 1920x1080 60Hz", "width", " 1920"},  // a blank typed before the width
    {"1920x1080 1 2 3Hz", "refresh rate", "1 2 3"},
    {"1920X1080 60Hz", "height", "1920X1080"},  // a capital X is no separator
    {"12345x10800 60000Hz", "width", "12345"},  // the first long part is named
    {"1920x10800 60000Hz", "height", "10800"},
};

TEST(ModeRecord_EncodeModeRecord, PartLongerThanFourCharactersRaisesErrorNamingEntry) {
    for (const auto& c : kTooLongCases) {
        SCOPED_TRACE(c.text);
        // The call sits in a lambda because the matcher has to run it itself to catch the
        // exception. Matching fragments leaves the rest of the wording free to change.
        EXPECT_THAT([&] { EncodeModeRecord(c.text); },
                    ThrowsMessage<Error>(AllOf(HasSubstr(std::string("'") + c.text + "'"),
                                               HasSubstr(std::string(c.part) + " '" + c.partText + "'"))));
    }
}

// ---- DecodeModeRecord -----------------------------------------------------

struct DecodeCase {
    ModeRecord record;
    // Holds no value where the decoder must report an empty slot instead of a text.
    std::optional<std::string> expected;
};

// The tag follows from width / height, with some tolerance: 1024 / 820 is about 1.249, not exactly
// 1.25, and still gets [5:4]. A quotient near no known ratio, such as 720 / 480 = 1.5, gets [X:X].
// A width or a refresh rate of zero is accepted as long as the height is above zero.
const DecodeCase kDecodeCases[] = {
    {{0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x60}, "[16:9] 1920x1080 60Hz"},
    {{0x12, 0x80, 0x10, 0x24, 0x00, 0x00, 0x00, 0x75}, "[5:4] 1280x1024 75Hz"},
    {{0x07, 0x20, 0x04, 0x80, 0x00, 0x00, 0x00, 0x60}, "[X:X] 720x480 60Hz"},
    {{0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x01, 0x00}, "[16:9] 1920x1080 100Hz"},
    {{0x06, 0x40, 0x04, 0x80, 0x00, 0x00, 0x00, 0x05}, "[4:3] 640x480 5Hz"},
    {{0x16, 0x80, 0x10, 0x50, 0x12, 0x34, 0x00, 0x60}, "[16:10] 1680x1050 60Hz"},
    {{0x00, 0x00, 0x07, 0x68, 0x00, 0x00, 0x00, 0x60}, "[X:X] 0x768 60Hz"},
    {{0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x05}, "[4:3] 800x600 105Hz"},
    {{0x00, 0x64, 0x00, 0x48, 0x00, 0x00, 0x00, 0x60}, "[4:3] 64x48 60Hz"},
    {{0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x00}, "[16:9] 1920x1080 0Hz"},
    {{0x10, 0x24, 0x08, 0x20, 0x00, 0x00, 0x00, 0x60}, "[5:4] 1024x820 60Hz"},
    {{0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, "[X:X] 1x1 0Hz"},
    {{0x99, 0x99, 0x99, 0x99, 0x00, 0x00, 0x99, 0x99}, "[X:X] 9999x9999 9999Hz"},
    // Bytes 4 and 5 are not read, even when they hold no decimal digits.
    {{0x19, 0x20, 0x10, 0x80, 0xFF, 0xAB, 0x00, 0x60}, "[16:9] 1920x1080 60Hz"},
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, std::nullopt},
};

TEST(ModeRecord_DecodeModeRecord, GivesTaggedTextOrNothingForEmptySlot) {
    for (const auto& c : kDecodeCases) {
        EXPECT_EQ(DecodeModeRecord(c.record), c.expected) << c.expected.value_or("(empty slot)");
    }
}

struct DecodeErrorCase {
    ModeRecord record;
    const char* message;
};

// The two floating point messages depend on the width: 1920 / 0 is a division by zero, while 0 / 0
// is an invalid operation. Both need at least one nonzero byte somewhere in the record, since
// eight zero bytes count as an empty slot and are not divided at all.
const DecodeErrorCase kDecodeErrorCases[] = {
    {{0x1A, 0x20, 0x10, 0x80, 0x00, 0x00, 0x00, 0x60}, "'1A20' is not a valid integer value"},
    {{0x19, 0x20, 0x1B, 0x80, 0x00, 0x00, 0x00, 0x60}, "'1B80' is not a valid integer value"},
    {{0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x0F, 0x60}, "'0F60' is not a valid integer value"},
    {{0x0A, 0xBC, 0x04, 0x80, 0x00, 0x00, 0x00, 0x60}, "'0ABC' is not a valid integer value"},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "'FFFF' is not a valid integer value"},
    {{0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0xDE, 0xAD}, "'DEAD' is not a valid integer value"},
    // Width, height, refresh: the first failing group is reported.
    {{0x1A, 0x20, 0x1B, 0x80, 0x00, 0x00, 0x0F, 0x60}, "'1A20' is not a valid integer value"},
    {{0x19, 0x20, 0x1B, 0x80, 0x00, 0x00, 0x0F, 0x60}, "'1B80' is not a valid integer value"},
    // Digit groups are read before the quotient: a zero height does not hide them.
    {{0x1A, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60}, "'1A20' is not a valid integer value"},
    {{0x19, 0x20, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x60}, "'0F60' is not a valid integer value"},
    {{0x19, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60}, "Floating point division by zero"},
    {{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "Floating point division by zero"},
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60}, "Invalid floating point operation"},
    // Not an empty slot, although only the unread bytes are set.
    {{0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00}, "Invalid floating point operation"},
};

TEST(ModeRecord_DecodeModeRecord, RecordWithoutResolutionRaisesFirstFailure) {
    for (const auto& c : kDecodeErrorCases) {
        SCOPED_TRACE(c.message);
        // The whole message is compared, so a change of wording in the decoder breaks this test.
        EXPECT_THAT([&] { DecodeModeRecord(c.record); }, ThrowsMessage<Error>(StrEq(c.message)));
    }
}

// ---- RecordFault --------------------------------------------------------

TEST(ModeRecord_RecordFault, FaultExactlyWhereDecodingFails) {
    // Records that decode, the empty slot among them, must yield an empty fault text. Sharing the
    // decoder's tables means that a row added there is checked here too.
    for (const auto& c : kDecodeCases) {
        EXPECT_EQ(RecordFault(c.record), "") << c.expected.value_or("(empty slot)");
    }
    // Records on which decoding throws must yield some fault text; the exact wording is checked in
    // the next test.
    for (const auto& c : kDecodeErrorCases) {
        EXPECT_NE(RecordFault(c.record), "") << c.message;
    }
}

TEST(ModeRecord_RecordFault, NamesTheFirstFaultInPlainWords) {
    // The order matches the decoder's: the three digit groups first, then the zero height. The
    // second row has both a bad refresh rate and a zero height, and the refresh rate is the one
    // named.
    const struct {
        ModeRecord record;
        const char* fault;
    } cases[] = {
        {{0x1A, 0x20, 0x1B, 0x80, 0x00, 0x00, 0x0F, 0x60},
         "its width is stored as the digits '1A20', which are not a decimal number"},
        {{0x19, 0x20, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x60},
         "its refresh rate is stored as the digits '0F60', which are not a decimal number"},
        {{0x19, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60},
         "its height is 0, and a resolution needs a height above zero"},
        {{0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00}, "its width and height are both 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordFault(c.record), c.fault);
}

// ---- round trip -----------------------------------------------------------

// The packed-decimal bytes of a number of up to four digits.
std::pair<std::uint8_t, std::uint8_t> Bcd(int n) {
    // Plain arithmetic, so the expected bytes do not lean on the encoder. For 1920 the first byte
    // is 1 << 4 | 19 % 10 = 0x19 and the second 192 % 10 << 4 | 0 = 0x20. The thousands are not
    // reduced modulo 10, so n must stay at or below 9999; 10000 would yield the digit A.
    return {static_cast<std::uint8_t>(((n / 1000) << 4) | ((n / 100) % 10)),
            static_cast<std::uint8_t>((((n / 10) % 10) << 4) | (n % 10))};
}

ModeRecord ExpectedRecord(int width, int height, int refresh) {
    const auto [w0, w1] = Bcd(width);
    const auto [h0, h1] = Bcd(height);
    const auto [r0, r1] = Bcd(refresh);
    return {w0, w1, h0, h1, 0, 0, r0, r1};
}

std::string Padded(int n) {
    const std::string digits = std::to_string(n);
    // Needs n from 0 to 9999. With five digits the unsigned subtraction would wrap to a huge count
    // and the string constructor would throw.
    return std::string(4 - digits.size(), '0') + digits;
}

// Encodes the text, checks the bytes, decodes them and checks the tagged text.
void ExpectRoundTrip(const std::string& text, int width, int height, int refresh) {
    // The numbers must be the values written in the text, with or without leading zeros; they are
    // what the bytes and the decoded text are compared with.
    const ModeRecord record = EncodeModeRecord(text);
    // A failed ASSERT leaves this helper but not the calling loop, so later numbers are still
    // tried. The bytes are checked before decoding, which separates an encoding error from a
    // decoding one.
    ASSERT_EQ(record, ExpectedRecord(width, height, refresh)) << text;
    // The tag comes from the same classification the library offers, so this checks that decoding
    // applies it, not where its boundaries lie. Joining from integers drops leading zeros, as
    // decoding must.
    const std::string expected = std::string(InfoOf(ClassifyAspect(width, height)).tag) + " " +
                                 JoinModeText(std::to_string(width), std::to_string(height), std::to_string(refresh));
    ASSERT_EQ(DecodeModeRecord(record), expected) << text;
}

TEST(ModeRecord_RoundTrip, EveryWidth) {
    for (int n = 0; n <= 9999; ++n) {
        // Zero is a legal width here because the height stays above zero. Running both the plain
        // and the padded spelling shows that 7 and 0007 give the same record.
        ExpectRoundTrip(JoinModeText(std::to_string(n), "1080", "60"), n, 1080, 60);
        ExpectRoundTrip(JoinModeText(Padded(n), "768", "75"), n, 768, 75);
    }
}

TEST(ModeRecord_RoundTrip, EveryNonZeroHeight) {
    // Starts at 1, since a record with height 0 encodes but does not decode to a text.
    for (int n = 1; n <= 9999; ++n) {
        ExpectRoundTrip(JoinModeText("1920", std::to_string(n), "60"), 1920, n, 60);
        // With width and refresh rate at 0, the height alone keeps the record from being an empty
        // slot.
        ExpectRoundTrip(JoinModeText("0", Padded(n), "0"), 0, n, 0);
    }
}

TEST(ModeRecord_RoundTrip, EveryRefreshRate) {
    for (int n = 0; n <= 9999; ++n) {
        // A rate of 0 is included: the refresh rate takes no part in the quotient and may be zero.
        ExpectRoundTrip(JoinModeText("1920", "1080", std::to_string(n)), 1920, 1080, n);
        ExpectRoundTrip(JoinModeText("1024", "768", Padded(n)), 1024, 768, n);
    }
}

TEST(ModeRecord_RoundTrip, LeadingZerosVanish) {
    EXPECT_EQ(DecodeModeRecord(EncodeModeRecord("0800x0600 60Hz")), "[4:3] 800x600 60Hz");
    EXPECT_EQ(DecodeModeRecord(EncodeModeRecord("0000x0768 0060Hz")), "[X:X] 0x768 60Hz");
}

TEST(ModeRecord_RoundTrip, ZeroHeightDoesNotComeBack) {
    // Encoding raises nothing for a zero height; the error comes from decoding, where 1920 / 0 is
    // formed.
    EXPECT_THAT([] { DecodeModeRecord(EncodeModeRecord("1920x0 60Hz")); },
                ThrowsMessage<Error>(StrEq("Floating point division by zero")));
    EXPECT_THAT([] { DecodeModeRecord(EncodeModeRecord("0x0 60Hz")); },
                ThrowsMessage<Error>(StrEq("Invalid floating point operation")));
    // With the refresh rate at 0 too, all eight bytes are zero, so the text comes back as an empty
    // slot and not as an error.
    EXPECT_EQ(DecodeModeRecord(EncodeModeRecord("0x0 0Hz")), std::nullopt);
}

// ---- PackModeBlock --------------------------------------------------------

class PackModeBlockTest : public ::testing::Test {
protected:
    // Entries 0 to count - 1, each with its own width so that slots are told apart.
    void Fill(int count) {
        // Widths start again at 100 on each call, so a second Fill appends entries whose widths
        // repeat the first ones. Entry 9 of a single Fill(10) is "109x768 60Hz".
        for (int i = 0; i < count; ++i) saveList_.Append(JoinModeText(std::to_string(100 + i), "768", "60"));
    }

    ModeRecord SlotOf(const ModeBlock& block, std::size_t slot) const {
        ModeRecord record{};
        // The slot must be below kRecordsPerBlock; the copy would otherwise run past the end of
        // the block.
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(slot * kModeRecordSize), kModeRecordSize,
                    record.begin());
        return record;
    }

    ModeRecord RecordOfEntry(std::size_t index) const {
        // Expected bytes come from EncodeModeRecord, so these tests judge which entry lands in
        // which slot, not the encoding itself.
        return EncodeModeRecord(saveList_.EntryAt(static_cast<std::ptrdiff_t>(index)));
    }

    SaveList saveList_;
};

TEST_F(PackModeBlockTest, TenEntriesFillOneFullBlockAndTwoSlotsOfTheNext) {
    Fill(10);
    // The second argument is the index of the first entry to pack, not a block number, which is
    // why the next block is asked for with 8.
    const ModeBlock first = PackModeBlock(saveList_, 0);
    for (std::size_t slot = 0; slot < kRecordsPerBlock; ++slot) {
        EXPECT_EQ(SlotOf(first, slot), RecordOfEntry(slot)) << "slot " << slot;
    }
    const ModeBlock second = PackModeBlock(saveList_, 8);
    EXPECT_EQ(SlotOf(second, 0), RecordOfEntry(8));
    EXPECT_EQ(SlotOf(second, 1), RecordOfEntry(9));
    // One slot is also compared with literal bytes, so the check does not rest on EncodeModeRecord
    // alone. The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(SlotOf(second, 1), (ModeRecord{0x01, 0x09, 0x07, 0x68, 0x00, 0x00, 0x00, 0x60}));
    EXPECT_TRUE(
        std::all_of(second.begin() + 2 * kModeRecordSize, second.end(), [](std::uint8_t byte) { return byte == 0; }));
    EXPECT_THAT(PackModeBlock(saveList_, 16), Each(Eq(0)));
}

TEST_F(PackModeBlockTest, NoEntryFromOffsetGivesZeroBlock) {
    EXPECT_THAT(PackModeBlock(saveList_, 0), Each(Eq(0)));
    Fill(8);
    // An offset equal to the number of entries is already past the last one and is no error.
    EXPECT_THAT(PackModeBlock(saveList_, 8), Each(Eq(0)));
    Fill(2);
    EXPECT_THAT(PackModeBlock(saveList_, 10), Each(Eq(0)));
    // The largest offset guards against a sum that wraps: offset + 1 would be 0 and put entry 0
    // into slot 1.
    EXPECT_THAT(PackModeBlock(saveList_, std::numeric_limits<std::size_t>::max()), Each(Eq(0)));
}

TEST_F(PackModeBlockTest, OffsetNeedNotBeAMultipleOfEight) {
    Fill(10);
    const ModeBlock block = PackModeBlock(saveList_, 3);
    // From offset 3 the ten entries leave numbers 3 to 9, which fill seven slots; the eighth stays
    // zero.
    for (std::size_t slot = 0; slot < 7; ++slot) EXPECT_EQ(SlotOf(block, slot), RecordOfEntry(3 + slot));
    EXPECT_THAT(SlotOf(block, 7), Each(Eq(0)));
}

TEST_F(PackModeBlockTest, EntryThatDoesNotFitRaisesErrorNamingIt) {
    Fill(3);
    saveList_.Append("1920x1080 120000Hz");
    // The rate has six digits. The encoder's error passes through the packing, so the caller gets
    // no block, even though the first three entries fit.
    EXPECT_THAT([&] { PackModeBlock(saveList_, 0); }, ThrowsMessage<Error>(HasSubstr("'1920x1080 120000Hz'")));
}

}  // namespace
}  // namespace quorvane
