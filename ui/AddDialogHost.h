#pragma once
// What the add-resolution dialog needs of the window that opens it: the
// selected adapter, a place for the entry it adds, and the word that it
// closed. The main window is the one host; tests put a fake in its place.
#include <optional>
#include <string_view>

#include "model/Ratios.h"
#include "store/DeviceList.h"

namespace quorvane {

class AddDialogHost {
public:
    // The adapter whose monitors the dialog judges against, read at each
    // opening; none when no adapter is selected.
    virtual std::optional<DeviceEntry> SelectedDevice() const = 0;
    // "Ok" with a resolution a record can hold: the entry for the class's list.
    virtual void AddMode(AspectClass aspect, std::string_view modeText) = 0;
    // The dialog closed, by "Ok" or otherwise, and its owner is enabled again:
    // the host takes the user back.
    virtual void AddDialogClosed() = 0;

protected:
    ~AddDialogHost() = default;
};

}  // namespace quorvane
