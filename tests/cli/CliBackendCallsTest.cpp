// How often one edit reaches the registry: the run is read once, planned,
// checked and written in one pass, with no opening that only probes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "cli/Commands.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/TempDir.h"

namespace quorvane::test {
namespace {

// The calls made on one key path, by kind and value name.
struct Calls {
    std::map<std::uint32_t, int> opens;  // by access mask
    std::map<std::string, int> reads;    // QueryValueData
    std::map<std::string, int> sets;
    std::map<std::string, int> deletes;
    // Names the key's listing of its values passes over, as one that misses
    // a value would.
    std::set<std::string> unlisted;
};

class CountingKey : public RegistryKey {
public:
    CountingKey(std::unique_ptr<RegistryKey> key, Calls& calls) : key_(std::move(key)), calls_(calls) {}
    RegistryResult<ValueInfo> QueryValueInfo(std::string_view name) override { return key_->QueryValueInfo(name); }
    RegistryResult<ValueData> QueryValueData(std::string_view name, std::uint32_t capacity) override {
        ++calls_.reads[std::string(name)];
        return key_->QueryValueData(name, capacity);
    }
    RegistryResult<> SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) override {
        ++calls_.sets[std::string(name)];
        return key_->SetValue(name, type, bytes);
    }
    RegistryResult<> DeleteValue(std::string_view name) override {
        ++calls_.deletes[std::string(name)];
        return key_->DeleteValue(name);
    }
    RegistryResult<std::vector<std::string>> ValueNames() override {
        RegistryResult<std::vector<std::string>> names = key_->ValueNames();
        if (names) std::erase_if(*names, [&](const std::string& name) { return calls_.unlisted.count(name) > 0; });
        return names;
    }

private:
    std::unique_ptr<RegistryKey> key_;
    Calls& calls_;
};

// Counts the calls on the key `watched`; passes everything on to `registry`.
class CountingRegistry : public RegistryBackend {
public:
    CountingRegistry(RegistryBackend& registry, std::string watched)
        : registry_(registry), watched_(std::move(watched)) {}
    RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) override {
        RegistryResult<std::unique_ptr<RegistryKey>> key = registry_.OpenKey(path, access);
        if (path != watched_) return key;
        ++calls.opens[access];
        if (key) *key = std::make_unique<CountingKey>(std::move(*key), calls);
        return key;
    }
    Calls calls;

private:
    RegistryBackend& registry_;
    std::string watched_;
};

TEST(CliBackendCalls_Add, OneReadOfTheRunAndOneWritePass) {
    MemoryRegistry registry;
    AddDemoAdapters(registry, std::string(DisplayClassKey.substr(0, DisplayClassKey.size() - 1)));
    const std::string path = AdapterKeyPath("0001");
    // A run of two values: 8 entries in the first, 1 in the second.
    registry.SetValue(path, ModeValueName(1), win32::kRegBinary,
                      RecordsOf({"640x480 60Hz", "800x600 60Hz", "1024x768 60Hz", "1152x864 60Hz", "1280x960 60Hz",
                                 "1400x1050 60Hz", "1600x1200 60Hz", "1280x1024 60Hz"}));
    registry.SetValue(path, ModeValueName(2), win32::kRegBinary, RecordsOf({"1920x1080 60Hz"}));

    CountingRegistry counting(registry, path);
    cli::CommandOptions options;
    options.adapter = "0001";
    options.openSource = [&](const cli::SourceOptions&, bool) {
        return std::make_unique<BorrowedSource>(counting, "the registry in memory");
    };
    counting.calls = {};
    std::ostringstream out;
    std::ostringstream err;
    cli::Add(options, {"2560x1440 60Hz"}, std::nullopt, out, err);

    const Calls& calls = counting.calls;
    // The adapter list opens the key once, to read its description; the
    // edit opens it once, to read and save its run.
    const std::map<std::uint32_t, int> opens{{ReadAccess, 1}, {FullAccess, 1}};
    EXPECT_EQ(calls.opens, opens);
    const std::map<std::string, int> once{{ModeValueName(1), 1}, {ModeValueName(2), 1}};
    std::map<std::string, int> runReads;
    for (const auto& [name, count] : calls.reads) {
        if (ModeValueNumber(name)) runReads[name] = count;
    }
    EXPECT_EQ(runReads, once);
    EXPECT_EQ(calls.deletes, once);
    EXPECT_EQ(calls.sets, once);
    EXPECT_NE(out.str().find("saved 10 resolutions"), std::string::npos) << out.str();
}

TEST(CliBackendCalls_Export, AValueTheListingMissesIsNeverDeleted) {
    MemoryRegistry registry;
    AddDemoAdapters(registry, std::string(DisplayClassKey.substr(0, DisplayClassKey.size() - 1)));
    const std::string path = AdapterKeyPath("0001");
    registry.SetValue(path, ModeValueName(3), win32::kRegBinary, RecordsOf({"1920x1080 60Hz"}));
    CountingRegistry counting(registry, path);
    counting.calls.unlisted = {ModeValueName(3)};
    cli::CommandOptions options;
    options.adapter = "0001";
    options.openSource = [&](const cli::SourceOptions&, bool) {
        return std::make_unique<BorrowedSource>(counting, "the registry in memory");
    };
    TempDir dir;
    const std::filesystem::path file = dir / "backup.reg";
    std::ostringstream out;
    const auto [code, message] = CliOutcome([&] { cli::Export(options, file, out); });
    EXPECT_EQ(code, 1);
    EXPECT_NE(message.find("DALNonStandardModesBCD3 is there, but was not listed with the key's values"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Nothing was exported"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace quorvane::test
