#pragma once
// "Keep this resolution?" after a switch for a trial: Keep, or Go back. A
// timer counts the seconds down and answers Go back when they run out, so
// the way back needs no input (the screen may show nothing); Esc and closing
// the dialog answer Go back too.
#include <windows.h>

#include "display/DisplayMode.h"
#include "ui/Form.h"

namespace quorvane {

struct KeepDialogData {
    DisplayMode tried;
    DisplayMode former;
    int seconds = 15;
};

enum class KeepAnswer { Pending, Keep, GoBack };

inline constexpr UINT_PTR kCountdownTimer = 1;

class TKeepDialog : public Form {
public:
    // Created hidden, the countdown running.
    TKeepDialog(HINSTANCE instance, HWND owner, const KeepDialogData& data);
    ~TKeepDialog() override;

    KeepAnswer Answer() const { return answer_; }
    int SecondsLeft() const { return secondsLeft_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id, int code, HWND control) override;
    void OnClose() override;

private:
    void Decide(KeepAnswer answer);
    void ShowCountdown();

    KeepDialogData data_;
    int secondsLeft_;
    KeepAnswer answer_ = KeepAnswer::Pending;
};

// Opens the dialog over `owner` and waits for the answer.
KeepAnswer AskKeepResolution(HWND owner, const KeepDialogData& data);

}  // namespace quorvane
