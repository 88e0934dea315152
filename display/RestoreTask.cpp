/*
 * Describes the scheduled task that runs "restore-kept" as XML and, on Windows, registers or
 * removes it with schtasks.exe. RegisterRestoreTask passes the tool's path as UTF-8 through
 * RestoreTaskXml, writes the definition as UTF-16 to a temporary file and has RunSchtasks read it
 * from there. ThisProgramFile and InProgramFiles stand apart from that path and answer where a
 * program file lies. Failures of schtasks.exe and of the steps before it are raised as
 * DisplayError under the task's name.
 */
#include "display/RestoreTask.h"

#include <fstream>

#ifdef _WIN32
#include <windows.h>

#include "display/DisplayError.h"
#include "display/ProcessRun.h"
#endif
#include "store/AnsiText.h"

namespace quorvane {
namespace {

// Goes byte by byte, which leaves UTF-8 intact, since the bytes of its longer sequences are never
// one of these four characters. An "&" already there is escaped again, so text must be passed in
// unescaped and only once per level of XML.
std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string RestoreTaskXml(std::string_view toolPath) {
    const std::string delay(kRestoreTaskDelay);
    // The event's query, itself XML, escaped once more inside <Subscription>.
    const std::string query =
        "<QueryList><Query Id=\"0\" Path=\"Microsoft-Windows-Kernel-PnP/Configuration\"><Select "
        "Path=\"Microsoft-Windows-Kernel-PnP/Configuration\">*[System[(EventID=400)]]</Select></Query></QueryList>";
    // The header says UTF-16 while this string is still UTF-8, so it has to go through
    // Utf16FileOfText before it is written. The task runs as the local system account (S-1-5-18),
    // for ten minutes at most (PT10M). With IgnoreNew, a trigger that fires while the task is
    // running starts no second one. The quotes around the tool's path keep a path with spaces in
    // one piece.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           "  <RegistrationInfo>\r\n"
           "    <Author>Quorvane</Author>\r\n"
           "    <Description>Restores the custom display resolutions that a driver update or reinstall removed "
           "(quorvane-cli restore-kept).</Description>\r\n"
           "    <URI>" +
           XmlEscaped(kRestoreTaskName) +
           "</URI>\r\n"
           "  </RegistrationInfo>\r\n"
           "  <Triggers>\r\n"
           "    <BootTrigger>\r\n"
           "      <Enabled>true</Enabled>\r\n"
           "      <Delay>" +
           delay +
           "</Delay>\r\n"
           "    </BootTrigger>\r\n"
           "    <EventTrigger>\r\n"
           "      <Enabled>true</Enabled>\r\n"
           "      <Subscription>" +
           XmlEscaped(query) +
           "</Subscription>\r\n"
           "      <Delay>" +
           delay +
           "</Delay>\r\n"
           "    </EventTrigger>\r\n"
           "  </Triggers>\r\n"
           "  <Principals>\r\n"
           "    <Principal id=\"System\">\r\n"
           "      <UserId>S-1-5-18</UserId>\r\n"
           "      <RunLevel>HighestAvailable</RunLevel>\r\n"
           "    </Principal>\r\n"
           "  </Principals>\r\n"
           "  <Settings>\r\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
           "    <ExecutionTimeLimit>PT10M</ExecutionTimeLimit>\r\n"
           "    <Enabled>true</Enabled>\r\n"
           "  </Settings>\r\n"
           "  <Actions Context=\"System\">\r\n"
           "    <Exec>\r\n"
           "      <Command>" +
           XmlEscaped("\"" + std::string(toolPath) + "\"") +
           "</Command>\r\n"
           "      <Arguments>restore-kept</Arguments>\r\n"
           "    </Exec>\r\n"
           "  </Actions>\r\n"
           "</Task>\r\n";
}

// FF FE is the byte order mark of little-endian UTF-16, matching the order of the bytes that
// follow.
std::string Utf16FileOfText(std::string_view utf8) { return "\xFF\xFE" + Utf16LeFromUtf8(utf8); }

#ifdef _WIN32
namespace {

[[noreturn]] void RaiseTaskError(const std::string& message, DWORD code) {
    throw DisplayError(message, code, kRestoreTaskName);
}

// Empty for a variable that is unset, empty or too long. For one that does not fit, the call
// returns the size it needs, which the upper bound rejects.
std::wstring EnvironmentText(const wchar_t* name) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : std::wstring();
}

// The full path in the system folder, so that no schtasks.exe from the current folder or the PATH
// is started instead.
std::wstring SchtasksPath() {
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
    return system + L"\\schtasks.exe";
}

void RunSchtasks(const std::wstring& arguments, const std::string& doing) {
    const std::wstring program = SchtasksPath();
    // The program is named again, in quotes, because a command line carries the program's name as
    // its first argument.
    const ProcessRun run = RunAndCapture(program, L"\"" + program + L"\" " + arguments, 60000);
    if (run.error != 0) RaiseTaskError("schtasks.exe could not be started to " + doing, run.error);
    // Checked before the exit code, which stays 0 after a timeout and would pass for success.
    if (run.timedOut) RaiseTaskError("schtasks.exe did not finish within 60 seconds to " + doing, WAIT_TIMEOUT);
    if (run.exitCode != 0) {
        std::string said = run.output;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
        // Raised with code 0, as an exit code of schtasks.exe is no Win32 code; the number is in
        // the text instead.
        RaiseTaskError("schtasks.exe failed to " + doing + " (exit code " + std::to_string(run.exitCode) +
                           (said.empty() ? ")" : "): " + said),
                       0);
    }
}

std::wstring QuotedName() {  // the name is ASCII
    return L"\"" + std::wstring(kRestoreTaskName.begin(), kRestoreTaskName.end()) + L"\"";
}

}  // namespace

std::filesystem::path ThisProgramFile() {
    // Room for the longest path Windows handles, 32767 characters and the closing zero, so a
    // program deep in the tree is found as well.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) RaiseTaskError("the program's own file cannot be found", GetLastError());
    path.resize(length);
    return std::filesystem::path(path);
}

bool InProgramFiles(const std::filesystem::path& file) {
    // Resolves "." and ".." in the text first: "C:\Program Files\..\Temp\a.exe" becomes
    // "C:\Temp\a.exe" and no longer begins with the folder. The file need not exist for this.
    const std::wstring path = file.lexically_normal().wstring();
    // In a 32-bit process on 64-bit Windows, ProgramFiles names the x86 folder and ProgramW6432
    // the 64-bit one, so all three are tried.
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
        std::wstring folder = EnvironmentText(name);
        if (folder.empty()) continue;
        // The closing separator keeps "C:\Program Files Extra\a.exe" from matching "C:\Program
        // Files".
        if (folder.back() != L'\\') folder += L'\\';
        // The length check keeps the comparison inside `path` and leaves out the folder itself.
        // The comparison ignores letter case, as Windows paths do.
        if (path.size() > folder.size() &&
            CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                 static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

void RegisterRestoreTask(const std::filesystem::path& tool) {
    // UTF-8 whatever the code page, copied from char8_t to char because RestoreTaskXml works on
    // plain chars.
    const std::u8string toolText = tool.u8string();
    const std::string xml = RestoreTaskXml(std::string(toolText.begin(), toolText.end()));
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) RaiseTaskError("no folder for temporary files", GetLastError());
    // The process id keeps two programs registering at the same time from writing to one file.
    const std::filesystem::path file = std::filesystem::path(std::wstring(folder, length)) /
                                       ("quorvane-task-" + std::to_string(GetCurrentProcessId()) + ".xml");
    {
        const std::string bytes = Utf16FileOfText(xml);
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the check, since buffered bytes may fail to reach the disk only now. It
        // also has to be closed before schtasks.exe opens the file.
        stream.close();
        if (!stream) {
            const std::u8string name = file.u8string();
            RaiseTaskError("the task's definition could not be written to " + std::string(name.begin(), name.end()),
                           ERROR_WRITE_FAULT);
        }
    }
    // Removes the file on every way out from here, including an error raised by RunSchtasks. The
    // error_code form is used because an exception leaving a destructor while another is under way
    // would end the program.
    struct Remove {
        std::filesystem::path file;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } remove{file};
    // /f replaces a task of the same name without asking, so registering again updates the tool's
    // path.
    RunSchtasks(L"/create /tn " + QuotedName() + L" /xml \"" + file.wstring() + L"\" /f", "register the task");
}

// /f leaves out the question whether to delete, which nobody could answer in a process without a
// window. A task that does not exist makes schtasks.exe fail, and that raises.
void RemoveRestoreTask() { RunSchtasks(L"/delete /tn " + QuotedName() + L" /f", "remove the task"); }
#endif

}  // namespace quorvane
