// Loading and saving against the live registry (Wine's): adapter key 0001
// below the real display-adapter class key, beside Wine's own 0000, made by
// the fixture and removed after each test.
#include <algorithm>
#include <stdexcept>

#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/RegistryAccess.h"
#include "store/backends/Win32Registry.h"
#include "tests/store/StoreScenarios.h"
#include "tests/store/WineRegistryFixture.h"

namespace quorvane {
namespace {

constexpr const char* kTestDeviceKey = "0001";

// No separator is added, so DisplayClassKey has to end in one.
std::string ClassPath(const char* deviceKey) { return std::string(DisplayClassKey) + deviceKey; }

// The adapter key lives as long as this object: scratch_ creates it before the constructor's body
// runs and removes it at the end. One adapter must be gone before the next is made, or FreshPath
// raises.
class WineAdapter : public AdapterFixture {
public:
    WineAdapter() {
        scratch_.SetValue(NamedValue{"DriverDesc", win32::kRegSz, {'Q', 'u', 'o', 'r', 'v', 'a', 'n', 'e', 0}});
    }
    RegistryBackend& Backend() override { return registry_; }
    std::string DeviceKey() override { return kTestDeviceKey; }
    void Seed(const std::vector<NamedValue>& values) override {
        for (const NamedValue& value : values) scratch_.SetValue(value);
    }
    void SeedStored(const std::vector<NamedValue>& values) override {
        for (const NamedValue& value : values) scratch_.SetStoredValue(value);
    }
    std::vector<NamedValue> ModeValues() override {
        std::vector<NamedValue> values;
        for (NamedValue& value : scratch_.Values()) {
            // A match at position 0 means that the name starts with the stem; searching from 0
            // backwards tries no other position.
            if (value.name.rfind(kModeValueStem, 0) == 0) values.push_back(std::move(value));
        }
        std::sort(values.begin(), values.end(), [](const NamedValue& a, const NamedValue& b) {
            // Length goes first so that a name ending in 2 comes before one ending in 10, which
            // plain text order would reverse.
            return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
        });
        return values;
    }

private:
    // Runs in the initializer of scratch_, before the key is created. Without the check an
    // existing adapter key would be opened, changed and then deleted with the fixture.
    static std::string FreshPath() {
        RegistryAccess probe(registryForProbe_, ReadAccess);
        if (probe.RegistryKeyExists(ClassPath(kTestDeviceKey))) {
            throw std::runtime_error("adapter key 0001 exists already; the tests need a fresh Wine prefix");
        }
        return ClassPath(kTestDeviceKey);
    }
    // Static because FreshPath is static and has no object whose registry_ it could use.
    static inline Win32Registry registryForProbe_;
    Win32Registry registry_;
    ScratchRegistryKey scratch_{FreshPath()};
};

INSTANTIATE_TEST_SUITE_P(Wine, StoreScenarios,
                         ::testing::Values(AdapterTarget{"Wine", [] { return std::make_unique<WineAdapter>(); }}),
                         AdapterTargetName);

}  // namespace
}  // namespace quorvane
