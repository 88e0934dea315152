#include "ui/SaveWait.h"

#include <utility>

#include "ui/ProgressWindow.h"

namespace quorvane {
namespace {

DWORD& Limit() {
    static DWORD limit = kSaveWaitMs;
    return limit;
}

}  // namespace

std::optional<HeldMutex> TakeSaveMutexForWindow(HWND owner) {
    return TakeSaveMutex(Limit(), [owner](HANDLE mutex, DWORD milliseconds) {
        return WaitWhilePainting(owner, kSaveWaitText, mutex, milliseconds);
    });
}

DWORD SetSaveWaitLimit(DWORD milliseconds) { return std::exchange(Limit(), milliseconds); }

}  // namespace quorvane
