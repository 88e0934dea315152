/*
 * Checks the text order of CompareModeText, the sorted ModeList built on it, and the plain
 * SaveList. ModeList is tested as a set of texts in which letter case and leading zeros do not
 * make a new entry, while the text first given is kept. Its selection belongs to an entry and not
 * to a position, so insertions and removals must shift the index with it. The fixture gives each
 * selection test a fresh list of three entries with the middle one selected.
 */
#include "model/ModeList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/Error.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Reduces a comparison result to -1, 0 or 1, so that the tables depend on its sign and not on its
// size.
int Sign(int value) { return (value > 0) - (value < 0); }

// ---- the order rule -------------------------------------------------------

struct OrderCase {
    const char* first;
    const char* second;
    int expected;  // sign of CompareModeText(first, second)
};

// Each pair is decided at the first differing character. In "1000x100" and "100x100" that is the
// fourth, where the digit 0 ranks before the letter x, so the larger width comes first. A blank
// ranks before a digit, which puts "1280x720 60Hz" before "1280x7200 60Hz".
const OrderCase kOrderCases[] = {
    // Characters, not numbers.
    {"1000x100 60Hz", "100x100 60Hz", -1},
    {"1024x768 100Hz", "1024x768 60Hz", -1},
    {"1280x720 60Hz", "1280x7200 60Hz", -1},
    {"1920x1200 60Hz", "800x600 60Hz", -1},
    {"1920x1080 60Hz", "720x480 60Hz", -1},
    // Ranks: blank, digits, letters (case ignored).
    {" ", "0", -1},
    {"0", "9", -1},
    {"9", "a", -1},
    {"9", "A", -1},
    {"H", "x", -1},
    {"h", "X", -1},
    {"x", "z", -1},
    {"X", "z", -1},
    {"x", "Z", -1},
    {"a", "B", -1},
    {"A", "b", -1},
    // The beginning of a text comes first.
    {"", "a", -1},
    {"1920x1080 60H", "1920x1080 60Hz", -1},
    // Letter case alone makes no difference.
    {"1920X1080 60HZ", "1920x1080 60hz", 0},
    {"abc", "ABC", 0},
    {"", "", 0},
    {"1920x1080 60Hz", "1920x1080 60Hz", 0},
};

TEST(ModeList_CompareModeText, OrderRuleExamplesBothWays) {
    for (const auto& c : kOrderCases) {
        SCOPED_TRACE(std::string("\"") + c.first + "\" vs \"" + c.second + "\"");
        EXPECT_EQ(Sign(CompareModeText(c.first, c.second)), c.expected);
        // Swapping the arguments must flip the sign; a comparison without that property could not
        // be used for sorting.
        EXPECT_EQ(Sign(CompareModeText(c.second, c.first)), -c.expected);
    }
}

TEST(ModeList_CompareModeText, NonAsciiBytesHaveAFixedRankAboveLetters) {
    // Where char is signed this byte is negative, so comparing plain char values would put it
    // before the letters.
    const std::string high(1, static_cast<char>(0xE9));
    EXPECT_LT(CompareModeText("z", high), 0);
    EXPECT_GT(CompareModeText(high, "Z"), 0);
    EXPECT_EQ(CompareModeText(high, high), 0);
}

// ---- entries and presence -------------------------------------------------

TEST(ModeList_EntryCount, EmptyListHasNoEntriesAndNoSelection) {
    ModeList list;
    EXPECT_EQ(list.EntryCount(), 0u);
    EXPECT_EQ(list.ItemIndex(), -1);
    // Without a selection this does nothing, and it raises no error.
    list.RemoveSelected();
    EXPECT_EQ(list.EntryCount(), 0u);
    EXPECT_EQ(list.PositionOf("1920x1080 60Hz"), -1);
}

TEST(ModeList_AddIfAbsent, InsertsAtItsPlaceInTheOrder) {
    ModeList list;
    list.AddIfAbsent("720x480 60Hz");
    list.AddIfAbsent("1920x1080 60Hz");
    EXPECT_EQ(list.EntryAt(0), "1920x1080 60Hz");
    list.AddIfAbsent("1920x1080 75Hz");
    list.AddIfAbsent("1280x720 60Hz");
    list.AddIfAbsent("1920x1080 100Hz");
    // 100Hz stands before 60Hz and 720x480 comes last, since characters decide and not numbers.
    EXPECT_THAT(list.Entries(),
                ElementsAre("1280x720 60Hz", "1920x1080 100Hz", "1920x1080 60Hz", "1920x1080 75Hz", "720x480 60Hz"));
}

TEST(ModeList_AddIfAbsent, TextPresentInOtherLetterCaseChangesNothing) {
    ModeList list;
    list.AddIfAbsent("1920x1080 60Hz");
    list.AddIfAbsent("1920X1080 60HZ");
    list.AddIfAbsent("1920x1080 60hz");
    list.AddIfAbsent("1920x1080 60Hz");
    EXPECT_THAT(list.Entries(), ElementsAre("1920x1080 60Hz"));
}

TEST(ModeList_AddIfAbsent, KeepsTextExactlyAsGiven) {
    ModeList list;
    list.AddIfAbsent("0800X0600 60hZ");
    // Not a mode at all, yet it is accepted with its leading blank, which ranks before the digit
    // 0.
    list.AddIfAbsent(" 1920ax1080 60Hz");
    EXPECT_THAT(list.Entries(), ElementsAre(" 1920ax1080 60Hz", "0800X0600 60hZ"));
}

struct PositionCase {
    const char* text;
    // The index in the sorted list, or -1 if the text is absent.
    std::ptrdiff_t expected;
};

const PositionCase kPositionCases[] = {
    {"1280x720 60Hz", 0},    {"1920x1080 60Hz", 1}, {"720x480 60Hz", 2},
    {"1920X1080 60HZ", 1},   {"720X480 60hz", 2},   {"1920x1080 60H", -1},
    {"1920x1080 60Hz ", -1}, {"1920x1080", -1},     {"", -1},
    {"1920x1080 75Hz", -1},
};

TEST(ModeList_PositionOf, WholeTextLetterCaseIgnored) {
    ModeList list;
    for (const char* text : {"720x480 60Hz", "1920x1080 60Hz", "1280x720 60Hz"}) list.AddIfAbsent(text);
    for (const auto& c : kPositionCases) {
        EXPECT_EQ(list.PositionOf(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ModeList_EntryKey, OneKeyForTheSameNumbersHoweverWritten) {
    // Leading zeros go only when the whole text has the form of a mode. The four digits of 0768
    // shorten to 768, but the five of 01024 rule the text out, as do a sign, an extra blank or a
    // missing unit. A number of zeros alone keeps one 0.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"1024x768 60Hz", "1024x768 60hz"},
        {"1024x0768 60Hz", "1024x768 60hz"},
        {"0800X0600 060HZ", "800x600 60hz"},
        {"0000x0768 0000Hz", "0x768 0hz"},
        // No resolution a record holds: the text in lower case.
        {"01024x768 60Hz", "01024x768 60hz"},
        {"1024x0768  60Hz", "1024x0768  60hz"},
        {" 1024x0768 60Hz", " 1024x0768 60hz"},
        {"1024x0768 60Hz ", "1024x0768 60hz "},
        {"1024x0768 60", "1024x0768 60"},
        {"x0768 60Hz", "x0768 60hz"},
        {"1024x+768 60Hz", "1024x+768 60hz"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EntryKey(c.text), c.key) << '"' << c.text << '"';
}

TEST(ModeList_PositionOf, FindsTheSameNumbersWrittenAnotherWay) {
    ModeList list;
    for (const char* text : {"1024x768 60Hz", "0800x0600 60Hz", "Other"}) list.AddIfAbsent(text);
    ASSERT_THAT(list.Entries(), ElementsAre("0800x0600 60Hz", "1024x768 60Hz", "Other"));
    const PositionCase cases[] = {
        {"1024x0768 60Hz", 1}, {"01024x768 60Hz", -1}, {"1024x768 060HZ", 1},  {"800x600 60Hz", 0},
        {"0800x600 060Hz", 0}, {"800x600 75Hz", -1},   {"800x0600 60Hz ", -1}, {"other", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(list.PositionOf(c.text), c.expected) << '"' << c.text << '"';

    // Adding one of them changes nothing: the list keeps the text it had.
    for (const auto& c : cases) list.AddIfAbsent(c.text);
    EXPECT_THAT(list.Entries(), ElementsAre("01024x768 60Hz", "0800x0600 60Hz", "1024x768 60Hz", "800x0600 60Hz ",
                                            "800x600 75Hz", "Other"));

    // Once the entry written with leading zeros is gone, its numbers are absent.
    list.RemoveAt(list.PositionOf("0800x0600 60Hz"));
    // The removal must also end the match by numbers, or this would still find an entry and
    // AddIfAbsent would refuse the text.
    EXPECT_EQ(list.PositionOf("800x600 60Hz"), -1);
    list.InsertMany({"0640x480 60Hz"});
    // Position 1, because "01024x768 60Hz" is still in front.
    EXPECT_EQ(list.PositionOf("640x0480 60Hz"), 1);
    list.RemoveWhere([](const std::string& entry) { return entry == "0640x480 60Hz"; });
    EXPECT_EQ(list.PositionOf("640x480 60Hz"), -1);
}

TEST(ModeList_Insert, KeepsEntriesSortedWhateverTheOrderOfArrival) {
    std::vector<std::string> texts;
    for (int width : {64, 640, 720, 800, 1000, 1024, 1280, 1366, 1920, 2560, 3840}) {
        for (const char* rest : {"x480 60Hz", "x480 100Hz", "X480 75HZ", "x4800 60Hz", "x48 5Hz"}) {
            texts.push_back(std::to_string(width) + rest);
        }
    }
    // A fixed seed gives the same order of arrival on each run with a given library.
    std::shuffle(texts.begin(), texts.end(), std::mt19937(7));
    ModeList list;
    for (const std::string& text : texts) {
        const std::ptrdiff_t at = list.Insert(text);
        EXPECT_EQ(list.EntryAt(at), text);
    }
    // The texts all differ under CompareModeText, so there is just one sorted order and std::sort,
    // which is not stable, can supply it.
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareModeText(a, b) < 0; });
    EXPECT_EQ(list.Entries(), sorted);
}

TEST(ModeList_InsertMany, GivesTheOrderOfInsertingOneByOne) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"1920x1080 60Hz"},
        {"800x600 60Hz", "1000x100 60Hz", "100x100 60Hz", "1024x768 100Hz", "1024x768 60Hz", "1280x7200 60Hz"},
        {"b", "A", "c ", "c", " ", "0", "Z"},
    };
    for (const std::vector<std::string>& texts : cases) {
        // The first `split` texts go into both lists one by one, the rest in bulk into one of
        // them. The ends of the loop cover a bulk insertion into an empty list and one of no
        // texts. No case repeats a text, so only the order is compared.
        for (std::size_t split = 0; split <= texts.size(); ++split) {
            ModeList many;
            ModeList one;
            for (std::size_t i = 0; i < split; ++i) {
                many.AddIfAbsent(texts[i]);
                one.AddIfAbsent(texts[i]);
            }
            many.InsertMany({texts.begin() + static_cast<std::ptrdiff_t>(split), texts.end()});
            for (std::size_t i = split; i < texts.size(); ++i) one.AddIfAbsent(texts[i]);
            EXPECT_EQ(many.Entries(), one.Entries()) << texts.size() << " texts, " << split << " before";
        }
    }
}

TEST(ModeList_EntryAt, OutsideTheListRaisesAndChangesNothing) {
    ModeList list;
    EXPECT_THAT([&] { list.EntryAt(0); }, ThrowsMessage<Error>(StrEq("List index out of bounds (0)")));
    list.AddIfAbsent("1920x1080 60Hz");
    list.AddIfAbsent("720x480 60Hz");
    list.SetItemIndex(1);
    EXPECT_THAT([&] { list.EntryAt(2); }, ThrowsMessage<Error>(StrEq("List index out of bounds (2)")));
    EXPECT_THAT([&] { list.EntryAt(-1); }, ThrowsMessage<Error>(StrEq("List index out of bounds (-1)")));
    // A removal that fails must leave both the entries and the selection as they were, which the
    // two checks below confirm.
    EXPECT_THAT([&] { list.RemoveAt(5); }, ThrowsMessage<Error>(StrEq("List index out of bounds (5)")));
    EXPECT_THAT(list.Entries(), ElementsAre("1920x1080 60Hz", "720x480 60Hz"));
    EXPECT_EQ(list.ItemIndex(), 1);
}

// ---- selection ------------------------------------------------------------

class ModeListSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* text : {"1280x720 60Hz", "1600x900 60Hz", "1920x1080 60Hz"}) list_.AddIfAbsent(text);
        // The entry is at position 1, with a neighbour on either side, so a change before it and
        // one after it can be told apart.
        list_.SetItemIndex(list_.PositionOf("1600x900 60Hz"));
    }

    // EntryAt raises an error for -1, so this may be called only while something is selected.
    std::string Selected() const { return list_.EntryAt(list_.ItemIndex()); }

    ModeList list_;
};

TEST_F(ModeListSelectionTest, FollowsItsEntryAcrossInsertions) {
    ASSERT_EQ(list_.ItemIndex(), 1);
    list_.AddIfAbsent("1024x576 60Hz");  // before it
    EXPECT_EQ(list_.ItemIndex(), 2);
    EXPECT_EQ(Selected(), "1600x900 60Hz");
    list_.AddIfAbsent("720x480 60Hz");  // after it
    EXPECT_EQ(list_.ItemIndex(), 2);
    // Insert must move the selection just as AddIfAbsent does: 1366 sorts before 1600, so the
    // index goes from 2 to 3.
    list_.Insert("1366x768 60Hz");  // before it
    EXPECT_EQ(list_.ItemIndex(), 3);
    list_.AddIfAbsent("1600X900 60HZ");  // already present
    EXPECT_EQ(list_.ItemIndex(), 3);
    EXPECT_EQ(Selected(), "1600x900 60Hz");
}

TEST_F(ModeListSelectionTest, FollowsItsEntryWhenAnotherIsRemoved) {
    list_.RemoveAt(0);
    EXPECT_EQ(list_.ItemIndex(), 0);
    EXPECT_EQ(Selected(), "1600x900 60Hz");
    list_.RemoveAt(1);
    EXPECT_EQ(Selected(), "1600x900 60Hz");
}

TEST_F(ModeListSelectionTest, EndsWhenItsEntryIsRemoved) {
    list_.RemoveAt(1);
    // The selection does not pass to the entry that moves up into position 1.
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_THAT(list_.Entries(), ElementsAre("1280x720 60Hz", "1920x1080 60Hz"));
}

TEST_F(ModeListSelectionTest, FollowsItsEntryAcrossInsertManyAndRemoveWhere) {
    list_.InsertMany({"720x480 60Hz", "1024x576 60Hz", "1366x768 60Hz"});
    EXPECT_EQ(Selected(), "1600x900 60Hz");
    // Two of the three new entries, 1024x576 and 1366x768, sort before the selected one, so it
    // moves from 1 to 3.
    EXPECT_EQ(list_.ItemIndex(), 3);
    // Matches 1280x720 and 1366x768. Both lie before the selection, and the return value is the
    // number removed.
    EXPECT_EQ(list_.RemoveWhere([](const std::string& entry) { return entry.find("x7") != std::string::npos; }), 2u);
    EXPECT_EQ(Selected(), "1600x900 60Hz");
    EXPECT_EQ(list_.RemoveWhere([](const std::string& entry) { return entry == "1600x900 60Hz"; }), 1u);
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_THAT(list_.Entries(), ElementsAre("1024x576 60Hz", "1920x1080 60Hz", "720x480 60Hz"));
}

TEST_F(ModeListSelectionTest, RemoveSelectedTwiceRemovesOneEntry) {
    list_.RemoveSelected();
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_THAT(list_.Entries(), ElementsAre("1280x720 60Hz", "1920x1080 60Hz"));
    // The first call cleared the selection, so the second has nothing to remove; a neighbour is
    // not taken instead.
    list_.RemoveSelected();
    EXPECT_THAT(list_.Entries(), ElementsAre("1280x720 60Hz", "1920x1080 60Hz"));
}

TEST_F(ModeListSelectionTest, RemoveSelectedOfLastEntry) {
    list_.SetItemIndex(2);
    list_.RemoveSelected();
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_THAT(list_.Entries(), ElementsAre("1280x720 60Hz", "1600x900 60Hz"));
}

TEST_F(ModeListSelectionTest, RemoveAllEndsIt) {
    list_.RemoveAll();
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_EQ(list_.EntryCount(), 0u);
    list_.RemoveSelected();
    EXPECT_EQ(list_.EntryCount(), 0u);
}

TEST_F(ModeListSelectionTest, SettingNoEntryClearsIt) {
    // 3 is one past the last position. An index outside the list clears the selection here,
    // whereas EntryAt and RemoveAt raise an error for it.
    for (std::ptrdiff_t position : {-1, 3, 100, -7}) {
        // Selects an entry again first, so that each value is seen to clear it.
        list_.SetItemIndex(1);
        list_.SetItemIndex(position);
        EXPECT_EQ(list_.ItemIndex(), -1) << position;
    }
    list_.RemoveSelected();
    EXPECT_EQ(list_.EntryCount(), 3u);
}

// ---- SaveList -------------------------------------------------------------

TEST(ModeList_SaveList, KeepsInsertionOrderAndDuplicates) {
    // Unlike ModeList, this list neither sorts nor drops repeats, even exact ones, but it raises
    // the same error for an index outside it.
    SaveList saveList;
    for (const char* text : {"720x480 60Hz", "1920x1080 60Hz", "720x480 60Hz", "720X480 60HZ"}) {
        saveList.Append(text);
    }
    EXPECT_THAT(saveList.Entries(), ElementsAre("720x480 60Hz", "1920x1080 60Hz", "720x480 60Hz", "720X480 60HZ"));
    EXPECT_EQ(saveList.EntryAt(3), "720X480 60HZ");
    EXPECT_THAT([&] { saveList.EntryAt(4); }, ThrowsMessage<Error>(StrEq("List index out of bounds (4)")));
    saveList.RemoveAll();
    EXPECT_THAT(saveList.Entries(), IsEmpty());
}

}  // namespace
}  // namespace quorvane
