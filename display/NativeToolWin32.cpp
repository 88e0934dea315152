// Starting the 64-bit tool and reading its outcome.
#include <windows.h>

#include <array>

#include "display/NativeTool.h"
#include "display/ProcessRun.h"

namespace quorvane {

RestartResult RestartThroughNativeTool(const DeviceEntry& device) {
    const auto failed = [](std::string message) { return RestartResult{RestartOutcome::Failed, 0, std::move(message)}; };
    std::array<char, MAX_PATH> program{};
    const DWORD length = GetModuleFileNameA(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size()) return failed("The program's own folder cannot be found.");
    const std::string tool = NativeToolPath(std::string_view(program.data(), length));
    const std::string cannot = "A 32-bit program cannot restart a device on 64-bit Windows, and the 64-bit tool " +
                               std::string(kNativeToolPlace) + " ";
    if (GetFileAttributesA(tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return failed(cannot + "is missing ('" + tool +
                      "'). Reinstall Quorvane, or restart Windows so that the driver reads the custom resolutions.");
    }
    const ProcessRun run = RunAndCapture(tool, NativeToolCommandLine(tool, device.DeviceKey));
    if (run.error != 0) return failed(cannot + "could not be started (error " + Win32CodeText(run.error) + ").");
    return NativeToolResult(run.exitCode, run.output, device);
}

}  // namespace quorvane
