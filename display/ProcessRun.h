#pragma once
// Running another program and collecting what it writes (stdout and stderr
// together), for the 64-bit tool that restarts a driver for the 32-bit
// program. Windows only.
#include <windows.h>

#include <string>
#include <utility>

namespace quorvane {

// Move-only owner of a kernel HANDLE.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }
    HANDLE Get() const { return handle_; }
    HANDLE* Receive() {
        Reset();
        return &handle_;
    }
    void Reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

struct ProcessRun {
    DWORD error = 0;     // non-zero: the program could not be started (Win32 code)
    DWORD exitCode = 0;  // its exit code, once it has ended
    std::string output;  // what it wrote to stdout and stderr
};

// Starts `application` (a full path: never looked up on the PATH) with
// `commandLine`, without a window, reads its output until it ends and waits
// for it.
ProcessRun RunAndCapture(const std::string& application, std::string commandLine);

}  // namespace quorvane
