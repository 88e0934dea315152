#include "store/RegistryAccess.h"

#include <algorithm>
#include <span>

namespace quorvane {

namespace {

// KEY_READ without the 64-bit view flag: what a key must grant to count as existing.
constexpr std::uint32_t kKeyExistsAccess =
    win32::kStandardRightsRead | win32::kKeyQueryValue | win32::kKeyEnumerateSubKeys;

std::string Quoted(std::string_view pattern, std::string_view name) {
    std::string message(pattern);
    message.replace(message.find("%s"), 2, name);
    return message;
}

[[noreturn]] void RaiseInvalidType(std::string_view name) {
    throw RegistryError(Quoted("Invalid data type for '%s'", name), win32::kSuccess);
}

[[noreturn]] void RaiseGetFailed(std::string_view name, long code) {
    throw RegistryError(Quoted("Failed to get data for '%s'", name), code);
}

[[noreturn]] void RaiseSetFailed(std::string_view name, long code) {
    throw RegistryError(Quoted("Failed to set data for '%s'", name), code);
}

}  // namespace

void CheckReadableAsBinary(std::string_view name, std::uint32_t type, std::size_t size, std::size_t capacity) {
    if (win32::IsSingleTextType(type) || type == win32::kRegDword || size > capacity) RaiseInvalidType(name);
}

RegistryAccess::RegistryAccess(RegistryBackend& backend, std::uint32_t access) : backend_(backend), access_(access) {}

RegistryAccess::~RegistryAccess() = default;

bool RegistryAccess::OpenRegistryKey(std::string_view path) { return OpenRegistryKeyGivingCode(path) == win32::kSuccess; }

long RegistryAccess::OpenRegistryKeyGivingCode(std::string_view path) {
    CloseRegistryKey();
    std::unique_ptr<RegistryKey> key;
    const long code = backend_.OpenKey(path, access_, key);
    if (code != win32::kSuccess) return code;
    if (!key) return win32::kInvalidHandle;
    key_ = std::move(key);
    return win32::kSuccess;
}

void RegistryAccess::CloseRegistryKey() { key_.reset(); }

std::optional<std::vector<std::string>> RegistryAccess::RegistrySubkeyNames(std::string_view path) {
    std::unique_ptr<RegistryKey> key;
    if (backend_.OpenKey(path, access_, key) != win32::kSuccess || !key) return std::nullopt;
    std::vector<std::string> names;
    if (key->SubkeyNames(names) != win32::kSuccess) return std::nullopt;
    return names;
}

bool RegistryAccess::RegistryKeyExists(std::string_view path) {
    std::unique_ptr<RegistryKey> key;
    return backend_.OpenKey(path, kKeyExistsAccess, key) == win32::kSuccess && key;
}

bool RegistryAccess::RegistryValueExists(std::string_view name) {
    return key_ && key_->QueryValueInfo(name).code == win32::kSuccess;
}

std::string RegistryAccess::ReadRegistryString(std::string_view name) {
    if (!key_) return {};
    const ValueInfo info = key_->QueryValueInfo(name);
    if (info.code != win32::kSuccess || info.size == 0) return {};
    const ValueData data = key_->QueryValueData(name, info.size);
    if (data.code != win32::kSuccess) RaiseGetFailed(name, data.code);
    if (!win32::IsSingleTextType(data.type)) RaiseInvalidType(name);
    const auto end = std::find(data.bytes.begin(), data.bytes.end(), std::uint8_t{0});
    return std::string(data.bytes.begin(), end);
}

long RegistryAccess::RegistryValueSize(std::string_view name) {
    if (!key_) return -1;
    const ValueInfo info = key_->QueryValueInfo(name);
    return info.code == win32::kSuccess ? static_cast<long>(info.size) : -1;
}

std::size_t RegistryAccess::ReadRegistryBinary(std::string_view name, std::uint8_t* buffer, std::size_t capacity) {
    if (!key_) return 0;
    const ValueInfo info = key_->QueryValueInfo(name);
    if (info.code != win32::kSuccess) return 0;
    CheckReadableAsBinary(name, info.type, info.size, capacity);
    const ValueData data = key_->QueryValueData(name, info.size);
    if (data.code != win32::kSuccess) RaiseGetFailed(name, data.code);
    // The value may have changed between the two queries; never copy more
    // than the caller's buffer holds.
    if (data.bytes.size() > capacity) RaiseInvalidType(name);
    std::copy(data.bytes.begin(), data.bytes.end(), buffer);
    return data.bytes.size();
}

void RegistryAccess::WriteRegistryBinary(std::string_view name, const std::uint8_t* bytes, std::size_t count) {
    WriteRegistryValue(NamedValue{std::string(name), win32::kRegBinary, std::vector<std::uint8_t>(bytes, bytes + count)});
}

bool RegistryAccess::DeleteRegistryValue(std::string_view name) {
    return key_ && key_->DeleteValue(name) == win32::kSuccess;
}

std::optional<NamedValue> RegistryAccess::ReadRegistryValue(std::string_view name) {
    if (!key_) return std::nullopt;
    const ValueInfo info = key_->QueryValueInfo(name);
    if (info.code != win32::kSuccess) return std::nullopt;
    ValueData data = key_->QueryValueData(name, info.size);
    if (data.code != win32::kSuccess) RaiseGetFailed(name, data.code);
    return NamedValue{std::string(name), data.type, std::move(data.bytes)};
}

void RegistryAccess::WriteRegistryValue(const NamedValue& value) {
    if (!key_) RaiseSetFailed(value.name, win32::kInvalidHandle);
    const long code = key_->SetValue(value.name, value.type, value.bytes);
    if (code != win32::kSuccess) RaiseSetFailed(value.name, code);
}

}  // namespace quorvane
