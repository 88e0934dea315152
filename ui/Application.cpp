/*
 * Drives the program from one zero-sized window that stands for it on the taskbar, and from the
 * message loop in Run. AddForm fills forms_, and the other methods read it: PreTranslate to find
 * the dialog a key belongs to, the WM_SIZE case to hide and show windows, ActivateForm to choose
 * who gets the input. Activation goes through a message the window posts to itself, so it runs
 * after the event that caused it has been dealt with. The main window must be added before Run,
 * which otherwise shows nothing and just dispatches messages.
 */
#include "ui/Application.h"

#include <commctrl.h>

#include <string>

#include "model/Error.h"
#include "ui/ErrorBox.h"
#include "ui/OwnedWindow.h"
#include "ui/Pictures.h"
#include "ui/SpeedButton.h"
#include "ui/WindowClass.h"

namespace quorvane {
namespace {

constexpr UINT kActivateFormMessage = WM_APP + 1;

}  // namespace

void LoadCommonControls(DWORD classes) {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // The handle is not released, so the library and the window classes it registers stay loaded
    // while the program runs.
    HMODULE library = LoadLibraryA("comctl32.dll");
    const auto init =
        library == nullptr
            ? nullptr
            : reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    if (init == nullptr) throw Error("The common controls cannot be loaded (comctl32.dll)");
    const INITCOMMONCONTROLSEX controls{sizeof controls, classes};
    init(&controls);
}

Application::Application(HINSTANCE instance) : instance_(instance) {
    LoadCommonControls(ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES);
    RegisterSpeedButtonClass(instance);
    ResetApplicationTitle();

    RegisterWindowClass(instance, {kApplicationClass, WindowProc, 0, ProgramIcon(instance)});
    // A zero-sized window at the screen's centre: only its taskbar button is seen.
    handle_ = CreateWindowExA(0, kApplicationClass, ApplicationTitle().c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                              nullptr, instance, this);
    if (handle_ == nullptr) throw Error("Cannot create the application window");
}

Application::~Application() {
    // Destroying an owner also destroys the windows it owns, so forms owned by this window go with
    // it.
    if (handle_ != nullptr) DestroyWindow(handle_);
}

void Application::SetTitle(std::string_view title) {
    SetApplicationTitle(title);
    SetWindowTextA(handle_, std::string(title).c_str());
}

// The flag covers a call made before Run, which then shows no window; the posted WM_QUIT ends the
// loop itself.
void Application::Terminate() {
    terminated_ = true;
    PostQuitMessage(0);
}

// Order counts: the first entry is the main window, and ActivateForm prefers the latest.
void Application::AddForm(HWND form) { forms_.push_back(form); }

// GA_ROOT climbs from a control to its top-level window but not on to an owner, so an owned dialog
// is matched as itself. A true result means IsDialogMessageA has already dispatched the message,
// and Run must not dispatch it again.
bool Application::PreTranslate(MSG& message) const {
    if (message.hwnd == nullptr) return false;
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    for (HWND form : forms_) {
        if (form == root) return IsDialogMessageA(form, &message) != FALSE;
    }
    return false;
}

void Application::Run() {
    HWND main = MainForm();
    if (!terminated_ && main != nullptr) {
        ShowWindow(handle_, SW_SHOWNOACTIVATE);
        ShowWindow(main, SW_SHOW);
        SetForegroundWindow(main);
        // The first paint at once, the window and all its controls in one
        // go, rather than one WM_PAINT at a time through the queue.
        RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    MSG message{};
    // GetMessageA gives 0 for WM_QUIT and -1 on failure; the comparison with 0 ends the loop for
    // both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    terminated_ = true;
}

void Application::ActivateForm() const {
    // The last window that can take input: the open dialog, else the main window.
    for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) {
        // A modal dialog disables its owner, which is how the main window is passed over while one
        // is open.
        if (IsWindowVisible(*form) && IsWindowEnabled(*form)) {
            SetForegroundWindow(*form);
            return;
        }
    }
}

LRESULT Application::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // The high word is nonzero while the window is minimised; activating a form then would be
        // pointless, as the forms are hidden.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
            PostMessageA(handle_, kActivateFormMessage, 0, 0);
        }
        return 0;
    case kActivateFormMessage: ActivateForm(); return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            for (HWND form : forms_) {
                // Windows hidden before the minimising are not recorded, so restoring does not
                // bring them up by mistake.
                if (!IsWindowVisible(form)) continue;
                hiddenWhileMinimised_.push_back(form);
                ShowWindow(form, SW_HIDE);
            }
        } else if (wParam == SIZE_RESTORED && !hiddenWhileMinimised_.empty()) {
            // SW_SHOWNA shows without activating; the message posted below then picks one window
            // for the input.
            for (HWND form : hiddenWhileMinimised_) ShowWindow(form, SW_SHOWNA);
            hiddenWhileMinimised_.clear();
            PostMessageA(handle_, kActivateFormMessage, 0, 0);
        }
        return 0;
    case WM_CLOSE:
        // Closing from the taskbar is passed to the main window, which decides; the application
        // window is not destroyed here.
        if (HWND main = MainForm()) PostMessageA(main, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off: 0xF122 becomes
        // 0xF120, which is SC_RESTORE.
        if ((wParam & 0xFFF0) == SC_RESTORE) {
            // The default handling comes first because it restores the window and so sends the
            // WM_SIZE that shows the forms; ActivateForm skips windows that are not yet visible.
            const LRESULT result = DefWindowProcA(handle_, message, wParam, lParam);
            PostMessageA(handle_, kActivateFormMessage, 0, 0);
            return result;
        }
        break;
    default: break;
    }
    return DefWindowProcA(handle_, message, wParam, lParam);
}

LRESULT CALLBACK Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteToOwner<Application>(window, message, wParam, lParam, &Application::handle_,
                                     &Application::HandleMessage);
}

}  // namespace quorvane
