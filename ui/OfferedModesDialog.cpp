#include "ui/OfferedModesDialog.h"

#include "ui/DisplayLayouts.h"
#include "ui/ModalDialog.h"

namespace quorvane {
namespace {

constexpr DWORD kOfferedDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kOfferedDialogExStyle = WS_EX_DLGMODALFRAME;
constexpr int kStateTabStop = 72;  // dialog units: past "1920x1080 144Hz"

void AddLine(HWND list, const std::string& line) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

}  // namespace

std::string StoredLine(const std::string& entry, EntryState state) {
    return entry + "\t" + std::string(EntryStateText(state));
}

TOfferedModesDialog::TOfferedModesDialog(HINSTANCE instance, HWND owner, const OfferedModesData& data)
    : Form(kOfferedDialogLayout, kOfferedDialogClientWidth, kOfferedDialogClientHeight) {
    RegisterFormClass(instance, kOfferedDialogClass, nullptr);
    std::string title = std::string(kOfferedDialogTitle) + " - " + data.adapter;
    if (!data.offered.outputs.empty()) title += " (" + data.offered.outputs.front().name + ")";
    Create(instance, kOfferedDialogClass, title, kOfferedDialogStyle, kOfferedDialogExStyle, owner);
    HWND offered = Control(offereddialog::OfferedList);
    for (const DisplayMode& mode : data.offered.modes) AddLine(offered, ModeTextOf(mode));
    if (data.offered.modes.empty()) AddLine(offered, "(none)");

    HWND stored = Control(offereddialog::StoredList);
    int tabStop = kStateTabStop;
    SendMessageA(stored, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    for (const std::string& entry : data.stored) {
        AddLine(stored, StoredLine(entry, StateOf(data.offered.modes, entry, data.offered.times)));
    }
    if (data.stored.empty()) AddLine(stored, "(none)");
    SendMessageA(offered, LB_SETCURSEL, 0, 0);
    SendMessageA(stored, LB_SETCURSEL, 0, 0);
    SetFocusOnActivate(Control(offereddialog::CloseButton));
    CenterOnScreen();
}

LRESULT TOfferedModesDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && lParam == 0) {  // Esc
        closed_ = true;
        return 0;
    }
    return Form::HandleMessage(message, wParam, lParam);
}

void TOfferedModesDialog::OnCommand(int id, int code, HWND) {
    if (id == offereddialog::CloseButton && code == BN_CLICKED) closed_ = true;
}

void ShowOfferedModes(HWND owner, const OfferedModesData& data) {
    TOfferedModesDialog dialog(InstanceOf(owner), owner, data);
    RunModal(dialog.Handle(), owner, [&] { return dialog.Closed(); });
}

}  // namespace quorvane
