/*
 * Checks that DecimalText rounds to at most the given number of decimals, drops trailing zeros and
 * a bare point, and still writes a point under a decimal-comma locale.
 */
#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace quorvane {
namespace {

TEST(NumberText_DecimalText, DropsTrailingZerosAndThePoint) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    const Case cases[] = {
        {348.5, 3, "348.5"}, {173, 3, "173"},   {67.158, 2, "67.16"},  {59.9401, 2, "59.94"},
        {60, 2, "60"},       {59.999, 2, "60"}, {0.25, 0, "0"},        {-0.001, 2, "0"},
        {1e6, 0, "1000000"}, {165.0, 6, "165"}, {274.56, 3, "274.56"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecimalText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(NumberText_DecimalText, WritesAPointWhateverTheLocale) {
    // A locale with a decimal comma, where one is installed; the C locale otherwise.
    const char* chosen = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(DecimalText(59.94, 2), "59.94") << (chosen ? chosen : "C");
    // The locale belongs to the whole process, so leaving it changed would reach tests that run
    // later.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace quorvane
