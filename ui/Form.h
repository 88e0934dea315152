#pragma once
// What both windows of the program share: a top-level window built from a
// layout table, scaled to its monitor's DPI (and again when the DPI
// changes), redrawn when the system's colours or settings change, with
// dialog-style keyboard handling (Tab, Enter on a focused
// push button) and its focused control kept across deactivation. No
// exception leaves its window procedure: errors go to the error box.
#include <windows.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/Gdi.h"
#include "ui/Layout.h"

namespace quorvane {

class Form {
public:
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    HWND Handle() const { return hwnd_; }
    HWND Control(int id) const;
    // The control of the layout row named `name`, or null.
    HWND ControlNamed(std::string_view name) const;
    UINT Dpi() const { return dpi_; }
    void CenterOnScreen();

    // The text of a window or control.
    static std::string TextOf(HWND window);

protected:
    Form(std::span<const ControlSpec> layout, int clientWidth, int clientHeight);

    static void RegisterFormClass(HINSTANCE instance, const char* className, HICON icon);
    // Creates the window (hidden) and its controls.
    void Create(HINSTANCE instance, const char* className, std::string_view title, DWORD style, DWORD exStyle,
                HWND owner);
    // The same as a window of the system's dialog class (#32770), which
    // screen readers announce as a dialog and read out when it opens.
    void CreateDialogWindow(HINSTANCE instance, std::string_view title, DWORD style, DWORD exStyle, HWND owner);

    // The control that gets the focus when the window is next activated.
    void SetFocusOnActivate(HWND control) { focus_ = control; }

    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnCommand(int id, int code, HWND control) = 0;
    virtual void OnClose() = 0;
    // Owner-drawn controls other than rules; rules are drawn here.
    virtual void OnDrawItem(const DRAWITEMSTRUCT&) {}
    virtual void OnLayoutApplied() {}

    const ControlSpec* SpecOf(HWND control) const;

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Populate(HINSTANCE instance, std::string_view title);
    // Where each control goes at the window's DPI, in layout order.
    std::vector<RECT> Places();
    void CreateControls(HINSTANCE instance, std::span<const RECT> places);
    void ApplyLayout(std::span<const RECT> places);
    HFONT FontFor(const FontSpec* wanted);
    void RestoreFocus();
    COLORREF ColorOf(TextColor color) const;

    std::span<const ControlSpec> layout_;
    int clientWidth_;
    int clientHeight_;
    UINT dpi_ = 96;
    std::vector<std::pair<const FontSpec*, FontHandle>> fonts_;
    std::vector<HWND> controls_;  // in layout order
    HWND focus_ = nullptr;
    WNDPROC defaultProc_ = DefWindowProcA;  // the class's own procedure under ours
};

// A form's command table: the handler each control's notification runs,
// one row per handler.
template <class Window>
struct ControlHandler {
    int control;
    int code;
    void (Window::*handler)();
};

// Runs the handler of every row for the notification, in the rows' order.
template <class Window, std::size_t N>
void RunControlHandlers(Window& window, const std::array<ControlHandler<Window>, N>& table, int control, int code) {
    for (const ControlHandler<Window>& row : table) {
        if (row.control == control && row.code == code) (window.*row.handler)();
    }
}

}  // namespace quorvane
