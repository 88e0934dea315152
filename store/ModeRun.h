#pragma once
// An adapter's run of custom resolutions, the values DALNonStandardModesBCD1,
// 2, ... of its key: their names and numbers, walking and reading the run,
// loading it into the five lists, replacing it (plan, apply, put back on
// failure), the most values a save writes, and what the stored form holds
// that loading ignores or a save changes, in plain words.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ClassLists.h"
#include "model/ModeRecord.h"
#include "store/RegistryAccess.h"
#include "store/RegistryBackend.h"

namespace quorvane {

inline constexpr std::string_view kModeValueStem = "DALNonStandardModesBCD";
inline constexpr std::size_t kModeValueCapacity = 512;  // 64 records

// A save writes t div 8 + 1 values for t entries: the last value is never
// full (with t a multiple of 8 it holds only zeros). 64 values thus hold at
// most 63 x 8 + 7 = 511 entries; 512 entries would take a 65th value. An
// export deletes up to as many numbers as a save writes values.
inline constexpr std::size_t kMostSavedValues = 64;
inline constexpr std::size_t kMostSavedEntries = kMostSavedValues * kRecordsPerBlock - 1;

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

// Opens the key of adapter `deviceKey` for reading in `registry`. Raises
// RegistryError "the key of adapter %s cannot be opened for reading", with
// the refusal's code and the key's path, when it does not open.
void OpenAdapterForReading(RegistryAccess& registry, const std::string& deviceKey);

// The run of adapter `deviceKey` as loading reads it (RunStart::AtOne),
// every value exactly as stored (any type). Raises RegistryError when the
// key does not open for reading (OpenAdapterForReading) or a value cannot
// be read ("adapter %s: " and the read's message).
std::vector<NamedValue> ReadAdapterRun(RegistryBackend& backend, const std::string& deviceKey);

// `error` with "adapter %s: " before its message, its code and name kept.
RegistryError InAdapter(const RegistryError& error, const std::string& deviceKey);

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
    // them. Otherwise an exact replacement replaces the adapter's whole run.
    bool leavesUnnamed = false;
    // The deleted values that are not written again.
    std::vector<std::string> DeletedForGood() const;
};

// The save of `saveList` over `oldRun` (the run a save replaces, as
// ReadRunValues(RunStart::OneOptional) reads it): every old value deleted,
// then t div 8 + 1 blocks written, t the number of entries. Raises when an
// entry does not fit a record. Touches no registry.
RunReplacement PlanRunReplacement(const std::vector<NamedValue>& oldRun, const SaveList& saveList);

// The replacement of `oldRun` by `exact`'s values as given (an import of an
// export): the values of `oldRun` (with `exact.leavesUnnamed` only those it
// names) and those of `beyond` that `exact` deletes go, in number order;
// `exact`'s values are written. `beyond` holds the values outside `oldRun`
// that `exact` deletes or writes, as they stand.
RunReplacement PlanExactReplacement(const std::vector<NamedValue>& oldRun, const std::vector<NamedValue>& beyond,
                                    const RunReplacement& exact);

// The values of the run an exact replacement leaves as they are: the
// numbers among `listed` (the names the adapter's key lists) that `exact`
// neither writes nor deletes, and of them those the driver reads after it
// (from value 1 up to the first number that holds none).
struct ValuesLeft {
    std::set<int> numbers;
    std::set<int> read;
};
ValuesLeft ValuesLeftBy(const std::vector<std::string>& listed, const RunReplacement& exact);

// The names outside `run` that `exact` deletes or writes, in its order:
// the values an exact replacement must read before it changes anything.
std::vector<std::string> NamesBeyondRun(const std::vector<NamedValue>& run, const RunReplacement& exact);

// Carries out the plan on the open key. A deletion that fails goes unnoticed
// (the block of that number replaces the value). A write that fails puts
// `oldRun` (every value the plan deletes or replaces) back exactly as it was,
// removes the values written that it did not hold, then raises "Failed to set
// data for '%s'".
void ApplyRunReplacement(RegistryAccess& registry, const std::vector<NamedValue>& oldRun, const RunReplacement& plan);

// What keeps loading from reading a stored value of the run whole, in plain
// words ("it holds 520 bytes, ..." or "resolution 2 (bytes 9 to 16): its
// height is 0; ..."), in the order loading meets the faults; empty when every
// record reads.
std::string StoredValueFault(const NamedValue& value);

// Where loading the run (as loading reads it) stops and why, in plain words,
// e.g. "DALNonStandardModesBCD2: it holds 520 bytes, ..."; `loadError` (the
// message loading raised) when the values themselves show no fault.
std::string RunFault(const std::vector<NamedValue>& loaded, const std::string& loadError);

// One note for each value of the run whose size leaves bytes after its last
// whole record ("DALNonStandardModesBCD1 holds 12 bytes: ..."); loading
// ignores those bytes.
std::vector<std::string> StrayByteNotes(const std::vector<NamedValue>& run);

// What a save would change in the records loading reads, beyond the user's
// edits, one note each (a save writes every record in its normal form and
// each entry once): records whose bytes 5 and 6 (counted from 1), which
// loading ignores, are not zero ("DALNonStandardModesBCD1, resolution 2
// (1920x1080 60Hz): its bytes 5 and 6 hold 00 01; a save writes them as
// zero"), and entries stored more than once ("1024x768 60Hz is stored 7
// times (DALNonStandardModesBCD1, resolutions 1 to 7); a save keeps it
// once").
std::vector<std::string> SaveChangeNotes(const std::vector<NamedValue>& run);

}  // namespace quorvane
