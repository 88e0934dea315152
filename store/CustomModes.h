#pragma once
// Loading and saving one adapter's custom resolutions, the values
// DALNonStandardModesBCD1, 2, ... of its key.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ClassLists.h"
#include "store/RegistryAccess.h"
#include "store/RegistryBackend.h"

namespace quorvane {

inline constexpr std::string_view kModeValueStem = "DALNonStandardModesBCD";
inline constexpr std::size_t kModeValueCapacity = 512;  // 64 records

// "DALNonStandardModesBCD" followed by n in plain decimal.
std::string ModeValueName(int n);

// The n of a name ModeValueName(n) gives, in any letter case; nothing for
// any other name (leading zeros, no digits, more than nine digits, other
// characters).
std::optional<int> ModeValueNumber(std::string_view name);

// Where an adapter's run of values begins. Loading reads 1, 2, ... up to
// the first missing number. A save replaces value 1 if present, then 2, 3,
// ... up to the first missing number from 2 on.
enum class RunStart { AtOne, OneOptional };

// Goes through the run's names in order, handing each to `take`, which
// answers whether that value is there (and has used it). Stops at the first
// missing number, a missing value 1 excepted with RunStart::OneOptional.
void WalkModeRun(RunStart start, const std::function<bool(const std::string& name)>& take);

// The run's values in the open key of `registry`, each with its type and
// bytes exactly as stored. Raises "Failed to get data for '%s'" for a value
// that is there but whose data cannot be fetched.
std::vector<NamedValue> ReadRunValues(RegistryAccess& registry, RunStart start);

// Every value of the run in the open key of `registry`, gaps and all (value
// 5 when 3 and 4 are missing, value 70 when 65 is), in number order, each
// named as ModeValueName gives it, with its type and bytes exactly as
// stored, texts too (in UTF-16LE: RegistryAccess::ReadStoredValue); a value
// listed but not then queried is left out. Raises "Failed
// to list the values of '%s'" when the key's values cannot be listed, and
// "Failed to get data for '%s'" for a value whose data cannot be fetched.
std::vector<NamedValue> ReadEveryRunValue(RegistryAccess& registry);

// Files the whole records of one stored value (`bytes`, as read) into the
// list of each record's class, as loading does; bytes after the last whole
// record are ignored. Raises the decoder's error at the first record that
// holds no resolution; what was filed before it stays.
void FileValueRecords(std::span<const std::uint8_t> bytes, AspectLists& lists);

// The values of a run that loading reads: from value 1 up to the first
// missing number (none when value 1 is missing).
std::vector<NamedValue> LoadedValues(const std::vector<NamedValue>& run);

// Files a run read whole into the five lists, cleared first, with the rules
// of loading: from value 1 up to the first missing number, each value read
// as bytes ("Invalid data type for '%s'" for text, a number or more than 512
// bytes), each record decoded. Raises at the first fault, like loading; what
// was filed before it stays.
void LoadRunValues(const std::vector<NamedValue>& run, AspectLists& lists);

struct LoadResult {
    bool adapterOpened = false;  // false: no adapter selected, or its key would not open
    int valuesRead = 0;
};

// Clears the five lists and files every stored record into the list of its
// class. Stops at the first value or record it cannot read by raising the
// error; what was filed before stays in the lists. A load that returns read
// everything there was; one that raised did not.
LoadResult LoadCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                           AspectLists& lists);

// A load that stopped on an error left stored values unread, and a save
// replaces the whole run, the unread values with it. The state of the last
// load, so that a save over an incomplete one asks the user first.
class LoadState {
public:
    // LoadCustomModes. When it raises, the state keeps the error's text and
    // the error goes on to the caller.
    LoadResult Load(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists);
    // True when the last load stopped on an error and no save has since
    // replaced the values it left unread: saving now needs consent.
    bool SaveNeedsConsent() const { return stoppedOn_.has_value(); }
    // The error the last load stopped on; empty after a complete load.
    std::string StoppedOn() const { return stoppedOn_.value_or(std::string()); }
    // A save replaced the stored values by the lists: nothing is left unread.
    void MarkSaved() { stoppedOn_.reset(); }

private:
    std::optional<std::string> stoppedOn_;
};

// What a save does to an adapter's run: deletes values, then writes values
// (REG_BINARY, 64 bytes each); an export file does the same.
struct RunReplacement {
    std::vector<std::string> deleted;  // in number order
    std::vector<NamedValue> written;   // in number order
    // The values written are as the registry holds them, texts in UTF-16LE
    // (a backup's), and are stored byte for byte (RegistryAccess::WriteStoredValue).
    bool asStored = false;
    // A backup that says which numbers it deletes (an export's): the values
    // of the adapter it neither writes nor deletes stay, as regedit leaves
    // them. Otherwise a restore replaces the adapter's whole run.
    bool leavesUnnamed = false;
    // The deleted values that are not written again.
    std::vector<std::string> DeletedForGood() const;
};

// The save of `saveList` over `oldRun` (the run a save replaces, as
// ReadRunValues(RunStart::OneOptional) reads it): every old value deleted,
// then t div 8 + 1 blocks written, t the number of entries. Raises when an
// entry does not fit a record. Touches no registry.
RunReplacement PlanRunReplacement(const std::vector<NamedValue>& oldRun, const SaveList& saveList);

// Carries out the plan on the open key. A deletion that fails goes unnoticed
// (the block of that number replaces the value). A write that fails puts
// `oldRun` (every value the plan deletes or replaces) back exactly as it was,
// removes the values written that it did not hold, then raises "Failed to set
// data for '%s'".
void ApplyRunReplacement(RegistryAccess& registry, const std::vector<NamedValue>& oldRun, const RunReplacement& plan);

enum class SaveOutcome {
    Saved,
    NothingSaved,  // no adapter selected, or its key could not be opened with full access
    // Only behind the window's guards (store/EditSession.h): nothing opened.
    Declined,            // the user kept the values the last load could not read
    OtherProgramSaving,  // the save lock was not free after its wait
};

// Flattens the lists and replaces the adapter's run of values (value 1 if
// present, then 2, 3, ... up to the first missing number from 2 on) by
// t div 8 + 1 blocks of 64 bytes, t the number of entries; values beyond a
// gap in the numbering stay. Nothing is changed when an entry does not fit a
// record or an old value of the run cannot be read (the error is raised). A
// deletion that fails goes unnoticed (the block of that number replaces the
// value). A write that fails puts the run back exactly as it was, removes
// the blocks written beyond it, then raises "Failed to set data for '%s'".
// The save is the edit session's (store/EditSession.h): plan, then apply.
SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey,
                            AspectLists& lists);

}  // namespace quorvane
