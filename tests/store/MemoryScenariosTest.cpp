// Loading and saving over the in-memory registry.
#include "tests/store/MemoryAdapter.h"

namespace quorvane {
namespace {

INSTANTIATE_TEST_SUITE_P(Memory, StoreScenarios,
                         ::testing::Values(AdapterTarget{"Memory", [] { return std::make_unique<test::MemoryAdapter>(); }}),
                         AdapterTargetName);

}  // namespace
}  // namespace quorvane
