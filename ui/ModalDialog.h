#pragma once
// A dialog that the program waits for: its owner is disabled while it is
// open, and a message loop of its own runs until the dialog says it is done
// (with the keyboard handling of a dialog: Tab, Enter, Esc).
#include <windows.h>

#include <functional>

namespace quorvane {

// Shows `dialog` and dispatches messages until `done()` gives true; the
// owner is enabled and brought to the front again afterwards. A quit request
// that arrives meanwhile is passed on to the main loop.
void RunModal(HWND dialog, HWND owner, const std::function<bool()>& done);

// The module a window belongs to (the program's own for none).
HINSTANCE InstanceOf(HWND window);

// Called with each modal dialog once it is shown (tests answer the dialogs
// through it); gives the previous one.
using DialogShownHook = std::function<void(HWND dialog)>;
DialogShownHook SetDialogShownHook(DialogShownHook hook);
// Calls the hook for a dialog that runs its own modal loop (a system dialog).
void NotifyDialogShown(HWND dialog);

}  // namespace quorvane
