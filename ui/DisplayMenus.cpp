/*
 * Adds the display commands to the window's system menu and to the context menus of its lists, and
 * carries them out. HandleDisplayMenus sorts the messages: a system command runs its action at
 * once, while a context menu goes through ListContextMenu, which selects the entry clicked and
 * acts on the command chosen. Each action looks up the selected adapter and works through
 * CurrentDisplay, raising an Error when it cannot go on. Resolutions described as stored are read
 * from the registry, while a trial takes its entry from the lists as they are edited.
 */
#include "ui/DisplayMenus.h"

#include <string>
#include <utility>

#include "display/ModeTrial.h"
#include "model/Error.h"
#include "store/CustomModes.h"
#include "ui/DisplayAccess.h"
#include "display/KnownMonitors.h"
#include "ui/DisplayLayouts.h"
#include "ui/KeepDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/OfferedModesDialog.h"
#include "ui/Unit1.h"

namespace quorvane {
namespace {

// Made on first use and empty until SetMenuChooser fills it; while it is empty, ChooseFromMenu
// shows the real menu.
MenuChooser& Chooser() {
    static MenuChooser chooser;
    return chooser;
}

UINT ChooseFromMenu(HMENU menu, HWND owner, POINT at) {
    if (Chooser()) return Chooser()(menu, owner, at);
    // TPM_RETURNCMD makes the call return the chosen identifier, or 0 when the menu is dismissed,
    // and TPM_NONOTIFY keeps the owner from getting messages about it, so the choice arrives here
    // and not as a WM_COMMAND.
    return static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
}

// Move-only owner of a menu that no window holds.
using PopupMenu = UniqueHandle<NullHandleTraits<HMENU, DestroyMenu>>;

DeviceEntry SelectedDeviceOf(const TForm1& form) {
    std::optional<DeviceEntry> device = form.SelectedDevice();
    if (!device) throw Error("No display adapter is selected");
    return *device;
}

std::optional<AspectClass> AspectOfListBox(const TForm1& form, HWND control) {
    for (AspectClass aspect : kAspectClasses) {
        if (form.ListBoxOf(aspect) == control) return aspect;
    }
    return std::nullopt;
}

// The context menu of one list: on the entry under a right-click (which
// selects it), or on the selected entry for the keyboard (at -1, -1).
void ListContextMenu(TForm1& form, AspectClass aspect, HWND list, LPARAM position) {
    // The halves are read as signed numbers because a monitor left of or above the primary one has
    // negative coordinates: 0xFF38 is -200, not 65336.
    POINT at{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    int entry = -1;
    if (position == -1) {
        entry = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
        if (entry < 0) return;
        RECT item{};
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(&item));
        // The menu opens under the entry, one row height in from its left: an entry from (0, 16)
        // to (120, 32) gives (16, 32) in the list.
        at = {item.left + (item.bottom - item.top), item.bottom};
        ClientToScreen(list, &at);
    } else {
        POINT client = at;
        ScreenToClient(list, &client);
        const LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        if (HIWORD(hit) != 0) return;  // below the last entry
        entry = LOWORD(hit);
        if (SendMessageA(list, LB_GETCURSEL, 0, 0) != entry) {
            // LB_SETCURSEL sends no LBN_SELCHANGE, so the form is told by hand, just as the list
            // would tell it after a click; without this it would miss the new selection.
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
            SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list));
        }
    }
    const PopupMenu menu(CreatePopupMenu());
    AppendMenuA(menu.Get(), MF_STRING, kTryEntryCommand, std::string(kTryEntryText).c_str());
    AppendMenuA(menu.Get(), MF_STRING, kRemoveEntryCommand, std::string(kRemoveEntryText).c_str());
    SetMenuDefaultItem(menu.Get(), kTryEntryCommand, FALSE);
    switch (ChooseFromMenu(menu.Get(), form.Handle(), at)) {
    case kTryEntryCommand: TrySelectedEntry(form, aspect); break;
    case kRemoveEntryCommand: form.RemoveSelectedOf(aspect); break;
    default: break;
    }
}

}  // namespace

MenuChooser SetMenuChooser(MenuChooser chooser) { return std::exchange(Chooser(), std::move(chooser)); }

void AddDisplayMenus(HWND form) {
    // FALSE asks for the window's own copy of the system menu, which may be changed; a window
    // without one gives null and gets no items.
    HMENU system = GetSystemMenu(form, FALSE);
    if (system == nullptr) return;
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(system, MF_STRING, kSysRestartDriver, std::string(kRestartDriverText).c_str());
    AppendMenuA(system, MF_STRING, kSysOfferedModes, std::string(kOfferedModesText).c_str());
}

bool HandleDisplayMenus(TForm1& form, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        // Windows uses the low four bits of a system command itself, so they are masked off before
        // comparing: 0x0113 still counts as 0x0110.
        switch (wParam & 0xFFF0) {
        case kSysRestartDriver: RestartDisplayDriver(form); return true;
        case kSysOfferedModes: ShowOfferedModesOf(form); return true;
        default: return false;
        }
    }
    if (message == WM_CONTEXTMENU) {
        HWND control = reinterpret_cast<HWND>(wParam);
        if (const std::optional<AspectClass> aspect = AspectOfListBox(form, control)) {
            ListContextMenu(form, *aspect, control, lParam);
            return true;
        }
    }
    return false;
}

namespace {

// What is stored for the adapter, which the driver reads, in class order
// (not the lists' unsaved state).
std::vector<std::string> StoredEntriesOf(TForm1& form, const DeviceEntry& device) {
    AspectLists stored;
    LoadCustomModes(form.Registry(), device.DeviceKey, stored);
    stored.Flatten();
    return stored.Saved().Entries();
}

// What the restart brought: how many stored resolutions are offered now,
// and which are not, with the monitors' reasons where one applies.
std::string AfterRestart(TForm1& form, const DeviceEntry& device) {
    DisplaySystem& display = CurrentDisplay();
    try {
        const std::vector<std::string> stored = StoredEntriesOf(form, device);
        const OfferedNow offered = display.Offered(device);
        return OfferedSummary(stored, offered.modes, ReadKnownMonitors(display.Monitors(device)));
    } catch (const Error& error) {
        // The restart itself has succeeded by now, so a failed reading becomes part of its message
        // instead of an error that would hide it.
        return "What it offers now cannot be read: " + std::string(error.what());
    }
}

}  // namespace

void RestartDisplayDriver(TForm1& form) {
    const DeviceEntry device = SelectedDeviceOf(form);
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));  // IDC_WAIT
    const RestartResult result = CurrentDisplay().Restart(device);
    const std::string brought = result.Succeeded() ? AfterRestart(form, device) : std::string();
    // The wait pointer ends before a failure is raised or the message box opens.
    SetCursor(previous);
    if (!result.Succeeded()) throw Error(result.message);
    ShowMessageBox(form.Handle(), result.message + "\n\n" + brought, kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

void ShowOfferedModesOf(TForm1& form) {
    const DeviceEntry device = SelectedDeviceOf(form);
    DisplaySystem& display = CurrentDisplay();
    OfferedModesData data;
    data.adapter = device.Description;
    data.offered = display.Offered(device);
    data.monitors = ReadKnownMonitors(display.Monitors(device));
    data.stored = StoredEntriesOf(form, device);
    ShowOfferedModes(form.Handle(), data);
}

void TrySelectedEntry(TForm1& form, AspectClass aspect) {
    const ModeList& list = form.Lists().ListOf(aspect);
    if (list.ItemIndex() < 0) return;
    const std::string entry = list.Entries()[static_cast<std::size_t>(list.ItemIndex())];
    const DeviceEntry device = SelectedDeviceOf(form);
    const std::optional<DisplayMode> wanted = DisplayModeOf(entry);
    if (!wanted) throw Error("'" + entry + "' is no resolution a display driver can offer");
    DisplaySystem& display = CurrentDisplay();
    const OfferedNow offered = display.Offered(device);
    // Only a mode the driver offers now is switched to. Otherwise the message depends on the
    // entry's state: one not offered yet may appear after saving and a restart, the rest are
    // referred to the list of what is offered.
    if (!FindOffered(offered.modes, *wanted)) {
        const bool later = StateOf(offered.modes, entry, offered.times) == EntryState::NotOfferedYet;
        throw Error(entry + " is not offered by the display driver now" +
                    (later ? ". Save the lists, then choose \"" + std::string(kRestartDriverText) +
                                 "\" in the window menu (Alt+Space) and try again"
                           : ". \"Resolutions offered now\" in the window menu lists what it offers"));
    }
    // Declared before the trial so that it is destroyed after it, and the trial still has its
    // output when it goes back.
    const std::unique_ptr<DisplaySettings> output = display.PrimaryOutput(device);
    ModeTrial trial(*output, offered.modes);
    trial.Start(*wanted);
    // The trial goes back when it ends undecided, an error of the dialog included.
    const KeepAnswer answer = AskKeepResolution(form.Handle(), {trial.Switched(), trial.Former(), kKeepSeconds});
    if (answer == KeepAnswer::Keep) {
        trial.Keep();
    } else {
        trial.Revert();
    }
}

}  // namespace quorvane
