#include "ui/WebLinks.h"

#include <string>
#include <utility>

#include "store/SystemLibrary.h"

namespace quorvane {
namespace {

WebPageOpener& CurrentOpener() {
    static WebPageOpener opener;
    return opener;
}

using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

// ShellExecuteA, from shell32 loaded at the first link clicked: shell32 pulls
// in the COM libraries, which a start of the program does not need. Loaded
// from the system folder by its full path. Null when it cannot be had. The
// library stays loaded until the program ends.
ShellExecuteFn ShellExecuteFunction() {
    static const ShellExecuteFn function = [] {
        HMODULE shell = LoadSystemLibrary("shell32.dll");
        if (shell == nullptr) return ShellExecuteFn{};
        return reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteA")));
    }();
    return function;
}

}  // namespace

void OpenWebPage(HWND owner, std::string_view address) {
    if (const WebPageOpener& opener = CurrentOpener()) {
        opener(owner, address);
        return;
    }
    const std::string text(address);
    if (const ShellExecuteFn shellExecute = ShellExecuteFunction()) {
        shellExecute(owner, "open", text.c_str(), nullptr, nullptr, SW_SHOW);
    }
}

WebPageOpener SetWebPageOpener(WebPageOpener opener) { return std::exchange(CurrentOpener(), std::move(opener)); }

}  // namespace quorvane
