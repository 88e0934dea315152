/*
 * Puts a message before the user and returns one of three choices. Buttons, the Enter and Esc
 * commands and closing all go through one function that keeps the first answer, and the modal
 * loop's condition turns true as soon as it is set.
 */
#include "ui/KeptNotice.h"

#include "ui/ModalDialog.h"

namespace quorvane {
namespace {

constexpr DWORD kKeptNoticeStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kKeptNoticeExStyle = WS_EX_DLGMODALFRAME;

}  // namespace

TKeptNotice::TKeptNotice(HINSTANCE instance, HWND owner, const KeptNoticeData& data)
    : Form(kKeptNoticeLayout, kKeptNoticeClientWidth, kKeptNoticeClientHeight) {
    CreateDialogWindow(instance, kKeptNoticeTitle, kKeptNoticeStyle, kKeptNoticeExStyle, owner);
    HWND restore = Control(keptnotice::RestoreButton);
    // BS_PUSHBUTTON is zero, so adding this bit is enough to turn a plain push button into the
    // default one.
    SetWindowLongPtrA(restore, GWL_STYLE, GetWindowLongPtrA(restore, GWL_STYLE) | BS_DEFPUSHBUTTON);
    SetFocusOnActivate(restore);
    SetWindowTextA(Control(keptnotice::Message), data.message.c_str());
    CenterOnScreen();
}

void TKeptNotice::Decide(KeptNoticeAnswer answer) {
    if (answer_ == KeptNoticeAnswer::Pending) answer_ = answer;
}

LRESULT TKeptNotice::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A zero lParam sets these commands apart from a control's notification, which carries the
    // control's window; notifications go on to the base class.
    if (message == WM_COMMAND && lParam == 0) {
        if (LOWORD(wParam) == IDCANCEL) {  // Esc
            Decide(KeptNoticeAnswer::NotNow);
            return 0;
        }
        if (LOWORD(wParam) == IDOK) {  // Enter on no button: the default one
            Decide(KeptNoticeAnswer::Restore);
            return 0;
        }
    }
    return Form::HandleMessage(message, wParam, lParam);
}

void TKeptNotice::OnCommand(int id, int code, HWND) {
    if (code != BN_CLICKED) return;
    if (id == keptnotice::RestoreButton) Decide(KeptNoticeAnswer::Restore);
    if (id == keptnotice::NotNowButton) Decide(KeptNoticeAnswer::NotNow);
    if (id == keptnotice::ForgetButton) Decide(KeptNoticeAnswer::Forget);
}

void TKeptNotice::OnClose() { Decide(KeptNoticeAnswer::NotNow); }

KeptNoticeAnswer AskAboutLostResolutions(HWND owner, const KeptNoticeData& data) {
    TKeptNotice dialog(InstanceOf(owner), owner, data);
    RunModal(dialog.Handle(), owner, [&] { return dialog.Answer() != KeptNoticeAnswer::Pending; });
    // Passed on unchanged: if the loop ends without a choice, the caller receives Pending.
    return dialog.Answer();
}

}  // namespace quorvane
