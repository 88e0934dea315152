#pragma once
// The save lock: one per machine, held by every save to the live registry
// across its read, change and write, so that two saves never interleave (the
// registry keeps each value write whole, but not a delete-and-write of a
// run). On Windows it is the named mutex of store/SaveMutex.h; elsewhere
// there is no live registry to guard and taking it always succeeds.
//
// Every save takes it through HoldSaveLock, the one place: the window's
// Save behind its guards (store/EditSession.h), waiting its own way
// (ui/SaveWait.h), and quorvane-cli's sources opened for writing
// (store/backends/RegistrySource.h), before anything is read.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "model/Error.h"

namespace quorvane {

class SaveLockBusy;

class SaveLock {
public:
    // How the wait is done, on Windows: WaitForSingleObject's arguments and
    // result (HANDLE, DWORD). The window waits its own way, painting and
    // answering meanwhile; by default the thread just waits.
    using Wait = std::function<unsigned long(void* handle, unsigned long milliseconds)>;

    // Waits at most `limit` when taken; `wait` as above (empty: the plain wait).
    explicit SaveLock(std::chrono::milliseconds limit, Wait wait = {});
    SaveLock(SaveLock&&) noexcept;
    SaveLock& operator=(SaveLock&&) noexcept;
    ~SaveLock();

    bool Held() const;
    std::chrono::milliseconds Limit() const { return limit_; }

private:
    friend std::optional<SaveLockBusy> HoldSaveLock(SaveLock& lock);
    // Takes the lock, once: true when it is held (also when it already was),
    // false when another program still held it after the wait. A lock left
    // by a process that ended while holding it is taken as free. Raises
    // Error when the lock cannot be made or waited for.
    [[nodiscard]] bool Take();

    struct Holding;
    std::chrono::milliseconds limit_;
    Wait wait_;
    std::unique_ptr<Holding> held_;
};

// Another program held the save lock past the wait: the message says so, and
// how long was waited ("another program is saving custom resolutions ...
// gave up after 30 s. Try again, or wait longer with --wait SECONDS").
class SaveLockBusy : public Error {
public:
    explicit SaveLockBusy(std::chrono::milliseconds waited);
};

// Takes `lock` for a save, waiting as it was made to: nothing once it is
// held, the refusal when another program still held it after the wait (the
// window turns it into its outcome, the tool raises it). Raises Error when
// the lock cannot be made or waited for.
std::optional<SaveLockBusy> HoldSaveLock(SaveLock& lock);

}  // namespace quorvane
