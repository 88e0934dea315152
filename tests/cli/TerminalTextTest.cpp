// Registry texts (Windows-1252) on the terminal, and the terminal's texts
// compared with them.
#include <gtest/gtest.h>

#include "cli/TerminalText.h"

#include <sstream>

namespace quorvane::cli {
namespace {

struct TextCase {
    std::string ansi;
    std::string shown;
};

TEST(TerminalText_TerminalText, LettersInTheTerminalsCodePageControlsEscaped) {
    const TextCase cases[] = {
        {"Example Graphics 580", "Example Graphics 580"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},
        {std::string("a\0b\tc\x7f", 6), "a\\x00b\\x09c\\x7f"},
        {"\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},  // the code page's unused bytes: C1 controls
#ifdef _WIN32
        {"F\xfcr \x80 \x8a\x9f", "F\xfcr \x80 \x8a\x9f"},
#else
        {"F\xfcr \x80 \x8a\x9f", "F\xc3\xbcr \xe2\x82\xac \xc5\xa0\xc5\xb8"},
#endif
    };
    for (const TextCase& c : cases) EXPECT_EQ(TerminalText(c.ansi), c.shown) << c.ansi;
}

TEST(TerminalText_ControlEscapingStream, MessagesKeepTheirLineEndsAndLoseTheirControls) {
    const TextCase cases[] = {
        {"error: 'a\x1b[2Jb.reg' is locked\n", "error: 'a\\x1b[2Jb.reg' is locked\n"},
        {"two\nlines\r\n", "two\nlines\\x0d\n"},
        {std::string("nul\0 bell\x07 del\x7f", 15), "nul\\x00 bell\\x07 del\\x7f"},
#ifndef _WIN32
        // U+009B (CSI) as UTF-8; other characters stay as they are.
        {"\xc2\x9b"
         "31m F\xc3\xbcr",
         "\\xc2\\x9b"
         "31m F\xc3\xbcr"},
#endif
    };
    for (const TextCase& c : cases) {
        std::ostringstream target;
        {
            ControlEscapingStream stream(target);
            stream << c.ansi;
        }
        EXPECT_EQ(target.str(), c.shown) << c.ansi;
    }
}

TEST(TerminalText_AnsiOfTerminalText, CommandLineTextInTheRegistrysCodePage) {
    const TextCase cases[] = {
        {"Graphics", "Graphics"},
#ifdef _WIN32
        {"f\xfcr", "f\xfcr"},
#else
        {"f\xfcr", "f\xc3\xbcr"},                 // UTF-8 für
        {"\x80 ?", "\xe2\x82\xac \xe8\xa1\xa8"},  // € and a character without a Windows-1252 form
        {"f\xfcr", "f\xfcr"},                     // no UTF-8: taken as it is
#endif
    };
    for (const TextCase& c : cases) EXPECT_EQ(AnsiOfTerminalText(c.shown), c.ansi) << c.shown;
}

}  // namespace
}  // namespace quorvane::cli
