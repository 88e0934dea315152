#include "ui/Unit1.h"

#include "model/Error.h"
#include "store/CustomModes.h"
#include "ui/Application.h"
#include "ui/DisplayMenus.h"
#include "ui/Dpi.h"
#include "ui/ErrorBox.h"
#include "ui/Gdi.h"
#include "ui/MessageBoxes.h"
#include "ui/Pictures.h"
#include "ui/SaveWait.h"
#include "ui/Unit2.h"
#include "ui/WebLinks.h"

namespace quorvane {
namespace {

constexpr DWORD kForm1Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The list box of each class, in class order.
constexpr std::array<int, 5> kListIds{form1::ListBox54, form1::ListBox43, form1::ListBox1610, form1::ListBox169,
                                      form1::ListBoxXX};

// The add and remove button under each list.
enum class ListAction { Add, Remove };
struct ListButton {
    int control;
    AspectClass aspect;
    ListAction action;
};
constexpr std::array<ListButton, 10> kListButtons{{
    {form1::JvSpeedButton3, AspectClass::Ratio5x4, ListAction::Add},
    {form1::JvSpeedButton4, AspectClass::Ratio5x4, ListAction::Remove},
    {form1::JvSpeedButton1, AspectClass::Ratio4x3, ListAction::Add},
    {form1::JvSpeedButton2, AspectClass::Ratio4x3, ListAction::Remove},
    {form1::JvSpeedButton5, AspectClass::Ratio16x10, ListAction::Add},
    {form1::JvSpeedButton6, AspectClass::Ratio16x10, ListAction::Remove},
    {form1::JvSpeedButton7, AspectClass::Ratio16x9, ListAction::Add},
    {form1::JvSpeedButton8, AspectClass::Ratio16x9, ListAction::Remove},
    {form1::JvSpeedButton9, AspectClass::Other, ListAction::Add},
    {form1::JvSpeedButton10, AspectClass::Other, ListAction::Remove},
}};

const ListButton* ListButtonOf(int id) {
    for (const ListButton& button : kListButtons) {
        if (button.control == id) return &button;
    }
    return nullptr;
}

std::optional<AspectClass> AspectOfList(int id) {
    for (AspectClass aspect : kAspectClasses) {
        if (kListIds[IndexOf(aspect)] == id) return aspect;
    }
    return std::nullopt;
}

// Fills a list box with `entries` in their order; "Unable to insert a line"
// when the control cannot take one.
template <class Entries>
void FillListBox(HWND listBox, const Entries& entries) {
    SendMessageA(listBox, WM_SETREDRAW, FALSE, 0);
    SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
    bool full = false;
    for (const std::string& entry : entries) {
        const LRESULT at = SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        if (at == LB_ERR || at == LB_ERRSPACE) {
            full = true;
            break;
        }
    }
    SendMessageA(listBox, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(listBox, nullptr, TRUE);
    if (full) throw Error("Unable to insert a line");
}

}  // namespace

TForm1::TForm1(Application& application, RegistryBackend& registry)
    : Form(kForm1Layout, kForm1ClientWidth, kForm1ClientHeight), application_(application), registry_(registry) {
    RegisterFormClass(application.Instance(), kForm1Class, ProgramIcon(application.Instance()));
    Create(application.Instance(), kForm1Class, kForm1Title, kForm1Style, 0, application.Handle());
    application.AddForm(hwnd_);
    AddDisplayMenus(hwnd_);
    SetFocusOnActivate(Control(form1::Button1));
    Guarded(hwnd_, 0, [this] {
        FormCreate();
        return 0;
    });
}

HWND TForm1::ListBoxOf(AspectClass aspect) const { return Control(kListIds[IndexOf(aspect)]); }

std::optional<DeviceEntry> TForm1::SelectedDevice() const {
    const LRESULT selected = SendMessageA(Control(form1::JvComboBoxDevices), CB_GETCURSEL, 0, 0);
    if (selected < 0 || static_cast<std::size_t>(selected) >= devices_.size()) return std::nullopt;
    return devices_[static_cast<std::size_t>(selected)];
}

std::optional<std::string> TForm1::SelectedDeviceKey() const {
    const std::optional<DeviceEntry> device = SelectedDevice();
    if (!device) return std::nullopt;
    return device->DeviceKey;
}

void TForm1::ShowDevices(const std::vector<DeviceEntry>& found) {
    HWND combo = Control(form1::JvComboBoxDevices);
    for (const DeviceEntry& device : found) {
        const LRESULT at =
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(device.Description.c_str()));
        if (at == CB_ERR || at == CB_ERRSPACE) throw Error("Unable to insert a line");
        devices_.push_back(device);
    }
}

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
    SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(list.ItemIndex()), 0);
}

void TForm1::ShowAllLists() {
    for (AspectClass aspect : kAspectClasses) ShowList(aspect);
}

void TForm1::ShowSaveList() { FillListBox(Control(form1::ListBoxAll), lists_.Saved().Entries()); }

void TForm1::AddMode(AspectClass aspect, std::string_view modeText) {
    ModeList& list = lists_.ListOf(aspect);
    if (list.PositionOf(modeText) >= 0) return;
    const std::ptrdiff_t position = list.Insert(modeText);
    HWND listBox = ListBoxOf(aspect);
    const std::string text(modeText);
    const LRESULT at = SendMessageA(listBox, LB_INSERTSTRING, static_cast<WPARAM>(position),
                                    reinterpret_cast<LPARAM>(text.c_str()));
    if (at == LB_ERR || at == LB_ERRSPACE) {
        list.RemoveAt(position);
        throw Error("Unable to insert a line");
    }
    SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(list.ItemIndex()), 0);
}

void TForm1::RemoveSelectedOf(AspectClass aspect) {
    ModeList& list = lists_.ListOf(aspect);
    const std::ptrdiff_t selected = list.ItemIndex();
    list.RemoveSelected();
    HWND listBox = ListBoxOf(aspect);
    if (selected >= 0) SendMessageA(listBox, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(list.ItemIndex()), 0);
}

void TForm1::ShowAndBringToFront() {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
}

void TForm1::OpenAddDialog(AspectClass aspect) {
    if (dialog_ != nullptr) dialog_->OpenFor(aspect);
}

void TForm1::JvComboBoxDevicesChange() { LoadSelectedAdapter(); }

void TForm1::Label4Click() {
    lists_.FillSuggested();
    ShowAllLists();
}

void TForm1::Button1Click() {
    if (load_.SaveNeedsConsent() &&
        ShowMessageBox(hwnd_, kIncompleteLoadQuestion, kConfirmCaption,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    // Waits while another program saves, so that the two never interleave.
    const std::optional<HeldMutex> held = TakeSaveMutexForWindow(hwnd_);
    if (!held) {
        ShowMessageBox(hwnd_, kOtherProgramSavesText, kInformationCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    SaveOutcome outcome = SaveOutcome::NothingSaved;
    try {
        outcome = SaveCustomModes(registry_, SelectedDeviceKey(), lists_);
    } catch (...) {
        ShowSaveList();
        throw;
    }
    ShowSaveList();
    if (outcome == SaveOutcome::Saved) {
        load_.MarkSaved();  // the stored values are now the lists as shown
        ShowMessageBox(hwnd_, kSavedText, kInformationCaption, MB_OK | MB_ICONINFORMATION);
    } else {
        ShowMessageBox(hwnd_, kNothingSavedText, kInformationCaption, MB_OK | MB_ICONERROR);
    }
}

void TForm1::ListButtonClick(int control) {
    const ListButton* button = ListButtonOf(control);
    if (button == nullptr) return;
    if (button->action == ListAction::Add) {
        OpenAddDialog(button->aspect);
    } else {
        RemoveSelectedOf(button->aspect);
    }
}

void TForm1::JvSpeedButton1Click() { ListButtonClick(form1::JvSpeedButton1); }
void TForm1::JvSpeedButton2Click() { ListButtonClick(form1::JvSpeedButton2); }
void TForm1::JvSpeedButton3Click() { ListButtonClick(form1::JvSpeedButton3); }
void TForm1::JvSpeedButton4Click() { ListButtonClick(form1::JvSpeedButton4); }
void TForm1::JvSpeedButton5Click() { ListButtonClick(form1::JvSpeedButton5); }
void TForm1::JvSpeedButton6Click() { ListButtonClick(form1::JvSpeedButton6); }
void TForm1::JvSpeedButton7Click() { ListButtonClick(form1::JvSpeedButton7); }
void TForm1::JvSpeedButton8Click() { ListButtonClick(form1::JvSpeedButton8); }
void TForm1::JvSpeedButton9Click() { ListButtonClick(form1::JvSpeedButton9); }
void TForm1::JvSpeedButton10Click() { ListButtonClick(form1::JvSpeedButton10); }

void TForm1::Label5Click() { OpenWebPage(hwnd_, WebAddresses::kHomesite); }
void TForm1::Image3Click() { OpenWebPage(hwnd_, WebAddresses::kDonate); }
void TForm1::Image4Click() { OpenWebPage(hwnd_, WebAddresses::kNationalPortal); }

void TForm1::OnCommand(int id, int code, HWND control) {
    if (id == form1::JvComboBoxDevices) {
        if (code == CBN_SELCHANGE) JvComboBoxDevicesChange();
        return;
    }
    if (const auto aspect = AspectOfList(id)) {
        if (code == LBN_SELCHANGE) {
            lists_.ListOf(*aspect).SetItemIndex(SendMessageA(control, LB_GETCURSEL, 0, 0));
        }
        return;
    }
    if (code != BN_CLICKED) return;  // STN_CLICKED is the same code
    switch (id) {
    case form1::Button1: Button1Click(); break;
    case form1::Label4: Label4Click(); break;
    case form1::Label5: Label5Click(); break;
    case form1::Image3: Image3Click(); break;
    case form1::Image4: Image4Click(); break;
    default: ListButtonClick(id); break;
    }
}

void TForm1::OnClose() {
    // Closing the main window ends the program.
    ShowWindow(hwnd_, SW_HIDE);
    application_.Terminate();
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleDisplayMenus(*this, message, wParam, lParam)) return 0;
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) {
        // The taskbar button is the application window's: minimise that one,
        // which hides this window with it.
        ShowWindow(application_.Handle(), SW_MINIMIZE);
        return 0;
    }
    return Form::HandleMessage(message, wParam, lParam);
}

void TForm1::DrawDeviceItem(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID != static_cast<UINT>(-1)) {
        HWND combo = item.hwndItem;
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, item.itemID, 0);
        if (length >= 0) {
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
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &area);
}

void TForm1::OnDrawItem(const DRAWITEMSTRUCT& item) {
    const int id = static_cast<int>(item.CtlID);
    switch (id) {
    case form1::JvComboBoxDevices:
        DrawDeviceItem(item);
        break;
    case form1::JvImage1:
    case form1::Image3:
    case form1::Image4: {
        const Picture picture = id == form1::JvImage1 ? Picture::Logo
                                : id == form1::Image3 ? Picture::Donate
                                                      : Picture::Flag;
        FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
        DrawPicture(item.hDC, picture, item.rcItem);
        break;
    }
    default:
        break;
    }
}

}  // namespace quorvane
