/*
 * Fills an in-memory registry with one adapter's values for the store tests. Seed writes values
 * exactly as given, while SeedStored first brings strings into the form the registry holds, and
 * then goes through Seed.
 */
#include "tests/store/MemoryAdapter.h"

#include "store/AnsiText.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane::test {

MemoryAdapter::MemoryAdapter(MemoryRegistry::TextForm form) : registry_(form) {
    registry_.SetString(AdapterPath("0000"), "DriverDesc", "Memory Adapter");
}

void MemoryAdapter::Seed(const std::vector<NamedValue>& values) {
    for (const NamedValue& value : values) registry_.SetValue(AdapterPath("0000"), value.name, value.type, value.bytes);
}

void MemoryAdapter::SeedStored(const std::vector<NamedValue>& values) {
    if (registry_.Form() == MemoryRegistry::TextForm::Unicode) return Seed(values);
    // A registry that holds ANSI texts holds strings as the keys give them.
    for (NamedValue value : values) {
        // Only string types are converted, from UTF-16LE to ANSI; other bytes must stay untouched.
        // The loop takes copies, so the caller's values don't change.
        if (win32::IsAnsiGivenType(value.type)) {
            const std::string ansi = AnsiFromUtf16Le(
                std::string_view(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()));
            value.bytes.assign(ansi.begin(), ansi.end());
        }
        Seed({value});
    }
}

std::vector<NamedValue> MemoryAdapter::ModeValues() { return test::ModeValues(registry_, "0000"); }

}  // namespace quorvane::test
