// The registry operations over the live registry (Wine's, here).
#include <memory>

#include "store/backends/Win32Registry.h"
#include "tests/store/RegistryConformance.h"
#include "tests/store/WineRegistryFixture.h"

namespace quorvane {
namespace {

// Binds the shared registry conformance suite to the Win32 backend: the fixture hands the tests a
// backend together with a scratch key to work under, and both live as long as the fixture.
class Win32Fixture : public ConformanceFixture {
public:
    RegistryBackend& Backend() override { return registry_; }
    std::string ScratchKey() override { return scratch_.Path(); }
    void CreateScratchSubkey(std::string_view name) override { scratch_.CreateSubkey(name); }

private:
    Win32Registry registry_;
    ScratchRegistryKey scratch_{ScratchRegistryKey::UniquePath()};
};

// A factory, so each call builds a fresh fixture with its own path.
INSTANTIATE_TEST_SUITE_P(Win32, RegistryConformance,
                         ::testing::Values(ConformanceTarget{"Win32", [] { return std::make_unique<Win32Fixture>(); }}),
                         ConformanceTargetName);

}  // namespace
}  // namespace quorvane
