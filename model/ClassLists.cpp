/*
 * Keeps one working list of modes per aspect class and joins them into the flat save list on
 * request. Nothing here ties the two together: after a class list changes, the save list stays as
 * it was until Flatten runs again. SameEntries compares the class lists alone.
 */
#include "model/ClassLists.h"

namespace quorvane {

const std::array<SuggestedEntry, 19> kSuggestedModes{{
    {AspectClass::Ratio5x4, "1024x820 60Hz"},    {AspectClass::Ratio5x4, "1280x1024 60Hz"},
    {AspectClass::Ratio4x3, "1024x768 60Hz"},    {AspectClass::Ratio4x3, "1280x960 60Hz"},
    {AspectClass::Ratio16x10, "1024x640 60Hz"},  {AspectClass::Ratio16x10, "1280x800 60Hz"},
    {AspectClass::Ratio16x10, "1440x900 60Hz"},  {AspectClass::Ratio16x10, "1600x1000 60Hz"},
    {AspectClass::Ratio16x10, "1760x1100 60Hz"}, {AspectClass::Ratio16x10, "1920x1200 60Hz"},
    {AspectClass::Ratio16x9, "1024x576 60Hz"},   {AspectClass::Ratio16x9, "1280x720 60Hz"},
    {AspectClass::Ratio16x9, "1366x768 60Hz"},   {AspectClass::Ratio16x9, "1440x810 60Hz"},
    {AspectClass::Ratio16x9, "1600x900 60Hz"},   {AspectClass::Ratio16x9, "1760x990 60Hz"},
    {AspectClass::Ratio16x9, "1920x1080 60Hz"},  {AspectClass::Other, "1280x768 60Hz"},
    {AspectClass::Other, "720x480 60Hz"},
}};

void AspectLists::ClearAll() {
    for (ModeList& list : lists_) list.RemoveAll();
}

void AspectLists::FillSuggested() {
    // Without this the suggested entries would mix with those already in the lists.
    ClearAll();
    for (const SuggestedEntry& entry : kSuggestedModes) ListOf(entry.aspect).Insert(entry.modeText);
}

std::size_t AspectLists::Flatten() {
    // Emptied first, so a second call rebuilds the list instead of doubling its entries.
    saveList_.RemoveAll();
    for (const ModeList& list : lists_) {
        for (const std::string& entry : list.Entries()) saveList_.Append(entry);
    }
    return saveList_.EntryCount();
}

bool SameEntries(const AspectLists& a, const AspectLists& b) {
    for (AspectClass aspect : kAspectClasses) {
        // Order counts: the same entries in another order are a difference.
        if (a.ListOf(aspect).Entries() != b.ListOf(aspect).Entries()) return false;
    }
    return true;
}

}  // namespace quorvane
