#include "ui/OfferedModesDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "model/Error.h"
#include "ui/Application.h"
#include "ui/ModalDialog.h"

namespace quorvane {
namespace {

constexpr UINT kShownMessage = WM_APP + 1;
constexpr int kLeastRows = 8;
constexpr int kMostRows = 16;
constexpr int kDetailsLines = 3;

// A dialog template in memory: DLGTEMPLATE and its items, each part on a
// DWORD boundary, strings as UTF-16 (only ASCII ones are written here; the
// texts are set after creation).
class DialogTemplate {
public:
    DialogTemplate(DWORD style, std::u16string_view font, WORD pointSize) {
        Dword(style | DS_SETFONT);
        Dword(0);  // extended style
        words_.push_back(0);  // item count, counted as items are added
        for (int i = 0; i < 4; ++i) words_.push_back(0);  // position and size: set after creation
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the dialog class
        words_.push_back(0);  // no title yet
        words_.push_back(pointSize);
        Text(font);
    }
    // `atom` for the predefined classes (0x80 button ... 0x83 list box), else `className`.
    void Item(int id, DWORD style, WORD atom, std::u16string_view className = {}) {
        if (words_.size() % 2 != 0) words_.push_back(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (int i = 0; i < 4; ++i) words_.push_back(0);
        words_.push_back(static_cast<WORD>(id));
        if (atom != 0) {
            words_.push_back(0xFFFF);
            words_.push_back(atom);
        } else {
            Text(className);
        }
        words_.push_back(0);  // no text
        words_.push_back(0);  // no creation data
        ++words_[4];
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Dword(DWORD value) {
        words_.push_back(LOWORD(value));
        words_.push_back(HIWORD(value));
    }
    void Text(std::u16string_view text) {
        for (char16_t c : text) words_.push_back(static_cast<WORD>(c));
        words_.push_back(0);
    }
    std::vector<WORD> words_;  // WORD-aligned, and its start DWORD-aligned
};

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83;

struct DialogState {
    const OfferedModesData* data;
    std::vector<StoredRow> rows;
    std::string tip;  // the text of the last tooltip asked for
};

DialogState& StateOf(HWND dialog) { return *reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// Dialog units to pixels, with the dialog's font.
int DluX(HWND dialog, int units) {
    RECT rect{0, 0, units, 0};
    MapDialogRect(dialog, &rect);
    return rect.right;
}
int DluY(HWND dialog, int units) {
    RECT rect{0, 0, 0, units};
    MapDialogRect(dialog, &rect);
    return rect.bottom;
}

// The widest of the texts and the height of a line, in pixels, in the dialog's font.
SIZE Extent(HWND dialog, const std::vector<std::string>& texts) {
    HDC dc = GetDC(dialog);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    SIZE most{0, 0};
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    most.cy = metrics.tmHeight;
    for (const std::string& text : texts) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        most.cx = std::max(most.cx, size.cx);
    }
    SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
    return most;
}

void Place(HWND dialog, int id, int left, int top, int width, int height) {
    MoveWindow(GetDlgItem(dialog, id), left, top, width, height, FALSE);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

void FillStoredList(HWND list, const std::vector<StoredRow>& rows) {
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_INFOTIP);
    const char* const headers[] = {"Resolution", "Driver", "Monitor"};
    for (int column = 0; column < 3; ++column) {
        LVCOLUMNA header{};
        header.mask = LVCF_TEXT | LVCF_SUBITEM;
        header.pszText = const_cast<char*>(headers[column]);
        header.iSubItem = column;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&header));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string* texts[] = {&rows[i].entry, &rows[i].driver, &rows[i].monitor};
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(texts[0]->c_str());
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        for (int column = 1; column < 3; ++column) {
            item.iSubItem = column;
            item.pszText = const_cast<char*>(texts[column]->c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    // Each column as wide as its widest text or its header, whichever is wider
    // (the header's own autosize would stretch the last one to the list's width).
    for (int column = 0; column < 3; ++column) {
        ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE);
        const int header = ListView_GetStringWidth(list, headers[column]) + 2 * GetSystemMetrics(SM_CXEDGE) + 12;
        if (ListView_GetColumnWidth(list, column) < header) ListView_SetColumnWidth(list, column, header);
    }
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
    SetDlgItemTextA(dialog, offereddialog::MonitorLines, Joined(monitorLines).c_str());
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
    const int line = Extent(dialog, {"Xy"}).cy;
    const int edge = 2 * GetSystemMetrics(SM_CXEDGE);
    const int scroll = GetSystemMetrics(SM_CXVSCROLL);
    const int offeredWidth = std::max(DluX(dialog, 70), static_cast<int>(Extent(dialog, offeredTexts).cx) + edge + scroll + gap);
    int storedWidth = edge + scroll;
    for (int column = 0; column < 3; ++column) storedWidth += ListView_GetColumnWidth(stored, column);
    const int rows = std::clamp(static_cast<int>(std::max(state.rows.size(), offeredTexts.size())), kLeastRows, kMostRows);
    const DWORD viewSize = ListView_ApproximateViewRect(stored, -1, -1, rows);
    const int listHeight = HIWORD(viewSize) + edge;

    // As wide as the content wants, within the screen's work area.
    HMONITOR monitor = MonitorFromWindow(GetParent(dialog) != nullptr ? GetParent(dialog) : dialog, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(monitor, &info);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE));
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int mostContent = (info.rcWork.right - info.rcWork.left) - (frame.right - frame.left) - 2 * margin;
    const int monitorWidth = Extent(dialog, monitorLines).cx;
    const int content = std::min(mostContent, std::max({offeredWidth + gap + storedWidth, monitorWidth, DluX(dialog, 260)}));
    storedWidth = std::max(DluX(dialog, 100), content - offeredWidth - gap);

    int top = margin;
    Place(dialog, offereddialog::MonitorLabel, margin, top, content, line);
    top += line + DluY(dialog, 2);
    const int monitorHeight = line * static_cast<int>(monitorLines.size());
    Place(dialog, offereddialog::MonitorLines, margin, top, content, monitorHeight);
    top += monitorHeight + DluY(dialog, 7);
    Place(dialog, offereddialog::OfferedLabel, margin, top, offeredWidth, line);
    Place(dialog, offereddialog::StoredLabel, margin + offeredWidth + gap, top, storedWidth, line);
    top += line + DluY(dialog, 2);
    Place(dialog, offereddialog::OfferedList, margin, top, offeredWidth, listHeight);
    Place(dialog, offereddialog::StoredList, margin + offeredWidth + gap, top, storedWidth, listHeight);
    top += listHeight + DluY(dialog, 4);
    const int detailsHeight = line * kDetailsLines + edge + DluY(dialog, 2);
    Place(dialog, offereddialog::Details, margin, top, content, detailsHeight);
    top += detailsHeight + DluY(dialog, 7);
    const int buttonWidth = DluX(dialog, 50);
    const int buttonHeight = DluY(dialog, 14);
    Place(dialog, offereddialog::CloseButton, margin + content - buttonWidth, top, buttonWidth, buttonHeight);
    top += buttonHeight + margin;

    const int width = content + 2 * margin + (frame.right - frame.left);
    const int height = top + (frame.bottom - frame.top);
    const int left = info.rcWork.left + std::max(0, (static_cast<int>(info.rcWork.right - info.rcWork.left) - width) / 2);
    const int upper = info.rcWork.top + std::max(0, (static_cast<int>(info.rcWork.bottom - info.rcWork.top) - height) / 2);
    SetWindowPos(dialog, nullptr, left, upper, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    if (!state.rows.empty()) {
        ListView_SetItemState(stored, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    ShowDetails(dialog, state.rows.empty() ? -1 : 0);
    SetFocus(state.rows.empty() ? GetDlgItem(dialog, offereddialog::CloseButton) : stored);
}

// The full line of a row as the list view's tooltip.
bool InfoTip(HWND dialog, NMHDR* header) {
    DialogState& state = StateOf(dialog);
    if (header->code == LVN_GETINFOTIPA) {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(header);
        if (tip->iItem < 0 || tip->iItem >= static_cast<int>(state.rows.size()) || tip->cchTextMax <= 0) return true;
        state.tip = DetailsLine(state.rows[static_cast<std::size_t>(tip->iItem)]);
        lstrcpynA(tip->pszText, state.tip.c_str(), tip->cchTextMax);
        return true;
    }
    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
    if (tip->iItem < 0 || tip->iItem >= static_cast<int>(state.rows.size()) || tip->cchTextMax <= 0) return true;
    state.tip = DetailsLine(state.rows[static_cast<std::size_t>(tip->iItem)]);
    const int written = MultiByteToWideChar(CP_ACP, 0, state.tip.c_str(), -1, tip->pszText, tip->cchTextMax);
    if (written == 0) tip->pszText[tip->cchTextMax - 1] = L'\0';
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
    layout.Item(MonitorLabel, SS_LEFT | SS_NOPREFIX, kStatic);
    layout.Item(MonitorLines, SS_LEFT | SS_NOPREFIX, kStatic);
    layout.Item(OfferedLabel, SS_LEFT | SS_NOPREFIX, kStatic);
    layout.Item(OfferedList, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kListBox);
    layout.Item(StoredLabel, SS_LEFT | SS_NOPREFIX, kStatic);
    layout.Item(StoredList, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, u"SysListView32");
    layout.Item(Details, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kEdit);
    layout.Item(CloseButton, BS_DEFPUSHBUTTON | WS_TABSTOP, kButton);
    DialogState state{&data, StoredRows(data), {}};
    const INT_PTR result = DialogBoxIndirectParamA(InstanceOf(owner), layout.Get(), owner, DialogProc,
                                                   reinterpret_cast<LPARAM>(&state));
    if (result == -1) throw Error("The dialog of the resolutions offered now cannot be opened (error " +
                                  std::to_string(GetLastError()) + ")");
}

}  // namespace quorvane
