#pragma once
// The save lock: one per machine, held by every save to the live registry
// across its read, change and write, so that two saves never interleave (the
// registry keeps each value write whole, but not a delete-and-write of a
// run). On Windows it is the named mutex of store/SaveMutex.h; elsewhere
// there is no live registry to guard and taking it always succeeds.
#include <chrono>
#include <functional>
#include <memory>

namespace quorvane {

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

    // Takes the lock, once: true when it is held (also when it already was),
    // false when another program still held it after the wait. A lock left
    // by a process that ended while holding it is taken as free. Raises
    // Error when the lock cannot be made or waited for.
    [[nodiscard]] bool Take();
    bool Held() const;
    std::chrono::milliseconds Limit() const { return limit_; }

private:
    struct Holding;
    std::chrono::milliseconds limit_;
    Wait wait_;
    std::unique_ptr<Holding> held_;
};

}  // namespace quorvane
