// The dialog's reading of a width and the error box's texts.
#include <gtest/gtest.h>

#include <optional>

#include "ui/ErrorBox.h"
#include "ui/IntegerText.h"

namespace quorvane {
namespace {

// An empty `expected` means that the text must be refused, which is different from reading it as
// 0.
struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

// Decimal values must fit 32 signed bits, so 2147483648 is refused. Hexadecimal ones may fill all
// 32 bits and are taken as a signed pattern: $FFFFFFFF gives -1, and only a ninth significant
// digit is too much. Leading blanks are allowed, but not a tab, a trailing blank or a blank after
// the sign.
const IntegerCase kIntegerCases[] = {
    {"1920", 1920},
    {"0", 0},
    {"0001920", 1920},
    {"   1920", 1920},
    {"+1366", 1366},
    {"-1024", -1024},
    {"  -7", -7},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$780", 0x780},
    {"x780", 0x780},
    {"X780", 0x780},
    {"0x780", 0x780},
    {"0XaBc", 0xABC},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"-$10", -16},
    {"$100000000", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"$G", std::nullopt},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"-", std::nullopt},
    {"1920 ", std::nullopt},
    {"1920a", std::nullopt},
    {"19 20", std::nullopt},
    {"- 5", std::nullopt},
    {"\t5", std::nullopt},
    {"1e3", std::nullopt},
    {"++5", std::nullopt},
};

TEST(IntegerText_ReadIntegerText, ReadsDecimalAndHexadecimalWidths) {
    for (const IntegerCase& c : kIntegerCases) {
        EXPECT_EQ(ReadIntegerText(c.text), c.expected) << "text: '" << c.text << "'";
    }
}

struct TextCase {
    const char* input;
    const char* expected;
};

// The last character decides, compared with the stop's code 0x2E. The slash (0x2F), digits and
// letters are above it and get a stop. The blank (0x20), "!" (0x21) and the stop itself do not. An
// empty text has no last character and stays empty.
TEST(ErrorBox_ErrorBoxText, AppendsAFullStopAfterCharactersSortingAfterIt) {
    const TextCase cases[] = {
        {"Invalid data type for 'DriverDesc'", "Invalid data type for 'DriverDesc'"},  // "'" sorts before "."
        {"'1A20' is not a valid integer value", "'1A20' is not a valid integer value."},
        {"Floating point division by zero", "Floating point division by zero."},
        {"List index out of bounds (5)", "List index out of bounds (5)"},  // ")" sorts before "."
        {"Already a sentence.", "Already a sentence."},
        {"Really!", "Really!"},
        {"Trailing blank ", "Trailing blank "},
        {"Ends in a slash/", "Ends in a slash/."},
        {"1920", "1920."},
        {"", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ErrorBoxText(c.input), c.expected) << c.input;
}

// Only dots after the last separator count: in "C:\\a.b\\My.Tool.exe" the one in the folder is
// passed over and the name ends at "My". Both kinds of slash separate. The first character keeps
// its case, so "ui_tests" stays in lower case.
TEST(ErrorBox_ProgramFileTitle, TakesTheFileNameUpToItsFirstDotInLowerCaseAfterTheFirstCharacter) {
    const TextCase cases[] = {
        {"C:\\Program Files\\Quorvane\\Quorvane.exe", "Quorvane"},
        {"C:\\x\\QUORVANE.EXE", "Quorvane"},
        {"Z:\\build\\ui_tests.exe", "ui_tests"},
        {"C:\\a.b\\My.Tool.exe", "My"},
        {"/unix/style/Name.exe", "Name"},
        {"NoExtension", "Noextension"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ProgramFileTitle(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace quorvane
