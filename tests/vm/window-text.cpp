// Prints what a window shows, one control a line, for the virtual machine's
// tests to compare: "class|left,top,width,height|text", the rectangle in the
// client coordinates of the window, in the order of the window's children.
// The window is the visible top-level window whose title is exactly TITLE;
// it is waited for up to 300 s. With --ok the window is a message box (a
// dialog), which is then answered OK as its button would (WM_COMMAND IDOK)
// and waited for until it has gone, up to 60 s: found by its Windows title
// and class, not by an X window's name, which Wine may give another window.
//
//   window-text.exe TITLE [--ok]
// Exit code 0, or 1 when no such window appeared or it did not go.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Found {
    const char* title;
    bool dialog = false;  // only a window of the dialog class
    HWND window = nullptr;
};

BOOL CALLBACK TopLevel(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (found->dialog && std::string(className) != "#32770") return TRUE;
    if (IsWindowVisible(window) && std::string(title) == found->title) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK Child(HWND control, LPARAM data) {
    const HWND top = reinterpret_cast<HWND>(data);
    if (GetAncestor(control, GA_PARENT) != top) return TRUE;  // a control's own parts
    char className[64] = {}, text[512] = {};
    GetClassNameA(control, className, sizeof className);
    SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&rect), 2);
    for (char* c = text; *c; ++c) {
        if (*c == '\r' || *c == '\n') *c = ' ';
    }
    std::printf("%s|%ld,%ld,%ld,%ld|%s\n", className, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, text);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const bool answer = argc == 3 && std::string(argv[2]) == "--ok";
    if (argc != 2 && !answer) {
        std::fprintf(stderr, "usage: window-text TITLE [--ok]\n");
        return 2;
    }
    Found found{argv[1], answer};
    for (int i = 0; i < 3000 && found.window == nullptr; ++i) {
        EnumWindows(TopLevel, reinterpret_cast<LPARAM>(&found));
        if (found.window == nullptr) Sleep(100);
    }
    if (found.window == nullptr) {
        std::fprintf(stderr, "window-text: no window '%s'\n", argv[1]);
        return 1;
    }
    EnumChildWindows(found.window, Child, reinterpret_cast<LPARAM>(found.window));
    if (!answer) return 0;
    std::fflush(stdout);
    PostMessageA(found.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 600 && IsWindow(found.window); ++i) Sleep(100);
    if (IsWindow(found.window)) {
        std::fprintf(stderr, "window-text: '%s' did not close\n", argv[1]);
        return 1;
    }
    return 0;
}
