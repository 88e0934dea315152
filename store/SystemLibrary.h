#pragma once
// Loading system DLLs safely in a program that runs with administrator
// rights from any folder (a download folder, say): Windows looks for a DLL
// that is not one of its known system DLLs in the program's own folder
// first, where anyone could have put one of that name. So the programs
// import known system DLLs only, narrow the search to the system folder as
// their first step, and load every other DLL by its full system-folder path.
#include <windows.h>

#include <string_view>

namespace quorvane {

// First thing in WinMain and main: DLLs loaded from now on, also those that
// system DLLs load for themselves, come from the system folder only
// (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_SYSTEM32; where Windows
// lacks it, at least the current folder is taken out of the search).
void SearchDllsInSystemFolderOnly();

// Loads `name` ("setupapi.dll") from the system folder by its full path;
// null with GetLastError as LoadLibrary leaves it.
HMODULE LoadSystemLibrary(std::string_view name);

}  // namespace quorvane
