#pragma once
// A changed value written in its own lines: when its new data has the type
// and the size of the old, the old lines are kept, layout, wrapping, blanks
// and letter case included, and only their hex bytes are replaced.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// `lines` (the text of one value, "name"=hex:.. or @=hex(N):.., with its
// continuation lines and line ends) with its bytes replaced by `bytes`;
// nothing when the lines are of another form (a string, a dword, a comment
// among them) or hold another type or another number of bytes.
std::optional<std::string> RelaidHexValue(std::string_view lines, std::uint32_t type,
                                          std::span<const std::uint8_t> bytes);

}  // namespace quorvane
