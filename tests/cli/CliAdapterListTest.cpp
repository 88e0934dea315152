// The adapter list of the command-line tool: every adapter key from 0000 to
// 0999 that exists, whatever gaps lie between them, and an adapter whose
// description cannot be read named and left out while the others work.
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

using CliAdapters = CliFixture;

// One run of the tool and what it must give: the exit code is compared exactly, the two outputs by
// a part of their text.
struct CommandCase {
    std::vector<std::string> args;
    int code;
    std::string out;  // a part of standard output ("" checks nothing)
    std::string err;  // a part of standard error, or "" when it must be empty
};

// Runs the cases in order on the same registry file, so a case sees what an earlier one saved. The
// joined command line goes into the failure messages, as one test makes many runs.
void Check(CliFixture& cli, const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
        const CliRun run = cli.Run(c.args);
        std::string command;
        for (const std::string& arg : c.args) command += arg + " ";
        EXPECT_EQ(run.code, c.code) << command << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << command << run.out;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << command;
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << command << run.err;
        }
    }
}

TEST_P(CliAdapters, AdaptersBehindGapsAreListedAndChosen) {
    // Adapters 0000 and 0001 were removed; 0002 stays, 0007 came later.
    registry_.DeleteKey(KeyOf("0000"));
    // With 0000 and 0001 gone and 0003 to 0006 absent, a search that stopped at the first missing
    // key would find no adapter, and one that stopped at the next gap would miss 0007.
    registry_.DeleteKey(KeyOf("0001"));
    registry_.SetString(KeyOf("0007"), "DriverDesc", "Example Graphics 9900 Series");
    WriteRegistry(registry_);
    Check(
        *this,
        {
            {{"adapters"}, 0, "0002  Example Graphics 580 Series\n0007  Example Graphics 9900 Series  (default)\n", ""},
            {{"show", "--adapter", "2"}, 0, "Adapter 0002: Example Graphics 580 Series", ""},
            {{"add", "1920x1200 60Hz"}, 0, "adapter 0007 (Example Graphics 9900 Series): saved 1 resolution", ""},
            {{"show", "--adapter", "0001"}, 1, "", "no adapter with the key '0001'"},
        });
}

// The warning is expected where the tool has to look through the adapters, and silence where
// --adapter names a readable one. The order of the cases matters: the --adapter-match run finds
// "nothing to change" because the run before it saved the same resolution to 0002.
TEST_P(CliAdapters, AnAdapterWhoseDescriptionIsNoTextIsNamedAndTheOthersWork) {
    registry_.SetDword(KeyOf("0001"), "DriverDesc", 7);
    WriteRegistry(registry_);
    const std::string named = "adapter 0001: its description cannot be read: Invalid data type for 'DriverDesc'";
    Check(*this, {
                     {{"adapters"},
                      0,
                      "0000  Example Basic Display Adapter\n0002  Example Graphics 580 Series  (default)\n",
                      "warning: " + named + "; it is left out"},
                     {{"show"}, 0, "Adapter 0002: Example Graphics 580 Series", named},
                     {{"show", "--adapter", "0000"}, 0, "Adapter 0000", ""},
                     {{"add", "1920x1200 60Hz", "--adapter", "0002"}, 0, "saved", ""},
                     {{"add", "1920x1200 60Hz", "--adapter-match", "Example"}, 0, "nothing to change", named},
                     {{"show", "--adapter", "0001"}, 1, "", named},
                     {{"clear", "--adapter", "1"}, 1, "", named},
                 });
    EXPECT_EQ(RunOf("0001").size(), 1u);  // untouched
}

// Two different wrong types, a number in 0001 and binary data in 0002, with 0000 removed, leave no
// adapter to list. The command then fails with exit code 1, and its one message gives both faults,
// so that the user sees why the list is empty.
TEST_P(CliAdapters, WhenNoDescriptionCanBeReadTheFaultsAreNamed) {
    registry_.DeleteKey(KeyOf("0000"));
    registry_.SetDword(KeyOf("0001"), "DriverDesc", 7);
    // The bytes 41 00 would read as "A" in UTF-16LE; the value is still refused, because its type
    // is binary.
    registry_.SetValue(KeyOf("0002"), "DriverDesc", win32::kRegBinary, std::vector<std::uint8_t>{0x41, 0});
    WriteRegistry(registry_);
    Check(
        *this,
        {
            {{"adapters"},
             1,
             "",
             "no display adapter found in " + std::string(GetParam() == RegistryKind::Hive ? "the hive " : "") + "'" +
                 File().string() +
                 "' below HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                 "{4D36E968-E325-11CE-BFC1-08002BE10318}\\; adapter 0001: its description cannot be read: Invalid data "
                 "type for 'DriverDesc', adapter 0002: its description cannot be read: Invalid data type for 'DriverDesc'"},
        });
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Registry, CliAdapters, ::testing::Values(RegistryKind::RegFile), KindName);
#else
// Each TEST_P above runs once for a registry file and once for a hive.
INSTANTIATE_TEST_SUITE_P(Registry, CliAdapters, ::testing::Values(RegistryKind::RegFile, RegistryKind::Hive), KindName);
#endif

}  // namespace
}  // namespace quorvane::test
