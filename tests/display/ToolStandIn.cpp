// A stand-in for the 64-bit tool, started as it is: "restart --adapter KEY".
// The key chooses what it does:
//   0001  writes the tool's message for a restart done and ends with 0
//   0002  writes that it is restarting and then hangs (for a minute, so
//         that no test leaves it behind for longer)
//   0003  writes 100 000 bytes before its error and ends with 1 (more than
//         a pipe holds, so the reader has to keep reading while it runs)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "restart") != 0 || std::strcmp(argv[2], "--adapter") != 0) return 2;
    const std::string key = argv[3];
    if (key == "0001") {
        std::printf("The display driver of adapter 0001 was restarted.\n");
        return 0;
    }
    if (key == "0002") {
        std::printf("Restarting\n");
        std::fflush(stdout);
        Sleep(60000);
        return 0;
    }
    if (key == "0003") {
        const std::string line(99, '.');
        for (int i = 0; i < 1000; ++i) std::printf("%s\n", line.c_str());
        std::fprintf(stderr, "quorvane-cli: error: no such device\n");
        return 1;
    }
    return 2;
}
