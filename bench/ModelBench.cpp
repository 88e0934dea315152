// The model's work on the largest data a load or a save handles: a 512-byte
// value (64 records) and 512 entries (64 blocks).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/Ratios.h"
#include "model/ClassLists.h"
#include "model/ModeRecord.h"
#include "model/ModeText.h"

namespace quorvane {
namespace {

constexpr std::size_t kRecordsPerValue = 64;  // a value of 512 bytes
constexpr std::size_t kEntries = 512;         // 64 blocks of eight

// Distinct well-formed texts of every class, like those a user keeps.
std::vector<std::string> SampleTexts(std::size_t count) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        const AspectClass aspect = kAspectClasses[i % kAspectClasses.size()];
        // The step of 8 makes each width, and so each text, distinct. For 512 texts the last width
        // is 640 + 8 * 511 = 4728, still four digits.
        const auto width = static_cast<std::int32_t>(640 + 8 * i);
        const std::int64_t height = EvenHeight(width, aspect);
        // The refresh runs from 50 to 149 and then starts again; the widths keep the texts apart.
        texts.push_back(JoinModeText(std::to_string(width), std::to_string(height), std::to_string(50 + i % 100)));
    }
    return texts;
}

void BM_DecodeValue(benchmark::State& state) {
    std::vector<std::uint8_t> value;
    // Encoded before the loop, so only decoding is timed.
    for (const std::string& text : SampleTexts(kRecordsPerValue)) {
        const ModeRecord record = EncodeModeRecord(text);
        value.insert(value.end(), record.begin(), record.end());
    }
    for (auto _ : state) {
        for (std::size_t at = 0; at < value.size(); at += kModeRecordSize) {
            // The fixed-extent span needs a whole record behind it. The value is built from whole
            // records, so the last step stops exactly at its end.
            auto tagged =
                DecodeModeRecord(std::span<const std::uint8_t, kModeRecordSize>(value.data() + at, kModeRecordSize));
            benchmark::DoNotOptimize(tagged);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecordsPerValue));
}
BENCHMARK(BM_DecodeValue);

void BM_EncodeTexts(benchmark::State& state) {
    const std::vector<std::string> texts = SampleTexts(kRecordsPerValue);
    for (auto _ : state) {
        for (const std::string& text : texts) {
            ModeRecord record = EncodeModeRecord(text);
            benchmark::DoNotOptimize(record);
        }
    }
    // An item is one text encoded, 64 per iteration.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_EncodeTexts);

// 512 entries spread over the five lists.
void FillLists(AspectLists& lists) {
    const std::vector<std::string> texts = SampleTexts(kEntries);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Follows the same index rule as SampleTexts, so each text lands in the list of the class
        // its height was computed for, without being classified again. With five classes, 512
        // entries give lists of 103, 103, 102, 102 and 102.
        lists.ListOf(kAspectClasses[i % kAspectClasses.size()]).AddIfAbsent(texts[i]);
    }
}

void BM_Flatten(benchmark::State& state) {
    AspectLists lists;
    FillLists(lists);
    // The lists are filled once, outside the timing; each iteration flattens the same entries
    // again.
    for (auto _ : state) benchmark::DoNotOptimize(lists.Flatten());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(BM_Flatten);

void BM_PackAllBlocks(benchmark::State& state) {
    AspectLists lists;
    FillLists(lists);
    // Called once, ahead of the timing. The count it returns bounds the offsets below: 512 entries
    // in blocks of eight start at 0, 8, ... 504.
    const std::size_t count = lists.Flatten();
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < count; offset += kRecordsPerBlock) {
            ModeBlock block = PackModeBlock(lists.Saved(), offset);
            benchmark::DoNotOptimize(block);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_PackAllBlocks);

}  // namespace
}  // namespace quorvane
