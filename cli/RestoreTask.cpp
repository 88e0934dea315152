/*
 * Builds the Task Scheduler definition that runs restore-kept and hands it to schtasks.exe.
 * Installing goes in a fixed order: the tool's own path is checked against the Program Files
 * folders, the XML is built around that path, written to a temporary UTF-16 file, and passed to
 * schtasks /create; the file is removed afterwards. Removing needs only the task's name. A failed
 * step raises CliError, so a success message is printed only after schtasks has returned exit code
 * 0. Outside Windows the XML builders still compile, while both commands just raise an error.
 */
#include "cli/RestoreTask.h"

#include <filesystem>
#include <fstream>

#include "cli/CliError.h"
#include "store/AnsiText.h"

#ifdef _WIN32
#include <windows.h>

#include "display/ProcessRun.h"
#endif

namespace quorvane::cli {
namespace {

// Escapes character by character, so an ampersand it has just produced is not escaped again: a<b
// becomes a&lt;b, and an input that already holds &lt; becomes &amp;lt;. The apostrophe stays as
// it is, which is enough for element text, the only place the results are put.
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

// Only text assembly: nothing here checks that toolPath exists or is absolute. The path is
// expected in UTF-8, since Utf16FileOfText later converts the whole document from UTF-8.
std::string RestoreTaskXml(std::string_view toolPath) {
    const std::string delay(kRestoreTaskDelay);
    // The event's query, itself XML, escaped once more inside <Subscription>.
    const std::string query =
        "<QueryList><Query Id=\"0\" Path=\"Microsoft-Windows-Kernel-PnP/Configuration\"><Select "
        "Path=\"Microsoft-Windows-Kernel-PnP/Configuration\">*[System[(EventID=400)]]</Select></Query></QueryList>";
    // The declaration says UTF-16, so this text has to pass through Utf16FileOfText before it is
    // stored; written as UTF-8 it would contradict its own header. S-1-5-18 is the well-known SID
    // of the SYSTEM account. Both triggers can fire around one start of Windows, and IgnoreNew
    // drops the second while the first still runs. The battery settings let the task run on a
    // laptop without mains power, and PT10M ends a run after ten minutes. The command is wrapped
    // in quotes because a Program Files path contains a space.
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

// The two leading bytes are the little-endian byte-order mark, so the text "A" becomes the four
// bytes FF FE 41 00.
std::string Utf16FileOfText(std::string_view utf8) { return "\xFF\xFE" + Utf16LeFromUtf8(utf8); }

#ifdef _WIN32
namespace {

// Converts in two calls: the first only measures, the second fills. The length is passed
// explicitly, so no terminating NUL is counted or written. A failed measurement gives an empty
// string.
std::string Utf8OfWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                            nullptr);
    return text;
}

// Returns an empty string for a variable that is unset, empty or too long. For a value that does
// not fit, Windows returns the size it would need, which is at least the buffer's size, so the
// upper comparison rejects it.
std::wstring EnvironmentText(const wchar_t* name) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : std::wstring();
}

// The buffer has room for the longest extended-length path. If the call fails, length is 0 and the
// path comes out empty, which InProgramFiles then refuses.
std::filesystem::path ThisTool() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path);
}

// The tool lies in a Program Files folder.
bool InProgramFiles(const std::filesystem::path& tool) {
    // Resolves "." and ".." in the text first, so that C:\Program Files\..\x\t.exe is compared as
    // C:\x\t.exe and does not match.
    const std::wstring file = tool.lexically_normal().wstring();
    // Which folder ProgramFiles names depends on whether the process is 32-bit or 64-bit; the
    // other two variables cover the remaining folder.
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
        std::wstring folder = EnvironmentText(name);
        if (folder.empty()) continue;
        // The closing backslash makes the match end at a folder boundary: without it C:\Program
        // FilesX\t.exe would match C:\Program Files.
        if (folder.back() != L'\\') folder += L'\\';
        if (file.size() > folder.size() &&
            CompareStringOrdinal(file.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                 static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

// Gives the full path in the system directory, so the program is not looked up through the search
// path.
std::string SchtasksPath() {
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
    return Utf8OfWide(system) + "\\schtasks.exe";
}

// Runs schtasks and turns each way of failing into a CliError. `doing` is a verb phrase such as
// "remove the task" that completes the messages.
void RunSchtasks(const std::string& arguments, const std::string& doing) {
    const std::string program = SchtasksPath();
    // The program's path is given twice: as the file to start and, quoted, as the first word of
    // its command line. The limit is in milliseconds and must agree with the 60 seconds named in
    // the message below.
    const ProcessRun run = RunAndCapture(program, "\"" + program + "\" " + arguments, 60000);
    if (run.error != 0) {
        throw CliError(ErrorKind::System,
                       "schtasks.exe could not be started to " + doing + " (error " + std::to_string(run.error) + ")");
    }
    if (run.timedOut) throw CliError(ErrorKind::System, "schtasks.exe did not finish within 60 seconds to " + doing);
    if (run.exitCode != 0) {
        // Trailing line ends and blanks are cut so that schtasks' own words end the message
        // neatly; with no output the message stops after the exit code.
        std::string said = run.output;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
        throw CliError(ErrorKind::System, "schtasks.exe failed to " + doing + " (exit code " +
                                              std::to_string(run.exitCode) + (said.empty() ? ")" : "): " + said));
    }
}

}  // namespace

void InstallRestoreTask(const CommandOptions&, std::ostream& out) {
    const std::filesystem::path tool = ThisTool();
    // Checked before anything is written or registered, so a refusal leaves no trace.
    if (!InProgramFiles(tool)) {
        throw CliError(ErrorKind::BadInput,
                       "the task runs this tool as SYSTEM, so it must lie where only administrators may "
                       "change it: install Quorvane with its MSI (or copy the tool into a Program Files "
                       "folder) and run --install-task from there; this one is " +
                           Utf8OfWide(tool.wstring()));
    }
    const std::string xml = RestoreTaskXml(Utf8OfWide(tool.wstring()));
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // On success the length excludes the terminating NUL; a value above MAX_PATH means the path
    // did not fit and the buffer must not be used.
    if (length == 0 || length > MAX_PATH) throw CliError(ErrorKind::System, "no folder for temporary files");
    // The process ID keeps two runs at the same time from using the same file.
    const std::filesystem::path file = std::filesystem::path(std::wstring(folder, length)) /
                                       ("quorvane-task-" + std::to_string(GetCurrentProcessId()) + ".xml");
    {
        const std::string bytes = Utf16FileOfText(xml);
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the check, so that an error on the last buffered bytes is seen too, and so
        // that schtasks can open the finished file.
        stream.close();
        if (!stream)
            throw CliError(ErrorKind::System,
                           "the task's definition could not be written to " + Utf8OfWide(file.wstring()));
    }
    // Deletes the definition when the function ends, whether schtasks succeeded or RunSchtasks
    // threw. The error_code overload is used because an exception leaving a destructor during
    // unwinding would end the program.
    struct Remove {
        std::filesystem::path file;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } remove{file};
    // Both the task's name and the file's path may hold spaces, hence the quotes. /f overwrites a
    // task of the same name without asking.
    RunSchtasks("/create /tn \"" + std::string(kRestoreTaskName) + "\" /xml \"" + Utf8OfWide(file.wstring()) + "\" /f",
                "register the task");
    out << "Registered the task \"" << kRestoreTaskName << "\": it runs " << Utf8OfWide(tool.wstring())
        << " restore-kept as SYSTEM when Windows starts and when a device is configured.\n";
}

void RemoveRestoreTask(const CommandOptions&, std::ostream& out) {
    // /f suppresses the confirmation question, which nobody could answer here. If schtasks reports
    // failure, for instance because no such task exists, the CliError leaves before the success
    // line.
    RunSchtasks("/delete /tn \"" + std::string(kRestoreTaskName) + "\" /f", "remove the task");
    out << "Removed the task \"" << kRestoreTaskName << "\".\n";
}
#else
void InstallRestoreTask(const CommandOptions&, std::ostream&) {
    throw CliError(ErrorKind::BadInput, "--install-task registers a Windows scheduled task; it works on Windows only");
}

void RemoveRestoreTask(const CommandOptions&, std::ostream&) {
    throw CliError(ErrorKind::BadInput, "--remove-task removes a Windows scheduled task; it works on Windows only");
}
#endif

}  // namespace quorvane::cli
