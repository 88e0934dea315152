// The run of values DALNonStandardModesBCD1, 2, ...: the number in a name,
// and where the walk over the run starts and stops.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/ModeRun.h"

namespace quorvane {
namespace {

TEST(ModeValueNumber, NumberOfEachName) {
    const struct {
        const char* name;
        std::optional<int> number;
    } cases[] = {
        {"DALNonStandardModesBCD1", 1},
        {"DALNonStandardModesBCD64", 64},
        {"dalnonstandardmodesbcd12", 12},  // registry names ignore letter case
        {"DALNonStandardModesBCD999999999", 999999999},
        {"DALNonStandardModesBCD1000000000", std::nullopt},  // ten digits
        {"DALNonStandardModesBCD", std::nullopt},
        {"DALNonStandardModesBCD0", std::nullopt},
        {"DALNonStandardModesBCD01", std::nullopt},
        {"DALNonStandardModesBCD1a", std::nullopt},
        {"DALNonStandardModesBCD-1", std::nullopt},
        {"DALNonStandardModesBCD 1", std::nullopt},
        {"DALNonStandardModes1", std::nullopt},
        {"DriverDesc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ModeValueNumber(c.name), c.number) << c.name;
    EXPECT_EQ(ModeValueNumber(ModeValueName(37)), 37);
}

// The numbers of the run the walk goes through over the stored numbers.
std::vector<int> Walked(RunStart start, const std::set<int>& stored) {
    std::vector<int> taken;
    WalkModeRun(start, [&](const std::string& name) {
        const int number = *ModeValueNumber(name);
        if (!stored.count(number)) return false;
        taken.push_back(number);
        return true;
    });
    return taken;
}

TEST(WalkModeRun, StartsAndStopsByTheRunsRule) {
    const struct {
        std::set<int> stored;
        std::vector<int> loaded;  // RunStart::AtOne
        std::vector<int> saved;   // RunStart::OneOptional
    } cases[] = {
        {{}, {}, {}}, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{2, 3}, {}, {2, 3}}, {{1, 3}, {1}, {1}}, {{3}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Walked(RunStart::AtOne, c.stored), c.loaded);
        EXPECT_EQ(Walked(RunStart::OneOptional, c.stored), c.saved);
    }
}

}  // namespace
}  // namespace quorvane
