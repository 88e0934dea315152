#pragma once
// The scheduled task that runs "quorvane-cli restore-kept" as SYSTEM when
// Windows starts and when a device is configured (the Kernel-PnP
// Configuration log's event 400, as after a driver update), each after a
// delay: it restores the kept sets a driver update removed, and leaves the
// driver's restart to the next start of Windows. Registered and removed
// through schtasks.exe. The definition is portable; the rest Windows only.
// Paths are UTF-8 here and wide towards the system, so that any folder name
// works. Failures raise DisplayError with the Win32 code and the task's name.
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane {

// The task's name in Task Scheduler (folder "Quorvane").
inline constexpr std::string_view kRestoreTaskName = "\\Quorvane\\Restore kept resolutions";
// How long after the start or the event the task waits.
inline constexpr std::string_view kRestoreTaskDelay = "PT1M";

// The task's definition, as "schtasks /create /xml" takes it (the text; the
// file holds it in UTF-16LE with a byte-order mark): principal SYSTEM, a
// boot trigger and an event trigger, each after kRestoreTaskDelay, one
// instance at a time, and the action: `toolPath` (UTF-8), quoted, with the
// argument "restore-kept".
std::string RestoreTaskXml(std::string_view toolPath);

// The text as a file for schtasks: UTF-16LE with a byte-order mark.
std::string Utf16FileOfText(std::string_view utf8);

#ifdef _WIN32
// The running program's own file.
std::filesystem::path ThisProgramFile();
// `file` lies in a Program Files folder (where only administrators may
// change it).
bool InProgramFiles(const std::filesystem::path& file);
// Registers the task for `tool`, replacing an earlier one: the definition
// is written to a file in the temporary folder, handed to schtasks and
// removed again.
void RegisterRestoreTask(const std::filesystem::path& tool);
// Removes the task.
void RemoveRestoreTask();
#endif

}  // namespace quorvane
