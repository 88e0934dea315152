// Starting the 64-bit tool and reading its outcome.
#include <windows.h>

#include <array>

#include "display/DisplaySystem.h"
#include "display/NativeTool.h"
#include "display/ProcessRun.h"

namespace quorvane {
namespace {

[[noreturn]] void RaiseFailed(const std::string& message, DWORD code, const DeviceEntry& device) {
    throw DisplayError(message, code, AdapterName(device));
}

// Only the start of a sentence, ending in a space; the callers add what went wrong with the tool.
std::string CannotText() {
    return "A 32-bit program cannot restart a device on 64-bit Windows, and the 64-bit tool " +
           std::string(kNativeToolPlace) + " ";
}

}  // namespace

RestartResult RestartThroughNativeTool(const DeviceEntry& device) {
    std::array<char, MAX_PATH> program{};
    const DWORD length = GetModuleFileNameA(nullptr, program.data(), static_cast<DWORD>(program.size()));
    // A path that does not fit is cut and the returned length equals the buffer size, so that case
    // counts as a failure too and gets its code by hand.
    if (length == 0 || length >= program.size()) {
        const DWORD code = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        RaiseFailed("The program's own folder cannot be found.", code, device);
    }
    const std::string tool = NativeToolPath(std::string_view(program.data(), length));
    if (GetFileAttributesA(tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Read before the message is built, since later calls may overwrite the last error.
        const DWORD code = GetLastError();
        RaiseFailed(CannotText() + "is missing ('" + tool +
                        "'). Reinstall Quorvane, or restart Windows so that the driver reads the custom resolutions.",
                    code, device);
    }
    return RestartThroughTool(tool, device, kNativeToolLimit);
}

RestartResult RestartThroughTool(const std::string& tool, const DeviceEntry& device, std::chrono::milliseconds limit) {
    // A key that is not four digits raises here, before a process is started.
    const ProcessRun run =
        RunAndCapture(tool, NativeToolCommandLine(tool, device.DeviceKey), static_cast<DWORD>(limit.count()));
    if (run.error != 0) {
        RaiseFailed(CannotText() + "could not be started (error " + Win32CodeText(run.error) + ").", run.error, device);
    }
    // Must come before the exit code is looked at: it is still 0 after a timeout, and
    // NativeToolResult would take that for a finished restart.
    if (run.timedOut) throw NativeToolStillRunning(limit, device);
    return NativeToolResult(run.exitCode, run.output, device);
}

}  // namespace quorvane
