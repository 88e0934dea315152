/*
 * Turns errors and exceptions into one message box, whose caption is the title that TitleStore
 * keeps, taken from the program file's name until another is set.
 */
#include "ui/ErrorBox.h"

#include <array>

#include "model/TextCase.h"
#include "ui/MessageBoxes.h"

namespace quorvane {
namespace {

std::string ModuleTitle() {
    std::array<char, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return ProgramFileTitle(std::string_view(path.data(), length));
}

std::string& TitleStore() {
    static std::string title = ModuleTitle();
    return title;
}

}  // namespace

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // "Cannot open" gets a full stop while "Stop!" does not, as "!" sorts before ".". The
    // comparison is unsigned so that characters above 127 count as later, not as negative; an
    // empty message stays empty.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

std::string ProgramFileTitle(std::string_view modulePath) {
    const auto slash = modulePath.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? modulePath : modulePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i) title[i] = FoldCase(title[i]);
    return title;
}

const std::string& ApplicationTitle() { return TitleStore(); }

void SetApplicationTitle(std::string_view title) { TitleStore() = std::string(title); }

void ResetApplicationTitle() { TitleStore() = ModuleTitle(); }

void ReportError(HWND owner, std::string_view message) {
    HWND root = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
    ShowMessageBox(root, ErrorBoxText(message), ApplicationTitle(), MB_OK | MB_ICONERROR);
}

// Must be called while an exception is being handled, since a bare throw without one ends the
// program. The inner handlers sort it by type; the outer one stops whatever showing the box
// throws, as nothing may leave a noexcept function.
void ReportCurrentException(HWND owner) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            ReportError(owner, error.what());
        } catch (...) {
            ReportError(owner, "Unknown error");
        }
    } catch (...) {
        // Showing the box failed too (memory exhausted): nothing more can be said.
    }
}

}  // namespace quorvane
