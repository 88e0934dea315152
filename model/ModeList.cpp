#include "model/ModeList.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "model/Error.h"
#include "model/TextCase.h"

namespace quorvane {
namespace {

const std::string& CheckedAt(const std::vector<std::string>& entries, std::ptrdiff_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size()) {
        throw Error("List index out of bounds (" + std::to_string(position) + ")");
    }
    return entries[static_cast<std::size_t>(position)];
}

// Inserts into `entries` at `at`, turning exhausted memory into the system's error.
void InsertLine(std::vector<std::string>& entries, std::size_t at, std::string_view text) {
    try {
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::string(text));
    } catch (const std::bad_alloc&) {
        throw Error("Unable to insert a line");
    } catch (const std::length_error&) {
        throw Error("Unable to insert a line");
    }
}

}  // namespace

int CompareModeText(std::string_view a, std::string_view b) {
    // Folding letters to lower case and comparing bytes keeps blank (0x20)
    // below the digits (0x30-0x39) below the letters (0x61-0x7A); every other
    // character keeps its fixed byte rank.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
        const auto cb = static_cast<unsigned char>(FoldCase(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// The number at the start of `text` (one to four decimal digits, then
// `end`), without leading zeros; `text` is moved past `end`. Empty when
// `text` does not start so.
std::string_view NumberBefore(std::string_view& text, std::string_view end) {
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0 || digits > 4 || text.substr(digits, end.size()) != end) return {};
    std::string_view number = text.substr(0, digits);
    while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
    text.remove_prefix(digits + end.size());
    return number;
}

// Whether the entry's key differs from its text in more than letter case.
bool WrittenInAnotherForm(const std::string& entry) { return !EqualIgnoringCase(EntryKey(entry), entry); }

}  // namespace

std::string EntryKey(std::string_view text) {
    std::string key(text);
    for (char& c : key) c = FoldCase(c);
    std::string_view rest = key;
    const std::string_view width = NumberBefore(rest, "x");
    const std::string_view height = width.empty() ? std::string_view{} : NumberBefore(rest, " ");
    const std::string_view refresh = height.empty() ? std::string_view{} : NumberBefore(rest, "hz");
    if (refresh.empty() || !rest.empty()) return key;
    std::string numbers;
    numbers.append(width).append("x").append(height).append(" ").append(refresh).append("hz");
    return numbers;
}

const std::string& ModeList::EntryAt(std::ptrdiff_t position) const { return CheckedAt(entries_, position); }

std::ptrdiff_t ModeList::PositionOf(std::string_view text) const {
    if (const std::ptrdiff_t position = OrderedPositionOf(text); position >= 0) return position;
    // The same numbers written without leading zeros sort at their own place;
    // an entry written with them is looked for only where there is one.
    const std::string key = EntryKey(text);
    if (!EqualIgnoringCase(key, text)) {
        if (const std::ptrdiff_t position = OrderedPositionOf(key); position >= 0) return position;
    }
    if (otherForms_ == 0) return -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (EntryKey(entries_[i]) == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

void ModeList::CountOtherForms() {
    otherForms_ = static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), WrittenInAnotherForm));
}

std::ptrdiff_t ModeList::OrderedPositionOf(std::string_view text) const {
    // The entries are sorted and unique under the order, so a binary search
    // finds the one equal entry.
    const auto it =
        std::lower_bound(entries_.begin(), entries_.end(), text,
                         [](const std::string& entry, std::string_view t) { return CompareModeText(entry, t) < 0; });
    if (it == entries_.end() || CompareModeText(*it, text) != 0) return -1;
    return it - entries_.begin();
}

std::ptrdiff_t ModeList::Insert(std::string_view text) {
    const auto it =
        std::upper_bound(entries_.begin(), entries_.end(), text,
                         [](std::string_view t, const std::string& entry) { return CompareModeText(t, entry) < 0; });
    const std::ptrdiff_t position = it - entries_.begin();
    InsertLine(entries_, static_cast<std::size_t>(position), text);
    if (WrittenInAnotherForm(entries_[static_cast<std::size_t>(position)])) ++otherForms_;
    if (itemIndex_ >= position) ++itemIndex_;
    return position;
}

void ModeList::AddIfAbsent(std::string_view text) {
    if (PositionOf(text) == -1) Insert(text);
}

void ModeList::InsertMany(std::vector<std::string> texts) {
    const auto before = [](std::string_view a, std::string_view b) { return CompareModeText(a, b) < 0; };
    std::sort(texts.begin(), texts.end(), before);
    const std::string selected = itemIndex_ >= 0 ? entries_[static_cast<std::size_t>(itemIndex_)] : std::string();
    std::vector<std::string> merged;
    try {
        merged.reserve(entries_.size() + texts.size());
    } catch (const std::bad_alloc&) {
        throw Error("Unable to insert a line");
    } catch (const std::length_error&) {
        throw Error("Unable to insert a line");
    }
    // Room is reserved: moving the texts over allocates nothing and cannot fail.
    std::merge(std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()),
               std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()), std::back_inserter(merged),
               before);
    entries_ = std::move(merged);
    CountOtherForms();
    if (itemIndex_ >= 0) itemIndex_ = OrderedPositionOf(selected);
}

void ModeList::RemoveAt(std::ptrdiff_t position) {
    if (WrittenInAnotherForm(CheckedAt(entries_, position))) --otherForms_;
    entries_.erase(entries_.begin() + position);
    if (itemIndex_ == position)
        itemIndex_ = -1;
    else if (itemIndex_ > position)
        --itemIndex_;
}

void ModeList::RemoveAll() {
    entries_.clear();
    otherForms_ = 0;
    itemIndex_ = -1;
}

void ModeList::SetItemIndex(std::ptrdiff_t position) {
    const bool valid = position >= 0 && static_cast<std::size_t>(position) < entries_.size();
    itemIndex_ = valid ? position : -1;
}

void ModeList::RemoveSelected() {
    if (itemIndex_ == -1) return;
    RemoveAt(itemIndex_);
    itemIndex_ = -1;
}

const std::string& SaveList::EntryAt(std::ptrdiff_t position) const { return CheckedAt(entries_, position); }

void SaveList::Append(std::string_view text) { InsertLine(entries_, entries_.size(), text); }

}  // namespace quorvane
