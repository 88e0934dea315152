// Drives Quorvane.exe through what loads DLLs, by the messages its controls
// and menus send: start-up, the add dialog, "Resolutions offered now", a
// driver restart (its message answered), and closing. Under Wine, for
// tests/dll/planted-dlls.sh.
//
//   ProgramDriver PROGRAM      drives PROGRAM (a Windows path); 0 when every step came
//   ProgramDriver --search NAME  loads NAME the way Windows searches by default
//                              (the check that a planted DLL is found at all)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "ui/DisplayLayouts.h"
#include "ui/Menus.h"
#include "ui/OfferedModesDialog.h"
#include "ui/Layout.h"

namespace {

constexpr DWORD kWaitMs = 60000;

bool Within(DWORD milliseconds, const std::function<bool()>& condition) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
    return true;
}

// A visible top-level window of the process other than `except`, whose
// title begins with `title` and, where `className` is given, of that class.
HWND WindowOf(DWORD processId, const std::string& title, HWND except = nullptr, const char* className = nullptr) {
    struct Search {
        DWORD processId;
        const std::string* title;
        HWND except;
        const char* className;
        HWND found;
    } search{processId, &title, except, className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s.processId || window == s.except || !IsWindowVisible(window)) return TRUE;
            char text[256] = {};
            GetWindowTextA(window, text, sizeof text);
            if (std::string(text).rfind(*s.title, 0) != 0) return TRUE;
            char windowClass[64] = {};
            GetClassNameA(window, windowClass, sizeof windowClass);
            if (s.className != nullptr && std::strcmp(windowClass, s.className) != 0) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Step(bool done, const char* what) {
    std::printf("%s: %s\n", what, done ? "done" : "FAILED");
    std::fflush(stdout);
    return done;
}

// Waits for a window of the process, closes it and waits until it has gone.
bool CloseWhenShown(DWORD processId, const std::string& title, HWND main, UINT closeMessage, WPARAM wParam,
                    const char* className = nullptr) {
    HWND window = nullptr;
    if (!Within(kWaitMs, [&] { return (window = WindowOf(processId, title, main, className)) != nullptr; })) {
        return false;
    }
    PostMessageA(window, closeMessage, wParam, 0);
    return Within(kWaitMs, [&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

int Drive(const char* program) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = std::string("\"") + program + "\"";
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("cannot start %s: error %lu\n", program, GetLastError());
        return 1;
    }
    const DWORD id = process.dwProcessId;
    const std::string title(quorvane::kForm1Title);
    HWND main = nullptr;
    bool ok = Step(Within(kWaitMs, [&] { return (main = WindowOf(id, title)) != nullptr; }), "start-up");
    if (ok) {
        WaitForInputIdle(process.hProcess, kWaitMs);
        HWND add = GetDlgItem(main, quorvane::form1::JvSpeedButton7);
        PostMessageA(main, WM_COMMAND, MAKEWPARAM(quorvane::form1::JvSpeedButton7, BN_CLICKED),
                     reinterpret_cast<LPARAM>(add));
        ok &= Step(CloseWhenShown(id, "Aspect Ratio 16:9", main, WM_CLOSE, 0), "add dialog");
        PostMessageA(main, WM_SYSCOMMAND, quorvane::kSysOfferedModes, 0);
        ok &= Step(CloseWhenShown(id, std::string(quorvane::kOfferedDialogTitle), main, WM_CLOSE, 0),
                   "resolutions offered now");
        // The restart's outcome comes in a message box, whatever it is.
        PostMessageA(main, WM_SYSCOMMAND, quorvane::kSysRestartDriver, 0);
        ok &= Step(CloseWhenShown(id, "", main, WM_COMMAND, IDOK, "#32770"), "driver restart");
        PostMessageA(main, WM_CLOSE, 0, 0);
    }
    const bool ended = WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    ok &= Step(ended && code == 0, "closed with exit code 0");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--search") == 0) {
        // Beside this program: found in its folder unless Windows knows the name.
        return LoadLibraryA(argv[2]) != nullptr ? 0 : 1;
    }
    if (argc == 2) return Drive(argv[1]);
    std::fprintf(stderr, "usage: ProgramDriver PROGRAM | ProgramDriver --search NAME\n");
    return 2;
}
