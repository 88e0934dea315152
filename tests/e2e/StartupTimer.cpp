// Start-up time of a Windows program to its first painted main window,
// against yardstick programs, for scripts/bench-startup.sh.
//
//   StartupTimer REPETITIONS PROGRAM TITLE YARDSTICK TITLE [YARDSTICK TITLE]...
//
// Each repetition starts PROGRAM and then each YARDSTICK in turn; a start
// counts from CreateProcess until the process has gone idle waiting for
// input and its visible window of the given title has nothing left to paint.
// The window is then closed (WM_CLOSE) and the process awaited. One warm-up
// round runs first and is not counted. Prints each round and, per
// yardstick, the median time and the median of the ratios of the pairs
// (program / yardstick, both of the same round) with their spread: the
// middle half of the ratios (from the lower to the upper quartile) and the
// lowest and highest; the ratio of the two fastest starts, which other work
// on the machine disturbs least; and the median processor time each process
// had used by its painted window.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

constexpr DWORD kTimeoutMs = 60000;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

HWND PaintedWindow(const std::string& title) {
    HWND window = FindWindowA(nullptr, title.c_str());
    if (window == nullptr || !IsWindowVisible(window)) return nullptr;
    return GetUpdateRect(window, nullptr, FALSE) ? nullptr : window;
}

// Processor time (user and kernel) the process has used so far, in ms.
double ProcessorMilliseconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    const auto ticks = [](FILETIME time) {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
}

struct StartTime {
    double wall;       // ms from CreateProcess to the painted window
    double processor;  // ms of processor time the process used by then
};

// The start of `program` to its painted window, or nothing on failure.
std::optional<StartTime> TimeStart(const std::string& program, const std::string& title) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string commandLine = "\"" + program + "\"";
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        std::fprintf(stderr, "cannot start %s: error %lu\n", program.c_str(), GetLastError());
        return std::nullopt;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);

    HWND window = nullptr;
    const DWORD deadline = GetTickCount() + kTimeoutMs;
    while (window == nullptr && GetTickCount() < deadline) {
        if (WaitForInputIdle(process.get(), 50) == 0) window = PaintedWindow(title);
        if (window == nullptr) {
            if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) break;
            Sleep(1);
        }
    }
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    if (window == nullptr) {
        std::fprintf(stderr, "%s: no painted window \"%s\"\n", program.c_str(), title.c_str());
        TerminateProcess(process.get(), 1);
        return std::nullopt;
    }
    const double processor = ProcessorMilliseconds(process.get());
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.get(), kTimeoutMs) != WAIT_OBJECT_0) TerminateProcess(process.get(), 1);
    return StartTime{Milliseconds(begin, end), processor};
}

// The value below which `share` (0 to 1) of the values lie, interpolated
// between the two nearest: 0.5 gives the median.
double Quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const double at = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: StartupTimer REPETITIONS PROGRAM TITLE YARDSTICK TITLE [YARDSTICK TITLE]...\n");
        return 2;
    }
    const int repetitions = std::atoi(argv[1]);
    if (repetitions < 1) {
        std::fprintf(stderr, "REPETITIONS must be a positive number\n");
        return 2;
    }
    struct Yardstick {
        std::string program, title;
        std::vector<double> times, ratios, processorTimes;
    };
    std::vector<Yardstick> yardsticks;
    for (int at = 4; at + 1 < argc; at += 2) yardsticks.push_back({argv[at], argv[at + 1], {}, {}, {}});
    std::vector<double> programTimes, programProcessorTimes;
    for (int i = 0; i <= repetitions; ++i) {
        const auto program = TimeStart(argv[2], argv[3]);
        if (!program) return 1;
        if (i > 0) {
            programTimes.push_back(program->wall);
            programProcessorTimes.push_back(program->processor);
            std::printf("run %d: program %.1f ms", i, program->wall);
        }
        for (Yardstick& yardstick : yardsticks) {
            const auto time = TimeStart(yardstick.program, yardstick.title);
            if (!time) return 1;
            if (i == 0) continue;  // warm-up
            yardstick.times.push_back(time->wall);
            yardstick.processorTimes.push_back(time->processor);
            yardstick.ratios.push_back(program->wall / time->wall);
            std::printf(", \"%s\" %.1f ms (ratio %.2f)", yardstick.title.c_str(), time->wall, yardstick.ratios.back());
        }
        if (i > 0) std::printf("\n");
    }
    const double programProcessor = Median(programProcessorTimes);
    const double programFastest = *std::min_element(programTimes.begin(), programTimes.end());
    std::printf("median: program %.1f ms, fastest %.1f ms, processor time %.1f ms\n", Median(programTimes),
                programFastest, programProcessor);
    for (const Yardstick& yardstick : yardsticks) {
        const auto [low, high] = std::minmax_element(yardstick.ratios.begin(), yardstick.ratios.end());
        const double fastest = *std::min_element(yardstick.times.begin(), yardstick.times.end());
        const double processor = Median(yardstick.processorTimes);
        std::printf(
            "median: \"%s\" %.1f ms, ratio of the pairs %.2f (middle half %.2f to %.2f, all %.2f to %.2f); "
            "fastest %.1f ms, ratio of the fastest %.2f; processor time %.1f ms, ratio %.2f\n",
            yardstick.title.c_str(), Median(yardstick.times), Median(yardstick.ratios),
            Quantile(yardstick.ratios, 0.25), Quantile(yardstick.ratios, 0.75), *low, *high, fastest,
            programFastest / fastest, processor, processor > 0 ? programProcessor / processor : 0.0);
    }
    return 0;
}
