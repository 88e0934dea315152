#pragma once
// Keeping other writers out for the whole read, change and write of a
// registry file or hive.
//
// Both builds lock the file itself before it is read and hold the lock until
// the command ends: a record lock on one byte far past the end of any file
// (kLockRangeStart), which no reader ever touches. The Windows build takes
// it exclusively with LockFileEx on a handle open for writing, which Wine
// carries out as an exclusive POSIX record lock on the Unix file; the Linux
// build takes the same byte as a shared open file description lock (fcntl
// F_OFD_SETLK on the descriptor it reads through), which conflicts with that
// one, and an exclusive flock(2), which keeps its own runs apart. So runs of the two builds on one file
// (the Windows one under Wine) wait for each other. The file is replaced by
// renaming a new one over it, so a writer that waited checks, once it holds
// the lock, that the name still leads to the file it locked, and otherwise
// locks the new one. Links are followed to the real file, which is the one
// replaced, and a file with other names (hard links) is refused. The Windows
// build first holds the one save lock that the window's save holds too
// (HoldSaveLock, store/SaveLock.h).
//
// The lock on the file itself cannot span the rename on Windows: Windows
// (and Wine) does not rename over a file held open, so the Windows build lets
// go of it just before. What keeps the rename in: the lock file beside the
// target (NAME.lock, kLockFileSuffix), which both builds lock first, in the
// same range and exclusively, and hold until the command ends, past the
// rename. It is created when missing and never removed (removing it would
// let a waiter lock a name that is gone); it holds no data.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/FileAccess.h"
#include "store/SystemHandles.h"
#include "store/files/FileIdentity.h"

namespace quorvane {

// How long a command waits for another writer by default.
inline constexpr std::chrono::seconds kDefaultLockWait{30};

// "30 s", "250 ms": a wait, for messages.
std::string WaitText(std::chrono::milliseconds wait);

// The byte range both builds lock: one byte at 2^62, past the end of any file.
inline constexpr std::uint64_t kLockRangeStart = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kLockRangeLength = 1;

// The lock file beside a file that is replaced: NAME.lock.
inline constexpr std::string_view kLockFileSuffix = ".lock";
std::filesystem::path LockFileOf(const std::filesystem::path& realPath);

// A file locked against other writers of this tool, of either build.
struct LockedFile {
    std::filesystem::path realPath;  // links resolved: the file that is replaced
#ifndef _WIN32
    UniqueFd beside;  // the lock file, locked: held past the rename
    OpenedFile file;  // its descriptor (holding the locks) and status
#else
    UniqueFileHandle beside;  // the lock file, locked: held past the rename
    UniqueFileHandle handle;  // holding the lock on the file; let go before the rename
    FileIdentity identity;    // the file as it was locked
#endif
    // The file as it was locked, for the replacement to check.
    FileIdentity ReadAs() const;
};

// Resolves links, opens the real file (on Linux a regular file of at most
// `maxBytes`, checked before anything is read), refuses a file that has other names (hard links, which
// a replacement would leave with the old content) and waits at most `wait`
// for the lock file beside it and the lock on the file. Raises FileError naming the file.
LockedFile LockForUpdate(const std::filesystem::path& file, std::chrono::milliseconds wait,
                         std::uint64_t maxBytes = kMaxInputFileBytes);

#ifdef _WIN32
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
