#include "display/ProcessRun.h"

#include <array>

#include "store/AnsiText.h"

namespace quorvane {
namespace {

constexpr DWORD kPollMs = 20;

// Appends what the pipe holds now; false once the writers have all gone.
bool ReadAvailable(HANDLE pipe, std::string& output) {
    std::array<char, 512> buffer{};
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;  // broken: ended
        if (available == 0) return true;
        DWORD read = 0;
        if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) || read == 0) {
            return false;
        }
        output.append(buffer.data(), read);
    }
}

}  // namespace

ProcessRun RunAndCapture(const std::string& application, std::string commandLine, DWORD milliseconds) {
    return RunAndCapture(WideFromAnsi(application), WideFromAnsi(commandLine), milliseconds);
}

ProcessRun RunAndCapture(const std::wstring& application, std::wstring commandLine, DWORD milliseconds) {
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
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        run.error = GetLastError();
        return run;
    }
    UniqueWinHandle processHandle(process.hProcess);
    UniqueWinHandle threadHandle(process.hThread);
    run.processId = process.dwProcessId;
    writeEnd.Reset();  // the pipe ends when the program (and what it started) ends
    // Read without blocking, so that the limit holds even while the program
    // writes nothing.
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    const auto timeLeft = [&]() -> DWORD {
        if (milliseconds == INFINITE) return INFINITE;
        const ULONGLONG now = GetTickCount64();
        return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    };
    while (ReadAvailable(readEnd.Get(), run.output)) {
        const DWORD left = timeLeft();
        if (left == 0) break;
        Sleep(left < kPollMs ? left : kPollMs);
    }
    if (WaitForSingleObject(processHandle.Get(), timeLeft()) != WAIT_OBJECT_0) {
        run.timedOut = true;
        return run;
    }
    run.exitCode = 1;
    GetExitCodeProcess(processHandle.Get(), &run.exitCode);
    return run;
}

}  // namespace quorvane
