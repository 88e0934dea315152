// The hand-over of a restart to the 64-bit tool: where the tool is, what it
// is started with, and how its outcome reads.
#include "display/NativeTool.h"

#include <gtest/gtest.h>

#include "model/Error.h"

namespace quorvane {
namespace {

// Checks the steps around launching the 64-bit tool without starting a process: deriving its path
// from the running program's path, building its command line, and turning its exit code and output
// into a result or a DisplayError. Each step is a plain function of its arguments, so tables of
// inputs cover the edge cases.
TEST(NativeTool_Path, InX64OfTheReleaseFolder) {
    // A last folder named exactly x86, in either letter case, is replaced by x64. Otherwise x64 is
    // added below the program's folder, so ax86 and x86a are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files (x86)\\Quorvane\\Quorvane.exe", "C:\\Program Files (x86)\\Quorvane\\x64\\quorvane-cli.exe"},
        {"D:\\Tools\\Quorvane.exe", "D:\\Tools\\x64\\quorvane-cli.exe"},
        {"Quorvane.exe", "x64\\quorvane-cli.exe"},
        // The 32-bit tool of the release hands over to its sibling.
        {"C:\\Quorvane\\x86\\quorvane-cli.exe", "C:\\Quorvane\\x64\\quorvane-cli.exe"},
        {"C:\\Quorvane\\X86\\quorvane-cli.exe", "C:\\Quorvane\\x64\\quorvane-cli.exe"},
        {"x86\\quorvane-cli.exe", "x64\\quorvane-cli.exe"},
        {"C:\\Tools\\ax86\\quorvane-cli.exe", "C:\\Tools\\ax86\\x64\\quorvane-cli.exe"},
        {"C:\\Tools\\x86a\\quorvane-cli.exe", "C:\\Tools\\x86a\\x64\\quorvane-cli.exe"},
    };
    for (const auto& [program, tool] : cases) EXPECT_EQ(NativeToolPath(program), tool) << program;
}

TEST(NativeTool_CommandLine, QuotesThePathAndTakesOnlyAKey) {
    EXPECT_EQ(NativeToolCommandLine("C:\\Program Files (x86)\\Quorvane\\x64\\quorvane-cli.exe", "0001"),
              "\"C:\\Program Files (x86)\\Quorvane\\x64\\quorvane-cli.exe\" restart --adapter 0001");
    // A key is exactly four decimal digits. The others are empty, too short, too long, followed by
    // further arguments, hexadecimal, or ended by a quote, and refusing them keeps extra text off
    // the command line.
    for (const char* key : {"", "1", "00001", "0001 --registry x.reg", "00a1", "0001\""}) {
        EXPECT_THROW(NativeToolCommandLine("x64\\quorvane-cli.exe", key), Error) << key;
    }
}

TEST(NativeTool_Result, ReadsTheToolsExitCodeAndMessage) {
    const DeviceEntry device{"Example Graphics 7800 Series", "0001"};
    const RestartResult done =
        NativeToolResult(0, "The display driver of adapter 0001 (...) was restarted.\r\n", device);
    EXPECT_EQ(done.outcome, RestartOutcome::Restarted);
    // The line break that ends the tool's output is removed.
    EXPECT_EQ(done.message, "The display driver of adapter 0001 (...) was restarted.");

    // In the first row the tool's own "quorvane-cli: error: " prefix is dropped and the exit code
    // appended. With no output, a general sentence takes its place.
    const struct {
        unsigned long exitCode;
        const char* output;
        const char* message;  // the start of it
    } failures[] = {
        {1, "quorvane-cli: error: The display adapter was disabled ... (error 1167).\r\n",
         "The display adapter was disabled ... (error 1167). (x64\\quorvane-cli.exe ended with exit code 1)"},
        {3221225477ul, "", "The 64-bit tool could not restart the display driver of adapter 0001"},  // a crash
    };
    for (const auto& c : failures) {
        try {
            NativeToolResult(c.exitCode, c.output, device);
            ADD_FAILURE() << c.exitCode << ": no error";
        } catch (const DisplayError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
            // The code is the tool's exit code, 1 in the first row, not the 1167 quoted in its
            // text.
            EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(c.exitCode));
            EXPECT_EQ(error.Adapter(), "adapter 0001 (Example Graphics 7800 Series)");
        }
    }
}

}  // namespace
}  // namespace quorvane
