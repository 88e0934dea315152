#pragma once
// The driver's packed-decimal record (8 bytes: width, height, 0000, refresh
// rate, four BCD digits each, high nibble first) and the 64-byte block of
// eight records that every written value holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

class SaveList;

inline constexpr std::size_t kModeRecordSize = 8;
inline constexpr std::size_t kRecordsPerBlock = 8;
inline constexpr std::size_t kModeBlockSize = kModeRecordSize * kRecordsPerBlock;

using ModeRecord = std::array<std::uint8_t, kModeRecordSize>;  // storage order
using ModeBlock = std::array<std::uint8_t, kModeBlockSize>;    // storage order

// The value of a text read as hexadecimal digits, last character weighing 1:
// "0"-"9" and "A"-"F" (either case) count, every other character counts 0 but
// keeps its place. "19" gives 0x19, "9 " gives 0x90, "G1" gives 1. Computed
// modulo 2^32; the encoder only ever passes two characters.
std::uint32_t HexByteValue(std::string_view text);

// One ModeText into one record. Each part goes right-aligned into its four
// digit slot, filled with "0"; letters a-f become nibbles 10-15, any other
// character nibble 0. A part of more than four characters does not fit a
// record: raises an Error naming the entry rather than store something else.
ModeRecord EncodeModeRecord(std::string_view modeText);

// One record into its TaggedModeText ("[16:9] 1920x1080 60Hz"), or nothing
// for an empty (all-zero) slot. Raises "'1A20' is not a valid integer value"
// for a digit group with a nibble above 9 (width, height, refresh in that
// order), and the division errors of ClassifyAspect for a zero height.
std::optional<std::string> DecodeModeRecord(std::span<const std::uint8_t, kModeRecordSize> record);

// What keeps a record from being read as a resolution, in plain words ("its
// height is 0, ..."); empty when DecodeModeRecord reads it (or it is an empty
// slot). Faults are found in the order decoding meets them.
std::string RecordFault(std::span<const std::uint8_t, kModeRecordSize> record);

// The block of the save list's entries offset to offset + 7, one record each,
// the slots past the end of the list zero.
ModeBlock PackModeBlock(const SaveList& saveList, std::size_t offset);

}  // namespace quorvane
