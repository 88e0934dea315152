// The registry operations over the in-memory registry.
#include "store/backends/MemoryRegistry.h"
#include "tests/store/RegistryConformance.h"

namespace quorvane {
namespace {

// Runs the shared conformance tests on a registry that starts with just the scratch key. No file
// is involved, so a subkey is created directly and earlier writes stay in place.
class MemoryFixture : public ConformanceFixture {
public:
    MemoryFixture() { registry_.CreateKey(kScratch); }
    RegistryBackend& Backend() override { return registry_; }
    std::string ScratchKey() override { return kScratch; }
    void CreateScratchSubkey(std::string_view name) override {
        registry_.CreateKey(std::string(kScratch) + "\\" + std::string(name));
    }

private:
    static constexpr const char* kScratch = "SOFTWARE\\QuorvaneTest\\Scratch";
    MemoryRegistry registry_;
};

// Hands over a factory, so the registry is built when that is called, not when the suite is
// registered.
INSTANTIATE_TEST_SUITE_P(Memory, RegistryConformance,
                         ::testing::Values(ConformanceTarget{"Memory",
                                                             [] { return std::make_unique<MemoryFixture>(); }}),
                         ConformanceTargetName);

}  // namespace
}  // namespace quorvane
