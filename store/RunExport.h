#pragma once
// An adapter's run of DALNonStandardModesBCD values as a registry file that
// regedit and "reg import" accept, and the way back.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "store/ModeRun.h"
#include "store/RegistryBackend.h"

namespace quorvane {

// An export deletes ("name"=-) every number that holds no value, from 1 up
// to this one (the most values a save writes) or to one past the highest
// value it holds, whichever is higher, so that importing it over a longer
// run leaves no stale value behind; never past kExportDeletesAtMost, which
// keeps the file small when a stray value lies far out. It never deletes a
// number that holds a value.
inline constexpr int kExportDeletesUpTo = static_cast<int>(kMostSavedValues);
inline constexpr int kExportDeletesAtMost = 9999;

// A run file that is not a well-formed export of one adapter's run, naming
// the file and, where there is one, the line of the fault.
class RunFileError : public Error {
public:
    explicit RunFileError(const std::string& message) : Error(message, ErrorKind::BadInput) {}
};

// The file's bytes (regedit version 5: UTF-16LE with a byte-order mark, CRLF):
// after the header a comment line that regedit ignores and that lets an
// import tell that the file is whole ("; quorvane-cli export: 3 values,
// digest 0123456789abcdef, holds 1 to 2 and 5, deletes 3 to 4 and 6 to 64":
// the number of values written, RunDigest of them, the numbers of the values
// it holds and the numbers it deletes, "none" for no number), the adapter's
// full key path below HKEY_LOCAL_MACHINE, the values written exactly as
// given, then "name"=- for each value deleted. The values are as the
// registry holds them (ReadEveryRunValue: texts in UTF-16LE), and the file
// holds every byte of them: a text without its terminating NUL, of an odd
// length or with characters no code page holds comes back byte for byte.
std::string ExportRun(const std::string& deviceKey, const RunReplacement& replacement);

// What an export file does to the adapter's run: writes `values` (every value
// of the run the key holds, gaps and all, in number order) as stored, then
// deletes the numbers that hold none (see kExportDeletesUpTo).
RunReplacement ExportReplacement(const std::vector<NamedValue>& values);

// What an export of adapter `deviceKey`'s run writes and deletes: every
// value of the run the key holds (ReadEveryRunValue: also those beyond a
// gap, which loading does not read) as ExportReplacement makes of them.
// Raises RegistryError when the key does not open for reading (the message
// of OpenAdapterForReading), when the run cannot be listed or read, and when
// a number the export would delete holds a value after all (one the key's
// listing passed over, or one that cannot be read, as in a damaged hive
// key): importing the export would delete a value no one has seen. The
// messages of the last two begin with `shownName`, the adapter as the caller
// names it, and end in "Nothing was exported".
RunReplacement ReadRunForExport(RegistryBackend& backend, const std::string& deviceKey, const std::string& shownName);

// "DALNonStandardModesBCD3 to 4 and 6 to 64", "none": numbers of the run
// as the completeness line and messages give them.
std::string ValueNamesText(const std::set<int>& numbers);

// 16 hexadecimal digits that change with any name, type or byte of the values
// (64-bit FNV-1a over each name, type, size and bytes in order).
std::string RunDigest(const std::vector<NamedValue>& values);

// A run read back from such a file: the adapter key the file names (for
// information) and the values 1..N, as the registry holds them (texts in
// UTF-16LE, exactly as the file writes them: no NUL is added, as regedit
// adds one), to be stored as they are (RegistryAccess::WriteStoredValue).
struct ImportedRun {
    std::string deviceKey;
    std::vector<NamedValue> values;
    // The file carries the completeness line and its run matches it. False
    // for a file without the line (made by hand or by regedit): it was
    // checked line by line, but whether it is whole cannot be told.
    bool verified = false;
    // The completeness line also says which numbers the file holds and which
    // it deletes (a file exported with the values beyond a gap): every number
    // it deletes held no value when it was exported, and importing it sets
    // and deletes exactly what the file says, as regedit does. Files of
    // earlier versions said only the values 1..N and deleted numbers that
    // were not checked; their deletions are left to regedit.
    bool exact = false;
    // With `exact`: the values the file deletes, in number order.
    std::vector<std::string> deleted;
    // No value holds a resolution (none is set, or each holds only empty
    // slots or no whole record): importing it leaves the adapter none.
    bool HoldsNoResolution() const;
};

// Reads a file made by ExportRun, or written by hand in the same form, and
// checks all of it before anything is used: one key, an adapter subkey of
// the display-adapter class; only values of the DALNonStandardModesBCD run.
// A file without a completeness line sets only values the driver reads
// (REG_BINARY, at most 512 bytes, every record readable), numbered 1..N
// without a gap, and deletes only numbers after N. One with it restores its
// values exactly as they were exported, whatever they hold, once it holds
// exactly the number of values the line gives, matching its digest, and
// exactly the numbers and deletions it gives (a line of an earlier version,
// without "holds": values 1..N without a gap, deletions after N); a file has
// at most one such line. Raises RunFileError naming `fileName` and the line
// on the first fault.
ImportedRun ImportRun(std::string_view fileBytes, const std::string& fileName);

// ImportRun of the file's content, read whole (a regular file of at most
// kMaxRegFileBytes). Raises FileError when it cannot be read.
ImportedRun ImportRunFile(const std::filesystem::path& file);

}  // namespace quorvane
