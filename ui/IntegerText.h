#pragma once
// The add dialog's reading of a width text as an integer.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// Spaces at the start are skipped; an optional "+" or "-" follows; then
// either decimal digits (leading zeros allowed) whose value lies in the
// signed 32-bit range, or, after "$", "x", "X", "0x" or "0X", hexadecimal
// digits of either case whose value fits in 32 bits, taken as a signed 32-bit
// number. Nothing may follow the digits. Any other text gives nothing.
std::optional<std::int32_t> ReadIntegerText(std::string_view text);

}  // namespace quorvane
