#pragma once
// The add-resolution dialog: the width, the proposed height and the refresh
// rate of one new resolution for one aspect class.
#include <windows.h>

#include "model/Ratios.h"
#include "ui/Form.h"

namespace quorvane {

class Application;
class TForm1;

inline constexpr const char* kForm2Class = "TForm2";

class TForm2 : public Form {
public:
    // Created once, hidden, with the title "Add Resolution"; lives until the
    // program ends.
    TForm2(Application& application, TForm1& mainForm);

    // Opens the dialog for a class: the main window is disabled, the title
    // set to the class's dialog caption, width and height cleared; the dialog
    // shows without waiting for it to close.
    void OpenFor(AspectClass aspect);

    // Handlers.
    void FormShow();
    void Edit1Change();
    void Button1Click();
    void FormClose();

protected:
    void OnCommand(int id, int code, HWND control) override;
    void OnClose() override;

private:
    TForm1& mainForm_;
    bool placed_ = false;  // centred at its first showing, where it was left afterwards
};

}  // namespace quorvane
