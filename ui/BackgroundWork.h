#pragma once
// Work that may take long (a driver restart) on a thread of its own, while
// the window thread shows the progress window and keeps dispatching
// messages, so that the program's windows never stop painting.
#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvane {

// Runs `work` on another thread and waits for it with the progress window
// showing `text` over the disabled `owner`; an error that `work` raises is
// raised again here, on the window thread.
void RunInBackground(HWND owner, std::string_view text, const std::function<void()>& work);

// The same for work with a result.
template <class Work>
requires(!std::is_void_v<std::invoke_result_t<Work&>>) auto RunInBackground(HWND owner, std::string_view text,
                                                                            Work&& work)
    -> std::invoke_result_t<Work&> {
    std::optional<std::invoke_result_t<Work&>> result;
    RunInBackground(owner, text, std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}

}  // namespace quorvane
