#pragma once
// What the program's system dialogs (class #32770, built from a template in
// memory, so that a screen reader reads each as one dialog) share: the
// template, sizes in dialog units and in the dialog's font, placing the
// controls, and sizing the dialog to its content within the work area.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A dialog template in memory: DLGTEMPLATE and its items, each part on a
// DWORD boundary, strings as UTF-16 (only ASCII ones are written here; the
// texts are set after creation). Sizes and places are set after creation.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, std::u16string_view font, WORD pointSize);
    // `atom` for the predefined classes (kButton ... kListBox), else `className`.
    void Item(int id, DWORD style, WORD atom, std::u16string_view className = {});
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Dword(DWORD value);
    void Text(std::u16string_view text);
    std::vector<WORD> words_;  // WORD-aligned, and its start DWORD-aligned
};

inline constexpr WORD kButtonAtom = 0x80, kEditAtom = 0x81, kStaticAtom = 0x82, kListBoxAtom = 0x83;

// Dialog units to pixels, with the dialog's font.
int DluX(HWND dialog, int units);
int DluY(HWND dialog, int units);

// The widest of the texts (cx) and the height of a line (cy), in pixels, in the dialog's font.
SIZE TextExtent(HWND dialog, const std::vector<std::string>& texts);

void PlaceControl(HWND dialog, int id, int left, int top, int width, int height);

// The lines joined by CR LF, for a multi-line static or edit.
std::string JoinedLines(const std::vector<std::string>& lines);

// The widest content (client width less two margins) the work area of the
// owner's monitor leaves the dialog.
int MostContentWidth(HWND dialog, int margin);
// Gives the dialog a client area of `clientWidth` x `clientHeight` and
// centres it in the work area of the owner's monitor.
void SizeAndCentre(HWND dialog, int clientWidth, int clientHeight);

}  // namespace quorvane
