// The display benchmark's program (scripts/bench-display.sh), run under Wine
// on Xorg with the dummy driver: times a driver restart (the X stand-in)
// until the stored 1000x600 60Hz is offered, and a try of it until the
// screen is switched and back. Prints the median and range of each in
// milliseconds. Usage: DisplayTimer.exe [RUNS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/ModeTrial.h"
#include "model/Error.h"
#include "store/EditSession.h"
#include "store/backends/Win32Registry.h"
#include "tests/e2e/XStandIn.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void Report(const char* what, std::vector<double> times) {
    // `times` is a copy, so sorting leaves the caller's vector in run order, which the pairing of
    // `switched` and `back` in main relies on. The median is the element at size / 2: of 11 runs
    // the sixth, of an even number the upper of the middle two. The vector must not be empty.
    std::sort(times.begin(), times.end());
    std::printf("%-40s median %8.1f ms  (%.1f to %.1f, %zu runs)\n", what, times[times.size() / 2], times.front(),
                times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane;
    // atoi gives 0 for text that is no number, which becomes one run, so Report has at least one
    // time.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const DeviceEntry adapter{"Wine Adapter", "0000"};
    const DisplayMode wanted{1000, 600, 60};
    try {
        Win32Registry registry;
        AspectLists lists;
        lists.ListOf(AspectClass::Other).AddIfAbsent(ModeTextOf(wanted));
        // Saved before the first restart, as the loop below waits for this very mode to be
        // offered.
        SaveCustomModes(registry, adapter.DeviceKey, lists);
        const auto display = test::OpenXStandInDisplay();

        std::vector<double> restarts;
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            display->Restart(adapter);
            // Polled without a sleep, which would add its own length to the measured time.
            while (!FindOffered(display->Offered(adapter).modes, wanted)) {
                if (Clock::now() - start > std::chrono::seconds(30)) throw Error("1000x600 was never offered");
            }
            restarts.push_back(Ms(Clock::now() - start));
        }

        std::vector<double> switched;
        std::vector<double> back;
        // Read after the restarts, once the wanted mode has been seen among the offered ones.
        const std::vector<DisplayMode> offered = display->Offered(adapter).modes;
        const auto output = display->PrimaryOutput(adapter);
        for (int run = 0; run < runs; ++run) {
            ModeTrial trial(*output, offered);
            const auto start = Clock::now();
            trial.Start(wanted);
            while (output->Current().value_or(DisplayMode{}).width != wanted.width) {
            }
            // Ends the first measurement and begins the second, so the two add up to the whole
            // run.
            const auto onNew = Clock::now();
            trial.Revert();
            while (output->Current().value_or(DisplayMode{}).width == wanted.width) {
            }
            switched.push_back(Ms(onNew - start));
            back.push_back(Ms(Clock::now() - onNew));
        }
        Report("restart until 1000x600 is offered", restarts);
        Report("try: switched to 1000x600", switched);
        Report("try: back to the former mode", back);
        std::vector<double> both;
        // Added run by run, since medians do not add up: 1, 2, 9 and 9, 1, 2 both have median 2,
        // but their sums 10, 3, 11 have median 10.
        for (std::size_t i = 0; i < switched.size(); ++i) both.push_back(switched[i] + back[i]);
        Report("try: switched and back", both);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "DisplayTimer: %s\n", error.what());
        return 1;
    }
    return 0;
}
