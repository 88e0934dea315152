#pragma once
// The add-resolution dialog: the width, the proposed height and the refresh
// rate of one new resolution for one aspect class.
#include <windows.h>

#include <string>
#include <vector>

#include "display/KnownMonitors.h"
#include "model/Ratios.h"
#include "ui/AddDialogHost.h"
#include "ui/Form.h"

namespace quorvane {

class Application;

inline constexpr const char* kForm2Class = "TForm2";

class TForm2 : public Form {
public:
    // Created once, hidden, with the title "Add Resolution", owned by
    // `owner` (the main window); lives until the program ends. It talks to
    // the main window through `host` only.
    TForm2(Application& application, HWND owner, AddDialogHost& host);

    // Opens the dialog for a class: the owner is disabled, the title
    // set to the class's dialog caption, width and height cleared; the dialog
    // shows without waiting for it to close.
    void OpenFor(AspectClass aspect);

    // Handlers.
    void FormShow();
    void Edit1Change();
    void Button1Click();
    void FormClose();
    // A text box changed: the monitors' line says what each monitor of the
    // adapter will do with the resolution typed.
    void ShowMonitorLine();

protected:
    void OnCommand(int id, int code, HWND control) override;
    void OnClose() override;

private:
    void ReadMonitors();

    HWND owner_;
    AddDialogHost& host_;
    bool placed_ = false;  // centred at its first showing, where it was left afterwards
    // The adapter's monitors, read at each opening (not at each key), or why they could not be read.
    std::vector<KnownMonitor> monitors_;
    std::string monitorsUnread_;
};

}  // namespace quorvane
