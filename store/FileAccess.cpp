/*
 * Reads whole regular files into memory under a size cap, and flushes written files and their
 * directories to the disk. On POSIX, OpenRegularFile vets a descriptor, and ReadOpenFile or
 * ReadOpenFileInParts then takes the bytes from it; the latter falls back on the former for small
 * files and for files that change while being read. On Windows, ReadRegularFile does the opening,
 * the checks and the reading itself. Both platforms share ReadByChunks, which keeps the cap and is
 * handed the system's read call as a function.
 */
#include "store/FileAccess.h"

#include <algorithm>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "store/HugePages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

std::string SizeText(std::uint64_t bytes) {
    // Units are tried from the largest, and one is used only when it divides the count exactly, so
    // no figure is rounded: 1 << 30 gives "1 GiB", one and a half times that gives "1536 MiB", and
    // 1000 gives "1000 bytes".
    for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
        const std::uint64_t whole = std::uint64_t{1} << shift;
        if (bytes >= whole && bytes % whole == 0) return std::to_string(bytes >> shift) + unit;
    }
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void TooLarge(const std::filesystem::path& file, std::uint64_t size, std::uint64_t maxBytes) {
    throw FileError("cannot read " + QuotedPath(file) + ": it is " + std::to_string(size) + " bytes, more than the " +
                        SizeText(maxBytes) + " this tool reads",
                    file);
}

// An empty buffer with room for the `size` bytes a file holds, within the cap.
std::string RoomFor(const std::filesystem::path& file, std::uint64_t size, std::uint64_t maxBytes) {
    // Checked before the reservation, so that an oversized file is refused for its size and not
    // for a failed allocation.
    if (size > maxBytes) TooLarge(file, size, maxBytes);
    try {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(size));
        // The hint has to come before the first byte is written, since memory already touched has
        // its small pages. The string is still empty here, hence capacity() and not size().
        PreferHugePages(bytes.data(), bytes.capacity());
        return bytes;
    } catch (const std::bad_alloc&) {
        throw FileError(
            "cannot read " + QuotedPath(file) + ": not enough memory for its " + std::to_string(size) + " bytes", file);
    }
}

// The file's bytes, `readNext(into, count)` giving the next ones (0 at its
// end) a chunk at a time, appended to the room made for `size` bytes: each
// byte of the buffer is written once (a buffer made the file's size first
// would be filled with zeros, then with the file). The file may have grown
// since its size was taken: it is read on, within the cap.
template <class ReadNext>
std::string ReadByChunks(const std::filesystem::path& file, std::uint64_t size, std::uint64_t maxBytes,
                         ReadNext readNext) {
    constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
    std::string bytes = RoomFor(file, size, maxBytes);
    // A plain new[] leaves the chunk unfilled, where make_unique would zero it first.
    const std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
    while (const std::size_t got = readNext(chunk.get(), kChunkBytes)) {
        // Tested before the append, so the buffer never holds more than the cap. For a file that
        // grew, the size reported is what has been read so far, this chunk included.
        if (bytes.size() + got > maxBytes) TooLarge(file, bytes.size() + got, maxBytes);
        bytes.append(chunk.get(), got);
    }
    return bytes;
}

#ifndef _WIN32
// What a file that is not regular is, in words.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}
#endif

}  // namespace

// view_ is declared after held_ and so is set after it: it looks at the member, not at the emptied
// parameter.
FileBytes::FileBytes(std::string bytes) : held_(std::move(bytes)), view_(held_) {}

FileBytes::FileBytes(std::unique_ptr<char[]> buffer, std::size_t size)
    : buffer_(std::move(buffer)), view_(buffer_.get(), size) {}

FileBytes::FileBytes(FileBytes&& other) noexcept { *this = std::move(other); }

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    // Must be worked out before the moves below. A short string keeps its characters inside the
    // object, so moving it changes their address and the view has to be taken again from the new
    // held_. A heap buffer keeps its address when its pointer moves, so that view is carried over
    // as it is.
    const bool held = other.view_.data() == other.held_.data();
    held_ = std::move(other.held_);
    buffer_ = std::move(other.buffer_);
    view_ = held ? std::string_view(held_) : other.view_;
    // A moved-from string has unspecified content; clearing it and the view leaves the source as
    // an empty FileBytes rather than one looking at bytes it no longer owns.
    other.held_.clear();
    other.view_ = {};
    return *this;
}

std::string EscapedControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&](unsigned char byte) { shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]}; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed: without the cast, bytes from 0x80 up would be negative, pass as
        // below 0x20, and every non-ASCII letter would be escaped.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
#ifndef _WIN32
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // The pair is escaped together and ++i steps over its second byte: C2 9B becomes
            // \xc2\x9b. C2 A9, a printable character, falls outside the range and is kept, as is a
            // C2 at the very end.
            escape(byte);
            escape(static_cast<unsigned char>(text[++i]));
#endif
        } else {
            shown.push_back(text[i]);
        }
    }
    return shown;
}

FileError SystemFileError(const std::string& action, const std::filesystem::path& file, long code) {
#ifdef _WIN32
    const std::string words = Win32ErrorText(static_cast<DWORD>(code));
#else
    const std::string words = ErrnoText(static_cast<int>(code));
#endif
    return FileError(action + " " + QuotedPath(file) + ": " + words, file, code);
}

std::string QuotedPath(const std::filesystem::path& file) {
    // Appended piece by piece: "'" + text + "'" sets off a false -Wrestrict in g++ 12 -O2.
    std::string quoted(1, '\'');
    quoted += EscapedControls(file.string());
    quoted += '\'';
    return quoted;
}

#ifndef _WIN32

std::string ErrnoText(int error) { return std::generic_category().message(error); }

OpenedFile OpenRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, int extraFlags) {
    OpenedFile opened;
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting.
    opened.fd.Reset(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags));
    if (!opened.fd) {
        // errno is copied at once, because building the message allocates and calls library code
        // that may overwrite it. The other failure paths do the same.
        const int error = errno;
        throw SystemFileError("cannot open", file, error);
    }
    if (::fstat(opened.fd.Get(), &opened.status) != 0) {
        const int error = errno;
        throw SystemFileError("cannot read", file, error);
    }
    // The kind is checked before the size, as st_size gives a content length for regular files but
    // not for pipes or devices.
    if (!S_ISREG(opened.status.st_mode)) {
        throw FileError("cannot read " + QuotedPath(file) + ": it is " + KindOf(opened.status.st_mode) +
                            "; only regular files are read",
                        file);
    }
    const auto size = static_cast<std::uint64_t>(opened.status.st_size);
    if (size > maxBytes) TooLarge(file, size, maxBytes);
    // Reads of a regular file do not block; the flag is dropped all the same.
    ::fcntl(opened.fd.Get(), F_SETFL, ::fcntl(opened.fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return opened;
}

// Takes the size afresh, since the file may have changed after it was opened. That size sets the
// room reserved and the first cap check; the end of the file is found by reading.
std::string ReadOpenFile(int fd, const std::filesystem::path& file, std::uint64_t maxBytes) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        throw SystemFileError("cannot read", file, error);
    }
    // pread: the file is read from its start whatever the descriptor's offset.
    std::uint64_t offset = 0;
    return ReadByChunks(file, static_cast<std::uint64_t>(status.st_size), maxBytes,
                        [&](char* into, std::size_t count) -> std::size_t {
                            // Loops only to retry a read that a signal interrupted. A short read
                            // is returned as it is and moves `offset` by what was got, so the next
                            // call goes on from there; 0 ends the loop in ReadByChunks.
                            for (;;) {
                                const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(offset));
                                if (got >= 0) {
                                    offset += static_cast<std::uint64_t>(got);
                                    return static_cast<std::size_t>(got);
                                }
                                if (errno == EINTR) continue;
                                const int error = errno;
                                throw SystemFileError("cannot read", file, error);
                            }
                        });
}

FileBytes ReadOpenFileInParts(int fd, const std::filesystem::path& file, std::uint64_t maxBytes) {
    constexpr std::uint64_t kPartBytes = std::uint64_t{8} << 20;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        throw SystemFileError("cannot read", file, error);
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxBytes) TooLarge(file, size, maxBytes);
    // Dividing by the part size keeps each part at 8 MiB or more: 100 MiB on 8 processors gives
    // min(8, 12) = 8 parts of 12.5 MiB. Files under 16 MiB, and systems where
    // hardware_concurrency() is unknown and gives 0, end up below 2 and are read in one go.
    const std::uint64_t parts = std::min<std::uint64_t>(std::thread::hardware_concurrency(), size / kPartBytes);
    if (parts < 2) return ReadOpenFile(fd, file, maxBytes);
    // No initialiser, so the memory is neither filled nor touched before the parts read into it.
    // The nothrow form gives null on failure, which becomes a FileError below.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (!buffer) {
        throw FileError(
            "cannot read " + QuotedPath(file) + ": not enough memory for its " + std::to_string(size) + " bytes", file);
    }
    PreferHugePages(buffer.get(), static_cast<std::size_t>(size));
    // Each part from `begin` to `end`: false when the file ends before.
    const auto readPart = [&](std::uint64_t begin, std::uint64_t end) {
        // Each part writes only its own range of the buffer, and pread leaves the descriptor's
        // shared offset alone, so the threads need no lock.
        for (std::uint64_t at = begin; at < end;) {
            const ssize_t got =
                ::pread(fd, buffer.get() + at, static_cast<std::size_t>(end - at), static_cast<off_t>(at));
            if (got > 0) {
                at += static_cast<std::uint64_t>(got);
            } else if (got == 0) {
                return false;
            } else if (errno != EINTR) {
                const int error = errno;
                throw SystemFileError("cannot read", file, error);
            }
        }
        return true;
    };
    // Declared after the buffer and readPart, so destroyed before them. If a read throws, the
    // destructors of these futures wait for their threads, and none is left writing into freed
    // memory.
    std::vector<std::future<bool>> others;
    for (std::uint64_t k = 1; k < parts; ++k) {
        // Each part ends where the next begins and the last ends at `size`, whatever the
        // remainder: 100 bytes in 3 parts would be 0-33, 33-66 and 66-100. launch::async forces a
        // thread of its own, where the default policy could defer the work until get().
        others.push_back(std::async(std::launch::async, readPart, size * k / parts, size * (k + 1) / parts));
    }
    // The calling thread reads the first part itself, so one thread fewer is started than there
    // are parts.
    bool whole = readPart(0, size / parts);
    // get() stands first so that it is called on every future even once `whole` is false; it also
    // rethrows an error raised in that part.
    for (std::future<bool>& other : others) whole = other.get() && whole;
    char past = 0;
    // A short part means the file shrank. A byte found at offset `size` means it grew, and a
    // failed probe (-1) is treated alike: the parts are given up and the file is read again from
    // its start.
    if (!whole || ::pread(fd, &past, 1, static_cast<off_t>(size)) != 0) return ReadOpenFile(fd, file, maxBytes);
    return FileBytes(std::move(buffer), static_cast<std::size_t>(size));
}

std::string ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
    const OpenedFile opened = OpenRegularFile(file, maxBytes);
    return ReadOpenFile(opened.fd.Get(), file, maxBytes);
}

void SyncFile(int fd, const std::filesystem::path& file) {
    if (::fsync(fd) != 0) {
        const int error = errno;
        throw FileError("cannot flush " + QuotedPath(file) + " to the disk: " + ErrnoText(error), file, error);
    }
}

void SyncDirectoryOf(const std::filesystem::path& file) {
    // A bare name such as "a.reg" has an empty parent path, which open() would refuse; its
    // directory is the current one.
    const std::filesystem::path directory =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        throw SystemFileError("cannot open the directory", directory, error);
    }
    // Some file systems cannot flush a directory; the rename is done all the same.
    if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        const int error = errno;
        throw SystemFileError("cannot flush the directory", directory, error);
    }
}

#else

std::string Win32ErrorText(DWORD code) {
    char* buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    // The system allocated the message and wrote its address into `buffer`, so the text is copied
    // before LocalFree releases it. When there is no message the text stays empty and "error"
    // takes its place below.
    std::string text = length != 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
    LocalFree(buffer);
    // System messages usually end in a full stop and a line break, which would split the line
    // before the code that is added.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return (text.empty() ? std::string("error") : text) + " (error " + std::to_string(code) + ")";
}

std::string ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would look like a directory. A missing file
    // therefore goes on to CreateFileW, whose error tells the cause.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError("cannot read " + QuotedPath(file) + ": it is a directory; only regular files are read", file);
    }
    // Sharing everything lets the open succeed while another program has the file open for
    // writing, provided that program shares reading.
    const UniqueFileHandle handle(CreateFileW(file.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) throw SystemFileError("cannot open", file, static_cast<long>(GetLastError()));
    const HANDLE raw = handle.Get();
    if (GetFileType(raw) != FILE_TYPE_DISK) {
        throw FileError("cannot read " + QuotedPath(file) + ": it is a device or a pipe; only regular files are read",
                        file);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(raw, &size)) {
        throw SystemFileError("cannot read", file, static_cast<long>(GetLastError()));
    }
    return ReadByChunks(file, static_cast<std::uint64_t>(size.QuadPart), maxBytes,
                        [&](char* into, std::size_t count) -> std::size_t {
                            // The count is one chunk, 256 KiB, and fits a DWORD. At the end of the
                            // file ReadFile succeeds with 0 bytes, which ends the loop in
                            // ReadByChunks.
                            DWORD got = 0;
                            if (!ReadFile(raw, into, static_cast<DWORD>(count), &got, nullptr)) {
                                throw SystemFileError("cannot read", file, static_cast<long>(GetLastError()));
                            }
                            return got;
                        });
}

#endif

}  // namespace quorvane
