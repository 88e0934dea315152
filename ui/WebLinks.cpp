#include "ui/WebLinks.h"

#include <shellapi.h>

#include <string>
#include <utility>

namespace quorvane {
namespace {

WebPageOpener& CurrentOpener() {
    static WebPageOpener opener;
    return opener;
}

}  // namespace

void OpenWebPage(HWND owner, std::string_view address) {
    if (const WebPageOpener& opener = CurrentOpener()) {
        opener(owner, address);
        return;
    }
    const std::string text(address);
    ShellExecuteA(owner, "open", text.c_str(), nullptr, nullptr, SW_SHOW);
}

WebPageOpener SetWebPageOpener(WebPageOpener opener) {
    return std::exchange(CurrentOpener(), std::move(opener));
}

}  // namespace quorvane
