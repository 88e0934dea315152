// Prints the text of one control of a running program's window, as a screen
// reader reads it (WM_GETTEXT from another process): WindowText TITLE ID.
// Exit code 1 when no window has that title or it has no such control.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: WindowText TITLE CONTROL_ID\n");
        return 2;
    }
    HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) {
        std::fprintf(stderr, "no window \"%s\"\n", argv[1]);
        return 1;
    }
    HWND control = GetDlgItem(window, std::atoi(argv[2]));
    if (control == nullptr) {
        std::fprintf(stderr, "window \"%s\" has no control %s\n", argv[1], argv[2]);
        return 1;
    }
    const auto length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    std::printf("%s\n", text.c_str());
    return 0;
}
