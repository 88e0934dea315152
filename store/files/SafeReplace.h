#pragma once
// Replacing a file so that a failure at any point leaves the original as it
// was: the new content goes to a new file beside it, which is flushed and
// then renamed over the original. The new file is NAME.new-XXXXXXXX on Linux
// and NAME.new-w-XXXXXXXX on Windows: each build removes only the stale new
// files of its own kind, by its own rule for telling a live one (Linux: a
// lock on it; Windows: a handle that does not let it be deleted), so runs of
// the two builds on one file (the Windows one under Wine) never remove each
// other's.
//
// The new file is created with the original's permissions from the start
// (without setuid, setgid and sticky bits) and, on Linux, given the
// original's owner and group and (Linux) all its extended attributes, its
// access control list among them, before any byte is written; when they
// cannot be kept (a user other than root replacing another user's file, an
// attribute only root may set) the replacement is refused. On Windows the
// new file gets the original's hidden, system, archive and not-indexed
// attributes, not its access control list (under Wine the list read back
// from a Unix mode widens the mode when set). Callers on Linux
// pass the real file, links resolved (LockForUpdate); on Windows the
// replacement resolves links itself and refuses a file with other names
// (ResolveForUpdate), as LockForUpdate does on Linux.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/FileAccess.h"
#include "store/files/FileIdentity.h"

namespace quorvane {

// The file a replacement was told to create exists already.
class TargetExistsError : public FileError {
public:
    TargetExistsError(const std::string& message, std::filesystem::path path)
        : FileError(message, std::move(path), 0, ErrorKind::BadInput) {}
};

struct ReplaceOptions {
    // Keep the original beside it as NAME.bak-YYYYMMDD-HHMMSS, with "-2",
    // "-3", ... after it when that name is taken.
    bool keepBackup = false;
    // False: the target must not exist; it is created and never replaced,
    // even by a file that appears meanwhile.
    bool mayReplace = true;
    // The target as it was read: when the name no longer leads to that very
    // file, unchanged, nothing is replaced (another program wrote the file
    // or put another in its place meanwhile).
    std::optional<FileIdentity> readAs;
    // Called just before the new file is moved into place: the Windows build
    // lets go of its lock on the file there, as Windows (and Wine) does not
    // replace a file that is held open. The lock file beside it
    // (store/files/FileLock.h) stays held past the rename, so no other
    // writer reads the file in between.
    std::function<void()> beforeMove;
};

// The new file as `write` gets it: its path (for messages, and on Linux for
// writers that open it again) and a descriptor or handle open for writing.
// On Windows no one else may open it for writing or delete it.
struct NewFile {
    std::filesystem::path path;
#ifdef _WIN32
    HANDLE handle = nullptr;
#else
    int fd = -1;
#endif
};

// Creates the new file beside `target`, lets `write` fill it (and flush it),
// keeps the backup if asked, and moves the new file into place. Returns the
// backup's path when one was kept. On any failure the new file is removed,
// `target` is untouched and the error is raised as FileError
// (TargetExistsError when `mayReplace` is false and the target exists).
std::optional<std::filesystem::path> ReplaceFileSafely(const std::filesystem::path& target,
                                                       const std::function<void(const NewFile&)>& write,
                                                       const ReplaceOptions& options = {});

// Writes `bytes` to the new file and flushes them to the disk.
void WriteNewFile(const NewFile& file, const std::string& bytes);
// The same for bytes in pieces, written one after the other.
void WriteNewFile(const NewFile& file, std::span<const std::string_view> pieces);

#ifndef _WIN32
// The open file `fd` and its bytes from its start as read, `read`.
struct ReadFrom {
    int fd = -1;
    std::string_view read;
};
// The same, each piece that lies within `from.read` copied from the file
// inside the kernel (as cp copies) rather than written from memory; from
// memory where the file system cannot copy, or the file no longer holds it.
void WriteNewFile(const NewFile& file, std::span<const std::string_view> pieces, const ReadFrom& from);
#endif

#ifndef _WIN32
// For programs: SIGTERM, SIGINT and SIGHUP (those not ignored) remove the new
// file that a replacement is writing, and then end the process as the
// signal would have.
void RemoveNewFileOnTermination();
#endif

// Removes the new files of this build's kind beside `target` that runs
// killed part-way left behind: those that no process holds (a run holds its
// new file until it is renamed). ReplaceFileSafely does this first.
void RemoveStaleNewFiles(const std::filesystem::path& target);

}  // namespace quorvane
