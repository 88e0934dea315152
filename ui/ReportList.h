#pragma once
// A report-style list view of texts, as the program's dialogs show them:
// headers, rows, each column as wide as its widest text, and the whole line
// of a row as its tooltip.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace quorvane {

// Fills `list` (LVS_REPORT) with the columns and rows, full-row selection
// and label tips plus `exStyle`; each column as wide as its widest text or
// its header, whichever is wider.
void FillReportList(HWND list, const std::vector<std::string>& headers,
                    const std::vector<std::vector<std::string>>& rows, DWORD exStyle = 0);

// The width of all columns together.
int ColumnsWidth(HWND list);

// A tooltip request (LVN_GETINFOTIPA or W): the row it asks for, or -1.
int InfoTipRow(const NMHDR* header);
// Answers it with `text`, which must live until the list has read it.
void AnswerInfoTip(NMHDR* header, const std::string& text);

}  // namespace quorvane
