// The hand-over of a restart to the 64-bit tool, with a stand-in tool under
// Wine: its output and exit code are read, and one that does not end is
// waited for only up to the limit and then left running, not ended.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "display/DisplaySystem.h"
#include "display/NativeTool.h"
#include "display/ProcessRun.h"

namespace quorvane {
namespace {

// The stand-in tool, built beside this test.
std::string StandInTool() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string tool(path, length);
    return tool.substr(0, tool.find_last_of('\\') + 1) + "ToolStandIn.exe";
}

bool StillRunning(DWORD processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    if (running) TerminateProcess(process, 9);  // the test's own clean-up
    CloseHandle(process);
    return running;
}

TEST(NativeTool_Run, ReadsTheOutcomeOrLeavesAToolThatDoesNotEnd) {
    using std::chrono::milliseconds;
    struct Case {
        const char* key;
        std::uint32_t errorCode;  // of the DisplayError raised; 0: restarted
        const char* messageStart;
    };
    const Case cases[] = {
        {"0001", 0, "The display driver of adapter 0001 was restarted."},
        {"0003", 1, "...................................................................."},
        {"0002", win32::kWaitTimeout,
         "x64\\quorvane-cli.exe had not finished restarting the display driver of adapter 0002 (Example Graphics "
         "7800 Series) after 10 seconds. It was left running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const DeviceEntry device{"Example Graphics 7800 Series", c.key};
        // Long enough for a start of the tool under Wine on a busy machine.
        try {
            const RestartResult result = RestartThroughTool(StandInTool(), device, milliseconds(10000));
            EXPECT_EQ(c.errorCode, 0u) << "restarted: " << result.message;
            EXPECT_EQ(result.outcome, RestartOutcome::Restarted);
            EXPECT_EQ(result.message.rfind(c.messageStart, 0), 0u) << result.message;
        } catch (const DisplayError& error) {
            EXPECT_EQ(error.Code(), c.errorCode) << error.what();
            EXPECT_EQ(error.Adapter(), AdapterName(device));
            EXPECT_EQ(std::string(error.what()).rfind(c.messageStart, 0), 0u) << error.what();
        }
    }
}

TEST(NativeTool_Run, AToolStillRunningAtTheLimitIsNotEnded) {
    const std::string tool = StandInTool();
    const ProcessRun run = RunAndCapture(tool, NativeToolCommandLine(tool, "0002"), 8000);
    EXPECT_EQ(run.error, 0u);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.output, "Restarting\r\n");
    EXPECT_TRUE(StillRunning(run.processId));

    const ProcessRun full = RunAndCapture(tool, NativeToolCommandLine(tool, "0003"), 20000);
    EXPECT_FALSE(full.timedOut);
    EXPECT_EQ(full.exitCode, 1u);
    EXPECT_EQ(full.output.size(), 101u * 1000u + std::string("quorvane-cli: error: no such device\r\n").size());
}

}  // namespace
}  // namespace quorvane
