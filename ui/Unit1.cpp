/*
 * Runs the main window: it finds the display adapters, loads the selected one's resolutions into
 * five lists, lets the user edit them and saves them on request. The working data is in lists_ and
 * devices_; the controls mirror it position by position, so each change must reach both sides.
 * Constant tables route control notifications, system menu items and list menu items to member
 * functions. After the first paint a thread surveys the kept sets and posts its reports back, so
 * the questions about them are asked on the window's own thread.
 */
#include "ui/Unit1.h"

#include "display/AdapterDevice.h"
#include "model/Error.h"
#include "store/EditSession.h"
#include "ui/Application.h"
#include "ui/DisplayActions.h"
#include "ui/KeptNotice.h"
#include "ui/Dpi.h"
#include "ui/ErrorBox.h"
#include "ui/Gdi.h"
#include "ui/Menus.h"
#include "ui/MonitorModesDialog.h"
#include "ui/Pictures.h"
#include "ui/SaveWait.h"
#include "ui/Unit2.h"
#include "ui/WebLinks.h"

namespace quorvane {
namespace {

// Sent after the first paint; sent back by the thread that looked at the
// kept sets, with its reports (LPARAM, owned by the message).
constexpr UINT kLookAtKeptMessage = WM_APP + 20;
constexpr UINT kKeptLookedAtMessage = WM_APP + 21;

// Without WS_THICKFRAME and WS_MAXIMIZEBOX the user cannot resize the window; WS_CLIPCHILDREN
// keeps its own painting off the controls.
constexpr DWORD kForm1Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The list box of each class, in class order.
constexpr std::array<int, 5> kListIds{form1::ListBox54, form1::ListBox43, form1::ListBox1610, form1::ListBox169,
                                      form1::ListBoxXX};

// What each control's notification runs: one row per control and code.
constexpr std::array<ControlHandler<TForm1>, 21> kControlHandlers{{
    {form1::Button1, BN_CLICKED, &TForm1::Button1Click},
    {form1::JvComboBoxDevices, CBN_SELCHANGE, &TForm1::JvComboBoxDevicesChange},
    {form1::ListBox54, LBN_SELCHANGE, &TForm1::ListSelectionChange},
    {form1::ListBox43, LBN_SELCHANGE, &TForm1::ListSelectionChange},
    {form1::ListBox1610, LBN_SELCHANGE, &TForm1::ListSelectionChange},
    {form1::ListBox169, LBN_SELCHANGE, &TForm1::ListSelectionChange},
    {form1::ListBoxXX, LBN_SELCHANGE, &TForm1::ListSelectionChange},
    {form1::JvSpeedButton3, BN_CLICKED, &TForm1::JvSpeedButton3Click},
    {form1::JvSpeedButton4, BN_CLICKED, &TForm1::JvSpeedButton4Click},
    {form1::JvSpeedButton1, BN_CLICKED, &TForm1::JvSpeedButton1Click},
    {form1::JvSpeedButton2, BN_CLICKED, &TForm1::JvSpeedButton2Click},
    {form1::JvSpeedButton5, BN_CLICKED, &TForm1::JvSpeedButton5Click},
    {form1::JvSpeedButton6, BN_CLICKED, &TForm1::JvSpeedButton6Click},
    {form1::JvSpeedButton7, BN_CLICKED, &TForm1::JvSpeedButton7Click},
    {form1::JvSpeedButton8, BN_CLICKED, &TForm1::JvSpeedButton8Click},
    {form1::JvSpeedButton9, BN_CLICKED, &TForm1::JvSpeedButton9Click},
    {form1::JvSpeedButton10, BN_CLICKED, &TForm1::JvSpeedButton10Click},
    {form1::Label4, STN_CLICKED, &TForm1::Label4Click},
    {form1::Label5, STN_CLICKED, &TForm1::Label5Click},
    {form1::Image3, STN_CLICKED, &TForm1::Image3Click},
    {form1::Image4, STN_CLICKED, &TForm1::Image4Click},
}};

// The items the window appends to its system menu, below a separator: the
// suggested set and the home page (with the texts of their links), then the
// display functions. Command 0 is a separator.
struct SystemMenuItem {
    // Compared with wParam & 0xFFF0 in HandleMessage, so the low four bits of a command must be
    // zero or its item never runs.
    UINT command;
    int textOf;  // the control whose text the item shows, or 0 for `text`
    std::string_view text;
    void (TForm1::*handler)();
};
constexpr std::array<SystemMenuItem, 6> kSystemMenuItems{{
    {kSysSuggested, form1::Label4, "", &TForm1::Label4Click},
    {kSysHomesite, form1::Label5, "", &TForm1::Label5Click},
    {0, 0, "", nullptr},
    {kSysRestartDriver, 0, kRestartDriverText, &TForm1::RestartDriverCommand},
    {kSysOfferedModes, 0, kOfferedModesText, &TForm1::OfferedModesCommand},
    {kSysMonitorModes, 0, kMonitorModesText, &TForm1::MonitorModesCommand},
}};

// The context menu of each list; the items for an entry are disabled while
// the list has no selected entry.
struct ListMenuItem {
    UINT command;
    std::string_view text;
    // Read twice in ListContextMenu: to grey the item, and again to hold its handler back when no
    // entry is selected.
    bool needsEntry;
    void (TForm1::*handler)(AspectClass aspect);
};
constexpr std::array<ListMenuItem, 4> kListMenuItems{{
    {kAddEntryCommand, kAddEntryText, false, &TForm1::OpenAddDialog},
    {kRemoveEntryCommand, kRemoveEntryText, true, &TForm1::RemoveSelectedOf},
    {kTryEntryCommand, kTryEntryText, true, &TForm1::TrySelectedOf},
    {kMonitorModesCommand, kMonitorModesText, false, &TForm1::MonitorModesFor},
}};

// Gives an empty text for an id that has no row in the layout.
std::string_view LayoutText(int id) {
    for (const ControlSpec& row : kForm1Layout) {
        if (row.id == id) return row.text;
    }
    return {};
}

// Adds a line to a list box or the drop-down list (`message` is
// LB_ADDSTRING, LB_INSERTSTRING or CB_ADDSTRING, `at` the position
// LB_INSERTSTRING takes); "Unable to insert a line" when the control takes
// none.
void InsertLine(HWND control, UINT message, WPARAM at, const std::string& text) {
    // One check serves both kinds of control only because their error codes are equal.
    static_assert(LB_ERR == CB_ERR && LB_ERRSPACE == CB_ERRSPACE);
    const LRESULT position = SendMessageA(control, message, at, reinterpret_cast<LPARAM>(text.c_str()));
    if (position == LB_ERR || position == LB_ERRSPACE) throw Error("Unable to insert a line");
}

// Stops a list box's drawing for one scope; it draws anew when the scope
// ends, on every path.
class RedrawPaused {
public:
    explicit RedrawPaused(HWND listBox) : listBox_(listBox) { SendMessageA(listBox_, WM_SETREDRAW, FALSE, 0); }
    RedrawPaused(const RedrawPaused&) = delete;
    RedrawPaused& operator=(const RedrawPaused&) = delete;
    // WM_SETREDRAW only turns drawing on again; the invalidation is what gets the lines changed
    // meanwhile onto the screen.
    ~RedrawPaused() {
        SendMessageA(listBox_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(listBox_, nullptr, TRUE);
    }

private:
    HWND listBox_;
};

// Fills a list box with `entries` in their order.
template <class Entries>
void FillListBox(HWND listBox, const Entries& entries) {
    const RedrawPaused paused(listBox);
    // This drops the selection too, so ShowList sets it again after the fill.
    SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
    for (const std::string& entry : entries) InsertLine(listBox, LB_ADDSTRING, 0, entry);
}

}  // namespace

// present_ must stay declared before keeper_ in the class: members are initialised in declaration
// order, and keeper_ is built from present_. In the body, the class is registered before Create,
// and the steps after Create use hwnd_.
TForm1::TForm1(Application& application, RegistryBackend& registry, PresentAdapters present)
    : Form(kForm1Layout, kForm1ClientWidth, kForm1ClientHeight),
      application_(application),
      registry_(registry),
      present_(present ? std::move(present) : PresentAdapters(PresentAdapterIdentities)),
      keeper_(present_) {
    RegisterFormClass(application.Instance(), kForm1Class, ProgramIcon(application.Instance()));
    Create(application.Instance(), kForm1Class, kForm1Title, kForm1Style, 0, application.Handle());
    application.AddForm(hwnd_);
    AddSystemMenuItems();
    SetFocusOnActivate(Control(form1::Button1));
    Guarded(hwnd_, 0, [this] {
        FormCreate();
        return 0;
    });
}

TForm1::~TForm1() {
    // Destroying a std::thread that is still joinable ends the program. The wait also keeps
    // registry_, which the thread uses by reference, from being given up while a survey runs.
    if (keptLook_.joinable()) keptLook_.join();
}

TForm2& TForm1::AddDialog() {
    // The cast is needed here: AddDialogHost is a private base, so only code of this class can
    // convert to it, not the inside of make_unique.
    if (dialog_ == nullptr) dialog_ = std::make_unique<TForm2>(application_, hwnd_, static_cast<AddDialogHost&>(*this));
    return *dialog_;
}

HWND TForm1::ListBoxOf(AspectClass aspect) const { return Control(kListIds[IndexOf(aspect)]); }

std::optional<AspectClass> TForm1::AspectOfListBox(HWND control) const {
    for (AspectClass aspect : kAspectClasses) {
        // The null test keeps a missing handle from matching a list box that does not exist.
        if (control != nullptr && ListBoxOf(aspect) == control) return aspect;
    }
    return std::nullopt;
}

std::optional<DeviceEntry> TForm1::SelectedDevice() const {
    const LRESULT selected = SendMessageA(Control(form1::JvComboBoxDevices), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected; the upper bound keeps the index within
    // devices_ if the box ever holds more lines.
    if (selected < 0 || static_cast<std::size_t>(selected) >= devices_.size()) return std::nullopt;
    return devices_[static_cast<std::size_t>(selected)];
}

std::optional<std::string> TForm1::SelectedDeviceKey() const {
    const std::optional<DeviceEntry> device = SelectedDevice();
    if (!device) return std::nullopt;
    return device->DeviceKey;
}

// For commands that make no sense without an adapter: the error ends the command. Loading and
// saving use SelectedDeviceKey instead and pass the absence of a key on.
DeviceEntry TForm1::RequireSelectedDevice() const {
    std::optional<DeviceEntry> device = SelectedDevice();
    if (!device) throw Error("No display adapter is selected");
    return *device;
}

// The line goes in before the entry, so a failed insert leaves no device without a line.
// SelectedDevice uses the line's position as the index in devices_, which holds only while the box
// does not sort its lines.
void TForm1::ShowDevices(const std::vector<DeviceEntry>& found) {
    HWND combo = Control(form1::JvComboBoxDevices);
    for (const DeviceEntry& device : found) {
        InsertLine(combo, CB_ADDSTRING, 0, device.Description);
        devices_.push_back(device);
    }
}

// Fills the adapter list, selects the last adapter and loads it. With three adapters the index is
// 3 - 1 = 2. With none it is 0 - 1, all bits set, which CB_SETCURSEL takes as no selection, and
// the load then gets no key.
void TForm1::FormCreate() {
    std::vector<DeviceEntry> found;
    try {
        EnumerateDevices(registry_, found);
    } catch (...) {
        ShowDevices(found);  // what was found before the error stays in the list
        throw;
    }
    ShowDevices(found);
    if (devices_.empty()) {
        ShowMessageBox(hwnd_, kNoDevicesText, kInformationCaption, MB_OK | MB_ICONERROR);
        application_.Terminate();
    }
    // The program's own selection: no change event, so no second load.
    SendMessageA(Control(form1::JvComboBoxDevices), CB_SETCURSEL, static_cast<WPARAM>(devices_.size()) - 1, 0);
    LoadSelectedAdapter();
}

// Runs at start-up, after another adapter is chosen and after a restore. load_ remembers whether
// the load stopped on an error, and Button1Click hands it to the save so that the user can be
// asked first.
void TForm1::LoadSelectedAdapter() {
    try {
        load_.Load(registry_, SelectedDeviceKey(), lists_);
    } catch (...) {
        ShowAllLists();  // what was filed before the error stays in the lists
        throw;
    }
    ShowAllLists();
}

void TForm1::ShowList(AspectClass aspect) {
    const ModeList& list = lists_.ListOf(aspect);
    HWND listBox = ListBoxOf(aspect);
    FillListBox(listBox, list.Entries());
    // An index of -1 clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE, so this does not
    // come back through ListSelectionChange.
    SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(list.ItemIndex()), 0);
}

void TForm1::ShowAllLists() {
    for (AspectClass aspect : kAspectClasses) ShowList(aspect);
}

// An entry already in the list changes nothing, not even the selection. Otherwise the list picks
// the position and the box takes the line at that same index; LB_INSERTSTRING never sorts, so the
// two orders stay equal.
void TForm1::AddMode(AspectClass aspect, std::string_view modeText) {
    ModeList& list = lists_.ListOf(aspect);
    if (list.PositionOf(modeText) >= 0) return;
    const std::ptrdiff_t position = list.Insert(modeText);
    HWND listBox = ListBoxOf(aspect);
    try {
        InsertLine(listBox, LB_INSERTSTRING, static_cast<WPARAM>(position), std::string(modeText));
    } catch (...) {
        list.RemoveAt(position);  // the list and the control stay alike
        throw;
    }
    SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(list.ItemIndex()), 0);
}

// Takes the list box from addingTo_ before clearing it. The focus target is set before the window
// is shown, because showing it can activate it. The direct SetFocus at the end covers a window
// that was active already, and is left out while the window is disabled, as it is under a modal
// box.
void TForm1::AddDialogClosed() {
    HWND list = addingTo_ ? ListBoxOf(*addingTo_) : nullptr;
    addingTo_.reset();
    if (list != nullptr) SetFocusOnActivate(list);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
    if (list != nullptr && IsWindowEnabled(hwnd_)) SetFocus(list);
}

void TForm1::OpenAddDialog(AspectClass aspect) {
    TForm2& dialog = AddDialog();
    // Set only once the dialog exists, so a failure to make it leaves the former value;
    // AddDialogClosed reads it to find the list that gets the focus.
    addingTo_ = aspect;
    dialog.OpenFor(aspect);
}

void TForm1::RemoveSelectedOf(AspectClass aspect) {
    ModeList& list = lists_.ListOf(aspect);
    // Read before the removal, which may move the list's own index: the box must delete the line
    // at the old position and then select the new one.
    const std::ptrdiff_t selected = list.ItemIndex();
    list.RemoveSelected();
    HWND listBox = ListBoxOf(aspect);
    if (selected >= 0) SendMessageA(listBox, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(list.ItemIndex()), 0);
}

void TForm1::TrySelectedOf(AspectClass aspect) {
    const ModeList& list = lists_.ListOf(aspect);
    // No selected entry is not an error here and does nothing, while a missing adapter throws in
    // the next line.
    if (list.ItemIndex() < 0) return;
    TryEntry(hwnd_, RequireSelectedDevice(), list.Entries()[static_cast<std::size_t>(list.ItemIndex())]);
}

void TForm1::JvComboBoxDevicesChange() { LoadSelectedAdapter(); }

void TForm1::Label4Click() {
    // Only the working lists change here; the user still has to save them with Button1.
    lists_.FillSuggested();
    ShowAllLists();
}

// Collects what the save needs and shows its outcome. guards holds plain pointers to lock,
// keepFault and two members, so it must not outlive this call.
void TForm1::Button1Click() {
    SaveLock lock = SaveLockForWindow(hwnd_);  // waits while another program saves
    SaveGuards guards;
    guards.load = &load_;
    // Only Yes gives consent. No is the default button, so pressing Enter without reading does not
    // replace values that were never shown.
    guards.consent = [this](const std::string&) {
        return ShowMessageBox(hwnd_, kIncompleteLoadQuestion, kConfirmCaption,
                              MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    };
    guards.lock = &lock;
    guards.keeper = &keeper_;
    // Stays empty unless keeping the copy failed. The outcome is still Saved then, and ShowSaved
    // adds the reason to the message.
    std::string keepFault;
    guards.keepFault = &keepFault;
    switch (SaveBehindGuards(registry_, SelectedDeviceKey(), lists_, guards)) {
    case SaveOutcome::Saved: ShowSaved(keepFault); break;
    case SaveOutcome::NothingSaved:
        ShowMessageBox(hwnd_, kNothingSavedText, kInformationCaption, MB_OK | MB_ICONERROR);
        break;
    case SaveOutcome::OtherProgramSaving:
        ShowMessageBox(hwnd_, kOtherProgramSavesText, kInformationCaption, MB_OK | MB_ICONWARNING);
        break;
    case SaveOutcome::Declined: break;
    }
}

void TForm1::ShowSaved(const std::string& keepFault) {
    const std::string text = std::string(kSavedText) + (keepFault.empty() ? "" : std::string(kNotKeptText) + keepFault);
    ShowMessageBox(hwnd_, text, kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

void TForm1::LookAtKeptSets() {
    // A finished thread stays joinable until it is joined, and only the destructor joins it, so
    // the survey starts at most once for a window.
    if (keptLook_.joinable()) return;
    HWND window = hwnd_;
    RegistryBackend& registry = registry_;
    // The thread gets its own copy of present_ and never touches the window object, whose members
    // belong to the window's thread.
    keptLook_ = std::thread([window, &registry, present = present_] {
        auto reports = std::make_unique<std::vector<KeptReport>>();
        try {
            *reports = SurveyKeptSets(registry, present());
        } catch (const Error&) {
            // Nothing to tell: the kept sets or the devices cannot be read now.
            return;
        }
        // Ownership passes to the message only when posting succeeds; otherwise the unique_ptr
        // frees the reports. The window may already have freed them when release runs, which is
        // harmless because release only drops the pointer.
        if (PostMessageA(window, kKeptLookedAtMessage, 0, reinterpret_cast<LPARAM>(reports.get()))) reports.release();
    });
}

void TForm1::KeptSetsLookedAt(std::vector<KeptReport>* reports) {
    // Takes the reports over at once, so they are freed on the early return and on an exception
    // too.
    const std::unique_ptr<std::vector<KeptReport>> owned(reports);
    for (const KeptReport& report : *owned) {
        // A question needs a set that is missing, an entry that passes Trusted and a known adapter
        // to restore it to.
        if (report.state != KeptState::Missing || !report.entry.Trusted() || !report.adapter) continue;
        if (report.entry.asked == NoticeToken(report)) continue;  // asked once per change
        if (!AskAboutLostSet(report)) return;                     // the program is ending
    }
}

// Carries out the user's answer for one lost set. True lets KeptSetsLookedAt go on with the next
// report, and false stops it.
bool TForm1::AskAboutLostSet(const KeptReport& report) {
    switch (AskAboutLostResolutions(hwnd_, KeptNoticeData{MissingNotice(report)})) {
    case KeptNoticeAnswer::Restore: {
        SaveLock lock = SaveLockForWindow(hwnd_);  // waits while another program saves
        // True here means the lock was not obtained. Nothing is marked as asked on this path, so
        // the question is not used up.
        if (HoldSaveLock(lock)) {
            ShowMessageBox(hwnd_, kOtherProgramSavesText, kInformationCaption, MB_OK | MB_ICONWARNING);
            return true;
        }
        const std::string keepFault = RestoreMissingSet(registry_, report, &keeper_);
        // The lists are reloaded only if they show the restored adapter; those of another adapter,
        // with any unsaved edits, stay as they are.
        if (SelectedDeviceKey() == report.adapter->deviceKey) LoadSelectedAdapter();
        ShowSaved(keepFault);
        return true;
    }
    case KeptNoticeAnswer::Forget: ForgetKeptSet(registry_, report.entry.set.name); return true;
    case KeptNoticeAnswer::NotNow: MarkNoticeAsked(registry_, report); return true;
    case KeptNoticeAnswer::Pending: return false;  // unanswered: asked again at the next start
    }
    // Reached only by a value outside the four answers; it counts as unanswered.
    return false;
}

// The add and remove buttons under the lists.
void TForm1::JvSpeedButton3Click() { OpenAddDialog(AspectClass::Ratio5x4); }
// Odd button numbers add and even ones remove, but the pairs do not follow the class order: 3 and
// 4 serve 5:4, 1 and 2 serve 4:3.
void TForm1::JvSpeedButton4Click() { RemoveSelectedOf(AspectClass::Ratio5x4); }
void TForm1::JvSpeedButton1Click() { OpenAddDialog(AspectClass::Ratio4x3); }
void TForm1::JvSpeedButton2Click() { RemoveSelectedOf(AspectClass::Ratio4x3); }
void TForm1::JvSpeedButton5Click() { OpenAddDialog(AspectClass::Ratio16x10); }
void TForm1::JvSpeedButton6Click() { RemoveSelectedOf(AspectClass::Ratio16x10); }
void TForm1::JvSpeedButton7Click() { OpenAddDialog(AspectClass::Ratio16x9); }
void TForm1::JvSpeedButton8Click() { RemoveSelectedOf(AspectClass::Ratio16x9); }
void TForm1::JvSpeedButton9Click() { OpenAddDialog(AspectClass::Other); }
void TForm1::JvSpeedButton10Click() { RemoveSelectedOf(AspectClass::Other); }

void TForm1::Label5Click() { OpenWebPage(hwnd_, WebAddresses::kHomesite); }
void TForm1::Image3Click() { OpenWebPage(hwnd_, WebAddresses::kDonate); }
void TForm1::Image4Click() { OpenWebPage(hwnd_, WebAddresses::kNationalPortal); }

// Copies the selection of all five boxes, since the handler is not told which one changed.
// LB_GETCURSEL gives -1 for no selection, which the lists use as well.
void TForm1::ListSelectionChange() {
    for (AspectClass aspect : kAspectClasses) {
        lists_.ListOf(aspect).SetItemIndex(SendMessageA(ListBoxOf(aspect), LB_GETCURSEL, 0, 0));
    }
}

void TForm1::RestartDriverCommand() { RestartDisplayDriver(hwnd_, registry_, RequireSelectedDevice()); }

void TForm1::OfferedModesCommand() { ShowOfferedModesOf(hwnd_, registry_, RequireSelectedDevice()); }

void TForm1::MonitorModesCommand() { OpenMonitorModes(std::nullopt); }

void TForm1::MonitorModesFor(AspectClass aspect) { OpenMonitorModes(aspect); }

// Without a first class the dialog gets none to start at. The chosen rows go through AddMode, so
// entries already present are skipped and lists and boxes stay alike; an empty choice adds
// nothing.
void TForm1::OpenMonitorModes(std::optional<AspectClass> first) {
    const DeviceEntry device = RequireSelectedDevice();
    const MonitorModesData data{device.Description, KnownMonitorsOf(device), lists_, first};
    for (const ProposalRow& row : ChooseMonitorModes(hwnd_, data)) AddMode(row.list, row.mode);
}

void TForm1::OnCommand(int id, int code, HWND) { RunControlHandlers(*this, kControlHandlers, id, code); }

void TForm1::AddSystemMenuItems() {
    // FALSE gives the window its own copy of the system menu, which may be changed; TRUE would put
    // the standard menu back.
    HMENU system = GetSystemMenu(hwnd_, FALSE);
    if (system == nullptr) return;
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    for (const SystemMenuItem& item : kSystemMenuItems) {
        if (item.command == 0) {
            AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        // Copied into a string because a string_view need not end in the null that AppendMenuA
        // requires.
        const std::string text(item.textOf != 0 ? LayoutText(item.textOf) : item.text);
        AppendMenuA(system, MF_STRING, item.command, text.c_str());
    }
}

// The context menu of one list: for the mouse at the pointer (a right-click
// on an entry selects it, one below the entries leaves none selected), for
// the keyboard (at -1, -1) at the selected entry or the list's top.
void TForm1::ListContextMenu(AspectClass aspect, HWND list, LPARAM position) {
    // Screen coordinates are negative on a monitor left of or above the primary one, so the words
    // must keep their sign.
    POINT at{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    if (position == -1) {
        const LRESULT entry = SendMessageA(list, LB_GETCURSEL, 0, 0);
        RECT item{};
        if (entry >= 0) {
            SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(&item));
        }
        // For an entry from y 26 to 39 with left 0 the menu opens at (13, 39), just under it and
        // one line height in. Without a selected entry the rectangle is all zero and the point is
        // the list's top left corner.
        at = {item.left + (item.bottom - item.top), item.bottom};
        ClientToScreen(list, &at);
    } else {
        POINT client = at;
        ScreenToClient(list, &client);
        const LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        // The low word names the nearest entry even when the point hits none, so the high word has
        // to be checked first.
        const LRESULT entry = HIWORD(hit) != 0 ? -1 : LOWORD(hit);
        if (SendMessageA(list, LB_GETCURSEL, 0, 0) != entry) {
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
            // Called by hand because LB_SETCURSEL sends no notification; without it hasEntry below
            // and the handlers would use the former selection.
            ListSelectionChange();
        }
    }
    const bool hasEntry = lists_.ListOf(aspect).ItemIndex() >= 0;
    const PopupMenu menu(CreatePopupMenu());
    for (const ListMenuItem& item : kListMenuItems) {
        const UINT state = item.needsEntry && !hasEntry ? MF_GRAYED : MF_ENABLED;
        AppendMenuA(menu.Get(), MF_STRING | state, item.command, std::string(item.text).c_str());
    }
    const UINT chosen = ChooseFromMenu(menu.Get(), hwnd_, at);
    for (const ListMenuItem& item : kListMenuItems) {
        if (item.command == chosen && (hasEntry || !item.needsEntry)) {
            (this->*item.handler)(aspect);
            return;
        }
    }
}

void TForm1::OnClose() {
    // Closing the main window ends the program.
    ShowWindow(hwnd_, SW_HIDE);
    application_.Terminate();
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        // Only the first paint posts the message. Posting, not calling, lets this paint finish
        // before the survey starts.
        if (!painted_) {
            painted_ = true;
            PostMessageA(hwnd_, kLookAtKeptMessage, 0, 0);
        }
        break;
    case kLookAtKeptMessage: LookAtKeptSets(); return 0;
    case kKeptLookedAtMessage: KeptSetsLookedAt(reinterpret_cast<std::vector<KeptReport>*>(lParam)); return 0;
    case WM_SYSCOMMAND:
        for (const SystemMenuItem& item : kSystemMenuItems) {
            // Windows uses the low four bits of wParam itself: 0xF022 & 0xFFF0 = 0xF020, which is
            // SC_MINIMIZE. The test for 0 keeps the separator row, which has no handler, from
            // matching.
            if (item.command != 0 && (wParam & 0xFFF0) == item.command) {
                (this->*item.handler)();
                return 0;
            }
        }
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            // The taskbar button is the application window's: minimise that one,
            // which hides this window with it.
            ShowWindow(application_.Handle(), SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_CONTEXTMENU: {
        HWND control = reinterpret_cast<HWND>(wParam);
        if (const std::optional<AspectClass> aspect = AspectOfListBox(control)) {
            ListContextMenu(*aspect, control, lParam);
            return 0;
        }
        break;
    }
    case WM_VKEYTOITEM:
        // Insert in a list opens its add dialog; Delete removes its selected entry.
        if (const std::optional<AspectClass> aspect = AspectOfListBox(reinterpret_cast<HWND>(lParam))) {
            if (LOWORD(wParam) == VK_INSERT) {
                OpenAddDialog(*aspect);
                // -2 tells the list box that the key is dealt with; the -1 at the end leaves other
                // keys, such as the arrows, to its default action.
                return -2;
            }
            if (LOWORD(wParam) == VK_DELETE) {
                RemoveSelectedOf(*aspect);
                return -2;
            }
        }
        return -1;
    default: break;
    }
    return Form::HandleMessage(message, wParam, lParam);
}

// Paints one line of the adapter box, or its closed field. The text is read back from the box by
// item number, so the box must store its strings (CBS_HASSTRINGS).
void TForm1::DrawDeviceItem(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An item number of -1 stands for an empty box: only the background and the focus rectangle
    // are drawn.
    if (item.itemID != static_cast<UINT>(-1)) {
        HWND combo = item.hwndItem;
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, item.itemID, 0);
        if (length >= 0) {
            // One byte more for the null that CB_GETLBTEXT writes: a text of 5 characters needs 6
            // bytes, and the resize then drops the null.
            std::string text(static_cast<std::size_t>(length) + 1, '\0');
            SendMessageA(combo, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<std::size_t>(length));
            auto* font = reinterpret_cast<HFONT>(SendMessageA(combo, WM_GETFONT, 0, 0));
            SelectedObject selectFont(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            TextOutA(dc, area.left + 2, area.top, text.c_str(), static_cast<int>(text.size()));
        }
    }
    // Drawn last: DrawFocusRect inverts the pixels beneath it, so a background filled later would
    // wipe it out.
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &area);
}

void TForm1::OnDrawItem(const DRAWITEMSTRUCT& item) {
    const int id = static_cast<int>(item.CtlID);
    switch (id) {
    case form1::JvComboBoxDevices: DrawDeviceItem(item); break;
    case form1::JvImage1:
    case form1::Image3:
    case form1::Image4: {
        const Picture picture = id == form1::JvImage1 ? Picture::Logo
                                : id == form1::Image3 ? Picture::Donate
                                                      : Picture::Flag;
        // The fill comes first, so the area has the window's face colour wherever the picture does
        // not cover it, and also when DrawPicture draws nothing.
        FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
        DrawPicture(item.hDC, picture, item.rcItem);
        break;
    }
    default: break;
    }
}

}  // namespace quorvane
