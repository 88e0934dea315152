/*
 * Turns the backend's results and refusals into the store's three answers: a value, nothing for
 * what is absent, or a raised RegistryError. Opening a key stores it in key_, which the value
 * calls then use; listing subkeys and testing for a key open a separate one and leave key_ alone.
 * Reads first query type and size, which decides whether the value is there, and then fetch the
 * data, so a failure in the second step is raised. The default stored-data methods of RegistryKey
 * at the end convert between ANSI and UTF-16LE around the ordinary calls.
 */
#include "store/RegistryAccess.h"

#include "store/AnsiText.h"

#include <algorithm>
#include <span>

namespace quorvane {

namespace {

// KEY_READ without the 64-bit view flag: what a key must grant to count as existing.
constexpr std::uint32_t kKeyExistsAccess =
    win32::kStandardRightsRead | win32::kKeyQueryValue | win32::kKeyEnumerateSubKeys;

// The pattern must contain "%s", or replace throws std::out_of_range. Only the first one is
// replaced, so a "%s" within the name stays as it is.
std::string Quoted(std::string_view pattern, std::string_view name) {
    std::string message(pattern);
    message.replace(message.find("%s"), 2, name);
    return message;
}

// The code is kSuccess because the registry reported no error; the data is merely of the wrong
// kind.
[[noreturn]] void RaiseInvalidType(std::string_view name) {
    throw RegistryError(Quoted("Invalid data type for '%s'", name), win32::kSuccess, name);
}

[[noreturn]] void RaiseGetFailed(std::string_view name, long code) {
    throw RegistryError(Quoted("Failed to get data for '%s'", name), code, name);
}

[[noreturn]] void RaiseSetFailed(std::string_view name, long code) {
    throw RegistryError(Quoted("Failed to set data for '%s'", name), code, name);
}

}  // namespace

void CheckReadableAsBinary(std::string_view name, std::uint32_t type, std::size_t size, std::size_t capacity) {
    if (win32::IsSingleTextType(type) || type == win32::kRegDword || size > capacity) RaiseInvalidType(name);
}

RegistryAccess::RegistryAccess(RegistryBackend& backend, std::uint32_t access) : backend_(backend), access_(access) {}

RegistryAccess::~RegistryAccess() = default;

// An empty optional means no refusal, hence the negation.
bool RegistryAccess::OpenRegistryKey(std::string_view path) { return !OpenRegistryKeyOrRefusal(path); }

std::optional<RegistryError> RegistryAccess::OpenRegistryKeyOrRefusal(std::string_view path) {
    // Closing first means that a failed open leaves no key open, so later calls cannot reach the
    // previous key by mistake.
    CloseRegistryKey();
    RegistryResult<std::unique_ptr<RegistryKey>> key = backend_.OpenKey(path, access_);
    // A success that carries a null key is reported as an invalid handle; otherwise the caller
    // would be told the key is open while key_ is empty.
    const long code = key && !*key ? win32::kInvalidHandle : key.Code();
    if (code != win32::kSuccess) return RegistryError(Quoted("Failed to open key '%s'", path), code, path);
    key_ = std::move(*key);
    return std::nullopt;
}

void RegistryAccess::CloseRegistryKey() { key_.reset(); }

std::optional<std::vector<std::string>> RegistryAccess::RegistrySubkeyNames(std::string_view path) {
    // A local key, closed on every return.
    RegistryResult<std::unique_ptr<RegistryKey>> key = backend_.OpenKey(path, access_);
    if (!key || !*key) return std::nullopt;
    RegistryResult<std::vector<std::string>> names = (*key)->SubkeyNames();
    if (!names) return std::nullopt;
    return std::move(*names);
}

std::vector<std::string> RegistryAccess::RegistryValueNames() {
    // Raised rather than answered with an empty list, which would look like a key without values.
    if (!key_) throw RegistryError("Failed to list the values of no open key", win32::kInvalidHandle, "");
    RegistryResult<std::vector<std::string>> names = key_->ValueNames();
    if (!names) {
        // The path is taken from the refusal, since this object does not keep the one it opened.
        const std::string& path = names.Refusal().Name();
        throw RegistryError("Failed to list the values of '" + path + "'", names.Code(), path);
    }
    return std::move(*names);
}

bool RegistryAccess::RegistryKeyExists(std::string_view path) {
    // Asks for kKeyExistsAccess rather than access_, so the answer does not depend on whether the
    // object was made for reading or changing.
    const RegistryResult<std::unique_ptr<RegistryKey>> key = backend_.OpenKey(path, kKeyExistsAccess);
    return key && *key;
}

bool RegistryAccess::RegistryValueExists(std::string_view name) { return key_ && key_->QueryValueInfo(name); }

std::optional<std::string> RegistryAccess::ReadRegistryString(std::string_view name) {
    if (!key_) return std::nullopt;
    const RegistryResult<ValueInfo> info = key_->QueryValueInfo(name);
    if (!info) return std::nullopt;
    // Comes before the type check, so an empty value of any type reads as "".
    if (info->size == 0) return std::string();
    // The size just queried is the capacity, so a value that has grown since then is refused and
    // raised as a failed fetch.
    const RegistryResult<ValueData> data = key_->QueryValueData(name, info->size);
    if (!data) RaiseGetFailed(name, data.Code());
    // Tests the type that came with the data, not the one queried earlier, as the value may have
    // changed in between.
    if (!win32::IsSingleTextType(data->type)) RaiseInvalidType(name);
    // Without a NUL the search ends at the end of the data and all of it is taken; the bytes of
    // "ab", NUL, "c" give "ab".
    const auto end = std::find(data->bytes.begin(), data->bytes.end(), std::uint8_t{0});
    return std::string(data->bytes.begin(), end);
}

std::optional<std::size_t> RegistryAccess::RegistryValueSize(std::string_view name) {
    if (!key_) return std::nullopt;
    const RegistryResult<ValueInfo> info = key_->QueryValueInfo(name);
    if (!info) return std::nullopt;
    return info->size;
}

std::optional<std::size_t> RegistryAccess::ReadRegistryBinary(std::string_view name, std::uint8_t* buffer,
                                                              std::size_t capacity) {
    if (!key_) return std::nullopt;
    const RegistryResult<ValueInfo> info = key_->QueryValueInfo(name);
    if (!info) return std::nullopt;
    // Checked before the fetch, so a value of the wrong type or size raises with the buffer
    // untouched.
    CheckReadableAsBinary(name, info->type, info->size, capacity);
    const RegistryResult<ValueData> data = key_->QueryValueData(name, info->size);
    if (!data) RaiseGetFailed(name, data.Code());
    // The value may have changed between the two queries; never copy more
    // than the caller's buffer holds.
    if (data->bytes.size() > capacity) RaiseInvalidType(name);
    std::copy(data->bytes.begin(), data->bytes.end(), buffer);
    // The size of the data copied, which may be smaller than the one queried first.
    return data->bytes.size();
}

void RegistryAccess::WriteRegistryBinary(std::string_view name, const std::uint8_t* bytes, std::size_t count) {
    WriteRegistryValue(
        NamedValue{std::string(name), win32::kRegBinary, std::vector<std::uint8_t>(bytes, bytes + count)});
}

// False covers both no open key and a refused deletion.
bool RegistryAccess::DeleteRegistryValue(std::string_view name) { return key_ && key_->DeleteValue(name); }

std::optional<NamedValue> RegistryAccess::ReadRegistryValue(std::string_view name) {
    if (!key_) return std::nullopt;
    const RegistryResult<ValueInfo> info = key_->QueryValueInfo(name);
    if (!info) return std::nullopt;
    RegistryResult<ValueData> data = key_->QueryValueData(name, info->size);
    if (!data) RaiseGetFailed(name, data.Code());
    return NamedValue{std::string(name), data->type, std::move(data->bytes)};
}

void RegistryAccess::WriteRegistryValue(const NamedValue& value) {
    // Unlike a read, a write without an open key raises: a silent return would pass for a saved
    // value.
    if (!key_) RaiseSetFailed(value.name, win32::kInvalidHandle);
    const RegistryResult<> set = key_->SetValue(value.name, value.type, value.bytes);
    if (!set) RaiseSetFailed(value.name, set.Code());
}

std::optional<NamedValue> RegistryAccess::ReadStoredValue(std::string_view name) {
    // As ReadRegistryValue: nothing when the value cannot be queried.
    if (!key_ || !key_->QueryValueInfo(name)) return std::nullopt;
    RegistryResult<ValueData> data = key_->QueryStoredData(name);
    if (!data) RaiseGetFailed(name, data.Code());
    return NamedValue{std::string(name), data->type, std::move(data->bytes)};
}

void RegistryAccess::WriteStoredValue(const NamedValue& value) {
    if (!key_) RaiseSetFailed(value.name, win32::kInvalidHandle);
    const RegistryResult<> set = key_->SetStoredValue(value.name, value.type, value.bytes);
    if (!set) RaiseSetFailed(value.name, set.Code());
}

RegistryResult<ValueData> RegistryKey::QueryStoredData(std::string_view name) {
    const RegistryResult<ValueInfo> info = QueryValueInfo(name);
    if (!info) return info.Refusal();
    RegistryResult<ValueData> data = QueryValueData(name, info->size);
    // Only REG_SZ and REG_EXPAND_SZ were given in ANSI; converting any other type would alter its
    // bytes.
    if (data && win32::IsAnsiGivenType(data->type)) {
        const std::string utf16 =
            Utf16LeFromAnsi(std::string_view(reinterpret_cast<const char*>(data->bytes.data()), data->bytes.size()));
        data->bytes.assign(utf16.begin(), utf16.end());
    }
    return data;
}

RegistryResult<> RegistryKey::SetStoredValue(std::string_view name, std::uint32_t type,
                                             std::span<const std::uint8_t> bytes) {
    if (!win32::IsAnsiGivenType(type)) return SetValue(name, type, bytes);
    // Kept in a local because the span passed to SetValue points into it and must stay valid
    // during the call.
    const std::string ansi =
        AnsiFromUtf16Le(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return SetValue(name, type, std::span(reinterpret_cast<const std::uint8_t*>(ansi.data()), ansi.size()));
}

}  // namespace quorvane
