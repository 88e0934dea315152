#include "cli/Commands.h"

#include <algorithm>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/CliError.h"
#include "cli/Json.h"
#include "cli/TerminalText.h"
#include "store/FileAccess.h"
#include "store/RunExport.h"
#include "store/SystemHandles.h"
#include "store/files/FileIdentity.h"
#include "store/files/FileLock.h"
#include "store/files/SafeReplace.h"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

// Whether standard output is `file` under any of its names (as with
// "export - >> FILE").
bool StandardOutputIs(const fs::path& file) {
    const std::optional<FileIdentity> output = IdentityOfStandardOutput();
    if (!output) return false;
    try {
        return output->SameFile(IdentityOfFile(file));
    } catch (const FileError&) {
        return false;
    }
}

#ifdef _WIN32
// Whether `file` opens as a device (NUL, CON, ...) rather than a file on a disk.
bool IsDevice(const fs::path& file) {
    const UniqueFileHandle handle(CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && GetFileType(handle.Get()) != FILE_TYPE_DISK;
}
#endif

// The export's bytes on standard output, as they are (no line-end translation).
void WriteToOutput(std::ostream& out, const std::string& bytes) {
#ifdef _WIN32
    if (&out == &std::cout) {
        std::cout.flush();
        _setmode(_fileno(stdout), _O_BINARY);
    }
#endif
    // A write that fails is reported where every command's output is checked (cli/Cli.cpp).
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes an export to `file`: a new file, or with --force a regular file
// replaced; never the registry file being worked on, under any of its names.
void WriteExportFile(const CommandOptions& options, const RegistrySource& source, const fs::path& file,
                     const std::string& bytes) {
    const auto write = [&](const NewFile& newFile) { WriteNewFile(newFile, bytes); };
#ifdef _WIN32
    if (IsDevice(file)) {
        throw CliError(ErrorKind::BadInput, QuotedPath(file) +
                                                " names a device (as NUL, CON, COM1 or LPT1 do in every folder), "
                                                "not a file; export writes a file");
    }
#endif
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) {
        ReplaceOptions create;
        create.mayReplace = false;
        ReplaceFileSafely(file, write, create);
        return;
    }
    if (const std::optional<fs::path> edited = source.File(); edited && fs::equivalent(file, *edited, error)) {
        throw CliError(ErrorKind::BadInput,
                       QuotedPath(file) + " is the file of " + source.Describe() + "; export writes to another file");
    }
    const fs::file_status target = fs::status(file, error);
    if (!fs::is_regular_file(target)) {
        throw CliError(ErrorKind::BadInput,
                       QuotedPath(file) + (fs::exists(target) ? " is not a regular file" : " is a link to nothing") +
                           "; export creates a new file or, with --force, replaces a regular file only");
    }
    if (!options.force) {
        throw CliError(ErrorKind::BadInput,
                       QuotedPath(file) + " exists; export does not replace it unless --force is given");
    }
    LockedFile locked = LockForUpdate(file, options.source.wait);
    ReplaceOptions replace;
#ifdef _WIN32
    replace.beforeMove = [&locked] { locked.handle.Reset(); };
#endif
    ReplaceFileSafely(locked.realPath, write, replace);
}

}  // namespace

void Export(const CommandOptions& options, const fs::path& file, std::ostream& out) {
    if (file == "-" && options.json) {
        throw CliError(ErrorKind::BadInput, "export - writes the file to standard output, where --json cannot go too");
    }
    std::unique_ptr<RegistrySource> source = Open(options, false);
    const DeviceEntry device = OneChosenAdapter(options, *source, "export");
    // Every value of the run, also those beyond a gap, which loading does not
    // read: the export gives them back as they are.
    const RunReplacement replacement = ReadRunForExport(source->Backend(), device.DeviceKey, Named(device));
    const std::vector<NamedValue>& run = replacement.written;
    const std::string bytes = ExportRun(device.DeviceKey, replacement);
    if (file == "-") {
        if (const std::optional<fs::path> edited = source->File();
            edited && &out == &std::cout && StandardOutputIs(*edited)) {
            throw CliError(ErrorKind::BadInput,
                           "standard output is the file of " + source->Describe() + "; export writes to another file");
        }
        WriteToOutput(out, bytes);
        return;
    }
    WriteExportFile(options, *source, file, bytes);
    if (options.json) {
        out << DumpJson(
            {{"adapter", AdapterJson(device)}, {"file", SystemToJsonText(file.string())}, {"values", run.size()}});
        return;
    }
    out << "Exported " << run.size() << (run.size() == 1 ? " value" : " values") << " of " << Named(device) << " to "
        << TerminalText(file.string(), TextFrom::System) << "\n";
}

}  // namespace quorvane::cli
