// Loading and saving over the in-memory registry, holding ANSI texts and
// holding texts as Windows does.
#include "tests/store/MemoryAdapter.h"

namespace quorvane {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Memory, StoreScenarios,
    ::testing::Values(AdapterTarget{"Memory", [] { return std::make_unique<test::MemoryAdapter>(); }},
                      AdapterTarget{
                          "MemoryUnicode",
                          [] { return std::make_unique<test::MemoryAdapter>(MemoryRegistry::TextForm::Unicode); }}),
    AdapterTargetName);

}  // namespace
}  // namespace quorvane
