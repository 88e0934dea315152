/*
 * Turns the command line's choice of registry into an opened source: it refuses options that clash
 * or do not fit the platform, bundles write access, wait and note for the store, and calls the
 * opener of the chosen kind.
 */
#include "cli/Backends.h"

#include "cli/CliError.h"

namespace quorvane::cli {
std::unique_ptr<RegistrySource> OpenSource(const SourceOptions& options, bool forWriting) {
    if (options.registryFile && options.hiveFile) {
        throw CliError(ErrorKind::BadInput, "--registry and --hive name two registries; give one of them");
    }
    const SourceAccess access{forWriting, options.wait, options.note};
#ifdef _WIN32
    if (options.hiveFile) {
        throw CliError(ErrorKind::BadInput,
                       "--hive works in the Linux build only; on Windows, load the hive with "
                       "'reg load' and use the live registry, or use --registry FILE.reg");
    }
    if (options.registryFile) return OpenRegFileSource(*options.registryFile, access);
    return OpenLiveSource(access);
#else
    if (options.registryFile) return OpenRegFileSource(*options.registryFile, access);
    // The option is phrased as a refusal and the hive opener takes the opposite, so the default
    // asks for a backup.
    if (options.hiveFile) return OpenHiveSource(*options.hiveFile, access, {!options.noBackup, options.force});
    throw CliError(
        ErrorKind::BadInput,
        "there is no live Windows registry here: name one with --registry FILE.reg or --hive PATH/TO/SYSTEM");
#endif
}

}  // namespace quorvane::cli
