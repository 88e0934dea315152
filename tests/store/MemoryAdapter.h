/*
 * Lets the shared store scenarios run without a real registry, by offering an in-memory one
 * through the AdapterFixture interface.
 */
#pragma once
// An adapter key 0000 with a DriverDesc in an in-memory registry.
#include <memory>

#include "store/backends/MemoryRegistry.h"
#include "tests/store/StoreScenarios.h"

namespace quorvane::test {

class MemoryAdapter : public AdapterFixture {
public:
    explicit MemoryAdapter(MemoryRegistry::TextForm form = MemoryRegistry::TextForm::Ansi);
    RegistryBackend& Backend() override { return registry_; }
    std::string DeviceKey() override { return "0000"; }
    void Seed(const std::vector<NamedValue>& values) override;
    void SeedStored(const std::vector<NamedValue>& values) override;
    std::vector<NamedValue> ModeValues() override;
    // Gives the concrete type, for tests that deny access, inject failures or count open keys.
    MemoryRegistry& Registry() { return registry_; }

private:
    MemoryRegistry registry_;
};

}  // namespace quorvane::test
