#pragma once
// The notice that an adapter's kept resolutions are no longer in its
// driver's settings (a driver update or reinstall removed them): Restore,
// Not now or Forget. Restore is the default button (Enter); Esc and closing
// answer Not now. A dialog of the system's class, so that a screen reader
// reads out its text and buttons.
#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "ui/Form.h"
#include "ui/Layout.h"

namespace quorvane {

inline constexpr int kKeptNoticeClientWidth = 400;
inline constexpr int kKeptNoticeClientHeight = 121;
inline constexpr std::string_view kKeptNoticeTitle = "Custom resolutions lost";

namespace keptnotice {
enum Id : int { RestoreButton = 100, NotNowButton, ForgetButton, Message };
}  // namespace keptnotice

// Focus order: Restore, Not now, Forget; Restore has the focus at first.
inline constexpr std::array<ControlSpec, 4> kKeptNoticeLayout{{
    {keptnotice::RestoreButton, "RestoreButton", ControlKind::PushButton, 148, 84, 75, 25, "&Restore"},
    {keptnotice::NotNowButton, "NotNowButton", ControlKind::PushButton, 231, 84, 75, 25, "&Not now"},
    {keptnotice::ForgetButton, "ForgetButton", ControlKind::PushButton, 314, 84, 75, 25, "&Forget"},
    {keptnotice::Message, "Message", ControlKind::Note, 16, 14, 368, 60, ""},
}};

struct KeptNoticeData {
    std::string message;  // MissingNotice's text
};

enum class KeptNoticeAnswer { Pending, Restore, NotNow, Forget };

class TKeptNotice : public Form {
public:
    TKeptNotice(HINSTANCE instance, HWND owner, const KeptNoticeData& data);
    KeptNoticeAnswer Answer() const { return answer_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id, int code, HWND control) override;
    void OnClose() override;

private:
    void Decide(KeptNoticeAnswer answer);
    KeptNoticeAnswer answer_ = KeptNoticeAnswer::Pending;
};

// Opens the notice over `owner` and waits for the answer.
KeptNoticeAnswer AskAboutLostResolutions(HWND owner, const KeptNoticeData& data);

}  // namespace quorvane
