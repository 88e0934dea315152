#pragma once
// Restarting an adapter's driver in place: a property change (what a device
// manager's "restart" does), or where that is refused, disable and enable.
// The adapter is never left disabled: enabling is tried again, and a failure
// to enable is reported with what the user can do about it.
#include <cstdint>
#include <string>
#include <string_view>

#include "display/DisplayError.h"

namespace quorvane {

namespace win32 {
inline constexpr std::uint32_t kErrorAccessDenied = 5;              // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorInWow64 = 0xE0000235u;         // ERROR_IN_WOW64 (setupapi)
inline constexpr std::uint32_t kErrorNotDisableable = 0xE0000231u;  // ERROR_NOT_DISABLEABLE
}  // namespace win32

// The outcome of one state change: a Win32 code (0 done) and whether
// Windows asks for a restart of the computer to finish it.
struct StateChange {
    std::uint32_t code = 0;
    bool needsReboot = false;
};

// The device's state changes (DIF_PROPERTYCHANGE through the class installer).
class DeviceStateChanger {
public:
    virtual ~DeviceStateChanger() = default;
    virtual StateChange PropertyChange() = 0;  // DICS_PROPCHANGE
    virtual StateChange Disable() = 0;         // DICS_DISABLE
    virtual StateChange Enable() = 0;          // DICS_ENABLE
    // Waits before enabling again.
    virtual void Pause(int milliseconds) = 0;
};

inline constexpr int kEnableAttempts = 3;
inline constexpr int kEnablePauseMs = 1000;

// How a restart that went through ended. A restart that failed raises
// DisplayError instead.
enum class RestartOutcome {
    Restarted,
    NeedsReboot,       // done as far as it goes; Windows finishes it at the next start
    HandToNativeTool,  // a 32-bit process on 64-bit Windows: the 64-bit tool has to do it
};

struct RestartResult {
    RestartOutcome outcome = RestartOutcome::Restarted;
    std::string message;  // for the user
};

// True when a refused restart has to be handed to the 64-bit tool.
bool HandsRestartToNativeTool(std::uint32_t code);

// Whether this process is a 32-bit one on 64-bit Windows (WOW64). Such a
// process hands every restart to the 64-bit tool without trying it: Windows
// refuses it (ERROR_IN_WOW64), and a system that let it through would have
// a 32-bit process change a 64-bit driver's device.
bool InWow64Process();

// "5", or "0xE0000235" for codes with the top bit set (SetupAPI's own).
std::string Win32CodeText(std::uint32_t code);

// Restarts the device of `adapterName` ("adapter 0001 (Example Graphics)").
// Raises DisplayError with the refusal's code when nothing was changed, and
// with the code of the last refused enable when the adapter was left disabled.
// In a WOW64 process (`wow64`) nothing is tried: the restart is handed to
// the 64-bit tool.
RestartResult RestartDevice(DeviceStateChanger& device, std::string_view adapterName, bool wow64 = false);

}  // namespace quorvane
