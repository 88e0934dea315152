/*
 * Works out where the 64-bit tool lies and how it is called, and turns what it left behind into a
 * RestartResult or a DisplayError. No process is started here: exit code, output and waiting time
 * come in as arguments. The tool's own words go to the user where it wrote some, and a sentence
 * made here stands in where it wrote nothing.
 */
#include "display/NativeTool.h"

#include "display/DisplaySystem.h"
#include "model/Error.h"

namespace quorvane {

namespace {

// The folder part of `path`, its last separator kept ("" for none).
std::string_view FolderOf(std::string_view path) {
    // The kept separator lets callers append a name directly: "C:\Q\x86\a.exe" gives "C:\Q\x86\".
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

// Whether the last folder of `folder` (which ends in a separator) is x86.
bool IsX86Folder(std::string_view folder) {
    if (folder.empty()) return false;
    // Without its last separator "C:\Q\x86" splits into "C:\Q\" and "x86"; with it, FolderOf would
    // give back the whole text and the name would be empty.
    const std::string_view inner = folder.substr(0, folder.size() - 1);
    const std::string_view name = inner.substr(FolderOf(inner).size());
    return name.size() == 3 && (name[0] == 'x' || name[0] == 'X') && name.substr(1) == "86";
}

}  // namespace

std::string NativeToolPath(std::string_view programPath) {
    // A view into `programPath`, shortened without copying. "C:\Q\x86\a.exe" leads to "C:\Q\",
    // "C:\Q\a.exe" to the same folder, and a bare file name to a relative path.
    std::string_view folder = FolderOf(programPath);
    // The 32-bit tool lives in the release's x86\ folder, beside x64\.
    if (IsX86Folder(folder)) folder = FolderOf(folder.substr(0, folder.size() - 1));
    std::string path(folder);
    path += kNativeToolPlace;
    return path;
}

std::string NativeToolCommandLine(std::string_view toolPath, std::string_view deviceKey) {
    // "0001" passes; "1", "00011" and "000a" raise before any text is put together.
    if (deviceKey.size() != 4 || deviceKey.find_first_not_of("0123456789") != std::string_view::npos) {
        throw Error("'" + std::string(deviceKey) + "' is no adapter key");
    }
    // Appended piece by piece: "\"" + text sets off a false -Wrestrict in g++ 12 -O2.
    std::string line(1, '"');
    line += toolPath;
    line += "\" restart --adapter ";
    line += deviceKey;
    return line;
}

RestartResult NativeToolResult(unsigned long exitCode, std::string_view output, const DeviceEntry& device) {
    std::string text(output);
    constexpr std::string_view kPrefix = "quorvane-cli: error: ";
    // Takes out every occurrence, not just one at the start. The search goes on from the same
    // position, because erasing moved the following text there.
    for (std::size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at)) {
        text.erase(at, kPrefix.size());
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (exitCode == 0) {
        if (text.empty()) text = "The display driver of " + AdapterName(device) + " was restarted.";
        return {RestartOutcome::Restarted, text};
    }
    if (text.empty()) text = "The 64-bit tool could not restart the display driver of " + AdapterName(device) + ".";
    // The exit code is given twice: in the text for the user and as the error's code for callers.
    throw DisplayError(
        text + " (" + std::string(kNativeToolPlace) + " ended with exit code " + std::to_string(exitCode) + ")",
        static_cast<std::uint32_t>(exitCode), AdapterName(device));
}

DisplayError NativeToolStillRunning(std::chrono::milliseconds waited, const DeviceEntry& device) {
    // Whole seconds, rounded down: 1500 ms reads "1 second", 60000 ms "60 seconds".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    return {std::string(kNativeToolPlace) + " had not finished restarting the display driver of " +
                AdapterName(device) + " after " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
                ". It was left running, since ending it halfway could leave the adapter disabled. If the display "
                "adapter is not working once it has ended, open Device Manager, right-click the adapter under "
                "\"Display adapters\" and choose \"Enable device\", or restart Windows.",
            win32::kWaitTimeout, AdapterName(device)};
}

}  // namespace quorvane
