#pragma once
// Loading and saving one adapter's custom resolutions, the values
// DALNonStandardModesBCD1, 2, ... of its key.
#include <optional>
#include <string>

#include "model/AspectLists.h"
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

// Flattens the lists and replaces the adapter's run of values by
// t div 8 + 1 blocks of 64 bytes. A write that fails puts the adapter's
// previous values back exactly, then raises the error.
SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                            AspectLists& lists);

}  // namespace quorvane
