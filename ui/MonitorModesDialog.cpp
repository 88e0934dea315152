#include "ui/MonitorModesDialog.h"

#include <commctrl.h>

#include <algorithm>

#include "model/Error.h"
#include "model/Proposal.h"
#include "ui/Application.h"
#include "ui/DialogTemplate.h"
#include "ui/ModalDialog.h"
#include "ui/OfferedModesDialog.h"
#include "ui/ReportList.h"

namespace quorvane {
namespace {

constexpr UINT kShownMessage = WM_APP + 1;
constexpr int kLeastRows = 8;
constexpr int kMostRows = 18;
constexpr int kDetailsLines = 2;

struct DialogState {
    const MonitorModesData* data;
    std::vector<ProposalRow> rows;
    std::vector<ProposalRow> chosen;
    std::string tip;  // the text of the last tooltip asked for
};

DialogState& StateOf(HWND dialog) { return *reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

HWND ListOf(HWND dialog) { return GetDlgItem(dialog, monitordialog::ProposalList); }

// "1920x1200 60Hz into 16:10, listed: listed by the monitor (detailed timing)".
std::string DetailsOf(const ProposalRow& row, bool withMonitor) {
    return row.mode + " into " + std::string(InfoOf(row.list).columnLabel) + ", " + row.from +
           (withMonitor ? " for " + row.monitor : "") + ": " + row.why;
}

bool SeveralMonitors(const DialogState& state) { return state.data->monitors.size() > 1; }

void ShowDetails(HWND dialog, int row) {
    const DialogState& state = StateOf(dialog);
    const std::string text = row >= 0 && row < static_cast<int>(state.rows.size())
                                 ? DetailsOf(state.rows[static_cast<std::size_t>(row)], SeveralMonitors(state))
                             : state.rows.empty() ? NoProposalText(state.data->monitors)
                                                  : "";
    SetDlgItemTextA(dialog, monitordialog::Details, text.c_str());
}

int CheckedCount(HWND dialog) {
    HWND list = ListOf(dialog);
    const int count = ListView_GetItemCount(list);
    int checked = 0;
    for (int row = 0; row < count; ++row) checked += ListView_GetCheckState(list, row) ? 1 : 0;
    return checked;
}

void Initialize(HWND dialog, DialogState& state) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    const MonitorModesData& data = *state.data;
    SetWindowTextA(dialog, (std::string(kMonitorModesTitle) + " - " + data.adapter).c_str());

    const std::vector<std::string> monitorLines =
        ShowMonitorLines(dialog, monitordialog::MonitorLabel, monitordialog::MonitorLines, data.monitors);
    SetDlgItemTextA(dialog, monitordialog::ProposalLabel, "Resolutions it will show that no list holds");
    SetDlgItemTextA(dialog, monitordialog::AddButton, kAddCheckedText);
    SetDlgItemTextA(dialog, monitordialog::CancelButton, "Cancel");

    HWND list = ListOf(dialog);
    const bool withMonitor = SeveralMonitors(state);
    std::vector<std::string> headers{"Resolution", "List"};
    if (withMonitor) headers.push_back("Monitor");
    headers.push_back("Why");
    std::vector<std::vector<std::string>> texts;
    for (const ProposalRow& row : state.rows) texts.push_back(ProposalColumns(row, withMonitor));
    FillReportList(list, headers, texts, LVS_EX_CHECKBOXES);

    // Sizes from the content, within the screen's work area.
    const int margin = DluX(dialog, 7);
    const int line = TextExtent(dialog, {"Xy"}).cy;
    const int edge = 2 * GetSystemMetrics(SM_CXEDGE);
    const int scroll = GetSystemMetrics(SM_CXVSCROLL);
    const int listWidth = edge + scroll + ColumnsWidth(list);
    const int content = std::min(MostContentWidth(dialog, margin),
                                 std::max({listWidth, static_cast<int>(TextExtent(dialog, monitorLines).cx), DluX(dialog, 260)}));
    const int rows = std::clamp(static_cast<int>(state.rows.size()), kLeastRows, kMostRows);
    const int listHeight = HIWORD(ListView_ApproximateViewRect(list, -1, -1, rows)) + edge;

    int top = margin;
    PlaceControl(dialog, monitordialog::MonitorLabel, margin, top, content, line);
    top += line + DluY(dialog, 2);
    const int monitorHeight = line * static_cast<int>(monitorLines.size());
    PlaceControl(dialog, monitordialog::MonitorLines, margin, top, content, monitorHeight);
    top += monitorHeight + DluY(dialog, 7);
    PlaceControl(dialog, monitordialog::ProposalLabel, margin, top, content, line);
    top += line + DluY(dialog, 2);
    PlaceControl(dialog, monitordialog::ProposalList, margin, top, content, listHeight);
    top += listHeight + DluY(dialog, 4);
    const int detailsHeight = line * kDetailsLines + edge + DluY(dialog, 2);
    PlaceControl(dialog, monitordialog::Details, margin, top, content, detailsHeight);
    top += detailsHeight + DluY(dialog, 7);
    const int buttonHeight = DluY(dialog, 14);
    const int cancelWidth = DluX(dialog, 50);
    const int addWidth = std::max(cancelWidth, static_cast<int>(TextExtent(dialog, {kAddCheckedText}).cx) + DluX(dialog, 12));
    PlaceControl(dialog, monitordialog::CancelButton, margin + content - cancelWidth, top, cancelWidth, buttonHeight);
    PlaceControl(dialog, monitordialog::AddButton, margin + content - cancelWidth - DluX(dialog, 4) - addWidth, top,
                 addWidth, buttonHeight);
    top += buttonHeight + margin;
    SizeAndCentre(dialog, content + 2 * margin, top);

    // The focus on the first row (of the list the dialog was opened from, where it has one).
    int focused = state.rows.empty() ? -1 : 0;
    if (data.first) {
        const auto at = std::find_if(state.rows.begin(), state.rows.end(),
                                     [&](const ProposalRow& row) { return row.list == *data.first; });
        if (at != state.rows.end()) focused = static_cast<int>(at - state.rows.begin());
    }
    if (focused >= 0) {
        ListView_SetItemState(list, focused, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(list, focused, FALSE);
    }
    ShowDetails(dialog, focused);
    EnableWindow(GetDlgItem(dialog, monitordialog::AddButton), FALSE);
    if (state.rows.empty()) {
        // Nothing to add: Enter closes it.
        SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
        SetFocus(GetDlgItem(dialog, monitordialog::CancelButton));
    } else {
        SetFocus(list);
    }
}

void AddChecked(HWND dialog) {
    DialogState& state = StateOf(dialog);
    HWND list = ListOf(dialog);
    state.chosen.clear();
    for (std::size_t row = 0; row < state.rows.size(); ++row) {
        if (ListView_GetCheckState(list, static_cast<int>(row))) state.chosen.push_back(state.rows[row]);
    }
    if (state.chosen.empty()) return;  // nothing checked: Enter adds nothing and the dialog stays
    EndDialog(dialog, IDOK);
}

bool OnNotify(HWND dialog, NMHDR* header) {
    if (header->idFrom != monitordialog::ProposalList) return false;
    if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) == 0) return true;
        if ((change->uNewState & LVIS_SELECTED) != 0 && (change->uOldState & LVIS_SELECTED) == 0) {
            ShowDetails(dialog, change->iItem);
        }
        if (((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0) {
            EnableWindow(GetDlgItem(dialog, monitordialog::AddButton), CheckedCount(dialog) > 0);
        }
        return true;
    }
    if (header->code == LVN_GETINFOTIPA || header->code == LVN_GETINFOTIPW) {
        DialogState& state = StateOf(dialog);
        const int row = InfoTipRow(header);
        if (row < 0 || row >= static_cast<int>(state.rows.size())) return true;
        state.tip = DetailsOf(state.rows[static_cast<std::size_t>(row)], SeveralMonitors(state));
        AnswerInfoTip(header, state.tip);
        return true;
    }
    return false;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Initialize(dialog, *reinterpret_cast<DialogState*>(lParam));
        PostMessageA(dialog, kShownMessage, 0, 0);
        return FALSE;  // the focus is set
    case kShownMessage: NotifyDialogShown(dialog); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) AddChecked(dialog);
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_NOTIFY: return OnNotify(dialog, reinterpret_cast<NMHDR*>(lParam)) ? TRUE : FALSE;
    default: return FALSE;
    }
}

}  // namespace

std::vector<ProposalRow> ProposalRows(const MonitorModesData& data) {
    std::vector<ProposalRow> rows;
    for (const KnownMonitor& monitor : data.monitors) {
        if (!monitor.edid || monitor.badEdid) continue;
        for (const Proposal& proposal : ProposeModes(*monitor.edid, data.lists)) {
            rows.push_back({proposal.mode, proposal.list, MonitorName(monitor),
                            std::string(ProposalSourceName(proposal.from)), proposal.verdict.Summary()});
        }
    }
    return rows;
}

std::vector<std::string> ProposalColumns(const ProposalRow& row, bool withMonitor) {
    std::vector<std::string> columns{row.mode, std::string(InfoOf(row.list).columnLabel)};
    if (withMonitor) columns.push_back(row.monitor);
    columns.push_back(row.why);
    return columns;
}

std::string NoProposalText(const std::vector<KnownMonitor>& monitors) {
    const bool known = std::any_of(monitors.begin(), monitors.end(),
                                   [](const KnownMonitor& monitor) { return monitor.edid && !monitor.badEdid; });
    return known ? "The lists hold every resolution proposed for the monitor already."
                 : "No monitor with a usable EDID is known on the adapter's outputs: nothing can be proposed.";
}

std::vector<ProposalRow> ChooseMonitorModes(HWND owner, const MonitorModesData& data) {
    LoadCommonControls(ICC_LISTVIEW_CLASSES);
    DialogTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, u"Segoe UI", 8);
    using namespace monitordialog;
    layout.Item(MonitorLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(MonitorLines, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(ProposalLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(ProposalList, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, u"SysListView32");
    layout.Item(Details, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kEditAtom);
    layout.Item(AddButton, BS_DEFPUSHBUTTON | WS_TABSTOP, kButtonAtom);
    layout.Item(CancelButton, BS_PUSHBUTTON | WS_TABSTOP, kButtonAtom);
    DialogState state{&data, ProposalRows(data), {}, {}};
    const INT_PTR result = DialogBoxIndirectParamA(InstanceOf(owner), layout.Get(), owner, DialogProc,
                                                   reinterpret_cast<LPARAM>(&state));
    if (result == -1) throw Error("The dialog of the resolutions for this monitor cannot be opened (error " +
                                  std::to_string(GetLastError()) + ")");
    return result == IDOK ? state.chosen : std::vector<ProposalRow>{};
}

}  // namespace quorvane
