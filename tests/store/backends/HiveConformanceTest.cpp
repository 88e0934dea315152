// The registry operations over an offline SYSTEM hive, reached through
// CurrentControlSet as the store reaches the live registry.
#include "store/backends/HiveRegistry.h"
#include "tests/store/backends/HiveBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/store/RegistryConformance.h"

namespace quorvane {
namespace {

class HiveFixture : public ConformanceFixture {
public:
    HiveFixture() {
        MemoryRegistry source = test::SystemRegistry(0);
        source.CreateKey("SYSTEM\\ControlSet001\\Scratch");
        test::WriteHive(source, file_);
        hive_ = HiveRegistry::Open(file_, true);
    }
    RegistryBackend& Backend() override { return hive_; }
    std::string ScratchKey() override { return "SYSTEM\\CurrentControlSet\\Scratch"; }
    void CreateScratchSubkey(std::string_view name) override {
        // Keeps what the test wrote so far: the hive goes to a file, gains
        // the key there and is read again into the same object.
        const std::filesystem::path next = dir_ / ("SYSTEM." + std::to_string(++generation_));
        hive_.WriteTo(next);
        test::AddHiveKey(next, "ControlSet001\\Scratch\\" + std::string(name));
        hive_ = HiveRegistry::Open(next, true);
    }

private:
    test::TempDir dir_;
    std::filesystem::path file_ = dir_ / "SYSTEM";
    HiveRegistry hive_ = Placeholder();
    int generation_ = 0;

    HiveRegistry Placeholder() {
        test::WriteHive(test::SystemRegistry(0), dir_ / "placeholder");
        return HiveRegistry::Open(dir_ / "placeholder", false);
    }
};

INSTANTIATE_TEST_SUITE_P(Hive, RegistryConformance,
                         ::testing::Values(ConformanceTarget{"Hive", [] { return std::make_unique<HiveFixture>(); }}),
                         ConformanceTargetName);

}  // namespace
}  // namespace quorvane
