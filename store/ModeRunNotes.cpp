// What the stored form of a run holds that loading ignores or stops on, and
// what a save changes beyond the user's edits, in plain words.
#include "store/ModeRun.h"

#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "model/ModeText.h"

namespace quorvane {

// The checks go from the whole value to its single records: type, then size, then each record in
// turn. The first fault found is the one returned, and an empty string means none. Types other
// than the three refused here are judged by their bytes alone, as CheckReadableAsBinary does, and
// a value of no bytes has no fault.
std::string StoredValueFault(const NamedValue& value) {
    if (value.type == win32::kRegSz || value.type == win32::kRegExpandSz) {
        return "it holds text (" + std::string(value.type == win32::kRegSz ? "REG_SZ" : "REG_EXPAND_SZ") +
               ") where the driver expects bytes (REG_BINARY)";
    }
    if (value.type == win32::kRegDword)
        return "it holds a number (REG_DWORD) where the driver expects bytes (REG_BINARY)";
    if (value.bytes.size() > kModeValueCapacity) {
        return "it holds " + std::to_string(value.bytes.size()) + " bytes, more than the " +
               std::to_string(kModeValueCapacity) + " (64 resolutions) that a value can hold";
    }
    // The bound admits whole records only, so the fixed-size span never reaches past the data. A
    // shorter tail is no fault here; StrayByteNotes reports it.
    for (std::size_t i = 0; i + kModeRecordSize <= value.bytes.size(); i += kModeRecordSize) {
        const std::span<const std::uint8_t, kModeRecordSize> record(value.bytes.data() + i, kModeRecordSize);
        if (std::string fault = RecordFault(record); !fault.empty()) {
            // Resolutions and bytes are counted from 1: i equal to twice kModeRecordSize gives
            // resolution 3. RunFault tests for the leading word "resolution", so the two must
            // change together.
            return "resolution " + std::to_string(i / kModeRecordSize + 1) + " (bytes " + std::to_string(i + 1) +
                   " to " + std::to_string(i + kModeRecordSize) + "): " + fault;
        }
    }
    return {};
}

// The first faulty value in run order explains the failure better than the general error, so
// loadError is given only when no value has a fault.
std::string RunFault(const std::vector<NamedValue>& loaded, const std::string& loadError) {
    for (const NamedValue& value : loaded) {
        if (const std::string fault = StoredValueFault(value); !fault.empty()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. It yields "name, resolution 3 (bytes ..." but "name: it holds text
            // ...".
            return value.name + (fault.rfind("resolution", 0) == 0 ? ", " : ": ") + fault;
        }
    }
    return loadError;
}

std::vector<std::string> StrayByteNotes(const std::vector<NamedValue>& run) {
    std::vector<std::string> notes;
    for (const NamedValue& value : run) {
        const std::size_t size = value.bytes.size();
        // An empty value has remainder 0 and gets no note. A faulty value is skipped too, since
        // RunFault already speaks for it.
        if (size % kModeRecordSize == 0 || !StoredValueFault(value).empty()) continue;
        const std::size_t records = size / kModeRecordSize;
        notes.push_back(value.name + " holds " + std::to_string(size) + " bytes: " + std::to_string(records) +
                        (records == 1 ? " resolution" : " resolutions") + " and " +
                        std::to_string(size % kModeRecordSize) +
                        " stray bytes after them, which are no whole record and are ignored");
    }
    return notes;
}

namespace {

// "resolution 3", "resolutions 1 to 7", "resolutions 1, 4 and 6" of one value.
std::string ResolutionsText(const std::vector<std::size_t>& numbers) {
    // The list must not be empty, as front and back are read unchecked; SaveChangeNotes adds a
    // number as soon as it creates a list.
    if (numbers.size() == 1) return "resolution " + std::to_string(numbers.front());
    bool consecutive = true;
    for (std::size_t i = 1; i < numbers.size(); ++i) consecutive = consecutive && numbers[i] == numbers[i - 1] + 1;
    if (consecutive) return "resolutions " + std::to_string(numbers.front()) + " to " + std::to_string(numbers.back());
    std::string text = "resolutions ";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // For 1, 4 and 6 the separators are nothing, ", " and " and ".
        text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
    }
    return text;
}

}  // namespace

// Notes on ignored bytes are added while the records are walked; repeated entries can be counted
// only after the walk, so their notes follow, in order of first appearance.
std::vector<std::string> SaveChangeNotes(const std::vector<NamedValue>& run) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<std::string> notes;
    // Entry text -> where it stands: value name -> resolution numbers, in run order.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::size_t>>>>> places;
    std::unordered_map<std::string, std::size_t> index;  // entry text -> its place in `places`
    for (const NamedValue& value : run) {
        if (!StoredValueFault(value).empty()) break;  // loading stops there
        for (std::size_t i = 0; i + kModeRecordSize <= value.bytes.size(); i += kModeRecordSize) {
            const std::span<const std::uint8_t, kModeRecordSize> record(value.bytes.data() + i, kModeRecordSize);
            const std::optional<std::string> tagged = DecodeModeRecord(record);
            if (!tagged) continue;
            const std::string mode = StripAspectTag(*tagged);
            // Derived from the offset, so records skipped above still count and the numbers match
            // those of StoredValueFault.
            const std::size_t number = i / kModeRecordSize + 1;
            if (record[4] != 0 || record[5] != 0) {
                notes.push_back(value.name + ", resolution " + std::to_string(number) + " (" + mode +
                                "): its bytes 5 and 6 hold " +
                                std::string{kHex[record[4] >> 4], kHex[record[4] & 0xF], ' ', kHex[record[5] >> 4],
                                            kHex[record[5] & 0xF]} +
                                ", which loading ignores; a save writes them as zero");
            }
            // The size before the insertion is the index the new entry will get, so the push_back
            // must follow at once. For a known entry emplace changes nothing and gives the old
            // index.
            const auto [known, added] = index.emplace(mode, places.size());
            if (added) places.push_back({mode, {}});
            // Taken after the push_back, which may move the elements; it is good for this pass of
            // the loop only.
            auto* entry = &places[known->second];
            // Records of one value come one after another, so comparing with the last group is
            // enough to start a new one.
            if (entry->second.empty() || entry->second.back().first != value.name)
                entry->second.push_back({value.name, {}});
            entry->second.back().second.push_back(number);
        }
    }
    for (const auto& [mode, where] : places) {
        std::size_t times = 0;
        std::string at;
        for (const auto& [name, numbers] : where) {
            times += numbers.size();
            at += (at.empty() ? "" : "; ") + name + ", " + ResolutionsText(numbers);
        }
        // The count runs over all values: resolutions 1 and 4 of one value and 2 of the next make
        // 3 times.
        if (times < 2) continue;
        notes.push_back(mode + " is stored " + std::to_string(times) + " times (" + at + "); a save keeps it once");
    }
    return notes;
}

}  // namespace quorvane
