/*
 * Keeps the window thread dispatching messages while it waits for a condition or a kernel handle.
 * WaitWhilePainting turns a handle wait into a predicate that probes without blocking,
 * WaitWithProgress makes that predicate the end condition of a modal loop, and the window's timer
 * supplies the messages that make the loop test it again.
 */
#include "ui/ProgressWindow.h"

#include <commctrl.h>

#include <string>

#include "ui/ModalDialog.h"

namespace quorvane {
namespace {

constexpr DWORD kProgressStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kProgressExStyle = WS_EX_DLGMODALFRAME;
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kMarqueeStepMs = 30;

}  // namespace

TProgressWindow::TProgressWindow(HINSTANCE instance, HWND owner, std::string_view text)
    : Form(kProgressLayout, kProgressClientWidth, kProgressClientHeight) {
    RegisterFormClass(instance, kProgressWindowClass, nullptr);
    Create(instance, kProgressWindowClass, kProgressWindowTitle, kProgressStyle, kProgressExStyle, owner);
    // A string_view need not end in a zero, so the text is copied into a std::string first.
    SetWindowTextA(Control(progresswindow::Text), std::string(text).c_str());
    SendMessageA(Control(progresswindow::Bar), PBM_SETMARQUEE, TRUE, kMarqueeStepMs);
    CenterOnScreen();
    // Wakes the wait's message loop, which then looks whether it is over.
    SetTimer(hwnd_, kPollTimer, kProgressPollMs, nullptr);
}

TProgressWindow::~TProgressWindow() {
    if (hwnd_ != nullptr) KillTimer(hwnd_, kPollTimer);
}

LRESULT TProgressWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kPollTimer) return 0;
    return Form::HandleMessage(message, wParam, lParam);
}

void WaitWithProgress(HWND owner, std::string_view text, const std::function<bool()>& done) {
    if (done()) return;
    TProgressWindow window(InstanceOf(owner), owner, text);
    RunModal(window.Handle(), owner, done);
}

DWORD WaitWhilePainting(HWND owner, std::string_view text, HANDLE handle, DWORD milliseconds) {
    // A zero timeout only probes, so a handle that is already free never brings up the window.
    DWORD result = WaitForSingleObject(handle, 0);
    if (result != WAIT_TIMEOUT || milliseconds == 0) return result;
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    WaitWithProgress(owner, text, [&] {
        // A successful probe itself acquires a mutex, so its result is kept for the caller; at the
        // deadline it is still WAIT_TIMEOUT.
        result = WaitForSingleObject(handle, 0);
        return result != WAIT_TIMEOUT || (milliseconds != INFINITE && GetTickCount64() >= deadline);
    });
    return result;
}

}  // namespace quorvane
