/*
 * Replaces a file by way of a new one in the same directory, so that the target's name moves from
 * the old content to the new in one step. ReplaceFileSafely lets its caller fill the temporary
 * file, copies the target's permissions to it, keeps a backup if asked, and renames last.
 * WriteFileDurably suits the caller's writing step, and BackupNameFor supplies a free name for the
 * backup option. Outside Windows, flushes of files and of the directory make the steps last
 * through a power loss.
 */
#include "cli/SafeReplace.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cli/CliError.h"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

// Stays in the target's directory because a rename works only within one file system. The suffix,
// such as .new-0012abcd, takes 13 characters and a NUL of the 16 available.
fs::path TempNameBeside(const fs::path& target) {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(random()));
    return target.parent_path() / (target.filename().string() + suffix);
}

[[noreturn]] void Fail(const std::string& what, const fs::path& file, const std::string& reason) {
    throw CliError(kExitRegistry, what + " '" + file.string() + "': " + reason);
}

#ifndef _WIN32
void SyncPath(const fs::path& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", path, std::generic_category().message(errno));
    const int synced = ::fsync(fd);
    // Saved at once, since close may overwrite errno before the message is built.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a directory; the rename is done all the same.
    if (synced != 0 && !(directory && (error == EINVAL || error == ENOTSUP))) {
        Fail("cannot flush", path, std::generic_category().message(error));
    }
}
#endif

// Never overwrites an existing backup: neither the link nor copy_options::none accepts a name that
// is taken, and the failure is raised.
void CopyAsBackup(const fs::path& original, const fs::path& backup) {
    std::error_code error;
#ifndef _WIN32
    // A second name for the same file costs nothing and cannot half-fail.
    fs::create_hard_link(original, backup, error);
    // The link stays valid as a backup because the later rename gives the target's name to another
    // file and leaves the old one's bytes alone. Writing into the target in place would change the
    // backup too.
    if (!error) return;
#endif
    fs::copy_file(original, backup, fs::copy_options::none, error);
    if (error) Fail("cannot keep the original as", backup, error.message());
#ifndef _WIN32
    SyncPath(backup, false);
#endif
}

}  // namespace

fs::path BackupNameFor(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.filename().string() + ".bak-" + stamp;
    fs::path candidate = file.parent_path() / base;
    std::error_code ignored;
    // Counts from 2, so names taken within one second run ...-031500, ...-031500-2, ...-031500-3.
    // The name is only found, not reserved.
    for (int n = 2; fs::exists(candidate, ignored); ++n) {
        candidate = file.parent_path() / (base + "-" + std::to_string(n));
    }
    return candidate;
}

void WriteFileDurably(const fs::path& file, const std::string& bytes) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) Fail("cannot create", file, "the directory does not allow it or does not exist");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out before the check; otherwise a full disk might show only in the
        // destructor, where the error is lost.
        out.flush();
        if (!out) Fail("cannot write", file, "the disk may be full");
    }
#ifndef _WIN32
    // Runs after the block above has closed the stream, and reopens the file by name to flush it.
    SyncPath(file, false);
#endif
}

void ReplaceFileSafely(const fs::path& target, const std::function<void(const fs::path&)>& write,
                 const ReplaceOptions& options) {
    const fs::path temp = TempNameBeside(target);
    std::error_code ignored;
    try {
        write(temp);
        std::error_code missing;
        const fs::file_status original = fs::status(target, missing);
        if (!missing && fs::exists(original)) {
            // The rename brings the new file's permissions along, so the original's are copied to
            // it beforehand.
            fs::permissions(temp, original.permissions(), fs::perm_options::replace, missing);
        }
        // Has to precede the rename, after which the target's name no longer leads to the old
        // content.
        if (options.backup) CopyAsBackup(target, *options.backup);
#ifdef _WIN32
        if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Fail("cannot replace", target, "error " + std::to_string(GetLastError()));
        }
#else
        std::error_code error;
        fs::rename(temp, target, error);
        if (error) Fail("cannot replace", target, error.message());
        // Flushes the directory, which holds the renamed entry. A bare file name has an empty
        // parent path, so "." stands in for it.
        SyncPath(target.parent_path().empty() ? fs::path(".") : target.parent_path(), true);
#endif
    } catch (...) {
        fs::remove(temp, ignored);
        throw;
    }
}

}  // namespace quorvane::cli
