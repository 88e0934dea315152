#pragma once
// Builds SYSTEM hive files for the tests from nothing: an empty hive written
// byte by byte (base block, one bin, a root key and its security cell), then
// filled through hivex.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/backends/MemoryRegistry.h"

namespace quorvane::test {

// A valid hive with only its root key, of format 1.`minorVersion`.
void WriteEmptyHive(const std::filesystem::path& file, int minorVersion = 3);

// A hive holding every key and value of `source` below HKEY_LOCAL_MACHINE\SYSTEM
// (strings stored as UTF-16LE, as Windows stores them; a registry that holds
// ANSI texts has them converted). From format 1.4 on, values of more than
// 16,344 bytes are stored as big-data records, as Windows stores them.
void WriteHive(const MemoryRegistry& source, const std::filesystem::path& file, int minorVersion = 3);

// Every key and value of the hive file below SYSTEM, as the hive holds them
// (TextForm::Unicode: names in UTF-8, strings in UTF-16LE).
MemoryRegistry ReadHive(const std::filesystem::path& file);

// Adds the key `path` (below the hive's root, every missing parent too) to
// the hive file in place.
void AddHiveKey(const std::filesystem::path& file, std::string_view path);

// For tests that damage a hive file on purpose: the offset (from the start
// of the file) of the cell of the value record or key record named `name`
// (names stored one byte per character), and little-endian numbers in it.
// The record's fields follow the cell's four-byte size: in a key record the
// number of values at +0x28 and the value list at +0x2C; in a value record
// the data length at +0x08 and the data cell at +0x0C. Cell offsets stored in
// records count from the first bin, 0x1000 bytes into the file.
std::size_t ValueCell(const std::string& hive, std::string_view name);
std::size_t KeyCell(const std::string& hive, std::string_view name);
std::uint32_t Read32(const std::string& bytes, std::size_t at);
void Write32(std::string& bytes, std::size_t at, std::uint32_t value);

// A registry holding \Select\Current = 1 and ControlSet001 (plus an unused
// ControlSet002) with the display-adapter class key; `adapters` subkeys 0000,
// 0001, ... each with a DriverDesc "Adapter N".
MemoryRegistry SystemRegistry(int adapters);

// The class key of the display adapters inside ControlSet001, for fixtures.
inline constexpr std::string_view kClassKey001 =
    "SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}";

}  // namespace quorvane::test
