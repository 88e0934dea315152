#pragma once
// Helpers of the GUI tests: an in-memory registry seeded with adapters and
// stored resolutions, a recorder that answers the program's message boxes,
// and the messages a user's clicks and keys would send.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "display/MonitorEdid.h"
#include "model/ModeRecord.h"
#include "store/backends/MemoryRegistry.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"
#include "ui/WebLinks.h"

namespace quorvane::test {

// The path of adapter key `deviceKey` below HKEY_LOCAL_MACHINE.
std::string AdapterPath(std::string_view deviceKey);

// Adds adapter subkey `deviceKey` with its DriverDesc.
void AddAdapter(MemoryRegistry& registry, std::string_view deviceKey, std::string_view description);

// Stores `modes` (well-formed ModeTexts) as value DALNonStandardModesBCD<n>.
void StoreModes(MemoryRegistry& registry, std::string_view deviceKey, int n, const std::vector<std::string>& modes);

// The records of a stored value, as ModeTexts (empty slots left out).
std::vector<std::string> StoredModes(const MemoryRegistry& registry, std::string_view deviceKey, int n);

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
};

// Answers every message box with `answer` (IDOK unless told) and keeps them.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<MessageBoxCall> calls;
    int answer = IDOK;

private:
    MessageBoxHandler previous_;
};

// Keeps the addresses the program asks the shell to open.
class WebPageRecorder {
public:
    WebPageRecorder();
    ~WebPageRecorder();
    WebPageRecorder(const WebPageRecorder&) = delete;
    WebPageRecorder& operator=(const WebPageRecorder&) = delete;

    std::vector<std::string> addresses;

private:
    WebPageOpener previous_;
};

// Dispatches the messages waiting in this thread's queue (WM_QUIT left in place).
void PumpMessages();

// Dispatches messages until `done` holds, for at most about `limitMs`:
// activation and focus reach a window through the X server, later than the
// call that caused them. Whether `done` held.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000);

// Takes a WM_QUIT out of the queue; true when there was one.
bool TakeQuitMessage();

// The user's actions, as the controls would report them.
void Click(HWND control);                                     // BM_CLICK
void Notify(HWND control, WORD code);                         // WM_COMMAND to its parent
void PickDevice(TForm1& form, int index);                     // CB_SETCURSEL + CBN_SELCHANGE
void PickEntry(TForm1& form, AspectClass aspect, int index);  // LB_SETCURSEL + LBN_SELCHANGE
void TypeKeys(HWND edit, std::string_view keys);              // one EM_REPLACESEL per character
void SetText(HWND window, std::string_view text);             // WM_SETTEXT

std::string TextOf(HWND window);
std::string ClassOf(HWND window);

// Labels (text statics, not the owner-drawn pictures) have the layout's width, or more where the font at hand is wider
// than the one the layout was made with (Wine has no "Segoe UI"): their text
// is never clipped. Other controls have the layout's width exactly.
void ExpectWidth(HWND control, int width, int layoutWidth);

// What another thread saw while the window thread waited for something
// (a restart, another program's save).
struct WaitProbe {
    bool progressShown = false;  // the progress window came up
    std::string progressText;    // the text it showed
    bool answered = false;       // the watched window answered a message within 2 s
    bool painted = false;        // and painted an area made invalid within 2 s
};

// Starts a thread that waits (at most 10 s) for the progress window, checks
// that `window` answers (SendMessageTimeout) and paints, then calls `then`
// (also when the progress window never came, so that the test goes on).
std::thread ProbeWhileWaiting(HWND window, WaitProbe& probe, std::function<void()> then);

// The display devices of the adapters in `registry`, as SetupAPI tells
// them: one for each adapter key, named after it.
PresentAdapters StandInDevices(RegistryBackend& registry);

// A program started over an in-memory registry whose adapters are present
// devices, with its message boxes answered; the windows go and the queue is
// emptied after each test.
class ProgramFixture : public ::testing::Test {
protected:
    void TearDown() override;
    void Start();
    // A key pressed while `target` has the focus, through the message loop's dialog handling.
    void PressKey(HWND target, WPARAM key);

    MemoryRegistry registry;
    MessageBoxRecorder boxes;
    std::unique_ptr<Program> program;
};
std::vector<std::string> ListBoxTexts(HWND listBox);

// A monitor on output "\\.\DISPLAY<n>" with a real EDID of tests/data/edid
// (with its licence); Windows' name for it is "Generic PnP Monitor".
MonitorDevice EdidMonitor(std::string_view file, int n = 1);
// A monitor on output "\\\\.\\DISPLAY<n>" of which Windows keeps no EDID.
MonitorDevice NoEdidMonitor(std::string_view description, int n);
// DELL 2408WFP: 56-76 Hz, 30-83 kHz, 170 MHz, native 1920x1200.
inline MonitorDevice Panel24() { return EdidMonitor("dell-2408wfp-dp"); }
int ListBoxSelection(HWND listBox);

}  // namespace quorvane::test
