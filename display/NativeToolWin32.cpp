// Starting the 64-bit tool and reading its outcome.
#include <windows.h>

#include <array>

#include "display/NativeTool.h"
#include "display/ProcessRun.h"

namespace quorvane {
namespace {

RestartResult Failed(std::string message) { return RestartResult{RestartOutcome::Failed, 0, std::move(message)}; }

std::string CannotText() {
    return "A 32-bit program cannot restart a device on 64-bit Windows, and the 64-bit tool " +
           std::string(kNativeToolPlace) + " ";
}

}  // namespace

RestartResult RestartThroughNativeTool(const DeviceEntry& device) {
    std::array<char, MAX_PATH> program{};
    const DWORD length = GetModuleFileNameA(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size()) return Failed("The program's own folder cannot be found.");
    const std::string tool = NativeToolPath(std::string_view(program.data(), length));
    if (GetFileAttributesA(tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return Failed(CannotText() + "is missing ('" + tool +
                      "'). Reinstall Quorvane, or restart Windows so that the driver reads the custom resolutions.");
    }
    return RestartThroughTool(tool, device, kNativeToolLimit);
}

RestartResult RestartThroughTool(const std::string& tool, const DeviceEntry& device, std::chrono::milliseconds limit) {
    const ProcessRun run =
        RunAndCapture(tool, NativeToolCommandLine(tool, device.DeviceKey), static_cast<DWORD>(limit.count()));
    if (run.error != 0) return Failed(CannotText() + "could not be started (error " + Win32CodeText(run.error) + ").");
    if (run.timedOut) return NativeToolStillRunning(limit, device);
    return NativeToolResult(run.exitCode, run.output, device);
}

}  // namespace quorvane
