#pragma once
// Loading and saving one adapter's custom resolutions, the values
// DALNonStandardModesBCD1, 2, ... of its key.
#include <optional>
#include <string>

#include "model/ClassLists.h"
#include "store/RegistryBackend.h"

namespace quorvane {

inline constexpr std::string_view kModeValueStem = "DALNonStandardModesBCD";
inline constexpr std::size_t kModeValueCapacity = 512;  // 64 records

// "DALNonStandardModesBCD" followed by n in plain decimal.
std::string ModeValueName(int n);

struct LoadResult {
    bool adapterOpened = false;  // false: no adapter selected, or its key would not open
    int valuesRead = 0;
};

// Clears the five lists and files every stored record into the list of its
// class. Stops at the first value or record it cannot read by raising the
// error; what was filed before stays in the lists. A load that returns read
// everything there was; one that raised did not.
LoadResult LoadCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                           AspectLists& lists);

enum class SaveOutcome {
    Saved,
    NothingSaved,  // no adapter selected, or its key could not be opened with full access
};

// Flattens the lists and replaces the adapter's run of values (value 1 if
// present, then 2, 3, ... up to the first missing number from 2 on) by
// t div 8 + 1 blocks of 64 bytes, t the number of entries; values beyond a
// gap in the numbering stay. Nothing is changed when an entry does not fit a
// record or an old value of the run cannot be read (the error is raised). A
// deletion that fails goes unnoticed (the block of that number replaces the
// value). A write that fails puts the run back exactly as it was, removes
// the blocks written beyond it, then raises "Failed to set data for '%s'".
SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                            AspectLists& lists);

}  // namespace quorvane
