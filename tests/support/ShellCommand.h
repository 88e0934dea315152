#pragma once
// std::system for the Wine tests. Under a heavily loaded Wine, starting
// cmd.exe itself now and then fails (std::system gives -1 before the command
// runs); such a start is tried again, a command that ran keeps its status.
#include <cstdlib>
#include <string>

namespace quorvane::test {

inline int RunShellCommand(const std::string& command) {
    int status = -1;
    for (int attempt = 0; attempt < 3 && status == -1; ++attempt) {
        status = std::system(command.c_str());
    }
    return status;
}

}  // namespace quorvane::test
