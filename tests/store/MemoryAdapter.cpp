#include "tests/store/MemoryAdapter.h"

#include "tests/store/StoreFixtures.h"

namespace quorvane::test {

MemoryAdapter::MemoryAdapter() { registry_.SetString(AdapterPath("0000"), "DriverDesc", "Memory Adapter"); }

void MemoryAdapter::Seed(const std::vector<NamedValue>& values) {
    for (const NamedValue& value : values) registry_.SetValue(AdapterPath("0000"), value.name, value.type, value.bytes);
}

std::vector<NamedValue> MemoryAdapter::ModeValues() { return test::ModeValues(registry_, "0000"); }

}  // namespace quorvane::test
