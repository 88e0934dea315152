/*
 * Holds a registry as a tree of keys in memory, with switches to refuse rights and to make a
 * chosen call fail. Lookups walk from the root part by part, and an opened key shares ownership of
 * its node and of the registry's state, so it outlives the key's deletion and can report it. In
 * the Unicode form, names are held as UTF-8 and texts as UTF-16LE, and the RegistryBackend calls
 * and opened keys convert from and to ANSI. The direct methods, such as SetValue and GetValue,
 * take paths and names as held and bypass injected failures, call counts and denied rights.
 */
#include "store/backends/MemoryRegistry.h"

#include <algorithm>
#include <array>
#include <map>

#include "store/AnsiText.h"
#include "store/RegistryPath.h"
#include "store/backends/HeldName.h"

namespace quorvane {

namespace {

// Taken out of both requested and denied rights, because one tree serves the 32-bit and the 64-bit
// view alike.
constexpr std::uint32_t kViewFlags = win32::kKeyWow64_64Key | win32::kKeyWow64_32Key;
constexpr std::string_view kSystemSid = "S-1-5-18";
constexpr std::string_view kAdministratorsSid = "S-1-5-32-544";

// Subkeys and values in creation order, found through an index by their
// letter-case-folded names. A removal leaves an empty slot behind rather than
// moving everything after it, so that removing many entries takes time in
// proportion to their number; the slots are squeezed out once they make up
// half of the list.
struct Node {
    // The spelling given when the key was created; lookups use the folded form, so naming the key
    // later in other letter case leaves this as it is.
    std::string name;
    std::size_t slot = 0;                        // its place in the parent's `subkeys`
    std::vector<std::shared_ptr<Node>> subkeys;  // nullptr: removed
    // Must equal the number of empty slots in `subkeys`, since RemoveChild decides by it when to
    // squeeze the list.
    std::size_t removedSubkeys = 0;
    std::map<std::string, std::shared_ptr<Node>, std::less<>> subkeyIndex;
    std::vector<std::optional<NamedValue>> values;  // nullopt: removed
    std::size_t removedValues = 0;
    // Folded name to position in `values`. Positions shift when Remove squeezes the list, so they
    // are rewritten there.
    std::map<std::string, std::size_t, std::less<>> valueIndex;
    // Rights that OpenKey refuses. Keys already open keep the rights they were opened with.
    std::uint32_t denied = 0;
    // Set when this key or one above it is removed. An open MemoryKey may keep the node alive
    // after that and answers kKeyDeleted because of this flag.
    bool deleted = false;
    // Who may change the key; none given: Administrators own it, they and
    // SYSTEM may change it.
    std::optional<KeyWriters> writers;

    std::shared_ptr<Node> Child(std::string_view childName) const {
        const auto it = subkeyIndex.find(FoldHeldName(childName));
        return it == subkeyIndex.end() ? nullptr : it->second;
    }
    // The caller must have found no child of this name: for a duplicate, the index would keep the
    // old entry while `subkeys` gained a second node that no lookup reaches. The reference stays
    // good while the child is in the tree, as nodes are allocated one by one.
    Node& AddChild(std::string_view childName) {
        auto child = std::make_shared<Node>();
        child->name = std::string(childName);
        child->slot = subkeys.size();
        subkeys.push_back(child);
        subkeyIndex.emplace(FoldHeldName(childName), child);
        return *child;
    }
    bool RemoveChild(std::string_view childName) {
        const auto it = subkeyIndex.find(FoldHeldName(childName));
        if (it == subkeyIndex.end()) return false;
        // Done while the index still holds the node, so that keys open on it or below it learn of
        // the removal before the tree lets go.
        it->second->MarkDeleted();
        subkeys[it->second->slot].reset();
        subkeyIndex.erase(it);
        // Strictly more than half: with 4 slots, the second removal (4 > 4) leaves the list alone
        // and the third (6 > 4) squeezes it to the one child left. A squeeze of n slots thus
        // follows more than n / 2 removals, which pays for the pass over the list.
        if (++removedSubkeys * 2 > subkeys.size()) {
            std::erase(subkeys, nullptr);
            // Each child behind a squeezed-out slot has moved forward; a stale `slot` would make a
            // later removal empty a sibling's place.
            for (std::size_t i = 0; i < subkeys.size(); ++i) subkeys[i]->slot = i;
            removedSubkeys = 0;
        }
        return true;
    }
    // The pointer leads into `values`, so it holds only until a Put adds a value or a Remove takes
    // one out.
    NamedValue* Value(std::string_view valueName) {
        const auto it = valueIndex.find(FoldHeldName(valueName));
        return it == valueIndex.end() ? nullptr : &*values[it->second];
    }
    // Replacing a value keeps its place in the order and the spelling of its name; only type and
    // bytes change. The bytes are copied, so the caller's buffer may go afterwards.
    void Put(std::string_view valueName, std::uint32_t type, std::span<const std::uint8_t> bytes) {
        if (NamedValue* value = Value(valueName)) {
            value->type = type;
            value->bytes.assign(bytes.begin(), bytes.end());
        } else {
            // The index entry comes before the push_back because size() is at this point the
            // position the new value will get.
            valueIndex.emplace(FoldHeldName(valueName), values.size());
            values.push_back(NamedValue{std::string(valueName), type, {bytes.begin(), bytes.end()}});
        }
    }
    bool Remove(std::string_view valueName) {
        const auto it = valueIndex.find(FoldHeldName(valueName));
        if (it == valueIndex.end()) return false;
        values[it->second].reset();
        valueIndex.erase(it);
        if (++removedValues * 2 > values.size()) {
            std::erase(values, std::nullopt);
            // The names are in the index already, so this only corrects positions; the removed
            // name was erased above and does not come back.
            for (std::size_t i = 0; i < values.size(); ++i) valueIndex[FoldHeldName(values[i]->name)] = i;
            removedValues = 0;
        }
        return true;
    }
    std::vector<NamedValue> LiveValues() const {
        std::vector<NamedValue> live;
        live.reserve(values.size() - removedValues);
        for (const auto& value : values) {
            if (value) live.push_back(*value);
        }
        return live;
    }
    // A deep copy that shares no node with the original. Values are copied with their empty slots,
    // because the copied index refers to those positions and `removedValues` counts them.
    // `deleted` is left at false.
    std::shared_ptr<Node> Copy() const {
        auto copy = std::make_shared<Node>();
        copy->name = name;
        copy->values = values;
        copy->removedValues = removedValues;
        copy->valueIndex = valueIndex;
        copy->denied = denied;
        copy->writers = writers;
        for (const auto& child : subkeys) {
            if (!child) continue;
            copy->subkeys.push_back(child->Copy());
            // Removed children are not copied, so slots are numbered afresh: with the middle one
            // of three removed, the third goes from slot 2 to slot 1. `removedSubkeys` can
            // therefore stay 0 in the copy.
            copy->subkeys.back()->slot = copy->subkeys.size() - 1;
            copy->subkeyIndex.emplace(FoldHeldName(child->name), copy->subkeys.back());
        }
        return copy;
    }
    // Goes down the whole subtree, because a key open several levels below the removed one must
    // also report the deletion.
    void MarkDeleted() {
        deleted = true;
        for (const auto& child : subkeys) {
            if (child) child->MarkDeleted();
        }
    }
};

struct Fault {
    int remaining = 0;  // 0: none armed
    long code = win32::kSuccess;
};

// Sizes the arrays that are indexed by Operation, so it must grow with that enumeration.
constexpr std::size_t kOperationCount = 5;

}  // namespace

// Shared by the registry and the keys opened from it, so a key stays usable after the registry
// object is moved or destroyed.
struct MemoryRegistry::State {
    TextForm form = TextForm::Ansi;
    std::shared_ptr<Node> root = std::make_shared<Node>();
    std::array<Fault, kOperationCount> faults{};
    std::array<int, kOperationCount> calls{};
    int openKeys = 0;

    // Counts the call; the injected code when this is the call to fail.
    long Call(Operation operation) {
        const auto index = static_cast<std::size_t>(operation);
        ++calls[index];
        Fault& fault = faults[index];
        // Fires once: armed with 3, two calls pass, the third brings the count to 0 and returns
        // the code, and later calls pass again because 0 means none armed.
        if (fault.remaining > 0 && --fault.remaining == 0) return fault.code;
        return win32::kSuccess;
    }

    // Expects the path as held, so in the Unicode form callers with ANSI text convert it first. A
    // path without parts gives the root.
    std::shared_ptr<Node> Find(std::string_view path) const {
        std::shared_ptr<Node> node = root;
        for (std::string_view part : SplitRegistryPath(path)) {
            node = node->Child(part);
            if (!node) return nullptr;
        }
        return node;
    }

    // Makes the missing keys along the path and leaves those present untouched. The raw pointer
    // suffices because the tree owns each node it passes.
    Node& Create(std::string_view path) {
        Node* node = root.get();
        for (std::string_view part : SplitRegistryPath(path)) {
            const std::shared_ptr<Node> child = node->Child(part);
            node = child ? child.get() : &node->AddChild(part);
        }
        return *node;
    }
};

namespace {

std::string_view TextOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A value's bytes as its key gives them: REG_SZ and REG_EXPAND_SZ in ANSI,
// every other type as held.
std::vector<std::uint8_t> AnsiBytesOf(const NamedValue& value, MemoryRegistry::TextForm form) {
    // Only texts held as UTF-16LE need converting; in the ANSI form the bytes already are what a
    // key gives.
    if (form != MemoryRegistry::TextForm::Unicode || !win32::IsAnsiGivenType(value.type)) return value.bytes;
    const std::string ansi = AnsiFromUtf16Le(TextOf(value.bytes));
    return {ansi.begin(), ansi.end()};
}

// An open key: a node together with the rights granted at opening, which are tested on each use.
// It can't be copied, so `openKeys` goes up and down once for each object.
class MemoryKey : public RegistryKey {
public:
    MemoryKey(std::shared_ptr<MemoryRegistry::State> state, std::shared_ptr<Node> node, std::uint32_t rights,
              std::string path)
        : state_(std::move(state)), node_(std::move(node)), rights_(rights), path_(std::move(path)) {
        ++state_->openKeys;
    }
    ~MemoryKey() override { --state_->openKeys; }
    MemoryKey(const MemoryKey&) = delete;
    MemoryKey& operator=(const MemoryKey&) = delete;

    RegistryResult<ValueInfo> QueryValueInfo(std::string_view name) override {
        if (const long code = Check(MemoryRegistry::Operation::QueryInfo, win32::kKeyQueryValue)) {
            return RegistryRefusal(code, name);
        }
        const NamedValue* value = node_->Value(Held(name));
        if (!value) return RegistryRefusal(win32::kFileNotFound, name);
        // The size is taken after conversion, so that it agrees with what QueryValueData returns:
        // "Ab" with its terminator is held as 6 bytes in the Unicode form but reported as 3.
        return ValueInfo{value->type, static_cast<std::uint32_t>(Given(*value).size())};
    }

    RegistryResult<ValueData> QueryValueData(std::string_view name, std::uint32_t capacity) override {
        if (const long code = Check(MemoryRegistry::Operation::QueryData, win32::kKeyQueryValue)) {
            return RegistryRefusal(code, name);
        }
        const NamedValue* value = node_->Value(Held(name));
        if (!value) return RegistryRefusal(win32::kFileNotFound, name);
        std::vector<std::uint8_t> bytes = Given(*value);
        // The limit applies to the converted bytes. An exact fit succeeds; anything larger is
        // refused without partial data.
        if (bytes.size() > capacity) return RegistryRefusal(win32::kMoreData, name);
        return ValueData{value->type, std::move(bytes)};
    }

    RegistryResult<> SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) override {
        return Set(name, type, bytes, true);
    }

    // Gives texts as UTF-16LE whichever form the registry holds. It counts as QueryData, so it
    // shares its call count and injected failure with QueryValueData.
    RegistryResult<ValueData> QueryStoredData(std::string_view name) override {
        if (const long code = Check(MemoryRegistry::Operation::QueryData, win32::kKeyQueryValue)) {
            return RegistryRefusal(code, name);
        }
        const NamedValue* value = node_->Value(Held(name));
        if (!value) return RegistryRefusal(win32::kFileNotFound, name);
        if (Unicode() || !win32::IsAnsiGivenType(value->type)) return ValueData{value->type, value->bytes};
        const std::string stored = Utf16LeFromAnsi(TextOf(value->bytes));
        return ValueData{value->type, std::vector<std::uint8_t>(stored.begin(), stored.end())};
    }

    RegistryResult<> SetStoredValue(std::string_view name, std::uint32_t type,
                                    std::span<const std::uint8_t> bytes) override {
        return Set(name, type, bytes, false);
    }

    RegistryResult<> DeleteValue(std::string_view name) override {
        if (const long code = Check(MemoryRegistry::Operation::Delete, win32::kKeySetValue))
            return RegistryRefusal(code, name);
        return RegistryOutcome(node_->Remove(Held(name)) ? win32::kSuccess : win32::kFileNotFound, name);
    }

    // Listing names, like Writers, does not go through Check: it is not counted and FailNth can't
    // make it fail.
    RegistryResult<std::vector<std::string>> SubkeyNames() override {
        return NamesOf(node_->subkeys, win32::kKeyEnumerateSubKeys);
    }

    RegistryResult<std::vector<std::string>> ValueNames() override {
        return NamesOf(node_->values, win32::kKeyQueryValue);
    }

    RegistryResult<KeyWriters> Writers() override {
        if (node_->deleted) return RegistryRefusal(win32::kKeyDeleted, path_);
        if ((rights_ & win32::kStandardRightsRead) == 0) return RegistryRefusal(win32::kAccessDenied, path_);
        if (node_->writers) return *node_->writers;
        // The same owner and writers that CreateKey records for AdministratorsOnly, so the two
        // cases look alike to the caller.
        return KeyWriters{std::string(kAdministratorsSid), {std::string(kSystemSid), std::string(kAdministratorsSid)}};
    }

private:
    bool Unicode() const { return state_->form == MemoryRegistry::TextForm::Unicode; }

    // The names of the key's subkeys or values (`entries`), in ANSI, when the
    // key is open with `right` and not deleted.
    template <class Entries>
    RegistryResult<std::vector<std::string>> NamesOf(const Entries& entries, std::uint32_t right) const {
        if (node_->deleted) return RegistryRefusal(win32::kKeyDeleted, path_);
        if ((rights_ & right) == 0) return RegistryRefusal(win32::kAccessDenied, path_);
        std::vector<std::string> names;
        for (const auto& entry : entries) {
            // Works for both lists: an empty shared_ptr and an empty optional each test false,
            // which skips the slots of removed entries.
            if (entry) names.push_back(Unicode() ? AnsiFromUtf8Text(entry->name) : entry->name);
        }
        return names;
    }

    // Stores a value whose texts come in ANSI (`ansi`) or in UTF-16LE, in the
    // form the registry holds them.
    RegistryResult<> Set(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes, bool ansi) {
        if (const long code = Check(MemoryRegistry::Operation::Set, win32::kKeySetValue))
            return RegistryRefusal(code, name);
        // Stored unchanged when the text already has the held form: ANSI into an ANSI registry
        // (true != false) or UTF-16LE into a Unicode one (false != true). When both flags are
        // equal, the text is converted below.
        if (!win32::IsAnsiGivenType(type) || ansi != Unicode()) {
            node_->Put(Held(name), type, bytes);
            return RegistryDone{};
        }
        const std::string held = ansi ? Utf16LeFromAnsi(TextOf(bytes)) : AnsiFromUtf16Le(TextOf(bytes));
        const auto* first = reinterpret_cast<const std::uint8_t*>(held.data());
        node_->Put(Held(name), type, std::span<const std::uint8_t>(first, held.size()));
        return RegistryDone{};
    }
    // A name given in ANSI, as the registry holds it.
    std::string Held(std::string_view name) const { return Unicode() ? Utf8FromAnsi(name) : std::string(name); }
    std::vector<std::uint8_t> Given(const NamedValue& value) const { return AnsiBytesOf(value, state_->form); }

    // The call is counted and the injected code returned before the key is looked at, so a call on
    // a deleted key still uses up a step of an armed fault. Deletion is reported ahead of missing
    // rights.
    long Check(MemoryRegistry::Operation operation, std::uint32_t right) {
        if (const long code = state_->Call(operation)) return code;
        if (node_->deleted) return win32::kKeyDeleted;
        if ((rights_ & right) == 0) return win32::kAccessDenied;
        return win32::kSuccess;
    }

    std::shared_ptr<MemoryRegistry::State> state_;
    std::shared_ptr<Node> node_;
    std::uint32_t rights_;
    std::string path_;  // as opened, for refusals
};

}  // namespace

MemoryRegistry::MemoryRegistry(TextForm form) : state_(std::make_shared<State>()) { state_->form = form; }
MemoryRegistry::MemoryRegistry(std::shared_ptr<State> state) : state_(std::move(state)) {}
MemoryRegistry::~MemoryRegistry() = default;
MemoryRegistry::MemoryRegistry(MemoryRegistry&&) noexcept = default;
MemoryRegistry& MemoryRegistry::operator=(MemoryRegistry&&) noexcept = default;

// Form, keys, values, denied rights and writers carry over. Armed faults, call counts and the
// open-key count start afresh, since keys open on the original do not belong to the clone.
MemoryRegistry MemoryRegistry::Clone() const {
    auto state = std::make_shared<State>();
    state->form = state_->form;
    state->root = state_->root->Copy();
    return MemoryRegistry(std::move(state));
}

RegistryResult<std::unique_ptr<RegistryKey>> MemoryRegistry::OpenKey(std::string_view path, std::uint32_t access) {
    if (const long code = state_->Call(Operation::Open)) return RegistryRefusal(code, path);
    if (!path.empty() && path.front() == '\\') return RegistryRefusal(win32::kBadPathname, path);
    // The converted path is a temporary that lasts to the end of this statement, long enough for
    // Find. Storing the string_view in a variable first would leave it dangling.
    std::shared_ptr<Node> node =
        state_->Find(state_->form == TextForm::Unicode ? std::string_view(Utf8FromAnsi(path)) : path);
    if (!node) return RegistryRefusal(win32::kFileNotFound, path);
    const std::uint32_t rights = access & ~kViewFlags;
    // One denied right refuses the whole opening: with setting denied, a request to query and set
    // fails, while a request only to query succeeds.
    if ((rights & node->denied) != 0) return RegistryRefusal(win32::kAccessDenied, path);
    return std::unique_ptr<RegistryKey>(
        std::make_unique<MemoryKey>(state_, std::move(node), rights, std::string(path)));
}

RegistryResult<std::unique_ptr<RegistryKey>> MemoryRegistry::CreateKey(std::string_view path, std::uint32_t access,
                                                                       KeyProtection protection) {
    // A successful creation counts as two Open calls, this one and the one inside OpenKey. A fault
    // armed for the second therefore fails the call after the keys have been made.
    if (const long code = state_->Call(Operation::Open)) return RegistryRefusal(code, path);
    if (path.empty() || path.front() == '\\') return RegistryRefusal(win32::kBadPathname, path);
    // Kept in a named string because the parts in the loop are views into it.
    const std::string held = state_->form == TextForm::Unicode ? Utf8FromAnsi(path) : std::string(path);
    Node* node = state_->root.get();
    for (std::string_view part : SplitRegistryPath(held)) {
        if (const std::shared_ptr<Node> child = node->Child(part)) {
            node = child.get();
            continue;
        }
        // Only the last key that existed can refuse, as keys made here start with nothing denied.
        // A refusal at this point thus leaves the tree unchanged.
        if ((node->denied & win32::kKeyCreateSubKey) != 0) return RegistryRefusal(win32::kAccessDenied, path);
        node = &node->AddChild(part);
        // Applies to each key made on the way, not just the last one; keys that existed keep their
        // writers.
        if (protection == KeyProtection::AdministratorsOnly) {
            node->writers =
                KeyWriters{std::string(kAdministratorsSid), {std::string(kSystemSid), std::string(kAdministratorsSid)}};
        }
    }
    // Takes the path as given, since OpenKey does its own conversion; passing `held` would convert
    // it twice.
    return OpenKey(path, access);
}

RegistryResult<> MemoryRegistry::DeleteKeyTree(std::string_view path) {
    if (const long code = state_->Call(Operation::Delete)) return RegistryRefusal(code, path);
    const std::string held = state_->form == TextForm::Unicode ? Utf8FromAnsi(path) : std::string(path);
    // Looks at the denied rights of the named key alone, not at those of its subkeys. A missing
    // key passes through and ends as kFileNotFound below, as does a path that names the root.
    if (const std::shared_ptr<Node> node = state_->Find(held); node && (node->denied & win32::kKeySetValue) != 0) {
        return RegistryRefusal(win32::kAccessDenied, path);
    }
    return RegistryOutcome(DeleteKey(held) ? win32::kSuccess : win32::kFileNotFound, path);
}

void MemoryRegistry::SetWriters(std::string_view path, KeyWriters writers) {
    state_->Create(path).writers = std::move(writers);
}

MemoryRegistry::TextForm MemoryRegistry::Form() const { return state_->form; }

void MemoryRegistry::CreateKey(std::string_view path) { state_->Create(path); }

bool MemoryRegistry::KeyExists(std::string_view path) const { return state_->Find(path) != nullptr; }

bool MemoryRegistry::DeleteKey(std::string_view path) {
    const std::vector<std::string_view> parts = SplitRegistryPath(path);
    if (parts.empty()) return false;  // the root stays
    // The last part is a view into `path`, so the pointer difference is its offset: for A\B\C it
    // is 4, and the parent path is "A\B\". A single part leaves an empty path, which is the root.
    std::string_view parentPath = path.substr(0, static_cast<std::size_t>(parts.back().data() - path.data()));
    std::shared_ptr<Node> parent = state_->Find(parentPath);
    if (!parent) return false;
    // Removal goes through the parent, which owns the slot and the index entry, and marks the
    // subtree for keys still open.
    return parent->RemoveChild(parts.back());
}

void MemoryRegistry::SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                              std::span<const std::uint8_t> bytes) {
    state_->Create(path).Put(name, type, bytes);
}

// The text comes in ANSI and is converted where needed, but path and name must already be in the
// held form.
void MemoryRegistry::SetString(std::string_view path, std::string_view name, std::string_view text,
                               std::uint32_t type) {
    std::string held(text);
    // Added before conversion, so the terminator is widened too: "Ab" becomes 3 bytes in ANSI and
    // 6 in UTF-16LE.
    held.push_back('\0');
    if (state_->form == TextForm::Unicode) held = Utf16LeFromAnsi(held);
    SetValue(path, name, type, std::vector<std::uint8_t>(held.begin(), held.end()));
}

void MemoryRegistry::SetDword(std::string_view path, std::string_view name, std::uint32_t number) {
    // Lowest byte first, whatever the byte order of the machine: 0x12345678 is stored as 78 56 34
    // 12.
    const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                            static_cast<std::uint8_t>(number >> 16),
                                            static_cast<std::uint8_t>(number >> 24)};
    SetValue(path, name, win32::kRegDword, bytes);
}

bool MemoryRegistry::DeleteValue(std::string_view path, std::string_view name) {
    const std::shared_ptr<Node> node = state_->Find(path);
    return node && node->Remove(name);
}

// Returns a copy in the held form, which later changes to the registry do not affect. A missing
// key and a missing value both give nullopt.
std::optional<NamedValue> MemoryRegistry::GetValue(std::string_view path, std::string_view name) const {
    const std::shared_ptr<Node> node = state_->Find(path);
    if (!node) return std::nullopt;
    const NamedValue* value = node->Value(name);
    return value ? std::optional<NamedValue>(*value) : std::nullopt;
}

std::vector<NamedValue> MemoryRegistry::ValuesOf(std::string_view path) const {
    const std::shared_ptr<Node> node = state_->Find(path);
    return node ? node->LiveValues() : std::vector<NamedValue>{};
}

std::vector<NamedValue> MemoryRegistry::AnsiValuesOf(std::string_view path) const {
    std::vector<NamedValue> values = ValuesOf(path);
    if (state_->form == TextForm::Unicode) {
        for (NamedValue& value : values) {
            value.bytes = AnsiBytesOf(value, state_->form);
            value.name = AnsiFromUtf8Text(value.name);
        }
    }
    return values;
}

std::vector<std::string> MemoryRegistry::SubkeysOf(std::string_view path) const {
    std::vector<std::string> names;
    if (const std::shared_ptr<Node> node = state_->Find(path)) {
        for (const auto& child : node->subkeys) {
            if (child) names.push_back(child->name);
        }
    }
    return names;
}

MemoryRegistry::KeyHandle MemoryRegistry::CreateKeyHandle(std::string_view path) {
    state_->Create(path);
    KeyHandle handle;
    // Create returns a plain reference, so the key is looked up again for a shared_ptr that the
    // handle can own.
    handle.node_ = state_->Find(path);
    return handle;
}

// Saves the walk from the root for each value. The handle must come from CreateKeyHandle; if its
// key has been deleted since, the write goes to the detached node and no path shows it.
void MemoryRegistry::SetValue(const KeyHandle& key, std::string_view name, std::uint32_t type,
                              std::span<const std::uint8_t> bytes) {
    static_cast<Node*>(key.node_.get())->Put(name, type, bytes);
}

void MemoryRegistry::DeleteValue(const KeyHandle& key, std::string_view name) {
    static_cast<Node*>(key.node_.get())->Remove(name);
}

// Visits a key before its subkeys, using a list instead of recursion. The visitor must not change
// the registry, since plain pointers to nodes and values are in use meanwhile, and must not keep
// the value pointers after it returns.
void MemoryRegistry::VisitKeys(
    const std::function<void(const std::string& path, const std::vector<const NamedValue*>& values)>& visit) const {
    std::vector<std::pair<std::string, const Node*>> pending{{std::string(), state_->root.get()}};
    std::vector<const NamedValue*> values;
    while (!pending.empty()) {
        // Moved out before pop_back destroys the entry.
        auto [path, node] = std::move(pending.back());
        pending.pop_back();
        values.clear();
        for (const auto& value : node->values) {
            if (value) values.push_back(&*value);
        }
        visit(path, values);
        // Pushed in reverse because the last entry is taken first, which gives creation order:
        // with A holding X, and B made after A, the paths are "", "A", "A\X", "B".
        for (auto it = node->subkeys.rbegin(); it != node->subkeys.rend(); ++it) {
            if (*it) pending.emplace_back(path.empty() ? (*it)->name : path + "\\" + (*it)->name, it->get());
        }
    }
}

// Replaces what was denied before rather than adding to it, so 0 lifts the denial. A missing key
// is created.
void MemoryRegistry::DenyAccess(std::string_view path, std::uint32_t deniedRights) {
    state_->Create(path).denied = deniedRights & ~kViewFlags;
}

// Counts from the next call, not from the first one ever made, and replaces a fault armed earlier
// for the same operation. Zero or a negative n disarms it.
void MemoryRegistry::FailNth(Operation operation, int n, long code) {
    state_->faults[static_cast<std::size_t>(operation)] = Fault{n > 0 ? n : 0, code};
}

// Leaves the call counts as they are.
void MemoryRegistry::ClearFaults() { state_->faults = {}; }

int MemoryRegistry::OpenKeyCount() const { return state_->openKeys; }

int MemoryRegistry::CallCount(Operation operation) const { return state_->calls[static_cast<std::size_t>(operation)]; }

}  // namespace quorvane
