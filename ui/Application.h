#pragma once
// The application object: common controls, window classes, the hidden
// application window whose title is the program's taskbar text and which
// owns the main window, and the message loop.
#include <windows.h>

#include <string_view>
#include <vector>

namespace quorvane {

inline constexpr const char* kApplicationClass = "TApplication";

// Registers the common-control classes named by `classes` (ICC_* flags).
// The library is loaded here rather than imported: the program's manifest
// makes the loader take version 6 from the side-by-side store, and what the
// library loads for itself comes from the system folder only, since the
// program has narrowed the search by then.
void LoadCommonControls(DWORD classes);

class Application {
public:
    // Initialises common controls and creates the application window, titled
    // with the program file's name until SetTitle.
    explicit Application(HINSTANCE instance);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    HINSTANCE Instance() const { return instance_; }
    HWND Handle() const { return handle_; }

    // The taskbar text and the caption of the error box.
    void SetTitle(std::string_view title);

    // Asks the application to end: the message loop ends as soon as it takes
    // the request.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // A window whose keyboard input gets dialog handling (Tab, Enter, ...).
    // The first one added is the main window.
    void AddForm(HWND form);
    HWND MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }

    // Minimising the application window (its taskbar button) hides the
    // program's windows; restoring it shows them again.

    // Shows the main window centred on the screen (unless the application was
    // already asked to end) and dispatches messages until it is asked to end.
    void Run();

    // Dialog handling of one message; true when it was handled.
    bool PreTranslate(MSG& message) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ActivateForm() const;

    HINSTANCE instance_;
    HWND handle_ = nullptr;
    bool terminated_ = false;
    std::vector<HWND> forms_;
    std::vector<HWND> hiddenWhileMinimised_;
};

}  // namespace quorvane
