/*
 * Fills an in-memory registry with adapters and modes, starts the program on it and works its
 * windows by messages, as a user would. The recorders take the place of message boxes and web
 * pages for as long as they live, so a test can read what would have been shown. Input helpers
 * send to the controls directly, while the pump helpers deal with what was posted to the calling
 * thread's queue. A quit message is left in the queue by pumping and has to be taken out on its
 * own. ProbeWhileWaiting watches from a second thread, since the window's own thread is busy then.
 */
#include "UiTestSupport.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <span>

#include "model/ModeList.h"
#include "model/ModeText.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "ui/Form.h"
#include "ui/ProgressWindow.h"
#include "ui/Unit1.h"

namespace quorvane::test {

// The key is appended as it is, with no separator put in between.
std::string AdapterPath(std::string_view deviceKey) { return std::string(DisplayClassKey) + std::string(deviceKey); }

void AddAdapter(MemoryRegistry& registry, std::string_view deviceKey, std::string_view description) {
    registry.SetString(AdapterPath(deviceKey), "DriverDesc", description);
}

// Packs the modes in blocks of kRecordsPerBlock and stores them as one binary value, number `n`.
// StoredModes reads them back.
void StoreModes(MemoryRegistry& registry, std::string_view deviceKey, int n, const std::vector<std::string>& modes) {
    SaveList list;
    for (const std::string& mode : modes) list.Append(mode);
    std::vector<std::uint8_t> bytes;
    // The second condition lets the loop run once for an empty list too, so that the value then
    // holds one block and is not empty.
    for (std::size_t offset = 0; offset < modes.size() || offset == 0; offset += kRecordsPerBlock) {
        const ModeBlock block = PackModeBlock(list, offset);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    registry.SetValue(AdapterPath(deviceKey), ModeValueName(n), win32::kRegBinary, bytes);
}

std::vector<std::string> StoredModes(const MemoryRegistry& registry, std::string_view deviceKey, int n) {
    std::vector<std::string> modes;
    const auto value = registry.GetValue(AdapterPath(deviceKey), ModeValueName(n));
    if (!value) return modes;
    // Stops when less than a whole record is left. Records that do not decode are skipped, and a
    // missing value gives an empty list, just like one without modes.
    for (std::size_t at = 0; at + kModeRecordSize <= value->bytes.size(); at += kModeRecordSize) {
        const auto record = std::span<const std::uint8_t>(value->bytes).subspan(at).first<kModeRecordSize>();
        if (auto tagged = DecodeModeRecord(record)) modes.push_back(StripAspectTag(*tagged));
    }
    return modes;
}

// The handler keeps a pointer to this object, so the recorder must stay where it is until its
// destructor puts the previous handler back. Nested recorders have to end in reverse order.
// `answer` is read at each call, so a test can change it between two boxes.
MessageBoxRecorder::MessageBoxRecorder() {
    previous_ =
        SetMessageBoxHandler([this](HWND owner, const std::string& text, const std::string& caption, UINT flags) {
            calls.push_back({owner, text, caption, flags});
            return answer;
        });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(previous_)); }

WebPageRecorder::WebPageRecorder() {
    // The address is copied into the list, as the view is only sure to be valid during the call.
    previous_ = SetWebPageOpener([this](HWND, std::string_view address) { addresses.emplace_back(address); });
}

WebPageRecorder::~WebPageRecorder() { SetWebPageOpener(std::move(previous_)); }

void PumpMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        // Seen but not removed: the quit message stays for a later message loop or for
        // TakeQuitMessage.
        if (message.message == WM_QUIT) return;
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The condition is tested before the limit, so one that already holds returns without pumping.
// Only the sleeps are counted: a limit of 100 allows five rounds and six tests, and slow message
// handling makes the real wait longer.
bool PumpUntil(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; !done(); waited += 20) {
        if (waited >= limitMs) return false;
        PumpMessages();
        Sleep(20);
    }
    return true;
}

bool TakeQuitMessage() {
    MSG message{};
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

void Click(HWND control) { SendMessageA(control, BM_CLICK, 0, 0); }

// Selecting an entry by message does not notify the parent, unlike a user's click. The pick
// helpers therefore set the selection first and then send the notification from here, so that the
// handler finds the new entry.
void Notify(HWND control, WORD code) {
    SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

void PickDevice(TForm1& form, int index) {
    HWND combo = form.Control(form1::JvComboBoxDevices);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(combo, CBN_SELCHANGE);
}

void PickEntry(TForm1& form, AspectClass aspect, int index) {
    HWND list = form.ListBoxOf(aspect);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(list, LBN_SELCHANGE);
}

// Each character is inserted on its own, so the edit control reports a change after each one, as
// it does with typing.
void TypeKeys(HWND edit, std::string_view keys) {
    for (char key : keys) {
        const char text[2] = {key, '\0'};
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-2), -1);  // caret at the end
        SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    }
}

void SetText(HWND window, std::string_view text) {
    const std::string copy(text);
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

std::string TextOf(HWND window) { return Form::TextOf(window); }

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// A text label may be wider than the layout says, but only as far as its text needs; other
// controls must match exactly. With a layout width of 50, a text of 62 pixels requires 62 and a
// text of 40 leaves 50.
void ExpectWidth(HWND control, int width, int layoutWidth) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
    const bool label = ClassOf(control) == "Static" && (style & SS_TYPEMASK) != SS_OWNERDRAW;
    if (!label || TextOf(control).empty()) {
        EXPECT_EQ(width, layoutWidth);
        return;
    }
    EXPECT_GE(width, layoutWidth);
    HDC dc = GetDC(control);
    // The text must be measured in the control's own font; a fresh device context would use the
    // system font.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    const std::string text = TextOf(control);
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    EXPECT_LE(extent.cx, width);
    if (width > layoutWidth) {
        EXPECT_EQ(width, extent.cx);
    }
}

// The program goes first, as destroying its windows may post messages. These are then pumped, and
// a leftover quit message is removed last, or it would end the next test's loop at once.
void ProgramFixture::TearDown() {
    program.reset();
    PumpMessages();
    TakeQuitMessage();
}

// The registry is kept by reference and listed anew at each call, so adapters added later are
// included. It must outlive the returned function.
PresentAdapters StandInDevices(RegistryBackend& registry) {
    return [&registry] {
        std::vector<DeviceEntry> devices;
        EnumerateDevices(registry, devices);
        std::vector<AdapterIdentity> present;
        for (const DeviceEntry& device : devices) {
            // Drops the first digit, which the texts below supply: key "0002" gives "002" and so
            // DEV_0002. Different keys thus get different identities.
            const std::string n = device.DeviceKey.substr(1);
            present.push_back({"PCI\\VEN_1D17&DEV_0" + n + "\\4&1a2b&0&0" + n, "PCI\\VEN_1D17&DEV_0" + n,
                               "PCIROOT(0)#PCI(0" + n + ")", device.DeviceKey});
        }
        return present;
    };
}

void ProgramFixture::Start() { program = StartProgram(GetModuleHandleA(nullptr), registry, StandInDevices(registry)); }

void ProgramFixture::PressKey(HWND target, WPARAM key) {
    MSG message{target, WM_KEYDOWN, key, 1, 0, {}};
    // The application sees the key first, and only a key it does not claim reaches the window. The
    // key is not translated, so no character message follows.
    if (!program->application.PreTranslate(message)) DispatchMessageA(&message);
    PumpMessages();
}

MonitorDevice NoEdidMonitor(std::string_view description, int n) {
    MonitorDevice device;
    device.output = "\\\\.\\DISPLAY" + std::to_string(n);
    device.name = device.output + "\\Monitor0";
    device.description = description;
    return device;
}

MonitorDevice EdidMonitor(std::string_view file, int n) {
    std::ifstream in(std::string(QUORVANE_EDID_DATA_DIR) + "/" + std::string(file), std::ios::binary);
    // A missing file fails the test but does not stop it; the monitor then carries empty EDID
    // data, not none.
    EXPECT_TRUE(in) << file;
    MonitorDevice device = NoEdidMonitor("Generic PnP Monitor", n);
    device.edid = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return device;
}

std::vector<std::string> ListBoxTexts(HWND listBox) {
    std::vector<std::string> texts;
    const auto count = SendMessageA(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageA(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        SendMessageA(listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        texts.push_back(text);
    }
    return texts;
}

int ListBoxSelection(HWND listBox) { return static_cast<int>(SendMessageA(listBox, LB_GETCURSEL, 0, 0)); }

namespace {

// Polls `condition` every 20 ms for at most `limit`.
bool Within(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    // The steady clock keeps the limit right if the system time is changed. The condition is
    // tested before the time, so it is tried at least once.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

// The caller must join the thread and keep `probe` alive until then, and should read the findings
// only after the join.
std::thread ProbeWhileWaiting(HWND window, WaitProbe& probe, std::function<void()> then) {
    return std::thread([window, &probe, then = std::move(then)] {
        HWND progress = nullptr;
        probe.progressShown = Within(std::chrono::seconds(10), [&] {
            progress = FindWindowA(kProgressWindowClass, nullptr);
            return progress != nullptr && IsWindowVisible(progress);
        });
        if (probe.progressShown) {
            probe.progressText = TextOf(GetDlgItem(progress, progresswindow::Text));
            DWORD_PTR result = 0;
            // The window answers only if its thread still handles messages during the wait. The
            // 2-second limit keeps the probe from hanging on one that does not.
            probe.answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result) != 0;
            InvalidateRect(window, nullptr, TRUE);
            // The update region made by the line above is empty again once the window has painted
            // itself.
            probe.painted = Within(std::chrono::seconds(2), [&] { return !GetUpdateRect(window, nullptr, FALSE); });
        }
        // Called even if no progress window appeared, so that whatever the caller ends with it
        // does not wait for ever.
        then();
    });
}

}  // namespace quorvane::test
