/*
 * Runs a dialog modally in a nested message loop: the owner is disabled, messages are pumped until
 * the caller's predicate holds, and the owner is restored. One process-wide hook is told of each
 * dialog shown.
 */
#include "ui/ModalDialog.h"

#include <utility>

namespace quorvane {
namespace {

DialogShownHook& Hook() {
    static DialogShownHook hook;
    return hook;
}

}  // namespace

HINSTANCE InstanceOf(HWND window) {
    return window != nullptr ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE))
                             : GetModuleHandleA(nullptr);
}

DialogShownHook SetDialogShownHook(DialogShownHook hook) { return std::exchange(Hook(), std::move(hook)); }

void NotifyDialogShown(HWND dialog) {
    if (Hook()) Hook()(dialog);
}

void RunModal(HWND dialog, HWND owner, const std::function<bool()>& done) {
    // An owner that was disabled already, say by an outer modal dialog, must stay disabled
    // afterwards.
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    if (Hook()) Hook()(dialog);
    bool quit = false;
    int quitCode = 0;
    MSG message{};
    // Tested before waiting, so a dialog that the hook has already finished does not block in
    // GetMessageA.
    while (!done()) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got <= 0) {
            quit = got == 0;
            quitCode = static_cast<int>(message.wParam);
            break;
        }
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // Enabled before the dialog is hidden; otherwise Windows could activate another program's
    // window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
    if (owner != nullptr) SetForegroundWindow(owner);
    if (quit) PostQuitMessage(quitCode);
}

}  // namespace quorvane
