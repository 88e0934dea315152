#include "cli/Backends.h"

#include "cli/CliError.h"
#include "store/backends/RegFile.h"

namespace quorvane::cli {
namespace {

// A .reg file that is no registry is a registry that cannot be read (exit
// code 1), as a damaged hive is; the same faults in an import file are bad
// input (2).
std::unique_ptr<RegistrySource> OpenRegFile(const std::filesystem::path& file, SourceAccess access) {
    try {
        return OpenRegFileSource(file, access);
    } catch (const RegFileError& error) {
        throw CliError(kExitRegistry, error.what());
    }
}

}  // namespace

std::unique_ptr<RegistrySource> OpenSource(const SourceOptions& options, bool forWriting) {
    if (options.registryFile && options.hiveFile) {
        throw CliError(kExitUsage, "--registry and --hive name two registries; give one of them");
    }
    const SourceAccess access{forWriting, options.wait, options.note};
#ifdef _WIN32
    if (options.hiveFile) {
        throw CliError(kExitUsage,
                       "--hive works in the Linux build only; on Windows, load the hive with "
                       "'reg load' and use the live registry, or use --registry FILE.reg");
    }
    if (options.registryFile) return OpenRegFile(*options.registryFile, access);
    return OpenLiveSource(access);
#else
    if (options.registryFile) return OpenRegFile(*options.registryFile, access);
    if (options.hiveFile) return OpenHiveSource(*options.hiveFile, access, {!options.noBackup, options.force});
    throw CliError(kExitUsage,
                   "there is no live Windows registry here: name one with --registry FILE.reg or --hive PATH/TO/SYSTEM");
#endif
}

}  // namespace quorvane::cli
