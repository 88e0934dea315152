#pragma once
// The scheduled task that runs "quorvane-cli restore-kept" as SYSTEM when
// Windows starts and when a device is configured (the Kernel-PnP
// Configuration log's event 400, as after a driver update), each after a
// delay: it restores the kept sets a driver update removed, and leaves the
// driver's restart to the next start of Windows.
#include <ostream>
#include <string>
#include <string_view>

#include "cli/CommandsShared.h"

namespace quorvane::cli {

// The task's name in Task Scheduler (folder "Quorvane").
inline constexpr std::string_view kRestoreTaskName = "\\Quorvane\\Restore kept resolutions";
// How long after the start or the event the task waits.
inline constexpr std::string_view kRestoreTaskDelay = "PT1M";

// The task's definition, as "schtasks /create /xml" takes it (the text; the
// file holds it in UTF-16LE with a byte-order mark): principal SYSTEM, a
// boot trigger and an event trigger, each after kRestoreTaskDelay, one
// instance at a time, and the action: `toolPath`, quoted, with the argument
// "restore-kept".
std::string RestoreTaskXml(std::string_view toolPath);

// The text as a file for schtasks: UTF-16LE with a byte-order mark.
std::string Utf16FileOfText(std::string_view utf8);

// Registers the task for this tool, replacing an earlier one; the tool must
// lie in a Program Files folder, where only administrators may change it,
// since SYSTEM runs it. Windows only (CliError elsewhere).
void InstallRestoreTask(const CommandOptions& options, std::ostream& out);
// Removes the task.
void RemoveRestoreTask(const CommandOptions& options, std::ostream& out);

}  // namespace quorvane::cli
