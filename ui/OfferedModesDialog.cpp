#include "ui/OfferedModesDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "model/Error.h"
#include "ui/Application.h"
#include "ui/DialogTemplate.h"
#include "ui/ModalDialog.h"
#include "ui/ReportList.h"

namespace quorvane {
namespace {

constexpr UINT kShownMessage = WM_APP + 1;
constexpr int kLeastRows = 8;
constexpr int kMostRows = 16;
constexpr int kDetailsLines = 3;

struct DialogState {
    const OfferedModesData* data;
    std::vector<StoredRow> rows;
    std::string tip;  // the text of the last tooltip asked for
};

DialogState& StateOf(HWND dialog) { return *reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

void FillStoredList(HWND list, const std::vector<StoredRow>& rows) {
    std::vector<std::vector<std::string>> texts;
    for (const StoredRow& row : rows) texts.push_back({row.entry, row.driver, row.monitor});
    FillReportList(list, {"Resolution", "Driver", "Monitor"}, texts);
}

void ShowDetails(HWND dialog, int row) {
    const DialogState& state = StateOf(dialog);
    const std::string text =
        row >= 0 && row < static_cast<int>(state.rows.size()) ? DetailsLine(state.rows[static_cast<std::size_t>(row)]) : "";
    SetDlgItemTextA(dialog, offereddialog::Details, text.c_str());
}

void Initialize(HWND dialog, DialogState& state) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    const OfferedModesData& data = *state.data;
    std::string title = std::string(kOfferedDialogTitle) + " - " + data.adapter;
    if (!data.offered.outputs.empty()) title += " (" + data.offered.outputs.front().name + ")";
    SetWindowTextA(dialog, title.c_str());

    std::vector<std::string> monitorLines = MonitorLinesOf(data.monitors);
    if (monitorLines.empty()) monitorLines.push_back("No monitor is known on the adapter's outputs.");
    SetDlgItemTextA(dialog, offereddialog::MonitorLabel, data.monitors.size() > 1 ? "Monitors" : "Monitor");
    SetDlgItemTextA(dialog, offereddialog::MonitorLines, JoinedLines(monitorLines).c_str());
    SetDlgItemTextA(dialog, offereddialog::OfferedLabel, "Offered now");
    SetDlgItemTextA(dialog, offereddialog::StoredLabel, "Stored resolutions");
    SetDlgItemTextA(dialog, offereddialog::CloseButton, "Close");

    HWND offered = GetDlgItem(dialog, offereddialog::OfferedList);
    std::vector<std::string> offeredTexts;
    for (const DisplayMode& mode : data.offered.modes) offeredTexts.push_back(ModeTextOf(mode));
    if (offeredTexts.empty()) offeredTexts.push_back("(none)");
    for (const std::string& text : offeredTexts) {
        SendMessageA(offered, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageA(offered, LB_SETCURSEL, 0, 0);

    HWND stored = GetDlgItem(dialog, offereddialog::StoredList);
    FillStoredList(stored, state.rows);

    // Sizes from the content.
    const int margin = DluX(dialog, 7);
    const int gap = DluX(dialog, 4);
    const int line = TextExtent(dialog, {"Xy"}).cy;
    const int edge = 2 * GetSystemMetrics(SM_CXEDGE);
    const int scroll = GetSystemMetrics(SM_CXVSCROLL);
    const int offeredWidth = std::max(DluX(dialog, 70), static_cast<int>(TextExtent(dialog, offeredTexts).cx) + edge + scroll + gap);
    int storedWidth = edge + scroll + ColumnsWidth(stored);
    const int rows = std::clamp(static_cast<int>(std::max(state.rows.size(), offeredTexts.size())), kLeastRows, kMostRows);
    const DWORD viewSize = ListView_ApproximateViewRect(stored, -1, -1, rows);
    const int listHeight = HIWORD(viewSize) + edge;

    // As wide as the content wants, within the screen's work area.
    const int mostContent = MostContentWidth(dialog, margin);
    const int monitorWidth = TextExtent(dialog, monitorLines).cx;
    const int content = std::min(mostContent, std::max({offeredWidth + gap + storedWidth, monitorWidth, DluX(dialog, 260)}));
    storedWidth = std::max(DluX(dialog, 100), content - offeredWidth - gap);

    int top = margin;
    PlaceControl(dialog, offereddialog::MonitorLabel, margin, top, content, line);
    top += line + DluY(dialog, 2);
    const int monitorHeight = line * static_cast<int>(monitorLines.size());
    PlaceControl(dialog, offereddialog::MonitorLines, margin, top, content, monitorHeight);
    top += monitorHeight + DluY(dialog, 7);
    PlaceControl(dialog, offereddialog::OfferedLabel, margin, top, offeredWidth, line);
    PlaceControl(dialog, offereddialog::StoredLabel, margin + offeredWidth + gap, top, storedWidth, line);
    top += line + DluY(dialog, 2);
    PlaceControl(dialog, offereddialog::OfferedList, margin, top, offeredWidth, listHeight);
    PlaceControl(dialog, offereddialog::StoredList, margin + offeredWidth + gap, top, storedWidth, listHeight);
    top += listHeight + DluY(dialog, 4);
    const int detailsHeight = line * kDetailsLines + edge + DluY(dialog, 2);
    PlaceControl(dialog, offereddialog::Details, margin, top, content, detailsHeight);
    top += detailsHeight + DluY(dialog, 7);
    const int buttonWidth = DluX(dialog, 50);
    const int buttonHeight = DluY(dialog, 14);
    PlaceControl(dialog, offereddialog::CloseButton, margin + content - buttonWidth, top, buttonWidth, buttonHeight);
    top += buttonHeight + margin;

    SizeAndCentre(dialog, content + 2 * margin, top);

    if (!state.rows.empty()) {
        ListView_SetItemState(stored, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    ShowDetails(dialog, state.rows.empty() ? -1 : 0);
    SetFocus(state.rows.empty() ? GetDlgItem(dialog, offereddialog::CloseButton) : stored);
}

// The full line of a row as the list view's tooltip.
bool InfoTip(HWND dialog, NMHDR* header) {
    DialogState& state = StateOf(dialog);
    const int row = InfoTipRow(header);
    if (row < 0 || row >= static_cast<int>(state.rows.size())) return true;
    state.tip = DetailsLine(state.rows[static_cast<std::size_t>(row)]);
    AnswerInfoTip(header, state.tip);
    return true;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Initialize(dialog, *reinterpret_cast<DialogState*>(lParam));
        PostMessageA(dialog, kShownMessage, 0, 0);
        return FALSE;  // the focus is set
    case kShownMessage: NotifyDialogShown(dialog); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom != offereddialog::StoredList) return FALSE;
        if (header->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
            if ((change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0) {
                ShowDetails(dialog, change->iItem);
            }
            return TRUE;
        }
        if (header->code == LVN_GETINFOTIPA || header->code == LVN_GETINFOTIPW) return InfoTip(dialog, header);
        return FALSE;
    }
    default: return FALSE;
    }
}

}  // namespace

std::vector<StoredRow> StoredRows(const OfferedModesData& data) {
    std::vector<StoredRow> rows;
    rows.reserve(data.stored.size());
    for (const std::string& entry : data.stored) {
        rows.push_back({entry, std::string(EntryStateText(StateOf(data.offered.modes, entry, data.offered.times))),
                        MonitorColumn(entry, data.monitors)});
    }
    return rows;
}

std::string DetailsLine(const StoredRow& row) { return row.entry + ": " + row.driver + ": " + row.monitor; }

std::vector<std::string> MonitorLinesOf(const std::vector<KnownMonitor>& monitors) {
    std::vector<std::string> lines;
    for (const KnownMonitor& monitor : monitors) lines.push_back(monitor.output + ": " + MonitorLine(monitor));
    return lines;
}

void ShowOfferedModes(HWND owner, const OfferedModesData& data) {
    LoadCommonControls(ICC_LISTVIEW_CLASSES);
    DialogTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, u"Segoe UI", 8);
    using namespace offereddialog;
    layout.Item(MonitorLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(MonitorLines, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(OfferedLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(OfferedList, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kListBoxAtom);
    layout.Item(StoredLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(StoredList, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, u"SysListView32");
    layout.Item(Details, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kEditAtom);
    layout.Item(CloseButton, BS_DEFPUSHBUTTON | WS_TABSTOP, kButtonAtom);
    DialogState state{&data, StoredRows(data), {}};
    const INT_PTR result = DialogBoxIndirectParamA(InstanceOf(owner), layout.Get(), owner, DialogProc,
                                                   reinterpret_cast<LPARAM>(&state));
    if (result == -1) throw Error("The dialog of the resolutions offered now cannot be opened (error " +
                                  std::to_string(GetLastError()) + ")");
}

}  // namespace quorvane
