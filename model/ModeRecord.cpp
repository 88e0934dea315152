/*
 * Converts between resolution texts and eight-byte packed-decimal records, one nibble per digit.
 * Encoding cuts the text with SplitModeText, pads the three numbers into a sixteen-character digit
 * string and turns each pair of characters into a byte; PackModeBlock repeats this for up to eight
 * entries of a save list. Decoding reads three two-byte groups, classifies the aspect and joins
 * the text again. RecordFault walks the same groups in the same order as DecodeModeRecord but
 * describes the problem instead of throwing, so a change to one needs the same change in the
 * other.
 */
#include "model/ModeRecord.h"

#include <algorithm>

#include "model/Ratios.h"
#include "model/ClassLists.h"
#include "model/Error.h"
#include "model/ModeText.h"

namespace quorvane {
namespace {

constexpr std::size_t kDigitsPerField = 4;

// The part in its slot of four characters, right-aligned, "0" on the left.
std::string FourDigitSlot(std::string_view part, std::string_view field, std::string_view entry) {
    // This check must come before the subtraction below: sizes are unsigned, so a fifth character
    // would wrap the padding length to a huge count.
    if (part.size() > kDigitsPerField) {
        throw Error("Cannot save '" + std::string(entry) + "': its " + std::string(field) + " '" + std::string(part) +
                    "' has more than four characters");
    }
    // "60" becomes "0060" and an empty part becomes "0000".
    return std::string(kDigitsPerField - part.size(), '0').append(part);
}

// Four nibbles (two bytes) starting at `byteIndex`: their digit characters
// ("1A20" for nibbles above 9) and, when all four are decimal, their number.
struct DigitGroup {
    std::string digits;
    // Absent when a nibble is above 9; the digits are filled in either way, so that errors can
    // quote them.
    std::optional<std::int64_t> value;
};

DigitGroup ReadDigitGroup(std::span<const std::uint8_t, kModeRecordSize> record, std::size_t byteIndex) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const unsigned nibbles[] = {
        static_cast<unsigned>(record[byteIndex] >> 4), static_cast<unsigned>(record[byteIndex] & 0x0F),
        static_cast<unsigned>(record[byteIndex + 1] >> 4), static_cast<unsigned>(record[byteIndex + 1] & 0x0F)};
    DigitGroup group;
    std::int64_t value = 0;
    bool decimal = true;
    for (unsigned nibble : nibbles) {
        group.digits += kHexDigits[nibble];
        decimal = decimal && nibble <= 9;
        // Bytes 0x19 0x20 run through 1, 19, 192 and 1920. The sum also runs on past a nibble
        // above 9, but is then dropped below.
        value = value * 10 + nibble;
    }
    if (decimal) group.value = value;
    return group;
}

// The groups in the order decoding reads them, with where they lie.
struct GroupPlace {
    const char* field;
    std::size_t byteIndex;
};
// Bytes 4 and 5, which encoding fills with zeros, have no entry here, so their content never
// reaches the decoded text.
constexpr GroupPlace kGroupPlaces[] = {{"width", 0}, {"height", 2}, {"refresh rate", 6}};

// Tests all eight bytes, also the two that decoding skips: a record with only byte 4 set is not
// empty and goes on to have its zero height judged.
bool IsEmptySlot(std::span<const std::uint8_t, kModeRecordSize> record) {
    return std::all_of(record.begin(), record.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

std::uint32_t HexByteValue(std::string_view text) {
    std::uint32_t sum = 0;
    std::uint32_t weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        std::uint32_t digit = 0;
        if (c >= '1' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        // "19" adds 9 * 1, then 1 * 16, giving 25. An unknown character adds nothing, yet the
        // weight still grows, which keeps its place.
        sum += digit * weight;
        weight *= 16;
    }
    return sum;
}

ModeRecord EncodeModeRecord(std::string_view modeText) {
    const ModeTextParts parts = SplitModeText(modeText);
    // One statement per part: the parts are checked, and a failure named, in
    // the order width, height, refresh rate.
    std::string digits = FourDigitSlot(parts.width, "width", modeText);
    digits += FourDigitSlot(parts.height, "height", modeText);
    digits += "0000";
    digits += FourDigitSlot(parts.refresh, "refresh rate", modeText);
    ModeRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        // Byte i takes characters 2i and 2i + 1. The four slots always make sixteen characters, so
        // this stays in range: "1920108000000060" becomes the bytes 19 20 10 80 00 00 00 60 in
        // hexadecimal.
        record[i] = static_cast<std::uint8_t>(HexByteValue(std::string_view(digits).substr(2 * i, 2)));
    }
    return record;
}

std::optional<std::string> DecodeModeRecord(std::span<const std::uint8_t, kModeRecordSize> record) {
    if (IsEmptySlot(record)) return std::nullopt;

    std::int64_t numbers[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const DigitGroup group = ReadDigitGroup(record, kGroupPlaces[i].byteIndex);
        if (!group.value) throw Error("'" + group.digits + "' is not a valid integer value");
        numbers[i] = *group.value;
    }
    const auto [width, height, refresh] = numbers;
    const AspectClass aspect = ClassifyAspect(width, height);
    return std::string(InfoOf(aspect).tag) + " " +
           JoinModeText(std::to_string(width), std::to_string(height), std::to_string(refresh));
}

std::string RecordFault(std::span<const std::uint8_t, kModeRecordSize> record) {
    if (IsEmptySlot(record)) return {};
    std::int64_t numbers[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const DigitGroup group = ReadDigitGroup(record, kGroupPlaces[i].byteIndex);
        if (!group.value) {
            return std::string("its ") + kGroupPlaces[i].field + " is stored as the digits '" + group.digits +
                   "', which are not a decimal number";
        }
        numbers[i] = *group.value;
    }
    // Classifying divides by the height.
    if (numbers[1] != 0) return {};
    if (numbers[0] == 0) return "its width and height are both 0";
    return "its height is 0, and a resolution needs a height above zero";
}

ModeBlock PackModeBlock(const SaveList& saveList, std::size_t offset) {
    ModeBlock block{};
    for (std::size_t slot = 0; slot < kRecordsPerBlock; ++slot) {
        // The offset is compared first so that the subtraction cannot wrap. With ten entries and
        // offset 8, slots 0 and 1 are filled and the loop stops at slot 2.
        if (offset >= saveList.EntryCount() || slot >= saveList.EntryCount() - offset) break;
        const ModeRecord record = EncodeModeRecord(saveList.EntryAt(offset + slot));
        std::copy(record.begin(), record.end(), block.begin() + static_cast<std::ptrdiff_t>(slot * kModeRecordSize));
    }
    return block;
}

}  // namespace quorvane
