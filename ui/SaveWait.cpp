/*
 * Makes save locks whose waiting goes through WaitWhilePainting, under a time limit shared by the
 * whole process.
 */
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

SaveLock SaveLockForWindow(HWND owner) {
    // The limit is read now, so a later SetSaveWaitLimit leaves this lock unchanged.
    return SaveLock(std::chrono::milliseconds(Limit()), [owner](void* mutex, unsigned long milliseconds) {
        return WaitWhilePainting(owner, kSaveWaitText, static_cast<HANDLE>(mutex), static_cast<DWORD>(milliseconds));
    });
}

DWORD SetSaveWaitLimit(DWORD milliseconds) { return std::exchange(Limit(), milliseconds); }

}  // namespace quorvane
