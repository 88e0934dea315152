// Arbitrary bytes through the record codec, the height rule and the lists: no
// crash, no sanitizer report, and
//  - encode-then-decode of a well-formed text gives its numbers back;
//  - a record that decodes encodes back to the same bytes (bytes 4 and 5 aside);
//  - EvenHeight is even and within one of the exact quotient;
//  - the list order is antisymmetric and the lists stay sorted and unique;
//  - Flatten and PackModeBlock give one record per entry, in order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/Ratios.h"
#include "model/ClassLists.h"
#include "model/Error.h"
#include "model/ModeList.h"
#include "model/ModeRecord.h"
#include "model/ModeText.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckRecordRoundTrip(std::span<const std::uint8_t, kModeRecordSize> record) {
    std::optional<std::string> decoded;
    try {
        decoded = DecodeModeRecord(record);
    } catch (const Error&) {
        return;
    }
    if (!decoded) return;
    const std::string text = StripAspectTag(*decoded);
    Check(IsWellFormedModeText(text));
    const ModeRecord again = EncodeModeRecord(text);
    for (std::size_t i = 0; i < kModeRecordSize; ++i) {
        Check(again[i] == ((i == 4 || i == 5) ? 0 : record[i]));
    }
}

void CheckTextRoundTrip(std::string_view text) {
    try {
        const ModeRecord record = EncodeModeRecord(text);
        if (!IsWellFormedModeText(text)) return;
        const auto decoded = DecodeModeRecord(record);
        const ModeTextParts in = SplitModeText(text);
        const auto number = [](const std::string& digits) { return std::stoi(digits); };
        if (decoded) {
            const ModeTextParts out = SplitModeText(StripAspectTag(*decoded));
            Check(number(out.width) == number(in.width));
            Check(number(out.height) == number(in.height));
            Check(number(out.refresh) == number(in.refresh));
        } else {
            Check(number(in.width) == 0 && number(in.height) == 0 && number(in.refresh) == 0);
        }
    } catch (const Error&) {
        // Overlong parts, and well-formed texts with a zero height.
    }
}

void CheckEvenHeight(std::int32_t width) {
    for (AspectClass aspect : kAspectClasses) {
        const AspectInfo& info = InfoOf(aspect);
        const std::int64_t height = EvenHeight(width, aspect);
        const std::int64_t exact = std::int64_t{width} * info.ratioHeight / info.ratioWidth;
        Check(height % 2 == 0);
        Check(height - exact >= -1 && height - exact <= 1);
        const double ratio = static_cast<double>(info.ratioWidth) / info.ratioHeight;
        Check(static_cast<std::int64_t>(std::trunc(width / ratio)) == exact);
    }
}

void CheckOrder(std::string_view a, std::string_view b) {
    const int forward = CompareModeText(a, b);
    const int backward = CompareModeText(b, a);
    Check((forward < 0 && backward > 0) || (forward > 0 && backward < 0) || (forward == 0 && backward == 0));
}

// Cuts the text at its line breaks into entries of the five lists, in turn.
void CheckLists(std::string_view text) {
    AspectLists lists;
    std::size_t next = 0;
    std::size_t added = 0;
    while (next <= text.size() && added < 64) {
        const std::size_t end = std::min(text.find('\n', next), text.size());
        lists.ListOf(kAspectClasses[added % kAspectClasses.size()]).AddIfAbsent(text.substr(next, end - next));
        ++added;
        next = end + 1;
    }
    std::size_t total = 0;
    for (AspectClass aspect : kAspectClasses) {
        const ModeList& list = lists.ListOf(aspect);
        total += list.EntryCount();
        for (std::size_t i = 1; i < list.EntryCount(); ++i) {
            Check(CompareModeText(list.EntryAt(static_cast<std::ptrdiff_t>(i - 1)),
                                  list.EntryAt(static_cast<std::ptrdiff_t>(i))) < 0);
        }
    }
    Check(lists.Flatten() == total);
    Check(lists.Saved().EntryCount() == total);
    for (std::size_t offset = 0; offset < total; offset += kRecordsPerBlock) {
        try {
            const ModeBlock block = PackModeBlock(lists.Saved(), offset);
            for (std::size_t slot = 0; slot < kRecordsPerBlock && offset + slot < total; ++slot) {
                const ModeRecord record =
                    EncodeModeRecord(lists.Saved().EntryAt(static_cast<std::ptrdiff_t>(offset + slot)));
                Check(std::memcmp(block.data() + slot * kModeRecordSize, record.data(), kModeRecordSize) == 0);
            }
        } catch (const Error&) {
            // An entry with an overlong part.
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= kModeRecordSize) {
        CheckRecordRoundTrip(std::span<const std::uint8_t, kModeRecordSize>(data, kModeRecordSize));
    }
    if (size >= sizeof(std::int32_t)) {
        std::int32_t width;
        std::memcpy(&width, data, sizeof width);
        CheckEvenHeight(width);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckTextRoundTrip(text);
    (void)ModeTextFault(text);
    CheckOrder(text.substr(0, size / 2), text.substr(size / 2));
    CheckLists(text);
    return 0;
}
