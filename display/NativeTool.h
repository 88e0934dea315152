#pragma once
// The 64-bit tool that restarts a driver for the 32-bit program on 64-bit
// Windows (where a 32-bit process cannot restart a device): it lives at the
// fixed place x64\quorvane-cli.exe in the release's folder, which holds the
// program that starts it (Quorvane.exe) or its x86\ folder (the 32-bit tool).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/Restart.h"
#include "store/DeviceList.h"

namespace quorvane {

inline constexpr std::string_view kNativeToolPlace = "x64\\quorvane-cli.exe";

// How long the program waits for the tool. A tool still running then is
// left alone: ending it halfway could leave the adapter disabled.
inline constexpr std::chrono::seconds kNativeToolLimit{60};

namespace win32 {
inline constexpr std::uint32_t kWaitTimeout = 258;  // WAIT_TIMEOUT
}  // namespace win32

// The tool's path for a program at `programPath`: its folder, or for a
// program in a folder named x86 the folder above, followed by
// x64\quorvane-cli.exe.
std::string NativeToolPath(std::string_view programPath);

// The tool's command line: the quoted path, "restart --adapter" and the
// key. Raises Error for a key that is not four digits, so that nothing but
// a key reaches the command line.
std::string NativeToolCommandLine(std::string_view toolPath, std::string_view deviceKey);

// The restart's result from what the tool did: its exit code and its
// output (the tool's "quorvane-cli: error: " prefix taken off). A tool that
// failed raises DisplayError with its exit code.
RestartResult NativeToolResult(unsigned long exitCode, std::string_view output, const DeviceEntry& device);

// The error for a tool that had not finished after `waited`: it was left
// running (WAIT_TIMEOUT).
DisplayError NativeToolStillRunning(std::chrono::milliseconds waited, const DeviceEntry& device);

#ifdef _WIN32
// Runs the tool beside this program for `device`, waits for it (at most
// kNativeToolLimit) and gives its outcome; raises DisplayError when it is
// missing, cannot be started, fails or has not finished in time.
RestartResult RestartThroughNativeTool(const DeviceEntry& device);
// The same with the tool at `tool` and another limit.
RestartResult RestartThroughTool(const std::string& tool, const DeviceEntry& device, std::chrono::milliseconds limit);
#endif

}  // namespace quorvane
