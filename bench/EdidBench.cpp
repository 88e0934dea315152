// The monitor check at its largest: 64 stored entries judged against the 4
// monitors of an adapter, from the monitors' raw EDIDs (real ones, from
// tests/data/edid) to every verdict; and its two halves apart. And the
// proposals for the same 4 monitors against the same 64 stored entries.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/Edid.h"
#include "model/MonitorVerdict.h"
#include "model/Proposal.h"
#include "model/Ratios.h"

namespace quorvane {
namespace {

// The product of the eight sizes and eight refreshes in Entries(). The items-processed figures
// multiply by this constant instead of the vector's size, so a row added to either table there
// needs it changed too.
constexpr std::size_t kEntries = 64;

// Names of files directly under QUORVANE_EDID_DATA_DIR. Their number enters the rates through
// std::size or the vector read from them.
const char* const kMonitors[] = {"dell-2408wfp-dp", "dell-e178wfp-vga", "lg-34wk95uw-dp", "samsung-q800t-hdmi2.1"};

std::vector<std::vector<std::uint8_t>> MonitorBytes() {
    std::vector<std::vector<std::uint8_t>> all;
    for (const char* name : kMonitors) {
        // Opened as binary so that no newline translation alters the bytes.
        std::ifstream in(std::string(QUORVANE_EDID_DATA_DIR) + "/" + name, std::ios::binary);
        all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

struct Entry {
    int width, height, refresh;
};

// Listed modes, modes within the limits, with reduced blanking only, and beyond.
std::vector<Entry> Entries() {
    const Entry sizes[] = {{1920, 1080, 60}, {2560, 1440, 60}, {1366, 768, 60},  {3840, 2160, 60},
                           {1280, 1024, 75}, {1600, 900, 60},  {2560, 1080, 75}, {1920, 1200, 60}};
    const int refreshes[] = {60, 50, 75, 144, 30, 100, 120, 165};
    std::vector<Entry> entries;
    for (const Entry& size : sizes) {
        for (int refresh : refreshes) entries.push_back({size.width, size.height, refresh});
    }
    return entries;
}

void BM_CheckEntriesAgainstMonitors(benchmark::State& state) {
    const auto bytes = MonitorBytes();
    const auto entries = Entries();
    for (auto _ : state) {
        for (const auto& monitor : bytes) {
            // Parsed inside the timing, once per monitor, and shared by its 64 verdicts, since
            // this benchmark measures both halves together.
            const Edid edid = ParseEdid(monitor, "monitor");
            for (const Entry& e : entries) {
                Verdict verdict = JudgeMode(e.width, e.height, e.refresh, &edid);
                benchmark::DoNotOptimize(verdict);
            }
        }
    }
    // One item is one entry judged against one monitor: 64 x 4 = 256 per iteration.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries * std::size(kMonitors)));
}
BENCHMARK(BM_CheckEntriesAgainstMonitors);

void BM_ParseEdid(benchmark::State& state) {
    // The files are read before the loop, so disk time stays out of the figure.
    const auto bytes = MonitorBytes();
    for (auto _ : state) {
        for (const auto& monitor : bytes) {
            Edid edid = ParseEdid(monitor, "monitor");
            benchmark::DoNotOptimize(edid);
        }
    }
    // Here an item is one whole EDID, 4 per iteration, so this rate does not compare directly with
    // the per-verdict ones.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(kMonitors)));
}
BENCHMARK(BM_ParseEdid);

void BM_JudgeMode(benchmark::State& state) {
    std::vector<Edid> monitors;
    // Parsing happens before the loop, which leaves only the judging in the timed part.
    for (const auto& monitor : MonitorBytes()) monitors.push_back(ParseEdid(monitor, "monitor"));
    const auto entries = Entries();
    for (auto _ : state) {
        for (const Edid& edid : monitors) {
            for (const Entry& e : entries) {
                Verdict verdict = JudgeMode(e.width, e.height, e.refresh, &edid);
                benchmark::DoNotOptimize(verdict);
            }
        }
    }
    // The same unit as in BM_CheckEntriesAgainstMonitors, so the gap between the two rates shows
    // the cost of parsing spread over 64 verdicts a monitor.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries * monitors.size()));
}
BENCHMARK(BM_JudgeMode);

// The proposals for each of the 4 monitors (EDIDs already read) against the
// adapter's 64 stored entries.
void BM_ProposeModes(benchmark::State& state) {
    std::vector<Edid> monitors;
    for (const auto& monitor : MonitorBytes()) monitors.push_back(ParseEdid(monitor, "monitor"));
    AspectLists stored;
    for (const Entry& e : Entries()) {
        // Each text, such as "1920x1080 60Hz", goes to the list of the class its size falls in.
        stored.ListOf(ClassifyAspect(e.width, e.height))
            .AddIfAbsent(std::to_string(e.width) + "x" + std::to_string(e.height) + " " + std::to_string(e.refresh) +
                         "Hz");
    }
    for (auto _ : state) {
        for (const Edid& edid : monitors) {
            std::vector<Proposal> proposals = ProposeModes(edid, stored);
            benchmark::DoNotOptimize(proposals);
        }
    }
    // An item is the full set of proposals for one monitor, however many that is.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * monitors.size()));
}
BENCHMARK(BM_ProposeModes);

}  // namespace
}  // namespace quorvane
