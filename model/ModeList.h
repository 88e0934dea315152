#pragma once
// One aspect class's list of resolutions, kept in the display order, and the
// flat list that saving writes out.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The order of the lists: character by character, letters without regard to
// case; blank before digits before letters; a text that is the beginning of
// another comes first. Negative, zero or positive like strcmp. Texts that
// differ only in letter case compare equal.
int CompareModeText(std::string_view a, std::string_view b);

// Entries in ascending CompareModeText order, no two equal, at most one
// selected. The selection follows its entry when others are inserted.
class ModeList {
public:
    std::size_t EntryCount() const { return entries_.size(); }
    // Raises "List index out of bounds (%d)" outside 0 to EntryCount() - 1.
    const std::string& EntryAt(std::ptrdiff_t position) const;
    // Position of the entry equal to `text` under the order, or -1.
    std::ptrdiff_t PositionOf(std::string_view text) const;
    // Inserts `text` at its place in the order and gives that place. Callers
    // pass only absent texts. Raises "Unable to insert a line" when memory runs out.
    std::ptrdiff_t Insert(std::string_view text);
    void AddIfAbsent(std::string_view text);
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
    std::vector<std::string> entries_;
    std::ptrdiff_t itemIndex_ = -1;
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
