#pragma once
// An adapter's run of DALNonStandardModesBCD values as stored, and what a
// save would make of it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "model/ModeRecord.h"
#include "store/RegistryBackend.h"

namespace quorvane::cli {

// The values DALNonStandardModesBCD1, 2, ... up to the first missing number,
// exactly as stored (any type), as loading reads them. Raises CliError when
// the adapter's key cannot be opened or a value cannot be read.
std::vector<NamedValue> ReadModeRun(RegistryBackend& backend, const std::string& deviceKey);

// The highest number m >= n such that the values n + 1 to m all exist in the
// adapter's key: n itself when value n + 1 does not.
int LastNumberFrom(RegistryBackend& backend, const std::string& deviceKey, int n);

// What keeps loading from reading a stored value of the run whole, in plain
// words ("it holds 520 bytes, ..." or "resolution 2 (bytes 9 to 16): its
// height is 0; ..."), in the order loading meets the faults; empty when every
// record reads.
std::string StoredValueFault(const NamedValue& value);

// Where loading the adapter's values stops and why, in plain words, e.g.
// "DALNonStandardModesBCD2: it holds 520 bytes, ..."; `loadError` (the
// message loading raised) when the values themselves show no fault.
std::string LoadFault(RegistryBackend& backend, const std::string& deviceKey, const std::string& loadError);

// One note for each value of the run whose size leaves bytes after its last
// whole record ("DALNonStandardModesBCD1 holds 12 bytes: ..."); loading
// ignores those bytes.
std::vector<std::string> StrayByteNotes(const std::vector<NamedValue>& run);

// What saving `lists` to the adapter changes, worked out on a copy of the
// adapter's values through the store's own save: the values written (in
// number order) and the names of the values deleted and not written again.
struct SavePlan {
    std::vector<NamedValue> written;
    std::vector<std::string> deleted;
};
SavePlan PlanSave(RegistryBackend& backend, const std::string& deviceKey, AspectLists lists);

}  // namespace quorvane::cli
