#include "store/FileAccess.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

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
    if (size > maxBytes) TooLarge(file, size, maxBytes);
    try {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(size));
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
    const std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
    while (const std::size_t got = readNext(chunk.get(), kChunkBytes)) {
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

std::string EscapedControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&](unsigned char byte) { shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]}; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
#ifndef _WIN32
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0) {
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
        const int error = errno;
        throw SystemFileError("cannot open", file, error);
    }
    if (::fstat(opened.fd.Get(), &opened.status) != 0) {
        const int error = errno;
        throw SystemFileError("cannot read", file, error);
    }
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
    std::string text = length != 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return (text.empty() ? std::string("error") : text) + " (error " + std::to_string(code) + ")";
}

std::string ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError("cannot read " + QuotedPath(file) + ": it is a directory; only regular files are read", file);
    }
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
                            DWORD got = 0;
                            if (!ReadFile(raw, into, static_cast<DWORD>(count), &got, nullptr)) {
                                throw SystemFileError("cannot read", file, static_cast<long>(GetLastError()));
                            }
                            return got;
                        });
}

#endif

}  // namespace quorvane
