#include "store/files/FileLock.h"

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

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The real file behind `file`, every link resolved.
fs::path RealPath(const fs::path& file) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.c_str(), nullptr), &std::free);
    if (!resolved) {
        const int error = errno;
        throw FileError("cannot open " + QuotedPath(file) + ": " + ErrnoText(error));
    }
    return resolved.get();
}

// Who holds the flock on the file `status` describes, as the kernel lists it
// in /proc/locks: "the program NAME (process ID)", or "another program" when
// that cannot be told.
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
        if (!(fields >> number >> kind) || kind != "FLOCK" || !(fields >> mode >> access >> pid >> where)) continue;
        if (where != device) continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty()) return "the program " + name + " (process " + pid + ")";
    }
    return "another program";
}

}  // namespace

LockedFile LockForUpdate(const fs::path& file, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // flock has no timeout: poll, often enough that a waiter follows close
    // behind the writer before it.
    std::chrono::milliseconds pause{1};
    for (;;) {
        LockedFile locked;
        locked.realPath = RealPath(file);
        locked.file = OpenRegularFile(locked.realPath, kMaxInputFileBytes, O_NOFOLLOW);
        const int fd = locked.file.fd.Get();
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const int error = errno;
                throw FileError("cannot lock " + QuotedPath(file) + ": " + ErrnoText(error));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                throw FileError(QuotedPath(file) + " is locked by " + LockHolder(locked.file.status) +
                                ", which may be changing it; gave up after " + WaitText(wait) +
                                ". Try again, or wait longer with --wait SECONDS");
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
        // The writer that held the lock may have renamed a new file over the
        // name: lock that one instead.
        struct stat now {};
        if (::stat(locked.realPath.c_str(), &now) != 0 || !SameFile(now, locked.file.status)) continue;
        ::fstat(fd, &locked.file.status);
        RefuseOtherNames(file, locked.realPath, IdentityOf(locked.file.status));
        return locked;
    }
}
#else

UpdateTarget ResolveForUpdate(const std::filesystem::path& file) {
    const UniqueFileHandle handle(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) throw FileError("cannot open " + QuotedPath(file) + ": " + Win32ErrorText(GetLastError()));
    const HANDLE raw = handle.Get();
    BY_HANDLE_FILE_INFORMATION information{};
    std::wstring real(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(raw, real.data(), static_cast<DWORD>(real.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 || !GetFileInformationByHandle(raw, &information)) {
            throw FileError("cannot open " + QuotedPath(file) + ": " + Win32ErrorText(GetLastError()));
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
#endif

}  // namespace quorvane
