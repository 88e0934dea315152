/*
 * Adapts the save mutex to a movable lock object that can be taken once and lets go when
 * destroyed. HoldSaveLock calls Take and turns a wait that ran out into a SaveLockBusy value.
 */
#include "store/SaveLock.h"

#include "store/files/FileLock.h"

#ifdef _WIN32
#include "store/SaveMutex.h"
#endif

namespace quorvane {

#ifdef _WIN32
struct SaveLock::Holding {
    HeldMutex mutex;
};
#else
struct SaveLock::Holding {};
#endif

SaveLock::SaveLock(std::chrono::milliseconds limit, Wait wait) : limit_(limit), wait_(std::move(wait)) {}
// Defaulted here, where Holding is complete: the unique_ptr member needs the full type to destroy
// it.
SaveLock::SaveLock(SaveLock&&) noexcept = default;
SaveLock& SaveLock::operator=(SaveLock&&) noexcept = default;
SaveLock::~SaveLock() = default;

bool SaveLock::Held() const { return held_ != nullptr; }

bool SaveLock::Take() {
    if (held_) return true;
#ifdef _WIN32
    HandleWait wait;
    // Wrapped only when set, so that an empty wait_ leaves `wait` empty and TakeSaveMutex falls
    // back to the plain wait.
    if (wait_)
        wait = [this](HANDLE handle, DWORD milliseconds) { return static_cast<DWORD>(wait_(handle, milliseconds)); };
    std::optional<HeldMutex> mutex = TakeSaveMutex(static_cast<DWORD>(limit_.count()), wait);
    if (!mutex) return false;
    held_ = std::make_unique<Holding>(Holding{std::move(*mutex)});
#else
    held_ = std::make_unique<Holding>();
#endif
    return true;
}

SaveLockBusy::SaveLockBusy(std::chrono::milliseconds waited)
    : Error(
          "another program is saving custom resolutions (the Quorvane window or another quorvane-cli run holds "
          "the save lock); gave up after " +
          WaitText(waited) + ". Try again, or wait longer with --wait SECONDS") {}

std::optional<SaveLockBusy> HoldSaveLock(SaveLock& lock) {
    if (lock.Take()) return std::nullopt;
    return SaveLockBusy(lock.Limit());
}

}  // namespace quorvane
