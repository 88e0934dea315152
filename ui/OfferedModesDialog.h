#pragma once
// "Resolutions offered now": the modes the adapter's outputs offer, and each
// stored resolution with its state (offered, not yet, not by the driver).
#include <windows.h>

#include <string>
#include <vector>

#include "display/DisplaySystem.h"
#include "ui/Form.h"

namespace quorvane {

struct OfferedModesData {
    std::string adapter;  // its description, for the title
    OfferedNow offered;
    std::vector<std::string> stored;  // the stored entries in class order
};

inline constexpr const char* kOfferedDialogClass = "TOfferedModesDialog";

class TOfferedModesDialog : public Form {
public:
    // Created hidden and filled.
    TOfferedModesDialog(HINSTANCE instance, HWND owner, const OfferedModesData& data);

    bool Closed() const { return closed_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id, int code, HWND control) override;
    void OnClose() override { closed_ = true; }

private:
    bool closed_ = false;
};

// One line of the stored list: the entry, a tab, its state.
std::string StoredLine(const std::string& entry, EntryState state);

// Opens the dialog over `owner` and waits until it is closed.
void ShowOfferedModes(HWND owner, const OfferedModesData& data);

}  // namespace quorvane
