#pragma once
// Symbolic links for the tests, as the file system holding them makes them:
// on Linux symlink(2); on Windows under Wine a link of the Unix file system
// underneath (Wine follows those, and cannot make Windows' own), made by
// the Unix `ln`; elsewhere on Windows one of Windows' own.
#include <filesystem>

namespace quorvane::test {

// Makes `link` lead to `target` while it lives, and removes the link (the
// link only: Wine, asked to delete it, would take the file it leads to).
class SymbolicLink {
public:
    SymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link);
    ~SymbolicLink();
    SymbolicLink(const SymbolicLink&) = delete;
    SymbolicLink& operator=(const SymbolicLink&) = delete;
    // False when it could not be made.
    bool Made() const { return made_; }

private:
    std::filesystem::path link_;
    bool made_ = false;
};

}  // namespace quorvane::test
