// A changed value of a .reg file written in its own lines.
#include <gtest/gtest.h>

#include "store/backends/RegValueLines.h"

namespace quorvane {
namespace {

TEST(RegValueLines_RelaidHexValue, KeepsTheLinesAndPutsInTheBytes) {
    const std::vector<std::uint8_t> four{0x19, 0x20, 0xab, 0x00};
    const struct {
        std::string lines;
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> relaid;
    } cases[] = {
        // Wrapped its own way: two bytes a line, a tab, upper case.
        {"\"DALNonStandardModesBCD1\"=hex:00,00,\\\r\n\t00,00\r\n", 3, four,
         "\"DALNonStandardModesBCD1\"=hex:19,20,\\\r\n\tab,00\r\n"},
        {"\"V\"=hex:0A, 0B,\\\n 0C,0D\n", 3, four, "\"V\"=hex:19, 20,\\\n AB,00\n"},
        {"@=hex(0):01,02,03,04\r\n", 0, four, "@=hex(0):19,20,ab,00\r\n"},
        {"\"a\\\"=hex:\"=hex:01,02,03,04\r\n", 3, four, "\"a\\\"=hex:\"=hex:19,20,ab,00\r\n"},
        {"\"V\"=hex:\r\n", 3, {}, "\"V\"=hex:\r\n"},
        // Another size, type or form: written anew.
        {"\"V\"=hex:01,02,03\r\n", 3, four, std::nullopt},
        {"\"V\"=hex(7):01,02,03,04\r\n", 3, four, std::nullopt},
        {"\"V\"=hex:01,02,03,04 ; a note\r\n", 3, four, std::nullopt},
        {"\"V\"=dword:00000001\r\n", 4, four, std::nullopt},
        {"\"V\"=\"text\"\r\n", 1, four, std::nullopt},
        {"\"V\"=hex:0102,03\r\n", 3, {1, 2, 3}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RelaidHexValue(c.lines, c.type, c.bytes), c.relaid) << c.lines;
}

}  // namespace
}  // namespace quorvane
