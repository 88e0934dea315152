// The stored entries in class order; the state of each: offered now, not
// yet (the key changed after the driver last started) or not by this
// driver; and the advice before a trial switch.
#include "display/EntryState.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

constexpr std::uint64_t kBoot = 1000;
constexpr std::uint64_t kDeviceStart = 5000;

struct StateCase {
    const char* entry;
    std::optional<std::uint64_t> keyWritten;
    std::optional<std::uint64_t> deviceStarted;
    EntryState state;
};

TEST(EntryState_StateOf, OfferedOrByTheTimeOfTheLastWrite) {
    const std::vector<DisplayMode> offered{{1920, 1080, 59}, {1280, 720, 60}};
    const StateCase cases[] = {
        {"1920x1080 60Hz", 9000, kDeviceStart, EntryState::Offered},
        {"1280x720 61Hz", std::nullopt, std::nullopt, EntryState::Offered},
        // written after the device started: a restart may bring it
        {"1000x600 60Hz", 9000, kDeviceStart, EntryState::NotOfferedYet},
        // written before the device started: the driver read it and refused it
        {"1000x600 60Hz", 3000, kDeviceStart, EntryState::NotOffered},
        // no device start known: the system's start decides
        {"1000x600 60Hz", 3000, std::nullopt, EntryState::NotOfferedYet},
        {"1000x600 60Hz", 500, std::nullopt, EntryState::NotOffered},
        {"1000x600 60Hz", kDeviceStart, kDeviceStart, EntryState::NotOffered},
        {"1000x600 60Hz", std::nullopt, kDeviceStart, EntryState::NotOffered},
        {"1920x1080 57Hz", 9000, kDeviceStart, EntryState::NotOfferedYet},
        {"1920ax1080 60Hz", 9000, kDeviceStart, EntryState::NotOffered},  // no resolution a driver could offer
    };
    for (const StateCase& c : cases) {
        const DriverTimes times{c.keyWritten, c.deviceStarted, kBoot};
        EXPECT_EQ(StateOf(offered, c.entry, times), c.state) << c.entry << " written " << c.keyWritten.value_or(0);
    }
}

TEST(EntryState_Text, SaysWhatTheUserCanDo) {
    EXPECT_EQ(EntryStateText(EntryState::Offered), "offered");
    EXPECT_EQ(EntryStateText(EntryState::NotOfferedYet), "not offered yet: restart the driver");
    EXPECT_EQ(EntryStateText(EntryState::NotOffered), "not offered by the driver");
}

TEST(EntryState_StoredEntriesOf, ClassOrderThenEachListsOrder) {
    AspectLists lists;
    lists.ListOf(AspectClass::Other).Insert("1000x600 60Hz");
    lists.ListOf(AspectClass::Ratio16x9).Insert("1920x1080 60Hz");
    lists.ListOf(AspectClass::Ratio16x9).Insert("1280x720 60Hz");
    lists.ListOf(AspectClass::Ratio5x4).Insert("1280x1024 60Hz");
    const std::vector<StoredEntry> entries = StoredEntriesOf(lists);
    const std::vector<std::pair<std::string, AspectClass>> expected{
        {"1280x1024 60Hz", AspectClass::Ratio5x4},
        {"1280x720 60Hz", AspectClass::Ratio16x9},
        {"1920x1080 60Hz", AspectClass::Ratio16x9},
        {"1000x600 60Hz", AspectClass::Other},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].mode, expected[i].first) << i;
        EXPECT_EQ(entries[i].aspect, expected[i].second) << i;
    }
    // The texts alone are what a save writes, in its order.
    lists.Flatten();
    EXPECT_EQ(StoredTextsOf(lists), lists.Saved().Entries());
    EXPECT_TRUE(StoredEntriesOf(AspectLists{}).empty());
}

struct AdviceCase {
    const char* entry;
    std::optional<std::uint64_t> keyWritten;
    std::optional<bool> stored;  // what `isStored` answers; absent: not given
    TrialAdvice advice;
    bool asked;  // whether `isStored` was asked
};

TEST(EntryState_AdviceBeforeTrial, OfferedGoesElseAddThenRestartThenSeeWhatIsOffered) {
    const std::vector<DisplayMode> offered{{1920, 1080, 60}};
    const AdviceCase cases[] = {
        {"1920x1080 60Hz", 9000, false, TrialAdvice::Go, false},  // offered: nothing asked
        {"1920x1080 60Hz", 3000, std::nullopt, TrialAdvice::Go, false},
        {"1000x600 60Hz", 9000, false, TrialAdvice::AddFirst, true},
        {"1000x600 60Hz", 3000, false, TrialAdvice::AddFirst, true},
        {"1000x600 60Hz", 9000, true, TrialAdvice::RestartFirst, true},
        {"1000x600 60Hz", 3000, true, TrialAdvice::SeeOffered, true},
        // without `isStored` the entry counts as stored
        {"1000x600 60Hz", 9000, std::nullopt, TrialAdvice::RestartFirst, false},
        {"1000x600 60Hz", 3000, std::nullopt, TrialAdvice::SeeOffered, false},
    };
    for (const AdviceCase& c : cases) {
        const DriverTimes times{c.keyWritten, kDeviceStart, kBoot};
        bool asked = false;
        std::function<bool()> isStored;
        if (c.stored) {
            isStored = [&asked, stored = *c.stored] {
                asked = true;
                return stored;
            };
        }
        EXPECT_EQ(AdviceBeforeTrial(offered, c.entry, times, isStored), c.advice) << c.entry << " " << *c.keyWritten;
        EXPECT_EQ(asked, c.asked) << c.entry << " " << *c.keyWritten;
    }
}

}  // namespace
}  // namespace quorvane
