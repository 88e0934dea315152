/*
 * Makes a link on construction and takes it away on destruction, by one of two routes. On Windows
 * the paths are first turned into Unix names; when Wine gives them, `ln` and `rm` do the work,
 * otherwise, as on Linux, the standard library does. Success is judged by whether the link
 * resolves, and the destructor acts only on a link that was made.
 */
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
    // Windows' own kernel32 has no such export, so the empty name sends the caller to the standard
    // library.
    if (!unixName) return {};
    char* name = unixName(fs::absolute(file).c_str());
    if (!name) return {};
    std::string text = name;
    // Wine allocates the name on the process heap, so it is freed there once copied.
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Runs a Unix program; Wine starts one as it would a Windows one.
bool RunUnix(const wchar_t* program, std::wstring command) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    // Waits ten seconds at most; true says that the program started, not that it succeeded.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
#endif

}  // namespace

SymbolicLink::SymbolicLink(const fs::path& target, const fs::path& link) : link_(link) {
    std::error_code error;
#ifdef _WIN32
    const std::string unixTarget = UnixNameOf(target);
    const std::string unixLink = UnixNameOf(link);
    if (!unixTarget.empty() && !unixLink.empty()) {
        const std::wstring quotedTarget = L"\"" + fs::path(unixTarget).wstring() + L"\"";
        const std::wstring quotedLink = L"\"" + fs::path(unixLink).wstring() + L"\"";
        if (!RunUnix(L"Z:\\bin\\ln", L"ln -s " + quotedTarget + L" " + quotedLink)) return;
        // The Unix program's end is not always seen through its handle: wait
        // for the link itself.
        for (int wait = 0; wait < 100 && !fs::exists(link, error); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        made_ = fs::exists(link, error);
        return;
    }
#endif
    fs::create_symlink(target, link, error);
    // The check follows the link, so one whose target is missing counts as not made.
    made_ = !error && fs::exists(link, error);
}

SymbolicLink::~SymbolicLink() {
    if (!made_) return;
#ifdef _WIN32
    if (const std::string unixLink = UnixNameOf(link_); !unixLink.empty()) {
        if (!RunUnix(L"Z:\\bin\\rm", L"rm -f \"" + fs::path(unixLink).wstring() + L"\"")) return;
        std::error_code error;
        for (int wait = 0; wait < 100 && fs::exists(link_, error); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return;
    }
#endif
    std::error_code ignored;
    fs::remove(link_, ignored);
}

}  // namespace quorvane::test
