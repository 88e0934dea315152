#pragma once
// Every message box of the program goes through ShowMessageBox, so that the
// tests can answer them instead of a user.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace quorvane {

// The caption of the program's own messages.
inline constexpr std::string_view kInformationCaption = "Information";

// Gets the owner window, the text, the caption and the MB_ flags; gives the
// button pressed (IDOK, IDYES, IDNO, ...).
using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT flags)>;

// Shows the box through the current handler (MessageBoxA unless replaced).
int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT flags);

// Replaces the handler and gives the previous one; an empty handler puts
// MessageBoxA back.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace quorvane
