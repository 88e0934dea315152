// What a replacement of an adapter's run deletes, writes and keeps, through
// the edit session alone, over the in-memory registry: a gap in the
// numbering, a value the key's listing passes over, values beyond 64, and a
// write that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/DeviceList.h"
#include "store/EditSession.h"
#include "store/ModeRun.h"
#include "store/backends/MemoryRegistry.h"

namespace quorvane {
namespace {

using Operation = MemoryRegistry::Operation;

// A key whose listing of its values passes over some of them, as a damaged
// hive key's may; every other call goes through.
class PartlyListedKey : public ForwardingKey {
public:
    PartlyListedKey(std::unique_ptr<RegistryKey> key, const std::set<std::string>& unlisted)
        : ForwardingKey(std::move(key)), unlisted_(unlisted) {}
    RegistryResult<std::vector<std::string>> ValueNames() override {
        RegistryResult<std::vector<std::string>> names = ForwardingKey::ValueNames();
        if (names) std::erase_if(*names, [&](const std::string& name) { return unlisted_.count(name) > 0; });
        return names;
    }

private:
    const std::set<std::string>& unlisted_;
};

class PartlyListedRegistry : public RegistryBackend {
public:
    explicit PartlyListedRegistry(MemoryRegistry& registry) : registry_(registry) {}
    RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) override {
        RegistryResult<std::unique_ptr<RegistryKey>> key = registry_.OpenKey(path, access);
        if (key) *key = std::make_unique<PartlyListedKey>(std::move(*key), unlisted);
        return key;
    }
    std::set<std::string> unlisted;

private:
    MemoryRegistry& registry_;
};

// Value n of the stored run: n in its first byte, so that every value differs.
NamedValue Stored(int n) { return NamedValue{ModeValueName(n), win32::kRegBinary, {static_cast<std::uint8_t>(n), 7}}; }

std::vector<int> NumbersOf(const std::vector<std::string>& names) {
    std::vector<int> numbers;
    for (const std::string& name : names) numbers.push_back(ModeValueNumber(name).value_or(0));
    return numbers;
}

std::vector<int> NumbersOf(const std::vector<NamedValue>& values) {
    std::vector<int> numbers;
    for (const NamedValue& value : values) numbers.push_back(ModeValueNumber(value.name).value_or(0));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The import of an export that holds `held` (each value as Stored gives it,
// its second byte 9) and deletes every number from 1 to `deletesUpTo` that
// it does not hold.
RunReplacement ExportOf(const std::vector<int>& held, int deletesUpTo) {
    RunReplacement exact;
    for (int n = 1; n <= deletesUpTo; ++n) {
        if (std::find(held.begin(), held.end(), n) == held.end()) exact.deleted.push_back(ModeValueName(n));
    }
    for (int n : held)
        exact.written.push_back(NamedValue{ModeValueName(n), win32::kRegBinary, {static_cast<std::uint8_t>(n), 9}});
    return exact;
}

TEST(EditSession_Replace, DeletesWritesAndKeepsByTheRun) {
    // Stored: the run 1 to 4, a gap at 5, then 6, 7 and 70.
    const std::vector<int> stored{1, 2, 3, 4, 6, 7, 70};
    struct Case {
        const char* name;
        std::set<int> unlisted;               // numbers the key's listing passes over
        std::optional<RunReplacement> exact;  // an import of an export; none: a save of nine entries
        int failingWrite;                     // the n-th write fails; 0: none
        std::vector<int> deleted;             // the plan's deletions, in order
        std::vector<int> written;             // the plan's writes, in order
        std::vector<int> after;               // the numbers stored after the apply
        std::vector<int> rewritten;           // of those, the ones whose bytes changed
    };
    const Case cases[] = {
        {"a save replaces the run up to the gap and keeps what lies beyond",
         {},
         std::nullopt,
         0,
         {1, 2, 3, 4},
         {1, 2},
         {1, 2, 6, 7, 70},
         {1, 2}},
        {"a save replaces a run value the listing passes over",
         {3},
         std::nullopt,
         0,
         {1, 2, 3, 4},
         {1, 2},
         {1, 2, 6, 7, 70},
         {1, 2}},
        {"an import deletes what the export deletes and is there, and keeps what lies beyond 64",
         {},
         ExportOf({1, 2, 6}, 64),
         0,
         {1, 2, 3, 4, 7},
         {1, 2, 6},
         {1, 2, 6, 70},
         {1, 2, 6}},
        {"an import deletes a value the listing passes over",
         {7},
         ExportOf({1, 2, 6}, 64),
         0,
         {1, 2, 3, 4, 7},
         {1, 2, 6},
         {1, 2, 6, 70},
         {1, 2, 6}},
        {"an import that deletes beyond 64 reaches 70",
         {},
         ExportOf({1}, 71),
         0,
         {1, 2, 3, 4, 6, 7, 70},
         {1},
         {1},
         {1}},
        {"an import that writes beyond the gap keeps the run's numbering",
         {},
         ExportOf({5, 66}, 0),
         0,
         {1, 2, 3, 4},
         {5, 66},
         {5, 6, 7, 66, 70},
         {5, 66}},
        {"a failed save puts the run back", {}, std::nullopt, 2, {1, 2, 3, 4}, {1, 2}, stored, {}},
        {"a failed import puts back what it deleted beyond the run",
         {},
         ExportOf({1, 2, 6}, 64),
         3,
         {1, 2, 3, 4, 7},
         {1, 2, 6},
         stored,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry memory;
        const std::string path = AdapterKeyPath("0000");
        memory.SetString(path, "DriverDesc", "Adapter");
        for (int n : stored) {
            const NamedValue value = Stored(n);
            memory.SetValue(path, value.name, value.type, value.bytes);
        }
        PartlyListedRegistry registry(memory);
        for (int n : c.unlisted) registry.unlisted.insert(ModeValueName(n));

        EditSession session(registry, "0000", EditSession::Access::Write);
        ASSERT_TRUE(session.Writable());
        AspectLists lists = session.Load().lists;
        for (const char* mode : {"1280x720 60Hz", "1360x768 60Hz", "1366x768 60Hz", "1600x900 60Hz", "1920x1080 60Hz",
                                 "2560x1440 60Hz", "3200x1800 60Hz", "3840x2160 60Hz", "1024x576 60Hz"}) {
            lists.ListOf(AspectClass::Ratio16x9).AddIfAbsent(mode);
        }
        const SavePlan plan = c.exact ? session.PlanExact(lists, *c.exact) : session.Plan(lists);
        EXPECT_EQ(NumbersOf(plan.replacement.deleted), c.deleted);
        std::vector<int> written;
        for (const NamedValue& value : plan.replacement.written)
            written.push_back(ModeValueNumber(value.name).value_or(0));
        EXPECT_EQ(written, c.written);

        if (c.failingWrite != 0) {
            memory.FailNth(Operation::Set, c.failingWrite, win32::kAccessDenied);
            EXPECT_THROW(session.Apply(plan), RegistryError);
            memory.ClearFaults();
        } else {
            session.Apply(plan);
        }
        std::vector<NamedValue> now;
        for (const NamedValue& value : memory.ValuesOf(path)) {
            if (ModeValueNumber(value.name)) now.push_back(value);
        }
        EXPECT_EQ(NumbersOf(now), c.after);
        std::vector<int> rewritten;
        for (const NamedValue& value : now) {
            const int n = ModeValueNumber(value.name).value_or(0);
            if (value != Stored(n)) rewritten.push_back(n);
        }
        std::sort(rewritten.begin(), rewritten.end());
        EXPECT_EQ(rewritten, c.rewritten);
    }
}

}  // namespace
}  // namespace quorvane
