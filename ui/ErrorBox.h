#pragma once
// The one funnel through which errors reach the user: a message box with the
// error's message, the application title as caption, the error icon and an
// OK button. The program then goes on with the next message.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

namespace quorvane {

// The message as the box shows it: a "." appended when its last character
// sorts after "." in character order.
std::string ErrorBoxText(std::string_view message);

// The title an application has before it is given one: the program file's
// name (without folders) up to its first ".", every character after the
// first in lower case. "C:\\x\\QUORVANE.EXE" gives "Quorvane".
std::string ProgramFileTitle(std::string_view modulePath);

// The application title, the caption of the error box. Until it is set it is
// the ProgramFileTitle of the running program.
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string_view title);
// Back to the ProgramFileTitle of the running program (a new application object).
void ResetApplicationTitle();

// Shows the error box for `message`, owned by `owner`'s top-level window.
void ReportError(HWND owner, std::string_view message);

// Shows the error box for the exception that is being handled.
void ReportCurrentException(HWND owner) noexcept;

// Runs `body`; an exception that leaves it is shown by ReportError and
// `onError` is given instead. Every window procedure runs through this, so no
// exception crosses into the system.
template <class Result, class Body>
Result Guarded(HWND owner, Result onError, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ReportCurrentException(owner);
        return onError;
    }
}

}  // namespace quorvane
