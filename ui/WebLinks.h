#pragma once
// The three web pages the main window links to, and how they are opened.
#include <windows.h>

#include <functional>
#include <string_view>

namespace quorvane {

// The addresses, in one place.
struct WebAddresses {
    // "Homesite and support": a web search for the program and its author.
    static constexpr std::string_view kHomesite = "https://www.google.com/search?q=Quorvane+Tornwell";
    // The donation button: the donation page of an online payment service.
    static constexpr std::string_view kDonate = "https://www.paypal.com/donate/";
    // The flag, Switzerland's: the Swiss authorities' web portal.
    static constexpr std::string_view kNationalPortal = "https://www.ch.ch/";
};

// Asks the shell to open `address` in the default browser ("open", no
// parameters, no working folder, SW_SHOW), owned by `owner`. The result is
// ignored: nothing is shown when no browser opens.
void OpenWebPage(HWND owner, std::string_view address);

// Replaces the call to the shell (tests) and gives the previous replacement;
// an empty function puts ShellExecuteA back.
using WebPageOpener = std::function<void(HWND owner, std::string_view address)>;
WebPageOpener SetWebPageOpener(WebPageOpener opener);

}  // namespace quorvane
