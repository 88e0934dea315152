#pragma once
// The working copy of an adapter's custom resolutions: one ModeList per
// aspect class and the flat SaveList.
#include <array>
#include <cstddef>
#include <string_view>

#include "model/Ratios.h"
#include "model/ModeList.h"

namespace quorvane {

struct SuggestedEntry {
    AspectClass aspect;
    std::string_view modeText;
};

// The suggested set, class by class in the order in which it is added.
extern const std::array<SuggestedEntry, 19> kSuggestedModes;

class AspectLists {
public:
    ModeList& ListOf(AspectClass aspect) { return lists_[IndexOf(aspect)]; }
    const ModeList& ListOf(AspectClass aspect) const { return lists_[IndexOf(aspect)]; }
    SaveList& Saved() { return saveList_; }
    const SaveList& Saved() const { return saveList_; }

    // Empties the five lists (not the save list).
    void ClearAll();
    // Replaces the content of all five lists by the suggested set; the save
    // list keeps its content.
    void FillSuggested();
    // Rebuilds the save list from the five lists in class order and gives its size.
    std::size_t Flatten();

private:
    std::array<ModeList, kAspectClasses.size()> lists_;
    SaveList saveList_;
};

// True when the five lists hold the same entries in the same order.
bool SameEntries(const AspectLists& a, const AspectLists& b);

}  // namespace quorvane
