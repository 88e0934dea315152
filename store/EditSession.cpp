#include "store/EditSession.h"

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
        if (writeRefusal_) registry_.reset();
    }
    if (!writable_ && access != Access::Write) {
        // Read as loading reads: a key that does not open holds nothing.
        registry_ = std::make_unique<RegistryAccess>(backend, ReadAccess);
        if (!registry_->OpenRegistryKey(path)) registry_.reset();
    }
    if (!registry_) return;
    try {
        run_ = ReadRunValues(*registry_, RunStart::OneOptional);
    } catch (const RegistryError& error) {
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
        try {
            LoadRunValues(run_, loaded.lists);
        } catch (const Error& error) {
            loaded.fault = error.what();
        }
    }
    unread_ = loaded.fault;
    return loaded;
}

bool MayReplaceUnread(const std::string& fault, const ReplaceUnreadConsent& consent) {
    return fault.empty() || (consent && consent(fault));
}

bool EditSession::MayReplaceUnread(const ReplaceUnreadConsent& consent) {
    if (!quorvane::MayReplaceUnread(unread_, consent)) return false;
    unread_.clear();
    return true;
}

SavePlan EditSession::Plan(AspectLists& lists) const {
    SavePlan plan;
    plan.entries = lists.Flatten();
    plan.replacement = PlanRunReplacement(run_, lists.Saved());
    plan.replaced = run_;
    return plan;
}

void EditSession::Apply(const SavePlan& plan) {
    if (writeRefusal_) throw *writeRefusal_;
    if (readError_) throw *readError_;
    if (!writable_) throw RegistryError("the adapter's key is not open for writing", win32::kInvalidHandle, "");
    ApplyRunReplacement(*registry_, plan.replaced, plan.replacement);
    keepFault_.clear();
    if (keeper_ == nullptr) return;
    try {
        keeper_->Keep(*backend_, deviceKey_);
    } catch (const Error& error) {
        keepFault_ = error.what();
    }
}

SaveOutcome SaveCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists,
                            const SaveGuards& guards) {
    if (guards.load != nullptr && !MayReplaceUnread(guards.load->StoppedOn(), guards.consent)) {
        return SaveOutcome::Declined;
    }
    if (guards.lock != nullptr && HoldSaveLock(*guards.lock)) return SaveOutcome::OtherProgramSaving;
    const SaveOutcome outcome = SaveCustomModes(backend, deviceKey, lists, guards.keeper, guards.keepFault);
    if (outcome == SaveOutcome::Saved && guards.load != nullptr) guards.load->MarkSaved();
    return outcome;
}

}  // namespace quorvane
