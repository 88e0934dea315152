#include "store/backends/HiveRegistry.h"

#include <hivex.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "store/AnsiText.h"
#include "store/FileAccess.h"
#include "store/RegistryPath.h"
#include "store/Utf8Text.h"

namespace quorvane {
namespace {

constexpr long kRegistryCorrupt = 1015;    // ERROR_REGISTRY_CORRUPT
constexpr long kRegistryIoFailed = 1016;   // ERROR_REGISTRY_IO_FAILED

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

bool IsStringType(std::uint32_t type) {
    return type == win32::kRegSz || type == win32::kRegExpandSz || type == win32::kRegMultiSz;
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
    if (!data || type != hive_t_REG_DWORD || length != 4) {
        throw HiveError(prefix + "it has no REG_DWORD value \\Select\\Current");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.get());
    const std::uint32_t number = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    char name[32];
    std::snprintf(name, sizeof name, "ControlSet%03u", static_cast<unsigned>(number));
    if (number == 0 || number > 999 || hivex_node_get_child(hive, root, name) == 0) {
        throw HiveError(prefix + "\\Select\\Current names " + name + ", which the hive does not hold");
    }
    return name;
}

}  // namespace

struct HiveRegistry::State {
    HivePtr hive;
    std::filesystem::path file;
    bool writable = false;
    bool changed = false;
    bool needsRecovery = false;
    std::string controlSet;
};

namespace {

// One value found in a key: its type and bytes as the ANSI functions give them.
struct FoundValue {
    long code = win32::kSuccess;
    std::uint32_t type = win32::kRegNone;
    std::vector<std::uint8_t> bytes;
};

class HiveKey : public RegistryKey {
public:
    HiveKey(std::shared_ptr<HiveRegistry::State> state, hive_node_h node, std::uint32_t access)
        : state_(std::move(state)), node_(node), access_(access) {}

    ValueInfo QueryValueInfo(std::string_view name) override {
        FoundValue found = Find(name);
        if (found.code != win32::kSuccess) return {found.code, win32::kRegNone, 0};
        return {win32::kSuccess, found.type, static_cast<std::uint32_t>(found.bytes.size())};
    }

    ValueData QueryValueData(std::string_view name, std::uint32_t capacity) override {
        FoundValue found = Find(name);
        if (found.code != win32::kSuccess) return {found.code, win32::kRegNone, {}};
        if (found.bytes.size() > capacity) return {win32::kMoreData, found.type, {}};
        return {win32::kSuccess, found.type, std::move(found.bytes)};
    }

    long SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) override {
        if ((access_ & win32::kKeySetValue) == 0) return win32::kAccessDenied;
        if (node_ == 0) return win32::kAccessDenied;
        std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
        if (IsStringType(type)) stored = BytesOf(Utf16LeFromAnsi(TextOf(bytes)));
        std::string key = Utf8FromAnsi(name);
        hive_set_value value{key.data(), static_cast<hive_type>(type), stored.size(),
                             reinterpret_cast<char*>(stored.data())};
        errno = 0;
        if (hivex_node_set_value(state_->hive.get(), node_, &value, 0) != 0) return WriteFailure();
        state_->changed = true;
        return win32::kSuccess;
    }

    long DeleteValue(std::string_view name) override {
        if ((access_ & win32::kKeySetValue) == 0) return win32::kAccessDenied;
        if (node_ == 0) return win32::kFileNotFound;
        hive_h* hive = state_->hive.get();
        const std::string wanted = Utf8FromAnsi(name);
        errno = 0;
        const hive_value_h doomed = hivex_node_get_value(hive, node_, wanted.c_str());
        if (doomed == 0) return errno == 0 ? win32::kFileNotFound : kRegistryCorrupt;

        // hivex replaces a key's values as a whole: keep every other value as it is.
        std::unique_ptr<hive_value_h, FreeDeleter> handles(hivex_node_values(hive, node_));
        if (!handles) return kRegistryCorrupt;
        std::vector<std::string> keys;
        std::vector<std::unique_ptr<char, FreeDeleter>> datas;
        std::vector<hive_set_value> kept;
        for (const hive_value_h* v = handles.get(); *v != 0; ++v) {
            if (*v == doomed) continue;
            std::unique_ptr<char, FreeDeleter> key(hivex_value_key(hive, *v));
            hive_type type{};
            std::size_t length = 0;
            std::unique_ptr<char, FreeDeleter> data(hivex_value_value(hive, *v, &type, &length));
            if (!key || !data) return kRegistryCorrupt;
            keys.emplace_back(key.get());
            datas.push_back(std::move(data));
            kept.push_back({nullptr, type, length, datas.back().get()});
        }
        for (std::size_t i = 0; i < kept.size(); ++i) kept[i].key = keys[i].data();
        errno = 0;
        if (hivex_node_set_values(hive, node_, kept.size(), kept.data(), 0) != 0) return WriteFailure();
        state_->changed = true;
        return win32::kSuccess;
    }

private:
    FoundValue Find(std::string_view name) const {
        if ((access_ & win32::kKeyQueryValue) == 0) return {win32::kAccessDenied, {}, {}};
        if (node_ == 0) return {win32::kFileNotFound, {}, {}};
        hive_h* hive = state_->hive.get();
        const std::string wanted = Utf8FromAnsi(name);
        errno = 0;
        const hive_value_h value = hivex_node_get_value(hive, node_, wanted.c_str());
        if (value == 0) return {errno == 0 ? win32::kFileNotFound : kRegistryCorrupt, {}, {}};
        hive_type type{};
        std::size_t length = 0;
        std::unique_ptr<char, FreeDeleter> data(hivex_value_value(hive, value, &type, &length));
        if (!data) return {errno == ENOMEM ? win32::kNotEnoughMemory : kRegistryCorrupt, {}, {}};
        const auto* first = reinterpret_cast<const std::uint8_t*>(data.get());
        std::span<const std::uint8_t> raw(first, length);
        const auto storedType = static_cast<std::uint32_t>(type);
        if (IsStringType(storedType)) return {win32::kSuccess, storedType, BytesOf(AnsiFromUtf16Le(TextOf(raw)))};
        return {win32::kSuccess, storedType, {raw.begin(), raw.end()}};
    }

    static long WriteFailure() { return errno == ENOMEM ? win32::kNotEnoughMemory : kRegistryIoFailed; }

    std::shared_ptr<HiveRegistry::State> state_;
    hive_node_h node_;  // 0: HKEY_LOCAL_MACHINE itself, which holds no values here
    std::uint32_t access_;
};

}  // namespace

HiveRegistry::HiveRegistry(std::shared_ptr<State> state) : state_(std::move(state)) {}
HiveRegistry::HiveRegistry(HiveRegistry&&) noexcept = default;
HiveRegistry& HiveRegistry::operator=(HiveRegistry&&) noexcept = default;
HiveRegistry::~HiveRegistry() = default;

HiveRegistry HiveRegistry::Open(const std::filesystem::path& file, bool writable) {
    auto state = std::make_shared<State>();
    state->file = file;
    state->writable = writable;
    OpenedFile opened;
    try {
        opened = OpenRegularFile(file);
    } catch (const FileError& error) {
        throw HiveError(error.what());
    }
    // The base block starts "regf", then the primary and the secondary
    // sequence numbers: Windows raises the first before it writes and the
    // second when the write is complete.
    unsigned char base[12] = {};
    if (::pread(opened.fd.Get(), base, sizeof base, 0) == static_cast<ssize_t>(sizeof base) &&
        std::memcmp(base, "regf", 4) == 0) {
        state->needsRecovery = std::memcmp(base + 4, base + 8, 4) != 0;
    }
    // hivex reads the file that was checked, through its descriptor. Opened
    // for writing, it reads the whole file into memory and never touches it
    // again: changes reach a disk only through WriteTo.
    const std::string descriptorPath = "/proc/self/fd/" + std::to_string(opened.fd.Get());
    std::error_code noProc;
    const bool byDescriptor = std::filesystem::exists(descriptorPath, noProc);
    errno = 0;
    state->hive.reset(hivex_open(byDescriptor ? descriptorPath.c_str() : file.c_str(), HIVEX_OPEN_WRITE));
    if (!state->hive) throw HiveError(OpenFailure(file, errno));
    state->controlSet = FindCurrentControlSet(state->hive.get(), file);
    return HiveRegistry(std::move(state));
}

long HiveRegistry::OpenKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>& key) {
    key.reset();
    if (!path.empty() && path.front() == '\\') return win32::kBadPathname;
    if (!state_->writable && (access & kChangingRights) != 0) return win32::kAccessDenied;
    const std::vector<std::string_view> parts = SplitRegistryPath(path);
    hive_h* hive = state_->hive.get();
    hive_node_h node = 0;
    if (!parts.empty()) {
        if (!SameRegistryName(parts[0], "SYSTEM")) return win32::kFileNotFound;
        node = hivex_root(hive);
        for (std::size_t i = 1; i < parts.size() && node != 0; ++i) {
            const bool link = i == 1 && SameRegistryName(parts[i], "CurrentControlSet");
            const std::string name = Utf8FromAnsi(link ? std::string_view(state_->controlSet) : parts[i]);
            node = hivex_node_get_child(hive, node, name.c_str());
        }
        if (node == 0) return win32::kFileNotFound;
    }
    key = std::make_unique<HiveKey>(state_, node, access);
    return win32::kSuccess;
}

const std::string& HiveRegistry::CurrentControlSet() const { return state_->controlSet; }
bool HiveRegistry::Writable() const { return state_->writable; }
bool HiveRegistry::Changed() const { return state_->changed; }
bool HiveRegistry::NeedsRecovery() const { return state_->needsRecovery; }

void HiveRegistry::WriteTo(const std::filesystem::path& file) const {
    std::error_code ignored;
    if (std::filesystem::equivalent(file, state_->file, ignored)) {
        throw HiveError("refusing to write the hive over the file it was read from, '" + file.string() + "'");
    }
    auto fail = [&](const std::string& what, int error) {
        std::filesystem::remove(file, ignored);
        throw HiveError(what + " '" + file.string() + "': " + ErrnoText(error));
    };
    errno = 0;
    if (hivex_commit(state_->hive.get(), file.c_str(), 0) != 0) fail("cannot write the hive to", errno);
    try {
        const OpenedFile written = OpenRegularFile(file);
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
