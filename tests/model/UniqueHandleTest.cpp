// The one owner template for handles, with a handle kind whose closes are
// recorded: every handle closed exactly once, the empty value never.
#include "model/UniqueHandle.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

std::vector<int> closed;

struct CountedTraits {
    using Handle = int;
    static int Invalid() noexcept { return -1; }
    static void Close(int handle) noexcept { closed.push_back(handle); }
};
using Owner = UniqueHandle<CountedTraits>;

class UniqueHandleTest : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, ClosesWhatItHoldsOnceAndNeverTheEmptyValue) {
    {
        Owner empty;
        Owner zero(0);  // a valid handle for a kind whose empty value is -1
        EXPECT_FALSE(empty);
        EXPECT_TRUE(zero);
    }
    EXPECT_EQ(closed, std::vector<int>{0});
}

TEST_F(UniqueHandleTest, MovesCarryTheHandleAndCloseTheReplacedOne) {
    {
        Owner first(1);
        Owner second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), 1);
        Owner third(3);
        third = std::move(second);  // closes 3, takes 1
        EXPECT_EQ(closed, std::vector<int>{3});
        Owner& alias = third;
        third = std::move(alias);  // self-move keeps the handle open
        EXPECT_EQ(third.Get(), 1);
    }
    EXPECT_EQ(closed, (std::vector<int>{3, 1}));
}

TEST_F(UniqueHandleTest, ResetReleaseAndReceive) {
    Owner owner(5);
    owner.Reset(6);
    EXPECT_EQ(closed, std::vector<int>{5});
    EXPECT_EQ(owner.Release(), 6);
    EXPECT_FALSE(owner);
    int* slot = owner.Receive();
    *slot = 7;
    EXPECT_EQ(owner.Get(), 7);
    *owner.Receive() = 8;  // the held 7 is closed before the slot is handed out
    owner.Reset();
    EXPECT_EQ(closed, (std::vector<int>{5, 7, 8}));
}

}  // namespace
}  // namespace quorvane
