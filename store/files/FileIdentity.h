#pragma once
// What a file is at one moment: which file it is (its volume and its number
// there), its size, the time of its last change and how many names it has.
// A replacement compares what it finds with what was read, so that a file
// another program wrote or put in place meanwhile is never written over.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "store/FileAccess.h"

namespace quorvane {

struct FileIdentity {
    std::uint64_t volume = 0;  // device (Linux), volume serial number (Windows)
    std::uint64_t number = 0;  // inode (Linux), file index (Windows)
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t links = 1;  // names the file has (hard links)
    // Made read-only by its owner: no write bit in its mode (Linux), the
    // read-only attribute (Windows; Wine sets it for a file without write bits).
    bool readOnly = false;
    std::uint32_t mode = 0;  // permission bits (Linux), for messages

    bool SameFile(const FileIdentity& other) const { return volume == other.volume && number == other.number; }
    bool SameSizeAndTime(const FileIdentity& other) const {
        return size == other.size && modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

#ifdef _WIN32
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information);
#else
FileIdentity IdentityOf(const struct stat& status);
#endif

// The file `file` leads to, links followed. Raises FileError
// ("cannot check 'NAME': ...").
FileIdentity IdentityOfFile(const std::filesystem::path& file);

// The file the name itself is (a link is not followed), or none when it
// cannot be looked at.
std::optional<FileIdentity> IdentityOfName(const std::filesystem::path& name);

// The file open as this process's standard output, or none when it is no
// file that can be looked at (a console, say).
std::optional<FileIdentity> IdentityOfStandardOutput();

// Refuses a file its owner made read-only, whoever runs the tool (root
// too): raises FileError "<shown> cannot be written: it is read-only (...);
// nothing was written". `shown` names the file for messages.
void RefuseReadOnly(const std::string& shown, const std::filesystem::path& file, const FileIdentity& identity);

// Refuses `real` (named `file` by the caller) when it has names other than
// itself and this tool's backups of it (NAME.bak-...): a change is written as
// a new file, which would leave those names with the old content.
void RefuseOtherNames(const std::filesystem::path& file, const std::filesystem::path& real,
                      const FileIdentity& identity);

}  // namespace quorvane
