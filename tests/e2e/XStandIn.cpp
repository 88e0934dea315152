#include "tests/e2e/XStandIn.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/ProcessRun.h"
#include "model/Error.h"
#include "model/Timing.h"
#include "store/CustomModes.h"
#include "store/EditSession.h"
#include "store/backends/Win32Registry.h"

namespace quorvane::test {
namespace {

// Under Wine a Z:\ path to a Linux program runs it.
constexpr const char* kShell = "Z:\\bin\\sh";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Plays the driver's part of a restart: the X modes follow the stored values
// (tests/e2e/x-standin.sh does the X side).
class XModesChanger : public DeviceStateChanger {
public:
    explicit XModesChanger(std::string deviceKey) : deviceKey_(std::move(deviceKey)) {}
    StateChange PropertyChange() override {
        Win32Registry registry;
        AspectLists lists;
        LoadCustomModes(registry, deviceKey_, lists);
        const std::string status = "/tmp/quorvane-xstandin-" + std::to_string(GetCurrentProcessId()) + ".txt";
        std::string commandLine = std::string("sh ") + QUORVANE_XSTANDIN_SCRIPT + " " + status;
        // Each mode as one argument: its name and timings, as Quorvane's own
        // formula (CVT) makes them, so that a 1366 wide mode stays 1366 wide.
        for (AspectClass aspect : kAspectClasses) {
            for (const std::string& entry : lists.ListOf(aspect).Entries()) {
                const std::optional<DisplayMode> mode = DisplayModeOf(entry);
                if (!mode) continue;
                const std::string name = "qv_" + std::to_string(mode->width) + "x" + std::to_string(mode->height) +
                                         "_" + std::to_string(mode->refresh);
                std::string modeline;
                try {
                    modeline =
                        XModeline(ComputeTiming(TimingFormula::Cvt, mode->width, mode->height, mode->refresh), name);
                } catch (const Error&) {
                    continue;  // no timing for it: no driver could offer it
                }
                std::erase(modeline, '"');
                commandLine += " \"" + modeline + "\"";
            }
        }
        const std::string statusFile = "Z:" + status;
        DeleteFileA(statusFile.c_str());
        const ProcessRun run = RunAndCapture(kShell, commandLine);
        if (run.error != 0) return {static_cast<std::uint32_t>(run.error), false};
        // The script's last line says when it is done; a script that neither
        // finished nor said why within 20 s failed all the same.
        std::string text;
        for (int wait = 0; wait < 200; ++wait) {
            text = ReadFile(statusFile);
            if (text.find("done") != std::string::npos) break;
            if (text.find("failed") != std::string::npos) throw Error("the X stand-in " + text);
            Sleep(100);
        }
        DeleteFileA(statusFile.c_str());
        if (text.find("done") == std::string::npos) {
            throw Error("the X stand-in did not finish within 20 s" + (text.empty() ? "" : ": " + text));
        }
        // Wine answers each change of the X screen by building the adapter's
        // key anew, without the values a driver keeps: write them back each
        // time they are gone, until they stay for a while.
        if (lists.Flatten() > 0) {
            const DWORD end = GetTickCount() + 8000;
            DWORD stableSince = GetTickCount();
            while (GetTickCount() < end && GetTickCount() - stableSince < 2000) {
                AspectLists now;
                LoadCustomModes(registry, deviceKey_, now);
                if (now.Flatten() == 0) {
                    SaveCustomModes(registry, deviceKey_, lists);
                    stableSince = GetTickCount();
                }
                Sleep(100);
            }
        }
        return {};
    }
    StateChange Disable() override { return {}; }
    StateChange Enable() override { return {}; }
    void Pause(int) override {}

private:
    std::string deviceKey_;
};

class XStandInDisplay : public DisplaySystem {
public:
    RestartResult Restart(const DeviceEntry& device) override {
        XModesChanger changer(device.DeviceKey);
        return RestartDevice(changer, AdapterName(device));
    }
    OfferedNow Offered(const DeviceEntry& device) override { return live_->Offered(device); }
    std::unique_ptr<DisplaySettings> PrimaryOutput(const DeviceEntry& device) override {
        return live_->PrimaryOutput(device);
    }
    std::vector<MonitorDevice> Monitors(const DeviceEntry& device) override { return live_->Monitors(device); }

private:
    std::unique_ptr<DisplaySystem> live_ = OpenLiveDisplay();
};

}  // namespace

std::unique_ptr<DisplaySystem> OpenXStandInDisplay() { return std::make_unique<XStandInDisplay>(); }

}  // namespace quorvane::test
