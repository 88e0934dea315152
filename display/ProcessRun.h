#pragma once
// Running another program and collecting what it writes (stdout and stderr
// together), for the 64-bit tool that restarts a driver for the 32-bit
// program. Windows only.
#include <windows.h>

#include <string>

#include "store/SystemHandles.h"

namespace quorvane {

struct ProcessRun {
    DWORD error = 0;        // non-zero: the program could not be started (Win32 code)
    DWORD exitCode = 0;     // its exit code, once it has ended
    std::string output;     // what it wrote to stdout and stderr
    bool timedOut = false;  // still running when the time ran out: left running
    DWORD processId = 0;    // the program's process id, once started
};

// Starts `application` (a full path: never looked up on the PATH) with
// `commandLine`, without a window, reads its output until it ends and waits
// for it, at most `milliseconds` in all (INFINITE: without a limit). A
// program still running at the limit is left alone, never ended: it may be
// in the middle of something that must not be broken off.
// The texts in the ANSI code page, as the A calls take them.
ProcessRun RunAndCapture(const std::string& application, std::string commandLine, DWORD milliseconds = INFINITE);
// The same with wide texts: any path, whatever the code page.
ProcessRun RunAndCapture(const std::wstring& application, std::wstring commandLine, DWORD milliseconds = INFINITE);

}  // namespace quorvane
