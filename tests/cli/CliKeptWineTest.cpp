// Kept sets on the live registry (Wine's, when the tests run here): a save
// keeps a copy, a driver reinstall as the registry sees it (the adapter's
// values deleted, its DriverVersion changed) is told, and restore-kept puts
// back the exact bytes.
#include <windows.h>

#include <algorithm>

#include "display/AdapterDevice.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/KeptStore.h"
#include "store/RegistryAccess.h"
#include "store/backends/Win32Registry.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

// Opens the registry itself on each call, so it reads what the tool has left there and not
// something held by the test.
std::vector<NamedValue> LiveRunOf0000() {
    Win32Registry registry;
    return ReadRunAsExported(registry, "0000");
}

// Sets the text value of adapter 0000; gives the one it replaced.
std::string SetAdapterText(const std::string& name, const std::string& text) {
    Win32Registry registry;
    RegistryAccess access(registry, FullAccess);
    EXPECT_TRUE(access.OpenRegistryKey(AdapterKeyPath("0000")));
    // A missing value is given back as an empty text.
    const std::string before = access.ReadRegistryString(name).value_or("");
    NamedValue value{name, win32::kRegSz, {text.begin(), text.end()}};
    // The closing zero belongs to the data of a REG_SZ value.
    value.bytes.push_back(0);
    access.WriteRegistryValue(value);
    return before;
}

// Works on the real registry of the machine, so each test starts and ends without kept sets.
// Adapter 0000's run is cleared afterwards as well.
class KeptLive : public ::testing::Test {
protected:
    // The result is dropped because the key need not exist yet.
    void SetUp() override { (void)registry_.DeleteKeyTree(kKeptSetsKey); }
    void TearDown() override {
        (void)RunTool({"clear", "--adapter", "0000"});
        (void)registry_.DeleteKeyTree(kKeptSetsKey);
    }
    Win32Registry registry_;
};

TEST_F(KeptLive, ASaveIsKeptAndRestoredAfterADriverReinstall) {
    const std::vector<AdapterIdentity> present = PresentAdapterIdentities();
    ASSERT_FALSE(present.empty());
    EXPECT_EQ(present.front().deviceKey, "0000");
    EXPECT_FALSE(present.front().instanceId.empty());

    ASSERT_EQ(RunTool({"suggest", "--adapter", "0000"}).code, 0);
    const CliRun add = RunTool({"add", "2560x1080 60Hz", "--adapter", "0000"});
    ASSERT_EQ(add.code, 0) << add.err;
    // An empty error stream: the save gave no warning, such as one that no copy was kept.
    EXPECT_EQ(add.err, "");
    const std::vector<NamedValue> saved = LiveRunOf0000();
    ASSERT_EQ(saved.size(), 3u);
    const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
    // suggest and add both saved, yet one set remains, holding the values of the later save.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(sets[0].Trusted()) << sets[0].refusal;
    EXPECT_EQ(sets[0].set.values, saved);
    EXPECT_EQ(sets[0].set.adapter, present.front());

    // A reinstall as the registry sees it.
    for (const NamedValue& value : saved) {
        // The access is local to the pass, so none is left when the tool is run below.
        RegistryAccess access(registry_, FullAccess);
        ASSERT_TRUE(access.OpenRegistryKey(AdapterKeyPath("0000")));
        access.DeleteRegistryValue(value.name);
    }
    // The former version is held for the last line of the test, since TearDown does not put it
    // back.
    const std::string version = SetAdapterText("DriverVersion", "99.1.2.3");
    const CliRun kept = RunTool({"kept"});
    EXPECT_EQ(kept.code, 0) << kept.err;
    // The three values deleted above are counted from the kept set, the run itself being empty
    // now.
    EXPECT_NE(kept.out.find("missing: 20 resolutions (3 values)"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("to 99.1.2.3"), std::string::npos) << kept.out;
    EXPECT_EQ(RunTool({"restore-kept", "--check"}).code, 1);

    const CliRun restored = RunTool({"restore-kept"});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(LiveRunOf0000(), saved);
    const CliRun again = RunTool({"restore-kept"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "Every kept set is in place; nothing to restore.\n");
    EXPECT_EQ(LiveRunOf0000(), saved);
    EXPECT_EQ(RunTool({"restore-kept", "--check"}).code, 0);
    SetAdapterText("DriverVersion", version);
}

TEST_F(KeptLive, TheKeptSetsKeyIsChangedOnlyByAdministratorsAndSystem) {
    ASSERT_EQ(RunTool({"keep", "--adapter", "0000"}).code, 0);
    const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
    ASSERT_EQ(sets.size(), 1u);
    // Each set lies in a key of its own below kKeptSetsKey, called by the set's name; its writers
    // are read from that key and not from the parent.
    auto key = registry_.OpenKey(std::string(kKeptSetsKey) + "\\" + sets[0].set.name, ReadAccess);
    ASSERT_TRUE(key);
    const RegistryResult<KeyWriters> writers = (*key)->Writers();
    ASSERT_TRUE(writers) << writers.Code();
    EXPECT_EQ(writers->owner, "S-1-5-32-544");
    // Wine gives the access list without SYSTEM's entry; Windows with it.
    EXPECT_NE(std::find(writers->writers.begin(), writers->writers.end(), "S-1-5-32-544"), writers->writers.end());
    // The search above asks just whether Administrators are among the writers. WritersFault judges
    // the list as a whole, and an empty text means it found no fault, with or without SYSTEM's
    // entry.
    EXPECT_EQ(WritersFault(*writers), "");
}

}  // namespace
}  // namespace quorvane::test
