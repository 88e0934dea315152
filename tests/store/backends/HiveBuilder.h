#pragma once
// Builds SYSTEM hive files for the tests from nothing: an empty hive written
// byte by byte (base block, one bin, a root key and its security cell), then
// filled through hivex.
#include <filesystem>
#include <string_view>

#include "store/backends/MemoryRegistry.h"

namespace quorvane::test {

// A valid hive with only its root key.
void WriteEmptyHive(const std::filesystem::path& file);

// A hive holding every key and value of `source` below HKEY_LOCAL_MACHINE\SYSTEM
// (strings stored as UTF-16LE, as Windows stores them).
void WriteHive(const MemoryRegistry& source, const std::filesystem::path& file);

// Adds the key `path` (below the hive's root, every missing parent too) to
// the hive file in place.
void AddHiveKey(const std::filesystem::path& file, std::string_view path);

// A registry holding \Select\Current = 1 and ControlSet001 (plus an unused
// ControlSet002) with the display-adapter class key; `adapters` subkeys 0000,
// 0001, ... each with a DriverDesc "Adapter N".
MemoryRegistry SystemRegistry(int adapters);

// The class key of the display adapters inside ControlSet001, for fixtures.
inline constexpr std::string_view kClassKey001 =
    "SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}";

}  // namespace quorvane::test
