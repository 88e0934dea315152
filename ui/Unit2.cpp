#include "ui/Unit2.h"

#include <array>
#include <exception>
#include <optional>
#include <string>

#include "model/ModeText.h"
#include "ui/Application.h"
#include "ui/DisplayActions.h"
#include "ui/IntegerText.h"
#include "ui/MessageBoxes.h"

namespace quorvane {
namespace {

// A fixed dialog frame without icon; the close box is the only title-bar button.
constexpr DWORD kForm2Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kForm2ExStyle = WS_EX_DLGMODALFRAME;

// What each control's notification runs: one row per handler, the rows of
// one notification in the order they run.
constexpr std::array<ControlHandler<TForm2>, 5> kControlHandlers{{
    {form2::Edit1, EN_CHANGE, &TForm2::Edit1Change},
    {form2::Edit1, EN_CHANGE, &TForm2::ShowMonitorLine},
    {form2::Edit2, EN_CHANGE, &TForm2::ShowMonitorLine},
    {form2::Edit3, EN_CHANGE, &TForm2::ShowMonitorLine},
    {form2::Button1, BN_CLICKED, &TForm2::Button1Click},
}};

}  // namespace

TForm2::TForm2(Application& application, HWND owner, AddDialogHost& host)
    : Form(kForm2Layout, kForm2ClientWidth, kForm2ClientHeight), owner_(owner), host_(host) {
    RegisterFormClass(application.Instance(), kForm2Class, nullptr);
    Create(application.Instance(), kForm2Class, kForm2InitialTitle, kForm2Style, kForm2ExStyle, owner);
    application.AddForm(hwnd_);
    SetFocusOnActivate(Control(form2::Edit1));
}

void TForm2::OpenFor(AspectClass aspect) {
    EnableWindow(owner_, FALSE);
    try {
        ReadMonitors();
        SetWindowTextA(hwnd_, std::string(InfoOf(aspect).dialogCaption).c_str());
        SetWindowTextA(Control(form2::Edit1), "");  // a change of the width: Edit1Change runs
        SetWindowTextA(Control(form2::Edit2), "");
        FormShow();
        if (!placed_) {
            CenterOnScreen();
            placed_ = true;
        }
        ShowWindow(hwnd_, SW_SHOW);
        SetForegroundWindow(hwnd_);
    } catch (...) {
        EnableWindow(owner_, TRUE);
        throw;
    }
}

void TForm2::ReadMonitors() {
    monitors_.clear();
    monitorsUnread_.clear();
    try {
        if (const std::optional<DeviceEntry> device = host_.SelectedDevice()) {
            monitors_ = KnownMonitorsOf(*device);
        }
    } catch (const std::exception& error) {
        // The line is a help only: the dialog opens and adds as always.
        monitorsUnread_ = std::string("the monitors cannot be read: ") + error.what();
    }
}

void TForm2::ShowMonitorLine() {
    const std::string entry =
        JoinModeText(TextOf(Control(form2::Edit1)), TextOf(Control(form2::Edit2)), TextOf(Control(form2::Edit3)));
    const std::string line = !monitorsUnread_.empty() ? monitorsUnread_ : VerdictsInShort(entry, monitors_);
    HWND control = Control(form2::MonitorLine);
    if (TextOf(control) == line) return;
    SetWindowTextA(control, line.c_str());
    // A screen reader hears the new text.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

void TForm2::FormShow() {
    HWND width = Control(form2::Edit1);
    SetFocusOnActivate(width);  // the dialog's activation puts the focus there
    if (IsWindowVisible(hwnd_)) SetFocus(width);
    // Only the X:X dialog lets the user type the height.
    const bool free = TextOf(hwnd_) == InfoOf(AspectClass::Other).dialogCaption;
    SendMessageA(Control(form2::Edit2), EM_SETREADONLY, free ? FALSE : TRUE, 0);
}

void TForm2::Edit1Change() {
    try {
        // A title that is none of the classes' proposes with the ratio 1 of X:X.
        const AspectClass aspect = AspectClassFromCaption(TextOf(hwnd_)).value_or(AspectClass::Other);
        const std::string widthText = TextOf(Control(form2::Edit1));
        if (widthText.empty()) return;
        const auto width = ReadIntegerText(widthText);
        if (!width) return;
        SetWindowTextA(Control(form2::Edit2), std::to_string(EvenHeight(*width, aspect)).c_str());
    } catch (...) {
        // The proposal is a help only: a failure leaves the height as it is.
    }
}

void TForm2::Button1Click() {
    if (const auto aspect = AspectClassFromCaption(TextOf(hwnd_))) {
        const std::string width = TextOf(Control(form2::Edit1));
        const std::string height = TextOf(Control(form2::Edit2));
        const std::string refresh = TextOf(Control(form2::Edit3));
        if (!width.empty() && !height.empty() && !refresh.empty()) {
            const std::string modeText = JoinModeText(width, height, refresh);
            const std::string fault = ModeTextFault(modeText);
            if (!fault.empty()) {
                // A record cannot hold it: say why and let the user mend it.
                ShowMessageBox(hwnd_, fault, kInformationCaption, MB_OK | MB_ICONERROR);
                return;
            }
            host_.AddMode(*aspect, modeText);
        }
    }
    SendMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void TForm2::FormClose() {
    EnableWindow(owner_, TRUE);
    host_.AddDialogClosed();
    ShowWindow(hwnd_, SW_HIDE);  // hidden, not destroyed: its texts and place stay
}

void TForm2::OnCommand(int id, int code, HWND) { RunControlHandlers(*this, kControlHandlers, id, code); }

void TForm2::OnClose() { FormClose(); }

}  // namespace quorvane
