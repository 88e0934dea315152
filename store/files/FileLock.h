#pragma once
// Keeping other writers out for the whole read, change and write of a
// registry file or hive.
//
// Linux: an exclusive flock(2) on the file itself, taken before it is read
// and held until the command ends. The file is replaced by renaming a new
// one over it, so a writer that waited checks, once it holds the lock, that
// the name still leads to the file it locked, and otherwise locks the new
// one. Links are followed to the real file, which is the one replaced.
// Windows: every writing command takes the one save mutex that the window
// takes too (store/SaveMutex.h); links are followed to the real file all the
// same, and a file with other names is refused as on Linux.
#include <chrono>
#include <filesystem>
#include <string>

#include "store/FileAccess.h"
#include "store/files/FileIdentity.h"

namespace quorvane {

// How long a command waits for another writer by default.
inline constexpr std::chrono::seconds kDefaultLockWait{30};

// "30 s", "250 ms": a wait, for messages.
std::string WaitText(std::chrono::milliseconds wait);

#ifndef _WIN32
// A file open for reading and locked against other writers of this tool.
struct LockedFile {
    std::filesystem::path realPath;  // links resolved: the file that is replaced
    OpenedFile file;                 // its descriptor (holding the lock) and status
};

// Resolves links, opens the real file (a regular file of at most
// kMaxInputFileBytes), refuses a file that has other names (hard links, which
// a replacement would leave with the old content) and waits at most `wait`
// for the lock. Raises FileError naming the file.
LockedFile LockForUpdate(const std::filesystem::path& file, std::chrono::milliseconds wait);
#else
// The real file behind `file` (links resolved: Windows' own and, under Wine,
// those of the Unix file system underneath) and what it is now. A file that
// has other names (hard links) is refused. Raises FileError naming the file.
struct UpdateTarget {
    std::filesystem::path realPath;
    FileIdentity identity;
};
UpdateTarget ResolveForUpdate(const std::filesystem::path& file);
#endif

}  // namespace quorvane
