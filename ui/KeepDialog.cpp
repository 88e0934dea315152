/*
 * Asks whether to keep a display mode on trial, and answers with going back unless Keep is clicked
 * in time. Clicks, Esc, closing and the timer all end in one function, which records the first
 * answer and stops the timer. The modal loop's condition watches that answer, so nothing here
 * destroys the window to finish.
 */
#include "ui/KeepDialog.h"

#include <string>

#include "ui/DisplayLayouts.h"
#include "ui/ModalDialog.h"

namespace quorvane {
namespace {

constexpr DWORD kKeepDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kKeepDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

}  // namespace

TKeepDialog::TKeepDialog(HINSTANCE instance, HWND owner, const KeepDialogData& data)
    : Form(kKeepDialogLayout, kKeepDialogClientWidth, kKeepDialogClientHeight),
      data_(data),
      secondsLeft_(data.seconds) {
    // Topmost, so that it is seen above whatever the new resolution moved; a
    // dialog of the system's class, so that a screen reader reads it out.
    CreateDialogWindow(instance, kKeepDialogTitle, kKeepDialogStyle, kKeepDialogExStyle, owner);
    // Enter on the focused button then picks going back, the choice that is right when the screen
    // cannot be read.
    SetFocusOnActivate(Control(keepdialog::GoBackButton));
    SetWindowTextA(Control(keepdialog::Shown), ("Shown now: " + ModeTextOf(data_.tried)).c_str());
    ShowCountdown();
    CenterOnScreen();
    SetTimer(hwnd_, kCountdownTimer, 1000, nullptr);
}

TKeepDialog::~TKeepDialog() {
    if (hwnd_ != nullptr) KillTimer(hwnd_, kCountdownTimer);
}

// The countdown is the text of its control, which a screen reader reads.
void TKeepDialog::ShowCountdown() {
    const std::string text = "Going back to " + ModeTextOf(data_.former) + " in " + std::to_string(secondsLeft_) +
                             (secondsLeft_ == 1 ? " second." : " seconds.");
    SetWindowTextA(Control(keepdialog::Countdown), text.c_str());
}

void TKeepDialog::Decide(KeepAnswer answer) {
    if (answer_ != KeepAnswer::Pending) return;
    answer_ = answer;
    KillTimer(hwnd_, kCountdownTimer);
}

LRESULT TKeepDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kCountdownTimer) {
        // KillTimer leaves a WM_TIMER already posted in the queue, so a late tick must not alter
        // the text once an answer stands.
        if (answer_ == KeepAnswer::Pending) {
            // From 15, the fifteenth tick reaches 0 and decides; a start of 0 or less is held at 0
            // and decides on the first tick.
            secondsLeft_ = secondsLeft_ > 0 ? secondsLeft_ - 1 : 0;
            ShowCountdown();
            if (secondsLeft_ == 0) Decide(KeepAnswer::GoBack);
        }
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && lParam == 0) {  // Esc
        Decide(KeepAnswer::GoBack);
        return 0;
    }
    return Form::HandleMessage(message, wParam, lParam);
}

void TKeepDialog::OnCommand(int id, int code, HWND) {
    if (code != BN_CLICKED) return;
    if (id == keepdialog::KeepButton) Decide(KeepAnswer::Keep);
    if (id == keepdialog::GoBackButton) Decide(KeepAnswer::GoBack);
}

void TKeepDialog::OnClose() { Decide(KeepAnswer::GoBack); }

KeepAnswer AskKeepResolution(HWND owner, const KeepDialogData& data) {
    TKeepDialog dialog(InstanceOf(owner), owner, data);
    RunModal(dialog.Handle(), owner, [&] { return dialog.Answer() != KeepAnswer::Pending; });
    // A loop that ends with the answer still Pending counts as Go back.
    return dialog.Answer() == KeepAnswer::Keep ? KeepAnswer::Keep : KeepAnswer::GoBack;
}

}  // namespace quorvane
