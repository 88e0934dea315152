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

// A kind closed with two values, as a window's device context is released
// with its window: both reach the close, and only the empty pair is empty.
std::vector<std::pair<const int*, const char*>> closedPairs;
void ClosePair(const int* first, const char* second) noexcept { closedPairs.emplace_back(first, second); }
using PairOwner = UniqueHandle<PairHandleTraits<const int*, const char*, ClosePair>>;

TEST_F(UniqueHandleTest, APairReachesTheCloseWholeAndOnlyTheEmptyPairIsEmpty) {
    closedPairs.clear();
    const int window = 0;
    const char dc = 0;
    {
        PairOwner empty;
        PairOwner both({&window, &dc});
        PairOwner secondOnly({nullptr, &dc});  // a DC of the screen: no window, still released
        EXPECT_FALSE(empty);
        EXPECT_TRUE(both);
        EXPECT_TRUE(secondOnly);
        PairOwner moved(std::move(both));
        EXPECT_FALSE(both);
        EXPECT_EQ(moved.Get().second, &dc);
    }
    const std::vector<std::pair<const int*, const char*>> expected{{&window, &dc}, {nullptr, &dc}};
    EXPECT_EQ(closedPairs, expected);
}

}  // namespace
}  // namespace quorvane
