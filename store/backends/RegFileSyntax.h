#pragma once
// What the reader, the writer and the document of registry files share: the
// file's fixed texts and the bytes of values as texts.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvane::regfile {

inline constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kVersion4Header = "REGEDIT4";
inline constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
// regedit wraps hex data once a line reaches this many characters.
inline constexpr std::size_t kHexWrapColumn = 77;

inline std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string_view TextOf(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace quorvane::regfile
