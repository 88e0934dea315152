/*
 * Sends message boxes through one process-wide handler, or to MessageBoxA while that handler is
 * empty.
 */
#include "ui/MessageBoxes.h"

#include <utility>

namespace quorvane {
namespace {

MessageBoxHandler& CurrentHandler() {
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT flags) {
    // A string_view need not end in a null character, which c_str() below needs; the handler takes
    // std::string as well.
    const std::string textCopy(text);
    const std::string captionCopy(caption);
    if (const MessageBoxHandler& handler = CurrentHandler()) {
        return handler(owner, textCopy, captionCopy, flags);
    }
    return MessageBoxA(owner, textCopy.c_str(), captionCopy.c_str(), flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}

}  // namespace quorvane
