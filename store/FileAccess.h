#pragma once
// Reading whole input files safely, and flushing written ones to the disk.
//
// Input is taken only from regular files: a FIFO, a directory or a device is
// refused without blocking on it (the file is opened non-blocking and looked
// at through the opened descriptor), and a file larger than the cap is
// refused before anything is read. Every failure names the file and its cause.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "model/Error.h"
#include "store/SystemHandles.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvane {

// A file that cannot be opened, read, written or flushed, or that is refused
// (its kind, size or state): the file's path and the system's code of the
// call that failed (errno, a Win32 code on Windows; 0 when no call failed).
class FileError : public Error {
public:
    FileError(const std::string& message, std::filesystem::path path, long code = 0, ErrorKind kind = ErrorKind::System)
        : Error(message, kind), path_(std::move(path)), code_(code) {}
    const std::filesystem::path& Path() const noexcept { return path_; }
    long Code() const noexcept { return code_; }

private:
    std::filesystem::path path_;
    long code_;
};

// "<action> 'file': <the system's words for code>" ("cannot open 'a.reg':
// No such file or directory"), with the path and the code.
FileError SystemFileError(const std::string& action, const std::filesystem::path& file, long code);

// The largest file read whole: far above a full registry export (a few
// hundred MB in UTF-16) and the SYSTEM hives of real installations.
inline constexpr std::uint64_t kMaxInputFileBytes = std::uint64_t{1} << 30;

// `text` with every control character shown as \xHH (C0, DEL, and the C1
// controls as UTF-8 writes them, U+0080 to U+009F, both bytes shown), so
// that a name from a file or the command line cannot steer a terminal.
// Every other byte is kept.
std::string EscapedControls(std::string_view text);

// "'path'", for messages, its control characters escaped (EscapedControls).
std::string QuotedPath(const std::filesystem::path& file);

// A file's bytes as read: in a string, or in a buffer of their size that
// was never filled with anything else (ReadOpenFileInParts).
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(std::string bytes);  // NOLINT(google-explicit-constructor): bytes read are a file's bytes
    FileBytes(std::unique_ptr<char[]> buffer, std::size_t size);
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;

    std::string_view View() const { return view_; }

private:
    std::string held_;
    std::unique_ptr<char[]> buffer_;
    std::string_view view_;
};

// The whole content of a regular file of at most `maxBytes`. Raises FileError.
std::string ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes = kMaxInputFileBytes);

#ifdef _WIN32
// The text of a Win32 error code, with the code ("Access is denied (error 5)").
std::string Win32ErrorText(DWORD code);
#else
// The text of an errno value ("No such file or directory").
std::string ErrnoText(int error);

struct OpenedFile {
    UniqueFd fd;
    struct stat status {};
};

// Opens `file` read-only (links followed) without blocking, and checks through
// the descriptor that it is a regular file of at most `maxBytes`. Raises FileError.
OpenedFile OpenRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes = kMaxInputFileBytes,
                           int extraFlags = 0);

// The whole content of an open regular file, from its start.
std::string ReadOpenFile(int fd, const std::filesystem::path& file, std::uint64_t maxBytes = kMaxInputFileBytes);
// The same, a large file read in parts beside one another, one for each
// processor (parts of 8 MiB or more), into a buffer of its size that nothing
// fills first: each part then takes the page faults of its own memory, much
// of the time that reading a large file takes. A file that changes size
// meanwhile is read again as ReadOpenFile reads it.
FileBytes ReadOpenFileInParts(int fd, const std::filesystem::path& file, std::uint64_t maxBytes = kMaxInputFileBytes);

// Flushes an open file, or the directory that holds `file` (a file system
// that cannot flush directories is no error). Raise FileError.
void SyncFile(int fd, const std::filesystem::path& file);
void SyncDirectoryOf(const std::filesystem::path& file);
#endif

}  // namespace quorvane
