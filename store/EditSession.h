#pragma once
// One edit of an adapter's stored resolutions: the one path that the
// window's Save and every changing command of quorvane-cli take.
//
//   lock   a save first holds the save lock (HoldSaveLock, store/SaveLock.h):
//          the window's behind its guards, the tool's when its source opens
//   open   open the adapter's key, read its run once: the values a save
//          replaces, exactly as stored
//   load   the five lists loading makes of that run, and what stopped it
//   change the caller edits the lists
//   plan   the values a save deletes and writes (SavePlan), checked before
//          anything is changed: the 64-value rule, and consent to replace
//          the values a load could not read
//   apply  delete and write; a write that fails puts the run back
//
// The window loads with LoadCustomModes (store/CustomModes.h) and saves with
// SaveCustomModes below, which takes this path; the tool's commands use the
// session directly, one per adapter. The rules of the run itself (its
// numbering, reading, replacing) are store/ModeRun.h's.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "store/CustomModes.h"
#include "store/ModeRun.h"
#include "store/RegistryAccess.h"
#include "store/RegistryBackend.h"
#include "store/SaveLock.h"

namespace quorvane {

class SaveKeeper;

// Asked before a save replaces stored values that the lists do not show,
// since the load stopped on `fault` (its message): true lets the save go on.
// The window asks the user; the tool answers with --force.
using ReplaceUnreadConsent = std::function<bool(const std::string& fault)>;

// The one rule: a save over a load that stopped on `fault` goes on only with
// consent; one over a whole load (empty fault) needs none.
bool MayReplaceUnread(const std::string& fault, const ReplaceUnreadConsent& consent);

// What a save will do, planned before anything is changed.
struct SavePlan {
    std::size_t entries = 0;           // in the save list
    RunReplacement replacement;        // deleted, then written
    std::vector<NamedValue> replaced;  // the old run, exactly as read
    // Of an exact replacement that leaves what it does not name: the values
    // of the run it leaves as they are (ValuesLeftBy).
    ValuesLeft left;
    // More values than a save writes (kMostSavedValues).
    bool TooManyValues() const { return replacement.written.size() > kMostSavedValues; }
    // What a save changes beyond the user's edits (records written in their
    // normal form, identical entries kept once, ...) shows in the difference
    // between `replaced` and `replacement.written`: warnings of it are made
    // from the plan, before Apply.
};

// The lists loading makes of a run, and the error that stopped it.
struct LoadedRun {
    AspectLists lists;
    // Empty when the load read everything. Otherwise the message loading
    // raised, or the read's own error when a value of the run could not be
    // read at all (the lists are then empty).
    std::string fault;
    bool Stopped() const { return !fault.empty(); }
};

class EditSession {
public:
    enum class Access {
        Read,           // loading only
        Write,          // full access; when refused, nothing is opened
        WriteElseRead,  // full access; when refused, opened for reading (the refusal is kept)
    };

    // Opens the adapter's key and reads its run; the caller holds the save
    // lock when it saves (HoldSaveLock). A value of the run that cannot be
    // read is kept as ReadError(); the run is then empty.
    EditSession(RegistryBackend& backend, const std::string& deviceKey, Access access);
    EditSession(EditSession&&) noexcept;
    EditSession& operator=(EditSession&&) noexcept;
    ~EditSession();

    bool Opened() const;
    // Open with full access: Apply may change the key.
    bool Writable() const { return writable_; }
    // Why full access was refused, when it was asked for.
    const std::optional<RegistryError>& WriteRefusal() const { return writeRefusal_; }
    // The run a save replaces: value 1 if present, then 2, 3, ... up to the
    // first missing number from 2 on.
    const std::vector<NamedValue>& Run() const { return run_; }
    const std::optional<RegistryError>& ReadError() const { return readError_; }

    // Loads the run as loading does (LoadRunValues); the fault is kept for
    // MayReplaceUnread.
    LoadedRun Load();
    // The session's lists stand on a load made elsewhere (the window's),
    // which stopped on `fault` (empty: it was whole).
    void LoadedElsewhere(std::string fault) { unread_ = std::move(fault); }
    // True when the load read everything, or `consent` agrees to replace
    // what it could not read. Asked at most once per session.
    bool MayReplaceUnread(const ReplaceUnreadConsent& consent);

    // Flattens `lists` and plans their save over the run. Raises when an
    // entry does not fit a record. Touches no registry.
    SavePlan Plan(AspectLists& lists) const;
    // Flattens `lists` and plans the replacement of the run by `exact`'s
    // values as given (an import of an export), not by blocks of the lists:
    // the run and those values `exact` deletes that are there go, its values
    // are written. The values it deletes or replaces beyond the run are read
    // first and kept with the run, so that a write that fails puts them back.
    // Raises RegistryError when such a value cannot be read, or the key
    // cannot be opened for reading to read them.
    SavePlan PlanExact(AspectLists& lists, const RunReplacement& exact) const;
    // Carries out the plan: raises the refusal when the key is not open for
    // writing, the read error when the run could not be read. A deletion that
    // fails goes unnoticed (the block of that number replaces the value); a
    // write that fails puts the run back as it was, removes the blocks
    // written beyond it, then raises "Failed to set data for '%s'". After
    // it, the keeper given to KeepAfterSave takes its copy.
    void Apply(const SavePlan& plan);

    // After each save Apply carries out, `keeper` keeps a copy of the
    // adapter's run (store/KeptStore.h). Given for the live registry only:
    // a file or hive the user holds keeps nothing.
    void KeepAfterSave(const SaveKeeper* keeper) { keeper_ = keeper; }
    // Why the copy after the last save could not be kept; "" when it was, or
    // when none was to be kept. The save itself stands.
    const std::string& KeepFault() const { return keepFault_; }

private:
    RegistryBackend* backend_ = nullptr;
    std::string deviceKey_;
    const SaveKeeper* keeper_ = nullptr;
    std::string keepFault_;
    std::unique_ptr<RegistryAccess> registry_;
    bool writable_ = false;
    std::optional<RegistryError> writeRefusal_;
    std::optional<RegistryError> readRefusal_;
    std::vector<NamedValue> run_;
    std::optional<RegistryError> readError_;
    std::string unread_;
};

enum class SaveOutcome {
    Saved,
    NothingSaved,  // no adapter selected, or its key could not be opened with full access
    // Only behind the window's guards (SaveBehindGuards): nothing opened.
    Declined,            // the user kept the values the last load could not read
    OtherProgramSaving,  // the save lock was not free after its wait
};

// The window's save. Flattens the lists and replaces the adapter's run of
// values (value 1 if present, then 2, 3, ... up to the first missing number
// from 2 on) by t div 8 + 1 blocks of 64 bytes, t the number of entries;
// values beyond a gap in the numbering stay. Nothing is changed when an
// entry does not fit a record or an old value of the run cannot be read
// (the error is raised). A deletion that fails goes unnoticed (the block of
// that number replaces the value). A write that fails puts the run back
// exactly as it was, removes the blocks written beyond it, then raises
// "Failed to set data for '%s'". One session: open, plan, apply.
SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists);
// The same with a copy kept after the save by `keeper` (none: nothing is
// kept); `keepFault`, when given, gets why it could not be kept ("" when it was).
SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists,
                            const SaveKeeper* keeper, std::string* keepFault);

// What the window's Save goes through before SaveCustomModes: the consent
// when its last load stopped, then the save lock (HoldSaveLock).
struct SaveGuards {
    LoadState* load = nullptr;  // marked saved after a save
    ReplaceUnreadConsent consent;
    SaveLock* lock = nullptr;
    const SaveKeeper* keeper = nullptr;  // keeps a copy after the save (the live registry)
    std::string* keepFault = nullptr;    // why that copy could not be kept, if given
};

// SaveCustomModes behind its guards: Declined when the consent was refused,
// OtherProgramSaving when the lock was not free after its wait; nothing is
// then opened or changed.
SaveOutcome SaveBehindGuards(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists,
                             const SaveGuards& guards);

}  // namespace quorvane
