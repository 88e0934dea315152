#pragma once
// Loading and saving one adapter's custom resolutions, written once and run
// against the in-memory registry and the live registry (under Wine):
//
//   INSTANTIATE_TEST_SUITE_P(Memory, StoreScenarios,
//       ::testing::Values(AdapterTarget{"Memory", &MakeMemoryAdapter}), AdapterTargetName);
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/RegistryBackend.h"

namespace quorvane {

// One adapter key below the display-adapter class key, with a DriverDesc,
// owned by the fixture and removed when it ends.
class AdapterFixture {
public:
    virtual ~AdapterFixture() = default;
    virtual RegistryBackend& Backend() = 0;
    virtual std::string DeviceKey() = 0;
    // Sets these values on the adapter key (any type, raw bytes), as the
    // store's keys take them.
    virtual void Seed(const std::vector<NamedValue>& values) = 0;
    // Sets these values as the registry stores them: the data of REG_SZ,
    // REG_EXPAND_SZ and REG_MULTI_SZ in UTF-16LE, as the wide functions
    // write it, every other type as given.
    virtual void SeedStored(const std::vector<NamedValue>& values) = 0;
    // Every value of the adapter key whose name starts with
    // DALNonStandardModesBCD, ordered by length, then name.
    virtual std::vector<NamedValue> ModeValues() = 0;
};

struct AdapterTarget {
    std::string name;
    std::function<std::unique_ptr<AdapterFixture>()> make;
};

inline void PrintTo(const AdapterTarget& target, std::ostream* out) { *out << target.name; }

inline std::string AdapterTargetName(const ::testing::TestParamInfo<AdapterTarget>& info) { return info.param.name; }

class StoreScenarios : public ::testing::TestWithParam<AdapterTarget> {
protected:
    void SetUp() override { adapter_ = GetParam().make(); }
    void TearDown() override { adapter_.reset(); }
    // A new adapter holding the values of these .reg lines; the previous
    // one (a live key) is removed first.
    void FreshAdapter(const std::string& seedLines);
    std::unique_ptr<AdapterFixture> adapter_;
};

}  // namespace quorvane
