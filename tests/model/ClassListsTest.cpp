/*
 * Tests how AspectLists moves mode texts between its lists. Entries go into one list per aspect
 * class, by hand or through FillSuggested, and Flatten then joins those lists in class order into
 * a separate save list and returns its length. The save list is a snapshot: filling or clearing
 * the class lists leaves it as it was until the next Flatten. One test also sends the suggested
 * texts through the mode record encoding and back.
 */
#include "model/ClassLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ModeRecord.h"
#include "model/ModeText.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Written out by hand so that the program's own table is checked against something independent.
// The classes follow one another as 5:4, 4:3, 16:10, 16:9 and Other, with 2 + 2 + 6 + 7 + 2 = 19
// entries.
const std::vector<std::string> kSuggestedInOrder = {
    "1024x820 60Hz", "1280x1024 60Hz", "1024x768 60Hz",  "1280x960 60Hz",  "1024x640 60Hz",
    "1280x800 60Hz", "1440x900 60Hz",  "1600x1000 60Hz", "1760x1100 60Hz", "1920x1200 60Hz",
    "1024x576 60Hz", "1280x720 60Hz",  "1366x768 60Hz",  "1440x810 60Hz",  "1600x900 60Hz",
    "1760x990 60Hz", "1920x1080 60Hz", "1280x768 60Hz",  "720x480 60Hz",
};

class AspectListsTest : public ::testing::Test {
protected:
    ModeList& ListOf(AspectClass aspect) { return lists_.ListOf(aspect); }

    // GoogleTest builds a new fixture for each test, so the lists start empty every time.
    AspectLists lists_;
};

TEST_F(AspectListsTest, EachClassHasItsOwnList) {
    ListOf(AspectClass::Ratio16x9).AddIfAbsent("1920x1080 60Hz");
    for (AspectClass aspect : kAspectClasses) {
        EXPECT_EQ(ListOf(aspect).EntryCount(), aspect == AspectClass::Ratio16x9 ? 1u : 0u)
            << InfoOf(aspect).columnLabel;
    }
}

TEST_F(AspectListsTest, FillSuggestedReplacesEveryListByTheNineteenEntries) {
    ListOf(AspectClass::Ratio5x4).AddIfAbsent("1000x800 60Hz");
    ListOf(AspectClass::Other).AddIfAbsent("1x1 1Hz");
    // This text is also a suggestion, so it must end up in the list once, not twice. The selection
    // set on it must be gone afterwards, with ItemIndex back at -1.
    ListOf(AspectClass::Ratio16x9).AddIfAbsent("1280x720 60Hz");
    ListOf(AspectClass::Ratio16x9).SetItemIndex(0);
    lists_.FillSuggested();

    EXPECT_THAT(ListOf(AspectClass::Ratio5x4).Entries(), ElementsAre("1024x820 60Hz", "1280x1024 60Hz"));
    EXPECT_THAT(ListOf(AspectClass::Ratio4x3).Entries(), ElementsAre("1024x768 60Hz", "1280x960 60Hz"));
    EXPECT_THAT(ListOf(AspectClass::Ratio16x10).Entries(),
                ElementsAre("1024x640 60Hz", "1280x800 60Hz", "1440x900 60Hz", "1600x1000 60Hz", "1760x1100 60Hz",
                            "1920x1200 60Hz"));
    EXPECT_THAT(ListOf(AspectClass::Ratio16x9).Entries(),
                ElementsAre("1024x576 60Hz", "1280x720 60Hz", "1366x768 60Hz", "1440x810 60Hz", "1600x900 60Hz",
                            "1760x990 60Hz", "1920x1080 60Hz"));
    EXPECT_THAT(ListOf(AspectClass::Other).Entries(), ElementsAre("1280x768 60Hz", "720x480 60Hz"));
    for (AspectClass aspect : kAspectClasses) EXPECT_EQ(ListOf(aspect).ItemIndex(), -1);
}

// The one entry flattened earlier stays in the save list although the class lists already hold 19.
TEST_F(AspectListsTest, FillSuggestedLeavesSaveListUntilNextFlatten) {
    ListOf(AspectClass::Other).AddIfAbsent("720x480 60Hz");
    lists_.Flatten();
    lists_.FillSuggested();
    EXPECT_THAT(lists_.Saved().Entries(), ElementsAre("720x480 60Hz"));
    EXPECT_EQ(lists_.Flatten(), 19u);
    EXPECT_THAT(lists_.Saved().Entries(), ElementsAreArray(kSuggestedInOrder));
}

// The record is made from the bare text, without its class, so the tag that comes back has to
// follow from the size alone. Rounded sizes count too: 1366x768 is not exactly 16:9 (1366 * 9 =
// 12294, 768 * 16 = 12288) but must still get the tag of that list.
TEST_F(AspectListsTest, SuggestedEntriesComeBackIntoTheirOwnListAfterSaveAndLoad) {
    lists_.FillSuggested();
    for (AspectClass aspect : kAspectClasses) {
        for (const std::string& entry : ListOf(aspect).Entries()) {
            const auto tagged = DecodeModeRecord(EncodeModeRecord(entry));
            // Stops the test here, since the lines below dereference the optional.
            ASSERT_TRUE(tagged.has_value()) << entry;
            EXPECT_EQ(*tagged, std::string(InfoOf(aspect).tag) + " " + entry);
            EXPECT_EQ(StripAspectTag(*tagged), entry);
        }
    }
}

TEST_F(AspectListsTest, FlattenOfEmptyListsGivesEmptySaveList) {
    // Put straight into the save list, so Flatten has to empty it even when there is nothing to
    // join.
    lists_.Saved().Append("stale 0Hz");
    EXPECT_EQ(lists_.Flatten(), 0u);
    EXPECT_THAT(lists_.Saved().Entries(), IsEmpty());
}

// Classes are added last to first. Within a list the order is that of the text, not of the
// numbers: "1024x768" comes before "800x600" because '1' sorts before '8'.
TEST_F(AspectListsTest, FlattenJoinsInClassOrderWhateverTheOrderOfAdding) {
    ListOf(AspectClass::Other).AddIfAbsent("720x480 60Hz");
    ListOf(AspectClass::Ratio16x9).AddIfAbsent("1920x1080 60Hz");
    ListOf(AspectClass::Ratio16x10).AddIfAbsent("1680x1050 60Hz");
    ListOf(AspectClass::Ratio4x3).AddIfAbsent("800x600 60Hz");
    ListOf(AspectClass::Ratio4x3).AddIfAbsent("1024x768 60Hz");
    ListOf(AspectClass::Ratio5x4).AddIfAbsent("1280x1024 60Hz");
    EXPECT_EQ(lists_.Flatten(), 6u);
    EXPECT_THAT(lists_.Saved().Entries(), ElementsAre("1280x1024 60Hz", "1024x768 60Hz", "800x600 60Hz",
                                                      "1680x1050 60Hz", "1920x1080 60Hz", "720x480 60Hz"));
}

TEST_F(AspectListsTest, FlattenTwiceGivesTheSameSaveList) {
    lists_.FillSuggested();
    EXPECT_EQ(lists_.Flatten(), 19u);
    EXPECT_EQ(lists_.Flatten(), 19u);
    EXPECT_THAT(lists_.Saved().Entries(), ElementsAreArray(kSuggestedInOrder));
}

// Duplicates are refused only within one list; Flatten does not merge equal texts from different
// classes, so 2 + 1 entries give 3.
TEST_F(AspectListsTest, FlattenKeepsTextInTwoListsTwiceAndChangesNoList) {
    ListOf(AspectClass::Other).AddIfAbsent("1920x1080 60Hz");
    ListOf(AspectClass::Ratio16x9).AddIfAbsent("1920x1080 60Hz");
    ListOf(AspectClass::Ratio16x9).AddIfAbsent("1280x720 60Hz");
    // Selects "1920x1080 60Hz", which sorts behind "1280x720 60Hz"; Flatten must not move the
    // selection.
    ListOf(AspectClass::Ratio16x9).SetItemIndex(1);
    EXPECT_EQ(lists_.Flatten(), 3u);
    EXPECT_THAT(lists_.Saved().Entries(), ElementsAre("1280x720 60Hz", "1920x1080 60Hz", "1920x1080 60Hz"));
    EXPECT_THAT(ListOf(AspectClass::Ratio16x9).Entries(), ElementsAre("1280x720 60Hz", "1920x1080 60Hz"));
    EXPECT_EQ(ListOf(AspectClass::Ratio16x9).ItemIndex(), 1);
    EXPECT_THAT(ListOf(AspectClass::Other).Entries(), ElementsAre("1920x1080 60Hz"));
}

TEST_F(AspectListsTest, ClearAllEmptiesTheFiveListsButNotTheSaveList) {
    lists_.FillSuggested();
    // Gives the save list 19 entries, so that a ClearAll reaching too far would show.
    lists_.Flatten();
    lists_.ClearAll();
    for (AspectClass aspect : kAspectClasses) EXPECT_EQ(ListOf(aspect).EntryCount(), 0u);
    EXPECT_EQ(lists_.Saved().EntryCount(), 19u);
}

TEST(AspectLists_SuggestedModes, ListsTheNineteenTextsInClassOrder) {
    // An assertion that ends the test, because the loop indexes both tables by the same i.
    ASSERT_EQ(kSuggestedModes.size(), kSuggestedInOrder.size());
    for (std::size_t i = 0; i < kSuggestedModes.size(); ++i) {
        EXPECT_EQ(kSuggestedModes[i].modeText, kSuggestedInOrder[i]);
        if (i > 0) {
            // Equal neighbours are allowed, as a class has several entries; only a step back to an
            // earlier class fails.
            EXPECT_LE(IndexOf(kSuggestedModes[i - 1].aspect), IndexOf(kSuggestedModes[i].aspect));
        }
    }
}

}  // namespace
}  // namespace quorvane
