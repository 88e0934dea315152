/*
 * Takes a snapshot of what the system knows about a file, reached by path, by name or through
 * standard output, and turns away files that must not be replaced. Each platform has its own
 * lookups, and all of them end in IdentityOf, so identities gained by different routes can be
 * compared field by field. The two refusals at the end are shared by both platforms: they judge an
 * identity the caller already holds and raise FileError or return silently. No lookup keeps a
 * handle open, so an identity may be out of date as soon as it is returned.
 */
#include "store/files/FileIdentity.h"

#include <cstdio>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Opens `file` only to look at it; `flags` may ask not to follow a link.
UniqueFileHandle OpenToLookAt(const fs::path& file, DWORD flags = 0) {
    // Backup semantics let CreateFileW open a directory as well as a file.
    return UniqueFileHandle(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
    return IdentityOf(information);
}
#endif

}  // namespace

#ifdef _WIN32
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    // The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    const auto join = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    // 100-nanosecond ticks.
    const std::uint64_t ticks =
        join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime);
    FileIdentity identity;
    identity.volume = information.dwVolumeSerialNumber;
    identity.number = join(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = join(information.nFileSizeHigh, information.nFileSizeLow);
    // 25,000,003 ticks become 2 s and 500,000,300 ns. The count starts in 1601, as FILETIME does,
    // not in 1970.
    identity.modifiedSeconds = static_cast<std::int64_t>(ticks / 10'000'000);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(ticks % 10'000'000) * 100;
    identity.links = information.nNumberOfLinks;
    identity.readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return identity;
}

FileIdentity IdentityOfFile(const fs::path& file) {
    const UniqueFileHandle handle = OpenToLookAt(file);
    const std::optional<FileIdentity> identity = handle ? IdentityOfHandle(handle.Get()) : std::nullopt;
    // Reached when either the open or the query failed. The handle closes only after the error
    // code is taken.
    if (!identity) throw SystemFileError("cannot check", file, static_cast<long>(GetLastError()));
    return *identity;
}

std::optional<FileIdentity> IdentityOfName(const fs::path& name) {
    const UniqueFileHandle handle = OpenToLookAt(name, FILE_FLAG_OPEN_REPARSE_POINT);
    return handle ? IdentityOfHandle(handle.Get()) : std::nullopt;
}

std::optional<FileIdentity> IdentityOfStandardOutput() {
    // The C runtime keeps ownership of this handle, so it is not wrapped in a UniqueFileHandle,
    // which would close standard output.
    const auto output = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    if (output == INVALID_HANDLE_VALUE) return std::nullopt;
    return IdentityOfHandle(output);
}
#else
FileIdentity IdentityOf(const struct stat& status) {
    FileIdentity identity;
    identity.volume = status.st_dev;
    identity.number = status.st_ino;
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    identity.links = status.st_nlink;
    // One write bit for anybody is enough to count as writable: 0555 is read-only, 0575 is not.
    identity.readOnly = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Drops the file type bits: 0100444 becomes 0444.
    identity.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    return identity;
}

FileIdentity IdentityOfFile(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        // Saved first, because building the exception may change errno.
        const int error = errno;
        throw SystemFileError("cannot check", file, error);
    }
    return IdentityOf(status);
}

std::optional<FileIdentity> IdentityOfName(const fs::path& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) return std::nullopt;
    return IdentityOf(status);
}

std::optional<FileIdentity> IdentityOfStandardOutput() {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0) return std::nullopt;
    return IdentityOf(status);
}
#endif

void RefuseReadOnly(const std::string& shown, const fs::path& file, const FileIdentity& identity) {
    if (!identity.readOnly) return;
#ifdef _WIN32
    const std::string why = "its read-only attribute is set";
#else
    char why[32];
    std::snprintf(why, sizeof why, "its mode is %04o", static_cast<unsigned>(identity.mode));
#endif
    throw FileError(shown + " cannot be written: it is read-only (" + why +
                        "); nothing was written. Make it writable first if it is to be changed",
                    file);
}

void RefuseOtherNames(const fs::path& file, const fs::path& real, const FileIdentity& identity) {
    if (identity.links <= 1) return;
    // A replacement cut short after its backup was made as a second name
    // leaves that name behind: it does not count.
    const std::string prefix = real.filename().string() + ".bak-";
    // If the directory cannot be opened, the loop sees no entries, the count stays 0 and the file
    // is refused.
    std::uint64_t backups = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(real.parent_path(), error)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        // Links are not followed here: a symbolic link to the file adds nothing to its link count,
        // so it must not be counted as a backup.
        const std::optional<FileIdentity> other = IdentityOfName(entry.path());
        if (other && other->SameFile(identity)) ++backups;
    }
    // The 1 stands for the real name itself. With one backup, 2 links pass and 3 are refused.
    if (identity.links <= 1 + backups) return;
    throw FileError(QuotedPath(file) + " has " + std::to_string(identity.links - 1) +
                        " other name(s) (hard links); a change is written as a new file, which would leave those names "
                        "with the old content. Work on a copy, or remove the other names",
                    file);
}

}  // namespace quorvane
