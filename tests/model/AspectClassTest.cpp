/*
 * Checks EvenHeight against worked values: for the ratio classes, the expected height is the width
 * divided by the ratio, taken to the nearest even number.
 */
#include "model/AspectClass.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct EvenHeightCase {
    std::int32_t width;
    AspectClass aspect;
    std::int64_t expected;
};

// At 5:4, 1024 gives 819.2 and so 820, while 1023 gives 818.4 and so 818. The last result needs 64
// bits.
const EvenHeightCase kEvenHeightCases[] = {
    {1024, AspectClass::Ratio5x4, 820},   {1280, AspectClass::Ratio5x4, 1024},
    {1023, AspectClass::Ratio5x4, 818},   {1024, AspectClass::Ratio4x3, 768},
    {1350, AspectClass::Ratio4x3, 1012},  {1680, AspectClass::Ratio16x10, 1050},
    {1366, AspectClass::Ratio16x9, 768},  {1365, AspectClass::Ratio16x9, 768},
    {852, AspectClass::Ratio16x9, 480},   {1001, AspectClass::Other, 1002},
    {11, AspectClass::Ratio5x4, 8},       {0, AspectClass::Ratio16x9, 0},
    {-1024, AspectClass::Ratio5x4, -820}, {2147483647, AspectClass::Other, 2147483648LL},
};

}  // namespace

TEST(AspectClass_EvenHeight, WorkedValues) {
    for (const auto& c : kEvenHeightCases) {
        EXPECT_EQ(EvenHeight(c.width, c.aspect), c.expected) << c.width;
    }
}

}  // namespace quorvane
