#pragma once
// Helpers of the GUI tests: an in-memory registry seeded with adapters and
// stored resolutions, a recorder that answers the program's message boxes,
// and the messages a user's clicks and keys would send.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Takes a WM_QUIT out of the queue; true when there was one.
bool TakeQuitMessage();

// The user's actions, as the controls would report them.
void Click(HWND control);                                  // BM_CLICK
void Notify(HWND control, WORD code);                       // WM_COMMAND to its parent
void PickDevice(TForm1& form, int index);                   // CB_SETCURSEL + CBN_SELCHANGE
void PickEntry(TForm1& form, AspectClass aspect, int index);  // LB_SETCURSEL + LBN_SELCHANGE
void TypeKeys(HWND edit, std::string_view keys);            // one EM_REPLACESEL per character
void SetText(HWND window, std::string_view text);           // WM_SETTEXT

std::string TextOf(HWND window);
std::string ClassOf(HWND window);

// Labels (text statics, not the owner-drawn pictures) have the layout's width, or more where the font at hand is wider
// than the one the layout was made with (Wine has no "Segoe UI"): their text
// is never clipped. Other controls have the layout's width exactly.
void ExpectWidth(HWND control, int width, int layoutWidth);

// A program started over an in-memory registry, with its message boxes
// answered; the windows go and the queue is emptied after each test.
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
int ListBoxSelection(HWND listBox);

}  // namespace quorvane::test
