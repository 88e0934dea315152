#pragma once
// Symbolic links for the tests, as the file system holding them makes them:
// on Linux symlink(2); on Windows under Wine a link of the Unix file system
// underneath (Wine follows those, and cannot make Windows' own), made by
// the Unix `ln`; elsewhere on Windows one of Windows' own.
#include <filesystem>

namespace quorvane::test {

// Makes `link` lead to `target`; false when it could not be made.
bool MakeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace quorvane::test
