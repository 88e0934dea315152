#include "ui/BackgroundWork.h"

#include <atomic>
#include <exception>
#include <thread>

#include "ui/ProgressWindow.h"

namespace quorvane {

void RunInBackground(HWND owner, std::string_view text, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    try {
        WaitWithProgress(owner, text, [&] { return done.load(); });
    } catch (...) {
        worker.join();  // the work holds references into this frame
        throw;
    }
    // Also where the wait ended early on a request to quit: the work is
    // not broken off halfway.
    worker.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace quorvane
