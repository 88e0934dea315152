#include "store/backends/RegistrySource.h"

#include <algorithm>
#include <cstdio>

#include "store/FileAccess.h"
#include "store/files/FileLock.h"
#include "store/files/SafeReplace.h"
#include "store/backends/MemoryRegistry.h"
#include "store/backends/RegFile.h"
#include "store/backends/RegFileRegistry.h"

#ifdef _WIN32
#include "store/SaveLock.h"
#include "store/backends/Win32Registry.h"
#else
#include "store/backends/HiveRegistry.h"

#include <cerrno>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Keeps other writers out: a lock on the file itself, which both builds
// honour (store/files/FileLock.h), taken before the file is read; on Windows
// first the save lock, held as every save holds it (HoldSaveLock,
// store/SaveLock.h), so that the read, the change and the write of two saves
// never interleave.
class WriterLock {
public:
    WriterLock(const fs::path& file, SourceAccess access, std::uint64_t maxBytes)
#ifdef _WIN32
        : held_(access.wait)
#endif
    {
        if (!access.forWriting) return;
#ifdef _WIN32
        const auto start = std::chrono::steady_clock::now();
        if (std::optional<SaveLockBusy> busy = HoldSaveLock(held_)) throw *busy;
        if (file.empty()) return;
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        locked_ = LockForUpdate(file, std::max(access.wait - spent, std::chrono::milliseconds(0)), maxBytes);
#else
        locked_ = LockForUpdate(file, access.wait, maxBytes);
#endif
    }
    const fs::path* RealPath() const { return locked_ ? &locked_->realPath : nullptr; }
#ifndef _WIN32
    const OpenedFile* Opened() const { return locked_ ? &locked_->file : nullptr; }
#endif
    // The file as it was locked, for the replacement to check.
    std::optional<FileIdentity> ReadAs() const { return locked_ ? std::optional(locked_->ReadAs()) : std::nullopt; }
#ifdef _WIN32
    // Windows does not replace a file held open: the lock goes just before.
    void ReleaseFile() {
        if (locked_) locked_->handle.Reset();
    }
#endif

private:
#ifdef _WIN32
    SaveLock held_;
#endif
    std::optional<LockedFile> locked_;
};

// A registry held in one file: the name it was given (for messages), the
// lock that keeps other writers out, and the real file (links resolved),
// which a commit replaces.
class FileSource : public RegistrySource {
public:
    // `kind` starts what Describe() says of the file ("the hive ", or "");
    // a file larger than `maxBytes` is refused before it is read.
    FileSource(fs::path file, SourceAccess access, const std::string& kind, std::uint64_t maxBytes)
        : file_(std::move(file)), lock_(file_, access, maxBytes), real_(file_) {
        if (const fs::path* real = lock_.RealPath()) real_ = *real;
        if (!access.forWriting) return;
        // A file its owner made read-only is not replaced behind its back,
        // also when root runs the tool.
        RefuseReadOnly(kind + QuotedPath(file_), file_, *lock_.ReadAs());
#ifndef _WIN32
        // Nor one this user may not write.
        if (::access(real_.c_str(), W_OK) != 0) {
            const int error = errno;
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(lock_.Opened()->status.st_mode & 07777));
            throw FileError(kind + QuotedPath(file_) + " cannot be written: " + ErrnoText(error) + " (its mode is " +
                                mode + "); nothing was written",
                            file_, error);
        }
#endif
    }
    std::optional<fs::path> File() const override { return real_; }

protected:
    ReplaceOptions ReplaceOptionsFor(bool keepBackup) const {
        ReplaceOptions options;
        options.keepBackup = keepBackup;
        options.readAs = lock_.ReadAs();
#ifdef _WIN32
        options.beforeMove = [lock = const_cast<WriterLock*>(&lock_)] { lock->ReleaseFile(); };
#endif
        return options;
    }

    fs::path file_;
    WriterLock lock_;
    fs::path real_;
};

// A .reg file taken as the whole registry below HKEY_LOCAL_MACHINE, read
// key by key as the commands open keys (RegFileRegistry).
class RegFileSource : public FileSource {
public:
    RegFileSource(fs::path file, SourceAccess access) : FileSource(std::move(file), access, "", kMaxRegFileBytes) {
#ifndef _WIN32
        // Through the descriptor the lock holds open, or one opened for the
        // reading alone; the size is checked before anything is read.
        const OpenedFile* locked = lock_.Opened();
        const OpenedFile own = locked ? OpenedFile{} : OpenRegularFile(file_, kMaxRegFileBytes);
        const int fd = (locked ? *locked : own).fd.Get();
        registry_ = RegFileRegistryOf(ReadOpenFileInParts(fd, file_, kMaxRegFileBytes), file_);
#else
        registry_ = RegFileRegistryOf(ReadRegularFile(file_, kMaxRegFileBytes), file_);
#endif
        NoteSkippedLines(access);
    }
    RegistryBackend& Backend() override { return *registry_; }
    // Only the lines of the values that changed are written anew; every other
    // byte of the file stays as it was read (RegFileRegistry::Rewrite). On
    // Linux those spans are copied from the file held open and locked since
    // it was read, inside the kernel; elsewhere written from the bytes read.
    void Commit() override {
        const RegFileRegistry::Rewritten rewritten = registry_->Rewrite();
        ReplaceFileSafely(
            real_,
            [&](const NewFile& file) {
#ifndef _WIN32
                if (const OpenedFile* opened = lock_.Opened()) {
                    WriteNewFile(file, rewritten.Pieces(), ReadFrom{opened->fd.Get(), registry_->Bytes()});
                    return;
                }
#endif
                WriteNewFile(file, rewritten.Pieces());
            },
            ReplaceOptionsFor(false));
    }
    std::string Describe() const override { return QuotedPath(file_); }

private:
    // Each line regedit passes over, and this reader with it, is said: a
    // value on such a line is not seen, and a change may write one beside it.
    void NoteSkippedLines(const SourceAccess& access) const {
        if (!access.note) return;
        for (const RegFileNote& note : registry_->Notes()) {
            access.note(QuotedPath(file_) + ": line " + std::to_string(note.line) +
                        " is passed over, as regedit passes "
                        "over it: " +
                        note.what);
        }
    }

    std::unique_ptr<RegFileRegistry> registry_;
};

#ifdef _WIN32
class LiveSource : public RegistrySource {
public:
    explicit LiveSource(SourceAccess access) : lock_({}, access, 0) {}
    RegistryBackend& Backend() override { return registry_; }
    void Commit() override {}
    std::string Describe() const override { return "the registry"; }
    bool Live() const override { return true; }

private:
    WriterLock lock_;
    Win32Registry registry_;
};
#else
class HiveSource : public FileSource {
public:
    HiveSource(fs::path file, SourceAccess access, const HiveSourceOptions& options)
        : FileSource(std::move(file), access, "the hive ", kMaxInputFileBytes), keepBackup_(options.keepBackup) {
        hive_ = HiveRegistry::Open(real_, access.forWriting, access.note);
        if (access.forWriting && !hive_->CutShort().empty()) {
            throw HiveError(hive_->CutShort() +
                            ". A hive written from it would not open again, so nothing was "
                            "written; work on a whole copy of the hive");
        }
        if (access.forWriting && hive_->NeedsRecovery() && !options.force) {
            throw HiveError(Describe() +
                            " was not closed cleanly by Windows: its two sequence numbers differ, so "
                            "changes Windows made to it are not fully written into the file (Windows was not shut "
                            "down fully, or hibernated with Fast Startup). Reading it is fine; writing it would lose "
                            "those changes. Start that Windows once and shut it down fully, then try again; --force "
                            "writes all the same");
        }
    }
    RegistryBackend& Backend() override { return *hive_; }
    void Commit() override {
        if (!hive_->Changed()) return;
        const ReplaceOptions options = ReplaceOptionsFor(keepBackup_);
        const std::optional<fs::path> backup = ReplaceFileSafely(
            real_, [&](const NewFile& file) { hive_->WriteTo(file.path); }, options);
        if (backup) note_ = "the original hive is kept as " + QuotedPath(*backup);
    }
    std::string Describe() const override { return "the hive " + QuotedPath(file_); }
    std::string CommitNote() const override { return note_; }

private:
    bool keepBackup_;
    std::optional<HiveRegistry> hive_;
    std::string note_;
};
#endif

}  // namespace

std::unique_ptr<RegistrySource> OpenRegFileSource(const fs::path& file, SourceAccess access) {
    try {
        return std::make_unique<RegFileSource>(file, access);
    } catch (const RegFileError& error) {
        // Bad content in a file taken as the registry is a registry that
        // cannot be read, as a damaged hive is; the same faults in a file
        // given to import are the input refused.
        throw RegistryError(error.what(), win32::kSuccess, file.string());
    }
}

#ifdef _WIN32
std::unique_ptr<RegistrySource> OpenLiveSource(SourceAccess access) { return std::make_unique<LiveSource>(access); }
#else
std::unique_ptr<RegistrySource> OpenHiveSource(const fs::path& file, SourceAccess access,
                                               const HiveSourceOptions& options) {
    return std::make_unique<HiveSource>(file, access, options);
}
#endif

}  // namespace quorvane
