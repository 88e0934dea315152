// What the tool says when the live registry refuses a write: it needs an
// elevated prompt. The live registry is stood in for by an in-memory one that
// refuses the rights, as Windows does for a user without administrator rights.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Backends.h"
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/RegistryAccess.h"
#include "tests/support/TempDir.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

// Runs the command functions directly against one in-memory registry, so a refused write can be
// staged without touching the machine's own. A test first sets up the refusal, either as a right
// denied on the adapter's key or as one numbered write that fails. It then runs a command through
// CliOutcome, which gives back the exit code and message, and compares the stored values with a
// copy taken before the command.
class CliRights : public ::testing::Test {
protected:
    CliRights() {
        // DisplayClassKey ends in a separator, as adapter numbers are appended straight to it, so
        // its last character is cut off here.
        AddDemoAdapters(registry_, std::string(DisplayClassKey.substr(0, DisplayClassKey.size() - 1)));
        // The lambda ignores its arguments and hands out registry_, which the tests also prepare
        // and read back. It holds this, so options_ must not be used after the fixture is gone.
        options_.openSource = [this](const cli::SourceOptions&, bool) {
            return std::make_unique<BorrowedSource>(registry_, "the registry", true);
        };
        options_.adapter = "0002";
    }

    MemoryRegistry registry_;
    cli::CommandOptions options_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(CliRights, AKeyThatRefusesWritingAsksForAnElevatedPrompt) {
    // Only the right to set values is denied, so the reads below and Show still work.
    registry_.DenyAccess(AdapterKeyPath("0002"), win32::kKeySetValue);
    const std::vector<NamedValue> before = ReadAdapterRun(registry_, "0002");
    const auto [code, message] = CliOutcome([&] { cli::Add(options_, {"1920x1080 60Hz"}, std::nullopt, out_, err_); });
    EXPECT_EQ(code, 1);
    EXPECT_NE(message.find("needs administrator rights"), std::string::npos) << message;
    EXPECT_NE(message.find("Run as administrator"), std::string::npos) << message;
    EXPECT_EQ(ReadAdapterRun(registry_, "0002"), before);
    // Reading needs no elevation.
    EXPECT_EQ(CliOutcome([&] { cli::Show(options_, out_, err_); }).first, 0);
}

TEST_F(CliRights, AWriteRefusedPartWayPutsTheOldValuesBack) {
    const std::vector<NamedValue> before = ReadAdapterRun(registry_, "0002");
    // Failing the second write rather than the first means one value is already changed when the
    // refusal comes, so there is something to put back.
    registry_.FailNth(MemoryRegistry::Operation::Set, 2, win32::kAccessDenied);
    const auto [code, message] = CliOutcome([&] { cli::Suggest(options_, out_, err_); });
    EXPECT_EQ(code, 1);
    EXPECT_NE(message.find("Failed to set data for 'DALNonStandardModesBCD2'"), std::string::npos) << message;
    EXPECT_NE(message.find("the previous values were put back"), std::string::npos) << message;
    EXPECT_NE(message.find("Run as administrator"), std::string::npos) << message;
    EXPECT_EQ(ReadAdapterRun(registry_, "0002"), before);
}

TEST_F(CliRights, AnImportRefusedPartWayPutsBackWhatLiesBeyondTheRun) {
    // A backup of values 1, 2 and 5; since then 2 went, 5 changed and 40 came.
    const std::string key = AdapterKeyPath("0002");
    // Values 5 and 40 lie past gaps in the numbering, so this test compares every stored value
    // instead of using ReadAdapterRun.
    const auto every = [&] {
        RegistryAccess access(registry_, ReadAccess);
        EXPECT_TRUE(access.OpenRegistryKey(key));
        return ReadEveryRunValue(access);
    };
    registry_.SetValue(key, "DALNonStandardModesBCD2", win32::kRegBinary, RecordsOf({"640x480 60Hz"}));
    registry_.SetValue(key, "DALNonStandardModesBCD5", win32::kRegBinary, RecordsOf({"800x600 60Hz"}));
    TempDir dir;
    const std::filesystem::path file = dir / "backup.reg";
    ASSERT_EQ(CliOutcome([&] { cli::Export(options_, file, out_); }).first, 0);
    registry_.DeleteValue(key, "DALNonStandardModesBCD2");
    registry_.SetValue(key, "DALNonStandardModesBCD5", win32::kRegBinary, RecordsOf({"1024x768 60Hz"}));
    registry_.SetValue(key, "DALNonStandardModesBCD40", win32::kRegBinary, RecordsOf({"1280x1024 60Hz"}));
    // Taken after the edits, so a refused import must lead back to 1, the changed 5 and 40, not to
    // the backup. Value 2, written just before the refusal, has to go again.
    const std::vector<NamedValue> before = every();
    // The third write, value 5, is refused: the old 5 and 40 come back too.
    registry_.FailNth(MemoryRegistry::Operation::Set, 3, win32::kAccessDenied);
    const auto [code, message] = CliOutcome([&] { cli::Import(options_, file, out_, err_); });
    EXPECT_EQ(code, 1);
    EXPECT_NE(message.find("Failed to set data for 'DALNonStandardModesBCD5'"), std::string::npos) << message;
    EXPECT_EQ(every(), before);
}

}  // namespace
}  // namespace quorvane::test
