/*
 * Carries one adapter's stored run from reading to replacement. The constructor opens the key and
 * reads the run once; Load, Plan and PlanExact work from that copy, and Apply hands it on as the
 * old state beside the new values. Errors met while opening or reading are kept in the session and
 * raised only when a later step depends on them. SaveCustomModes runs open, plan and apply in one
 * go, and SaveBehindGuards puts the consent and the save lock before it.
 */
#include "store/EditSession.h"

#include <utility>

#include "store/DeviceList.h"
#include "store/KeptStore.h"

namespace quorvane {

EditSession::EditSession(RegistryBackend& backend, const std::string& deviceKey, Access access)
    : backend_(&backend), deviceKey_(deviceKey) {
    const std::string path = AdapterKeyPath(deviceKey);
    if (access != Access::Read) {
        registry_ = std::make_unique<RegistryAccess>(backend, FullAccess);
        writeRefusal_ = registry_->OpenRegistryKeyOrRefusal(path);
        writable_ = !writeRefusal_;
        // registry_ is non-null only while its key is open, which is what Opened() tests.
        if (writeRefusal_) registry_.reset();
    }
    if (!writable_ && access != Access::Write) {
        // Read as loading reads: a key that does not open holds nothing.
        registry_ = std::make_unique<RegistryAccess>(backend, ReadAccess);
        readRefusal_ = registry_->OpenRegistryKeyOrRefusal(path);
        if (readRefusal_) registry_.reset();
    }
    if (!registry_) return;
    try {
        run_ = ReadRunValues(*registry_, RunStart::OneOptional);
    } catch (const RegistryError& error) {
        // run_ stays empty here, so an empty run alone does not mean that the adapter stores
        // nothing.
        readError_ = error;
    }
}

EditSession::EditSession(EditSession&&) noexcept = default;
EditSession& EditSession::operator=(EditSession&&) noexcept = default;
EditSession::~EditSession() = default;

bool EditSession::Opened() const { return registry_ != nullptr; }

LoadedRun EditSession::Load() {
    LoadedRun loaded;
    if (readError_) {
        loaded.fault = readError_->what();
    } else {
        // An error ends the load but keeps the lists as filled up to then, beside its message.
        try {
            LoadRunValues(run_, loaded.lists);
        } catch (const Error& error) {
            loaded.fault = error.what();
        }
    }
    unread_ = loaded.fault;
    return loaded;
}

// With a fault and no callback the answer is no.
bool MayReplaceUnread(const std::string& fault, const ReplaceUnreadConsent& consent) {
    return fault.empty() || (consent && consent(fault));
}

bool EditSession::MayReplaceUnread(const ReplaceUnreadConsent& consent) {
    if (!quorvane::MayReplaceUnread(unread_, consent)) return false;
    // Agreement forgets the fault, so later calls pass without asking; a refusal keeps it.
    unread_.clear();
    return true;
}

SavePlan EditSession::Plan(AspectLists& lists) const {
    SavePlan plan;
    // Flatten comes first, since the replacement is planned from Saved().
    plan.entries = lists.Flatten();
    plan.replacement = PlanRunReplacement(run_, lists.Saved());
    plan.replaced = run_;
    return plan;
}

SavePlan EditSession::PlanExact(AspectLists& lists, const RunReplacement& exact) const {
    SavePlan plan = Plan(lists);
    std::vector<NamedValue> beyond;
    const std::vector<std::string> names = NamesBeyondRun(run_, exact);
    // The key is read again only when `exact` reaches past the run. After a read error that is
    // skipped, as Apply will raise the error anyway.
    if ((!names.empty() || exact.leavesUnnamed) && !readError_) {
        // With no key open at least one refusal is set: Write leaves only the write refusal, Read
        // only the read refusal, and WriteElseRead both, of which the later one is reported.
        if (!registry_) {
            // Open for neither writing nor reading.
            const RegistryError& refusal = readRefusal_ ? *readRefusal_ : *writeRefusal_;
            throw RegistryError("the key of adapter " + deviceKey_ + " cannot be opened for reading", refusal.Code(),
                                refusal.Name());
        }
        try {
            for (const std::string& name : names) {
                // A name that is not stored gives no value and so nothing to put back.
                if (std::optional<NamedValue> value = registry_->ReadRegistryValue(name))
                    beyond.push_back(std::move(*value));
            }
            if (exact.leavesUnnamed) plan.left = ValuesLeftBy(registry_->RegistryValueNames(), exact);
        } catch (const RegistryError& error) {
            throw InAdapter(error, deviceKey_);
        }
    }
    plan.replacement = PlanExactReplacement(run_, beyond, exact);
    plan.replaced.insert(plan.replaced.end(), beyond.begin(), beyond.end());
    return plan;
}

void EditSession::Apply(const SavePlan& plan) {
    if (writeRefusal_) throw *writeRefusal_;
    if (readError_) throw *readError_;
    // Reached by a session opened with Access::Read, which was never refused writing because it
    // never asked.
    if (!writable_) throw RegistryError("the adapter's key is not open for writing", win32::kInvalidHandle, "");
    ApplyRunReplacement(*registry_, plan.replaced, plan.replacement);
    keepFault_.clear();
    if (keeper_ == nullptr) return;
    try {
        keeper_->Keep(*backend_, deviceKey_);
    } catch (const Error& error) {
        // The registry is already changed at this point, so a failed copy is noted and not raised.
        keepFault_ = error.what();
    }
}

SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists) {
    return SaveCustomModes(backend, deviceKey, lists, nullptr, nullptr);
}

SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists,
                            const SaveKeeper* keeper, std::string* keepFault) {
    // Runs before the early returns, so the lists are flattened even when nothing is saved.
    lists.Flatten();
    if (!deviceKey) return SaveOutcome::NothingSaved;
    EditSession session(backend, *deviceKey, EditSession::Access::Write);
    if (!session.Opened()) return SaveOutcome::NothingSaved;
    // Everything that can fail comes before the first change: the values
    // replaced and the blocks to write.
    if (session.ReadError()) throw *session.ReadError();
    // Must precede Apply, which calls the keeper itself.
    session.KeepAfterSave(keeper);
    session.Apply(session.Plan(lists));
    if (keepFault != nullptr) *keepFault = session.KeepFault();
    return SaveOutcome::Saved;
}

SaveOutcome SaveBehindGuards(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists,
                             const SaveGuards& guards) {
    // Consent comes before the lock, so the lock is not held while the question is open, and a
    // refusal never touches it.
    if (guards.load != nullptr && !MayReplaceUnread(guards.load->StoppedOn(), guards.consent)) {
        return SaveOutcome::Declined;
    }
    if (guards.lock != nullptr && HoldSaveLock(*guards.lock)) return SaveOutcome::OtherProgramSaving;
    const SaveOutcome outcome = SaveCustomModes(backend, deviceKey, lists, guards.keeper, guards.keepFault);
    // Only a real save clears the stopped load; after NothingSaved or an error the next save asks
    // again.
    if (outcome == SaveOutcome::Saved && guards.load != nullptr) guards.load->MarkSaved();
    return outcome;
}

}  // namespace quorvane
