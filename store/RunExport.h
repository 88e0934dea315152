#pragma once
// An adapter's run of DALNonStandardModesBCD values as a registry file that
// regedit and "reg import" accept, and the way back.
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "store/RegistryBackend.h"

namespace quorvane {

// An export deletes ("name"=-) every number after the run up to at least
// this one, the most values a save writes, so that importing it over a longer
// run leaves no stale value behind.
inline constexpr int kExportDeletesUpTo = 64;

// A run file that is not a well-formed export of one adapter's run, naming
// the file and, where there is one, the line of the fault.
class RunFileError : public Error {
public:
    using Error::Error;
};

// The file's bytes (regedit version 5: UTF-16LE with a byte-order mark, CRLF):
// the adapter's full key path below HKEY_LOCAL_MACHINE, the run's values
// 1..N exactly as stored, then "DALNonStandardModesBCDn"=- for n = N+1 up to
// `deleteUpTo`.
std::string ExportRun(const std::string& deviceKey, const std::vector<NamedValue>& run, int deleteUpTo = kExportDeletesUpTo);

// A run read back from such a file: the adapter key the file names (for
// information) and the values 1..N.
struct ImportedRun {
    std::string deviceKey;
    std::vector<NamedValue> values;
};

// Reads a file made by ExportRun, or written by hand in the same form, and
// checks all of it before anything is used: one key, an adapter subkey of
// the display-adapter class; only values of the DALNonStandardModesBCD run,
// REG_BINARY, numbered 1..N without a gap, at most 512 bytes each, every
// record readable; deletions only of numbers after N. Raises RunFileError
// naming `fileName` and the line on the first fault.
ImportedRun ImportRun(std::string_view fileBytes, const std::string& fileName);

}  // namespace quorvane
