// Taking the save lock for a save: held, or the give-up every save words
// the same way (the window's outcome and the tool's message come from it).
#include "store/SaveLock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#ifdef _WIN32
#include "store/SaveMutex.h"
#endif

namespace quorvane {
namespace {

using std::chrono::milliseconds;

constexpr const char* kBusyStart =
    "another program is saving custom resolutions (the Quorvane window or another quorvane-cli run holds the save "
    "lock); gave up after ";

TEST(SaveLock_HoldSaveLock, GiveUpSaysHowLongWasWaited) {
    struct Case {
        milliseconds waited;
        std::string expected;
    };
    const Case cases[] = {
        {milliseconds(30000), std::string(kBusyStart) + "30 s. Try again, or wait longer with --wait SECONDS"},
        {milliseconds(300), std::string(kBusyStart) + "300 ms. Try again, or wait longer with --wait SECONDS"},
        {milliseconds(0), std::string(kBusyStart) + "0 s. Try again, or wait longer with --wait SECONDS"},
    };
    for (const Case& c : cases) {
        const SaveLockBusy busy(c.waited);
        EXPECT_EQ(std::string(busy.what()), c.expected);
        EXPECT_EQ(busy.Kind(), ErrorKind::System) << "the tool's exit code stays 1";
    }
}

TEST(SaveLock_HoldSaveLock, HeldWhenNoOtherSaveHoldsIt) {
    SaveLock lock(milliseconds(0));
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(HoldSaveLock(lock).has_value());
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(HoldSaveLock(lock).has_value()) << "held again by the same save";
    EXPECT_TRUE(lock.Held());
}

#ifdef _WIN32
// Another save holds the mutex in another thread, as the window's or the
// tool's would in another process.
TEST(SaveLock_HoldSaveLock, GivesUpWhileAnotherSaveHoldsIt) {
    std::promise<void> taken;
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::thread holder([&] {
        const std::optional<HeldMutex> held = TakeSaveMutex(INFINITE);
        taken.set_value();
        released.wait();
    });
    taken.get_future().wait();
    struct Case {
        milliseconds limit;
        std::string expected;
    };
    const Case cases[] = {
        {milliseconds(0), std::string(kBusyStart) + "0 s. Try again, or wait longer with --wait SECONDS"},
        {milliseconds(250), std::string(kBusyStart) + "250 ms. Try again, or wait longer with --wait SECONDS"},
    };
    for (const Case& c : cases) {
        SaveLock lock(c.limit);
        const std::optional<SaveLockBusy> busy = HoldSaveLock(lock);
        ASSERT_TRUE(busy.has_value()) << c.limit.count();
        EXPECT_EQ(std::string(busy->what()), c.expected);
        EXPECT_FALSE(lock.Held());
    }
    // The wait it was made with is the one used: the window's, counting.
    int waits = 0;
    SaveLock counted(milliseconds(0), [&](void* mutex, unsigned long ms) {
        ++waits;
        return WaitForSingleObject(static_cast<HANDLE>(mutex), ms);
    });
    EXPECT_TRUE(HoldSaveLock(counted).has_value());
    EXPECT_GT(waits, 0);

    letGo.set_value();
    holder.join();
    SaveLock free(milliseconds(5000));
    EXPECT_FALSE(HoldSaveLock(free).has_value()) << "taken once the other save ends";
    EXPECT_TRUE(free.Held());
}
#endif

}  // namespace
}  // namespace quorvane
