#pragma once
// Start-up and the main window: the adapter list, the five aspect lists with
// their add and remove buttons, the suggested set, Save and the web links.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/ClassLists.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/KeptStore.h"
#include "store/RegistryBackend.h"
#include "ui/AddDialogHost.h"
#include "ui/Form.h"
#include "ui/MessageBoxes.h"

namespace quorvane {

class Application;
class TForm2;

inline constexpr const char* kForm1Class = "TForm1";

// The texts of the main window's own message boxes.
inline constexpr std::string_view kNoDevicesText = "No compatible devices found!";
inline constexpr std::string_view kSavedText =
    "Custom resolutions saved.\r\rNote: Changes will take effect after re-boot!";
inline constexpr std::string_view kNothingSavedText =
    "Nothing was saved: no display adapter is selected, or its registry key could not be opened.";
inline constexpr std::string_view kOtherProgramSavesText =
    "Another program is saving custom resolutions. Nothing was written; choose Save again when it has finished.";
inline constexpr std::string_view kNotKeptText = "\r\rNo copy was kept to restore them after a driver update: ";
inline constexpr std::string_view kConfirmCaption = "Confirm";
inline constexpr std::string_view kIncompleteLoadQuestion =
    "Some of the custom resolutions stored for this display adapter could not be read, so the lists "
    "do not show all of them. Saving replaces all stored values, the unread ones included, by the "
    "lists as shown.\r\rSave anyway?";

class TForm1 : public Form, private AddDialogHost {
public:
    // Creates the window, hidden, and runs FormCreate; an error that ends
    // FormCreate is shown in the error box and the window stays as far as it
    // was filled. `present` tells the present display devices (none given:
    // SetupAPI's), for the kept copies.
    TForm1(Application& application, RegistryBackend& registry, PresentAdapters present = {});
    ~TForm1() override;

    // The add-resolution dialog, hidden until an add button opens it. The
    // window makes it when it is first asked for, not before its first
    // paint: nothing the user sees of it depends on when it was made.
    TForm2& AddDialog();

    // The working data the window shows; the save list (Lists().Saved()) is
    // the window's own list, not a control.
    const AspectLists& Lists() const { return lists_; }
    const std::vector<DeviceEntry>& Devices() const { return devices_; }
    // True when the last load of the selected adapter stopped on an error.
    bool LastLoadIncomplete() const { return load_.SaveNeedsConsent(); }
    HWND ListBoxOf(AspectClass aspect) const;
    // The selected adapter, and the registry the window loads from and saves to.
    std::optional<DeviceEntry> SelectedDevice() const override;
    RegistryBackend& Registry() const { return registry_; }

    // Adds the text to the class's list unless an equal entry is there
    // (AddIfAbsent), and shows it at its place.
    void AddMode(AspectClass aspect, std::string_view modeText) override;

    // What the lists, their buttons, context menus and keys do.
    void OpenAddDialog(AspectClass aspect);
    // Removes the selected entry of the class's list, if any.
    void RemoveSelectedOf(AspectClass aspect);
    // Tries the selected entry of the class's list on the selected adapter.
    void TrySelectedOf(AspectClass aspect);

    // Handlers.
    void FormCreate();
    void JvComboBoxDevicesChange();
    void Label4Click();
    void Button1Click();
    void JvSpeedButton1Click();
    void JvSpeedButton2Click();
    void JvSpeedButton3Click();
    void JvSpeedButton4Click();
    void JvSpeedButton5Click();
    void JvSpeedButton6Click();
    void JvSpeedButton7Click();
    void JvSpeedButton8Click();
    void JvSpeedButton9Click();
    void JvSpeedButton10Click();
    void Label5Click();
    void Image3Click();
    void Image4Click();
    // The user selected another entry in one of the lists.
    void ListSelectionChange();
    // The display items of the system menu.
    void RestartDriverCommand();
    void OfferedModesCommand();
    void MonitorModesCommand();
    // "Resolutions for this monitor...": the checked proposals go into their
    // lists, unsaved; from a list's context menu the dialog starts at that list's.
    void MonitorModesFor(AspectClass aspect);

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id, int code, HWND control) override;
    void OnClose() override;
    void OnDrawItem(const DRAWITEMSTRUCT& item) override;

private:
    // Shows the window and brings it to the front, the keyboard focus in the
    // list the dialog was opened for.
    void AddDialogClosed() override;
    std::optional<std::string> SelectedDeviceKey() const;
    DeviceEntry RequireSelectedDevice() const;
    std::optional<AspectClass> AspectOfListBox(HWND control) const;
    void AddSystemMenuItems();
    void ListContextMenu(AspectClass aspect, HWND list, LPARAM position);
    void ShowDevices(const std::vector<DeviceEntry>& found);
    void OpenMonitorModes(std::optional<AspectClass> first);
    void LoadSelectedAdapter();
    void ShowList(AspectClass aspect);
    void ShowAllLists();
    void DrawDeviceItem(const DRAWITEMSTRUCT& item) const;
    // After the first paint: the kept sets are looked at on a thread of
    // their own, and a set the driver lost is told of when they are in.
    void LookAtKeptSets();
    void KeptSetsLookedAt(std::vector<KeptReport>* reports);
    // False when the notice ended unanswered (the program is ending).
    bool AskAboutLostSet(const KeptReport& report);
    void ShowSaved(const std::string& keepFault);

    Application& application_;
    RegistryBackend& registry_;
    std::unique_ptr<TForm2> dialog_;
    std::optional<AspectClass> addingTo_;  // the list the open add dialog adds to
    AspectLists lists_;
    std::vector<DeviceEntry> devices_;
    LoadState load_;
    // The present display devices, and the keeper of a copy after each save.
    PresentAdapters present_;
    SaveKeeper keeper_;
    bool painted_ = false;
    std::thread keptLook_;
};

}  // namespace quorvane
