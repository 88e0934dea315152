#include "display/ProcessRun.h"

#include <array>

namespace quorvane {

ProcessRun RunAndCapture(const std::string& application, std::string commandLine) {
    ProcessRun run;
    // The program's stdout and stderr into one pipe, read until it ends.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueWinHandle readEnd;
    UniqueWinHandle writeEnd;
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inherit, 0)) {
        run.error = GetLastError();
        return run;
    }
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        run.error = GetLastError();
        return run;
    }
    UniqueWinHandle processHandle(process.hProcess);
    UniqueWinHandle threadHandle(process.hThread);
    writeEnd.Reset();  // the pipe ends when the program (and what it started) ends
    std::array<char, 512> buffer{};
    DWORD read = 0;
    while (ReadFile(readEnd.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0) {
        run.output.append(buffer.data(), read);
    }
    WaitForSingleObject(processHandle.Get(), INFINITE);
    run.exitCode = 1;
    GetExitCodeProcess(processHandle.Get(), &run.exitCode);
    return run;
}

}  // namespace quorvane
