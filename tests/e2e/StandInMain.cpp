// A test build of Quorvane.exe whose driver restart is the X stand-in
// (XStandIn.h); everything else is the program as shipped. With
// QUORVANE_DIALOG_LOG set, it writes what each dialog shows into that file
// when the dialog opens (its title, its texts, the rows of its lists), for
// the end-to-end tests to read what real input brought up.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "store/backends/Win32Registry.h"
#include "tests/support/ListViewText.h"
#include "tests/e2e/XStandIn.h"
#include "ui/DisplayAccess.h"
#include "ui/ModalDialog.h"
#include "ui/Program.h"

namespace {

std::string TextOf(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK WriteControl(HWND control, LPARAM log) {
    std::ofstream& out = *reinterpret_cast<std::ofstream*>(log);
    char className[64] = {};
    GetClassNameA(control, className, sizeof className);
    const std::string kind = className;
    if (kind == WC_LISTVIEWA) {
        for (const std::vector<std::string>& row : quorvane::test::ListViewRows(control)) {
            out << "row:";
            for (std::size_t column = 0; column < row.size(); ++column)
                out << (column == 0 ? " " : " | ") << row[column];
            out << "\n";
        }
    } else if (kind != "ListBox") {
        out << "text: " << TextOf(control) << "\n";
    }
    return TRUE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    quorvane::SetDisplaySystem(quorvane::test::OpenXStandInDisplay());
    if (const char* log = std::getenv("QUORVANE_DIALOG_LOG")) {
        quorvane::SetDialogShownHook([path = std::string(log)](HWND dialog) {
            std::ofstream out(path, std::ios::app);
            out << "dialog: " << TextOf(dialog) << "\n";
            EnumChildWindows(dialog, WriteControl, reinterpret_cast<LPARAM>(&out));
            out << "end\n";
        });
    }
    quorvane::Win32Registry registry;
    return quorvane::RunQuorvane(instance, registry);
}
