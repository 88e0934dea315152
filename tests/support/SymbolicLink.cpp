#include "tests/support/SymbolicLink.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <thread>
#endif

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Wine's name on the Unix side for a Windows path, or "" outside Wine.
std::string UnixNameOf(const fs::path& file) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto unixName =
        kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
               : nullptr;
    if (!unixName) return {};
    char* name = unixName(fs::absolute(file).c_str());
    if (!name) return {};
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Runs the Unix `ln -s`; Wine starts a Unix program as it would a Windows one.
bool UnixLink(const std::string& target, const std::string& link) {
    std::wstring command = L"ln -s \"" + fs::path(target).wstring() + L"\" \"" + fs::path(link).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
#endif

}  // namespace

bool MakeSymbolicLink(const fs::path& target, const fs::path& link) {
    std::error_code error;
#ifdef _WIN32
    const std::string unixTarget = UnixNameOf(target);
    const std::string unixLink = UnixNameOf(link);
    if (!unixTarget.empty() && !unixLink.empty()) {
        if (!UnixLink(unixTarget, unixLink)) return false;
        // The Unix program's end is not always seen through its handle: wait
        // for the link itself.
        for (int wait = 0; wait < 100 && !fs::exists(link, error); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fs::exists(link, error);
    }
#endif
    fs::create_symlink(target, link, error);
    return !error && fs::exists(link, error);
}

}  // namespace quorvane::test
