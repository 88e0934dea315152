// Names folded as the registry compares them: every upper-case letter to its
// lower-case form, ASCII eight bytes at a time and the rest one by one, so
// the letters at the edges of 'A' to 'Z' and the words' boundaries matter.
#include "store/backends/HeldName.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

TEST(HeldName_FoldHeldName, LowersEveryUpperCaseLetter) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"AZ", "az"},
        {"@AZ[`az{", "@az[`az{"},  // the characters either side of each range stay
        {"SYSTEM\\CurrentControlSet", "system\\currentcontrolset"},
        {"0123456@A", "0123456@a"},  // the ninth byte after a whole word
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
        {std::string("KEY\x7F"
                     "ABC\x7F"
                     "Z",
                     9),
         std::string("key\x7F"
                     "abc\x7F"
                     "z",
                     9)},
        {"ControlCAF\xC3\x89\xC3\xA9", "controlcaf\xC3\xA9\xC3\xA9"},  // a word, then "É" past it
        {"\xCE\xA3\xD0\x96Key Name", "\xCF\x83\xD0\xB6key name"},      // Greek and Cyrillic first
        {"ANSI \xC9T\xC9 NAME", "ansi \xC9t\xC9 name"},                // not UTF-8: ASCII only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldHeldName(c.input), c.expected) << c.input;
        std::string appended = "Before\\";
        AppendFoldedHeldName(appended, c.input);
        EXPECT_EQ(appended, "Before\\" + c.expected) << c.input;
    }
}

}  // namespace
}  // namespace quorvane
