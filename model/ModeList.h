#pragma once
// One aspect class's list of resolutions, kept in the display order, and the
// flat list that saving writes out.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// The order of the lists: character by character, letters without regard to
// case; blank before digits before letters; a text that is the beginning of
// another comes first. Negative, zero or positive like strcmp. Texts that
// differ only in letter case compare equal.
int CompareModeText(std::string_view a, std::string_view b);

// What makes two texts one entry of a list: the text with its letters folded
// to lower case, and a resolution's numbers (one to four decimal digits each,
// as a record holds them) without leading zeros. Texts that differ only in
// letter case (CompareModeText gives 0) are one entry, and so are texts of
// the same width, height and refresh rate however they write them
// ("1024x0768 60Hz" and "1024x768 60Hz"): they are stored as the same record.
std::string EntryKey(std::string_view text);

// Entries in ascending CompareModeText order, no two of them one entry
// (EntryKey), at most one selected. Each entry keeps its text as it was
// given. The selection follows its entry when others are inserted.
class ModeList {
public:
    std::size_t EntryCount() const { return entries_.size(); }
    // Raises "List index out of bounds (%d)" outside 0 to EntryCount() - 1.
    const std::string& EntryAt(std::ptrdiff_t position) const;
    // Position of the entry that is one entry with `text` (EntryKey), or -1.
    std::ptrdiff_t PositionOf(std::string_view text) const;
    // Inserts `text` at its place in the order and gives that place. Callers
    // pass only absent texts. Raises "Unable to insert a line" when memory runs out.
    std::ptrdiff_t Insert(std::string_view text);
    void AddIfAbsent(std::string_view text);
    // Inserts many texts at once, each at its place in the order, in time
    // n log n rather than n per text. Callers pass only texts that are
    // absent and no two of them one entry. The selection follows its entry.
    void InsertMany(std::vector<std::string> texts);
    // Removes every entry for which `doomed` is true in one pass; the
    // selection follows its entry, or ends when its entry is removed.
    template <typename Predicate>
    std::size_t RemoveWhere(Predicate doomed) {
        const std::string* selected = itemIndex_ >= 0 ? &entries_[static_cast<std::size_t>(itemIndex_)] : nullptr;
        std::ptrdiff_t newIndex = -1;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (doomed(std::as_const(entries_[i]))) continue;
            if (&entries_[i] == selected) newIndex = static_cast<std::ptrdiff_t>(kept);
            if (kept != i) entries_[kept] = std::move(entries_[i]);
            ++kept;
        }
        const std::size_t removed = entries_.size() - kept;
        entries_.resize(kept);
        itemIndex_ = newIndex;
        CountOtherForms();
        return removed;
    }
    // Removes the entry; removing the selected entry leaves no selection.
    void RemoveAt(std::ptrdiff_t position);
    void RemoveAll();
    std::ptrdiff_t ItemIndex() const { return itemIndex_; }
    // Selects the entry at `position`; -1 (or any position without an entry) clears.
    void SetItemIndex(std::ptrdiff_t position);
    // Removes the selected entry, if any; afterwards nothing is selected.
    void RemoveSelected();
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    // Position of the entry equal to `text` under the order, or -1.
    std::ptrdiff_t OrderedPositionOf(std::string_view text) const;
    void CountOtherForms();

    std::vector<std::string> entries_;
    std::ptrdiff_t itemIndex_ = -1;
    // How many entries write a resolution's numbers with leading zeros: only
    // these need a look beyond the order to find them by their numbers.
    std::size_t otherForms_ = 0;
};

// The five lists joined in class order, as saving writes them: insertion
// order, no sorting, duplicates kept.
class SaveList {
public:
    std::size_t EntryCount() const { return entries_.size(); }
    const std::string& EntryAt(std::ptrdiff_t position) const;
    void Append(std::string_view text);
    void RemoveAll() { entries_.clear(); }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

}  // namespace quorvane
