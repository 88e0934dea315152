#pragma once
// An adapter's run of DALNonStandardModesBCD values as stored, and what
// loading makes of it, in plain words.
#include <string>
#include <vector>

#include "store/RegistryAccess.h"
#include "store/RegistryBackend.h"

namespace quorvane::cli {

// The values DALNonStandardModesBCD1, 2, ... up to the first missing number,
// exactly as stored (any type), as loading reads them. Raises CliError when
// the adapter's key cannot be opened or a value cannot be read.
std::vector<NamedValue> ReadModeRun(RegistryBackend& backend, const std::string& deviceKey);
// Opens the adapter's key in `registry`; raises CliError when it does not open.
void OpenForReading(RegistryAccess& registry, const std::string& deviceKey);
// The same from the adapter's key, open in `registry`.
std::vector<NamedValue> ReadModeRun(RegistryAccess& registry, const std::string& deviceKey);

// What keeps loading from reading a stored value of the run whole, in plain
// words ("it holds 520 bytes, ..." or "resolution 2 (bytes 9 to 16): its
// height is 0; ..."), in the order loading meets the faults; empty when every
// record reads.
std::string StoredValueFault(const NamedValue& value);

// Where loading the run (as loading reads it) stops and why, in plain words,
// e.g. "DALNonStandardModesBCD2: it holds 520 bytes, ..."; `loadError` (the
// message loading raised) when the values themselves show no fault.
std::string RunFault(const std::vector<NamedValue>& loaded, const std::string& loadError);

// One note for each value of the run whose size leaves bytes after its last
// whole record ("DALNonStandardModesBCD1 holds 12 bytes: ..."); loading
// ignores those bytes.
std::vector<std::string> StrayByteNotes(const std::vector<NamedValue>& run);

// What a save would change in the records loading reads, beyond the user's
// edits, one note each (a save writes every record in its normal form and
// each entry once): records whose bytes 5 and 6 (counted from 1), which
// loading ignores, are not zero ("DALNonStandardModesBCD1, resolution 2
// (1920x1080 60Hz): its bytes 5 and 6 hold 00 01; a save writes them as
// zero"), and entries stored more than once ("1024x768 60Hz is stored 7
// times (DALNonStandardModesBCD1, resolutions 1 to 7); a save keeps it
// once").
std::vector<std::string> SaveChangeNotes(const std::vector<NamedValue>& run);

}  // namespace quorvane::cli
