#include "store/SaveLock.h"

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
SaveLock::SaveLock(SaveLock&&) noexcept = default;
SaveLock& SaveLock::operator=(SaveLock&&) noexcept = default;
SaveLock::~SaveLock() = default;

bool SaveLock::Held() const { return held_ != nullptr; }

bool SaveLock::Take() {
    if (held_) return true;
#ifdef _WIN32
    HandleWait wait;
    if (wait_) wait = [this](HANDLE handle, DWORD milliseconds) { return static_cast<DWORD>(wait_(handle, milliseconds)); };
    std::optional<HeldMutex> mutex = TakeSaveMutex(static_cast<DWORD>(limit_.count()), wait);
    if (!mutex) return false;
    held_ = std::make_unique<Holding>(Holding{std::move(*mutex)});
#else
    held_ = std::make_unique<Holding>();
#endif
    return true;
}

}  // namespace quorvane
