// quorvane-cli: the command-line tool. See Cli.h.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "store/files/SafeReplace.h"
#ifdef _WIN32
#include "store/SystemLibrary.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    quorvane::SearchDllsInSystemFolderOnly();
#else
    quorvane::RemoveNewFileOnTermination();
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return quorvane::cli::RunCli(args, std::cout, std::cerr);
}
