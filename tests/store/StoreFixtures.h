#pragma once
// Registries for the store's tests, written as .reg text: "$CLASS" stands
// for HKEY_LOCAL_MACHINE\ and the display-adapter class key, e.g.
//   Registry(R"([$CLASS\0000]
//   "DriverDesc"="Adapter")")
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/backends/MemoryRegistry.h"

namespace quorvane::test {

// The text with "$CLASS" expanded and the version 5 header put in front.
std::string RegText(std::string_view body);
MemoryRegistry Registry(std::string_view body);

// "19 20 10 80" -> {0x19, 0x20, 0x10, 0x80}; blanks and commas separate.
std::vector<std::uint8_t> Bytes(std::string_view hex);

// The adapter key of DeviceKey `deviceKey`, below HKEY_LOCAL_MACHINE.
std::string AdapterPath(std::string_view deviceKey);

// The values DALNonStandardModesBCD<n> of an adapter (any n, any type), by name.
std::vector<NamedValue> ModeValues(const MemoryRegistry& registry, std::string_view deviceKey);

}  // namespace quorvane::test

namespace quorvane::test {

// The values of .reg value lines ("name"=data, one a line), in order.
std::vector<NamedValue> ValuesFromLines(std::string_view lines);

// Value DALNonStandardModesBCD<n>: REG_BINARY, the records' bytes ("19 20 10
// 80 00 00 00 60 ...") followed by zeros up to 64 bytes.
NamedValue Block(int n, std::string_view records);

}  // namespace quorvane::test

namespace quorvane {

// Test output: "Name" type 3, 8 bytes: 19 20 10 80 ...
void PrintTo(const NamedValue& value, std::ostream* out);

}  // namespace quorvane
