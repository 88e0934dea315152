#pragma once
// The window's loading of one adapter's custom resolutions, the values
// DALNonStandardModesBCD1, 2, ... of its key (store/ModeRun.h), and the state
// of the last load that a save asks about. The save is the edit session's
// (store/EditSession.h).
#include <optional>
#include <string>

#include "model/ClassLists.h"
#include "store/RegistryBackend.h"

namespace quorvane {

struct LoadResult {
    bool adapterOpened = false;  // false: no adapter selected, or its key would not open
    int valuesRead = 0;
};

// Clears the five lists and files every stored record into the list of its
// class. Stops at the first value or record it cannot read by raising the
// error; what was filed before stays in the lists. A load that returns read
// everything there was; one that raised did not.
LoadResult LoadCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists);

// A load that stopped on an error left stored values unread, and a save
// replaces the whole run, the unread values with it. The state of the last
// load, so that a save over an incomplete one asks the user first.
class LoadState {
public:
    // LoadCustomModes. When it raises, the state keeps the error's text and
    // the error goes on to the caller.
    LoadResult Load(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists);
    // True when the last load stopped on an error and no save has since
    // replaced the values it left unread: saving now needs consent.
    bool SaveNeedsConsent() const { return stoppedOn_.has_value(); }
    // The error the last load stopped on; empty after a complete load.
    std::string StoppedOn() const { return stoppedOn_.value_or(std::string()); }
    // A save replaced the stored values by the lists: nothing is left unread.
    void MarkSaved() { stoppedOn_.reset(); }

private:
    std::optional<std::string> stoppedOn_;
};

}  // namespace quorvane
