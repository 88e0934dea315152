#include "store/files/FileLock.h"

#include <algorithm>
#include <optional>
#include <string>

#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <climits>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <thread>
#endif

namespace quorvane {

std::string WaitText(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

std::filesystem::path LockFileOf(const std::filesystem::path& realPath) {
    std::filesystem::path lock = realPath;
    lock += std::string(kLockFileSuffix);
    return lock;
}

namespace {

[[noreturn]] void GiveUp(const std::filesystem::path& file, const std::string& holder, std::chrono::milliseconds wait) {
    throw FileError(QuotedPath(file) + " is locked by " + holder + ", which may be changing it; gave up after " +
                        WaitText(wait) + ". Try again, or wait longer with --wait SECONDS",
                    file);
}

// A file that was read-only when its lock file would have been locked, and
// is writable now, was locked without it: it is not written this time.
void RefuseMadeWritable(const std::filesystem::path& file, bool wasReadOnly, const FileIdentity& now) {
    if (!wasReadOnly || now.readOnly) return;
    throw FileError(QuotedPath(file) +
                        " was made writable while it was being locked; nothing was written. Run the "
                        "command again",
                    file);
}

}  // namespace

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The real file behind `file`, every link resolved.
fs::path RealPath(const fs::path& file) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.c_str(), nullptr), &std::free);
    if (!resolved) {
        const int error = errno;
        throw SystemFileError("cannot open", file, error);
    }
    return resolved.get();
}

// Who holds a lock on the file `status` describes, as the kernel lists it in
// /proc/locks (flock, POSIX and open file description locks): "the program
// NAME (process ID)", or "another program" when that cannot be told. A
// Windows program under Wine holds its locks through the wineserver.
std::string LockHolder(const struct stat& status) {
    std::ifstream locks("/proc/locks");
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; waiters are marked "->".
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind) || (kind != "FLOCK" && kind != "POSIX" && kind != "OFDLCK") ||
            !(fields >> mode >> access >> pid >> where)) {
            continue;
        }
        if (where != device || pid == "-1") continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name.empty()) continue;
        if (name == "wineserver") return "a Windows program under Wine (through the wineserver, process " + pid + ")";
        return "the program " + name + " (process " + pid + ")";
    }
    return "another program";
}

// Tries the record lock over the range both builds lock, on the open file
// description of `fd` (so that no other descriptor of this process closing
// the file drops it). A shared lock: the file is open for reading only, and
// it conflicts with the Windows build's exclusive one all the same; runs of
// this build keep each other out by the flock. False when another holds an
// exclusive lock there.
bool TryRecordLock(int fd, const fs::path& file) {
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(kLockRangeStart);
    range.l_len = static_cast<off_t>(kLockRangeLength);
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
    const int error = errno;
    throw SystemFileError("cannot lock", file, error);
}

// Opens (creating it when missing) the lock file beside `realPath` and
// waits until `deadline` for the exclusive record lock on it, in the range
// both builds lock.
UniqueFd LockBeside(const fs::path& file, const fs::path& realPath, std::chrono::steady_clock::time_point deadline,
                    std::chrono::milliseconds wait) {
    const fs::path path = LockFileOf(realPath);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd) {
        const int error = errno;
        throw FileError("cannot open the lock file " + QuotedPath(path) + " beside " + QuotedPath(file) + ": " +
                            ErrnoText(error) + "; nothing was written",
                        path, error);
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(kLockRangeStart);
    range.l_len = static_cast<off_t>(kLockRangeLength);
    std::chrono::milliseconds pause{1};
    while (::fcntl(fd.Get(), F_OFD_SETLK, &range) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            const int error = errno;
            throw SystemFileError("cannot lock", path, error);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            struct stat status {};
            ::fstat(fd.Get(), &status);
            GiveUp(file, LockHolder(status), wait);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    return fd;
}

// Tries both locks of this build on `fd`. False when another holds one.
bool TryLocks(int fd, const fs::path& file) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) return false;
        const int error = errno;
        throw SystemFileError("cannot lock", file, error);
    }
    return TryRecordLock(fd, file);
}

}  // namespace

LockedFile LockForUpdate(const fs::path& file, std::chrono::milliseconds wait, std::uint64_t maxBytes) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // No lock has a timeout: poll, often enough that a waiter follows close
    // behind the writer before it.
    std::chrono::milliseconds pause{1};
    const fs::path realPath = RealPath(file);
    // A read-only file is refused before anything is written (RefuseReadOnly):
    // no lock file is made beside it.
    const bool readOnlyAtFirst = IdentityOfFile(realPath).readOnly;
    UniqueFd beside;
    if (!readOnlyAtFirst) beside = LockBeside(file, realPath, deadline, wait);
    for (;;) {
        LockedFile locked;
        locked.realPath = RealPath(file);
        if (locked.realPath != realPath) {
            // The name was made a link to another file meanwhile.
            throw FileError(QuotedPath(file) +
                                " was made to lead to another file while it was being locked; "
                                "nothing was written. Run the command again",
                            file);
        }
        locked.file = OpenRegularFile(locked.realPath, maxBytes, O_NOFOLLOW);
        const int fd = locked.file.fd.Get();
        while (!TryLocks(fd, file)) {
            if (std::chrono::steady_clock::now() >= deadline) GiveUp(file, LockHolder(locked.file.status), wait);
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
        // The writer that held the lock may have renamed a new file over the
        // name: lock that one instead.
        struct stat now {};
        if (::stat(locked.realPath.c_str(), &now) != 0 || !SameFile(now, locked.file.status)) continue;
        ::fstat(fd, &locked.file.status);
        RefuseOtherNames(file, locked.realPath, IdentityOf(locked.file.status));
        RefuseMadeWritable(file, readOnlyAtFirst, IdentityOf(locked.file.status));
        locked.beside = std::move(beside);
        return locked;
    }
}

FileIdentity LockedFile::ReadAs() const { return IdentityOf(file.status); }
#else

UpdateTarget ResolveForUpdate(const std::filesystem::path& file) {
    const UniqueFileHandle handle(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) throw SystemFileError("cannot open", file, static_cast<long>(GetLastError()));
    const HANDLE raw = handle.Get();
    BY_HANDLE_FILE_INFORMATION information{};
    std::wstring real(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(raw, real.data(), static_cast<DWORD>(real.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 || !GetFileInformationByHandle(raw, &information)) {
            throw SystemFileError("cannot open", file, static_cast<long>(GetLastError()));
        }
        if (length < real.size()) {
            real.resize(length);
            break;
        }
        real.resize(length);
    }
    // "\\?\C:\dir\file" and "\\?\UNC\server\share\file" are the names
    // callers know as "C:\dir\file" and "\\server\share\file".
    if (real.rfind(LR"(\\?\UNC\)", 0) == 0) {
        real.replace(0, 8, LR"(\\)");
    } else if (real.rfind(LR"(\\?\)", 0) == 0) {
        real.erase(0, 4);
    }
    UpdateTarget target{real, IdentityOf(information)};
    RefuseOtherNames(file, target.realPath, target.identity);
    return target;
}

namespace {

// Takes the exclusive lock in the range both builds lock on `handle`; false
// when another holds it.
bool TryLockRange(HANDLE handle, const std::filesystem::path& file) {
    OVERLAPPED range{};
    range.Offset = static_cast<DWORD>(kLockRangeStart);
    range.OffsetHigh = static_cast<DWORD>(kLockRangeStart >> 32);
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(kLockRangeLength),
                   static_cast<DWORD>(kLockRangeLength >> 32), &range)) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
        throw SystemFileError("cannot lock", file, error);
    }
    return false;
}

// Opens (creating it when missing) the lock file beside `realPath`, for
// writing, so that under Wine its lock is an exclusive one on the Unix file,
// and waits until `deadline` for the lock.
UniqueFileHandle LockBeside(const std::filesystem::path& file, const std::filesystem::path& realPath,
                            std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds wait) {
    const std::filesystem::path path = LockFileOf(realPath);
    UniqueFileHandle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD error = GetLastError();
        throw FileError("cannot open the lock file " + QuotedPath(path) + " beside " + QuotedPath(file) + ": " +
                            Win32ErrorText(error) + "; nothing was written",
                        path, static_cast<long>(error));
    }
    DWORD pause = 1;
    while (!TryLockRange(handle.Get(), path)) {
        if (std::chrono::steady_clock::now() >= deadline) GiveUp(file, "another program", wait);
        Sleep(pause);
        pause = std::min<DWORD>(pause * 2, 10);
    }
    return handle;
}

}  // namespace

LockedFile LockForUpdate(const std::filesystem::path& file, std::chrono::milliseconds wait, std::uint64_t) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    DWORD pause = 1;
    const UpdateTarget target = ResolveForUpdate(file);
    const std::filesystem::path& realPath = target.realPath;
    // A read-only file is refused before anything is written (RefuseReadOnly):
    // no lock file is made beside it.
    const bool readOnlyAtFirst = target.identity.readOnly;
    UniqueFileHandle beside;
    if (!readOnlyAtFirst) beside = LockBeside(file, realPath, deadline, wait);
    for (;;) {
        LockedFile locked;
        locked.realPath = ResolveForUpdate(file).realPath;
        if (locked.realPath != realPath) {
            // The name was made a link to another file meanwhile.
            throw FileError(QuotedPath(file) +
                                " was made to lead to another file while it was being locked; "
                                "nothing was written. Run the command again",
                            file);
        }
        // Others may go on reading, writing, renaming over and deleting it:
        // the lock keeps out writers of this tool only. Open for writing, so
        // that under Wine the lock is an exclusive one on the Unix file too
        // (a file open for reading only gets a shared one); a read-only file
        // is opened for reading, and its caller refuses it.
        const bool readOnly = IdentityOfFile(locked.realPath).readOnly;
        locked.handle.Reset(CreateFileW(locked.realPath.c_str(), GENERIC_READ | (readOnly ? 0 : GENERIC_WRITE),
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!locked.handle) throw SystemFileError("cannot open", file, static_cast<long>(GetLastError()));
        const HANDLE raw = locked.handle.Get();
        while (!TryLockRange(raw, file)) {
            if (std::chrono::steady_clock::now() >= deadline) GiveUp(file, "another program", wait);
            Sleep(pause);
            pause = std::min<DWORD>(pause * 2, 10);
        }
        // The writer that held the lock may have renamed a new file over the
        // name: lock that one instead.
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(raw, &information)) {
            throw SystemFileError("cannot open", file, static_cast<long>(GetLastError()));
        }
        locked.identity = IdentityOf(information);
        const std::optional<FileIdentity> now = IdentityOfName(locked.realPath);
        if (!now || !now->SameFile(locked.identity)) continue;
        RefuseOtherNames(file, locked.realPath, locked.identity);
        RefuseMadeWritable(file, readOnlyAtFirst, locked.identity);
        locked.beside = std::move(beside);
        return locked;
    }
}

FileIdentity LockedFile::ReadAs() const { return identity; }
#endif

}  // namespace quorvane
