// Arbitrary bytes through the record codec and the list order: no crash, no
// sanitizer report, and encode-then-decode of a well-formed text gives its
// numbers back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "model/Error.h"
#include "model/ModeList.h"
#include "model/ModeRecord.h"
#include "model/ModeText.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= kModeRecordSize) {
        try {
            (void)DecodeModeRecord(std::span<const std::uint8_t, kModeRecordSize>(data, kModeRecordSize));
        } catch (const Error&) {
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const ModeRecord record = EncodeModeRecord(text);
        if (IsWellFormedModeText(text)) {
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
        }
    } catch (const Error&) {
    }
    const std::size_t half = size / 2;
    const int forward = CompareModeText(text.substr(0, half), text.substr(half));
    const int backward = CompareModeText(text.substr(half), text.substr(0, half));
    Check((forward < 0 && backward > 0) || (forward > 0 && backward < 0) || (forward == 0 && backward == 0));
    ModeList list;
    list.AddIfAbsent(text.substr(0, half));
    list.AddIfAbsent(text.substr(half));
    list.AddIfAbsent(text);
    for (std::size_t i = 1; i < list.EntryCount(); ++i) {
        Check(CompareModeText(list.EntryAt(static_cast<std::ptrdiff_t>(i - 1)),
                              list.EntryAt(static_cast<std::ptrdiff_t>(i))) < 0);
    }
    return 0;
}
