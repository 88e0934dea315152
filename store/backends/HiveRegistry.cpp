#include "store/backends/HiveRegistry.h"

#include <hivex.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <unistd.h>
#include <vector>

#include "store/AnsiText.h"
#include "store/backends/HiveBigData.h"
#include "store/backends/HiveCells.h"
#include "store/FileAccess.h"
#include "store/RegistryPath.h"
#include "store/Utf8Text.h"

namespace quorvane {
namespace {

constexpr long kRegistryCorrupt = 1015;  // ERROR_REGISTRY_CORRUPT

// Every right that could change a key or the hive: KEY_SET_VALUE,
// KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE, WRITE_DAC, WRITE_OWNER.
constexpr std::uint32_t kChangingRights = 0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;

struct HiveCloser {
    void operator()(hive_h* hive) const {
        if (hive != nullptr) hivex_close(hive);
    }
};
using HivePtr = std::unique_ptr<hive_h, HiveCloser>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A value's type as hivex gives it: any 32-bit number, kept as one (most are
// no member of hivex's enum).
std::uint32_t TypeNumber(const hive_type& type) {
    std::uint32_t number = 0;
    static_assert(sizeof number == sizeof type);
    std::memcpy(&number, &type, sizeof number);
    return number;
}

std::string_view TextOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::string OpenFailure(const std::filesystem::path& file, int error) {
    if (error == ENOTSUP || error == EINVAL || error == EFAULT) {
        return "'" + file.string() + "' is not a Windows registry hive file (" + ErrnoText(error) + ")";
    }
    return "cannot read the hive '" + file.string() + "': " + ErrnoText(error);
}

// The control set that \Select\Current names, or a message saying why there is none.
std::string FindCurrentControlSet(hive_h* hive, const std::filesystem::path& file) {
    // Appended piece by piece: "'" + text + "'" sets off a false -Wrestrict in g++ 12 -O3.
    const std::string prefix = std::string(1, '\'').append(file.string()).append("' is not a SYSTEM hive: ");
    const hive_node_h root = hivex_root(hive);
    const hive_node_h select = root != 0 ? hivex_node_get_child(hive, root, "Select") : 0;
    if (select == 0) throw HiveError(prefix + "it has no key \\Select");
    const hive_value_h current = hivex_node_get_value(hive, select, "Current");
    hive_type type{};
    std::size_t length = 0;
    std::unique_ptr<char, FreeDeleter> data(current != 0 ? hivex_value_value(hive, current, &type, &length) : nullptr);
    if (!data || TypeNumber(type) != win32::kRegDword || length != 4) {
        throw HiveError(prefix + "it has no REG_DWORD value \\Select\\Current");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.get());
    const std::uint32_t number =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    char name[32];
    std::snprintf(name, sizeof name, "ControlSet%03u", static_cast<unsigned>(number));
    if (number == 0 || number > 999 || hivex_node_get_child(hive, root, name) == 0) {
        throw HiveError(prefix + "\\Select\\Current names " + name + ", which the hive does not hold");
    }
    return name;
}

// Why the hive `image` holds less than its base block gives (its first 4096
// bytes, then the size of its bins at 0x28), or "".
std::string CutShortFault(const std::string& image, const std::filesystem::path& file) {
    constexpr std::size_t kBaseBlock = 0x1000;
    const std::string name = "the hive '" + file.string() + "' is cut short: ";
    if (image.size() < kBaseBlock) {
        return name + "it holds " + std::to_string(image.size()) + " bytes, less than its " +
               std::to_string(kBaseBlock) + "-byte header";
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    const std::uint64_t bins =
        bytes[0x28] | (bytes[0x29] << 8) | (bytes[0x2A] << 16) | (static_cast<std::uint64_t>(bytes[0x2B]) << 24);
    if (kBaseBlock + bins <= image.size()) return {};
    return name + "its header gives " + std::to_string(bins) + " bytes of data after its first " +
           std::to_string(kBaseBlock) + ", the file holds " + std::to_string(image.size() - kBaseBlock);
}

}  // namespace

struct HiveRegistry::State {
    HivePtr hive;
    HiveCells cells;  // the file as read, to check what hivex will follow
    std::filesystem::path file;
    bool writable = false;
    bool changed = false;
    bool needsRecovery = false;
    std::string cutShort;
    std::string controlSet;
    HiveRegistry::NoteSink note;
    // Why hivex failed a change, once it has: its handle is then in no known
    // state (a second call on it may stop the process), so it is never used
    // again and nothing is written.
    std::string failed;
    std::unordered_set<std::string> noted;              // each note is given once
    std::unordered_map<std::string, hive_node_h> keys;  // parent keys found: folded UTF-8 path -> node
};

namespace {

// One value found in a key: its type and bytes as its key gives them
// (win32::IsAnsiGivenType).
struct FoundValue {
    long code = win32::kSuccess;
    std::uint32_t type = win32::kRegNone;
    std::vector<std::uint8_t> bytes;
};

class HiveKey : public RegistryKey {
public:
    HiveKey(std::shared_ptr<HiveRegistry::State> state, hive_node_h node, std::uint32_t access, std::string path)
        : state_(std::move(state)), node_(node), access_(access), path_(std::move(path)) {}

    RegistryResult<ValueInfo> QueryValueInfo(std::string_view name) override {
        FoundValue found = Find(name);
        if (found.code != win32::kSuccess) return RegistryRefusal(found.code, name);
        return ValueInfo{found.type, static_cast<std::uint32_t>(found.bytes.size())};
    }

    RegistryResult<ValueData> QueryValueData(std::string_view name, std::uint32_t capacity) override {
        FoundValue found = Find(name);
        if (found.code != win32::kSuccess) return RegistryRefusal(found.code, name);
        if (found.bytes.size() > capacity) return RegistryRefusal(win32::kMoreData, name);
        return ValueData{found.type, std::move(found.bytes)};
    }

    RegistryResult<> SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) override {
        return RegistryOutcome(Set(name, type, bytes, false), name);
    }

    // The hive holds texts in UTF-16LE: given and taken as they are.
    RegistryResult<ValueData> QueryStoredData(std::string_view name) override {
        FoundValue found = Find(name, true);
        if (found.code != win32::kSuccess) return RegistryRefusal(found.code, name);
        return ValueData{found.type, std::move(found.bytes)};
    }

    RegistryResult<> SetStoredValue(std::string_view name, std::uint32_t type,
                                    std::span<const std::uint8_t> bytes) override {
        return RegistryOutcome(Set(name, type, bytes, true), name);
    }

    RegistryResult<> DeleteValue(std::string_view name) override { return RegistryOutcome(Delete(name), name); }

    RegistryResult<std::vector<std::string>> ValueNames() override {
        if ((access_ & win32::kKeyQueryValue) == 0) return RegistryRefusal(win32::kAccessDenied, path_);
        std::vector<std::string> names;
        if (node_ == 0) return names;
        hive_h* hive = state_->hive.get();
        if (const std::string fault = state_->cells.KeyFault(node_, false, false); !fault.empty()) {
            Note("the key " + path_ + " of the hive '" + state_->file.string() + "' is damaged (" + fault +
                 "); its values cannot be read");
            return RegistryRefusal(kRegistryCorrupt, path_);
        }
        RefuseAfterFailure();
        errno = 0;
        std::unique_ptr<hive_value_h, FreeDeleter> handles(hivex_node_values(hive, node_));
        if (!handles) return RegistryRefusal(kRegistryCorrupt, path_);
        for (const hive_value_h* v = handles.get(); *v != 0; ++v) {
            std::unique_ptr<char, FreeDeleter> key(hivex_value_key(hive, *v));
            if (!key) {
                NoteOddName(*v);
                continue;
            }
            names.push_back(AnsiFromUtf8Text(key.get()));
        }
        return names;
    }

private:
    // `asStored`: texts come in UTF-16LE, as the hive holds them; else in ANSI.
    long Set(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes, bool asStored) {
        if ((access_ & win32::kKeySetValue) == 0) return win32::kAccessDenied;
        if (node_ == 0) return win32::kAccessDenied;
        RefuseAfterFailure();
        std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
        if (!asStored && win32::IsAnsiGivenType(type)) stored = BytesOf(Utf16LeFromAnsi(TextOf(bytes)));
        RefuseTooLarge(Utf8FromAnsi(name), "would hold", stored.size());
        Values values;
        if (const long code = ReadValues(Utf8FromAnsi(name), values); code != win32::kSuccess) return code;
        values.keys.push_back(Utf8FromAnsi(name));
        values.set.push_back({nullptr, {}, stored.size(), reinterpret_cast<char*>(stored.data())});
        SetType(values.set.back(), type);
        return WriteValues(values);
    }

    long Delete(std::string_view name) {
        if ((access_ & win32::kKeySetValue) == 0) return win32::kAccessDenied;
        if (node_ == 0) return win32::kFileNotFound;
        RefuseAfterFailure();
        Values values;
        if (const long code = ReadValues(Utf8FromAnsi(name), values); code != win32::kSuccess) return code;
        if (!values.dropped) return win32::kFileNotFound;
        return WriteValues(values);
    }

    // `asStored`: texts as the hive holds them (UTF-16LE); else in ANSI.
    FoundValue Find(std::string_view name, bool asStored = false) const {
        if ((access_ & win32::kKeyQueryValue) == 0) return {win32::kAccessDenied, {}, {}};
        if (node_ == 0) return {win32::kFileNotFound, {}, {}};
        RefuseAfterFailure();
        hive_h* hive = state_->hive.get();
        const HiveCells& cells = state_->cells;
        // hivex reads every value's name on the way: each record must be whole.
        if (const std::string fault = cells.KeyFault(node_, false, false); !fault.empty()) {
            Note("the key " + path_ + " of the hive '" + state_->file.string() + "' is damaged (" + fault +
                 "); its values cannot be read");
            return {kRegistryCorrupt, {}, {}};
        }
        long code = win32::kSuccess;
        const hive_value_h value = ValueNamed(Utf8FromAnsi(name), code);
        if (value == 0) return {code, {}, {}};
        StoredData stored;
        if (const std::string fault = cells.WasRewritten(node_) ? std::string() : cells.DataOf(value, stored);
            !fault.empty()) {
            Note("the value '" + cells.ValueName(value) + "' of the key " + path_ + " in the hive '" +
                 state_->file.string() + "' is damaged (" + fault + "); it cannot be read");
            return {kRegistryCorrupt, {}, {}};
        }
        if (stored.length > HiveCells::kLargestValue) return {win32::kNotEnoughMemory, {}, {}};
        hive_type type{};
        std::size_t length = 0;
        std::unique_ptr<char, FreeDeleter> data(hivex_value_value(hive, value, &type, &length));
        if (!data) return {errno == ENOMEM ? win32::kNotEnoughMemory : kRegistryCorrupt, {}, {}};
        const auto* first = reinterpret_cast<const std::uint8_t*>(data.get());
        std::span<const std::uint8_t> raw(first, length);
        const std::uint32_t storedType = TypeNumber(type);
        if (!asStored && win32::IsAnsiGivenType(storedType)) {
            return {win32::kSuccess, storedType, BytesOf(AnsiFromUtf16Le(TextOf(raw)))};
        }
        return {win32::kSuccess, storedType, {raw.begin(), raw.end()}};
    }

    // The value named `wanted` (UTF-8, letter case ignored), or 0 with the
    // code: kFileNotFound, or kRegistryCorrupt. hivex's own lookup stops at
    // the first name it cannot convert (one that is not valid UTF-16, as a
    // lone surrogate), which would hide every value after it: such a name is
    // passed over here, and noted.
    hive_value_h ValueNamed(const std::string& wanted, long& code) const {
        hive_h* hive = state_->hive.get();
        errno = 0;
        std::unique_ptr<hive_value_h, FreeDeleter> handles(hivex_node_values(hive, node_));
        if (!handles) {
            code = kRegistryCorrupt;
            return 0;
        }
        for (const hive_value_h* v = handles.get(); *v != 0; ++v) {
            std::unique_ptr<char, FreeDeleter> key(hivex_value_key(hive, *v));
            if (!key) {
                NoteOddName(*v);
                continue;
            }
            if (SameRegistryName(key.get(), wanted)) return *v;
        }
        code = win32::kFileNotFound;
        return 0;
    }

    // The value `v`'s name, as a message shows it, with what makes it odd.
    std::string OddName(hive_value_h v) const {
        return "the value '" + state_->cells.ValueName(v) + "' of the key " + path_ + " in the hive '" +
               state_->file.string() + "' has a name that is not valid UTF-16";
    }

    void NoteOddName(hive_value_h v) const {
        Note(OddName(v) + "; it is passed over, and the key's other values are read");
    }

    // Tells the note sink, once for each note.
    void Note(const std::string& note) const {
        if (state_->note && state_->noted.insert(note).second) state_->note(note);
    }

    static void SetType(hive_set_value& value, std::uint32_t type) {
        static_assert(sizeof value.t == sizeof type);
        std::memcpy(&value.t, &type, sizeof type);
    }

    // A key's values as hivex writes them back.
    struct Values {
        std::vector<std::string> keys;
        std::vector<std::unique_ptr<char, FreeDeleter>> datas;
        std::vector<hive_set_value> set;
        bool dropped = false;  // the value named was found and left out
    };

    // Once hivex failed a change, nothing more is asked of it.
    void RefuseAfterFailure() const {
        if (!state_->failed.empty()) Refuse(state_->failed);
    }

    [[noreturn]] void Refuse(const std::string& why) const {
        throw HiveError("the key " + path_ + " of the hive '" + state_->file.string() + "' cannot be changed: " + why +
                        "; the hive is left as it was");
    }

    // Every value of the key but the one named `left` (UTF-8, letter case
    // ignored), exactly as stored. hivex replaces a key's values as a whole
    // and frees the cells of the old ones: each must be a sound cell of its
    // own and read back whole, or the key is not changed at all (the library
    // stops the process on a cell it cannot free). A damaged key, or a value
    // too large for hivex, raises HiveError.
    long ReadValues(const std::string& left, Values& values) const {
        hive_h* hive = state_->hive.get();
        if (const std::string fault = state_->cells.KeyFault(node_, true, true); !fault.empty()) {
            Refuse("it is damaged (" + fault + ")");
        }
        errno = 0;
        std::unique_ptr<hive_value_h, FreeDeleter> handles(hivex_node_values(hive, node_));
        if (!handles) return kRegistryCorrupt;
        for (const hive_value_h* v = handles.get(); *v != 0; ++v) {
            std::unique_ptr<char, FreeDeleter> key(hivex_value_key(hive, *v));
            if (!key) {
                Refuse(OddName(*v) + ", which hivex, through which this tool writes hives, cannot write back");
            }
            if (SameRegistryName(key.get(), left)) {
                values.dropped = true;
                continue;
            }
            std::size_t length = 0;
            if (hivex_value_type(hive, *v, nullptr, &length) != 0) return kRegistryCorrupt;
            RefuseTooLarge(key.get(), "holds", length);
            hive_type type{};
            std::unique_ptr<char, FreeDeleter> data(hivex_value_value(hive, *v, &type, &length));
            if (!data) return kRegistryCorrupt;
            values.keys.emplace_back(key.get());
            values.datas.push_back(std::move(data));
            values.set.push_back({nullptr, {}, length, values.datas.back().get()});
            SetType(values.set.back(), TypeNumber(type));
        }
        return win32::kSuccess;
    }

    // A value of `length` bytes that hivex cannot write back is refused
    // before hivex is called.
    void RefuseTooLarge(const std::string& name, const char* verb, std::size_t length) const {
        if (length <= HiveCells::kLargestWrittenValue) return;
        Refuse("its value '" + name + "' " + verb + " " + std::to_string(length) +
               " bytes, and hivex, through which this tool writes hives, writes values of at most " +
               std::to_string(HiveCells::kLargestWrittenValue) + " bytes");
    }

    long WriteValues(Values& values) {
        for (std::size_t i = 0; i < values.set.size(); ++i) values.set[i].key = values.keys[i].data();
        errno = 0;
        const int result = hivex_node_set_values(state_->hive.get(), node_, values.set.size(), values.set.data(), 0);
        if (result != 0) {
            const int error = errno;
            state_->failed = "hivex, through which this tool writes hives, failed to write the values of the key " +
                             path_ + " (" + ErrnoText(error) + ")";
            Refuse(state_->failed);
        }
        state_->cells.Rewritten(node_);
        state_->changed = true;
        return win32::kSuccess;
    }

    std::shared_ptr<HiveRegistry::State> state_;
    hive_node_h node_;  // 0: HKEY_LOCAL_MACHINE itself, which holds no values here
    std::uint32_t access_;
    std::string path_;  // as opened, for messages
};

}  // namespace

HiveRegistry::HiveRegistry(std::shared_ptr<State> state) : state_(std::move(state)) {}
HiveRegistry::HiveRegistry(HiveRegistry&&) noexcept = default;
HiveRegistry& HiveRegistry::operator=(HiveRegistry&&) noexcept = default;
HiveRegistry::~HiveRegistry() = default;

HiveRegistry HiveRegistry::Open(const std::filesystem::path& file, bool writable, NoteSink note) {
    auto state = std::make_shared<State>();
    state->file = file;
    state->writable = writable;
    state->note = std::move(note);
    OpenedFile opened;
    try {
        opened = OpenRegularFile(file);
    } catch (const FileError& error) {
        throw HiveError(error.what());
    }
    // The base block starts "regf", then the primary and the secondary
    // sequence numbers: Windows raises the first before it writes and the
    // second when the write is complete.
    std::string image;
    try {
        image = ReadOpenFile(opened.fd.Get(), file);
    } catch (const FileError& error) {
        throw HiveError(error.what());
    }
    if (image.size() >= 12 && image.compare(0, 4, "regf") == 0) {
        state->needsRecovery = image.compare(4, 4, image, 8, 4) != 0;
        state->cutShort = CutShortFault(image, file);
    }
    state->cells = HiveCells(std::vector<std::uint8_t>(image.begin(), image.end()));
    image = std::string();
    // hivex reads the file that was checked, through its descriptor. Opened
    // for writing, it reads the whole file into memory and never touches it
    // again: changes reach a disk only through WriteTo.
    const std::string descriptorPath = "/proc/self/fd/" + std::to_string(opened.fd.Get());
    std::error_code noProc;
    const bool byDescriptor = std::filesystem::exists(descriptorPath, noProc);
    errno = 0;
    state->hive.reset(hivex_open(byDescriptor ? descriptorPath.c_str() : file.c_str(), HIVEX_OPEN_WRITE));
    // The cells checked before each change must be those hivex holds: the
    // file may not have changed since it was opened.
    struct stat after {};
    if (state->hive && (::fstat(opened.fd.Get(), &after) != 0 || after.st_size != opened.status.st_size ||
                        after.st_mtim.tv_sec != opened.status.st_mtim.tv_sec ||
                        after.st_mtim.tv_nsec != opened.status.st_mtim.tv_nsec ||
                        after.st_ctim.tv_sec != opened.status.st_ctim.tv_sec ||
                        after.st_ctim.tv_nsec != opened.status.st_ctim.tv_nsec)) {
        throw HiveError("the hive '" + file.string() + "' changed while it was read; try again");
    }
    if (!state->hive) throw HiveError(OpenFailure(file, errno));
    state->controlSet = FindCurrentControlSet(state->hive.get(), file);
    if (!state->cutShort.empty() && state->note) state->note(state->cutShort + "; it is read as far as it goes");
    return HiveRegistry(std::move(state));
}

RegistryResult<std::unique_ptr<RegistryKey>> HiveRegistry::OpenKey(std::string_view path, std::uint32_t access) {
    if (!state_->failed.empty()) {
        throw HiveError("the hive '" + state_->file.string() + "' cannot be read further: " + state_->failed +
                        "; the hive is left as it was");
    }
    if (!path.empty() && path.front() == '\\') return RegistryRefusal(win32::kBadPathname, path);
    if (!state_->writable && (access & kChangingRights) != 0) return RegistryRefusal(win32::kAccessDenied, path);
    const std::vector<std::string_view> parts = SplitRegistryPath(path);
    hive_h* hive = state_->hive.get();
    hive_node_h node = 0;
    if (!parts.empty()) {
        if (!SameRegistryName(parts[0], "SYSTEM")) return RegistryRefusal(win32::kFileNotFound, path);
        node = hivex_root(hive);
        // Keys are never added or removed here: each key found stays where it
        // is, and the scan of 1000 adapter keys walks their parents once.
        std::string walked;
        for (std::size_t i = 1; i < parts.size() && node != 0; ++i) {
            const bool link = i == 1 && SameRegistryName(parts[i], "CurrentControlSet");
            const std::string name = Utf8FromAnsi(link ? std::string_view(state_->controlSet) : parts[i]);
            walked.append(FoldRegistryName(name)).push_back('\\');
            const auto known = state_->keys.find(walked);
            if (known != state_->keys.end()) {
                node = known->second;
                continue;
            }
            node = hivex_node_get_child(hive, node, name.c_str());
            if (node != 0 && i + 1 < parts.size()) state_->keys.emplace(walked, node);
        }
        if (node == 0) return RegistryRefusal(win32::kFileNotFound, path);
    }
    return std::unique_ptr<RegistryKey>(std::make_unique<HiveKey>(state_, node, access, std::string(path)));
}

const std::string& HiveRegistry::CurrentControlSet() const { return state_->controlSet; }
bool HiveRegistry::Changed() const { return state_->changed; }
bool HiveRegistry::NeedsRecovery() const { return state_->needsRecovery; }
const std::string& HiveRegistry::CutShort() const { return state_->cutShort; }

void HiveRegistry::PutBackBigData(int fd, const std::filesystem::path& file) const {
    if (state_->cells.MinorVersion() < 4 || state_->cells.RewrittenKeys().empty()) return;
    const std::string written = ReadOpenFile(fd, file);
    std::vector<std::uint8_t> image(written.begin(), written.end());
    if (const std::string fault = StoreLargeValuesAsBigData(image, state_->cells.RewrittenKeys()); !fault.empty()) {
        throw FileError("cannot keep the large values of the hive in the form Windows reads (" + fault + ")", file);
    }
    if (image.size() == written.size() &&
        std::equal(image.begin(), image.end(), written.begin(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
        return;
    }
    for (std::size_t done = 0; done < image.size();) {
        const ssize_t wrote = ::pwrite(fd, image.data() + done, image.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw SystemFileError("cannot write the hive to", file, wrote < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(wrote);
    }
    if (::ftruncate(fd, static_cast<off_t>(image.size())) != 0) {
        throw SystemFileError("cannot write the hive to", file, errno);
    }
}

void HiveRegistry::WriteTo(const std::filesystem::path& file) const {
    std::error_code ignored;
    if (std::filesystem::equivalent(file, state_->file, ignored)) {
        throw HiveError("refusing to write the hive over the file it was read from, '" + file.string() + "'");
    }
    auto fail = [&](const std::string& what, int error) {
        std::filesystem::remove(file, ignored);
        throw HiveError(what + " '" + file.string() + "': " + ErrnoText(error));
    };
    if (!state_->failed.empty()) {
        throw HiveError("the hive '" + state_->file.string() + "' is not written: " + state_->failed +
                        "; the hive is left as it was");
    }
    errno = 0;
    if (hivex_commit(state_->hive.get(), file.c_str(), 0) != 0) fail("cannot write the hive to", errno);
    try {
        const OpenedFile written = OpenRegularFile(file, kMaxInputFileBytes, O_RDWR);
        PutBackBigData(written.fd.Get(), file);
        SyncFile(written.fd.Get(), file);
    } catch (const FileError& error) {
        std::filesystem::remove(file, ignored);
        throw HiveError(error.what());
    }
    errno = 0;
    HivePtr check(hivex_open(file.c_str(), 0));
    if (!check) fail("the hive written does not open again:", errno);
    std::string readBack;
    try {
        readBack = FindCurrentControlSet(check.get(), file);
    } catch (const HiveError& error) {
        check.reset();
        std::filesystem::remove(file, ignored);
        throw HiveError(std::string("the hive written does not read back: ") + error.what());
    }
    if (readBack != state_->controlSet) fail("the hive written names another control set:", EINVAL);
}

}  // namespace quorvane
