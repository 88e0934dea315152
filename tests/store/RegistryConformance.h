#pragma once
// The registry operations' results, written once and run against every
// backend: in memory, the live registry (under Wine) and the offline hive.
// A test program instantiates the suite with its backend's factory:
//
//   INSTANTIATE_TEST_SUITE_P(Memory, RegistryConformance,
//       ::testing::Values(ConformanceTarget{"Memory", &MakeMemoryFixture}),
//       ConformanceTargetName);
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/RegistryBackend.h"

namespace quorvane {

// One backend with an empty scratch key that the fixture owns and removes
// when it ends.
class ConformanceFixture {
public:
    virtual ~ConformanceFixture() = default;
    virtual RegistryBackend& Backend() = 0;
    // Path below HKEY_LOCAL_MACHINE of an existing, empty key.
    virtual std::string ScratchKey() = 0;
    // Creates a subkey of the scratch key (fixtures may create keys; the
    // store never does).
    virtual void CreateScratchSubkey(std::string_view name) = 0;
};

struct ConformanceTarget {
    std::string name;
    std::function<std::unique_ptr<ConformanceFixture>()> make;
};

inline void PrintTo(const ConformanceTarget& target, std::ostream* out) { *out << target.name; }

inline std::string ConformanceTargetName(const ::testing::TestParamInfo<ConformanceTarget>& info) {
    return info.param.name;
}

class RegistryConformance : public ::testing::TestWithParam<ConformanceTarget> {
protected:
    void SetUp() override;
    void TearDown() override;

    RegistryBackend& Backend() { return fixture_->Backend(); }
    std::string Scratch() { return fixture_->ScratchKey(); }
    // Writes a value of any type straight through the backend.
    void Put(std::string_view name, std::uint32_t type, std::string_view bytes);

    std::unique_ptr<ConformanceFixture> fixture_;
};

}  // namespace quorvane
