/*
 * Creates or opens the named save mutex and waits for it, handing over ownership only once the
 * wait has succeeded.
 */
#include "store/SaveMutex.h"

#include <string>

#include "model/Error.h"

namespace quorvane {

std::optional<HeldMutex> TakeSaveMutex(DWORD milliseconds, const HandleWait& wait) {
    UniqueWinHandle mutex(CreateMutexW(nullptr, FALSE, kSaveMutexName));
    if (!mutex) {
        throw Error("Cannot create the save mutex (error " + std::to_string(GetLastError()) + ")");
    }
    const DWORD waited = wait ? wait(mutex.Get(), milliseconds) : WaitForSingleObject(mutex.Get(), milliseconds);
    if (waited == WAIT_TIMEOUT) return std::nullopt;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        throw Error("Cannot take the save mutex (error " + std::to_string(GetLastError()) + ")");
    }
    // Until here the owner only closes the handle; HeldMutex also releases the mutex, which only
    // its owning thread may do.
    return HeldMutex(mutex.Release());
}

}  // namespace quorvane
