/*
 * Fills a report list view through the ANSI messages and answers its tooltip requests. Column
 * widths are set last, because they are measured from the text already in the list. For a tooltip,
 * InfoTipRow comes first and turns down a request without buffer room, then AnswerInfoTip copies
 * the text into the list's own buffer; both accept the ANSI and the wide form of the notification.
 */
#include "ui/ReportList.h"

namespace quorvane {

// Expects an empty list, since columns and rows are inserted from index 0. Every row needs a cell
// for each header, and at least one; a shorter row makes at() throw std::out_of_range with the
// list partly filled.
void FillReportList(HWND list, const std::vector<std::string>& headers,
                    const std::vector<std::vector<std::string>>& rows, DWORD exStyle) {
    // Replaces the whole set of extended styles, so any other style the list needs must come in
    // through exStyle.
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_INFOTIP | exStyle);
    const int columns = static_cast<int>(headers.size());
    for (int column = 0; column < columns; ++column) {
        LVCOLUMNA header{};
        header.mask = LVCF_TEXT | LVCF_SUBITEM;
        header.pszText = const_cast<char*>(headers[static_cast<std::size_t>(column)].c_str());
        header.iSubItem = column;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&header));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(rows[i].at(0).c_str());
        // The other cells are set afterwards at the same index i, so the list must not have a
        // sorting style, which could put the new row elsewhere.
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        for (int column = 1; column < columns; ++column) {
            item.iSubItem = column;
            item.pszText = const_cast<char*>(rows[i].at(static_cast<std::size_t>(column)).c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    // Each column as wide as its widest text or its header, whichever is wider
    // (the header's own autosize would stretch the last one to the list's width).
    for (int column = 0; column < columns; ++column) {
        ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE);
        // With a header text of 60 pixels and an edge of 2, the minimum is 76: a column autosized
        // to 50 is widened to 76, one of 90 stays.
        const int header = ListView_GetStringWidth(list, headers[static_cast<std::size_t>(column)].c_str()) +
                           2 * GetSystemMetrics(SM_CXEDGE) + 12;
        if (ListView_GetColumnWidth(list, column) < header) ListView_SetColumnWidth(list, column, header);
    }
}

int ColumnsWidth(HWND list) {
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    int width = 0;
    for (int column = 0; column < columns; ++column) width += ListView_GetColumnWidth(list, column);
    return width;
}

int InfoTipRow(const NMHDR* header) {
    if (header->code == LVN_GETINFOTIPA) {
        const auto* tip = reinterpret_cast<const NMLVGETINFOTIPA*>(header);
        return tip->cchTextMax > 0 ? tip->iItem : -1;
    }
    const auto* tip = reinterpret_cast<const NMLVGETINFOTIPW*>(header);
    return tip->cchTextMax > 0 ? tip->iItem : -1;
}

void AnswerInfoTip(NMHDR* header, const std::string& text) {
    if (header->code == LVN_GETINFOTIPA) {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(header);
        lstrcpynA(tip->pszText, text.c_str(), tip->cchTextMax);
        return;
    }
    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
    const int written = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, tip->pszText, tip->cchTextMax);
    // A result of 0 includes the case of a text too long for the buffer, where no terminator is
    // guaranteed, so the last place is terminated here. lstrcpynA above cuts and terminates by
    // itself.
    if (written == 0) tip->pszText[tip->cchTextMax - 1] = L'\0';
}

}  // namespace quorvane
