#include "store/files/SafeReplace.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <vector>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>
#endif

#include "store/FileAccess.h"
#include "store/files/FileLock.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The new files of this build: neither build's names are the other's.
#ifdef _WIN32
constexpr std::string_view kNewInfix = ".new-w-";
#else
constexpr std::string_view kNewInfix = ".new-";
#endif
constexpr std::size_t kNewSuffixDigits = 8;

fs::path NewNameBeside(const fs::path& target) {
    static std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return target.parent_path() / (target.filename().string() + std::string(kNewInfix) + suffix);
}

bool IsNewNameOf(const std::string& name, const std::string& base) {
    if (name.size() != base.size() + kNewInfix.size() + kNewSuffixDigits || name.rfind(base, 0) != 0) return false;
    if (name.compare(base.size(), kNewInfix.size(), kNewInfix) != 0) return false;
    return name.find_first_not_of("0123456789abcdef", base.size() + kNewInfix.size()) == std::string::npos;
}

[[noreturn]] void Fail(const std::string& what, const fs::path& file, const std::string& reason, long code = 0) {
    throw FileError(what + " " + QuotedPath(file) + ": " + reason, file, code);
}

[[noreturn]] void Exists(const fs::path& target) {
    throw TargetExistsError(QuotedPath(target) + " exists; it is not replaced (give --force to replace it)", target);
}

// "NAME.bak-20261215-031500", for the local time now.
std::string BackupBase(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return file.filename().string() + ".bak-" + stamp;
}

// Keeps `original` under the first free backup name: names are taken by
// creating them, so two runs in the same second never pick the same one.
fs::path KeepBackup(const fs::path& original) {
    const std::string base = BackupBase(original);
    for (int n = 1;; ++n) {
        const fs::path backup = original.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        std::error_code error;
#ifndef _WIN32
        // A second name for the same file costs nothing and cannot half-fail.
        if (::link(original.c_str(), backup.c_str()) == 0) return backup;
        if (errno == EEXIST) continue;
#endif
        if (fs::copy_file(original, backup, fs::copy_options::none, error)) {
#ifndef _WIN32
            const OpenedFile copy = OpenRegularFile(backup);
            SyncFile(copy.fd.Get(), backup);
#endif
            return backup;
        }
        if (error != std::errc::file_exists)
            Fail("cannot keep the original as", backup, error.message(), error.value());
    }
}

#ifndef _WIN32
// Gives the new file every extended attribute of the target, its access
// control list among them (which a mode alone would narrow back); why one
// cannot be kept, or "" when all were.
std::string CopyExtendedAttributes(const fs::path& target, int fd) {
    std::vector<char> names(1024);
    for (;;) {
        const ssize_t size = ::listxattr(target.c_str(), names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno == ENOTSUP) return {};  // a file system without them: nothing to keep
        if (errno != ERANGE) return "cannot list them: " + ErrnoText(errno);
        names.resize(names.size() * 4);
    }
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        std::vector<char> value(256);
        ssize_t size = 0;
        while ((size = ::getxattr(target.c_str(), name, value.data(), value.size())) < 0 && errno == ERANGE) {
            value.resize(value.size() * 4);
        }
        if (size < 0 || ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
            return std::string(name) + ": " + ErrnoText(errno);
        }
    }
    return {};
}

// The new file being written, for the signal handlers: a handler may only
// read what is already in memory.
char pendingNewFile[4096];
volatile std::sig_atomic_t newFilePending = 0;

// Names `path` as the new file being written (or none), for the handlers.
class PendingNewFile {
public:
    explicit PendingNewFile(const fs::path& path) {
        const std::string& name = path.native();
        if (name.size() >= sizeof pendingNewFile) return;
        std::memcpy(pendingNewFile, name.c_str(), name.size() + 1);
        newFilePending = 1;
    }
    ~PendingNewFile() { newFilePending = 0; }
    PendingNewFile(const PendingNewFile&) = delete;
    PendingNewFile& operator=(const PendingNewFile&) = delete;
};

extern "C" void RemoveNewFileAndEnd(int signal) {
    if (newFilePending) ::unlink(pendingNewFile);
    // The handler was reset to the default on entry; the signal, blocked
    // until the handler returns, then ends the process as it would have.
    ::raise(signal);
}

// Creates the new file with the final permissions of the target (or the
// default ones for a new target) and the target's owner, and locks it.
UniqueFd CreateNewFile(const fs::path& target, fs::path& path) {
    struct stat original {};
    const bool replacing = ::stat(target.c_str(), &original) == 0;
    // Never setuid, setgid or sticky; the umask can only narrow this.
    const mode_t mode = replacing ? (original.st_mode & 0777) : 0666;
    UniqueFd fd;
    for (int attempt = 0; !fd; ++attempt) {
        path = NewNameBeside(target);
        fd.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd && (errno != EEXIST || attempt == 16)) {
            const int error = errno;
            throw SystemFileError("cannot create a new file beside", target, error);
        }
    }
    // Held until the file is renamed: a run that finds it knows it is in use.
    ::flock(fd.Get(), LOCK_EX);
    if (replacing) {
        struct stat created {};
        ::fstat(fd.Get(), &created);
        if ((created.st_uid != original.st_uid || created.st_gid != original.st_gid) &&
            ::fchown(fd.Get(), original.st_uid, original.st_gid) != 0) {
            const int error = errno;
            ::unlink(path.c_str());
            Fail("cannot give the new file the owner and group of", target,
                 ErrnoText(error) + " (run as the file's owner or as root)", error);
        }
        // The umask narrowed the mode at creation: now exactly the original's.
        ::fchmod(fd.Get(), mode);
        if (const std::string fault = CopyExtendedAttributes(target, fd.Get()); !fault.empty()) {
            ::unlink(path.c_str());
            Fail("cannot give the new file the access control list and extended attributes of", target,
                 fault + "; nothing was written");
        }
    }
    return fd;
}
#endif

#ifdef _WIN32
// Removes the new file through the handle that holds it.
void RemoveNewFile(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Gives the new file the hidden, system, archive and not-indexed attributes
// of the target, which a file created anew would not have. Why that failed,
// or "".
std::string KeepSecurityOf(const fs::path& target, HANDLE handle) {
    // The access control list is not copied: under Wine the one read back
    // from a Unix mode gives a wider mode when set (0644 became 0775).
    const DWORD attributes = GetFileAttributesW(target.c_str());
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes & kKept;
        if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
            return "cannot give its attributes to the new file: " + Win32ErrorText(GetLastError());
        }
    }
    return {};
}

// Creates the new file and keeps it open, for writing and renaming, until it
// is in place: meanwhile no other process may write it or delete it, which
// tells other runs that it is in use. A replacement gets the target's
// attributes (KeepSecurityOf; not its access control list) before any byte
// is written.
UniqueFileHandle CreateNewFile(const fs::path& target, fs::path& path, bool replacing) {
    for (int attempt = 0;; ++attempt) {
        path = NewNameBeside(target);
        UniqueFileHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_READ, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle) {
            const HANDLE raw = handle.Get();
            if (!replacing) return handle;
            if (const std::string fault = KeepSecurityOf(target, raw); !fault.empty()) {
                RemoveNewFile(raw);
                Fail("cannot keep the attributes of", target, fault + "; nothing was written");
            }
            return handle;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 16) {
            throw SystemFileError("cannot create a new file beside", target, static_cast<long>(error));
        }
    }
}

// Moves the complete new file into place, through the handle that holds it.
// A replacement asks first for POSIX semantics (Windows 10 1709 and later),
// under which the target may stay open elsewhere, as the lock of this tool
// keeps it (store/files/FileLock.h); where that is not known, the classic
// rename is made.
void MoveIntoPlace(HANDLE handle, const fs::path& target, bool mayReplace) {
    const std::wstring name = target.wstring();
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    if (mayReplace) {
        constexpr DWORD kReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
        constexpr DWORD kPosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
        const DWORD flags = kReplaceIfExists | kPosixSemantics;
        std::memcpy(buffer.data(), &flags, sizeof flags);
        // FileRenameInfoEx, which the headers give only for Windows 10.
        const auto renameEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
        if (SetFileInformationByHandle(handle, renameEx, rename, static_cast<DWORD>(buffer.size()))) return;
        std::memset(buffer.data(), 0, sizeof flags);
    }
    rename->ReplaceIfExists = mayReplace ? TRUE : FALSE;
    if (!SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        const DWORD error = GetLastError();
        if (!mayReplace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) Exists(target);
        throw SystemFileError(mayReplace ? "cannot replace" : "cannot create", target, static_cast<long>(error));
    }
}
#else
// Moves the complete new file into place.
void MoveIntoPlace(const fs::path& path, const fs::path& target, bool mayReplace) {
    if (mayReplace) {
        if (::rename(path.c_str(), target.c_str()) != 0) {
            const int error = errno;
            throw SystemFileError("cannot replace", target, error);
        }
    } else {
        // link() never replaces: a file that appeared meanwhile stays.
        if (::link(path.c_str(), target.c_str()) != 0) {
            const int error = errno;
            if (error == EEXIST) Exists(target);
            throw SystemFileError("cannot create", target, error);
        }
        ::unlink(path.c_str());
    }
    SyncDirectoryOf(target);
}
#endif

// Raises FileError when `target` is no longer the file `readAs` describes.
void CheckUnchanged(const fs::path& target, const FileIdentity& readAs) {
    FileIdentity found;
    try {
        found = IdentityOfFile(target);
    } catch (const FileError& error) {
        throw FileError(std::string(error.what()) + "; nothing was written", error.Path(), error.Code());
    }
    if (!found.SameFile(readAs)) {
        throw FileError(QuotedPath(target) +
                            " was replaced by another file since it was read; nothing was written. "
                            "Run the command again to work on the new file",
                        target);
    }
    if (!found.SameSizeAndTime(readAs)) {
        throw FileError(QuotedPath(target) +
                            " was changed by another program since it was read; nothing was "
                            "written. Run the command again to work on what it holds now",
                        target);
    }
}

// A file its owner made read-only is never replaced, whoever runs the tool.
void RefuseReadOnlyTarget(const fs::path& target, const ReplaceOptions& options) {
    if (!options.mayReplace) return;
    if (const std::optional<FileIdentity> found = IdentityOfName(target))
        RefuseReadOnly(QuotedPath(target), target, *found);
}

}  // namespace

#ifndef _WIN32
void RemoveNewFileOnTermination() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveNewFileAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
#endif

void RemoveStaleNewFiles(const fs::path& target) {
    const std::string base = target.filename().string();
    const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const fs::path& path = entry.path();
        if (!IsNewNameOf(path.filename().string(), base)) continue;
#ifdef _WIN32
        // A run holds its new file open without letting it be deleted.
        fs::remove(path, error);
#else
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!fd || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // held: in use
        struct stat held {};
        struct stat named {};
        if (::fstat(fd.Get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            ::unlink(path.c_str());
        }
#endif
    }
}

void WriteNewFile(const NewFile& file, const std::string& bytes) {
    const std::string_view whole = bytes;
    WriteNewFile(file, std::span<const std::string_view>(&whole, 1));
}

#ifdef _WIN32
void WriteNewFile(const NewFile& file, std::span<const std::string_view> pieces) {
    for (const std::string_view bytes : pieces) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD wrote = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
            if (!WriteFile(file.handle, bytes.data() + done, want, &wrote, nullptr)) {
                throw SystemFileError("cannot write", file.path, static_cast<long>(GetLastError()));
            }
            done += wrote;
        }
    }
    if (!FlushFileBuffers(file.handle))
        throw SystemFileError("cannot write", file.path, static_cast<long>(GetLastError()));
}
#else
void WriteNewFile(const NewFile& file, std::span<const std::string_view> pieces) {
    WriteNewFile(file, pieces, ReadFrom{});
}

void WriteNewFile(const NewFile& file, std::span<const std::string_view> pieces, const ReadFrom& from) {
    bool mayCopy = from.fd >= 0;
    for (const std::string_view bytes : pieces) {
        std::size_t done = 0;
        const bool within =
            bytes.data() >= from.read.data() && bytes.data() + bytes.size() <= from.read.data() + from.read.size();
        if (mayCopy && within && !bytes.empty()) {
            loff_t at = bytes.data() - from.read.data();
            while (done < bytes.size()) {
                const ssize_t copied = ::copy_file_range(from.fd, &at, file.fd, nullptr, bytes.size() - done, 0);
                if (copied > 0) {
                    done += static_cast<std::size_t>(copied);
                    continue;
                }
                if (copied < 0 && errno == EINTR) continue;
                if (copied < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
                    throw SystemFileError("cannot write", file.path, errno);
                }
                mayCopy = false;  // the rest from memory
                break;
            }
        }
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(file.fd, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                const int error = wrote < 0 ? errno : ENOSPC;
                throw SystemFileError("cannot write", file.path, error);
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    SyncFile(file.fd, file.path);
}
#endif

std::optional<fs::path> ReplaceFileSafely(const fs::path& target, const std::function<void(const NewFile&)>& write,
                                          const ReplaceOptions& options) {
#ifdef _WIN32
    // The file that is replaced is the real one behind any links.
    fs::path real = target;
    std::error_code error;
    if (options.mayReplace && fs::exists(fs::symlink_status(target, error))) real = ResolveForUpdate(target).realPath;
    RefuseReadOnlyTarget(real, options);
    RemoveStaleNewFiles(real);
    NewFile file;
    const UniqueFileHandle handle = CreateNewFile(real, file.path, options.mayReplace && fs::exists(real, error));
    file.handle = handle.Get();
#else
    const fs::path& real = target;
    RefuseReadOnlyTarget(real, options);
    RemoveStaleNewFiles(real);
    NewFile file;
    const UniqueFd fd = CreateNewFile(real, file.path);
    file.fd = fd.Get();
    const PendingNewFile pending(file.path);
#endif
    try {
        write(file);
        if (options.readAs) CheckUnchanged(real, *options.readAs);
        std::optional<fs::path> backup;
        if (options.keepBackup) backup = KeepBackup(real);
        if (options.beforeMove) options.beforeMove();
#ifdef _WIN32
        MoveIntoPlace(file.handle, real, options.mayReplace);
#else
        MoveIntoPlace(file.path, real, options.mayReplace);
#endif
        return backup;
    } catch (...) {
#ifdef _WIN32
        RemoveNewFile(file.handle);
#else
        std::error_code ignored;
        fs::remove(file.path, ignored);
#endif
        throw;
    }
}

}  // namespace quorvane
