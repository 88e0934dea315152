#pragma once
// A small window that says what the program is waiting for, with a bar that
// moves while the end is unknown. While it is shown the main window is
// disabled and the window thread keeps dispatching messages, so every window
// of the program goes on painting and answering. It has no close box: what
// it waits for cannot be called off halfway.
#include <windows.h>

#include <array>
#include <functional>
#include <string_view>

#include "ui/Form.h"

namespace quorvane {

inline constexpr const char* kProgressWindowClass = "TProgressWindow";
inline constexpr std::string_view kProgressWindowTitle = "Quorvane";
inline constexpr int kProgressClientWidth = 300;
inline constexpr int kProgressClientHeight = 70;
// How often the wait looks whether it is over.
inline constexpr UINT kProgressPollMs = 50;

namespace progresswindow {
enum Id : int { Text = 100, Bar };
}  // namespace progresswindow

inline constexpr std::array<ControlSpec, 2> kProgressLayout{{
    {progresswindow::Text, "Text", ControlKind::Label, 16, 14, 268, 13, ""},
    {progresswindow::Bar, "Bar", ControlKind::Progress, 16, 36, 268, 18, ""},
}};

class TProgressWindow : public Form {
public:
    // Created hidden, centred over `owner`, the bar moving.
    TProgressWindow(HINSTANCE instance, HWND owner, std::string_view text);
    ~TProgressWindow() override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int, int, HWND) override {}
    void OnClose() override {}  // Alt+F4 does not call the wait off
};

// Dispatches messages until `done()` gives true, the progress window with
// `text` shown over the disabled `owner` unless `done()` is true at once.
void WaitWithProgress(HWND owner, std::string_view text, const std::function<bool()>& done);

// WaitForSingleObject on `handle` for at most `milliseconds` (INFINITE:
// without a limit), dispatching messages meanwhile with the progress window
// shown; gives WaitForSingleObject's result. A mutex is then owned by the
// calling thread, as with WaitForSingleObject.
DWORD WaitWhilePainting(HWND owner, std::string_view text, HANDLE handle, DWORD milliseconds);

}  // namespace quorvane
