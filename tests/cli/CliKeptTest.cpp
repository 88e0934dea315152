// Kept sets from the command line, over an in-memory registry standing in
// for the live one: a save keeps a copy, a reinstall as the registry sees it
// loses the values, and restore-kept puts back exactly the kept bytes.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "store/DeviceList.h"
#include "store/KeptStore.h"
#include "store/RunExport.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

// Without the last character of DisplayClassKey, as AddDemoAdapters puts a backslash before the
// device key itself.
const std::string kClass(DisplayClassKey.substr(0, DisplayClassKey.size() - 1));

// Derives the identity from the last digit of a four-digit key, so adapters differ in device ID
// and location as well as instance. "0001" gives a device ID ending in 0A01 and the location
// PCIROOT(0)#PCI(0100).
AdapterIdentity IdentityOf(const std::string& deviceKey, const std::string& instance) {
    return {"PCI\\VEN_1D17&DEV_0A0" + deviceKey.substr(3) + "\\" + instance,
            "PCI\\VEN_1D17&DEV_0A0" + deviceKey.substr(3), "PCIROOT(0)#PCI(0" + deviceKey.substr(3) + "00)", deviceKey};
}

// Holds the two things the kept commands look at, the registry and the devices present, so that a
// test can change either between two runs of the tool. present_ is filled in key order:
// present_[1] is adapter 0001.
class KeptCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddDemoAdapters(registry_, kClass);
        for (const std::string key : {"0000", "0001", "0002"}) {
            // The three driver values give a kept set something to compare with later; Reinstall
            // changes DriverVersion alone.
            registry_.SetString(AdapterKeyPath(key), "DriverVersion", "31.0.1");
            registry_.SetString(AdapterKeyPath(key), "DriverDate", "11-2-2026");
            registry_.SetString(AdapterKeyPath(key), "InfPath", "oem12.inf");
            // The instance ends in the last two digits of the key: 0001 gives 4&1a2b&0&0001.
            present_.push_back(IdentityOf(key, "4&1a2b&0&00" + key.substr(2)));
        }
    }
    CliRun Tool(const std::vector<std::string>& args, bool live = true) {
        std::ostringstream out;
        std::ostringstream err;
        CliRun run;
        run.code = cli::RunCli(
            args, out, err,
            [this, live](const cli::SourceOptions&, bool) -> std::unique_ptr<RegistrySource> {
                if (live) return std::make_unique<LiveStandIn>(registry_);
                return std::make_unique<BorrowedSource>(registry_, "'stand-in.reg'");
            },
            [this] { return present_; });
        run.out = out.str();
        run.err = err.str();
        return run;
    }
    // Reads registry_ directly and not through the tool, so the expected values do not depend on
    // the code under test for commands. The filter on ModeValueNumber leaves out DriverDesc and
    // the driver values, and does not stop at a gap in the numbering.
    std::vector<NamedValue> RunOf(const std::string& deviceKey) {
        std::vector<NamedValue> run;
        for (NamedValue& value : registry_.ValuesOf(AdapterKeyPath(deviceKey))) {
            if (ModeValueNumber(value.name)) run.push_back(std::move(value));
        }
        return run;
    }
    // A driver reinstalled as the registry sees it: the adapter's values
    // gone, its version new.
    void Reinstall(const std::string& deviceKey) {
        // RunOf returns a list of its own, so deleting from the registry does not disturb the
        // loop.
        for (const NamedValue& value : RunOf(deviceKey)) registry_.DeleteValue(AdapterKeyPath(deviceKey), value.name);
        registry_.SetString(AdapterKeyPath(deviceKey), "DriverVersion", "32.0.2");
    }

    MemoryRegistry registry_;
    std::vector<AdapterIdentity> present_;
};

TEST_F(KeptCliTest, ASaveIsKeptAReinstallLosesItAndRestoreKeptGivesBackTheExactBytes) {
    ASSERT_EQ(Tool({"add", "2560x1080 75Hz", "--adapter", "0001"}).code, 0);
    // A value beyond a gap, as another program may leave it: kept and restored too.
    registry_.SetValue(AdapterKeyPath("0001"), "DALNonStandardModesBCD5", win32::kRegNone,
                       std::vector<std::uint8_t>{7, 7});
    // The add above kept its set before the odd value was there, so a second keep is needed to
    // take it in.
    ASSERT_EQ(Tool({"keep", "--adapter", "0001"}).code, 0);
    const std::vector<NamedValue> saved = RunOf("0001");
    CliRun kept = Tool({"kept"});
    EXPECT_EQ(kept.code, 0) << kept.err;
    // Four demo resolutions and the added one make 5. The two-byte value counts among the values
    // but adds no resolution.
    EXPECT_NE(kept.out.find("in place: 5 resolutions (2 values) kept on"), std::string::npos) << kept.out;

    Reinstall("0001");
    kept = Tool({"kept"});
    EXPECT_NE(kept.out.find("missing: 5 resolutions (2 values)"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("the driver changed from 31.0.1 to 32.0.2"), std::string::npos) << kept.out;
    CliRun check = Tool({"restore-kept", "--check"});
    // With --check the exit code is the answer: 1 when a set needs restoring, 0 when none does.
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find("Needs restoring: adapter 0001"), std::string::npos) << check.out;

    CliRun dry = Tool({"restore-kept", "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    // A dry run succeeds and leaves the run as empty as Reinstall made it.
    EXPECT_TRUE(RunOf("0001").empty());

    CliRun restored = Tool({"restore-kept"});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(RunOf("0001"), saved);
    // A copy taken after the first restore. The second restore has nothing to do, and comparing
    // the kept set's own values shows that it did not write that set again either.
    const MemoryRegistry after = registry_.Clone();
    CliRun again = Tool({"restore-kept"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "Every kept set is in place; nothing to restore.\n");
    EXPECT_EQ(RunOf("0001"), saved);
    EXPECT_EQ(after.ValuesOf(std::string(kKeptSetsKey) + "\\" + KeptSetName(present_[1])),
              registry_.ValuesOf(std::string(kKeptSetsKey) + "\\" + KeptSetName(present_[1])));
    check = Tool({"restore-kept", "--check"});
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.out, "In place: 1 kept set.\n");
    // The restore kept the set anew under the driver it now stands on.
    kept = Tool({"kept", "--json"});
    EXPECT_NE(kept.out.find("\"state\": \"in place\""), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("\"driverChanged\": false"), std::string::npos) << kept.out;
}

TEST_F(KeptCliTest, AnAdapterFoundAgainUnderANewKeyGetsItsSetBack) {
    ASSERT_EQ(Tool({"suggest", "--adapter", "0002"}).code, 0);
    const std::vector<NamedValue> saved = RunOf("0002");
    // Uninstalled with its driver key, found again as a new instance under 0003.
    registry_.DeleteKey(AdapterKeyPath("0002"));
    registry_.SetString(AdapterKeyPath("0003"), "DriverDesc", "Example Graphics 580 Series");
    registry_.SetString(AdapterKeyPath("0003"), "DriverVersion", "32.0.2");
    // Same device ID and location as before but a new instance ID and a new driver key, so the set
    // has to be found by something other than those two.
    present_[2] = IdentityOf("0002", "4&9f9f&0&0002");
    present_[2].deviceKey = "0003";
    CliRun restored = Tool({"restore-kept"});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(RunOf("0003"), saved);
    // One set for the adapter: the new instance's.
    const std::vector<KeptEntry> sets = ReadKeptSets(registry_);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].set.adapter, present_[2]);
}

TEST_F(KeptCliTest, AChangedSetIsRestoredOnlyWithForce) {
    ASSERT_EQ(Tool({"add", "2560x1080 75Hz", "--adapter", "0001"}).code, 0);
    const std::vector<NamedValue> saved = RunOf("0001");
    // The run is still there but differs from the kept set, as when someone chose other
    // resolutions since. That is told apart from a run that is missing, which is restored without
    // --force.
    registry_.SetValue(AdapterKeyPath("0001"), "DALNonStandardModesBCD1", win32::kRegBinary,
                       RecordsOf({"800x600 60Hz"}));
    const std::vector<NamedValue> changed = RunOf("0001");
    EXPECT_EQ(Tool({"restore-kept", "--check"}).code, 1);
    CliRun plain = Tool({"restore-kept"});
    // Leaving a changed run alone is no failure: the exit code is 0, although --check answers 1
    // for the same state.
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find("not restored (give --force"), std::string::npos) << plain.out;
    EXPECT_EQ(RunOf("0001"), changed);
    CliRun forced = Tool({"restore-kept", "--force"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(RunOf("0001"), saved);
}

TEST_F(KeptCliTest, ASetOthersMayChangeIsNeverRestored) {
    ASSERT_EQ(Tool({"add", "2560x1080 75Hz", "--adapter", "0001"}).code, 0);
    // The run is emptied first, so that a restore would have something to do and an empty run
    // afterwards proves the refusal.
    Reinstall("0001");
    registry_.SetWriters(std::string(kKeptSetsKey) + "\\" + KeptSetName(present_[1]),
                         {"S-1-5-32-544", {"S-1-5-18", "S-1-5-32-545"}});
    CliRun restored = Tool({"restore-kept"});
    EXPECT_EQ(restored.code, 1);
    EXPECT_NE(restored.err.find("may be changed by S-1-5-32-545"), std::string::npos) << restored.err;
    EXPECT_TRUE(RunOf("0001").empty());
    CliRun kept = Tool({"kept"});
    EXPECT_NE(kept.out.find("refused:"), std::string::npos) << kept.out;
}

TEST_F(KeptCliTest, ClearKeepsAnEmptySet) {
    // After clear the run holds one value without resolutions, and that value is kept like
    // another: an empty list is a state of its own, not the lack of a set.
    ASSERT_EQ(Tool({"clear", "--adapter", "0002"}).code, 0);
    CliRun kept = Tool({"kept", "--adapter", "0002"});
    EXPECT_NE(kept.out.find("in place: 0 resolutions (1 value)"), std::string::npos) << kept.out;
}

TEST_F(KeptCliTest, ImportKeepMakesTheFileTheKeptSet) {
    const std::vector<NamedValue> values{{"DALNonStandardModesBCD1", win32::kRegBinary, RecordsOf({"1000x600 60Hz"})}};
    const TempDir dir;
    const std::filesystem::path file = dir.Path() / "fleet.reg";
    WriteBytes(file, ExportRun("0001", ExportReplacement(values)));
    // "Graphics" occurs in the descriptions of 0001 and 0002 but not in that of 0000, hence two
    // kept sets below, although the file was exported for 0001.
    CliRun imported = Tool({"import", file.string(), "--adapter-match", "Graphics", "--keep"});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(ReadKeptSets(registry_).size(), 2u);
    Reinstall("0002");
    ASSERT_EQ(Tool({"restore-kept"}).code, 0);
    EXPECT_EQ(RunOf("0002"), values);
    // An adapter whose device is not present cannot be kept: --keep fails, the import stands.
    present_.pop_back();
    imported = Tool({"import", file.string(), "--adapter", "0002", "--keep"});
    EXPECT_EQ(imported.code, 1);
    EXPECT_NE(imported.err.find("saved, but no copy was kept"), std::string::npos) << imported.err;
    imported = Tool({"import", file.string(), "--adapter", "0002"});
    EXPECT_EQ(imported.code, 0);
    // Without --keep the missing copy is worth a warning and the exit code stays 0; asked for with
    // --keep, it is a failure.
    EXPECT_NE(imported.err.find("warning: adapter 0002"), std::string::npos) << imported.err;
}

TEST_F(KeptCliTest, FilesKeepNothing) {
    // The add succeeds on a file source but must not create the key of the kept sets.
    ASSERT_EQ(Tool({"add", "2560x1080 75Hz", "--adapter", "0001"}, false).code, 0);
    EXPECT_FALSE(registry_.KeyExists(kKeptSetsKey));
    const TempDir dir;
    const std::string file = (dir / "backup.reg").string();
    WriteBytes(file, ExportRun("0001", ExportReplacement(RunOf("0001"))));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"kept"}, {"keep"}, {"restore-kept"}, {"forget", "--adapter", "0001"}, {"import", file, "--keep"}}) {
        CliRun run = Tool(args, false);
        EXPECT_EQ(run.code, 2) << args[0] << ": " << run.err;
    }
}

TEST_F(KeptCliTest, ForgetDropsASetByNameOrAdapter) {
    ASSERT_EQ(Tool({"add", "2560x1080 75Hz", "--adapter", "0001"}).code, 0);
    ASSERT_EQ(Tool({"suggest", "--adapter", "0002"}).code, 0);
    // The first set is named by its instance ID, the second by the adapter's key.
    EXPECT_EQ(Tool({"forget", present_[1].instanceId}).code, 0);
    EXPECT_EQ(Tool({"forget", "--adapter", "0002"}).code, 0);
    EXPECT_TRUE(ReadKeptSets(registry_).empty());
    // Exit 1 and not 2: the words are good, but no set is left to forget. A check without sets
    // counts as in place.
    EXPECT_EQ(Tool({"forget", "--adapter", "0002"}).code, 1);
    EXPECT_EQ(Tool({"restore-kept", "--check"}).code, 0);
}

// The kept commands take --adapter as every other command does: the same
// words are refused as bad input (exit 2), and the same keys are taken.
TEST_F(KeptCliTest, AdapterOptionAsTheOtherCommandsTakeIt) {
    ASSERT_EQ(Tool({"add", "2560x1080 75Hz", "--adapter", "0001"}).code, 0);
    // The key chooses the set: 0001's is listed for "1", none for 999.
    EXPECT_NE(Tool({"kept", "--adapter", "1"}).out.find("adapter 0001"), std::string::npos);
    EXPECT_EQ(Tool({"kept", "--adapter", "999"}).out.find("adapter 0001"), std::string::npos);
    const struct {
        const char* key;
        bool refused;
    } cases[] = {{"1", false},    {"0001", false}, {"999", false}, {"1000", true}, {"9999", true},
                 {"00001", true}, {"", true},      {"-1", true},   {"x1", true}};
    // The first row's forget already drops the set of 0001, so later rows run without one. That
    // does no harm, because the checks ask whether the exit code is 2 and not whether the command
    // found a set.
    for (const auto& row : cases) {
        for (const char* command : {"kept", "restore-kept", "forget"}) {
            std::vector<std::string> args{command, "--adapter", row.key};
            // Keeps the command from writing to the registry while its arguments are tried.
            if (std::string(command) == "restore-kept") args.push_back("--check");
            // show serves as the measure for the other commands: whatever key it refuses, they
            // must refuse too.
            const int shown = Tool({"show", "--adapter", row.key}).code;
            const CliRun run = Tool(args);
            EXPECT_EQ(run.code == 2, row.refused) << command << " --adapter '" << row.key << "': " << run.err;
            EXPECT_EQ(run.code == 2, shown == 2) << command << " --adapter '" << row.key << "'";
        }
    }
}

}  // namespace
}  // namespace quorvane::test
